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

#include "BatchKinds.h"
#include "BeforeImages.h"
#include "Fd.h"
#include "FileFailure.h"
#include "FileIdentity.h"
#include "FileIo.h"
#include "FileSystem.h"
#include "HistoryEntry.h"
#include "InsertedSpan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct TrashedItem;

// Batches kept: the next one drops the oldest.
inline constexpr std::size_t kHistoryBatches = 20;

// What the history holds: the batches, newest first, and the files that were ignored.
struct HistoryListing {
    std::vector<BatchSummary> batches;
    // One line for the user per history file that was not read.
    std::vector<std::string> notices;
    // Why there is no history: kUnsafeStateFolder or an errno (ENOENT: none yet).
    int folderError = 0;
    // What the before-images of all batches take, and the cap they stay under.
    std::uint64_t beforeImageBytes = 0;
    BeforeImageCap cap;
};

class History;
struct HistoryStateRecord;

// The record of one batch; complete when destroyed. Nothing is written until its first file.
class HistoryBatch {
public:
    HistoryBatch(History& history, BatchKind kind);
    ~HistoryBatch();
    HistoryBatch(const HistoryBatch&) = delete;
    HistoryBatch& operator=(const HistoryBatch&) = delete;

    // One file done, of a type the batch's kind holds. Paths are the texts the command used (list
    // entries as they are, relative ones included).
    void add(const HistoryEntry& entry);

    // The files of today's commands, each with what its undo needs to find it again.
    // from now lies at to (moved on one volume, or copied and removed across volumes). status:
    // what lies at to, when the move told it; otherwise the record looks.
    void moved(const std::string& from, const std::string& to, const FileStatus* status = nullptr);
    void copied(const std::string& from, const std::string& to);
    void trashed(const std::string& path, const TrashedItem& where);
    void deletedForGood(const std::string& path);
    // path: absolute, as the insertion opened it.
    void inserted(const std::string& path, const FileIdentity& identity, const InsertedSpan& span);

    // Keeps the bytes a change is about to replace, for its undo, before the file is touched:
    // bytes, or length bytes of the open file fd from offset. 0; kBeforeImageFull (keep the file
    // as it is); or why the batch cannot be recorded (kUnsafeStateFolder, an errno...).
    [[nodiscard]] int keepBeforeImage(std::string_view bytes, BeforeImageRef& ref);
    [[nodiscard]] int keepBeforeImage(int fd, std::uint64_t offset, std::uint64_t length, BeforeImageRef& ref);

private:
    bool ready();
    void added();
    [[nodiscard]] int flush();
    [[nodiscard]] int writeState(std::uint32_t flags);
    void fail(int error);
    BeforeImageWriter* images();

    History& history_;
    BatchKind kind_;
    fileio::Fd fd_;
    int error_ = 0;
    std::string name_;
    std::uint64_t id_ = 0;
    std::uint64_t seq_ = 0;
    std::int64_t started_ = 0;
    std::uint64_t committed_ = 0;
    std::uint64_t files_ = 0;
    std::uint64_t chain_ = 0;
    std::string pending_;
    std::uint64_t pendingFiles_ = 0;
    std::int64_t lastFlushNs_ = 0;
    RecordWriter::Pool strings_;
    std::unique_ptr<BeforeImageWriter> images_;
};

class History {
public:
    // folder: the state folder; empty means journalFolder(). kinds: the table its batch files
    // follow (the program's; a test may add rows).
    explicit History(std::string folder = {}, const BatchKinds& kinds = batchKinds());

    // The record of a batch of this kind that starts now; it is complete when destroyed.
    std::unique_ptr<HistoryBatch> begin(BatchKind kind) { return std::make_unique<HistoryBatch>(*this, kind); }

    // Told once, the first time a batch cannot be recorded, "无法记录撤销信息：" + the reason;
    // the batch runs on without a record. Not told for a kind whose files fail for it.
    std::function<void(const std::string& text)> onCannotRecord;

    // What a batch whose before-images would pass the cap does before it runs: the window asks
    // (yes: it runs unrecorded); a terminal refuses, unless it was told to run without undo.
    enum class PastTheCap { Ask, Refuse, RunUnrecorded };
    PastTheCap pastTheCap = PastTheCap::Ask;
    // Told the line for the user when a batch is refused for that.
    std::function<void(const std::string& text)> onRefused;

    // Tests fail or kill the writes of its batches and their before-images here.
    fileio::IoHooks* hooks = nullptr;

    HistoryListing list() const;
    // The cap the before-images stay under, as set in the state folder now.
    BeforeImageCap beforeImageCap() const;
    const std::string& folder() const { return folder_; }
    const BatchKinds& kinds() const { return kinds_; }

private:
    friend class HistoryBatch;
    void cannotRecord(BatchKind kind, int error);

    std::string folder_;
    const BatchKinds& kinds_;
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
                           std::string& notice, const BatchKinds& kinds = batchKinds());
    // Records that the newest handled files of the batch are dealt with; done: all of them
    // are, and the batch counts as undone.
    [[nodiscard]] int markHandled(std::uint64_t handled, bool done);
    // Tests fail or kill those writes here.
    void setHooks(fileio::IoHooks* hooks) { hooks_ = hooks; }

private:
    fileio::Fd fd_;
    fileio::IoHooks* hooks_ = nullptr;
    std::string path_;
    std::unique_ptr<HistoryStateRecord> state_;
};

// "1,234": a count as the messages show it.
std::string groupedCount(std::uint64_t n);
// "2024-05-01 12:30:05" in local time.
std::string batchTimeText(std::int64_t seconds);
// The line said once when batches cannot be recorded: "无法记录撤销信息：" + reason.
std::string cannotRecordText(int error, const std::string& folder);
// Why a batch whose before-images would take needed bytes cannot be undone under cap.
std::string pastTheCapText(std::uint64_t needed, std::uint64_t cap);
// The before-images' line of `quorvel-cli history`: what they take and their cap.
std::string beforeImageLine(std::uint64_t used, std::uint64_t cap);

}  // namespace quorvel
