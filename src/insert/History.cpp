/*
 * Records undoable batches into one file per batch in the state folder and reads them back for
 * listing and undo. A HistoryBatch creates its file on the first record and buffers records in
 * pending_. flush() then appends them as a checked block at committed_ and rewrites one of two
 * alternating state records; the destructor flushes and marks the batch ended. Each block's check
 * continues from the previous one, starting at the batch id, so a reader can verify the whole
 * committed prefix. History::list summarises batches from their state records alone,
 * BatchUndoFile::open locks a batch, re-verifies every block and parses its entries, and
 * markHandled stores an undo's progress.
 */
#include "History.h"

#include "FailureReasons.h"
#include "FileFailure.h"
#include "JournalFormat.h"
#include "Recovery.h"
#include "StateFolder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <ctime>
#include <limits>

namespace quorvel {

// Written as raw bytes into two slots, at offset 0 and kStateSpacing. The valid copy with the
// higher seq is current, so changing a field's type or order makes existing files read as bad.
struct HistoryStateRecord {
    std::uint64_t magic;
    std::uint64_t seq;
    std::uint64_t batchId;   // seeds the chain of block checks
    std::uint32_t kind;
    std::uint32_t flags;
    std::int64_t started;
    std::uint64_t committed;  // blocks [kFirstBlock, committed) are whole
    std::uint64_t files;      // file records in them
    std::uint64_t handled;    // of those, dealt with by an undo, newest first
    std::uint64_t chain;      // the check of the last whole block
    std::uint64_t check;
};

namespace {

using journal::hashBytes;

constexpr std::uint64_t kStateMagic = 0x5156485354415431ULL;  // "QVHSTAT1"
constexpr std::uint64_t kBlockMagic = 0x515648424c4f434bULL;  // "QVHBLOCK"
constexpr std::uint64_t kStateSpacing = 512;                   // two records, never in one sector
constexpr std::uint64_t kFirstBlock = 4096;
// A pending buffer of at least 64 KiB, or one second since the last flush, makes the next added
// record flush.
constexpr std::size_t kFlushBytes = std::size_t{64} << 10;
constexpr std::int64_t kFlushNs = 1'000'000'000;
constexpr std::uint32_t kEnded = 1;
constexpr std::uint32_t kUndone = 2;
constexpr const char* kHistoryPrefix = "history-";
// The recording process holds the first byte for the batch's life, an undo the second.
constexpr off_t kRecorderByte = 0;
constexpr off_t kUndoByte = 1;
constexpr std::uint64_t kMaxFileLength = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

struct BlockHeader {
    std::uint64_t magic;
    std::uint64_t length;  // payload bytes
    std::uint64_t files;   // file records in the payload
};

enum RecordType : std::uint8_t {
    kHeaderRecord = 1,
    kStringRecord = 2,
    kInserted = 3,
    kMoved = 4,
    kCopied = 5,
    kTrashed = 6,
    kDeletedForGood = 7,
};

// Raw object bytes, used both for the checks and for writing records.
template <typename T>
std::string_view bytesOf(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

std::uint64_t stateCheck(HistoryStateRecord r) {
    r.check = 0;
    return hashBytes(11, bytesOf(r));
}

std::uint64_t blockCheck(std::uint64_t chain, const BlockHeader& h, std::string_view payload) {
    return hashBytes(hashBytes(chain, bytesOf(h)), payload);
}

// Closes the descriptor when the scope ends, on every path through list().
struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
};

// ---- records as bytes ----

template <typename T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Eight bytes of length and then the bytes, as Reader::text reads them.
void putText(std::string& out, std::string_view text) {
    put<std::uint64_t>(out, text.size());
    out.append(text);
}

// The field order must match Reader::identity.
void putIdentity(std::string& out, const FileIdentity& id) {
    put(out, id.dev);
    put(out, id.ino);
    put(out, static_cast<std::uint32_t>(id.kind));
    put(out, id.birthSec);
    put(out, id.birthNsec);
    put(out, id.generation);
}

// Reads fields from a payload; any read past its end, or a value out of its bounds, marks it
// bad for good.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    template <typename T>
    T get() {
        T value{};
        // at_ never passes the end, so the subtraction cannot wrap. Once ok_ is false, every later
        // read returns a zero value.
        if (!ok_ || bytes_.size() - at_ < sizeof value) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string_view text(std::uint64_t max) {
        const auto length = get<std::uint64_t>();
        // The length is checked against the bytes left before substr, so an overlong length cannot
        // reach past the payload.
        if (!ok_ || length > max || length > bytes_.size() - at_) {
            ok_ = false;
            return {};
        }
        const std::string_view out = bytes_.substr(at_, static_cast<std::size_t>(length));
        at_ += static_cast<std::size_t>(length);
        return out;
    }
    // A path: not empty, no zero byte, at most a path's length; absolute when asked.
    std::string path(bool absolute) {
        const std::string_view p = text(journal::kMaxPathBytes);
        if (p.empty() || p.find('\0') != std::string_view::npos || (absolute && p.front() != '/')) ok_ = false;
        return std::string(p);
    }
    FileIdentity identity() {
        FileIdentity id;
        id.dev = get<std::uint64_t>();
        id.ino = get<std::uint64_t>();
        const auto kind = get<std::uint32_t>();
        id.birthSec = get<std::int64_t>();
        id.birthNsec = get<std::uint32_t>();
        id.generation = get<std::uint32_t>();
        // A kind beyond Generation, or nanoseconds of a full second or more, marks the record bad.
        if (kind > static_cast<std::uint32_t>(FileIdentity::Kind::Generation) || id.birthNsec >= 1'000'000'000)
            ok_ = false;
        id.kind = static_cast<FileIdentity::Kind>(kind);
        return id;
    }
    void require(bool condition) { ok_ = ok_ && condition; }
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Parses one block's records into content. false when any field is out of its bounds.
bool parseBlock(std::string_view payload, std::uint64_t files, bool first, BatchContent& content) {
    Reader r(payload);
    std::uint64_t seen = 0;
    bool header = false;
    // Each record starts with a one-byte type. A record cut off mid-field leaves ok false rather
    // than reading short.
    while (r.ok() && !r.atEnd()) {
        const auto type = r.get<std::uint8_t>();
        if (!r.ok()) break;
        if (type == kHeaderRecord) {
            // Only the first record of the first block.
            r.require(first && !header && seen == 0 && content.strings.empty());
            const std::string_view cwd = r.text(journal::kMaxPathBytes);
            r.require(cwd.empty() || (cwd.front() == '/' && cwd.find('\0') == std::string_view::npos));
            content.cwd = std::string(cwd);
            header = true;
            continue;
        }
        // In a first block, every other record must follow the header.
        r.require(!first || header);
        if (type == kStringRecord) {
            const std::string_view bytes = r.text(journal::kMaxTextBytes);
            // Empty texts are refused, and the count must fit the uint32 index an inserted record
            // stores.
            r.require(!bytes.empty() && content.strings.size() < std::numeric_limits<std::uint32_t>::max());
            // content.strings is a deque, so emplace_back leaves earlier strings in place and the
            // spans already pointing into them stay valid.
            if (r.ok()) content.strings.emplace_back(bytes);
            continue;
        }
        HistoryEntry e;
        switch (type) {
        case kInserted: {
            e.path = r.path(true);
            e.identity = r.identity();
            e.span.lengthBefore = r.get<std::uint64_t>();
            e.span.offset = r.get<std::uint64_t>();
            const auto index = r.get<std::uint32_t>();
            e.span.oldHead.length = r.get<std::uint64_t>();
            e.span.oldHead.hash = r.get<std::uint64_t>();
            // The index must name a string already read, in this block or an earlier one, since
            // content accumulates across blocks.
            r.require(index < content.strings.size());
            if (!r.ok()) break;
            const std::string& bytes = content.strings[index];
            e.span.bytes = bytes;
            // Example: lengthBefore 100, offset 40 and 10 bytes pass when 100 + 10 stays within
            // off_t. oldHead may then cover at most min(kCheckBytes, 60) bytes.
            r.require(e.span.offset <= e.span.lengthBefore && e.span.lengthBefore <= kMaxFileLength - bytes.size() &&
                      e.span.oldHead.length <= std::min(journal::kCheckBytes, e.span.lengthBefore - e.span.offset));
            break;
        }
        case kMoved:
        case kCopied:
            e.path = r.path(false);
            e.to = r.path(false);
            e.identity = r.identity();
            if (type == kCopied) {
                e.size = r.get<std::uint64_t>();
                e.mtimeNs = r.get<std::int64_t>();
            }
            break;
        case kTrashed: {
            e.path = r.path(false);
            e.trashFolder = r.path(true);
            // One name inside the trash folder: at most 255 bytes, not "." or "..", no '/' and no
            // zero byte, so trashFolder/files/item stays within that folder.
            const std::string_view item = r.text(255);
            r.require(!item.empty() && item != "." && item != ".." && item.find('/') == std::string_view::npos &&
                      item.find('\0') == std::string_view::npos);
            e.item = std::string(item);
            e.identity = r.identity();
            break;
        }
        case kDeletedForGood:
            e.path = r.path(false);
            break;
        default:
            // Any other type byte makes the block bad.
            r.require(false);
        }
        if (!r.ok()) break;
        // The entry is typed and appended only after its record parsed whole.
        e.type = static_cast<HistoryEntry::Type>(type);
        content.entries.push_back(std::move(e));
        ++seen;
    }
    // The file records parsed must equal the header's count, and a first block must have held the
    // header.
    return r.ok() && (!first || header) && seen == files;
}

// The newer of the two state records, checked against the file's length. 0, or kBadHistory.
int readState(int fd, std::uint64_t size, HistoryStateRecord& out) {
    bool found = false;
    // Slot n sits at n * kStateSpacing. A slot that cannot be read whole, or has the wrong magic
    // or check, is skipped.
    for (int slot = 0; slot < 2; ++slot) {
        HistoryStateRecord r{};
        if (journal::readAll(fd, reinterpret_cast<char*>(&r), sizeof r, static_cast<std::uint64_t>(slot) * kStateSpacing) !=
            0)
            continue;
        if (r.magic != kStateMagic || r.check != stateCheck(r)) continue;
        if (!found || r.seq > out.seq) out = r;
        found = true;
    }
    if (!found) return kBadHistory;
    // A file shorter than what was written whole was cut by someone.
    const bool fits = out.kind >= 1 && out.kind <= 5 && out.flags <= (kEnded | kUndone) &&
                      out.committed >= kFirstBlock && out.committed <= size && out.files <= out.committed &&
                      out.handled <= out.files;
    return fits ? 0 : kBadHistory;
}

BatchSummary summaryOf(const std::string& name, const HistoryStateRecord& r, bool recording) {
    BatchSummary s;
    s.name = name;
    s.kind = static_cast<BatchKind>(r.kind);
    s.started = r.started;
    s.files = r.files;
    s.handled = r.handled;
    // Undone wins over everything. Otherwise a held recorder lock means Running, even though
    // kEnded is not yet set, and an unlocked batch without kEnded stopped before its destructor
    // ran.
    s.state = (r.flags & kUndone) != 0 ? BatchSummary::State::Undone
              : recording               ? BatchSummary::State::Running
              : (r.flags & kEnded) != 0 ? BatchSummary::State::Done
                                        : BatchSummary::State::CutShort;
    return s;
}

// Notices only: the batch is skipped and left on disk.
std::string untrustedNotice(const std::string& path) { return "撤销记录不归当前用户独有，已忽略：" + path; }
std::string badNotice(const std::string& path) { return "撤销记录不完整或被改动过，已忽略：" + path; }

// Our programs never change their working directory.
const std::string& workingFolder() {
    // Taken once, on first use. It is empty when getcwd fails, for instance for a path longer than
    // the buffer, and absoluteIn then leaves relative paths unchanged.
    static const std::string cwd = [] {
        char buffer[4096];
        return ::getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer);
    }();
    return cwd;
}

std::string absoluteIn(const std::string& cwd, const std::string& path) {
    // Example: cwd "/srv" and "a/b" give "/srv/a/b", while cwd "/" gives "/a/b" rather than
    // "//a/b".
    if (path.starts_with('/') || cwd.empty()) return path;
    return cwd == "/" ? "/" + path : cwd + "/" + path;
}

// Used only for the one-second flush interval and the fallback batch id, where coarse resolution
// is enough.
std::int64_t monotonicNs() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::string BatchContent::absolute(const std::string& path) const { return absoluteIn(cwd, path); }

// ---- writing ----

HistoryBatch::HistoryBatch(History& history, BatchKind kind) : history_(history), kind_(kind) {}

HistoryBatch::~HistoryBatch() {
    // Only a batch that recorded something has a file.
    if (fd_ < 0) return;
    // A failed batch is closed without kEnded and so lists as cut short.
    if (!failed_) {
        if (int err = flush())
            fail(err);
        else if (int err2 = writeState(kEnded))
            fail(err2);
    }
    // A batch not marked ended reads as cut short: its committed part can still be undone.
    ::close(fd_);
}

// Only the first failure is reported. After it, ready() refuses, so no further records are
// buffered.
void HistoryBatch::fail(int error) {
    if (failed_) return;
    failed_ = true;
    history_.cannotRecord(kind_, error);
}

// Creates the file on the first record, so a command that records nothing leaves no batch behind.
bool HistoryBatch::ready() {
    if (failed_) return false;
    if (fd_ >= 0) return true;
    StateFolder folder;
    if (int err = folder.open(history_.folder_, true)) {
        fail(err);
        return false;
    }
    // Separates names made in the same nanosecond by the same process.
    static unsigned counter = 0;
    std::string name;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char text[96];
        // Zero-padding the time to 20 digits makes names with this prefix sort by creation time as
        // text.
        std::snprintf(text, sizeof text, "%s%020lld-%d-%06u.qh", kHistoryPrefix,
                      static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec, static_cast<int>(::getpid()),
                      counter++);
        name = text;
        // O_EXCL never reuses a name. Only EEXIST tries again, up to 100 times; any other error
        // stops at once.
        fd_ = ::openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        fail(errno);
        return false;
    }
    // A new file of our own: nobody else holds it yet.
    (void)journal::lockRange(fd_, F_WRLCK, false, kRecorderByte, 1);
    // The id seeds the block chain. If getrandom cannot fill it without blocking, the monotonic
    // clock and the pid are mixed instead.
    if (::getrandom(&id_, sizeof id_, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof id_))
        id_ = static_cast<std::uint64_t>(monotonicNs()) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    started_ = static_cast<std::int64_t>(std::time(nullptr));
    // Blocks start at kFirstBlock, leaving the room in front for the two state records.
    committed_ = kFirstBlock;
    chain_ = id_;
    // The header goes out at once, so an undo knows the batch even if it is stopped early.
    put<std::uint8_t>(pending_, kHeaderRecord);
    putText(pending_, workingFolder());
    // This flush also writes the first state record. Example: cwd "/home" makes a 14-byte payload
    // (type byte, 8 length bytes, 5 text bytes) in a 46-byte block, so committed_ becomes 4142.
    if (int err = flush()) {
        fail(err);
        return false;
    }
    // The oldest batches beyond the number kept go.
    std::vector<std::string> names = journal::namesWithPrefix(folder, kHistoryPrefix);
    // Keeps the last kHistoryBatches names and removes those before them, so with two names over
    // the limit the first two go. The new file is spared wherever it sorts.
    for (std::size_t i = 0; i + kHistoryBatches < names.size(); ++i)
        if (names[i] != name) ::unlinkat(folder.fd(), names[i].c_str(), 0);
    return true;
}

int HistoryBatch::writeState(std::uint32_t flags) {
    HistoryStateRecord r{};
    r.magic = kStateMagic;
    // The recorder never undoes, so handled is always written as 0.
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
    // Odd seq goes to offset kStateSpacing and even seq to 0, so each write overwrites the older
    // copy and leaves the newer one intact.
    return journal::writeAll(fd_, {bytesOf(r)}, (r.seq % 2) * kStateSpacing, nullptr);
}

int HistoryBatch::flush() {
    // The timer restarts even when nothing is pending.
    lastFlushNs_ = monotonicNs();
    if (pending_.empty()) return 0;
    const BlockHeader h{kBlockMagic, pending_.size(), pendingFiles_};
    const std::uint64_t check = blockCheck(chain_, h, pending_);
    // The block is written before the state record that counts it, so a state record never covers
    // unwritten bytes. On an error nothing advances and pending_ keeps its records.
    if (int err = journal::writeAll(fd_, {bytesOf(h), pending_, bytesOf(check)}, committed_, nullptr)) return err;
    // A block takes the 24-byte header, the payload and the 8-byte check.
    committed_ += sizeof h + pending_.size() + sizeof check;
    files_ += pendingFiles_;
    chain_ = check;
    pending_.clear();
    pendingFiles_ = 0;
    return writeState(0);
}

void HistoryBatch::added() {
    ++pendingFiles_;
    // The clock is checked only when a record is added. A batch that goes quiet keeps its pending
    // records until the next record or the destructor.
    if (pending_.size() < kFlushBytes && monotonicNs() - lastFlushNs_ < kFlushNs) return;
    if (int err = flush()) fail(err);
}

void HistoryBatch::inserted(const std::string& path, const FileIdentity& identity, const InsertedSpan& span) {
    // An empty insertion has nothing to undo and is not recorded.
    if (span.bytes.empty() || !ready()) return;
    // Each distinct text is written once per batch. Later insertions refer to its index, its order
    // of first appearance, which is the order parseBlock rebuilds content.strings in.
    auto it = strings_.find(span.bytes);
    if (it == strings_.end()) {
        it = strings_.emplace(std::string(span.bytes), static_cast<std::uint32_t>(strings_.size())).first;
        // The string record goes into pending_ ahead of the entry using it, because parseBlock
        // accepts only indexes already read.
        put<std::uint8_t>(pending_, kStringRecord);
        putText(pending_, span.bytes);
    }
    put<std::uint8_t>(pending_, kInserted);
    putText(pending_, path);
    putIdentity(pending_, identity);
    put(pending_, span.lengthBefore);
    put(pending_, span.offset);
    put(pending_, it->second);
    put(pending_, span.oldHead.length);
    put(pending_, span.oldHead.hash);
    added();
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
    // ready() comes after the facts, so a move with nothing to record creates no file.
    if (!ready()) return;
    put<std::uint8_t>(pending_, kMoved);
    putText(pending_, from);
    putText(pending_, to);
    putIdentity(pending_, facts.identity);
    added();
}

void HistoryBatch::copied(const std::string& from, const std::string& to) {
    FileFacts facts;
    // The copy's identity, length and modification time are taken as the copy stands just after it
    // was made.
    if (factsAt(absoluteIn(workingFolder(), to), facts) != 0 || !ready()) return;
    put<std::uint8_t>(pending_, kCopied);
    putText(pending_, from);
    putText(pending_, to);
    putIdentity(pending_, facts.identity);
    put(pending_, facts.size);
    put(pending_, facts.mtimeNs);
    added();
}

void HistoryBatch::trashed(const std::string& path, const TrashedItem& where) {
    FileFacts facts;
    // Both parts are needed to find the item. Its identity is that of trashFolder/files/name as it
    // is now.
    if (where.trashFolder.empty() || where.name.empty() ||
        factsAt(where.trashFolder + "/files/" + where.name, facts) != 0 || !ready())
        return;
    put<std::uint8_t>(pending_, kTrashed);
    putText(pending_, path);
    putText(pending_, where.trashFolder);
    putText(pending_, where.name);
    putIdentity(pending_, facts.identity);
    added();
}

void HistoryBatch::deletedForGood(const std::string& path) {
    if (!ready()) return;
    // Only the path is recorded for a file deleted for good.
    put<std::uint8_t>(pending_, kDeletedForGood);
    putText(pending_, path);
    added();
}

// ---- the history ----

History::History(std::string folder) : folder_(folder.empty() ? journalFolder() : std::move(folder)) {}

std::unique_ptr<BatchRecord> History::begin(BatchKind kind) { return beginBatch(kind); }

void History::cannotRecord(BatchKind kind, int error) {
    // An insertion fails its files for this reason already.
    if (told_ || (kind == BatchKind::Insertion && error == kUnsafeStateFolder)) return;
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
    std::vector<std::string> names = journal::namesWithPrefix(folder, kHistoryPrefix);
    // Walks the names back to front, newest first given the time-ordered names.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        int err = 0;
        std::uint64_t size = 0;
        const int fd = folder.openTrusted(*it, O_RDONLY, err, &size);
        if (fd < 0) {
            // Only an untrusted file gets a notice; other failures to open skip the file silently.
            if (err == kUntrustedJournal) listing.notices.push_back(untrustedNotice(folder.pathOf(*it)));
            continue;
        }
        Closer closer{fd};
        HistoryStateRecord r{};
        if (readState(fd, size, r) != 0) {
            listing.notices.push_back(badNotice(folder.pathOf(*it)));
            continue;
        }
        // Running is decided by whether the recorder's lock on byte 0 is held right now.
        listing.batches.push_back(summaryOf(*it, r, journal::rangeLocked(fd, kRecorderByte)));
    }
    return listing;
}

// ---- reading a batch for its undo ----

BatchUndoFile::BatchUndoFile() = default;

BatchUndoFile::~BatchUndoFile() {
    if (fd_ >= 0) ::close(fd_);
}

int BatchUndoFile::open(const std::string& folderPath, const std::string& name, BatchContent& content,
                        std::string& notice) {
    StateFolder folder;
    if (int err = folder.open(folderPath, false)) return err;
    path_ = folder.pathOf(name);
    int err = 0;
    std::uint64_t size = 0;
    fd_ = folder.openTrusted(name, O_RDWR, err, &size);
    if (fd_ < 0) {
        if (err == kUntrustedJournal) notice = untrustedNotice(path_);
        return err;
    }
    // The lock on the undo byte keeps two undos off one batch.
    if (journal::lockRange(fd_, F_WRLCK, false, kUndoByte, 1) != 0) return kBusyUndoing;
    // A batch whose recorder still holds byte 0 is still being written.
    if (journal::rangeLocked(fd_, kRecorderByte)) return EBUSY;
    HistoryStateRecord r{};
    if (readState(fd_, size, r) != 0) {
        notice = badNotice(path_);
        return kBadHistory;
    }
    content = BatchContent{};
    // false: the recorder lock was just found free, so Running cannot apply.
    content.summary = summaryOf(name, r, false);
    // Verification restarts the chain from batchId, as the recorder did.
    std::uint64_t chain = r.batchId;
    std::uint64_t files = 0;
    std::string payload;
    for (std::uint64_t at = kFirstBlock; at < r.committed;) {
        BlockHeader h{};
        std::uint64_t check = 0;
        // A block needs room for its header and check within committed, and the right magic. Its
        // payload must end before the check, and it cannot hold more files than payload bytes,
        // since each file record takes at least its type byte.
        const bool fits =
            r.committed - at >= sizeof h + sizeof check &&
            journal::readAll(fd_, reinterpret_cast<char*>(&h), sizeof h, at) == 0 && h.magic == kBlockMagic &&
            h.length <= r.committed - at - sizeof h - sizeof check && h.files <= h.length;
        if (!fits) {
            notice = badNotice(path_);
            return kBadHistory;
        }
        try {
            // h.length is bounded only by the file's size, so allocation may fail. That returns
            // ENOMEM, not a bad history.
            payload.resize(static_cast<std::size_t>(h.length));
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
        if (int readErr = journal::readAll(fd_, payload.data(), payload.size(), at + sizeof h)) return readErr;
        if (int readErr = journal::readAll(fd_, reinterpret_cast<char*>(&check), sizeof check, at + sizeof h + h.length))
            return readErr;
        // Parsing runs only on a payload whose check matched its place in the chain.
        if (check != blockCheck(chain, h, payload) || !parseBlock(payload, h.files, at == kFirstBlock, content)) {
            notice = badNotice(path_);
            return kBadHistory;
        }
        chain = check;
        files += h.files;
        at += sizeof h + h.length + sizeof check;
    }
    // The chain's end and the file count must equal the state record's, so a state record
    // describing other blocks is refused.
    if (chain != r.chain || files != r.files) {
        notice = badNotice(path_);
        return kBadHistory;
    }
    // Kept so that markHandled writes successors of exactly this record.
    state_ = std::make_unique<HistoryStateRecord>(r);
    return 0;
}

int BatchUndoFile::markHandled(std::uint64_t handled, bool done) {
    if (fd_ < 0 || !state_) return EBADF;
    HistoryStateRecord r = *state_;
    r.seq += 1;
    // Example: handled 12 of a 10-file batch stores 10.
    r.handled = std::min(handled, r.files);
    if (done) r.flags |= kUndone;
    r.check = stateCheck(r);
    // The next seq goes to the other slot. state_ changes only after the write succeeds, so a
    // failed write can be repeated from the same record.
    if (int err = journal::writeAll(fd_, {bytesOf(r)}, (r.seq % 2) * kStateSpacing, nullptr)) return err;
    *state_ = r;
    return 0;
}

// ---- texts ----

const char* batchKindText(BatchKind kind) {
    switch (kind) {
    case BatchKind::Insertion: return "加入内容";
    case BatchKind::Copy: return "复制文件";
    case BatchKind::Move: return "移动文件";
    case BatchKind::Rename: return "MP3更名";
    case BatchKind::Delete: return "删除文件";
    }
    // Any value outside the five kinds gets an empty text.
    return "";
}

std::string groupedCount(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Example: 1234567 gets commas at 4 and then 1, giving "1,234,567".
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string batchTimeText(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local {};
    ::localtime_r(&t, &local);
    char text[32];
    // Local time in a fixed 19-character form that fits the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string cannotRecordText(int error, const std::string& folder) {
    // An unsafe state folder gets its own text. Any other error is described by describeFailure
    // and followed by the folder.
    if (error == kUnsafeStateFolder)
        return "无法记录撤销信息：状态文件夹不归当前用户独有（属于其他用户，或其他用户可以写入）：" + folder;
    return "无法记录撤销信息：" + describeFailure(error) + "（" + folder + "）";
}

}  // namespace quorvel
