#include "FileFailure.h"
#include "FileIo.h"
#include "History.h"
#include "JournalFormat.h"
#include "PosixFileSystem.h"
#include "RecordingDesktop.h"
#include "RecordingFeedback.h"
#include "TempDir.h"
#include "Undo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::readFile;
using test::TempDir;
using test::writeFile;

std::vector<std::string> historyFiles(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& name : test::namesIn(folder))
        if (name.starts_with("history-")) out.push_back(folder + "/" + name);
    return out;
}

// A state folder of its own, its history, and an undo that reports to a recording feedback.
class HistoryFolder : public ::testing::Test {
public:
    // Moves from to to as a batch of its own, and records it.
    void moveBatch(const std::vector<std::pair<std::string, std::string>>& moves) {
        auto batch = history.begin(BatchKind::Move);
        for (const auto& [from, to] : moves) {
            ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0);
            batch->moved(from, to);
        }
    }
    BatchContent read(const std::string& name, int expected = 0) {
        BatchContent content;
        std::string notice;
        BatchUndoFile file;
        EXPECT_EQ(file.open(folder, name, content, notice), expected);
        return content;
    }

    TempDir dir;
    const std::string folder = dir / "state";
    History history{folder};
    FileList list;
    test::RecordingFeedback feedback;
    PosixFileSystem files;
    test::RecordingDesktop desktop;
    RunTracker tracker;
    UndoLast undo{list, feedback, files, desktop, tracker, history};
    std::vector<std::string> notices;
    HistoryFolder() {
        undo.onNotice = [this](const std::string& line) { notices.push_back(line); };
    }
};

// Every type of record comes back as written, each in a batch of its kind; a text written
// into many files is kept once.
TEST_F(HistoryFolder, RecordsReadBackAsWrittenAndEachTextOnce) {
    const std::string moved = dir / "moved", copy = dir / "copy", trashFolder = dir / "Trash";
    writeFile(moved, "m");
    writeFile(copy, "c");
    ASSERT_EQ(::mkdir(trashFolder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((trashFolder + "/files").c_str(), 0700), 0);
    writeFile(trashFolder + "/files/t.txt", "t");
    const std::string textA(20000, 'A'), textB = "B";
    {
        auto batch = history.begin(BatchKind::Insertion);
        FileIdentity id;
        id.dev = 7;
        id.ino = 8;
        for (int i = 0; i < 3; ++i) {
            InsertedSpan span;
            span.bytes = i == 1 ? std::string_view(textB) : std::string_view(textA);
            span.lengthBefore = 100 + i;
            span.offset = i;
            span.oldHead = {4, 99};
            batch->inserted("/f" + std::to_string(i), id, span);
        }
        // Not a file of an insertion: never written, so the batch stays readable.
        batch->moved("from", moved);
    }
    history.begin(BatchKind::Move)->moved("from", moved);
    history.begin(BatchKind::Copy)->copied("source", copy);
    {
        auto batch = history.begin(BatchKind::Delete);
        batch->trashed("old/t.txt", {trashFolder, "t.txt"});
        batch->deletedForGood("gone.txt");
    }
    const HistoryListing listing = history.list();
    ASSERT_EQ(listing.batches.size(), 4u);
    const BatchSummary& inserted = listing.batches[3];
    EXPECT_EQ(inserted.kind, BatchKind::Insertion);
    EXPECT_EQ(inserted.state, BatchSummary::State::Done);
    EXPECT_EQ(inserted.files, 3u);
    // The long text went to the file once.
    EXPECT_LT(readFile(historyFiles(folder)[0]).size(), 4096 + textA.size() + 2000);

    BatchContent content = read(inserted.name);
    EXPECT_EQ(content.strings, (std::deque<std::string>{textA, textB}));
    ASSERT_EQ(content.entries.size(), 3u);
    EXPECT_EQ(content.entries[1].path, "/f1");
    EXPECT_EQ(content.entries[1].span.bytes, "B");
    EXPECT_EQ(content.entries[2].span.bytes, textA);
    EXPECT_EQ(content.entries[2].span.lengthBefore, 102u);
    EXPECT_EQ(content.entries[2].span.offset, 2u);
    EXPECT_EQ(content.entries[2].span.oldHead, (journal::ContentCheck{4, 99}));
    EXPECT_EQ(content.entries[2].identity.ino, 8u);

    content = read(listing.batches[2].name);
    ASSERT_EQ(content.entries.size(), 1u);
    EXPECT_EQ(content.entries[0].to, moved);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(content.absolute(content.entries[0].path), std::string(cwd) + "/from");

    content = read(listing.batches[1].name);
    ASSERT_EQ(content.entries.size(), 1u);
    EXPECT_EQ(content.entries[0].size, 1u);

    content = read(listing.batches[0].name);
    ASSERT_EQ(content.entries.size(), 2u);
    EXPECT_EQ(content.entries[0].trashFolder, trashFolder);
    EXPECT_EQ(content.entries[0].item, "t.txt");
    EXPECT_EQ(content.entries[1].type, HistoryEntry::Type::DeletedForGood);
}

// The batch files of the previous version, laid out here by hand so that a change of the writer
// cannot hide a change of what the reader takes: one block of records after the page of the two
// state records.
class PreviousVersionBatch {
public:
    PreviousVersionBatch& text(std::string_view t) {
        put<std::uint64_t>(t.size());
        payload_.append(t);
        return *this;
    }
    PreviousVersionBatch& identityOf(const std::string& path) {
        FileFacts facts;
        EXPECT_EQ(factsAt(path, facts), 0) << path;
        const FileIdentity& id = facts.identity;
        put(id.dev), put(id.ino), put(static_cast<std::uint32_t>(id.kind)), put(id.birthSec), put(id.birthNsec),
            put(id.generation);
        return *this;
    }
    template <typename T>
    PreviousVersionBatch& put(T value) {
        payload_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    // A record of one file: its type, then its fields.
    PreviousVersionBatch& file(std::uint8_t type) {
        ++files_;
        return put(type);
    }
    // Written as ended, from cwd.
    void write(const std::string& path, std::uint32_t kind, const std::string& cwd) const {
        std::string records;
        records.push_back(1);  // the header record: the working folder
        const std::uint64_t cwdLength = cwd.size();
        records.append(reinterpret_cast<const char*>(&cwdLength), 8).append(cwd).append(payload_);
        const std::uint64_t id = 0x1234567;
        const std::uint64_t block[3] = {0x515648424c4f434bULL, records.size(), files_};
        const std::string_view blockBytes(reinterpret_cast<const char*>(block), sizeof block);
        const std::uint64_t check = journal::hashBytes(journal::hashBytes(id, blockBytes), records);
        struct State {
            std::uint64_t magic, seq, batchId;
            std::uint32_t kind, flags;
            std::int64_t started;
            std::uint64_t committed, files, handled, chain, check;
        } state{0x5156485354415431ULL, 1, id, kind, 1, 1700000000, 4096 + sizeof block + records.size() + 8,
                files_, 0, check, 0};
        state.check = journal::hashBytes(11, journal::bytesOf(state));
        std::string bytes(4096, '\0');
        bytes.replace(512, sizeof state, reinterpret_cast<const char*>(&state), sizeof state);
        bytes.append(blockBytes).append(records).append(reinterpret_cast<const char*>(&check), 8);
        writeFile(path, bytes);
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    }

private:
    std::string payload_;
    std::uint64_t files_ = 0;
};

// The previous version's batch files of every kind are listed and undone.
TEST_F(HistoryFolder, ThePreviousVersionsBatchFilesAreListedAndUndone) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string inserted = dir / "inserted.txt", copy = dir / "copy.txt", moved = dir / "moved.txt",
                      renamed = dir / "renamed.mp3", trashFolder = dir / "Trash";
    const auto batchFile = [&](int n) { return folder + "/history-0000000000000000000" + std::to_string(n) + "-1-000000.qh"; };
    writeFile(inserted, "Tbody");
    PreviousVersionBatch()
        .put<std::uint8_t>(2).text("T")  // the string record
        .file(3).text(inserted).identityOf(inserted).put<std::uint64_t>(4).put<std::uint64_t>(0).put<std::uint32_t>(0)
        .put(journal::checkOf("body").length).put(journal::checkOf("body").hash)
        .write(batchFile(1), 1, "/");
    writeFile(copy, "copy");
    FileFacts copyFacts;
    ASSERT_EQ(factsAt(copy, copyFacts), 0);
    PreviousVersionBatch()
        .file(5).text("source.txt").text("copy.txt").identityOf(copy).put(copyFacts.size).put(copyFacts.mtimeNs)
        .write(batchFile(2), 2, dir.path());
    writeFile(moved, "moved");
    PreviousVersionBatch().file(4).text("old.txt").text(moved).identityOf(moved).write(batchFile(3), 3, dir.path());
    writeFile(renamed, "song");
    PreviousVersionBatch().file(4).text("song.mp3").text(renamed).identityOf(renamed).write(batchFile(4), 4, dir.path());
    for (const char* sub : {"", "/files", "/info"}) ASSERT_EQ(::mkdir((trashFolder + sub).c_str(), 0700), 0);
    writeFile(trashFolder + "/files/t.txt", "trashed");
    writeFile(trashFolder + "/info/t.txt.trashinfo", "[Trash Info]\n");
    PreviousVersionBatch()
        .file(6).text("t.txt").text(trashFolder).text("t.txt").identityOf(trashFolder + "/files/t.txt")
        .file(7).text("gone.txt")
        .write(batchFile(5), 5, dir.path());

    const HistoryListing listing = history.list();
    EXPECT_THAT(listing.notices, ::testing::IsEmpty());
    std::vector<std::string> kinds;
    for (const BatchSummary& b : listing.batches) kinds.push_back(batchKindText(b.kind) + std::to_string(b.files));
    EXPECT_THAT(kinds, ElementsAre("删除文件2", "MP3更名1", "移动文件1", "复制文件1", "加入内容1"));

    std::vector<std::string> told;
    undo.onEntry = [&](const UndoOutcome& o) { told.push_back(o.path + (o.error != 0 ? " !" : "")); };
    for (std::size_t i = 0; i < listing.batches.size(); ++i) undo.run();
    EXPECT_THAT(told, ElementsAre(dir / "gone.txt !", dir / "t.txt", renamed, moved, copy, inserted));
    EXPECT_EQ(readFile(dir / "t.txt"), "trashed");
    EXPECT_FALSE(test::exists(trashFolder + "/info/t.txt.trashinfo"));
    EXPECT_EQ(readFile(dir / "song.mp3"), "song");
    EXPECT_EQ(readFile(dir / "old.txt"), "moved");
    EXPECT_THAT(desktop.calls, ElementsAre("trash:" + copy));
    EXPECT_EQ(readFile(inserted), "body");
    for (const BatchSummary& b : history.list().batches) EXPECT_EQ(b.state, BatchSummary::State::Undone);
}

// A batch fits the text to each file, so it holds several short texts (GBK with CRLF, UTF-8
// with LF...): each entry still reads back its own bytes however many texts follow it.
TEST_F(HistoryFolder, EachFileReadsBackItsOwnTextAmongMany) {
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) texts.push_back(std::string(1 + i % 7, static_cast<char>('a' + i % 26)) + "\r\n");
    {
        auto batch = history.begin(BatchKind::Insertion);
        FileIdentity id;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            InsertedSpan span;
            span.bytes = texts[i];
            span.lengthBefore = 10;
            batch->inserted("/f" + std::to_string(i), id, span);
        }
    }
    const HistoryListing listing = history.list();
    ASSERT_EQ(listing.batches.size(), 1u);
    const BatchContent content = read(listing.batches[0].name);
    ASSERT_EQ(content.entries.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(content.entries[i].span.bytes, texts[i]) << i;
}

TEST_F(HistoryFolder, TheTwentyFirstBatchDropsTheOldest) {
    const std::string a = dir / "a", b = dir / "b";
    writeFile(a, "x");
    std::vector<std::string> first;
    for (std::size_t i = 0; i <= kHistoryBatches; ++i) {
        moveBatch({{i % 2 ? b : a, i % 2 ? a : b}});
        if (i == 0) first = historyFiles(folder);
        EXPECT_EQ(historyFiles(folder).size(), std::min(i + 1, kHistoryBatches));
    }
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(test::exists(first[0]));
    EXPECT_EQ(history.list().batches.size(), kHistoryBatches);
}

// A kill loses only what was not yet written: the batch reads as cut short, holding the files
// recorded up to its last write, and an undo takes those back and says the rest is lost.
TEST_F(HistoryFolder, AKillLosesOnlyTheUnwrittenTail) {
    const std::string from = dir / std::string(200, 'f'), to = dir / std::string(200, 't');
    writeFile(to, "x");
    constexpr int kRecords = 2000;  // about 900 KiB of records: several writes
    const int status = test::exitStatusInChild([&] {
        History child(folder);
        auto batch = child.begin(BatchKind::Move);
        for (int i = 0; i < kRecords; ++i) batch->moved(from, to);
        ::kill(::getpid(), SIGKILL);
        return 0;
    });
    ASSERT_EQ(status, -1);
    const HistoryListing listing = history.list();
    ASSERT_EQ(listing.batches.size(), 1u);
    const BatchSummary& batch = listing.batches[0];
    EXPECT_EQ(batch.state, BatchSummary::State::CutShort);
    EXPECT_GT(batch.files, 0u);
    EXPECT_LT(batch.files, static_cast<std::uint64_t>(kRecords));
    EXPECT_EQ(read(batch.name).entries.size(), batch.files);

    undo.run();
    // The file went back once; every older record finds it gone from where it was moved.
    EXPECT_EQ(readFile(from), "x");
    EXPECT_THAT(notices, ElementsAre(kRecordsCutShort));
    EXPECT_EQ(history.list().batches[0].state, BatchSummary::State::Undone);
}

// A batch of moves with long names, large enough for several writes; each from "from-I".
class LongMoves {
public:
    explicit LongMoves(const std::string& to) : to_(to) {}
    static constexpr int kFiles = 1500;  // about 600 KiB of records
    static std::string from(int i) { return "from-" + std::to_string(i) + std::string(180, 'f'); }
    void record(History& history) const {
        auto batch = history.begin(BatchKind::Move);
        for (int i = 0; i < kFiles; ++i) batch->moved(from(i), to_);
    }
    // The writes of the whole batch.
    int writes(const std::string& folder) const {
        fileio::IoHooks counting;
        History history{folder};
        history.hooks = &counting;
        record(history);
        return counting.writes;
    }
    // What folder holds: the batch cut short, with the files of its whole writes in order.
    static void expectCutShortPrefix(const std::string& folder) {
        const HistoryListing listing = History(folder).list();
        EXPECT_THAT(listing.notices, ::testing::IsEmpty());
        ASSERT_EQ(listing.batches.size(), 1u);
        EXPECT_EQ(listing.batches[0].state, BatchSummary::State::CutShort);
        BatchContent content;
        std::string notice;
        BatchUndoFile file;
        ASSERT_EQ(file.open(folder, listing.batches[0].name, content, notice), 0) << notice;
        ASSERT_EQ(content.entries.size(), listing.batches[0].files);
        for (std::size_t i = 0; i < content.entries.size(); ++i)
            ASSERT_EQ(content.entries[i].path, from(static_cast<int>(i))) << i;
    }

private:
    std::string to_;
};

// A history write that fails (here: a full disk) stops the recording, says so once, and leaves
// the records written before it whole: the batch reads as cut short, file by file in order. A
// batch whose first write failed leaves nothing behind to be named as damaged.
TEST_F(HistoryFolder, AFailedWriteKeepsWhatWasWrittenAndSaysSoOnce) {
    const std::string to = dir / "to";
    writeFile(to, "x");
    const LongMoves moves(to);
    const int writes = moves.writes(folder);
    ASSERT_GT(writes, 8);
    for (int failAt = 0; failAt < writes; ++failAt) {
        SCOPED_TRACE("write " + std::to_string(failAt) + " of " + std::to_string(writes));
        for (const std::string& name : test::namesIn(folder)) ::unlink((folder + "/" + name).c_str());
        fileio::IoHooks hooks;
        hooks.failAt = failAt;
        hooks.failErrno = ENOSPC;
        History failing{folder};
        failing.hooks = &hooks;
        std::vector<std::string> told;
        failing.onCannotRecord = [&](const std::string& text) { told.push_back(text); };
        moves.record(failing);
        EXPECT_THAT(told, ElementsAre("无法记录撤销信息：磁盘空间不足（" + folder + "）"));

        if (failAt < 2) {  // the first block, or its first state record
            EXPECT_THAT(historyFiles(folder), ::testing::IsEmpty());
            continue;
        }
        LongMoves::expectCutShortPrefix(folder);
    }
}

// A kill inside any write after the batch's first state record (a prefix of the write on disk)
// leaves a batch that reads as cut short, holding the files of its last whole write, and no
// notice. (A kill inside the first two writes leaves a file with no state record, which is
// still named as damaged: a torn history is the interrupted-batches issue's.)
TEST_F(HistoryFolder, AKillInsideAnyLaterWriteLeavesTheBatchReadable) {
    const std::string to = dir / "to";
    writeFile(to, "x");
    const LongMoves moves(to);
    const int writes = moves.writes(folder);
    for (int killAt = 2; killAt < writes; ++killAt) {
        SCOPED_TRACE("write " + std::to_string(killAt) + " of " + std::to_string(writes));
        for (const std::string& name : test::namesIn(folder)) ::unlink((folder + "/" + name).c_str());
        const int status = test::exitStatusInChild([&] {
            fileio::IoHooks hooks;
            hooks.killAt = killAt;
            hooks.killAfterBytes = 40;  // half a state record
            History killed{folder};
            killed.hooks = &hooks;
            moves.record(killed);
            return 0;
        });
        ASSERT_EQ(status, -1);
        LongMoves::expectCutShortPrefix(folder);
    }
}

// A history that is not the user's alone, or that fails a check, is ignored with a notice and
// never acted on: the undo takes back the batch before it, which is whole.
TEST_F(HistoryFolder, ATamperedHistoryIsIgnoredAndNeverActedOn) {
    struct Tamper {
        const char* name;
        std::function<void(const std::string& file)> apply;
        bool listed;  // the listing already sees it
    };
    const auto flipAt = [](const std::string& file, off_t at) {
        const int fd = ::open(file.c_str(), O_RDWR);
        char c = 0;
        ASSERT_EQ(::pread(fd, &c, 1, at), 1);
        c ^= 0x20;
        ASSERT_EQ(::pwrite(fd, &c, 1, at), 1);
        ::close(fd);
    };
    const Tamper tampers[] = {
        {"a byte of a record changed", [&](const std::string& f) { flipAt(f, 4096 + 40); }, false},
        {"cut shorter than its records", [](const std::string& f) { ASSERT_EQ(::truncate(f.c_str(), 4200), 0); }, true},
        {"both state records changed", [&](const std::string& f) { flipAt(f, 9), flipAt(f, 512 + 9); }, true},
        {"another user's", [](const std::string& f) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); }, true},
        {"open to the group", [](const std::string& f) { ASSERT_EQ(::chmod(f.c_str(), 0660), 0); }, true},
        {"a link",
         [&](const std::string& f) {
             ASSERT_EQ(::rename(f.c_str(), (dir / "real").c_str()), 0);
             ASSERT_EQ(::symlink((dir / "real").c_str(), f.c_str()), 0);
         },
         true},
    };
    for (const Tamper& tamper : tampers) {
        SCOPED_TRACE(tamper.name);
        if (::geteuid() != 0 && std::string(tamper.name) == "another user's") continue;  // needs root's chown
        for (const std::string& name : test::namesIn(folder)) ::unlink((folder + "/" + name).c_str());
        notices.clear();
        const std::string a = dir / "a", b = dir / "b", c = dir / "c", d = dir / "d";
        for (const std::string& p : {a, b, c, d}) ::unlink(p.c_str());
        writeFile(a, "a");
        writeFile(c, "c");
        moveBatch({{a, b}});
        moveBatch({{c, d}});
        const std::string newest = historyFiles(folder).back();
        tamper.apply(newest);

        const HistoryListing listing = history.list();
        EXPECT_EQ(listing.batches.size(), tamper.listed ? 1u : 2u);
        if (tamper.listed) {
            ASSERT_EQ(listing.notices.size(), 1u);
            EXPECT_THAT(listing.notices[0], HasSubstr(newest));
        }
        undo.run();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_THAT(notices[0], HasSubstr(newest));
        EXPECT_THAT(notices[0], HasSubstr("已忽略"));
        EXPECT_FALSE(test::exists(c));
        EXPECT_EQ(readFile(d), "c");
        EXPECT_EQ(readFile(a), "a");
        EXPECT_EQ(feedback.lastStatus(), kUndoDone);
    }
}

// A state folder open to others: batches run unrecorded, told once; an undo reads nothing.
TEST_F(HistoryFolder, AnUnsafeFolderIsNeitherWrittenNorRead) {
    const std::string a = dir / "a", b = dir / "b";
    writeFile(a, "a");
    moveBatch({{a, b}});
    ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
    std::vector<std::string> told;
    history.onCannotRecord = [&](const std::string& text) { told.push_back(text); };
    moveBatch({{b, a}});
    moveBatch({{a, b}});
    EXPECT_THAT(told, ElementsAre(HasSubstr("无法记录撤销信息：状态文件夹不归当前用户独有")));
    EXPECT_THAT(told[0], HasSubstr(folder));
    EXPECT_EQ(historyFiles(folder).size(), 1u);
    undo.run();
    EXPECT_THAT(feedback.lastStatus(), HasSubstr("无法读取撤销记录"));
    EXPECT_EQ(readFile(b), "a");
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
}

}  // namespace
}  // namespace quorvel
