/*
 * Tests the commands that copy or move the ticked files of a list into a folder the user picks,
 * using real files under a temporary folder and a fake file system that records calls and can fail
 * one path. Each command asks for a folder, starting in the folder of the first ticked entry or
 * else in the remembered last folder. It then walks the list with progress steps and pumps, and
 * ends with a status naming any failures. A move rewrites the moved entries' texts; a copy leaves
 * the list alone. Closing the window through the RunTracker stops the walk after the file in hand.
 */
#include "Transfer.h"

#include "FailingFileSystem.h"
#include "FolderSettings.h"
#include "ListTexts.h"
#include "RecordingFeedback.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using test::readFile;
using test::writeFile;

class CopyAndMove : public ::testing::Test {
public:
    CopyAndMove() {
        ::mkdir((dir / "src").c_str(), 0755);
        ::mkdir((dir / "other").c_str(), 0755);
        ::mkdir((dir / "out").c_str(), 0755);
    }
    // A file under src/ (or another folder) holding its own path, ticked.
    std::string file(const std::string& relative, bool ticked = true) {
        // The file's content is its path relative to the temp folder, so a later read shows which
        // source a destination came from.
        const std::string path = dir / relative;
        writeFile(path, relative);
        list.append(path);
        list.setChecked(list.count() - 1, ticked);
        return path;
    }
    // Texts only, without tick marks.
    std::vector<std::string> texts() const { return test::textsOf(list); }

    test::TempDir dir;
    FileList list;
    test::RecordingFeedback feedback;
    test::FailingFileSystem files;
    RunTracker tracker;
    Transfer transfer{list, feedback, files, tracker};
};

TEST_F(CopyAndMove, NothingTickedAsksForNoFolder) {
    file("src/a.txt", false);
    transfer.moveChecked();
    transfer.copyChecked();
    EXPECT_THAT(feedback.calls, ElementsAre("status:用户没有选中任何文件！", "status:用户没有选中任何文件！"));
}

TEST_F(CopyAndMove, ACancelledFolderChoiceChangesNothing) {
    const std::string a = file("src/a.txt");
    transfer.moveChecked();
    transfer.copyChecked();
    // With no answers queued the folder dialog counts as cancelled; the progress is hidden anyway,
    // and no status follows.
    EXPECT_THAT(feedback.calls, ElementsAre("browseFolder:移动到", "hide", "browseFolder:复制到", "hide"));
    EXPECT_THAT(texts(), ElementsAre(a));
    // Only the folder the dialog opens in was looked at.
    EXPECT_THAT(files.calls, ElementsAre("stat:" + (dir / "src"), "stat:" + (dir / "src")));
}

// The folder dialog opens in the folder of the first ticked entry; where that folder is gone
// (or the entry names none), in the folder last chosen, which the settings file keeps.
TEST_F(CopyAndMove, TheDialogOpensWhereTheFirstTickedEntryLiesElseWhereTheLastWent) {
    const std::string settings = dir / "Quorvel.ini";
    LastFolder folders(settings);
    folders.load();
    transfer.rememberFoldersIn(folders);
    file("other/b.txt", false);
    const std::string a = file("src/a.txt");
    feedback.browseFolderAnswers = {"", dir / "out"};
    transfer.copyChecked();
    transfer.copyChecked();
    list.clear();
    // The first ticked entry's folder no longer exists, so the dialog opens in the remembered
    // folder, not in the folder of the second ticked entry. The answers run out after the second
    // call, so these last two choices are cancelled.
    list.append(dir / "gone/x.txt");
    list.append(dir / "src/a.txt");
    for (int i = 0; i < 2; ++i) list.setChecked(i, true);
    transfer.copyChecked();
    list.clear();
    list.append("bare.txt");
    list.setChecked(0, true);
    transfer.moveChecked();
    EXPECT_THAT(feedback.browseFolderStarts, ElementsAre(dir / "src", dir / "src", dir / "out", dir / "out"));

    LastFolder later(settings);
    // A new LastFolder that reads the same settings file finds the last folder chosen, so the
    // choice was written to the file.
    later.load();
    EXPECT_EQ(later.folder(), dir / "out");
}

TEST_F(CopyAndMove, MoveTakesTheTickedFilesAndTheListFollows) {
    // With or without a trailing slash, the destination paths come out the same.
    for (const std::string& folder : {dir / "out", dir / "out/"}) {
        SCOPED_TRACE(folder);
        list.clear();
        feedback = test::RecordingFeedback();
        const std::string a = file("src/a.txt"), b = file("src/b.lrc", false), c = file("other/c.mp3");
        feedback.browseFolderAnswers = {folder};
        transfer.moveChecked();
        EXPECT_THAT(texts(), ElementsAre(dir / "out/a.txt", b, dir / "out/c.mp3"));
        EXPECT_EQ(readFile(dir / "out/a.txt"), "src/a.txt");
        EXPECT_EQ(readFile(dir / "out/c.mp3"), "other/c.mp3");
        EXPECT_FALSE(test::exists(a));
        EXPECT_TRUE(test::exists(b));
        // A move reports its done status before hiding the progress; a copy hides the progress
        // first.
        EXPECT_THAT(feedback.calls, ElementsAre("browseFolder:移动到", "status:正在移动文件，请稍候...", "show:2", "step",
                                                "step", "status:已将选中文件移动到指定位置。", "hide"));
        // Twice per ticked entry, once per unticked one.
        EXPECT_EQ(feedback.pumps, 5);
        // The files are cleared out because neither command replaces an existing file; without
        // this, the second round would fail.
        for (const char* name : {"out/a.txt", "out/c.mp3"}) ::unlink((dir / name).c_str());
    }
}

TEST_F(CopyAndMove, CopyLeavesTheListAndKeepsModeAndTime) {
    const std::string a = file("src/a.txt");
    ::chmod(a.c_str(), 0640);
    // The access time, then the modification time; the copy must carry over the latter to the
    // nanosecond.
    const timespec old[2] = {{1000000000, 0}, {1200000000, 500}};
    ::utimensat(AT_FDCWD, a.c_str(), old, 0);
    feedback.browseFolderAnswers = {dir / "out"};
    transfer.copyChecked();
    EXPECT_THAT(texts(), ElementsAre(a));
    EXPECT_EQ(readFile(dir / "out/a.txt"), "src/a.txt");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
    EXPECT_THAT(feedback.calls, ElementsAre("browseFolder:复制到", "status:正在复制文件，请稍候...", "show:1", "step", "hide",
                                            "status:已将选中文件复制到指定位置。"));
}

// Neither command replaces a file: not one already there, not the first of two ticked files
// that share a name. A failed move keeps its entry's old path; every failure is named.
TEST_F(CopyAndMove, AnExistingNameIsNeverReplaced) {
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move);
        list.clear();
        feedback = test::RecordingFeedback();
        writeFile(dir / "out/x.txt", "already there");
        // a collides with the file already in out/. b takes y.txt, so c, which comes later in the
        // list, then collides with b. Each of the three ticked entries still takes one step.
        const std::string a = file("src/x.txt"), b = file("src/y.txt"), c = file("other/y.txt");
        feedback.browseFolderAnswers = {dir / "out"};
        move ? transfer.moveChecked() : transfer.copyChecked();
        EXPECT_EQ(readFile(dir / "out/x.txt"), "already there");
        EXPECT_EQ(readFile(dir / "out/y.txt"), "src/y.txt");
        EXPECT_EQ(readFile(a), "src/x.txt");
        EXPECT_EQ(readFile(c), "other/y.txt");
        EXPECT_THAT(texts(), ElementsAre(a, move ? dir / "out/y.txt" : b, c));
        const std::string done = move ? "已将选中文件移动到指定位置。" : "已将选中文件复制到指定位置。";
        EXPECT_EQ(feedback.count("status:" + done + "2个文件失败！"), 1);
        EXPECT_EQ(feedback.count("details:失败的文件：\n" + a + "：目标文件已存在\n" + c + "：目标文件已存在"), 1);
        EXPECT_EQ(feedback.count("step"), 3);
        ::unlink((dir / "out/y.txt").c_str());
    }
}

TEST_F(CopyAndMove, BadSourcesAndRefusedWritesAreCountedAndLoseNothing) {
    ::mkdir((dir / "src/folder").c_str(), 0755);
    writeFile(dir / "src/folder/inside.txt", "inside");
    list.append(dir / "src/missing.txt");
    list.append(dir / "src/folder");
    // The entries are: a missing file, a folder, and an empty text, each of which must fail
    // without touching anything.
    list.append("");
    for (int i = 0; i < 3; ++i) list.setChecked(i, true);
    const std::string locked = file("src/locked.txt");
    const std::string fine = file("src/fine.txt");
    files.failPath = locked;
    files.failError = EACCES;
    for (const bool move : {true, false}) {
        feedback = test::RecordingFeedback();
        feedback.browseFolderAnswers = {dir / "out"};
        move ? transfer.moveChecked() : transfer.copyChecked();
        // The list carries over from the move round into the copy round. In the copy round
        // fine.txt already lies in out/, so copying it onto itself is a fifth failure.
        EXPECT_EQ(feedback.count("step"), 5);
        // The copy comes second and finds fine.txt already moved into out/: a copy onto itself.
        EXPECT_NE(feedback.lastStatus().find(move ? "4个文件失败！" : "5个文件失败！"), std::string::npos)
            << feedback.lastStatus();
    }
    EXPECT_EQ(readFile(dir / "src/folder/inside.txt"), "inside");
    EXPECT_EQ(readFile(locked), "src/locked.txt");
    EXPECT_FALSE(test::exists(dir / "out/folder"));
    EXPECT_FALSE(test::exists(dir / "out/locked.txt"));
    EXPECT_EQ(readFile(dir / "out/fine.txt"), "src/fine.txt");
    EXPECT_EQ(list.textAt(4), dir / "out/fine.txt");
}

TEST_F(CopyAndMove, AClosingWindowStopsAfterTheFileInHand) {
    const std::string a = file("src/a.txt"), b = file("src/b.txt"), c = file("src/c.txt");
    int ended = 0;
    tracker.setEndProgram([&] { ++ended; });
    feedback.browseFolderAnswers = {dir / "out"};
    // The close arrives in the pump between a's name and its copy; a is still finished.
    feedback.onPump = [&] {
        // The second pump comes after a's name is shown and before its copy; the copy of a is
        // finished, and b and c are never started.
        if (feedback.pumps == 2) tracker.requestClose();
    };
    transfer.copyChecked();
    EXPECT_EQ(readFile(dir / "out/a.txt"), "src/a.txt");
    EXPECT_FALSE(test::exists(dir / "out/b.txt"));
    EXPECT_FALSE(test::exists(dir / "out/c.txt"));
    // The program end runs once, after copyChecked has returned, and the closing status is still
    // the ordinary done message.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(feedback.calls.back(), "status:已将选中文件复制到指定位置。");
}

}  // namespace
}  // namespace quorvel
