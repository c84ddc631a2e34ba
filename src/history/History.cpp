/*
 * Records each batch of file changes into its own history file in the state folder, and reads one
 * back whole and checked for its undo. A HistoryBatch makes its file at the first entry and writes
 * a header block at once. It then buffers entries in pending_ and flushes them as blocks whose
 * checks chain from the batch id, and each flush is followed by a state record in one of two
 * alternating slots. History lists the batch files through their state records. BatchUndoFile
 * locks one file, replays its chain of blocks against the state record, and later rewrites that
 * record as the undo goes on.
 */
#include "History.h"

#include "FileFailure.h"
#include "FileOps.h"
#include "HistoryFormat.h"
#include "JournalFormat.h"
#include "Recovery.h"
#include "StateFolder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <ctime>

namespace quorvel {

using namespace history;

namespace {

using fileio::Fd;

// added() flushes once pending_ holds at least this much, so a block may run past it by the size
// of the last entry.
constexpr std::size_t kFlushBytes = std::size_t{64} << 10;
// The age of the last flush at which added() flushes; it is looked at only when a file is added,
// so an idle batch waits for its next file or its end.
constexpr std::int64_t kFlushNs = 1'000'000'000;
constexpr const char* kHistoryPrefix = "history-";
// The recording process holds the first byte for the batch's life, an undo the second.
constexpr off_t kRecorderByte = 0;
// list() reads a held recorder byte as a running batch; BatchUndoFile::open takes the undo byte
// and refuses a batch whose recorder byte is still held.
constexpr off_t kUndoByte = 1;

// The state is chosen in order: kUndone wins over all, then a batch still recording, then kEnded;
// flags kUndone|kEnded read Undone, and neither flag with no recorder reads CutShort.
BatchSummary summaryOf(const std::string& name, const HistoryStateRecord& r, bool recording) {
    BatchSummary s;
    s.name = name;
    s.kind = static_cast<BatchKind>(r.kind);
    s.started = r.started;
    s.files = r.files;
    s.handled = r.handled;
    s.state = (r.flags & kUndone) != 0 ? BatchSummary::State::Undone
              : recording               ? BatchSummary::State::Running
              : (r.flags & kEnded) != 0 ? BatchSummary::State::Done
                                        : BatchSummary::State::CutShort;
    return s;
}

std::string untrustedNotice(const std::string& path) { return "撤销记录不归当前用户独有，已忽略：" + path; }
std::string badNotice(const std::string& path) { return "撤销记录不完整或被改动过，已忽略：" + path; }

using fileio::workingFolder;

// An absolute path, or any path when cwd is empty, stays as it is; cwd "/" with "a" gives "/a"
// rather than "//a", and "/home/u" with "a/b" gives "/home/u/a/b".
std::string absoluteIn(const std::string& cwd, const std::string& path) {
    if (path.starts_with('/') || cwd.empty()) return path;
    return cwd == "/" ? "/" + path : cwd + "/" + path;
}

// now starts zeroed, so a failed clock read gives 0.
std::int64_t monotonicNs() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

// Resolves against the content's cwd, not the process's working folder.
std::string BatchContent::absolute(const std::string& path) const { return absoluteIn(cwd, path); }

// ---- writing ----

HistoryBatch::HistoryBatch(History& history, BatchKind kind) : history_(history), kind_(kind) {}

// The before-image writer goes first. A batch that never made its file or already failed writes
// nothing more; otherwise the state is marked kEnded only after the last records were flushed.
HistoryBatch::~HistoryBatch() {
    images_.reset();
    if (!fd_.isOpen() || error_ != 0) return;
    if (int err = flush())
        fail(err);
    else if (int err2 = writeState(kEnded))
        fail(err2);
    // A batch not marked ended reads as cut short: the files it committed can still be undone.
}

// Only the first error is kept, so the History is told once per batch; with error_ set, ready()
// refuses and every later entry and before-image is dropped.
void HistoryBatch::fail(int error) {
    if (error_ != 0) return;
    error_ = error;
    history_.cannotRecord(kind_, error);
}

// The file is made on first use, so a batch with no files leaves none.
bool HistoryBatch::ready() {
    if (error_ != 0) return false;
    if (fd_.isOpen()) return true;
    StateFolder folder;
    if (int err = folder.open(history_.folder_, true)) {
        fail(err);
        return false;
    }
    // Bumped on each try, so a retry after EEXIST gets another name even when the clock and pid
    // repeat.
    static unsigned counter = 0;
    std::string name;
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char text[96];
        // The stamp is epoch nanoseconds padded to 20 digits, so name order is time order.
        std::snprintf(text, sizeof text, "%s%020lld-%d-%06u.qh", kHistoryPrefix,
                      static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec, static_cast<int>(::getpid()),
                      counter++);
        name = text;
        err = fileio::openAt(folder.fd(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, fd_, 0600);
    }
    if (err != 0) {
        fail(err);
        return false;
    }
    // A new file of our own: nobody else holds it yet.
    (void)fileio::lockRange(fd_.get(), F_WRLCK, false, kRecorderByte, 1);
    // A short or failed getrandom (GRND_NONBLOCK does not wait) falls back to the clock mixed with
    // the pid; the id also seeds chain_, tying the first block's check to this batch.
    if (::getrandom(&id_, sizeof id_, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof id_))
        id_ = static_cast<std::uint64_t>(monotonicNs()) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    started_ = static_cast<std::int64_t>(std::time(nullptr));
    committed_ = kFirstBlock;
    chain_ = id_;
    // The header goes out at once, so an undo knows the batch even if it is stopped early.
    put<std::uint8_t>(pending_, kHeaderRecord);
    putText(pending_, workingFolder());
    // The header block carries zero files; its flush also writes the first state record.
    if (int flushErr = flush()) {
        // Nothing of the batch is readable: a file left so would be named as damaged for good.
        fd_.reset();
        (void)fileio::removeAt(folder.fd(), name);
        fail(flushErr);
        return false;
    }
    name_ = name;
    // The oldest batches beyond the number kept go, with their before-images.
    std::vector<std::string> names = journal::namesWithPrefix(folder, kHistoryPrefix);
    // With 25 names, the new one among them, i runs 0 to 4 and the five first go, leaving 20; the
    // new file is skipped should it sort among them.
    for (std::size_t i = 0; i + kHistoryBatches < names.size(); ++i) {
        if (names[i] == name) continue;
        (void)fileio::removeAt(folder.fd(), names[i]);
        dropBeforeImages(folder, names[i]);
    }
    return true;
}

// seq 1 goes to the slot at kStateSpacing, seq 2 to offset 0, and so on, so a write cut short
// leaves the previous record whole in the other slot. handled stays 0: only an undo sets it.
int HistoryBatch::writeState(std::uint32_t flags) {
    HistoryStateRecord r{};
    r.magic = kStateMagic;
    r.seq = ++seq_;
    r.batchId = id_;
    r.kind = static_cast<std::uint32_t>(kind_);
    r.flags = flags;
    r.started = started_;
    r.committed = committed_;
    r.files = files_;
    r.handled = 0;
    r.chain = chain_;
    r.check = stateCheck(r);
    return fileio::writeAll(fd_.get(), {bytesOf(r)}, (r.seq % 2) * kStateSpacing, history_.hooks);
}

// Header, payload and check go out in one call at committed_; committed_, files_ and chain_ move
// only after it succeeded, and the state record comes last, so it never counts an unwritten block.
// On failure pending_ is kept.
int HistoryBatch::flush() {
    lastFlushNs_ = monotonicNs();
    if (pending_.empty()) return 0;
    const BlockHeader h{kBlockMagic, pending_.size(), pendingFiles_};
    const std::uint64_t check = blockCheck(chain_, h, pending_);
    if (int err = fileio::writeAll(fd_.get(), {bytesOf(h), pending_, bytesOf(check)}, committed_, history_.hooks))
        return err;
    committed_ += sizeof h + pending_.size() + sizeof check;
    files_ += pendingFiles_;
    chain_ = check;
    pending_.clear();
    pendingFiles_ = 0;
    return writeState(0);
}

void HistoryBatch::added() {
    ++pendingFiles_;
    if (pending_.size() < kFlushBytes && monotonicNs() - lastFlushNs_ < kFlushNs) return;
    if (int err = flush()) fail(err);
}

// The type is checked before ready(), so an entry the kind does not hold neither makes the file
// nor counts as a file.
void HistoryBatch::add(const HistoryEntry& entry) {
    // A type the kind does not hold would make the whole file unreadable: never written.
    const EntryRow* row = history_.kinds_.entry(kind_, static_cast<std::uint8_t>(entry.type));
    if (row == nullptr || !ready()) return;
    // out collects the fields apart from pending_; strings_ lives as long as the batch.
    RecordWriter out(pending_, strings_);
    row->write(out, entry);
    // After any string the record names.
    pending_.push_back(static_cast<char>(entry.type));
    pending_.append(out.fields());
    added();
}

void HistoryBatch::inserted(const std::string& path, const FileIdentity& identity, const InsertedSpan& span) {
    if (span.bytes.empty()) return;
    HistoryEntry e;
    e.type = EntryType::Inserted;
    e.path = path;
    e.identity = identity;
    e.span = span;
    add(e);
}

void HistoryBatch::moved(const std::string& from, const std::string& to, const FileStatus* status) {
    FileFacts facts;
    if (status != nullptr && status->hasBirth) {
        // As the move saw it: no second look per file.
        facts.identity.dev = status->device;
        facts.identity.ino = status->inode;
        facts.identity.kind = FileIdentity::Kind::Birth;
        facts.identity.birthSec = status->birthSec;
        facts.identity.birthNsec = status->birthNsec;
    } else if (factsAt(absoluteIn(workingFolder(), to), facts) != 0) {
        // A file gone or replaced already leaves nothing to take back.
        return;
    }
    HistoryEntry e;
    e.type = EntryType::Moved;
    e.path = from;
    e.to = to;
    e.identity = facts.identity;
    add(e);
}

void HistoryBatch::copied(const std::string& from, const std::string& to) {
    FileFacts facts;
    // The facts are of the copy at to; if it cannot be looked at, nothing is recorded.
    if (factsAt(absoluteIn(workingFolder(), to), facts) != 0) return;
    HistoryEntry e;
    e.type = EntryType::Copied;
    e.path = from;
    e.to = to;
    e.identity = facts.identity;
    e.size = facts.size;
    e.mtimeNs = facts.mtimeNs;
    add(e);
}

void HistoryBatch::trashed(const std::string& path, const TrashedItem& where) {
    FileFacts facts;
    // The identity is that of the item under the trash's files folder; an empty folder or name, or
    // an item not found, records nothing.
    if (where.trashFolder.empty() || where.name.empty() ||
        factsAt(where.trashFolder + "/files/" + where.name, facts) != 0)
        return;
    HistoryEntry e;
    e.type = EntryType::Trashed;
    e.path = path;
    e.trashFolder = where.trashFolder;
    e.item = where.name;
    e.identity = facts.identity;
    add(e);
}

void HistoryBatch::deletedForGood(const std::string& path) {
    HistoryEntry e;
    e.type = EntryType::DeletedForGood;
    e.path = path;
    add(e);
}

// ready() comes first so that name_ exists, since the writer takes its file name from it; after
// any failure this gives nullptr.
BeforeImageWriter* HistoryBatch::images() {
    if (!ready()) return nullptr;
    if (!images_) images_ = std::make_unique<BeforeImageWriter>(history_.folder_, name_, id_, history_.hooks);
    return images_.get();
}

// With no writer, error_ is nonzero, because ready() fails only once fail() has set it, so a
// caller never reads 0 unless the writer ran.
int HistoryBatch::keepBeforeImage(std::string_view bytes, BeforeImageRef& ref) {
    BeforeImageWriter* writer = images();
    return writer != nullptr ? writer->keep(bytes, ref) : error_;
}

int HistoryBatch::keepBeforeImage(int fd, std::uint64_t offset, std::uint64_t length, BeforeImageRef& ref) {
    BeforeImageWriter* writer = images();
    return writer != nullptr ? writer->keepFrom(fd, offset, length, ref) : error_;
}

// ---- the history ----

History::History(std::string folder, const BatchKinds& kinds)
    : folder_(folder.empty() ? journalFolder() : std::move(folder)), kinds_(kinds) {}

// A kind flagged failsWithoutStateFolder is silent about an unsafe folder without setting told_,
// so a later, different failure is still told.
void History::cannotRecord(BatchKind kind, int error) {
    const BatchKindRow* row = kinds_.find(kind);
    if (told_ || (row != nullptr && row->failsWithoutStateFolder && error == kUnsafeStateFolder)) return;
    told_ = true;
    if (onCannotRecord) onCannotRecord(cannotRecordText(error, folder_));
}

HistoryListing History::list() const {
    HistoryListing listing;
    StateFolder folder;
    if (int err = folder.open(folder_, false)) {
        listing.folderError = err;
        return listing;
    }
    listing.cap = readBeforeImageCap(folder);
    if (!listing.cap.notice.empty()) listing.notices.push_back(listing.cap.notice);
    BeforeImageUsage usage = beforeImageUsage(folder);
    listing.beforeImageBytes = usage.bytes;
    for (std::string& line : usage.notices) listing.notices.push_back(std::move(line));
    std::vector<std::string> names = journal::namesWithPrefix(folder, kHistoryPrefix);
    // Walking from the last name gives newest first; a file that cannot be opened is skipped, with
    // a notice only when it is untrusted.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        int err = 0;
        std::uint64_t size = 0;
        const int fd = folder.openTrusted(*it, O_RDONLY, err, &size);
        if (fd < 0) {
            if (err == kUntrustedJournal) listing.notices.push_back(untrustedNotice(folder.pathOf(*it)));
            continue;
        }
        const Fd closer(fd);
        HistoryStateRecord r{};
        if (readState(fd, size, kinds_, r) != 0) {
            listing.notices.push_back(badNotice(folder.pathOf(*it)));
            continue;
        }
        // Running means some process holds the recorder byte right now.
        listing.batches.push_back(summaryOf(*it, r, fileio::rangeLocked(fd, kRecorderByte)));
    }
    return listing;
}

BeforeImageCap History::beforeImageCap() const {
    StateFolder folder;
    if (folder.open(folder_, false) != 0) return {};
    return readBeforeImageCap(folder);
}

// ---- reading a batch for its undo ----

BatchUndoFile::BatchUndoFile() = default;

BatchUndoFile::~BatchUndoFile() = default;

int BatchUndoFile::open(const std::string& folderPath, const std::string& name, BatchContent& content,
                        std::string& notice, const BatchKinds& kinds) {
    StateFolder folder;
    if (int err = folder.open(folderPath, false)) return err;
    path_ = folder.pathOf(name);
    std::uint64_t size = 0;
    // Opened for writing because markHandled rewrites the state record.
    if (int err = folder.openTrusted(name, O_RDWR, fd_, &size)) {
        if (err == kUntrustedJournal) notice = untrustedNotice(path_);
        return err;
    }
    const int fd = fd_.get();
    // Taken before anything is read and held for as long as fd_ stays open.
    if (fileio::lockRange(fd, F_WRLCK, false, kUndoByte, 1) != 0) return kBusyUndoing;
    if (fileio::rangeLocked(fd, kRecorderByte)) return EBUSY;
    HistoryStateRecord r{};
    if (readState(fd, size, kinds, r) != 0) {
        notice = badNotice(path_);
        return kBadHistory;
    }
    content = BatchContent{};
    content.summary = summaryOf(name, r, false);
    content.batchId = r.batchId;
    // The chain starts from the batch id, as the recorder's did.
    std::uint64_t chain = r.batchId;
    std::uint64_t files = 0;
    std::string payload;
    for (std::uint64_t at = kFirstBlock; at < r.committed;) {
        BlockHeader h{};
        std::uint64_t check = 0;
        // A block must leave room before committed for its header and check, carry the magic, fit
        // its length in what is left, and claim no more files than bytes, since each entry takes
        // at least its type byte.
        const bool fits =
            r.committed - at >= sizeof h + sizeof check &&
            fileio::readAll(fd, reinterpret_cast<char*>(&h), sizeof h, at) == 0 && h.magic == kBlockMagic &&
            h.length <= r.committed - at - sizeof h - sizeof check && h.files <= h.length;
        if (!fits) {
            notice = badNotice(path_);
            return kBadHistory;
        }
        try {
            // length is bounded by committed, yet a large one may still not fit in memory.
            payload.resize(static_cast<std::size_t>(h.length));
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
        if (int readErr = fileio::readAll(fd, payload.data(), payload.size(), at + sizeof h)) return readErr;
        if (int readErr = fileio::readAll(fd, reinterpret_cast<char*>(&check), sizeof check, at + sizeof h + h.length))
            return readErr;
        // parseBlock is told whether this is the first block, the one holding the header record.
        if (check != blockCheck(chain, h, payload) || !parseBlock(payload, h.files, at == kFirstBlock, kinds, content)) {
            notice = badNotice(path_);
            return kBadHistory;
        }
        chain = check;
        files += h.files;
        at += sizeof h + h.length + sizeof check;
    }
    // The walk must end on the chain and file count that the state record gives, or the file is
    // rejected.
    if (chain != r.chain || files != r.files) {
        notice = badNotice(path_);
        return kBadHistory;
    }
    state_ = std::make_unique<HistoryStateRecord>(r);
    return 0;
}

// handled is capped at the batch's files: 50 with 30 files writes 30. seq + 1 picks the other
// slot, and state_ moves on only after the write, so a failed write is retried in the same slot.
int BatchUndoFile::markHandled(std::uint64_t handled, bool done) {
    if (!fd_.isOpen() || !state_) return EBADF;
    HistoryStateRecord r = *state_;
    r.seq += 1;
    r.handled = std::min(handled, r.files);
    if (done) r.flags |= kUndone;
    r.check = stateCheck(r);
    if (int err = fileio::writeAll(fd_.get(), {bytesOf(r)}, (r.seq % 2) * kStateSpacing, hooks_)) return err;
    *state_ = r;
    return 0;
}


}  // namespace quorvel
