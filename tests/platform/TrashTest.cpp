#include "Trash.h"

#include "FileFailure.h"
#include "FileIo.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::namesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int exchange(const std::string& a, const std::string& b) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
}

// Files go to the home trash with an info file that names where they were; a second file of
// the same name gets a name of its own; a link goes as the link; folders and missing
// entries are refused.
TEST(DesktopTrash, TrashesFilesAndTellsWhereEachWent) {
    TempDir dir;
    const std::string home = dir / "home-trash";
    DesktopTrash trash(home);
    ASSERT_EQ(::mkdir((dir / "sub dir").c_str(), 0755), 0);
    const std::string first = dir / "sub dir/名 1.txt";
    writeFile(first, "one");
    TrashedItem where;
    ASSERT_EQ(trash.moveToTrash(first, where), 0);
    EXPECT_EQ(where.trashFolder, home);
    EXPECT_EQ(where.name, "名 1.txt");
    EXPECT_FALSE(test::exists(first));
    EXPECT_EQ(readFile(home + "/files/名 1.txt"), "one");
    const std::string info = readFile(home + "/info/名 1.txt.trashinfo");
    EXPECT_THAT(info, ::testing::StartsWith("[Trash Info]\nPath=" + dir.path() + "/sub%20dir/%E5%90%8D%201.txt\n"
                                            "DeletionDate="));

    writeFile(first, "two");
    ASSERT_EQ(trash.moveToTrash(first, where), 0);
    EXPECT_EQ(where.name, "名 1.txt.2");
    EXPECT_EQ(readFile(home + "/files/名 1.txt.2"), "two");

    writeFile(dir / "target", "target");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(trash.moveToTrash(dir / "link", where), 0);
    EXPECT_EQ(readFile(dir / "target"), "target");

    EXPECT_EQ(trash.moveToTrash(dir / "sub dir", where), EISDIR);
    EXPECT_TRUE(isFolder(dir / "sub dir"));
    EXPECT_EQ(trash.moveToTrash(dir / "missing", where), ENOENT);
    EXPECT_THAT(namesIn(home + "/files"), ::testing::ElementsAre("link", "名 1.txt", "名 1.txt.2"));
    EXPECT_THAT(namesIn(home + "/info"),
                ::testing::ElementsAre("link.trashinfo", "名 1.txt.2.trashinfo", "名 1.txt.trashinfo"));
}

// Another program swaps the checked file and a folder just before the move: the folder is
// put back where it was and the entry counts as failed; nothing stays in the trash.
TEST(DesktopTrash, AFolderSwappedInIsPutBack) {
    TempDir dir;
    DesktopTrash trash(dir / "home-trash");
    writeFile(dir / "x", "file");
    ASSERT_EQ(::mkdir((dir / "y").c_str(), 0755), 0);
    writeFile(dir / "y/inside", "kept");
    trash.beforeMove = [&] { ASSERT_EQ(exchange(dir / "x", dir / "y"), 0); };
    TrashedItem where;
    EXPECT_EQ(trash.moveToTrash(dir / "x", where), kChangedMeanwhile);
    EXPECT_EQ(readFile(dir / "x/inside"), "kept");
    EXPECT_EQ(readFile(dir / "y"), "file");
    EXPECT_TRUE(namesIn(dir / "home-trash/files").empty());
    EXPECT_TRUE(namesIn(dir / "home-trash/info").empty());
}

// A file and a folder swapped again and again by another process while delete runs: no
// folder ever reaches the trash, every success took a file, and the folder is never lost.
TEST(DesktopTrash, AFileFolderSwapRacingDeleteNeverTrashesAFolder) {
    TempDir dir;
    const std::string home = dir / "home-trash";
    DesktopTrash trash(home);
    int trashed = 0, refused = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        writeFile(dir / "x", "file");
        ::mkdir((dir / "y").c_str(), 0755);
        writeFile(dir / "y/inside", "kept");
        const pid_t swapper = ::fork();
        if (swapper == 0) {
            for (;;) (void)exchange(dir / "x", dir / "y");
        }
        TrashedItem where;
        const int err = trash.moveToTrash(dir / "x", where);
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
        for (const std::string& name : namesIn(home + "/files")) ASSERT_FALSE(isFolder(home + "/files/" + name)) << name;
        if (err == 0) {
            ++trashed;
            EXPECT_EQ(readFile(home + "/files/" + where.name), "file");
        } else {
            ++refused;
            EXPECT_TRUE(err == EISDIR || err == kChangedMeanwhile || err == ENOENT) << err;
        }
        // The folder is still here, under one of the two names.
        ASSERT_TRUE(readFile(dir / "x/inside") == "kept" || readFile(dir / "y/inside") == "kept");
        for (const char* name : {"x", "y"}) {
            const std::string path = dir / name;
            if (isFolder(path)) {
                ::unlink((path + "/inside").c_str());
                ::rmdir(path.c_str());
            } else {
                ::unlink(path.c_str());
            }
        }
    }
    EXPECT_GT(trashed, 0);
    RecordProperty("refused", refused);
}

// A file on another volume goes to that volume's own trash (.Trash-UID at its top), made
// when missing; skipped where the test may not mount a small file system.
// The info file cannot be written (a full disk, an I/O error): the file stays where it was,
// and the trash keeps no info file without its file.
TEST(DesktopTrash, AFailedInfoWriteLeavesTheFileInPlace) {
    TempDir dir;
    const std::string home = dir / "home-trash";
    const std::string path = dir / "名.txt";
    writeFile(path, "content");
    DesktopTrash trash(home);
    fileio::IoHooks hooks;
    hooks.failAt = 0;
    hooks.failErrno = ENOSPC;
    trash.hooks = &hooks;
    TrashedItem where;
    EXPECT_EQ(trash.moveToTrash(path, where), ENOSPC);
    EXPECT_EQ(readFile(path), "content");
    EXPECT_TRUE(namesIn(home + "/files").empty());
    EXPECT_TRUE(namesIn(home + "/info").empty());
    // The next write goes through.
    ASSERT_EQ(trash.moveToTrash(path, where), 0);
    EXPECT_EQ(readFile(home + "/files/名.txt"), "content");
}

// A delete killed at any moment: every file is whole, either where it was or in the trash, and
// never in both places.
TEST(DesktopTrash, AKillAtAnyMomentLeavesEachFileWholeInOnePlace) {
    constexpr int kFiles = 300;
    for (const int delayUs : {0, 300, 1000, 3000, 10000}) {
        SCOPED_TRACE(delayUs);
        TempDir dir;
        const std::string home = dir / "trash";
        ASSERT_EQ(::mkdir((dir / "files").c_str(), 0755), 0);
        for (int i = 0; i < kFiles; ++i) writeFile(dir / ("files/" + std::to_string(i)), "content " + std::to_string(i));
        const pid_t child = ::fork();
        if (child == 0) {
            DesktopTrash trash(home);
            TrashedItem where;
            for (int i = 0; i < kFiles; ++i) (void)trash.moveToTrash(dir / ("files/" + std::to_string(i)), where);
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(delayUs));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = std::to_string(i);
            const bool inPlace = test::exists(dir / ("files/" + name));
            const bool trashed = test::exists(home + "/files/" + name);
            EXPECT_NE(inPlace, trashed) << name;
            EXPECT_EQ(readFile(inPlace ? dir / ("files/" + name) : home + "/files/" + name), "content " + name) << name;
            if (trashed) EXPECT_TRUE(test::exists(home + "/info/" + name + ".trashinfo")) << name;
        }
    }
}

TEST(DesktopTrash, AFileOnAnotherVolumeGoesToThatVolumesTrash) {
    TempDir dir;
    const std::string mnt = dir / "mnt";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
    const int status = test::exitStatusInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("quorvel-test", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        if (::mkdir((mnt + "/sub").c_str(), 0755) != 0) return 1;
        writeFile(mnt + "/sub/f", "f");
        DesktopTrash trash(dir / "home-trash");
        TrashedItem where;
        if (trash.moveToTrash(mnt + "/sub/f", where) != 0) return 2;
        const std::string own = mnt + "/.Trash-" + std::to_string(::geteuid());
        if (where.trashFolder != own || readFile(own + "/files/f") != "f") return 3;
        // The volume's trash names the file from its top.
        if (readFile(own + "/info/f.trashinfo").find("\nPath=sub/f\n") == std::string::npos) return 4;
        return test::exists(dir / "home-trash/files/f") ? 5 : 0;
    });
    if (status == 77) GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(status, 0);
}

// The question asked before a delete follows the trash's own rule: a volume has a usable
// trash exactly where moveToTrash does not answer kNoTrash. A read-only volume has none, even
// with a trash folder made before; skipped where the test may not mount small file systems.
TEST(DesktopTrash, AUsableTrashIsWhereTheTrashTakesTheFile) {
    TempDir dir;
    const int status = test::exitStatusInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        const std::string uid = std::to_string(::geteuid());
        struct Volume {
            const char* name;
            bool readOnly;
            bool trashFolderBefore;
            bool usable;
        };
        const Volume volumes[] = {
            {"writable", false, false, true},
            {"read-only", true, false, false},
            {"read-only with a trash folder", true, true, false},
        };
        int failures = 0;
        for (std::size_t i = 0; i < std::size(volumes); ++i) {
            const Volume& v = volumes[i];
            const std::string mnt = dir / ("mnt" + std::to_string(i));
            if (::mkdir(mnt.c_str(), 0700) != 0 || ::mount("quorvel-test", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
                return 77;
            writeFile(mnt + "/f", "f");
            if (v.trashFolderBefore) {
                for (const char* sub : {"", "/files", "/info"})
                    if (::mkdir((mnt + "/.Trash-" + uid + sub).c_str(), 0700) != 0) return 1;
            }
            if (v.readOnly && ::mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 77;
            DesktopTrash trash(dir / "home-trash");
            const bool usable = trash.hasUsableTrash(mnt + "/f");
            TrashedItem where;
            const int moved = trash.moveToTrash(mnt + "/f", where);
            if (usable != v.usable || (moved == kNoTrash) == usable) {
                std::fprintf(stderr, "%s: usable %d, moveToTrash %d\n", v.name, usable, moved);
                ++failures;
            }
        }
        // Nothing there: the trash is not the question.
        if (!DesktopTrash(dir / "home-trash").hasUsableTrash(dir / "mnt1/missing")) ++failures;
        return failures == 0 ? 0 : 2;
    });
    if (status == 77) GTEST_SKIP() << "cannot mount small file systems here";
    EXPECT_EQ(status, 0);
    // A file beside the home trash, on its volume.
    writeFile(dir / "g", "g");
    EXPECT_TRUE(DesktopTrash(dir / "home-trash").hasUsableTrash(dir / "g"));
}

}  // namespace
}  // namespace quorvel
