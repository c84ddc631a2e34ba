#include "Maintenance.h"

#include "ClipboardList.h"
#include "FailingFileSystem.h"
#include "FileFailure.h"
#include "ListTexts.h"
#include "RecordingDesktop.h"
#include "RecordingFeedback.h"
#include "RecordingSelection.h"
#include "RunTracker.h"
#include "TempDir.h"
#include "WorkingFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::readFile;
using test::writeFile;

// The group disabled, then the select-all box cleared.
const std::vector<std::string> kDisabled = [] {
    std::vector<std::string> calls = test::groupSwitched(false);
    calls.push_back("selectAll off");
    return calls;
}();

class ListCommands : public ::testing::Test {
public:
    // Entries named after their texts; "+" at the end of a name ticks the entry.
    void fill(std::initializer_list<std::string> names) { test::appendMarked(list, names); }
    // A real file in the temp dir holding its name, ticked.
    std::string file(const std::string& name, bool ticked = true) {
        const std::string path = dir / name;
        writeFile(path, name);
        list.append(path);
        list.setChecked(list.count() - 1, ticked);
        return path;
    }
    std::vector<std::string> texts() const { return test::textsOf(list, true); }

    test::TempDir dir;
    FileList list;
    test::RecordingFeedback feedback;
    test::RecordingSelection selection;
    test::FailingFileSystem files;
    test::RecordingDesktop desktop;
    RunTracker tracker;
    Maintenance commands{list, feedback, selection, files, desktop, tracker};
};

TEST_F(ListCommands, RemoveTickedCountsDownFromTheEnd) {
    fill({"a+", "b", "c+"});
    commands.removeChecked();
    EXPECT_THAT(texts(), ElementsAre("b"));
    EXPECT_THAT(feedback.calls, ElementsAre("show:2", "step", "step", "hide", "status:已成功将选中文件从列表里移除。"));
    EXPECT_THAT(selection.calls, IsEmpty());
    EXPECT_EQ(feedback.pumps, 3);
}

TEST_F(ListCommands, RemoveTickedWithNothingTickedStillReports) {
    fill({"a", "b"});
    commands.removeChecked();
    EXPECT_THAT(texts(), ElementsAre("a", "b"));
    EXPECT_THAT(feedback.calls, ElementsAre("show:0", "hide", "status:已成功将选中文件从列表里移除。"));
}

TEST_F(ListCommands, EmptyingTheListDisablesTheGroup) {
    fill({"a+", "b+"});
    commands.removeChecked();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(selection.calls, kDisabled);
}

// A nested command that shrinks the list meanwhile leaves the walk harmless.
TEST_F(ListCommands, RemoveTickedSurvivesAListClearedUnderIt) {
    fill({"a+", "b+", "c+"});
    feedback.onPump = [&] {
        if (feedback.pumps == 2) list.clear();
    };
    commands.removeChecked();
    EXPECT_EQ(list.count(), 0);
    EXPECT_THAT(feedback.calls, ElementsAre("show:3", "step", "hide", "status:已成功将选中文件从列表里移除。"));
}

// The closing status counts what went and what failed; the failed files are named in list
// order although the delete walks the list from its end.
TEST_F(ListCommands, DeleteMovesToTheTrashAndKeepsWhatFailed) {
    const std::string a = file("a"), b = file("b", false), c = file("c"), d = file("d");
    desktop.trash = [&](const std::string& path) {
        return path == c ? EACCES : path == a ? EROFS : files.remove(path);
    };
    commands.deleteChecked();
    // The volume is asked about once, before the first file goes.
    EXPECT_THAT(desktop.calls, ElementsAre("hasTrash:" + a, "trash:" + d, "trash:" + c, "trash:" + a));
    EXPECT_THAT(texts(), ElementsAre(a + "+", b, c + "+"));
    EXPECT_FALSE(test::exists(d));
    EXPECT_TRUE(test::exists(c));
    EXPECT_THAT(feedback.calls,
                ElementsAre("show:3", "step", "step", "step", "hide", "status:已将1个选中文件删除。2个文件失败！",
                            "details:失败的文件：\n" + a + "：只读文件系统\n" + c + "：没有权限"));
    ASSERT_EQ(feedback.handedOver.failures.size(), 2u);
    EXPECT_EQ(feedback.handedOver.failures[0].path, a);

    list.clear();
    file("e");
    commands.deleteChecked();
    EXPECT_EQ(feedback.lastStatus(), "已成功将选中文件删除。");
}

// Before the first delete the ticked files on volumes without a trash are counted, each
// volume asked about once, and the question names how many; only those are deleted for good
// when the user agrees. A file the trash refuses against the count is asked about apart.
TEST_F(ListCommands, DeleteCountsTheFilesWithoutATrashBeforeAsking) {
    struct Case {
        const char* name;
        bool volumeOneHasTrash;
        bool refusedOnVolumeTwo;        // the trash refuses v2/d although its volume has one
        std::deque<bool> answers;
        std::vector<std::string> questions;
        std::vector<std::string> left;  // file names still there
        std::string status;
    };
    const std::string counted = "askYesNo:删除文件|2 个文件所在的磁盘没有回收站，无法放入回收站。\n要把这些文件永久删除吗？";
    const std::string unforeseen = "askYesNo:删除文件|有些文件所在的磁盘没有回收站，无法放入回收站。\n要把这些文件永久删除吗？";
    const Case cases[] = {
        {"agreed", false, false, {true}, {counted}, {"c"}, "已将3个选中文件删除。2个文件失败！"},
        {"declined", false, false, {false}, {counted}, {"a", "b", "c"}, "已将1个选中文件删除。4个文件失败！"},
        {"every volume has a trash", true, false, {}, {}, {"c"}, "已将3个选中文件删除。2个文件失败！"},
        {"agreed, then a refusal not counted", false, true, {true, false}, {counted, unforeseen}, {"c", "d"},
         "已将2个选中文件删除。3个文件失败！"},
        {"agreed to both", false, true, {true, true}, {counted, unforeseen}, {"c"}, "已将3个选中文件删除。2个文件失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        const std::string v1 = root / "v1", v2 = root / "v2";
        ASSERT_EQ(::mkdir(v1.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(v2.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((v1 + "/folder").c_str(), 0700), 0);
        list.clear();
        feedback = test::RecordingFeedback();
        desktop = test::RecordingDesktop();
        feedback.yesNoAnswers = c.answers;
        // Ticked: a, b on v1; d on v2; a folder and a missing file on v1, which fail anyway.
        for (const char* n : {"a", "b", "c"}) writeFile(v1 + "/" + n, n);
        writeFile(v2 + "/d", "d");
        for (const std::string& name : {v1 + "/a+", v1 + "/b+", v1 + "/c", v2 + "/d+", v1 + "/folder+", v1 + "/gone+"})
            fill({name});
        const auto onV1 = [&](const std::string& path) { return path.starts_with(v1 + "/"); };
        files.volumeFor = [&](const std::string& path) { return onV1(path) ? 1u : 2u; };
        desktop.hasTrash = [&](const std::string& path) { return !onV1(path) || c.volumeOneHasTrash; };
        desktop.trash = [&](const std::string& path) {
            std::uint64_t volume = 0;
            if (const int err = files.volumeOf(path, volume)) return err;
            if ((onV1(path) && !c.volumeOneHasTrash) || (!onV1(path) && c.refusedOnVolumeTwo)) return int(kNoTrash);
            return files.remove(path);
        };
        commands.deleteChecked();

        std::vector<std::string> questions, trashChecks;
        for (const std::string& call : feedback.calls)
            if (call.starts_with("askYesNo:")) questions.push_back(call);
        EXPECT_EQ(questions, c.questions);
        if (!c.questions.empty()) {
            EXPECT_EQ(feedback.calls.front(), c.questions.front());  // before the progress
        }
        for (const std::string& call : desktop.calls)
            if (call.starts_with("hasTrash:")) trashChecks.push_back(call);
        EXPECT_THAT(trashChecks, ElementsAre("hasTrash:" + v1 + "/a", "hasTrash:" + v2 + "/d"));
        EXPECT_EQ(desktop.calls[2], "trash:" + v1 + "/gone");  // nothing trashed before the count
        std::vector<std::string> left;
        for (const char* n : {"a", "b", "c"})
            if (test::exists(v1 + "/" + n)) left.push_back(n);
        if (test::exists(v2 + "/d")) left.push_back("d");
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(feedback.lastStatus(), c.status);
    }
}

// Where the count foresaw nothing, a refusing trash still brings the question, once, before
// anything is gone for good.
TEST_F(ListCommands, DeleteWithoutATrashAsksOnceBeforeDeletingForGood) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        list.clear();
        feedback = test::RecordingFeedback();
        feedback.yesNoAnswers = {yes};
        const std::string a = file("a"), b = file("b"), c = file("c");
        desktop.trash = [&](const std::string& path) { return path == b ? files.remove(path) : kNoTrash; };
        commands.deleteChecked();
        EXPECT_EQ(feedback.count("askYesNo:删除文件|有些文件所在的磁盘没有回收站，无法放入回收站。\n要把这些文件永久删除吗？"), 1);
        EXPECT_FALSE(test::exists(b));
        EXPECT_EQ(test::exists(a), !yes);
        EXPECT_EQ(test::exists(c), !yes);
        if (yes) {
            EXPECT_EQ(list.count(), 0);
            EXPECT_EQ(feedback.lastStatus(), "已成功将选中文件删除。");
        } else {
            EXPECT_THAT(texts(), ElementsAre(a + "+", c + "+"));
            EXPECT_EQ(feedback.lastStatus(), "已将1个选中文件删除。2个文件失败！");
        }
    }
}

TEST_F(ListCommands, DropMissingKeepsWhatExists) {
    const std::string a = file("a", false);
    fill({dir / "gone", "relative-missing"});
    const std::string c = file("c");
    commands.dropMissing();
    EXPECT_THAT(texts(), ElementsAre(a, c + "+"));
    EXPECT_THAT(feedback.calls, IsEmpty());
    EXPECT_THAT(selection.calls, IsEmpty());

    ASSERT_EQ(files.remove(a), 0);
    ASSERT_EQ(files.remove(c), 0);
    commands.dropMissing();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(selection.calls, kDisabled);
}

// The pass the way it is laid out for the user: for each entry, compare every later one from
// the end backwards and remove its equals. Quadratic, and plainly right. Entries are
// (text, tick); only texts are compared.
using Entry = std::pair<std::string, bool>;
std::vector<Entry> dedupeByReference(std::vector<Entry> entries) {
    const std::size_t n0 = entries.size();
    for (std::size_t i = 1; i <= n0; ++i) {
        const std::size_t c = entries.size();
        if (i > c) break;
        const std::string t = entries[i - 1].first;
        for (std::size_t j = 1; j <= c - i; ++j)
            if (entries[c - j].first == t) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(c - j));
    }
    return entries;
}

TEST_F(ListCommands, RemoveDuplicatesMatchesTheStraightforwardPassOnRandomLists) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        list.clear();
        std::vector<Entry> before;
        const int n = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
            // Few distinct texts, so duplicates abound; case and a trailing blank make new ones.
            std::string t(1, static_cast<char>('a' + random() % 5));
            if (random() % 4 == 0) t += random() % 2 ? "A" : " ";
            before.emplace_back(t, random() % 3 == 0);
            list.append(t);
            list.setChecked(i, before.back().second);
        }
        commands.removeDuplicates();
        std::vector<Entry> after;
        for (int i = 0; i < list.count(); ++i) after.emplace_back(list.textAt(i), list.isChecked(i));
        ASSERT_EQ(after, dedupeByReference(before)) << "round " << round;
    }
    EXPECT_THAT(feedback.calls, IsEmpty());
}

TEST_F(ListCommands, RemoveDuplicatesKeepsTheFirstWithItsTick) {
    struct Case {
        std::vector<std::string> before, after;
    };
    const Case cases[] = {
        {{"a", "b", "a", "c", "b", "a"}, {"a", "b", "c"}},
        {{"x+", "x"}, {"x+"}},
        {{"x", "x+"}, {"x"}},
        {{"/m/a.txt", "/m/A.TXT", "/m/a.txt "}, {"/m/a.txt", "/m/A.TXT", "/m/a.txt "}},
    };
    for (const Case& c : cases) {
        list.clear();
        for (const std::string& t : c.before) fill({t});
        commands.removeDuplicates();
        EXPECT_EQ(texts(), c.after);
    }
    list.clear();
    selection.calls.clear();
    commands.removeDuplicates();
    EXPECT_EQ(selection.calls, kDisabled);
}

TEST_F(ListCommands, ClearEmptiesDisablesAndReports) {
    fill({"a+", "b"});
    commands.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_THAT(feedback.calls, ElementsAre("status:就绪。"));
    std::vector<std::string> expected = kDisabled;
    expected.insert(expected.end() - 1, "hint shown");
    EXPECT_EQ(selection.calls, expected);
}

TEST_F(ListCommands, CountShowsTheNumberOfEntries) {
    commands.countEntries();
    fill({"a", "a"});
    commands.countEntries();
    EXPECT_THAT(feedback.calls, ElementsAre("message:文件数：|列表中的文件数为：0|info", "message:文件数：|列表中的文件数为：2|info"));
}

// As text one path per line, and as the text/uri-list of the same files (absolute).
TEST_F(ListCommands, CopyListPutsTheTickedPathsOnePerLine) {
    fill({"a", "b", "/x/c d"});
    commands.copyList();
    EXPECT_THAT(desktop.calls, IsEmpty());
    EXPECT_THAT(feedback.calls, IsEmpty());

    list.setChecked(0, true);
    list.setChecked(2, true);
    commands.copyList();
    EXPECT_EQ(desktop.clipboard, "a\n/x/c d\n");
    ASSERT_TRUE(desktop.clipboardUris);
    EXPECT_THAT(localPathsOfUriList(*desktop.clipboardUris), ElementsAre(workingFolder() + "/a", "/x/c d"));
    EXPECT_THAT(feedback.calls, ElementsAre("status:正在复制...", "status:正在复制...", "status:正在复制...",
                                            "status:复制列表成功！"));
}

TEST_F(ListCommands, DetailsNameTheCurrentEntryAndItsSize) {
    const std::string a = dir / "a.txt";
    writeFile(a, std::string(512, 'x'));
    fill({a, dir / "missing"});
    commands.showDetails();
    list.setCurrentIndex(0);
    commands.showDetails();
    list.setCurrentIndex(1);
    commands.showDetails();
    EXPECT_THAT(feedback.calls, ElementsAre("message:详情|文件名称：\n大小：-1B", "message:详情|文件名称：" + a + "\n大小：512B",
                                            "message:详情|文件名称：" + dir / "missing" + "\n大小：-1B"));
}

TEST_F(ListCommands, OpenFolderAndEditorTakeTheCurrentEntry) {
    fill({"/dir/sub/a.txt", "a.txt", "/top.txt"});
    commands.openFolder();  // no current entry
    for (int i : {0, 1, 2}) {
        list.setCurrentIndex(i);
        commands.openFolder();
        commands.openInTextEditor();
    }
    EXPECT_THAT(desktop.calls, ElementsAre("openFolder:/dir/sub/", "openInTextEditor:/dir/sub/a.txt",
                                           "openInTextEditor:a.txt", "openFolder:/", "openInTextEditor:/top.txt"));
}

// With no program for the path the user is told; a path that is not there says so instead.
TEST_F(ListCommands, OpenFolderAndEditorSayWhenNothingOpens) {
    const std::string file = dir / "a.txt";
    writeFile(file, "x");
    fill({file, dir / "gone.txt", "/no such folder/b.txt"});
    for (bool opens : {true, false}) {
        desktop.opens = opens;
        for (int i : {0, 1, 2}) {
            list.setCurrentIndex(i);
            commands.openFolder();
            commands.openInTextEditor();
        }
    }
    EXPECT_THAT(feedback.calls, ElementsAre("status:没有可以打开此文件的程序", "status:没有可以打开此文件的程序",
                                            "status:没有可以打开此文件的程序", "status:文件不存在",
                                            "status:文件不存在", "status:文件不存在"));
    EXPECT_EQ(desktop.calls.size(), 12u);
}

// Closing the window stops a long command after the item in hand; the program ends once it
// has returned.
TEST_F(ListCommands, ACloseStopsTheLoopAndEndsTheProgramAfterIt) {
    int ended = 0;
    tracker.setEndProgram([&] { ++ended; });
    fill({"a+", "b+", "c+", "d+"});
    feedback.onPump = [&] {
        if (feedback.pumps == 2) {
            EXPECT_TRUE(tracker.requestClose());
            EXPECT_EQ(ended, 0);
        }
    };
    commands.removeChecked();
    EXPECT_THAT(texts(), ElementsAre("a+", "b+", "c+"));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(tracker.running(), 0);
    EXPECT_FALSE(tracker.requestClose());
}

}  // namespace
}  // namespace quorvel
