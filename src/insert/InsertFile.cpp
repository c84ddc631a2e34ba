#include "InsertFile.h"

#include "FileFailure.h"
#include "FileOps.h"
#include "InsertBytes.h"
#include "Journal.h"
#include "TextEncoding.h"
#include "TextFit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quorvel {

using journal::checkOf;
using journal::EntryPlan;
using journal::JournalSession;
using journal::kCheckBytes;
using journal::kMoveChunkBytes;
using journal::MoveOutcome;
using journal::MoveTuning;
using journal::processJournal;
using journal::readAll;

namespace {

// Kernel file systems whose "files" are settings or views of the kernel: writing one
// changes the system, not a document.
bool isPseudoFileSystem(long type) {
    constexpr long kTypes[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0x62656570,  // configfs
        0x73636673,  // securityfs
        0xcafe4a11,  // bpf
        0x6165676c,  // pstore
        0xde5e81e4,  // efivarfs
        0x42494e4d,  // binfmt_misc
        0x65735543,  // fusectl
        0xf97cff8c,  // selinuxfs
        0x43415d53,  // smackfs
        0x7655821,   // resctrl
        0x6e736673,  // nsfs
    };
    for (const long t : kTypes)
        if (type == t) return true;
    return false;
}

constexpr long kBtrfs = 0x9123683e;
constexpr long kXfs = 0x58465342;

// The file-system type of the device last asked about: batches mostly stay on one.
int fileSystemType(int fd, dev_t dev, long& type) {
    static thread_local dev_t lastDev = 0;
    static thread_local bool lastKnown = false;
    static thread_local long lastType = 0;
    if (!lastKnown || lastDev != dev) {
        if (int err = fileio::fileSystemOf(fd, lastType)) return err;
        lastDev = dev;
        lastKnown = true;
    }
    type = lastType;
    return 0;
}

int checkFileSystem(int fd, dev_t dev) {
    long type = 0;
    if (int err = fileSystemType(fd, dev, type)) return err;
    return isPseudoFileSystem(type) ? kNotARealFile : 0;
}

// Margin beyond the rewritten bytes that a copy-on-write volume must have free.
constexpr std::uint64_t kCopyOnWriteMargin = std::uint64_t{64} << 20;

// On btrfs, and on XFS where the rewritten bytes share extents, every rewritten block needs
// new room: a full volume would stop the move part-way. Such a file is refused untouched
// unless the free space covers the bytes from offset to the new end and a margin.
int roomToRewrite(int fd, dev_t dev, std::uint64_t offset, std::uint64_t oldSize, std::uint64_t growth) {
    long type = 0;
    if (int err = fileSystemType(fd, dev, type)) return err;
    if (type != kBtrfs && type != kXfs) return 0;
    std::uint64_t free = 0;
    if (int err = fileio::freeBytesOf(fd, free)) return err;
    const std::uint64_t needed = oldSize - offset + growth + kCopyOnWriteMargin;
    if (free >= needed) return 0;
    if (type == kXfs && !fileio::sharesExtents(fd, offset, oldSize)) return 0;
    return ENOSPC;
}

// Our programs never change their working directory, so it is asked for once.
std::string absolutePath(const std::string& path) {
    if (path.starts_with('/')) return path;
    const std::string& cwd = fileio::workingFolder();
    return cwd.empty() ? path : cwd + "/" + path;
}

// The first size bytes of the file, fewer when it is shorter.
int readHead(int fd, char* head, std::size_t size, std::size_t& got) { return fileio::readUpTo(fd, head, size, 0, got); }

// An entry that could not be brought to old or new: left as a stopped process's and tried at
// once (a passing error); otherwise the next start, or the next change of this file, settles it.
RecoveryReport settleAtOnce(journal::JournalSession& session, int fd, journal::IoHooks* hooks) {
    session.handOff();
    (void)fileio::lockRange(fd, F_UNLCK, false, 0, 0);
    RecoveryReport report;
    journal::recoverJournal(session.folder(), session.lastHandedOff(), false, false, report, hooks);
    return report;
}

}  // namespace

int InsertTarget::close() { return fd_.close(); }

int openForInsertion(const std::string& path, InsertTarget& target) {
    (void)target.close();
    if (path.empty()) return ENOENT;
    if (path.find('\0') != std::string::npos) return EINVAL;
    // Devices are never opened: some act on open or close (a tape rewinds).
    fileio::Status before;
    if (int err = fileio::statusAt(fileio::kWorkingFolder, path, before, true)) return err;
    if (!before.isFile()) return before.isFolder() ? EISDIR : EINVAL;
    // Should the path change in between, O_NONBLOCK keeps a FIFO from waiting for a writer
    // and the check below turns it away.
    fileio::Fd fd;
    if (int err = fileio::openPath(path, O_RDWR | O_NONBLOCK, fd)) return err;
    // Who the file is, beyond its inode number, for a recovery that must find the very file.
    FileFacts facts;
    int err = factsOf(fd.get(), facts);
    if (err == 0 && !S_ISREG(facts.mode))
        err = S_ISDIR(facts.mode) ? EISDIR : EINVAL;
    else if (err == 0)
        err = checkFileSystem(fd.get(), static_cast<dev_t>(facts.identity.dev));
    // O_NONBLOCK stays: it changes nothing for a regular file.
    if (err != 0) return err;
    target.fd_ = std::move(fd);
    target.path_ = absolutePath(path);
    target.identity_ = facts.identity;
    return 0;
}

int insertIntoOpenFile(InsertTarget& target, FittedText& text, InsertPlacement placement, const MoveTuning& tuning,
                       InsertedSpan* span) {
    if (text.empty()) return 0;
    JournalSession& session = processJournal();
    if (const int err = session.open()) return err == kUnsafeStateFolder ? err : kNoRoomForJournal;
    const int fd = target.fd();
    if (int err = session.lockTarget(fd, target.device(), target.inode())) return err;

    // The head decides the text's fit: its mark alone, or its first kFitSampleBytes. A small
    // file is read whole at once for a front insertion, which also tells its length and
    // gives the bytes that move in one read. A longer one is asked for its length.
    const std::size_t sampleWant = text.settings().fitToFile ? kFitSampleBytes : std::size_t{4};
    const std::size_t want =
        placement == InsertPlacement::Front ? std::max(tuning.chunkBytes + 1, sampleWant) : sampleWant;
    if (session.buffer.size() < want) session.buffer.resize(want);
    char* const head = session.buffer.data();
    std::size_t got = 0;
    if (int err = readHead(fd, head, want, got)) return err;
    std::uint64_t size = got;
    if (got == want)
        if (int err = fileio::sizeOf(fd, size)) return err;
    const std::size_t sampled = std::min(got, sampleWant);
    const TextFit fit = fitFor(std::string_view(head, sampled), sampled < size, text.settings());
    const std::optional<std::string>& fitted = text.bytesFor(fit);
    if (!fitted) return kTextNotRepresentable;
    const std::string_view bytes = *fitted;
    const std::string_view whole = got < want ? std::string_view(head, got) : std::string_view{};

    EntryPlan plan;
    plan.identity = target.identity();
    plan.oldSize = size;
    plan.offset = placement == InsertPlacement::End ? plan.oldSize : markLength(fit.encoding);
    if (plan.offset > plan.oldSize) return kChangedMeanwhile;
    if (int err = roomToRewrite(fd, target.device(), plan.offset, plan.oldSize, bytes.size())) return err;

    const MoveOutcome outcome = insertBytesAt(session.journal(), fd, plan, target.path(), bytes, tuning, whole);
    if (outcome.unfinished) {
        // Neither old nor new: finished now, or by the next start.
        if (settleAtOnce(session, fd, tuning.hooks).finished.empty()) return outcome.error;
    } else if (outcome.error != 0) {
        return outcome.error;
    }
    if (span != nullptr) {
        span->bytes = bytes;
        span->offset = plan.offset;
        // A recovery that finished it leaves no landing to tell: the planned length.
        span->lengthBefore = outcome.unfinished ? plan.oldSize : outcome.lengthBefore;
        span->oldHead = {};
        if (placement == InsertPlacement::Front) {
            const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBytes, plan.oldSize - plan.offset));
            span->oldHead = checkOf(std::string_view(head + plan.offset, len));
        }
    }
    return outcome.othersChanged ? kDoneButChangedMeanwhile : 0;
}

int removeInsertion(const std::string& path, const FileIdentity& identity, const InsertedSpan& span, bool dryRun,
                    const MoveTuning& tuning) {
    InsertTarget target;
    if (int err = openForInsertion(path, target)) return err;
    if (!sameFile(identity, target.identity())) return kChangedSinceBatch;
    JournalSession* session = nullptr;
    if (!dryRun) {
        session = &processJournal();
        if (const int err = session->open()) return err == kUnsafeStateFolder ? err : kNoRoomForJournal;
        if (int err = session->lockTarget(target.fd(), target.device(), target.inode())) return err;
    }
    const int fd = target.fd();
    std::uint64_t size = 0;
    if (int err = fileio::sizeOf(fd, size)) return err;
    const std::uint64_t n = span.bytes.size();
    if (size == span.lengthBefore && span.offset <= size) {
        // Taken back already (an undo stopped before it could say so), or by hand.
        const std::uint64_t len = std::min(kCheckBytes, size - span.offset);
        char bytes[kCheckBytes];
        // Nothing followed the bytes (an end insertion): the length is all there is to go by.
        if (len == span.oldHead.length &&
            (len == 0 || (readAll(fd, bytes, static_cast<std::size_t>(len), span.offset) == 0 &&
                          checkOf(std::string_view(bytes, static_cast<std::size_t>(len))) == span.oldHead)))
            return kAlreadyAsBefore;
    }
    if (n == 0 || size != span.lengthBefore + n || span.offset > span.lengthBefore) return kChangedSinceBatch;
    // The bytes from the offset on, read whole when what moves fits in one piece.
    const std::uint64_t tailLength = size - span.offset;
    const bool small = tailLength - n <= tuning.chunkBytes;
    std::string_view whole;
    if (small) {
        if (session == nullptr) {
            static thread_local std::vector<char> dryBuffer;
            dryBuffer.resize(static_cast<std::size_t>(tailLength));
            if (int err = readAll(fd, dryBuffer.data(), dryBuffer.size(), span.offset)) return err;
            whole = std::string_view(dryBuffer.data(), dryBuffer.size());
        } else {
            if (session->buffer.size() < tailLength) session->buffer.resize(static_cast<std::size_t>(tailLength));
            if (int err = readAll(fd, session->buffer.data(), static_cast<std::size_t>(tailLength), span.offset))
                return err == kChangedMeanwhile ? kChangedSinceBatch : err;
            whole = std::string_view(session->buffer.data(), static_cast<std::size_t>(tailLength));
        }
        if (whole.substr(0, static_cast<std::size_t>(n)) != span.bytes) return kChangedSinceBatch;
    } else {
        std::vector<char> piece(std::min<std::uint64_t>(n, kMoveChunkBytes));
        for (std::uint64_t at = 0; at < n;) {
            const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), n - at));
            if (int err = readAll(fd, piece.data(), len, span.offset + at))
                return err == kChangedMeanwhile ? kChangedSinceBatch : err;
            if (std::string_view(piece.data(), len) != span.bytes.substr(static_cast<std::size_t>(at), len))
                return kChangedSinceBatch;
            at += len;
        }
    }
    if (session == nullptr) return 0;
    if (int err = roomToRewrite(fd, target.device(), span.offset, size - n, 0)) return err;

    EntryPlan plan;
    plan.identity = target.identity();
    plan.oldSize = size;
    plan.offset = span.offset;
    const MoveOutcome outcome = removeBytesAt(session->journal(), fd, plan, target.path(), span.bytes, tuning, whole);
    if (outcome.unfinished) return settleAtOnce(*session, fd, tuning.hooks).undoFinished.empty() ? outcome.error : 0;
    if (outcome.error != 0) return outcome.error;
    return outcome.othersChanged ? kUndoneButChangedMeanwhile : 0;
}

int insertIntoOpenFile(InsertTarget& target, std::string_view utf8Text, InsertPlacement placement,
                       const MoveTuning& tuning) {
    FittedText text(utf8Text, FitSettings{});
    return insertIntoOpenFile(target, text, placement, tuning);
}

int insertIntoOpenFile(InsertTarget& target, FittedText& text, InsertPlacement placement, InsertedSpan* span) {
    return insertIntoOpenFile(target, text, placement, journal::MoveTuning{}, span);
}

int removeInsertion(const std::string& path, const FileIdentity& identity, const InsertedSpan& span, bool dryRun) {
    return removeInsertion(path, identity, span, dryRun, journal::MoveTuning{});
}

int insertIntoOpenFile(InsertTarget& target, std::string_view utf8Text, InsertPlacement placement,
                       const FitSettings& settings) {
    FittedText text(utf8Text, settings);
    return insertIntoOpenFile(target, text, placement);
}

int insertIntoFile(const std::string& path, std::string_view utf8Text, InsertPlacement placement,
                   const FitSettings& settings) {
    InsertTarget target;
    if (int err = openForInsertion(path, target)) return err;
    const int err = insertIntoOpenFile(target, utf8Text, placement, settings);
    const int closeErr = target.close();
    return err != 0 ? err : closeErr;
}

int fitOfOpenFile(const InsertTarget& target, const FitSettings& settings, TextFit& fit) {
    std::string sample(kFitSampleBytes, '\0');
    std::size_t got = 0;
    if (int err = readHead(target.fd(), sample.data(), sample.size(), got)) return err;
    std::uint64_t size = got;
    if (got == sample.size())
        if (int err = fileio::sizeOf(target.fd(), size)) return err;
    fit = fitFor(std::string_view(sample.data(), got), got < size, settings);
    return 0;
}

}  // namespace quorvel
