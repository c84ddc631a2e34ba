#include "FakeInsertControls.h"
#include "FailureReasons.h"
#include "FileFailure.h"
#include "History.h"
#include "Insertion.h"
#include "InsertBytes.h"
#include "ListTexts.h"
#include "Maintenance.h"
#include "Mp3Rename.h"
#include "PosixFileSystem.h"
#include "RecordingDesktop.h"
#include "RecordingFeedback.h"
#include "RecordingSelection.h"
#include "TempDir.h"
#include "Transfer.h"
#include "Trash.h"
#include "Undo.h"
#include "UnsettledFileSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using test::patterned;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Every file under folder (trash and state excluded) by its path below it, with its bytes.
using Tree = std::map<std::string, std::string>;

void collect(const std::string& folder, const std::string& below, Tree& out) {
    for (const std::string& name : test::namesIn(folder)) {
        if (below.empty() && (name == "state" || name == "Trash")) continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            collect(path, below + name + "/", out);
        else
            out[below + name] = readFile(path);
    }
}

Tree treeOf(const std::string& folder) {
    Tree out;
    collect(folder, "", out);
    return out;
}

// A folder of files, the list of them ticked, every command as the window has it (recording
// into a history of their own), and the undo.
class RoundTrip : public ::testing::Test {
public:
    RoundTrip() {
        for (const char* sub : {"src", "dst"}) ::mkdir((dir / sub).c_str(), 0755);
        desktop.trashTo = [this](const std::string& path, TrashedItem& where) {
            return trash.moveToTrash(path, where);
        };
        insertion.recordInto(&history);
        transfer.recordInto(&history);
        maintenance.recordInto(&history);
        rename.recordInto(&history);
        undo.setSelection(&selection);
    }

    // Files src/NAME holding their name, listed and ticked.
    void files(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const std::string path = dir / ("src/" + std::string(name));
            writeFile(path, std::string(name) + "\n");
            list.append(path);
            list.setChecked(list.count() - 1, true);
        }
    }
    std::string src(const std::string& name) const { return dir / ("src/" + name); }
    std::string dst(const std::string& name) const { return dir / ("dst/" + name); }
    std::vector<std::string> texts() const { return test::textsOf(list); }
    // The files the last run named, with their reasons.
    std::vector<std::pair<std::string, int>> named() const {
        std::vector<std::pair<std::string, int>> out;
        for (const FileFailure& f : feedback.handedOver.failures) out.emplace_back(f.path, f.error);
        return out;
    }
    void runUndo() {
        feedback.calls.clear();
        feedback.handedOver = {};
        undo.run();
    }

    TempDir dir;
    const std::string folder = dir / "state";
    History history{folder};
    FileList list;
    test::RecordingFeedback feedback;
    test::RecordingSelection selection;
    test::RecordingDesktop desktop;
    DesktopTrash trash{dir / "Trash"};
    PosixFileSystem posix;
    UnsettledFileSystem fileSystem{posix};
    RunTracker tracker;
    test::FakeInsertControls controls;
    Insertion insertion{list, feedback, controls, tracker};
    Transfer transfer{list, feedback, fileSystem, tracker};
    Maintenance maintenance{list, feedback, selection, fileSystem, desktop, tracker};
    RenameMp3Files rename{list, feedback, fileSystem, tracker};
    UndoLast undo{list, feedback, fileSystem, desktop, tracker, history};
};

// Every batch kind of the program, through its command: recorded, written, read back as files of
// the kind's own types, and undone on the real files, which are then as before (but for a file
// deleted for good, which is named). A kind without a case here fails the test.
TEST_F(RoundTrip, EveryBatchKindGoesThroughItsFileAndBack) {
    struct Case {
        std::function<void()> run;
        std::vector<EntryType> recorded;
        std::vector<std::pair<std::string, int>> named;  // left as they are by the undo
    };
    const auto dstFolder = [this] { feedback.browseFolderAnswers.push_back(dir / "dst"); };
    std::map<BatchKind, Case> cases;
    cases[BatchKind::Insertion] = {[&] { controls.text = "T", insertion.run(); },
                                   {EntryType::Inserted, EntryType::Inserted},
                                   {}};
    cases[BatchKind::Copy] = {[&] { dstFolder(), transfer.copyChecked(); }, {EntryType::Copied, EntryType::Copied}, {}};
    cases[BatchKind::Move] = {[&] { dstFolder(), transfer.moveChecked(); }, {EntryType::Moved, EntryType::Moved}, {}};
    cases[BatchKind::Rename] = {[&] { rename.run(dir / "dst"); }, {EntryType::Moved, EntryType::Moved}, {}};
    // b.mp3's volume has no trash, and the user lets it go for good; a delete walks from the end.
    cases[BatchKind::Delete] = {[&] {
                                    desktop.trashTo = [this](const std::string& path, TrashedItem& where) {
                                        return path.ends_with("b.mp3") ? kNoTrash : trash.moveToTrash(path, where);
                                    };
                                    desktop.hasTrash = [](const std::string& path) { return !path.ends_with("b.mp3"); };
                                    feedback.yesNoAnswers.push_back(true);
                                    maintenance.deleteChecked();
                                },
                                {EntryType::DeletedForGood, EntryType::Trashed},
                                {{src("b.mp3"), kNotRestorable}}};
    for (const BatchKindRow& row : batchKinds().rows()) {
        SCOPED_TRACE(row.text);
        const auto it = cases.find(row.id);
        ASSERT_NE(it, cases.end()) << "no round trip for this batch kind";
        const Case& c = it->second;
        list.clear();
        for (const char* sub : {"src", "dst"})
            for (const std::string& name : test::namesIn(dir / sub)) ::unlink((dir / sub + "/" + name).c_str());
        files({"a.mp3", "b.mp3"});
        const Tree before = treeOf(dir.path());
        const std::vector<std::string> entries = texts();

        c.run();
        ASSERT_NE(treeOf(dir.path()), before);
        const HistoryListing listing = history.list();
        ASSERT_FALSE(listing.batches.empty());
        const BatchSummary batch = listing.batches[0];
        EXPECT_EQ(batch.kind, row.id);
        EXPECT_EQ(batch.files, c.recorded.size());
        EXPECT_EQ(undoTip(batch), std::string("撤销：") + row.text + "（" + std::to_string(c.recorded.size()) + "个文件）");
        {
            BatchContent content;
            std::string notice;
            BatchUndoFile file;
            ASSERT_EQ(file.open(folder, batch.name, content, notice), 0) << notice;
            std::vector<EntryType> types;
            for (const HistoryEntry& e : content.entries) types.push_back(e.type);
            EXPECT_EQ(types, c.recorded);
        }

        runUndo();
        Tree expected = before;
        for (const auto& [path, error] : c.named) expected.erase(path.substr(dir.path().size() + 1));
        EXPECT_EQ(treeOf(dir.path()), expected);
        std::vector<std::string> listed = entries;
        for (const auto& [path, error] : c.named) std::erase(listed, path);
        EXPECT_EQ(texts(), listed);
        EXPECT_EQ(named(), c.named);
        EXPECT_EQ(history.list().batches[0].state, BatchSummary::State::Undone);
        desktop.trashTo = [this](const std::string& path, TrashedItem& where) { return trash.moveToTrash(path, where); };
        desktop.hasTrash = nullptr;
    }
}

// Front and end, small files, one past the piece size, one after a byte-order mark: undo gives
// every file its old bytes again; one grown since, and one of the same length whose inserted
// bytes were overwritten, are left as they are and named.
TEST_F(RoundTrip, InsertionComesOutAgainExceptWhereTheFileChanged) {
    for (const bool front : {true, false}) {
        SCOPED_TRACE(front ? "front" : "end");
        list.clear();
        files({"a.txt", "b.txt", "changed.txt", "rewritten.txt"});
        writeFile(src("big.txt"), patterned(600 << 10));
        writeFile(src("bom.txt"), "\xEF\xBB\xBFhello\n");
        for (const char* name : {"big.txt", "bom.txt"}) {
            list.append(src(name));
            list.setChecked(list.count() - 1, true);
        }
        list.append(src("a.txt"));  // the same file twice: the text twice, and twice out again
        list.setChecked(list.count() - 1, true);
        const Tree before = treeOf(dir.path());
        const std::vector<std::string> entries = texts();
        controls.text = "[by:整理者]\n";
        controls.front = front;
        insertion.run();
        ASSERT_EQ(feedback.lastStatus(), "加入完成！");
        ASSERT_NE(treeOf(dir.path()), before);
        writeFile(src("changed.txt"), readFile(src("changed.txt")) + "edited");
        const std::string changed = readFile(src("changed.txt"));
        std::string rewritten = readFile(src("rewritten.txt"));
        (front ? rewritten.front() : rewritten.back()) = 'X';
        writeFile(src("rewritten.txt"), rewritten);

        runUndo();
        Tree expected = before;
        expected["src/changed.txt"] = changed;
        expected["src/rewritten.txt"] = rewritten;
        EXPECT_EQ(treeOf(dir.path()), expected);
        EXPECT_EQ(texts(), entries);
        EXPECT_THAT(named(), UnorderedElementsAre(std::pair(src("changed.txt"), int{kChangedSinceBatch}),
                                                  std::pair(src("rewritten.txt"), int{kChangedSinceBatch})));
        EXPECT_EQ(feedback.lastStatus(), "撤销完成！2个文件失败！");
        EXPECT_EQ(history.list().batches[0].state, BatchSummary::State::Undone);
        for (const char* name : {"a.txt", "b.txt", "changed.txt", "rewritten.txt", "big.txt", "bom.txt"})
            ::unlink(src(name).c_str());
    }
}

// Moves (and the MP3 rename's moves) go back, the entries with them; a file that took an old
// name is never replaced, and a file at the new place that is not the one moved stays.
TEST_F(RoundTrip, MoveAndRenameGoBackNeverReplacing) {
    for (const bool renaming : {false, true}) {
        SCOPED_TRACE(renaming ? "MP3 rename" : "move");
        list.clear();
        files({"a.mp3", "taken.mp3", "replaced.mp3"});
        const Tree before = treeOf(dir.path());
        const std::vector<std::string> entries = texts();
        if (renaming) {
            rename.run(dir / "dst");
        } else {
            feedback.browseFolderAnswers.push_back(dir / "dst");
            transfer.moveChecked();
        }
        const std::vector<std::string> moved = texts();
        ASSERT_EQ(moved.size(), 3u);
        ASSERT_NE(moved, entries);
        writeFile(src("taken.mp3"), "new file at the old name");
        ASSERT_EQ(::unlink(moved[2].c_str()), 0);
        writeFile(moved[2], "replaced.mp3\n");

        runUndo();
        Tree expected = before;
        expected["src/taken.mp3"] = "new file at the old name";
        expected.erase("src/replaced.mp3");
        expected[moved[1].substr(dir.path().size() + 1)] = "taken.mp3\n";
        expected[moved[2].substr(dir.path().size() + 1)] = "replaced.mp3\n";
        EXPECT_EQ(treeOf(dir.path()), expected);
        EXPECT_THAT(texts(), ElementsAre(entries[0], moved[1], moved[2]));
        EXPECT_THAT(named(), UnorderedElementsAre(std::pair(moved[1], int{kOldPlaceTaken}),
                                                  std::pair(moved[2], int{kChangedSinceBatch})));
        for (const std::string& p : {src("a.mp3"), src("taken.mp3"), moved[1], moved[2]}) ::unlink(p.c_str());
    }
}

// A lyric file that followed its song goes back with it, under its old name.
TEST_F(RoundTrip, LyricFilesGoBackWithTheirSong) {
    files({"song.mp3"});
    writeFile(src("song.LRC"), "[ti:x]\n");
    const Tree before = treeOf(dir.path());
    const std::vector<std::string> entries = texts();
    rename.run(dir / "dst");
    const std::vector<std::string> moved = texts();
    ASSERT_NE(moved, entries);
    const std::string base = moved[0].substr(0, moved[0].size() - 4);
    ASSERT_EQ(readFile(base + ".LRC"), "[ti:x]\n");

    runUndo();
    EXPECT_EQ(treeOf(dir.path()), before);
    EXPECT_EQ(texts(), entries);
    EXPECT_TRUE(named().empty());
}

// Copies still exactly as made go to the trash; one changed since stays; the list never changed.
TEST_F(RoundTrip, CopiesGoToTheTrashUnlessChanged) {
    files({"a.txt", "b.txt", "changed.txt"});
    const Tree before = treeOf(dir.path());
    const std::vector<std::string> entries = texts();
    feedback.browseFolderAnswers.push_back(dir / "dst");
    transfer.copyChecked();
    ASSERT_EQ(readFile(dst("a.txt")), "a.txt\n");
    writeFile(dst("changed.txt"), "changed.txt\nedited");

    runUndo();
    Tree expected = before;
    expected["dst/changed.txt"] = "changed.txt\nedited";
    EXPECT_EQ(treeOf(dir.path()), expected);
    EXPECT_EQ(texts(), entries);
    EXPECT_EQ(readFile(dir / "Trash/files/a.txt"), "a.txt\n");
    EXPECT_THAT(named(), ElementsAre(std::pair(dst("changed.txt"), int{kChangedSinceBatch})));
}

// Trashed files come back from where the trash put them, their info files go, and their
// entries come back at the end; a taken old name is not replaced, a file swapped in the trash
// stays there, and one deleted for good is named as lost.
TEST_F(RoundTrip, DeletedFilesComeBackFromTheTrash) {
    files({"a.txt", "b.txt", "taken.txt", "swapped.txt", "nowhere.txt"});
    list.append("other");
    const Tree before = treeOf(dir.path());
    desktop.trashTo = [this](const std::string& path, TrashedItem& where) {
        return path.ends_with("nowhere.txt") ? kNoTrash : trash.moveToTrash(path, where);
    };
    desktop.hasTrash = [](const std::string& path) { return !path.ends_with("nowhere.txt"); };
    feedback.yesNoAnswers.push_back(true);  // the one without a trash goes for good
    maintenance.deleteChecked();
    ASSERT_THAT(texts(), ElementsAre("other"));
    writeFile(src("taken.txt"), "new file at the old name");
    ASSERT_EQ(::unlink((dir / "Trash/files/swapped.txt").c_str()), 0);
    writeFile(dir / "Trash/files/swapped.txt", "swapped.txt\n");

    runUndo();
    Tree expected = before;
    expected["src/taken.txt"] = "new file at the old name";
    for (const char* gone : {"src/swapped.txt", "src/nowhere.txt"}) expected.erase(gone);
    EXPECT_EQ(treeOf(dir.path()), expected);
    EXPECT_THAT(texts(), ElementsAre("other", src("a.txt"), src("b.txt")));
    EXPECT_FALSE(test::exists(dir / "Trash/info/a.txt.trashinfo"));
    EXPECT_TRUE(test::exists(dir / "Trash/info/taken.txt.trashinfo"));
    EXPECT_EQ(readFile(dir / "Trash/files/taken.txt"), "taken.txt\n");
    EXPECT_THAT(named(), UnorderedElementsAre(std::pair(src("taken.txt"), int{kOldPlaceTaken}),
                                              std::pair(src("swapped.txt"), int{kChangedSinceBatch}),
                                              std::pair(src("nowhere.txt"), int{kNotRestorable})));
    EXPECT_EQ(describeFailure(kNotRestorable), "文件已被永久删除，无法恢复");
}

// An emptied list comes back with its commands enabled.
TEST_F(RoundTrip, AnEntryBackInAnEmptyListEnablesTheCommands) {
    files({"a.txt"});
    maintenance.deleteChecked();
    ASSERT_EQ(list.count(), 0);
    selection.calls.clear();
    runUndo();
    EXPECT_THAT(texts(), ElementsAre(src("a.txt")));
    EXPECT_THAT(selection.calls, ::testing::Contains("hint hidden"));
}

// Newest first, each batch once; a dry run changes nothing and leaves the batch to undo.
TEST_F(RoundTrip, EachUndoTakesTheNextBatchBackAndADryRunNone) {
    files({"a.txt"});
    controls.text = "1";
    insertion.run();
    controls.text = "2";
    insertion.run();
    ASSERT_EQ(readFile(src("a.txt")), "21a.txt\n");
    std::vector<UndoOutcome> told;
    undo.onEntry = [&](const UndoOutcome& o) { told.push_back(o); };
    undo.run(true);
    EXPECT_EQ(readFile(src("a.txt")), "21a.txt\n");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].error, 0);
    ASSERT_TRUE(undo.next());
    EXPECT_EQ(undoTip(*undo.next()), "撤销：加入内容（1个文件）");
    EXPECT_EQ(undo.tipFor(*undo.next()), "撤销：加入内容（" + dir.path() + "/src：a.txt，共1个文件）");
    runUndo();
    EXPECT_EQ(readFile(src("a.txt")), "1a.txt\n");
    runUndo();
    EXPECT_EQ(readFile(src("a.txt")), "a.txt\n");
    runUndo();
    EXPECT_EQ(feedback.lastStatus(), kNothingToUndo);
    EXPECT_TRUE(undo.lastFoundNothing());
    EXPECT_FALSE(undo.next());
}

// A kill in the middle of an undo (here after some files): every file is with or without
// the text, never between; the next undo goes on and finds the files already done as they
// were, so that in the end every file is as before the insertion and none is named.
TEST_F(RoundTrip, AnUndoKilledMidwayIsFinishedByTheNext) {
    for (int i = 0; i < 40; ++i) {
        const std::string path = src("f" + std::to_string(i));
        writeFile(path, patterned(100 + i, i));
        list.append(path);
        list.setChecked(list.count() - 1, true);
    }
    const Tree before = treeOf(dir.path());
    controls.text = "TEXT";
    insertion.run();
    const Tree with = treeOf(dir.path());
    for (const int stopAfter : {7, 25}) {
        const int status = test::exitStatusInChild([&] {
            int done = 0;
            undo.onEntry = [&](const UndoOutcome&) {
                if (++done == stopAfter) ::kill(::getpid(), SIGKILL);
            };
            undo.run();
            return 0;
        });
        ASSERT_EQ(status, -1);
        recoverInterruptedInsertions();
        for (const auto& [name, bytes] : treeOf(dir.path()))
            ASSERT_TRUE(bytes == before.at(name) || bytes == with.at(name)) << name;
    }
    runUndo();
    EXPECT_EQ(treeOf(dir.path()), before);
    EXPECT_EQ(feedback.lastStatus(), kUndoDone);
}

// A close request (the window closing) stops the undo after the file in hand; the batch is
// begun, not undone, and the next undo goes on with the files left.
TEST_F(RoundTrip, AnUndoStoppedByACloseIsGoneOnWithByTheNext) {
    files({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
    controls.text = "T";
    insertion.run();
    int pumps = 0;
    feedback.onPump = [&] {
        if (++pumps == 3) (void)tracker.requestClose();
    };
    runUndo();
    feedback.onPump = nullptr;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(readFile(src(name)), "T" + std::string(name) + "\n");
    for (const char* name : {"d.txt", "e.txt"}) EXPECT_EQ(readFile(src(name)), std::string(name) + "\n");
    const BatchSummary batch = history.list().batches[0];
    EXPECT_EQ(batch.handled, 2u);
    EXPECT_STREQ(batchStateText(batch), "撤销未完成");
    EXPECT_EQ(undoTip(batch), "撤销：加入内容（3个文件）");

    RunTracker open;
    UndoLast next{list, feedback, fileSystem, desktop, open, history};
    next.run();
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        EXPECT_EQ(readFile(src(name)), std::string(name) + "\n");
    EXPECT_EQ(feedback.lastStatus(), kUndoDone);
    EXPECT_EQ(history.list().batches[0].state, BatchSummary::State::Undone);
}

// A file taken back by hand (or by an undo stopped before it said so) is as it was before the
// batch: nothing to do, nothing named.
TEST_F(RoundTrip, AFileAlreadyAsBeforeIsNotNamed) {
    for (const bool front : {true, false}) {
        SCOPED_TRACE(front ? "front" : "end");
        list.clear();
        files({"a.txt"});
        controls.text = "T";
        controls.front = front;
        insertion.run();
        writeFile(src("a.txt"), "a.txt\n");
        std::vector<UndoOutcome> told;
        undo.onEntry = [&](const UndoOutcome& o) { told.push_back(o); };
        runUndo();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].alreadyAsBefore);
        EXPECT_EQ(feedback.lastStatus(), kUndoDone);
        EXPECT_EQ(readFile(src("a.txt")), "a.txt\n");
    }
}

// Sets or clears the immutable attribute; false where the file system or the user cannot.
bool setImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// A file undo may not open for writing (EPERM, as an immutable file gives even root) is named
// with its reason and counted as failed: it is not "already as before".
TEST_F(RoundTrip, AFileThatRefusesWritingIsNamedNotTakenAsBefore) {
    files({"a.txt"});
    controls.text = "T";
    insertion.run();
    if (!setImmutable(src("a.txt"), true)) GTEST_SKIP() << "no immutable files here";
    std::vector<UndoOutcome> told;
    undo.onEntry = [&](const UndoOutcome& o) { told.push_back(o); };
    runUndo();
    ASSERT_TRUE(setImmutable(src("a.txt"), false));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].alreadyAsBefore);
    EXPECT_EQ(told[0].error, EPERM);
    EXPECT_THAT(named(), ElementsAre(std::pair(src("a.txt"), EPERM)));
    EXPECT_EQ(feedback.lastStatus(), "撤销完成！1个文件失败！");
    EXPECT_EQ(readFile(src("a.txt")), "Ta.txt\n");
}

// The question names the batch and its files; 否 changes nothing.
TEST_F(RoundTrip, TheQuestionNamesTheBatchAndNoChangesNothing) {
    files({"a.txt", "b.txt"});
    controls.text = "T";
    insertion.run();
    feedback.yesNoAnswers.push_back(false);
    feedback.calls.clear();
    undo.askAndRun();
    ASSERT_EQ(feedback.calls.size(), 1u);
    const BatchSummary batch = history.list().batches[0];
    EXPECT_EQ(feedback.calls[0], "askYesNo:撤销上次操作|要撤销 " + batchTimeText(batch.started) + " 的加入内容吗？\n位置：" +
                                     dir.path() + "/src\n文件：a.txt、b.txt，共2个文件");
    EXPECT_EQ(readFile(src("a.txt")), "Ta.txt\n");
    EXPECT_EQ(groupedCount(1234), "1,234");
    EXPECT_EQ(groupedCount(1234567), "1,234,567");
    EXPECT_EQ(groupedCount(999), "999");
}

HistoryEntry entry(HistoryEntry::Type type, std::string path, std::string to = {}) {
    HistoryEntry e;
    e.type = type;
    e.path = std::move(path);
    e.to = std::move(to);
    return e;
}

// The question and the tip name the folder the files left to undo are in now (or how many
// folders) and the first three of them, in the batch's order, with their count.
TEST(UndoTexts, NameTheFolderAndTheFirstFilesLeft) {
    using T = HistoryEntry::Type;
    struct Case {
        const char* name;
        BatchKind kind;
        std::vector<HistoryEntry> entries;
        std::uint64_t handled;
        std::string where, files;
    };
    const Case cases[] = {
        {"a move: where the files are now", BatchKind::Move,
         {entry(T::Moved, "/old/a.mp3", "/新/a.mp3"), entry(T::Moved, "/old/b.mp3", "/新/b.mp3"),
          entry(T::Moved, "/old/c.mp3", "/新/c.mp3"), entry(T::Moved, "/old/d.mp3", "/新/d.mp3"),
          entry(T::Moved, "/old/e.mp3", "/新/e.mp3")},
         0, "/新", "a.mp3、b.mp3、c.mp3 等5个文件"},
        {"two folders", BatchKind::Insertion, {entry(T::Inserted, "/a/x.txt"), entry(T::Inserted, "/b/y.txt")}, 0,
         "2个文件夹", "x.txt、y.txt，共2个文件"},
        {"the newest already undone", BatchKind::Copy,
         {entry(T::Copied, "/s/1", "/d/1"), entry(T::Copied, "/s/2", "/d/2"), entry(T::Copied, "/s/3", "/d/3"),
          entry(T::Copied, "/s/4", "/d/4")},
         1, "/d", "1、2、3，共3个文件"},
        {"trashed and deleted: where they were", BatchKind::Delete,
         {entry(T::Trashed, "/home/歌.lrc"), entry(T::DeletedForGood, "/home/词.lrc")}, 0, "/home",
         "歌.lrc、词.lrc，共2个文件"},
        {"at the root", BatchKind::Rename, {entry(T::Moved, "/a.mp3", "/x-y.mp3")}, 0, "/", "x-y.mp3，共1个文件"},
    };
    test::RecordingFeedback feedback;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchContent content;
        content.summary.kind = c.kind;
        content.summary.started = 1'700'000'000;
        content.summary.files = c.entries.size();
        content.summary.handled = c.handled;
        content.entries = c.entries;
        const UndoScope scope = undoScope(content, feedback);
        const std::string kind = batchKindText(c.kind);
        EXPECT_EQ(undoQuestion(content.summary, scope), "要撤销 " + batchTimeText(1'700'000'000) + " 的" + kind +
                                                            "吗？\n位置：" + c.where + "\n文件：" + c.files);
        EXPECT_EQ(undoTip(content.summary, scope), "撤销：" + kind + "（" + c.where + "：" + c.files + "）");
    }
}

}  // namespace
}  // namespace quorvel
