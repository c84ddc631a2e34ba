/*
 * Drives the Adding commands through recording fakes: add file, add folder, search or cancel, drop
 * and paste. The fixture builds one FileList, one RunTracker and a Maintenance shared with Adding,
 * then checks list texts, recorded calls, captions and scanState. Several tests act from
 * feedback.onPump, which runs inside a scan's own event pumping. Second presses, inner searches
 * and window closes therefore arrive mid-scan, as they would from the user.
 */
#include "Adding.h"

#include "FailingFileSystem.h"
#include "FakeScanControls.h"
#include "ListTexts.h"
#include "Maintenance.h"
#include "RecordingDesktop.h"
#include "RecordingFeedback.h"
#include "RecordingSelection.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using test::writeFile;

// Expected selection calls after a successful add are these followed by one more "hint hidden".
const std::vector<std::string> kEnabled = test::groupSwitched(true);

// a is taken by value so the result is a fresh vector and the caller's stays unchanged.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AddingCommands : public ::testing::Test {
public:
    std::vector<std::string> texts() const { return test::textsOf(list); }
    // Folder tree/ with a.txt b.lrc sub/c.txt, and other/ with o.lrc o.txt.
    void makeTrees() {
        for (const char* f : {"tree", "tree/sub", "other"}) ASSERT_EQ(::mkdir((dir / f).c_str(), 0755), 0);
        for (const char* f : {"tree/a.txt", "tree/b.lrc", "tree/sub/c.txt", "other/o.lrc", "other/o.txt"})
            writeFile(dir / f, "x");
    }

    test::TempDir dir;
    FileList list;
    test::RecordingFeedback feedback;
    test::RecordingSelection selection;
    test::FakeScanControls controls;
    test::FailingFileSystem files;
    test::RecordingDesktop desktop;
    RunTracker tracker;
    Maintenance maintenance{list, feedback, selection, files, desktop, tracker};
    // Members are built in declaration order, so maintenance must stay above adding, which is
    // given it in its constructor.
    Adding adding{list, feedback, selection, controls, files, desktop, maintenance, tracker};
};

TEST_F(AddingCommands, AddFileAppendsTheChosenFileAndOpensWhereTheLastCameFrom) {
    // Answers are used in order; the second is a cancel.
    feedback.chooseFileAnswers = {{true, "/music/a b.lrc"}, {false, ""}, {true, "/texts/t.txt"}};
    adding.addFile();
    EXPECT_THAT(texts(), ElementsAre("/music/a b.lrc"));
    EXPECT_EQ(selection.calls, plus(kEnabled, {"hint hidden"}));
    selection.calls.clear();
    adding.addFile();  // cancelled: nothing at all
    adding.addFile();
    EXPECT_THAT(texts(), ElementsAre("/music/a b.lrc", "/texts/t.txt"));
    // The chooser opens in the folder of the last chosen file. The cancelled call leaves it at
    // /music, so the third call also starts there.
    EXPECT_THAT(feedback.calls, ElementsAre("chooseFile:" + std::string(kAddFileFilter),
                                            "chooseFile:" + std::string(kAddFileFilter) + "|/music",
                                            "chooseFile:" + std::string(kAddFileFilter) + "|/music"));
    EXPECT_EQ(selection.calls, plus(kEnabled, {"hint hidden"}));
}

TEST_F(AddingCommands, AddFolderScansWithThePatternOfTheBoxAndEndsReady) {
    makeTrees();
    controls.patternText = "*.txt";
    feedback.browseFolderAnswers = {dir / "tree", dir / "tree"};
    adding.addFolder();
    // A folder added twice gives every matching file twice; nothing removes duplicates here.
    adding.addFolder();  // twice: every file twice
    EXPECT_THAT(texts(), ElementsAre(dir / "tree/a.txt", dir / "tree/sub/c.txt", dir / "tree/a.txt",
                                     dir / "tree/sub/c.txt"));
    EXPECT_EQ(feedback.calls.front(), "browseFolder:添加目录");
    EXPECT_EQ(feedback.lastStatus(), "就绪。");
    EXPECT_EQ(adding.scanState().filter, "*.txt");
    EXPECT_EQ(selection.calls, plus(plus(kEnabled, {"hint hidden"}), plus(kEnabled, {"hint hidden"})));
    // Once per folder at its start, once after listing it, once per file and per subfolder.
    feedback.pumps = 0;
    feedback.browseFolderAnswers = {dir / "tree"};
    adding.addFolder();
    // 7 pumps: 4 for tree (its start, its listing, a.txt, sub) and 3 for sub (its start, its
    // listing, c.txt). b.lrc does not match *.txt and adds none.
    EXPECT_EQ(feedback.pumps, (1 + 1 + 1 + 1) + (1 + 1 + 1));
}

TEST_F(AddingCommands, AddFolderCancelledStillEnablesAndReports) {
    controls.patternText = "*.mp3";
    // No browse answer is queued, so the folder choice is cancelled. The pattern is still stored,
    // and the status and selection calls still happen, without a single pump.
    adding.addFolder();
    EXPECT_THAT(texts(), IsEmpty());
    EXPECT_THAT(feedback.calls, ElementsAre("browseFolder:添加目录", "status:就绪。"));
    EXPECT_EQ(selection.calls, plus(kEnabled, {"hint hidden"}));
    EXPECT_EQ(adding.scanState().filter, "*.mp3");
    EXPECT_EQ(feedback.pumps, 0);
}

TEST_F(AddingCommands, SearchWalksTheChosenVolumeAndRestoresTheCaption) {
    makeTrees();
    controls.volume = dir / "tree";
    controls.patternText = "*.TXT";
    // *.TXT still finds the lower-case .txt files, so the search matches without regard to case,
    // unlike the drop table below.
    adding.searchOrCancel();
    EXPECT_THAT(texts(), ElementsAre(dir / "tree/a.txt", dir / "tree/sub/c.txt"));
    EXPECT_THAT(controls.captions, ElementsAre("取消", "搜寻"));
    EXPECT_THAT(feedback.calls, ElementsAre("status:正在搜索中，请稍候……", "status:就绪。"));
    EXPECT_EQ(selection.calls, plus(kEnabled, {"hint hidden"}));
}

// Another volume mounted inside the chosen one is not entered.
TEST_F(AddingCommands, SearchStaysOnTheChosenVolume) {
    makeTrees();
    controls.volume = dir / "tree";
    const std::string volume = controls.volume;
    // tree/sub is listed as a separate mount, so the walk skips it and keeps only a.txt.
    adding.setMountTable([&] {
        return std::vector<Mount>{{"/", "ext4", "/dev/a"}, {volume, "ext4", "/dev/b"}, {volume + "/sub", "vfat", "/dev/c"}};
    });
    adding.searchOrCancel();
    EXPECT_THAT(texts(), ElementsAre(dir / "tree/a.txt"));
}

TEST_F(AddingCommands, SearchOfAMissingOrUnchosenVolumeEndsNormally) {
    for (const std::string& volume : {std::string("/nonexistent-quorvel-volume"), std::string()}) {
        SCOPED_TRACE(volume);
        feedback.calls.clear();
        files.calls.clear();
        controls.volume = volume;
        adding.searchOrCancel();
        EXPECT_THAT(texts(), IsEmpty());
        EXPECT_THAT(feedback.calls, ElementsAre("status:正在搜索中，请稍候……", "status:就绪。"));
        EXPECT_EQ(controls.caption, "搜寻");
        // Nothing found on an empty list: the group stays as it was.
        EXPECT_THAT(selection.calls, IsEmpty());
        // A missing volume costs one file-system call that fails; an empty choice makes none.
        EXPECT_EQ(files.calls.size(), volume.empty() ? 0u : 1u);
    }
}

// The second press arrives through the search's own event pump.
TEST_F(AddingCommands, ASecondPressCancelsAtTheNextFolder) {
    makeTrees();
    controls.volume = dir / "tree";
    feedback.onPump = [&] {
        // Presses again once a.txt is in and the caption shows the search as running.
        if (list.count() == 1 && controls.caption == "取消") adding.searchOrCancel();
    };
    adding.searchOrCancel();
    EXPECT_THAT(texts(), ElementsAre(dir / "tree/a.txt"));
    // The cancelling press sets the caption back once, and the end of the search sets it again.
    EXPECT_THAT(controls.captions, ElementsAre("取消", "搜寻", "搜寻"));
    EXPECT_EQ(feedback.lastStatus(), "就绪。");
    EXPECT_TRUE(adding.scanState().cancelled);
    // The flag stays on until the next scan, which clears it and runs normally.
    feedback.onPump = nullptr;
    feedback.browseFolderAnswers = {dir / "tree"};
    // The next scan clears the stale flag and adds a.txt and c.txt, making 3 entries.
    adding.addFolder();
    EXPECT_FALSE(adding.scanState().cancelled);
    EXPECT_EQ(list.count(), 3);
}

// A press on the search button during a folder scan starts a search inside it; its pattern
// becomes the folder scan's from the next folder on.
TEST_F(AddingCommands, ASearchStartedInsideAFolderScan) {
    makeTrees();
    controls.patternText = "*.txt";
    controls.volume = dir / "other";
    feedback.browseFolderAnswers = {dir / "tree"};
    feedback.onPump = [&] {
        // An empty captions record means no search has started yet, so this fires only once.
        if (list.count() == 1 && controls.caption == "搜寻" && controls.captions.empty()) {
            controls.patternText = "*.lrc";
            adding.searchOrCancel();
        }
    };
    adding.addFolder();
    // The inner search of other with *.lrc adds o.lrc. Back in tree, b.lrc was already passed
    // under *.txt, and sub holds no .lrc under the new pattern.
    EXPECT_THAT(texts(), ElementsAre(dir / "tree/a.txt", dir / "other/o.lrc"));  // sub/ has no .lrc
    EXPECT_EQ(adding.scanState().filter, "*.lrc");
    EXPECT_EQ(feedback.lastStatus(), "就绪。");
}

// Cancelling that inner search leaves the flag on, which also ends the folder scan.
TEST_F(AddingCommands, CancellingASearchInsideAFolderScanEndsBoth) {
    makeTrees();
    // z.txt gives tree a second file, to show the folder already listed is still finished after
    // the cancel.
    writeFile(dir / "tree/z.txt", "x");
    controls.volume = dir / "other";
    feedback.browseFolderAnswers = {dir / "tree"};
    bool started = false;
    feedback.onPump = [&] {
        if (!started && list.count() == 1) {
            started = true;
            adding.searchOrCancel();  // starts the search
        } else if (controls.caption == "取消") {
            // After the inner search starts, every pump that sees it running presses again to
            // cancel it.
            adding.searchOrCancel();  // cancels it at once
        }
    };
    adding.addFolder();
    // The folder in hand still gives its files; sub/ is never entered.
    EXPECT_THAT(texts(), ElementsAre(dir / "tree/a.txt", dir / "tree/z.txt"));
    EXPECT_TRUE(adding.scanState().cancelled);
}

// A search cancelled but not yet ended takes no second cancel: the next press starts a search
// inside it, which clears the shared flag, so the cancelled one goes on after it.
TEST_F(AddingCommands, APressAfterACancelBeforeTheSearchEndedStartsAnInnerSearch) {
    makeTrees();
    controls.volume = dir / "tree";
    int presses = 0;
    feedback.onPump = [&] {
        if (presses == 0 && list.count() == 1) {
            ++presses;
            adding.searchOrCancel();  // cancels
        } else if (presses == 1) {
            ++presses;
            controls.volume = dir / "other";
            adding.searchOrCancel();  // starts another
        }
    };
    adding.searchOrCancel();
    // The trace runs in this order. The outer search adds a.txt, then the first press cancels it.
    // The second press searches other and adds o.txt, and that inner start clears the flag. The
    // outer search then enters sub and adds c.txt.
    EXPECT_THAT(texts(), ElementsAre(dir / "tree/a.txt", dir / "other/o.txt", dir / "tree/sub/c.txt"));
    // The captions follow that trace: outer start, cancel, inner start, inner end, outer end.
    EXPECT_THAT(controls.captions, ElementsAre("取消", "搜寻", "取消", "搜寻", "搜寻"));
    EXPECT_FALSE(adding.scanState().cancelled);
    // Ended: a press starts a search again.
    feedback.onPump = nullptr;
    controls.captions.clear();
    adding.searchOrCancel();
    EXPECT_THAT(controls.captions, ElementsAre("取消", "搜寻"));
    adding.cancelSearch();  // none takes a cancel: nothing
    EXPECT_EQ(controls.captions.size(), 2u);
    EXPECT_FALSE(adding.scanState().cancelled);
}

TEST_F(AddingCommands, ClosingTheWindowStopsAScanAtOnce) {
    makeTrees();
    feedback.browseFolderAnswers = {dir / "tree"};
    feedback.onPump = [&] {
        if (list.count() == 1) {
            // requestClose is expected to return true while a scan is running.
            EXPECT_TRUE(tracker.requestClose());
        }
    };
    bool ended = false;
    tracker.setEndProgram([&] { ended = true; });
    adding.addFolder();
    // The scan stops after a.txt, and the tracker's end-program callback has run.
    EXPECT_THAT(texts(), ElementsAre(dir / "tree/a.txt"));
    EXPECT_TRUE(ended);
}

struct DropCase {
    const char* name;
    std::vector<std::string> dropped;
    std::vector<std::string> added;
};

class DropCases : public AddingCommands, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropCases, KeepsTheNamesEndingInTheirThreeBytes) {
    const DropCase& c = GetParam();
    adding.filesDropped(c.dropped);
    EXPECT_EQ(texts(), c.added);
    // Selection is switched on only when something was added. Dropping never writes a status or
    // pumps.
    EXPECT_EQ(selection.calls, c.added.empty() ? std::vector<std::string>{} : plus(kEnabled, {"hint hidden"}));
    EXPECT_THAT(feedback.calls, IsEmpty());
    EXPECT_EQ(feedback.pumps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DropCases,
    ::testing::Values(
        DropCase{"ByExactBytes", {"/a.txt", "/B.TXT", "/c.mp3", "/d.doc"}, {"/a.txt", "/c.mp3"}},
        DropCase{"NoDotNeeded", {"/notes.atxt", "/x.lrc"}, {"/notes.atxt", "/x.lrc"}},
        DropCase{"FoldersAreNotExpanded", {"/home/user/music"}, {}},
        DropCase{"ShortNames", {"mp3", "xt", ""}, {"mp3"}},
        DropCase{"DuplicatesStay", {"/a.txt", "/a.txt"}, {"/a.txt", "/a.txt"}},
        DropCase{"NotUtf8", {"/\xff\xfe.lrc"}, {"/\xff\xfe.lrc"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PasteCase {
    const char* name;
    std::vector<std::string> before;
    std::string clipboard;
    std::vector<std::string> after;
    int lines;  // "正在粘贴..." once per line
};

class PasteCases : public AddingCommands, public ::testing::WithParamInterface<PasteCase> {};

// Lines split at \n, and a \r just before it is dropped. Each line, blank ones included, writes
// one status and one pump. Empty lines are not added, and afterwards duplicates are removed,
// keeping the first.
TEST_P(PasteCases, AppendsEveryLineThenRemovesDuplicates) {
    const PasteCase& c = GetParam();
    for (const std::string& t : c.before) list.append(t);
    desktop.clipboard = c.clipboard;
    adding.pasteList();
    EXPECT_EQ(texts(), c.after);
    // E.g. a\r\n\r\nb\r\na\r\n gives the lines a, "", b, a and a final "", so 5 statuses. The list
    // ends a, b.
    std::vector<std::string> expected(static_cast<std::size_t>(c.lines), "status:正在粘贴...");
    expected.push_back("status:粘贴列表成功！");
    EXPECT_EQ(feedback.calls, expected);
    EXPECT_EQ(feedback.pumps, c.lines);
    // After a paste the group is enabled without the extra "hint hidden" an add records.
    EXPECT_EQ(selection.calls, kEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PasteCases,
    ::testing::Values(
        PasteCase{"CrLfLines", {}, "a\r\n\r\nb\r\na\r\n", {"a", "b"}, 5},
        PasteCase{"OlderEntryStays", {"a", "z"}, "b\r\na", {"a", "z", "b"}, 2},
        PasteCase{"LfLines", {}, "/x/1.txt\n/x/2.txt\n", {"/x/1.txt", "/x/2.txt"}, 3},
        PasteCase{"MixedEnds", {}, "x\r\ny\nz", {"x", "y", "z"}, 3},
        PasteCase{"LoneCrAndBlanksKept", {}, "a\rb\n  c  \n", {"a\rb", "  c  "}, 3},
        PasteCase{"DuplicatesAlreadyThereGoToo", {"q", "q"}, "r", {"q", "r"}, 1},
        PasteCase{"NotUtf8", {}, "/\xff.txt\n", {"/\xff.txt"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddingCommands, AnEmptyClipboardAddsAndWritesNothing) {
    adding.pasteList();
    EXPECT_THAT(texts(), IsEmpty());
    EXPECT_THAT(feedback.calls, IsEmpty());
    EXPECT_THAT(selection.calls, IsEmpty());
    EXPECT_THAT(desktop.calls, IsEmpty());
    list.append("kept");
    // With entries already listed, an empty clipboard still enables the group, though no status is
    // written.
    adding.pasteList();
    EXPECT_THAT(texts(), ElementsAre("kept"));
    EXPECT_THAT(feedback.calls, IsEmpty());
    EXPECT_EQ(selection.calls, kEnabled);
}

}  // namespace
}  // namespace quorvel
