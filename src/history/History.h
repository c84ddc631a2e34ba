#pragma once

// The undo history: the last batches that changed files, one file per batch in the state
// folder beside the journals and under the same rules (the user's alone; every field checked
// before use; a file that fails a check is ignored with a notice and never acted on).
//
// A batch file holds two alternating state records in its first page (what the batch is,
// how far its records are written, how far an undo got) and then blocks of records, each
// sealed with a checksum chained to the one before. Records are buffered and written every
// 64 KiB, every second and when the batch ends, so a kill loses only the unwritten tail; the
// state record says how much was written whole, and a file shorter than that is taken as
// tampered with. Each distinct byte string an insertion wrote is kept once per batch.

#include "BatchHistory.h"
#include "FileFailure.h"
#include "FileIdentity.h"
#include "InsertedSpan.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

// Batches kept: the next one drops the oldest.
inline constexpr std::size_t kHistoryBatches = 20;

// A batch as the history lists it.
struct BatchSummary {
    enum class State {
        Done,      // ended; can be undone
        Running,   // its process is still recording it
        CutShort,  // its process stopped before the end: the unwritten tail is lost
        Undone,    // an undo has run over it
    };
    std::string name;  // the file's name in the state folder
    BatchKind kind = BatchKind::Insertion;
    State state = State::Done;
    std::int64_t started = 0;   // seconds since the epoch
    std::uint64_t files = 0;    // files recorded
    std::uint64_t handled = 0;  // of those, how many an undo has dealt with (newest first)

    std::uint64_t remaining() const { return files - handled; }
};

// One file of a batch, read back.
struct HistoryEntry {
    enum class Type { Inserted = 3, Moved = 4, Copied = 5, Trashed = 6, DeletedForGood = 7 };
    Type type = Type::Inserted;
    std::string path;  // the file (inserted, trashed, deleted) or where it came from (moved, copied)
    std::string to;    // moved, copied: where it went
    std::string trashFolder;  // trashed: trashFolder/files/item, described by info/item.trashinfo
    std::string item;
    FileIdentity identity;  // of the file as the batch left it (the copy, the trashed item)
    std::uint64_t size = 0;    // copied: the copy's length
    std::int64_t mtimeNs = 0;  // copied: the copy's modification time
    InsertedSpan span;         // inserted; its bytes point into the batch's strings
};

// A batch read back whole, for an undo.
struct BatchContent {
    BatchSummary summary;
    std::string cwd;  // what relative paths were relative to
    // A deque: the entries' spans point into it while it grows.
    std::deque<std::string> strings;
    std::vector<HistoryEntry> entries;  // in the order the batch did them

    // A path of the batch as the file system takes it.
    std::string absolute(const std::string& path) const;
};

// What the history holds: the batches, newest first, and the files that were ignored.
struct HistoryListing {
    std::vector<BatchSummary> batches;
    // One line for the user per history file that was not read.
    std::vector<std::string> notices;
    // Why there is no history: kUnsafeStateFolder or an errno (ENOENT: none yet).
    int folderError = 0;
};

class History;
struct HistoryStateRecord;

// Looks byte strings up by view, without a copy.
struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The record of one batch; complete when destroyed. Nothing is written until its first file.
class HistoryBatch : public BatchRecord {
public:
    HistoryBatch(History& history, BatchKind kind);
    ~HistoryBatch() override;
    HistoryBatch(const HistoryBatch&) = delete;
    HistoryBatch& operator=(const HistoryBatch&) = delete;

    void moved(const std::string& from, const std::string& to, const FileStatus* status = nullptr) override;
    void copied(const std::string& from, const std::string& to) override;
    void trashed(const std::string& path, const TrashedItem& where) override;
    void deletedForGood(const std::string& path) override;
    // path: absolute, as the insertion opened it.
    void inserted(const std::string& path, const FileIdentity& identity, const InsertedSpan& span);

private:
    bool ready();
    void added();
    [[nodiscard]] int flush();
    [[nodiscard]] int writeState(std::uint32_t flags);
    void fail(int error);

    History& history_;
    BatchKind kind_;
    int fd_ = -1;
    bool failed_ = false;
    std::uint64_t id_ = 0;
    std::uint64_t seq_ = 0;
    std::int64_t started_ = 0;
    std::uint64_t committed_ = 0;
    std::uint64_t files_ = 0;
    std::uint64_t chain_ = 0;
    std::string pending_;
    std::uint64_t pendingFiles_ = 0;
    std::int64_t lastFlushNs_ = 0;
    std::unordered_map<std::string, std::uint32_t, BytesHash, std::equal_to<>> strings_;
};

class History : public BatchHistory {
public:
    // folder: the state folder; empty means journalFolder().
    explicit History(std::string folder = {});

    std::unique_ptr<BatchRecord> begin(BatchKind kind) override;
    std::unique_ptr<HistoryBatch> beginBatch(BatchKind kind) { return std::make_unique<HistoryBatch>(*this, kind); }

    // Told once, the first time a batch cannot be recorded, "无法记录撤销信息：" + the reason;
    // the batch runs on without a record. Not told for an insertion (it fails its files).
    std::function<void(const std::string& text)> onCannotRecord;

    HistoryListing list() const;
    const std::string& folder() const { return folder_; }

private:
    friend class HistoryBatch;
    void cannotRecord(BatchKind kind, int error);

    std::string folder_;
    bool told_ = false;
};

// The batch file open for an undo: locked against a second undo, read whole and checked.
class BatchUndoFile {
public:
    BatchUndoFile();
    ~BatchUndoFile();
    BatchUndoFile(const BatchUndoFile&) = delete;
    BatchUndoFile& operator=(const BatchUndoFile&) = delete;

    // 0; kBusyUndoing when another undo has the batch; kUntrustedJournal, kBadHistory, or an
    // errno. notice: the line for the user when the file is ignored.
    [[nodiscard]] int open(const std::string& folder, const std::string& name, BatchContent& content,
                           std::string& notice);
    // Records that the newest handled files of the batch are dealt with; done: all of them
    // are, and the batch counts as undone.
    [[nodiscard]] int markHandled(std::uint64_t handled, bool done);

private:
    int fd_ = -1;
    std::string path_;
    std::unique_ptr<HistoryStateRecord> state_;
};

// "加入内容", "复制文件", ...: what the user calls the batch's command.
const char* batchKindText(BatchKind kind);
// "1,234": a count as the messages show it.
std::string groupedCount(std::uint64_t n);
// "2024-05-01 12:30:05" in local time.
std::string batchTimeText(std::int64_t seconds);
// The line said once when batches cannot be recorded: "无法记录撤销信息：" + reason.
std::string cannotRecordText(int error, const std::string& folder);

}  // namespace quorvel
