/*
 * Keeps a crash-safe journal for in-place insertions. Each process owns one journal file in a
 * state folder. JournalFile writes an entry (target identity, old size, text, saved bytes) at one
 * page in, then step records that alternate between two hashed slots. recoverInterruptedInsertions
 * reads journals left by stopped processes and uses apply to bring each target to exactly old or
 * new, or leaves it and renames the journal. JournalSession creates the process's journal, shares
 * a generation counter through a mapped page, and makes lockTarget hold off while another journal
 * has a pending entry for the same file.
 */
#include "Journal.h"

#include "FileFailure.h"
#include "InsertBytes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace quorvel {

namespace {

using detail::EntryKind;
using detail::EntryPlan;
using detail::IoHooks;
using detail::JournalFile;

constexpr std::uint64_t kRecordMagic = 0x51564a5253544550ULL;  // "QVJRSTEP"
constexpr std::uint64_t kEntryMagic = 0x51564a52454e5452ULL;   // "QVJRENTR"
constexpr std::uint64_t kPage = 4096;
// writeRecord picks the slot by seq parity, so the previous record survives while the next one is
// being written.
constexpr std::uint64_t kRecordSpacing = 512;  // two records, never in one sector
// The entry header starts on the second page, after the record area.
constexpr std::uint64_t kEntryOffset = kPage;
// A file written after a journal record carries a later time than the record; anything
// later than this past the journal's last write was written by someone else.
constexpr std::int64_t kClockSlackNs = 2'000'000'000;

constexpr const char* kJournalPrefix = "journal-";
constexpr const char* kKeptPrefix = "kept-";
// kept- marks a journal left alone during another process's run (not yet reported); recovery
// renames it to told- and reports it once.
constexpr const char* kToldPrefix = "told-";

// kDone closes the entry; kMoving records a large front move in progress; kText means only the
// text remains to be written.
enum Phase : std::uint32_t { kDone = 1, kMoving = 2, kText = 3 };

// Written raw at a fixed offset. serial ties a record to its entry, seq orders the two slots, and
// check covers every other field.
struct StepRecord {
    std::uint64_t magic;
    std::uint64_t serial;
    std::uint64_t seq;
    std::uint32_t phase;
    std::uint32_t unused;
    std::uint64_t cut;
    std::uint64_t end;
    std::uint64_t slotOffset;
    std::uint64_t slotLength;
    std::uint64_t check;
};

// Followed on disk by the path, text and saved bytes, in that order; begin sets growth to the text
// length.
struct EntryHeader {
    std::uint64_t magic;
    std::uint64_t serial;
    std::uint32_t kind;
    std::uint32_t unused;
    std::uint64_t dev;
    std::uint64_t ino;
    std::uint64_t oldSize;
    std::uint64_t offset;
    std::uint64_t chunk;
    std::uint64_t pathLength;
    std::uint64_t textLength;
    std::uint64_t savedLength;
    std::uint64_t growth;  // bytes the insertion adds
    std::uint64_t check;
};

// Detects a torn or stale record (after a power cut the pages of a write may land in any
// order); not a defence against tampering.
std::uint64_t hashBytes(std::uint64_t h, std::string_view s) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    std::size_t i = 0;
    // Four independent lanes keep the multiplier busy on the saved bytes of small files.
    std::uint64_t lanes[4] = {h, h ^ 1, h ^ 2, h ^ 3};
    for (; i + 32 <= s.size(); i += 32) {
        for (int l = 0; l < 4; ++l) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i + 8 * l, 8);
            lanes[l] = (lanes[l] ^ w) * kMul;
            lanes[l] ^= lanes[l] >> 31;
        }
    }
    for (int l = 0; l < 4; ++l) h = (h ^ lanes[l]) * kMul;
    // Bytes past the last full 32-byte block go through this single-lane loop. For a 40-byte
    // string, one block goes through the lanes, then one 8-byte word here, and there is no tail.
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    if (i < s.size()) std::memcpy(&tail, s.data() + i, s.size() - i);
    // The zero-padded tail is mixed with the length in the top byte, so strings that differ only
    // by trailing zero bytes hash differently.
    h = (h ^ tail ^ (static_cast<std::uint64_t>(s.size()) << 56)) * kMul;
    return h ^ (h >> 29);
}

template <typename T>
std::string_view bytesOf(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

// Takes a copy and zeroes check so the stored value does not feed its own hash; records and
// entries use different seeds (1 and 2).
std::uint64_t recordCheck(StepRecord r) {
    r.check = 0;
    return hashBytes(1, bytesOf(r));
}

std::uint64_t entryCheck(EntryHeader h, std::string_view path, std::string_view text, std::string_view saved) {
    h.check = 0;
    // Chaining header, path, text and saved bytes means a torn payload fails the check even when
    // the header landed whole.
    return hashBytes(hashBytes(hashBytes(hashBytes(2, bytesOf(h)), path), text), saved);
}

// roundUp(4250, 4096) gives 8192; an exact multiple stays as it is.
std::uint64_t roundUp(std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; }

// Open file description locks: per open file, released when the last descriptor of it
// closes, which a killed process's kernel does too.
int lockRange(int fd, short type, bool wait, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    // The waiting form blocks until granted; the other returns EAGAIN or EACCES at once. An
    // interrupted wait is retried. A length of 0 reaches to end of file, which lockWhole uses.
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int lockWhole(int fd, short type, bool wait) { return lockRange(fd, type, wait, 0, 0); }

// A journal's first byte is locked by its running owner for its whole life, its second
// byte by a process recovering it (taken first, then the first byte).
constexpr off_t kOwnerByte = 0;
constexpr off_t kRecovererByte = 1;

bool rangeLocked(int fd, off_t start) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    // An error from fcntl also counts as locked.
    return ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

// Creates the folder and any missing parent, each private to the user.
int makeFolder(const std::string& folder) {
    if (folder.empty()) return ENOENT;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Creates every prefix that ends before a '/', then the full path; "/a/b" tries "/a" and then
    // "/a/b". Existing parts are accepted through EEXIST.
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::int64_t nanos(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A journal read back from disk.
struct JournalState {
    bool entryValid = false;
    EntryHeader entry{};
    std::string path;
    std::string text;
    std::string saved;
    bool hasStep = false;  // the latest record belongs to the entry
    StepRecord step{};
    // One past the highest valid seq, so a resumed journal writes its next record into the slot
    // not holding the latest one.
    std::uint64_t nextSeq = 0;
};

// Record i sits at i times kRecordSpacing. A short read, wrong magic or bad check makes it
// invalid.
bool readRecords(int fd, StepRecord (&records)[2], bool (&valid)[2]) {
    for (int i = 0; i < 2; ++i) {
        valid[i] = detail::readAll(fd, reinterpret_cast<char*>(&records[i]), sizeof(StepRecord),
                                   static_cast<std::uint64_t>(i) * kRecordSpacing) == 0 &&
                   records[i].magic == kRecordMagic && records[i].check == recordCheck(records[i]);
    }
    return valid[0] || valid[1];
}

// Reads the records and the entry header; withPayload also reads path, text and saved bytes.
JournalState readJournal(int fd, bool withPayload) {
    JournalState state;
    StepRecord records[2];
    bool valid[2];
    // The result is not needed: with no valid record, nextSeq stays 0 and hasStep false.
    readRecords(fd, records, valid);
    for (int i = 0; i < 2; ++i)
        if (valid[i]) state.nextSeq = std::max(state.nextSeq, records[i].seq + 1);

    EntryHeader& h = state.entry;
    if (detail::readAll(fd, reinterpret_cast<char*>(&h), sizeof h, kEntryOffset) != 0 || h.magic != kEntryMagic)
        return state;
    constexpr std::uint64_t kSane = std::uint64_t{1} << 40;
    // Lengths are bounded before any string is resized from them, so garbage header bytes cannot
    // demand a huge allocation.
    if (h.pathLength > 65536 || h.textLength > kSane || h.savedLength > kSane) return state;
    for (int i = 0; i < 2; ++i) {
        // Of the records carrying this entry's serial, the one with the higher seq wins. Records
        // left from an earlier entry have an older serial and are ignored.
        if (valid[i] && records[i].serial == h.serial && (!state.hasStep || records[i].seq > state.step.seq)) {
            state.hasStep = true;
            state.step = records[i];
        }
    }
    // Here the check is not verified; entryValid only means header magic and sane lengths.
    if (!withPayload) {
        state.entryValid = true;
        return state;
    }
    state.path.resize(h.pathLength);
    state.text.resize(h.textLength);
    state.saved.resize(h.savedLength);
    std::uint64_t at = kEntryOffset + sizeof h;
    for (std::string* part : {&state.path, &state.text, &state.saved}) {
        if (detail::readAll(fd, part->data(), part->size(), at) != 0) return state;
        at += part->size();
    }
    state.entryValid = h.check == entryCheck(h, state.path, state.text, state.saved);
    return state;
}

// Slots start at the first page boundary after the payload. With a 104-byte header, a 20-byte
// path, 30 bytes of text and no saved bytes: 4096+104+50 = 4250, rounded up to 8192.
std::uint64_t slotBaseOf(const EntryHeader& h) {
    return roundUp(kEntryOffset + sizeof(EntryHeader) + h.pathLength + h.textLength + h.savedLength, kPage);
}

// An entry counts as pending from begin until a kDone record with its serial lands, so a new entry
// is pending before its first step.
bool pendingEntry(const JournalState& s) { return s.entryValid && !(s.hasStep && s.step.phase == kDone); }

std::string readEntryPath(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Falls back to the journal's own name, so the report still gets a line.
    if (fd < 0) return file;
    JournalState s = readJournal(fd, true);
    ::close(fd);
    return s.entryValid ? s.path : file;
}

// Finished and Undone remove the journal; LeftAlone renames it; Unfinished keeps it for the next
// start.
enum class Verdict { Finished, Undone, LeftAlone, Unfinished };

// Brings the entry's file to old or new, when it is still the file the entry was made for.
// waitForFile: wait while another process holds the file's lock; otherwise such a file is
// left for a later start (a program of someone else's may hold it for long).
Verdict apply(int journalFd, JournalState& s, IoHooks* hooks, bool waitForFile) {
    const EntryHeader& h = s.entry;
    // O_NONBLOCK keeps the open from blocking when the path now names a FIFO; the S_ISREG check
    // below rejects it.
    const int fd = ::open(s.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A vanished file or folder is left alone; any other open error is retried later.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Verdict::LeftAlone : Verdict::Unfinished;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Verdict::Unfinished;
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != h.dev ||
        static_cast<std::uint64_t>(st.st_ino) != h.ino)
        return Verdict::LeftAlone;
    // stat is taken again after the lock, since size and time read before it could be stale.
    if (lockWhole(fd, F_WRLCK, waitForFile) != 0) return Verdict::Unfinished;
    struct stat journalSt {};
    if (::fstat(fd, &st) != 0 || ::fstat(journalFd, &journalSt) != 0) return Verdict::Unfinished;

    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t grown = h.oldSize + h.growth;
    const bool moving = s.hasStep && (s.step.phase == kMoving || s.step.phase == kText);
    // During a large front move the file must already be at the grown size; otherwise any size
    // from old to grown fits. With oldSize 100 and growth 10, moving requires 110; otherwise 100
    // to 110 passes.
    const bool sizeFits = moving ? size == grown : size >= h.oldSize && size <= grown;
    // A target written well after the journal's last write was changed by someone else.
    if (!sizeFits || nanos(st.st_mtim) > nanos(journalSt.st_mtim) + kClockSlackNs) return Verdict::LeftAlone;

    JournalFile journal(journalFd);
    journal.setHooks(hooks);
    // Continues with the entry's serial and the next seq, so records written while finishing land
    // in the slot not holding the latest one.
    journal.resume(h.serial, s.nextSeq, slotBaseOf(h), h.chunk);
    EntryPlan plan;
    plan.kind = static_cast<EntryKind>(h.kind);
    plan.dev = static_cast<dev_t>(h.dev);
    plan.ino = static_cast<ino_t>(h.ino);
    plan.oldSize = h.oldSize;
    plan.offset = h.offset;
    plan.chunk = h.chunk;

    switch (plan.kind) {
    // With text "abc", a tail "ab" is a prefix, so the file is cut back to oldSize (Undone); "abc"
    // is Finished; "ax" is LeftAlone.
    case EntryKind::Append: {
        // Only the text's own bytes may follow the old end. A whole text stays (the append
        // was done); part of one is cut off.
        std::string tail(static_cast<std::size_t>(size - h.oldSize), '\0');
        if (detail::readAll(fd, tail.data(), tail.size(), h.oldSize) != 0) return Verdict::Unfinished;
        if (!std::string_view(s.text).starts_with(tail)) return Verdict::LeftAlone;
        if (tail.size() == s.text.size()) return Verdict::Finished;
        return detail::restoreLength(fd, h.oldSize) == 0 ? Verdict::Undone : Verdict::Unfinished;
    }
    // k counts leading bytes from offset that match text followed by saved. A file already grown
    // must match up to its end; otherwise the bytes after k must equal the saved bytes from k on.
    case EntryKind::SmallFront: {
        // A cut write leaves a prefix of the new bytes followed by the rest of the old ones;
        // anything else was written by someone else.
        std::string now(static_cast<std::size_t>(size - h.offset), '\0');
        if (detail::readAll(fd, now.data(), now.size(), h.offset) != 0) return Verdict::Unfinished;
        const std::string fresh = s.text + s.saved;
        std::size_t k = 0;
        while (k < now.size() && k < fresh.size() && now[k] == fresh[k]) ++k;
        const std::string_view oldRest = std::string_view(s.saved).substr(std::min(k, s.saved.size()));
        const bool cut = size > h.oldSize ? k == now.size() : std::string_view(now).substr(k) == oldRest;
        if (!cut) return Verdict::LeftAlone;
        if (k == fresh.size()) return Verdict::Finished;
        // With text "XY" and saved "abc", a file reading "Xbc" gives k=1 and rest "bc", which is a
        // cut write. Rewriting "XYabc" finishes it.
        return detail::writeAll(fd, {s.text, s.saved}, h.offset, hooks) == 0 ? Verdict::Finished : Verdict::Unfinished;
    }
    case EntryKind::LargeFront:
        // With no move or text record yet, the old bytes are still in place, and the file is cut
        // back to its old length.
        if (!moving)
            return detail::restoreLength(fd, h.oldSize) == 0 ? Verdict::Undone : Verdict::Unfinished;
        if (s.step.phase == kText)
            return detail::finishFront(journal, fd, plan, s.text, h.offset, h.offset, 0) == 0 ? Verdict::Finished
                                                                                             : Verdict::Unfinished;
        // Carries on from the cut, end and slot offset of the latest move record.
        return detail::finishFront(journal, fd, plan, s.text, s.step.cut, s.step.end, s.step.slotOffset) == 0
                   ? Verdict::Finished
                   : Verdict::Unfinished;
    }
    // A kind value outside the three handled leaves the file alone.
    return Verdict::LeftAlone;
}

}  // namespace

std::string RecoveryReport::message() const {
    // An empty message means nothing was recovered. Each non-empty list adds its title and one
    // path per line, and the left-alone title names the folder where those journals stay.
    if (finished.empty() && undone.empty() && leftAlone.empty() && unfinished.empty()) return {};
    std::string text = "上次加入内容时程序被中断。";
    const auto list = [&text](const char* title, const std::vector<std::string>& paths) {
        if (paths.empty()) return;
        text += "\n";
        text += title;
        for (const std::string& p : paths) text += "\n" + p;
    };
    list("以下文件已完成加入：", finished);
    list("以下文件已恢复原样：", undone);
    if (!leftAlone.empty()) {
        const std::string title =
            "以下文件在中断后被其他程序改动或已不存在，未作处理（恢复日志保留在 " + folder + "）：";
        list(title.c_str(), leftAlone);
    }
    list("以下文件暂时无法处理，下次启动时再试：", unfinished);
    return text;
}

// QUORVEL_STATE_DIR wins when non-empty. XDG_STATE_HOME is used only when absolute, then HOME. An
// empty result makes recovery a no-op and makeFolder return ENOENT.
std::string journalFolder() {
    if (const char* dir = std::getenv("QUORVEL_STATE_DIR"); dir && *dir) return dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return std::string(state) + "/quorvel";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/quorvel";
    return {};
}

RecoveryReport recoverInterruptedInsertions() { return recoverInterruptedInsertions(journalFolder()); }

RecoveryReport recoverInterruptedInsertions(const std::string& folder) {
    RecoveryReport report;
    report.folder = folder;
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (dir == nullptr) return report;
    std::vector<std::string> journals, kept;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.starts_with(kJournalPrefix)) journals.emplace_back(name);
        if (name.starts_with(kKeptPrefix)) kept.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(journals.begin(), journals.end());
    std::sort(kept.begin(), kept.end());
    // Nothing waits here: a journal whose recoverer or running owner holds its bytes is skipped.
    // Files left alone go to told- and are reported.
    for (const std::string& name : journals) detail::recoverJournal(folder, name, false, true, report);
    // Entries kept while another process ran: told now, once.
    for (const std::string& name : kept) {
        const std::string from = folder + "/" + name;
        const std::string to = folder + "/" + kToldPrefix + name.substr(std::strlen(kKeptPrefix));
        // Only one caller's rename of the same kept file can succeed, so each is reported once.
        if (::rename(from.c_str(), to.c_str()) == 0) report.leftAlone.push_back(readEntryPath(to));
    }
    return report;
}

namespace detail {

// Writes up to four non-empty pieces with one positioned vectored write. The hooks let tests count
// writes, run a change at a chosen write, fake an errno, or stop the process after part of a
// write.
int writeAll(int fd, std::initializer_list<std::string_view> pieces, std::uint64_t offset, IoHooks* hooks) {
    iovec vec[4];
    int count = 0;
    std::size_t remaining = 0;
    for (std::string_view p : pieces) {
        if (p.empty() || count == 4) continue;
        vec[count++] = {const_cast<char*>(p.data()), p.size()};
        remaining += p.size();
    }
    bool killAfterWrite = false;
    if (hooks != nullptr) {
        const int number = hooks->writes++;
        if (number == hooks->changeAt && hooks->change) hooks->change(fd);
        // With failAll set, every write after failAt fails too.
        if (number == hooks->failAt || (hooks->failAll && hooks->failAt >= 0 && number > hooks->failAt))
            return hooks->failErrno;
        if (number == hooks->killAt) {
            // Only a prefix reaches the file, as when the kernel stops a write between pages.
            std::size_t keep = std::min(hooks->killAfterBytes, remaining);
            for (int i = 0; i < count; ++i) {
                const std::size_t take = std::min(keep, vec[i].iov_len);
                vec[i].iov_len = take;
                keep -= take;
            }
            remaining = std::min(hooks->killAfterBytes, remaining);
            killAfterWrite = true;
        }
    }
    int err = 0;
    // pwritev may write less than asked; the consumed bytes are stepped over in the vectors and
    // the rest is written at the advanced offset. A zero-byte write ends the loop as EIO.
    for (int first = 0; remaining > 0;) {
        while (vec[first].iov_len == 0) ++first;
        const ssize_t put = ::pwritev(fd, vec + first, count - first, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (put == 0) {
            err = EIO;
            break;
        }
        auto done = static_cast<std::size_t>(put);
        offset += done;
        remaining -= done;
        for (int i = first; i < count && done > 0; ++i) {
            const std::size_t take = std::min(done, vec[i].iov_len);
            vec[i].iov_base = static_cast<char*>(vec[i].iov_base) + take;
            vec[i].iov_len -= take;
            done -= take;
        }
    }
    if (killAfterWrite) ::kill(::getpid(), SIGKILL);
    return err;
}

int readAll(int fd, char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // End of file before size bytes means the file is shorter than expected, reported as
        // kChangedMeanwhile.
        if (got == 0) return kChangedMeanwhile;
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return 0;
}

// Only grows: reserved_ remembers the largest size claimed so far. fallocate mode 0 both allocates
// blocks and extends the file.
int JournalFile::reserve(std::uint64_t bytes) {
    if (bytes <= reserved_) return 0;
    int rc;
    while ((rc = ::fallocate(fd_, 0, 0, static_cast<off_t>(bytes))) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
        // Without fallocate the room is claimed by writing zeros.
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return errno;
        // Zeros go out in 64 KiB pieces from the current end up to the requested size.
        const std::vector<char> zeros(kPage * 16);
        for (auto at = static_cast<std::uint64_t>(st.st_size); at < bytes;) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - at, zeros.size()));
            if (int err = writeAll(fd_, {std::string_view(zeros.data(), piece)}, at, nullptr)) return err;
            at += piece;
        }
    }
    reserved_ = bytes;
    return 0;
}

int JournalFile::begin(const EntryPlan& plan, std::string_view path, std::string_view text, std::string_view saved) {
    EntryHeader h{};
    h.magic = kEntryMagic;
    // Each entry gets a fresh serial, so records of the previous entry in this journal no longer
    // count for it.
    h.serial = ++serial_;
    h.kind = static_cast<std::uint32_t>(plan.kind);
    h.dev = static_cast<std::uint64_t>(plan.dev);
    h.ino = static_cast<std::uint64_t>(plan.ino);
    h.oldSize = plan.oldSize;
    h.offset = plan.offset;
    h.chunk = plan.chunk;
    h.pathLength = path.size();
    h.textLength = text.size();
    h.savedLength = saved.size();
    h.growth = text.size();
    h.check = entryCheck(h, path, text, saved);
    slotBase_ = slotBaseOf(h);
    chunk_ = plan.chunk;
    // A large front move needs two chunk-sized slots after slotBase; the other kinds need no room
    // past the payload.
    if (int err = reserve(plan.kind == EntryKind::LargeFront ? slotBase_ + 2 * chunk_ : slotBase_)) return err;
    if (int err = writeAll(fd_, {bytesOf(h), path, text, saved}, kEntryOffset, hooks_)) return err;
    // The entry is made durable before the caller touches the target.
    return durable_ && ::fdatasync(fd_) != 0 ? errno : 0;
}

int JournalFile::writeRecord(std::uint32_t phase, std::uint64_t cut, std::uint64_t end, std::uint64_t slotOffset,
                             std::uint64_t slotLength) {
    StepRecord r{};
    r.magic = kRecordMagic;
    r.serial = serial_;
    r.seq = seq_;
    r.phase = phase;
    r.cut = cut;
    r.end = end;
    r.slotOffset = slotOffset;
    r.slotLength = slotLength;
    r.check = recordCheck(r);
    // seq advances only after a complete write, so a failed record is retried into the same slot.
    if (int err = writeAll(fd_, {bytesOf(r)}, (seq_ % 2) * kRecordSpacing, hooks_)) return err;
    ++seq_;
    return durable_ && ::fdatasync(fd_) != 0 ? errno : 0;
}

int JournalFile::step(std::uint64_t cut, std::uint64_t end, std::string_view overlap) {
    // The slot of the record before stays intact until this record is complete.
    const std::uint64_t slot = slotBase_ + (seq_ % 2) * chunk_;
    if (!overlap.empty())
        if (int err = writeAll(fd_, {overlap}, slot, hooks_)) return err;
    return writeRecord(kMoving, cut, end, slot, overlap.size());
}

int JournalFile::textStep() { return writeRecord(kText, 0, 0, 0, 0); }

int JournalFile::done() { return writeRecord(kDone, 0, 0, 0, 0); }

void recoverJournal(const std::string& folder, const std::string& name, bool wait, bool tellNow,
                    RecoveryReport& report, IoHooks* hooks) {
    const std::string file = folder + "/" + name;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A journal we may not write (a read-only state folder) cannot be applied now; the
        // user still hears that its file is half done.
        if (errno == EROFS || errno == EACCES || errno == EPERM) {
            const int readOnly = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (readOnly < 0) return;
            const JournalState s = readJournal(readOnly, true);
            if (pendingEntry(s) && !rangeLocked(readOnly, kOwnerByte)) report.unfinished.push_back(s.path);
            ::close(readOnly);
        }
        return;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Another process may be recovering it; its owner may still be running.
    if (lockRange(fd, F_WRLCK, wait, kRecovererByte, 1) != 0) return;
    // The recoverer byte is taken first, with an optional wait; the owner byte is only tried. If
    // it is held, the owner is still running and its journal is not touched.
    if (lockRange(fd, F_WRLCK, false, kOwnerByte, 1) != 0) return;
    struct stat st {};
    // No links left means another recoverer already removed this journal after it was opened here.
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) return;
    JournalState s = readJournal(fd, true);
    if (!pendingEntry(s)) {
        // Ended idle, or stopped before its entry was complete (the file was not touched yet).
        ::unlink(file.c_str());
        return;
    }
    switch (apply(fd, s, hooks, wait)) {
    case Verdict::Finished:
        report.finished.push_back(s.path);
        ::unlink(file.c_str());
        break;
    case Verdict::Undone:
        report.undone.push_back(s.path);
        ::unlink(file.c_str());
        break;
    case Verdict::LeftAlone: {
        // When tellNow is false the journal becomes kept- without a report; a later start renames
        // it to told- and reports it.
        const std::string to = folder + "/" + (tellNow ? kToldPrefix : kKeptPrefix) + name;
        if (::rename(file.c_str(), to.c_str()) == 0 && tellNow) report.leftAlone.push_back(s.path);
        break;
    }
    case Verdict::Unfinished:
        report.unfinished.push_back(s.path);
        break;
    }
}

JournalSession::JournalSession(std::string folder) : folder_(std::move(folder)) {}

// The process ended idle, so its journal is removed and other processes are told to rescan.
JournalSession::~JournalSession() {
    if (fd_ >= 0) {
        ::unlink((folder_ + "/" + name_).c_str());
        ::close(fd_);
        bumpGeneration();
    }
    if (generation_ != nullptr) ::munmap(generation_, kPage);
}

// Runs once per session. It makes the folder, maps the generation page shared by every process,
// then creates a uniquely named journal from pid, a counter and the clock. After 100 name clashes
// it gives up with EEXIST.
int JournalSession::open() {
    if (journal_) return 0;
    if (int err = makeFolder(folder_)) return err;
    if (generation_ == nullptr) {
        const int fd = ::open((folder_ + "/generation").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return errno;
        // Real blocks, so that touching the mapped page never meets a full disk.
        int rc;
        while ((rc = ::fallocate(fd, 0, 0, static_cast<off_t>(kPage))) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (rc != 0 && (errno == EOPNOTSUPP || errno == ENOSYS) && ::fstat(fd, &st) == 0) {
            static const char zeros[kPage] = {};
            // Only the bytes missing up to one page are zero-filled.
            rc = st.st_size >= static_cast<off_t>(kPage)
                     ? 0
                     : writeAll(fd, {std::string_view(zeros + st.st_size, kPage - static_cast<std::uint64_t>(st.st_size))},
                                static_cast<std::uint64_t>(st.st_size), nullptr);
            // writeAll returns its error rather than leaving it in errno, so it is copied there
            // for the line below.
            if (rc != 0) errno = rc;
        }
        void* page = rc == 0 ? ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        const int err = rc != 0 ? errno : page == MAP_FAILED ? errno : 0;
        ::close(fd);
        if (err != 0) return err;
        generation_ = static_cast<std::uint64_t*>(page);
    }
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        name_ = std::string(kJournalPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(nanos(now)) + ".qj";
        const std::string file = folder_ + "/" + name_;
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        // A recovery may have found the new, empty file first and removed it.
        struct stat st {};
        // The owner byte is locked at once. A link count of 0 means a recovery saw the empty file
        // as not pending and removed it, so another name is tried.
        if (lockRange(fd, F_WRLCK, false, kOwnerByte, 1) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        auto journal = std::make_unique<JournalFile>(fd);
        // Two pages cover the record area and the page where the entry header goes.
        if (int err = journal->reserve(2 * kPage)) {
            ::unlink(file.c_str());
            ::close(fd);
            return err;
        }
        fd_ = fd;
        journal_ = std::move(journal);
        bumpGeneration();
        return 0;
    }
    return EEXIST;
}

void JournalSession::bumpGeneration() {
    // Tells running processes that the set of journals changed; shared by every process
    // through the mapped page, so reading it costs no system call.
    if (generation_ != nullptr) std::atomic_ref<std::uint64_t>(*generation_).fetch_add(1);
}

bool JournalSession::othersClear(dev_t dev, ino_t ino, bool rescan, std::string& blocking) {
    // This relies on open having mapped the generation page. The directory is rescanned only when
    // the counter moved or the caller asks.
    const std::uint64_t generation = std::atomic_ref<std::uint64_t>(*generation_).load();
    if (rescan || generation != seenGeneration_) {
        seenGeneration_ = generation;
        others_.clear();
        if (DIR* dir = ::opendir(folder_.c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                const std::string_view name = e->d_name;
                if (name.starts_with(kJournalPrefix) && name != name_) others_.emplace_back(name);
            }
            ::closedir(dir);
        }
    }
    for (const std::string& name : others_) {
        const int fd = ::open((folder_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        const JournalState s = readJournal(fd, false);
        // While we hold the file's lock no running process has it in hand: an entry for it
        // of a running owner is complete, one of a stopped owner may not be. The owner's
        // byte is asked first, so a recovery that starts in between still shows.
        const bool conflict = pendingEntry(s) && s.entry.dev == static_cast<std::uint64_t>(dev) &&
                              s.entry.ino == static_cast<std::uint64_t>(ino) &&
                              (!rangeLocked(fd, kOwnerByte) || rangeLocked(fd, kRecovererByte));
        ::close(fd);
        if (conflict) {
            blocking = name;
            return false;
        }
    }
    return true;
}

int JournalSession::lockTarget(int fd, dev_t dev, ino_t ino) {
    for (int round = 0;; ++round) {
        bool waited = false;
        // EAGAIN and EACCES mean another holder; the second call waits. A wait may have let
        // journals change, so the next check rescans.
        int err = lockWhole(fd, F_WRLCK, false);
        if (err == EAGAIN || err == EACCES) {
            waited = true;
            err = lockWhole(fd, F_WRLCK, true);
        }
        if (err != 0) return err;
        std::string blocking;
        if (othersClear(dev, ino, waited || round > 0, blocking)) return 0;
        // Never wait for anything while holding the file: its recoverer waits for it.
        (void)lockWhole(fd, F_UNLCK, false);
        RecoveryReport ignored;
        // Waits for any other recoverer and for the file. A file left alone here becomes kept-, to
        // be reported at a later start.
        recoverJournal(folder_, blocking, true, false, ignored);
        // Gives up with EBUSY once round passes 100.
        if (round > 100) return EBUSY;
    }
}

// Closes the journal without removing it, which frees the owner byte so a later recovery can apply
// it. fd_ becomes -1, so the destructor no longer removes or closes it.
void JournalSession::handOff() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    handedOff_ = name_;
    journal_.reset();
    bumpGeneration();
}

namespace {
// The session is created on first use. Resetting it runs the destructor, which removes an idle
// journal before a new folder takes effect.
std::string gFolder;
std::unique_ptr<JournalSession> gSession;
}  // namespace

JournalSession& processJournal() {
    if (!gSession) gSession = std::make_unique<JournalSession>(gFolder.empty() ? journalFolder() : gFolder);
    return *gSession;
}

}  // namespace detail

void setJournalFolder(const std::string& folder) {
    detail::gSession.reset();
    detail::gFolder = folder;
}

// Ends the session now, removing its journal if it was not handed off.
void closeProcessJournal() { detail::gSession.reset(); }

}  // namespace quorvel
