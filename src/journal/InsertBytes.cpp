#include "InsertBytes.h"

#include "FileFailure.h"
#include "FileOps.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <cerrno>
#include <csignal>
#include <limits>
#include <memory>
#include <vector>

namespace quorvel {

namespace journal {

namespace {

constexpr std::uint64_t kReadAheadBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kMaxFileLength = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// A file write, forced to the disk when the journal is.
int writeFile(JournalFile& journal, int fd, std::initializer_list<std::string_view> pieces, std::uint64_t offset) {
    if (int err = writeAll(fd, pieces, offset, journal.hooks())) return err;
    return journal.durable() ? fileio::syncData(fd) : 0;
}

int fileSize(int fd, std::uint64_t& out) { return fileio::sizeOf(fd, out); }

// The entry is closed on a file left as it was.
MoveOutcome untouched(JournalFile& journal, int err) { return journal.done() == 0 ? MoveOutcome{err} : MoveOutcome{err, true}; }

// Takes back the written bytes of a growth that landed at landing, when they still end the
// file (nothing of another program's follows them), and closes the entry on the file as it
// was. Otherwise they stay, and so does the entry, for the recovery to judge.
MoveOutcome retreat(JournalFile& journal, int fd, std::uint64_t landing, std::uint64_t written, int err) {
    std::uint64_t now = 0;
    if (written > 0 && (fileSize(fd, now) != 0 || now != landing + written || restoreLength(fd, landing) != 0))
        return {err, true};
    return untouched(journal, err);
}

// Allocates the blocks the move will write, holes included, without changing the length,
// so that on file systems that overwrite in place a full disk shows before anything moves.
int allocate(int fd, std::uint64_t offset, std::uint64_t end) {
    const int err = fileio::allocate(fd, FALLOC_FL_KEEP_SIZE, offset, end - offset);
    return err == EOPNOTSUPP ? 0 : err;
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
            fileio::willRead(fd, from, advisedFrom - from);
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

// The growth of a front insertion is appended (another program's appended bytes are never
// overwritten, and come to lie before the growth), and where it landed is recorded at once:
// the bytes that move end there.
struct Growth {
    std::uint64_t landing = 0;
    bool ok = true;
    MoveOutcome failed;
};

Growth appendGrowth(JournalFile& journal, int fd, std::initializer_list<std::string_view> pieces) {
    Growth g;
    std::uint64_t written = 0;
    if (int err = appendAll(fd, pieces, journal.hooks(), g.landing, written)) {
        g.ok = false;
        g.failed = retreat(journal, fd, g.landing, written, err);
    } else if (journal.landed(g.landing) != 0) {
        g.ok = false;
        g.failed = retreat(journal, fd, g.landing, written, kNoRoomForJournal);
    }
    return g;
}

// Moves [offset, landing) back over the growth and writes the text.
MoveOutcome moveOver(JournalFile& journal, int fd, const EntryPlan& plan, std::uint64_t landing, std::string_view text,
                     const MoveTuning& tuning) {
    if (tuning.preallocate)
        if (int err = allocate(fd, plan.offset, landing + text.size()))
            return retreat(journal, fd, landing, text.size(), err);
    if (int err = moveDownAndWriteText(journal, fd, plan.offset, landing, text, plan.chunk, {})) return {err, true};
    MoveOutcome outcome;
    // Another program that ignores the lock may have grown or cut the file meanwhile.
    std::uint64_t now = 0;
    if (int err = fileSize(fd, now))
        outcome.error = err;
    else if (now < plan.offset + text.size())
        outcome.error = kChangedMeanwhile;
    else
        outcome.othersChanged = landing != plan.oldSize || now != landing + text.size();
    outcome.lengthBefore = landing;
    // Written before the file's lock is let go: from then on the file is others' again.
    if (journal.done() != 0) outcome = {outcome.error == 0 ? kNoRoomForJournal : outcome.error, true};
    return outcome;
}

// The new content from offset on is text + saved: its last text.size() bytes are the growth
// (tail), the rest is written over the old bytes (head).
struct SmallParts {
    std::string_view head[2];
    std::string_view tail[2];
};

SmallParts smallParts(std::string_view text, std::string_view saved) {
    SmallParts parts;
    const std::size_t m = saved.size();
    if (m <= text.size()) {
        parts.head[0] = text.substr(0, m);
        parts.tail[0] = text.substr(m);
        parts.tail[1] = saved;
    } else {
        parts.head[0] = text;
        parts.head[1] = saved.substr(0, m - text.size());
        parts.tail[0] = saved.substr(m - text.size());
    }
    return parts;
}

// A small run of bytes to move, read whole and saved with the entry. Once the growth landed where the
// file ended, one write within the old length finishes the file, and a recovery can write it
// again from the journal.
MoveOutcome insertSmall(JournalFile& journal, int fd, const EntryPlan& plan, const std::string& path,
                        std::string_view text, std::string_view whole, const MoveTuning& tuning) {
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
    const SmallParts parts = smallParts(text, saved);
    const Growth growth = appendGrowth(journal, fd, {parts.tail[0], parts.tail[1]});
    if (!growth.ok) return growth.failed;
    if (growth.landing < plan.oldSize) return retreat(journal, fd, growth.landing, text.size(), kChangedMeanwhile);
    if (growth.landing > plan.oldSize) {
        // Another program's bytes came first: they move too, in pieces.
        if (journal.reserveSlots() != 0) return retreat(journal, fd, growth.landing, text.size(), kNoRoomForJournal);
        return moveOver(journal, fd, plan, growth.landing, text, tuning);
    }
    if (int err = writeFile(journal, fd, {parts.head[0], parts.head[1]}, plan.offset)) {
        // Put the saved bytes back and cut off the growth (a full disk, a size limit).
        if (writeAll(fd, {saved}, plan.offset, journal.hooks()) != 0) return {err, true};
        return retreat(journal, fd, growth.landing, text.size(), err);
    }
    MoveOutcome outcome;
    outcome.lengthBefore = plan.oldSize;
    return outcome;
}

MoveOutcome insertLarge(JournalFile& journal, int fd, const EntryPlan& plan, const std::string& path,
                        std::string_view text, const MoveTuning& tuning) {
    if (journal.begin(plan, path, text, {}) != 0) return {kNoRoomForJournal};
    const Growth growth = appendGrowth(journal, fd, {text});
    if (!growth.ok) return growth.failed;
    if (growth.landing < plan.oldSize) return retreat(journal, fd, growth.landing, text.size(), kChangedMeanwhile);
    return moveOver(journal, fd, plan, growth.landing, text, tuning);
}

// The text lands at the end as it is at that instant: bytes another program appended
// before stay before it.
MoveOutcome append(JournalFile& journal, int fd, const EntryPlan& plan, const std::string& path,
                   std::string_view text) {
    if (journal.begin(plan, path, text, {}) != 0) return {kNoRoomForJournal};
    std::uint64_t landing = 0, written = 0;
    if (int err = appendAll(fd, {text}, journal.hooks(), landing, written))
        return retreat(journal, fd, landing, written, err);
    // The file holds the text whether or not this record reaches the journal; with it, a
    // recovery never cuts the file.
    (void)journal.landed(landing);
    MoveOutcome outcome;
    outcome.othersChanged = landing != plan.oldSize;
    outcome.lengthBefore = landing;
    return outcome;
}

// Moves the bytes [from, end) forward by shift, from the front on in pieces of at most chunk;
// before a piece's write overwrites bytes not yet moved ([cut, stop - shift)), they are saved
// in the journal with the progress. below: in, the check of the bytes moved last (none for
// the first piece); out, that of the last piece.
int moveUp(JournalFile& journal, int fd, std::uint64_t from, std::uint64_t end, std::uint64_t shift,
           std::size_t chunk, ContentCheck& below) {
    if (from >= end) return 0;
    auto buffer = std::make_unique_for_overwrite<char[]>(std::min<std::uint64_t>(chunk, end - from));
    for (std::uint64_t cut = from; cut < end;) {
        const std::uint64_t stop = cut + std::min<std::uint64_t>(chunk, end - cut);
        const auto len = static_cast<std::size_t>(stop - cut);
        if (int err = readAll(fd, buffer.get(), len, cut)) return err;
        const std::string_view overlap =
            len > shift ? std::string_view(buffer.get(), len - static_cast<std::size_t>(shift)) : std::string_view{};
        // What a recovery reads back from the file at the piece's end, untouched by its write.
        const auto back = static_cast<std::size_t>(std::min({kCheckBytes, shift, std::uint64_t{len}}));
        const ContentCheck head = checkOf(std::string_view(buffer.get() + len - back, back));
        if (int err = journal.step(cut, stop, overlap, head, below)) return err;
        const auto tail = static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBytes, len));
        below = checkOf(std::string_view(buffer.get() + len - tail, tail));
        if (int err = writeFile(journal, fd, {std::string_view(buffer.get(), len)}, cut - shift)) return err;
        cut = stop;
    }
    return 0;
}

// A removal that meets a file grown or cut by another program more often than this leaves
// the rest to a recovery.
constexpr int kMaxRemovalRounds = 64;

}  // namespace

int finishRemoval(JournalFile& journal, int fd, const EntryPlan& plan, std::uint64_t removed, std::uint64_t next,
                  std::uint64_t moveEnd, ContentCheck below, bool* othersChanged) {
    const auto chunk = static_cast<std::size_t>(std::max<std::uint64_t>(plan.chunk, 1));
    for (int round = 0;; ++round) {
        if (int err = moveUp(journal, fd, next, moveEnd, removed, chunk, below)) return err;
        std::uint64_t now = 0;
        if (int err = fileSize(fd, now)) return err;
        if (now == moveEnd) break;
        // Cut by someone else: what is left is theirs to judge.
        if (now < moveEnd) return kChangedMeanwhile;
        if (round == kMaxRemovalRounds) return EBUSY;
        // Another program appended meanwhile: its bytes move down with ours.
        if (int err = journal.reserveSlots()) return err;
        if (int err = journal.landed(now)) return err;
        if (othersChanged != nullptr) *othersChanged = true;
        next = moveEnd;
        moveEnd = now;
    }
    return restoreLength(fd, moveEnd - removed);
}

MoveOutcome removeBytesAt(JournalFile& journal, int fd, EntryPlan plan, const std::string& path,
                          std::string_view bytes, const MoveTuning& tuning, std::string_view whole) {
    if (plan.offset > plan.oldSize || bytes.size() > plan.oldSize - plan.offset) return {EINVAL};
    if (bytes.empty()) return {};
    journal.setHooks(tuning.hooks);
    journal.setDurable(tuning.durable);
    journal.setFormat(tuning.previousFormat ? 3 : static_cast<int>(kFormatVersion));
    plan.chunk = std::max<std::size_t>(tuning.chunkBytes, 1);
    const std::uint64_t n = bytes.size();
    const std::uint64_t moved = plan.oldSize - plan.offset - n;
    plan.kind = moved <= plan.chunk ? EntryKind::SmallRemoval : EntryKind::LargeRemoval;
    if (whole.size() != plan.oldSize - plan.offset) whole = {};
    MoveOutcome outcome;
    const auto finish = [&](int err) {
        // Another program cut the file under the move: what is left is its doing.
        if (err == kChangedMeanwhile) return untouched(journal, err);
        if (err != 0) return MoveOutcome{err, true};
        if (journal.done() != 0) return MoveOutcome{kNoRoomForJournal, true};
        return MoveOutcome{0, false, outcome.othersChanged};
    };
    std::unique_ptr<char[]> buffer;
    const std::uint64_t lead = std::min(kCheckBytes, plan.offset);
    if (int err = checkAt(fd, plan.offset - lead, lead, {}, plan.lead)) {
        outcome.error = err;
    } else if (plan.kind == EntryKind::SmallRemoval) {
        std::string_view saved;
        if (!whole.empty()) {
            saved = whole.substr(static_cast<std::size_t>(n));
        } else if (moved > 0) {
            buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(moved));
            if (int err = readAll(fd, buffer.get(), static_cast<std::size_t>(moved), plan.offset + n)) {
                outcome.error = err;
                saved = {};
            } else {
                saved = std::string_view(buffer.get(), static_cast<std::size_t>(moved));
            }
        }
        if (outcome.error == 0) {
            if (journal.begin(plan, path, bytes, saved) != 0) {
                outcome.error = kNoRoomForJournal;
            } else if (int err = writeFile(journal, fd, {saved}, plan.offset)) {
                // Put the removed bytes back over those already written (a full copy-on-write disk).
                outcome = writeAll(fd, {bytes, saved}, plan.offset, journal.hooks()) == 0 ? untouched(journal, err)
                                                                                          : MoveOutcome{err, true};
            } else {
                outcome = finish(finishRemoval(journal, fd, plan, n, plan.oldSize, plan.oldSize, {},
                                               &outcome.othersChanged));
            }
        }
    } else {
        const std::uint64_t m = std::min(kCheckBytes, moved);
        if (int err = checkAt(fd, plan.offset + n, m, {}, plan.head)) {
            outcome.error = err;
        } else if (int err2 = checkAt(fd, plan.oldSize - m, m, {}, plan.tail)) {
            outcome.error = err2;
        } else if (journal.begin(plan, path, bytes, {}) != 0) {
            outcome.error = kNoRoomForJournal;
        } else {
            outcome = finish(finishRemoval(journal, fd, plan, n, plan.offset + n, plan.oldSize, {},
                                           &outcome.othersChanged));
        }
    }
    journal.setHooks(nullptr);
    journal.setDurable(false);
    journal.setFormat(static_cast<int>(kFormatVersion));
    return outcome;
}

int restoreLength(int fd, std::uint64_t length) { return fileio::setLength(fd, length); }

MoveOutcome insertBytesAt(JournalFile& journal, int fd, EntryPlan plan, const std::string& path,
                          std::string_view bytes, const MoveTuning& tuning, std::string_view whole) {
    if (plan.offset > plan.oldSize) return {EINVAL};
    if (bytes.empty()) return {};
    if (bytes.size() > kMaxFileLength - plan.oldSize) return {EFBIG};
    journal.setHooks(tuning.hooks);
    journal.setDurable(tuning.durable);
    journal.setFormat(tuning.previousFormat ? 3 : static_cast<int>(kFormatVersion));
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
        outcome = insertSmall(journal, fd, plan, path, bytes, whole, tuning);
    } else {
        outcome = insertLarge(journal, fd, plan, path, bytes, tuning);
    }
    journal.setHooks(nullptr);
    journal.setDurable(false);
    journal.setFormat(static_cast<int>(kFormatVersion));
    return outcome;
}

int NewBytes::read(char* data, std::size_t size, std::uint64_t offset) const {
    if (image != nullptr) return image->read(data, size, offset);
    if (offset > bytes.size() || size > bytes.size() - offset) return kChangedMeanwhile;
    std::memcpy(data, bytes.data() + offset, size);
    return 0;
}

int finishRewrite(JournalFile& journal, int fd, const EntryPlan& plan, const NewBytes& source, std::uint64_t cut,
                  ContentCheck below) {
    const std::uint64_t n = source.length();
    const auto chunk = static_cast<std::size_t>(std::max<std::uint64_t>(plan.chunk, 1));
    auto buffer = std::make_unique_for_overwrite<char[]>(std::min<std::uint64_t>(chunk, std::max<std::uint64_t>(n - cut, 1)));
    // The last new bytes written, for the check each step carries of what lies below it.
    std::string last;
    if (below.length > 0) {
        last.resize(static_cast<std::size_t>(below.length));
        if (int err = source.read(last.data(), last.size(), cut - below.length)) return err;
    }
    while (cut < n) {
        const std::uint64_t end = cut + std::min<std::uint64_t>(chunk, n - cut);
        const auto len = static_cast<std::size_t>(end - cut);
        if (int err = source.read(buffer.get(), len, cut)) return err;
        ContentCheck above;
        if (const std::uint64_t past = plan.offset + end; past < plan.oldSize) {
            char old[kCheckBytes];
            const auto m = static_cast<std::size_t>(std::min(kCheckBytes, plan.oldSize - past));
            if (int err = readAll(fd, old, m, past)) return err;
            above = checkOf(std::string_view(old, m));
        }
        if (int err = journal.rewriteStep(cut, end, checkOf(last), above)) return err;
        if (int err = writeFile(journal, fd, {std::string_view(buffer.get(), len)}, plan.offset + cut)) return err;
        last.append(buffer.get(), len);
        if (last.size() > kCheckBytes) last.erase(0, last.size() - kCheckBytes);
        cut = end;
    }
    if (plan.offset + n < plan.oldSize)
        if (int err = journal.rewriteStep(n, n, checkOf(last), {})) return err;
    return restoreLength(fd, plan.offset + n);
}

MoveOutcome rewriteBytesAt(JournalFile& journal, int fd, EntryPlan plan, const std::string& path,
                           const NewBytes& bytes, const MoveTuning& tuning) {
    const std::uint64_t n = bytes.length();
    if (plan.offset >= plan.oldSize || n == 0) return {EINVAL};
    if (n > kMaxFileLength - plan.offset || (bytes.image == nullptr && n > kMaxTextBytes)) return {EFBIG};
    journal.setHooks(tuning.hooks);
    journal.setDurable(tuning.durable);
    journal.setFormat(tuning.previousFormat ? 3 : static_cast<int>(kFormatVersion));
    plan.chunk = std::max<std::size_t>(tuning.chunkBytes, 1);
    plan.kind = EntryKind::Rewrite;
    MoveOutcome outcome;
    const std::uint64_t lead = std::min(kCheckBytes, plan.offset);
    const std::uint64_t old = std::min(kCheckBytes, plan.oldSize - plan.offset);
    if (int err = checkAt(fd, plan.offset - lead, lead, {}, plan.lead)) {
        outcome.error = err;
    } else if (int err2 = checkAt(fd, plan.offset, old, {}, plan.head)) {
        outcome.error = err2;
    } else if (int err3 = checkAt(fd, plan.oldSize - old, old, {}, plan.tail)) {
        outcome.error = err3;
    } else if (journal.beginRewrite(plan, path, n, bytes.image != nullptr ? std::string_view{} : bytes.bytes,
                                    bytes.image != nullptr ? std::string_view(bytes.image->name()) : std::string_view{},
                                    bytes.image != nullptr ? bytes.image->hash() : 0) != 0) {
        outcome.error = kNoRoomForJournal;
    } else if (int err4 = tuning.preallocate && plan.offset + n > plan.oldSize
                              ? allocate(fd, plan.oldSize, plan.offset + n)
                              : 0) {
        outcome = untouched(journal, err4);
    } else if (int err5 = finishRewrite(journal, fd, plan, bytes, 0, {})) {
        outcome = {err5, true};
    } else if (journal.done() != 0) {
        outcome = {kNoRoomForJournal, true};
    } else {
        outcome.lengthBefore = plan.oldSize;
    }
    journal.setHooks(nullptr);
    journal.setDurable(false);
    journal.setFormat(static_cast<int>(kFormatVersion));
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

}  // namespace journal

void ignoreFileSizeLimitSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace quorvel
