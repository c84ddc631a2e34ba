#include "FileFailure.h"
#include "FitCases.h"
#include "InsertBytes.h"
#include "InsertFile.h"
#include "Journal.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::patterned;
using test::readFile;
using test::TempDir;
using test::writeFile;

std::vector<std::string> namesIn(const std::string& folder) { return test::namesIn(folder, {"generation"}); }

constexpr std::size_t kChunk = 1024;
const std::string kText = "TEXT";

// A front insertion into path that a kill stops after moving a few pieces: the file is
// then neither old nor new, and folder holds the stopped process's journal.
void killMidInsertion(const std::string& folder, const std::string& path, const std::string& text = kText) {
    closeProcessJournal();  // the child must not share this process's journal
    const int status = test::exitStatusInChild([&] {
        setJournalFolder(folder);
        InsertTarget target;
        if (openForInsertion(path, target) != 0) return 1;
        detail::IoHooks hooks;
        hooks.killAt = 8;
        hooks.killAfterBytes = 100;
        detail::MoveTuning tuning;
        tuning.chunkBytes = kChunk;
        tuning.hooks = &hooks;
        return detail::insertIntoOpenFile(target, text, InsertPlacement::Front, tuning);
    });
    ASSERT_EQ(status, -1);
}

class Recovery : public ::testing::Test {
public:
    Recovery() {
        writeFile(path, original);
        killMidInsertion(folder, path);
    }
    ~Recovery() override { setJournalFolder(""); }

    TempDir dir;
    const std::string folder = dir / "state";
    const std::string path = dir / "f";
    const std::string original = patterned(20 * kChunk);
};

TEST_F(Recovery, FinishesAStoppedFrontInsertionOnceAndTellsIt) {
    // The fixture's stopped insertion, then one into a GBK file with CRLF breaks, whose
    // journal holds the text as it was written: in GBK, with CRLF.
    std::string lyrics;
    while (lyrics.size() < 20 * kChunk) lyrics += test::gbk("[00:12.34]月亮代表我的心\r\n");
    struct Case {
        const char* name;
        std::string content, text, expected;
    };
    const Case cases[] = {
        {"binary", original, kText, kText + original},
        {"GBK with CRLF", lyrics, "[by:整理者]\n", test::gbk("[by:整理者]\r\n") + lyrics},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            writeFile(path, c.content);
            killMidInsertion(folder, path, c.text);
        }
        const std::string broken = readFile(path);
        ASSERT_NE(broken, c.content);
        ASSERT_NE(broken, c.expected);
        ASSERT_EQ(namesIn(folder).size(), 1u);

        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_TRUE(readFile(path) == c.expected);
        EXPECT_EQ(report.finished, std::vector<std::string>{path});
        EXPECT_NE(report.message().find(path), std::string::npos);
        EXPECT_TRUE(namesIn(folder).empty());
        EXPECT_EQ(recoverInterruptedInsertions(folder).message(), "");
    }
}

// Another program wrote the file after the stop: the entry is kept, not applied, and
// told about exactly once.
TEST_F(Recovery, LeavesAFileChangedMeanwhileAloneAndTellsOnce) {
    struct Change {
        const char* name;
        void (*apply)(const std::string& path);
    };
    const Change changes[] = {
        {"appended to", [](const std::string& p) { writeFile(p, readFile(p) + "more"); }},
        {"replaced by a new file",
         [](const std::string& p) {
             writeFile(p + ".new", "other");
             ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
         }},
        {"removed", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        writeFile(path, original);
        for (const std::string& name : namesIn(folder)) ::unlink((folder + "/" + name).c_str());
        killMidInsertion(folder, path);
        change.apply(path);
        const std::string changed = test::exists(path) ? readFile(path) : "";

        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_EQ(report.leftAlone, std::vector<std::string>{path});
        EXPECT_TRUE(report.finished.empty() && report.undone.empty());
        EXPECT_NE(report.message().find(path), std::string::npos);
        EXPECT_EQ(test::exists(path) ? readFile(path) : "", changed);
        ASSERT_EQ(namesIn(folder).size(), 1u);  // kept for the user
        EXPECT_EQ(recoverInterruptedInsertions(folder).message(), "");
        EXPECT_EQ(namesIn(folder).size(), 1u);
    }
}

// The state folder has become read-only (a file system remounted after errors): the entry
// cannot be applied now, but the user hears which file is half done, and a later start
// with the folder writable again finishes it.
TEST_F(Recovery, AReadOnlyStateFolderIsToldAndTriedAgain) {
    const std::string broken = readFile(path);
    const int status = test::exitStatusInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return 77;
        const RecoveryReport report = recoverInterruptedInsertions(folder);
        if (report.unfinished != std::vector<std::string>{path}) return 1;
        if (report.message().find(path) == std::string::npos) return 2;
        return readFile(path) == broken ? 0 : 3;
    });
    if (status == 77) GTEST_SKIP() << "cannot mount here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(recoverInterruptedInsertions(folder).finished, std::vector<std::string>{path});
    EXPECT_EQ(readFile(path), kText + original);
}

// A process that inserts into the file later, without having recovered at its start,
// first finishes the stopped entry, then inserts its own text; the entry is gone.
TEST_F(Recovery, NextInsertionIntoTheFileFinishesTheStoppedOneFirst) {
    setJournalFolder(folder);
    EXPECT_EQ(insertIntoFile(path, "B", InsertPlacement::Front), 0);
    EXPECT_EQ(readFile(path), "B" + kText + original);
    closeProcessJournal();
    EXPECT_TRUE(namesIn(folder).empty());
}

// A full disk in the middle of the move: a passing failure is finished at once; one that
// stays counts the file as failed and leaves the entry to the next start, which
// finishes it.
TEST(FullDisk, MidMoveFailureIsFinishedAtOnceOrAtTheNextStart) {
    for (const bool stays : {false, true}) {
        SCOPED_TRACE(stays ? "disk stays full" : "passing failure");
        TempDir dir;
        const std::string folder = dir / "state";
        const std::string path = dir / "f";
        const std::string original = patterned(20 * kChunk);
        writeFile(path, original);
        setJournalFolder(folder);
        InsertTarget target;
        ASSERT_EQ(openForInsertion(path, target), 0);
        detail::IoHooks hooks;
        hooks.failAt = 9;  // a few pieces moved
        hooks.failAll = stays;
        hooks.failErrno = ENOSPC;
        detail::MoveTuning tuning;
        tuning.chunkBytes = kChunk;
        tuning.hooks = &hooks;
        const int error = detail::insertIntoOpenFile(target, kText, InsertPlacement::Front, tuning);
        ASSERT_EQ(target.close(), 0);
        closeProcessJournal();
        if (!stays) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(readFile(path), kText + original);
            EXPECT_TRUE(namesIn(folder).empty());
            continue;
        }
        EXPECT_EQ(error, ENOSPC);
        EXPECT_NE(readFile(path), kText + original);
        EXPECT_EQ(namesIn(folder).size(), 1u);
        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_EQ(report.finished, std::vector<std::string>{path});
        EXPECT_EQ(readFile(path), kText + original);
        EXPECT_TRUE(namesIn(folder).empty());
    }
    setJournalFolder("");
}

// A real full disk, on a small file system of the test's own (skipped where the test may
// not mount one): no room for the journal, or no room for the growth, leaves the file as
// it was.
TEST(FullDisk, RealFullFileSystemLeavesFilesOld) {
    TempDir dir;
    const std::string mnt = dir / "mnt";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
    closeProcessJournal();
    const int status = test::exitStatusInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("quorvel-test", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        const std::string small = mnt + "/small", large = mnt + "/large";
        writeFile(small, "small");
        const std::string original = patterned(300 << 10);
        writeFile(large, original);
        // The journal exists (an insertion went through), then the disk fills up.
        setJournalFolder(mnt + "/state");
        if (insertIntoFile(small, "A", InsertPlacement::Front) != 0) return 1;
        const auto fill = [&] {
            const int filler = ::open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const std::string block(4096, 'f');
            while (::write(filler, block.data(), block.size()) > 0) {
            }
            ::close(filler);
        };
        fill();
        if (insertIntoFile(large, "TEXT", InsertPlacement::Front) != kNoRoomForJournal) return 2;
        const int end = insertIntoFile(large, std::string(8192, 'E'), InsertPlacement::End);
        if (end != ENOSPC && end != kNoRoomForJournal) return 3;
        if (readFile(large) != original || readFile(small) != "Asmall") return 4;
        // No journal at all when even that cannot be made.
        closeProcessJournal();
        fill();
        if (insertIntoFile(small, "B", InsertPlacement::Front) != kNoRoomForJournal) return 5;
        return readFile(small) == "Asmall" ? 0 : 6;
    });
    if (status == 77) GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(status, 0);
}

TEST(JournalFolder, NoFolderMeansNothingToDo) {
    TempDir dir;
    const RecoveryReport report = recoverInterruptedInsertions(dir / "none");
    EXPECT_EQ(report.message(), "");
    EXPECT_FALSE(test::exists(dir / "none"));
}

TEST(JournalFolder, ChosenFromTheEnvironment) {
    struct Case {
        const char* override_;
        const char* state;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/q", "/s", "/h", "/x/q"},
        {nullptr, "/s", "/h", "/s/quorvel"},
        {nullptr, nullptr, "/h", "/h/.local/state/quorvel"},
        {nullptr, "relative", "/h", "/h/.local/state/quorvel"},
    };
    const auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    const std::string keep[3] = {std::getenv("QUORVEL_STATE_DIR") ? std::getenv("QUORVEL_STATE_DIR") : "",
                                 std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "",
                                 std::getenv("HOME") ? std::getenv("HOME") : ""};
    for (const Case& c : cases) {
        set("QUORVEL_STATE_DIR", c.override_);
        set("XDG_STATE_HOME", c.state);
        set("HOME", c.home);
        EXPECT_EQ(journalFolder(), c.expected);
    }
    set("QUORVEL_STATE_DIR", keep[0].empty() ? nullptr : keep[0].c_str());
    set("XDG_STATE_HOME", keep[1].empty() ? nullptr : keep[1].c_str());
    set("HOME", keep[2].c_str());
}

// A missing folder is made private to the user; one that cannot be made fails the file
// without touching it.
TEST(JournalFolder, MadePrivateOrTheFileIsNotTouched) {
    TempDir dir;
    writeFile(dir / "f", "xyz");
    writeFile(dir / "plain", "");
    setJournalFolder(dir / "a/b/state");
    EXPECT_EQ(insertIntoFile(dir / "f", "A", InsertPlacement::Front), 0);
    for (const char* folder : {"a", "a/b", "a/b/state"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    setJournalFolder(dir / "plain/state");
    EXPECT_EQ(insertIntoFile(dir / "f", "B", InsertPlacement::Front), kNoRoomForJournal);
    EXPECT_EQ(insertIntoFile(dir / "f", "B", InsertPlacement::End), kNoRoomForJournal);
    EXPECT_EQ(readFile(dir / "f"), "Axyz");
    setJournalFolder("");
}

}  // namespace
}  // namespace quorvel
