/*
 * Exercises the POSIX file layer on real temporary folders: posix::copyNoReplace and
 * moveNoReplace, which return 0 or an errno code and never replace a target, and PosixFileSystem's
 * listing, status, access and move calls. CopyTuning picks how a copy is made and lets tests
 * inject a failing write or run a change midway. The copy tests check that a target appears whole
 * or not at all, keeps mode and modification time, and is refused when the source changed
 * meanwhile. A forked child killed mid-copy shows what a crash leaves and that
 * removeLeftoverTemporaries clears it.
 */
#include "PosixFileSystem.h"

#include "FileFailure.h"
#include "Temporaries.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using posix::CopyTuning;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::namesIn;

// Every way a copy can be carried out: unnamed or hidden temporary file, kernel or plain copy.
struct CopyWay {
    const char* name;
    bool unnamed;
    bool kernel;
};
void PrintTo(const CopyWay& way, std::ostream* os) { *os << way.name; }

// These are all four combinations, so each parameterized copy test runs once per way.
const CopyWay kWays[] = {{"unnamed_kernel", true, true}, {"unnamed_plain", true, false},
                         {"hidden_kernel", false, true}, {"hidden_plain", false, false}};

class EveryCopyWay : public ::testing::TestWithParam<CopyWay> {
public:
    // Only the two flags come from the parameter; every other CopyTuning field keeps its default.
    CopyTuning tuning() const {
        CopyTuning t;
        t.unnamedFile = GetParam().unnamed;
        t.kernelCopy = GetParam().kernel;
        return t;
    }
    // Each test gets a folder of its own, so names from one way never meet another's.
    TempDir dir;
};

TEST_P(EveryCopyWay, CopiesBytesModeAndTimeAndRefusesAnExistingTarget) {
    // 3 << 20 is 3 MiB of patterned bytes, so a shifted or dropped block shows in the comparison.
    const std::string content = test::patterned(3 << 20, 5);
    writeFile(dir / "a", content);
    ::chmod((dir / "a").c_str(), 0751);
    // The source has the unusual mode 0751, so a target made with default permissions fails the
    // mode check below.
    EXPECT_EQ(posix::copyNoReplace(dir / "a", dir / "b", tuning()), 0);
    EXPECT_EQ(readFile(dir / "b"), content);
    struct stat a {}, b {};
    ::stat((dir / "a").c_str(), &a);
    ::stat((dir / "b").c_str(), &b);
    EXPECT_EQ(b.st_mode & 07777, 0751u);
    // Both seconds and nanoseconds must match, so the time is carried over at full precision.
    EXPECT_EQ(b.st_mtim.tv_sec, a.st_mtim.tv_sec);
    EXPECT_EQ(b.st_mtim.tv_nsec, a.st_mtim.tv_nsec);

    writeFile(dir / "c", "keep");
    // The existing target is refused with EEXIST and keeps its bytes.
    EXPECT_EQ(posix::copyNoReplace(dir / "a", dir / "c", tuning()), EEXIST);
    EXPECT_EQ(readFile(dir / "c"), "keep");
    // Only a, b and c may be in the folder, so neither copy left a temporary beside its target.
    EXPECT_THAT(namesIn(dir.path()), ::testing::ElementsAre("a", "b", "c"));
}

TEST_P(EveryCopyWay, AFailedWriteLeavesNoTargetAndNothingBeside) {
    writeFile(dir / "a", test::patterned(2 << 20));
    CopyTuning t = tuning();
    // This makes a write during the copy fail, which copyNoReplace reports as ENOSPC.
    t.failingWrite = 3;
    EXPECT_EQ(posix::copyNoReplace(dir / "a", dir / "b", t), ENOSPC);
    // After the failure, neither the target nor a temporary remains; only the source is left.
    EXPECT_THAT(namesIn(dir.path()), ::testing::ElementsAre("a"));
}

INSTANTIATE_TEST_SUITE_P(Copy, EveryCopyWay, ::testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopyNoReplace, OnlyRegularFilesAreCopied) {
    TempDir dir;
    ::mkdir((dir / "folder").c_str(), 0755);
    EXPECT_EQ(posix::copyNoReplace(dir / "folder", dir / "x", {}), EISDIR);
    // /dev/null exists but is not a regular file, so the copy refuses it with EINVAL.
    EXPECT_EQ(posix::copyNoReplace("/dev/null", dir / "x", {}), EINVAL);
    EXPECT_EQ(posix::copyNoReplace(dir / "missing", dir / "x", {}), ENOENT);
    // A folder source is refused with EISDIR whatever target name is given.
    EXPECT_EQ(posix::copyNoReplace(dir / "folder", dir / "folder2", {}), EISDIR);
    EXPECT_FALSE(test::exists(dir / "x"));
}

// Kernel files claim a length of 0 yet hold bytes: the copy holds them all, never nothing.
TEST(CopyNoReplace, AFileThatClaimsNoLengthIsCopiedToItsEnd) {
    const std::string source = "/proc/version";
    const std::string content = readFile(source);
    // An empty read means no such kernel file here, so the test is skipped rather than failed.
    if (content.empty()) GTEST_SKIP() << "no " << source << " here";
    TempDir dir;
    for (const CopyWay& way : kWays) {
        SCOPED_TRACE(way.name);
        CopyTuning t;
        t.unnamedFile = way.unnamed;
        t.kernelCopy = way.kernel;
        // Each way writes under its own name, so all four share one folder.
        const std::string target = dir / way.name;
        EXPECT_EQ(posix::copyNoReplace(source, target, t), 0);
        EXPECT_EQ(readFile(target), content);
    }
}

// A copy killed at any moment leaves either no target or the whole file, never a part. A
// named temporary it leaves behind carries its maker, and the next start removes it; one of
// a process that still runs stays.
TEST(CopyNoReplace, AKilledCopyLeavesNoPartialTargetAndNoLeftoverAfterTheNextStart) {
    TempDir dir;
    // 64 MiB makes a plain copy long enough for the kills to land at different points.
    const std::string content = test::patterned(64 << 20, 3);
    writeFile(dir / "a", content);
    const std::string state = dir / "state";
    // The old value is saved here and restored at the end, so the setting does not leak into later
    // tests.
    const std::string kept = std::getenv("QUORVEL_STATE_DIR") ? std::getenv("QUORVEL_STATE_DIR") : "";
    ::setenv("QUORVEL_STATE_DIR", state.c_str(), 1);
    // This temporary belongs to the test process, which is still running, so every cleanup must
    // keep it.
    const std::string mine = namedTemporary(dir.path());
    writeFile(mine, "in use");
    int leftovers = 0;
    for (const bool unnamed : {true, false}) {
        for (int delayUs : {0, 2000, 8000, 20000, 60000}) {
            SCOPED_TRACE(std::to_string(unnamed) + " " + std::to_string(delayUs));
            const pid_t child = ::fork();
            // _exit ends the child without running the atexit handlers it inherited from the gtest
            // process, passing the copy's result as the exit status.
            if (child == 0) {
                CopyTuning t;
                t.unnamedFile = unnamed;
                t.kernelCopy = false;  // plain writes are slow enough to be caught mid-way
                ::_exit(posix::copyNoReplace(dir / "a", dir / "b", t));
            }
            ::usleep(static_cast<useconds_t>(delayUs));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // If the target exists at all it must be complete, and it is then removed so each
            // round starts alike.
            if (test::exists(dir / "b")) {
                EXPECT_EQ(readFile(dir / "b"), content);
                ::unlink((dir / "b").c_str());
            }
            // A temporary of a killed copy may stay behind, never under the target's name.
            std::vector<std::string> left = namesIn(dir.path(), {"a", "state"});
            for (const std::string& name : left)
                EXPECT_TRUE(name.starts_with(".quorvel-") && name.ends_with(".part")) << name;
            // The list always includes mine, hence the minus one; the rest were left by killed
            // children.
            leftovers += static_cast<int>(left.size()) - 1;
            // Temporaries whose recorded process has died are removed, so only mine stays
            // afterwards.
            removeLeftoverTemporaries(state);
            // mine is a full path, so dropping the folder and its slash gives the bare name that
            // namesIn reports.
            EXPECT_THAT(namesIn(dir.path(), {"a", "state"}), ::testing::ElementsAre(mine.substr(dir.path().size() + 1)));
        }
    }
    // At least one kill must have struck mid-copy, or the round proved nothing about leftovers.
    EXPECT_GT(leftovers, 0);
    // Only the records of running processes stay.
    EXPECT_EQ(namesIn(state, {"generation"}).size(), 1u);
    if (kept.empty())
        ::unsetenv("QUORVEL_STATE_DIR");
    else
        ::setenv("QUORVEL_STATE_DIR", kept.c_str(), 1);
}

TEST(MoveNoReplace, RenamesOnOneVolumeAndNeverReplaces) {
    TempDir dir;
    writeFile(dir / "a", "a");
    writeFile(dir / "b", "b");
    PosixFileSystem fs;
    // Moving onto an existing name fails with EEXIST and leaves b untouched.
    EXPECT_EQ(fs.moveNoReplace(dir / "a", dir / "b"), EEXIST);
    EXPECT_EQ(readFile(dir / "b"), "b");
    struct stat before {}, after {};
    // The inode is taken before the move to compare it with what the move reports.
    ASSERT_EQ(::lstat((dir / "a").c_str(), &before), 0);
    // It tells what it moved: the same file, under its new name.
    FileStatus moved;
    EXPECT_EQ(fs.moveNoReplace(dir / "a", dir / "c", &moved), 0);
    EXPECT_EQ(readFile(dir / "c"), "a");
    ASSERT_EQ(::lstat((dir / "c").c_str(), &after), 0);
    // On one volume the move is a rename, so the file keeps the inode a had.
    EXPECT_EQ(moved.inode, static_cast<std::uint64_t>(before.st_ino));
    EXPECT_EQ(moved.device, static_cast<std::uint64_t>(after.st_dev));
    EXPECT_EQ(moved.kind, FileStatus::Kind::File);
    EXPECT_FALSE(test::exists(dir / "a"));
    ::mkdir((dir / "folder").c_str(), 0755);
    EXPECT_EQ(fs.moveNoReplace(dir / "folder", dir / "folder2"), EISDIR);
    EXPECT_EQ(fs.moveNoReplace(dir / "missing", dir / "d"), ENOENT);
    // The fallback for file systems without RENAME_NOREPLACE behaves the same.
    ASSERT_EQ(::symlink("c", (dir / "link").c_str()), 0);
    // The existing target is refused here too, and c keeps its bytes.
    EXPECT_EQ(posix::renameNoReplace(dir / "c", dir / "b"), EEXIST);
    // The symbolic link itself is moved, and since it holds the relative name c, link2 still reads
    // a's bytes.
    EXPECT_EQ(fs.moveNoReplace(dir / "link", dir / "link2"), 0);
    EXPECT_EQ(readFile(dir / "link2"), "a");
}

// The second volume is /dev/shm where it is a file system of its own.
std::string otherVolume(const std::string& from) {
    struct stat a {}, b {};
    // Returns empty when either stat fails, when /dev/shm is on the folder's own device, or when
    // it can't be written; callers then skip.
    if (::stat(from.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return {};
    if (::access("/dev/shm", W_OK) != 0) return {};
    return "/dev/shm";
}

TEST(MoveNoReplace, AcrossVolumesCopiesThenRemovesAndFailsWhole) {
    TempDir dir;
    const std::string other = otherVolume(dir.path());
    if (other.empty()) GTEST_SKIP() << "no second volume here";
    TempDir there;  // on the first volume too; the target folder is made on the second
    // The pid keeps this folder apart from other runs sharing /dev/shm.
    const std::string target = other + "/quorvel-move-test-" + std::to_string(::getpid());
    ::mkdir(target.c_str(), 0755);
    const std::string content = test::patterned(5 << 20, 9);
    writeFile(dir / "a", content);

    CopyTuning failing;
    failing.kernelCopy = false;
    failing.failingWrite = 2;
    // The failed copy makes the move fail whole: the source keeps its bytes and the target folder
    // stays empty.
    EXPECT_EQ(posix::moveNoReplace(dir / "a", target + "/a", failing), ENOSPC);
    EXPECT_EQ(readFile(dir / "a"), content);
    EXPECT_TRUE(namesIn(target).empty());

    writeFile(target + "/taken", "keep");
    // An existing target on the other volume is refused and keeps its bytes.
    EXPECT_EQ(posix::moveNoReplace(dir / "a", target + "/taken", {}), EEXIST);
    EXPECT_EQ(readFile(target + "/taken"), "keep");

    FileStatus moved;
    EXPECT_EQ(posix::moveNoReplace(dir / "a", target + "/a", {}, &moved), 0);
    EXPECT_EQ(readFile(target + "/a"), content);
    // The copy is the file now: its own identity is told.
    struct stat copy {};
    ASSERT_EQ(::lstat((target + "/a").c_str(), &copy), 0);
    EXPECT_EQ(moved.inode, static_cast<std::uint64_t>(copy.st_ino));
    EXPECT_EQ(moved.device, static_cast<std::uint64_t>(copy.st_dev));
    EXPECT_FALSE(test::exists(dir / "a"));
    std::error_code ignored;
    // The error_code overload is used so a failed cleanup does not throw.
    std::filesystem::remove_all(target, ignored);
}

// What another program may do to a file while its bytes are being copied.
struct SourceChange {
    const char* name;
    // The change is run on the source path while its bytes are being copied.
    void (*change)(const std::string& path);
    bool copyStale;  // the copy would no longer match the file: refused
};
void PrintTo(const SourceChange& c, std::ostream* os) { *os << c.name; }

void appendLine(const std::string& path) {
    // The temporary stream appends and closes at the end of this statement, before the copy
    // resumes.
    std::ofstream(path, std::ios::binary | std::ios::app) << "a line added meanwhile\n";
}
void rewriteMiddle(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    // Four bytes are written at offset 300000, inside the 1 MiB source, so the size stays the same
    // and only the bytes and time change.
    ASSERT_EQ(::pwrite(fd, "XXXX", 4, 300000), 4);
    ::close(fd);
}
// The 1 MiB source is cut to 1000 bytes.
void cutShort(const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 1000), 0); }
// An editor's save: a new file renamed over the old name.
void saveAnew(const std::string& path) {
    writeFile(path + ".new", "saved again");
    // The file being copied keeps its bytes but loses its name, which now names a new file.
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
}

// Only saved_anew leaves the bytes being read untouched, so only its copy may succeed with the old
// content.
const SourceChange kChanges[] = {{"appended", appendLine, true},
                                 {"rewritten_in_place", rewriteMiddle, true},
                                 {"cut_short", cutShort, true},
                                 {"saved_anew", saveAnew, false}};

class ChangedSource : public ::testing::TestWithParam<SourceChange> {
public:
    // The source, last written long ago, so that any write shows in its time.
    void makeSource() {
        writeFile(dir / "a", content);
        const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        // Setting both times far in the past means any write made midway moves the modification
        // time.
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a").c_str(), old, 0), 0);
    }
    CopyTuning changingMidway() {
        CopyTuning t;
        t.kernelCopy = false;
        // The midway hook runs the case's change on the source while the copy is under way.
        t.midway = [this] { GetParam().change(dir / "a"); };
        return t;
    }
    std::string changed() {
        const std::string now = readFile(dir / "a");
        // The change must really have happened, so a change that did nothing cannot pass as a copy
        // that caught it.
        EXPECT_NE(now, content);
        return now;
    }

    TempDir dir;
    const std::string content = test::patterned(1 << 20, 6);
};

TEST_P(ChangedSource, ACopyNeverPassesOffAMixOfOldAndNewBytes) {
    makeSource();
    const int err = posix::copyNoReplace(dir / "a", dir / "b", changingMidway());
    const std::string now = changed();
    if (GetParam().copyStale) {
        EXPECT_EQ(err, kChangedMeanwhile);
        EXPECT_FALSE(test::exists(dir / "b"));
    } else {
        EXPECT_EQ(err, 0);
        EXPECT_EQ(readFile(dir / "b"), content);
    }
    // The copy never touches the source, which holds whatever the change left.
    EXPECT_EQ(readFile(dir / "a"), now);
}

TEST_P(ChangedSource, AMoveAcrossVolumesNeverRemovesWhatItDidNotCopy) {
    const std::string other = otherVolume(dir.path());
    if (other.empty()) GTEST_SKIP() << "no second volume here";
    const std::string target = other + "/quorvel-changed-test-" + std::to_string(::getpid());
    ::mkdir(target.c_str(), 0755);
    makeSource();
    // Unlike a copy, the move refuses even saved_anew, since the name it would remove now holds a
    // file it did not copy.
    EXPECT_EQ(posix::moveNoReplace(dir / "a", target + "/a", changingMidway()), kChangedMeanwhile);
    // The changed source is kept, and no target or temporary is left in the target folder.
    EXPECT_NE(readFile(dir / "a"), content);
    EXPECT_TRUE(namesIn(target).empty());
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
}

INSTANTIATE_TEST_SUITE_P(Copy, ChangedSource, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PosixFileSystem, ListsAFolderByKindWithoutFollowingLinksToFolders) {
    TempDir dir;
    writeFile(dir / "f.txt", "x");
    ::mkdir((dir / "sub").c_str(), 0755);
    ASSERT_EQ(::symlink("f.txt", (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    PosixFileSystem fs;
    std::vector<FolderEntry> entries;
    ASSERT_EQ(fs.listFolder(dir.path(), entries), 0);
    std::vector<std::string> seen;
    for (const FolderEntry& e : entries)
        seen.push_back(e.name + (e.kind == FolderEntry::Kind::File ? ":file" : e.kind == FolderEntry::Kind::Folder ? ":folder" : ":other"));
    std::sort(seen.begin(), seen.end());
    // Links to files count as files, while links to folders and dangling links count as other, as
    // do fifos.
    EXPECT_THAT(seen, ::testing::ElementsAre("dangling:other", "f.txt:file", "fifo:other", "sub:folder", "to-file:file",
                                             "to-folder:other"));
    EXPECT_EQ(fs.listFolder(dir / "missing", entries), ENOENT);
    // A failed listing leaves entries empty rather than holding the previous folder's names.
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(fs.size(dir / "f.txt"), 1);
    // size gives -1 for a missing file.
    EXPECT_EQ(fs.size(dir / "missing"), -1);
    EXPECT_TRUE(fs.exists(dir / "sub"));
    // exists follows links, so a dangling link does not exist.
    EXPECT_FALSE(fs.exists(dir / "dangling"));
}

// A link is looked at itself or through; two names of one file give one identity.
TEST(PosixFileSystem, StatusFollowsLinksAndLinkStatusDoesNot) {
    TempDir dir;
    writeFile(dir / "f", "x");
    ::mkdir((dir / "sub").c_str(), 0755);
    ASSERT_EQ(::symlink("sub", (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::link((dir / "f").c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    PosixFileSystem fs;
    using Kind = FileStatus::Kind;
    const auto kindOf = [&](const std::string& path, bool follow) {
        FileStatus status;
        // The lambda turns an error into its number and a status into a kind word, so each check
        // is one comparison.
        const int err = follow ? fs.status(path, status) : fs.linkStatus(path, status);
        return err != 0 ? "error " + std::to_string(err)
               : status.kind == Kind::File ? "file" : status.kind == Kind::Folder ? "folder" : "other";
    };
    EXPECT_EQ(kindOf(dir / "f", true), "file");
    EXPECT_EQ(kindOf(dir / "to-folder", true), "folder");
    // linkStatus looks at the link itself, which is neither file nor folder.
    EXPECT_EQ(kindOf(dir / "to-folder", false), "other");
    EXPECT_EQ(kindOf(dir / "dangling", true), "error " + std::to_string(ENOENT));
    EXPECT_EQ(kindOf(dir / "dangling", false), "other");
    // Because f is a file, a path through it fails with ENOTDIR.
    EXPECT_EQ(kindOf(dir / "f/x", false), "error " + std::to_string(ENOTDIR));
    FileStatus a, b, c;
    ASSERT_EQ(fs.linkStatus(dir / "f", a), 0);
    ASSERT_EQ(fs.linkStatus(dir / "hard", b), 0);
    ASSERT_EQ(fs.linkStatus(dir / "sub", c), 0);
    // The hard link and the original share device and inode, which makes them one identity; the
    // folder has its own inode.
    EXPECT_TRUE(a.device == b.device && a.inode == b.inode);
    EXPECT_NE(a.inode, c.inode);

    EXPECT_EQ(fs.access(dir / "f", Access::Read), 0);
    EXPECT_EQ(fs.access(dir / "sub", Access::ChangeFolder), 0);
    EXPECT_EQ(fs.access(dir / "missing", Access::Read), ENOENT);
    EXPECT_GE(fs.nameLimit(dir.path()), 255);
}

}  // namespace
}  // namespace quorvel
