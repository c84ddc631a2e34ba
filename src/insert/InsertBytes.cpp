#include "InsertBytes.h"

#include "FileFailure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <csignal>
#include <limits>
#include <memory>
#include <vector>

namespace quorvel {

namespace detail {

namespace {

constexpr std::uint64_t kReadAheadBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kMaxFileLength = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// A file write, forced to the disk when the journal is.
int writeFile(JournalFile& journal, int fd, std::initializer_list<std::string_view> pieces, std::uint64_t offset) {
    if (int err = writeAll(fd, pieces, offset, journal.hooks())) return err;
    return journal.durable() && ::fdatasync(fd) != 0 ? errno : 0;
}

int fileSize(int fd, std::uint64_t& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    out = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

// The file still has the length the plan was made for: another program that ignores our
// lock may have grown or cut it since, and bytes it appended must not be overwritten.
int stillOfLength(int fd, std::uint64_t length) {
    std::uint64_t now = 0;
    if (int err = fileSize(fd, now)) return err;
    return now == length ? 0 : kChangedMeanwhile;
}

// The entry is closed on a file left as it was.
MoveOutcome untouched(JournalFile& journal, int err) { return journal.done() == 0 ? MoveOutcome{err} : MoveOutcome{err, true}; }

// Grows the file to length + extra and allocates the holes from offset on, so that on
// file systems that overwrite in place a full disk shows here, before anything moves.
// Where fallocate is missing the new part is written as zeros. On failure the file is cut
// back to length.
int grow(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t extra, const MoveTuning& tuning) {
    if (tuning.preallocate) {
        int rc;
        while ((rc = ::fallocate(fd, 0, static_cast<off_t>(offset), static_cast<off_t>(length + extra - offset))) != 0 &&
               errno == EINTR) {
        }
        if (rc == 0) {
            std::uint64_t now = 0;
            if (fileSize(fd, now) == 0 && now == length + extra) return 0;
        } else if (errno != EOPNOTSUPP && errno != ENOSYS) {
            const int err = errno;
            (void)restoreLength(fd, length);
            return err;
        }
    }
    const std::vector<char> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(extra, tuning.chunkBytes)));
    for (std::uint64_t done = 0; done < extra;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(extra - done, zeros.size()));
        if (int err = writeAll(fd, {std::string_view(zeros.data(), piece)}, length + done, tuning.hooks)) {
            (void)restoreLength(fd, length);
            return err;
        }
        done += piece;
    }
    return 0;
}

// Moves the bytes [offset, cut) back by text.size(), from the top down, each piece saved
// in the journal first where it overwrites bytes not yet moved; then writes the text.
// above: the checksum of the moved bytes right above cut (none when cut is the old end).
int moveDownAndWriteText(JournalFile& journal, int fd, std::uint64_t offset, std::uint64_t cut, std::string_view text,
                         std::size_t chunk, ContentCheck above) {
    const std::uint64_t shift = text.size();
    auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    std::uint64_t advisedFrom = cut;
    for (std::uint64_t end = cut; end > offset;) {
        const std::uint64_t start = end - std::min<std::uint64_t>(chunk, end - offset);
        // The kernel reads ahead only forwards: ask for the stretch below in good time.
        if (advisedFrom > offset && start < advisedFrom + kReadAheadBytes / 2) {
            const std::uint64_t from = advisedFrom - std::min(kReadAheadBytes, advisedFrom - offset);
            ::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(advisedFrom - from), POSIX_FADV_WILLNEED);
            advisedFrom = from;
        }
        const auto len = static_cast<std::size_t>(end - start);
        if (int err = readAll(fd, buffer.get(), len, start)) return err;
        // Old bytes [start + shift, end) are overwritten before they reach their place.
        const std::string_view overlap =
            len > shift ? std::string_view(buffer.get() + shift, len - static_cast<std::size_t>(shift)) : std::string_view{};
        // What a recovery reads back from the file at start, and finds moved above end.
        const ContentCheck head =
            checkOf(std::string_view(buffer.get(), static_cast<std::size_t>(std::min({kCheckBytes, shift, std::uint64_t{len}}))));
        if (int err = journal.step(start, end, overlap, head, above)) return err;
        above = checkOf(std::string_view(buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBytes, len))));
        if (int err = writeFile(journal, fd, {std::string_view(buffer.get(), len)}, start + shift)) return err;
        end = start;
    }
    if (int err = journal.textStep()) return err;
    return writeFile(journal, fd, {text}, offset);
}

// The checksum of size bytes at offset: from the bytes in hand when they hold them, else read.
int checkAt(int fd, std::uint64_t offset, std::uint64_t size, std::string_view whole, ContentCheck& out) {
    if (offset + size <= whole.size()) {
        out = checkOf(whole.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
        return 0;
    }
    char bytes[kCheckBytes];
    if (int err = readAll(fd, bytes, static_cast<std::size_t>(size), offset)) return err;
    out = checkOf(std::string_view(bytes, static_cast<std::size_t>(size)));
    return 0;
}

// The checksums the entry carries, so that a recovery acts only on the bytes it left.
int planChecks(int fd, EntryPlan& plan, std::string_view whole) {
    const std::uint64_t lead = std::min(kCheckBytes, plan.offset);
    if (int err = checkAt(fd, plan.offset - lead, lead, whole, plan.lead)) return err;
    if (plan.kind != EntryKind::LargeFront) return 0;
    const std::uint64_t moved = std::min(kCheckBytes, plan.oldSize - plan.offset);
    if (int err = checkAt(fd, plan.offset, moved, whole, plan.head)) return err;
    return checkAt(fd, plan.oldSize - moved, moved, whole, plan.tail);
}

// A small moved part, read whole: saved with the entry, then text and part written at
// once. Recovery writes both again from the journal.
MoveOutcome insertSmall(JournalFile& journal, int fd, const EntryPlan& plan, const std::string& path,
                        std::string_view text, std::string_view whole) {
    const auto moved = static_cast<std::size_t>(plan.oldSize - plan.offset);
    std::unique_ptr<char[]> buffer;
    std::string_view saved;
    if (whole.size() == plan.oldSize) {
        saved = whole.substr(static_cast<std::size_t>(plan.offset));
    } else {
        buffer = std::make_unique_for_overwrite<char[]>(moved);
        if (int err = readAll(fd, buffer.get(), moved, plan.offset)) return {err};
        saved = std::string_view(buffer.get(), moved);
    }
    if (journal.begin(plan, path, text, saved) != 0) return {kNoRoomForJournal};
    if (int err = stillOfLength(fd, plan.oldSize)) return untouched(journal, err);
    if (int err = writeFile(journal, fd, {text, saved}, plan.offset)) {
        // Put the saved part back and cut off what grew (a full disk, a size limit).
        const bool restored =
            writeAll(fd, {saved}, plan.offset, journal.hooks()) == 0 && restoreLength(fd, plan.oldSize) == 0;
        if (restored && journal.done() == 0) return {err};
        return {err, true};
    }
    return {};
}

MoveOutcome insertLarge(JournalFile& journal, int fd, const EntryPlan& plan, const std::string& path,
                        std::string_view text, const MoveTuning& tuning) {
    if (journal.begin(plan, path, text, {}) != 0) return {kNoRoomForJournal};
    if (int err = stillOfLength(fd, plan.oldSize)) return untouched(journal, err);
    if (int err = grow(fd, plan.offset, plan.oldSize, text.size(), tuning)) {
        // Only grown so far, and cut back: the entry is done with the file as it was.
        if (journal.done() == 0) return {err};
        return {err, true};
    }
    if (int err = moveDownAndWriteText(journal, fd, plan.offset, plan.oldSize, text, plan.chunk, {})) return {err, true};
    return {};
}

MoveOutcome append(JournalFile& journal, int fd, const EntryPlan& plan, const std::string& path,
                   std::string_view text) {
    if (journal.begin(plan, path, text, {}) != 0) return {kNoRoomForJournal};
    if (int err = stillOfLength(fd, plan.oldSize)) return untouched(journal, err);
    if (int err = writeFile(journal, fd, {text}, plan.oldSize)) {
        if (restoreLength(fd, plan.oldSize) == 0 && journal.done() == 0) return {err};
        return {err, true};
    }
    return {};
}

}  // namespace

int restoreLength(int fd, std::uint64_t length) {
    std::uint64_t now = 0;
    if (int err = fileSize(fd, now)) return err;
    if (now == length) return 0;
    while (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

MoveOutcome insertBytesAt(JournalFile& journal, int fd, EntryPlan plan, const std::string& path,
                          std::string_view bytes, const MoveTuning& tuning, std::string_view whole) {
    if (plan.offset > plan.oldSize) return {EINVAL};
    if (bytes.empty()) return {};
    if (bytes.size() > kMaxFileLength - plan.oldSize) return {EFBIG};
    journal.setHooks(tuning.hooks);
    journal.setDurable(tuning.durable);
    plan.chunk = std::max<std::size_t>(tuning.chunkBytes, 1);
    plan.kind = plan.offset == plan.oldSize               ? EntryKind::Append
                : plan.oldSize - plan.offset <= plan.chunk ? EntryKind::SmallFront
                                                           : EntryKind::LargeFront;
    if (whole.size() != plan.oldSize) whole = {};
    MoveOutcome outcome;
    if (int err = planChecks(fd, plan, whole)) {
        outcome.error = err;
    } else if (plan.kind == EntryKind::Append) {
        outcome = append(journal, fd, plan, path, bytes);
    } else if (plan.kind == EntryKind::SmallFront) {
        outcome = insertSmall(journal, fd, plan, path, bytes, whole);
    } else {
        outcome = insertLarge(journal, fd, plan, path, bytes, tuning);
    }
    if (outcome.error == 0 && plan.kind == EntryKind::LargeFront) {
        // Another program that ignores the lock may have cut or grown the file during the
        // long move.
        outcome.error = stillOfLength(fd, plan.oldSize + bytes.size());
        // Written before the file's lock is let go: from then on the file is others' again.
        // A one-write entry needs no such mark: the recovery tells a finished write by
        // the content, and a running owner's entry is never taken for a stopped one.
        if (journal.done() != 0) outcome = {outcome.error == 0 ? kNoRoomForJournal : outcome.error, true};
    } else if (outcome.error == kChangedMeanwhile && outcome.unfinished) {
        // The other program's change wins; nothing of ours can be put back over it.
        if (journal.done() == 0) outcome.unfinished = false;
    }
    journal.setHooks(nullptr);
    journal.setDurable(false);
    return outcome;
}

int finishFront(JournalFile& journal, int fd, const EntryPlan& plan, std::string_view text, std::uint64_t cut,
                std::uint64_t end, std::uint64_t slotOffset) {
    const std::uint64_t shift = text.size();
    ContentCheck above;
    if (end > cut) {
        // Redo the interrupted piece: its head is still in place, the rest in the slot.
        const auto len = static_cast<std::size_t>(end - cut);
        auto buffer = std::make_unique_for_overwrite<char[]>(len);
        const auto head = static_cast<std::size_t>(std::min<std::uint64_t>(shift, len));
        if (int err = readAll(fd, buffer.get(), head, cut)) return err;
        if (len > head)
            if (int err = readAll(journal.fd(), buffer.get() + head, len - head, slotOffset)) return err;
        if (int err = writeAll(fd, {std::string_view(buffer.get(), len)}, cut + shift, journal.hooks())) return err;
        above = checkOf(std::string_view(buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBytes, len))));
    }
    return moveDownAndWriteText(journal, fd, plan.offset, cut, text,
                                static_cast<std::size_t>(std::max<std::uint64_t>(plan.chunk, 1)), above);
}

}  // namespace detail

void ignoreFileSizeLimitSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace quorvel
