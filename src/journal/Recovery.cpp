#include "Recovery.h"

#include "FileFailure.h"
#include "AfterImage.h"
#include "FileIdentity.h"
#include "FileOps.h"
#include "FolderJournals.h"
#include "InsertBytes.h"
#include "StateFolder.h"
#include "Temporaries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace quorvel {

namespace {

using journal::Fd;
using journal::ContentCheck;
using journal::EntryKind;
using journal::entryPathOf;
using journal::EntryPlan;
using journal::IoHooks;
using journal::JournalFile;
using journal::JournalState;

// A file written after a journal record carries a later time than the record; anything
// later than this past the journal's last write was written by someone else.
constexpr std::int64_t kClockSlackNs = 2'000'000'000;

int lockWhole(int fd, short type, bool wait) { return journal::lockRange(fd, type, wait, 0, 0); }

// The file at the entry's path is the one the entry was written for. A journal of the
// previous version knows only device and inode.
bool sameFile(const JournalState& s, const FileIdentity& now) {
    const FileIdentity& then = s.plan.identity;
    if (s.version < 2) return then.dev == now.dev && then.ino == now.ino;
    return quorvel::sameFile(then, now);
}

// 0 when the file holds the bytes of check at offset, 1 when not, else an errno.
int holds(int fd, std::uint64_t size, std::uint64_t offset, ContentCheck check) {
    if (check.length == 0) return 0;
    if (offset > size || check.length > size - offset || check.length > journal::kCheckBytes) return 1;
    char bytes[journal::kCheckBytes];
    if (int err = journal::readAll(fd, bytes, static_cast<std::size_t>(check.length), offset))
        return err == kChangedMeanwhile ? 1 : err;
    return journal::checkOf(std::string_view(bytes, static_cast<std::size_t>(check.length))) == check ? 0 : 1;
}

// The bytes the recovery expects where the insertion stopped are there: those before the
// offset, and for a chunked move those at both sides of the piece in hand and at both ends
// of what moves (where they are at this point of the move). 0, 1 (not there) or an errno.
int contentIntact(int fd, const JournalState& s, std::uint64_t size) {
    if (s.version < 2) return 0;
    const EntryPlan& p = s.plan;
    if (int r = holds(fd, size, p.offset - p.lead.length, p.lead)) return r;
    const std::uint64_t shift = s.growth;
    const std::uint64_t tailAt = p.oldSize - p.tail.length;
    // Only a chunked move carries checks of what moves; once a one-write insertion moves in
    // pieces, its steps carry them.
    if (!s.hasStep) {
        if (p.kind != EntryKind::LargeFront) return 0;
        if (int r = holds(fd, size, p.offset, p.head)) return r;
        return holds(fd, size, tailAt, p.tail);
    }
    if (s.step.phase == journal::kText) {
        if (int r = holds(fd, size, p.offset + shift, p.head)) return r;
        return holds(fd, size, tailAt + shift, p.tail);
    }
    const journal::StepState& st = s.step;
    if (int r = holds(fd, size, st.cut, st.head)) return r;
    if (int r = holds(fd, size, st.end + shift, st.above)) return r;
    if (p.offset + p.head.length <= st.cut + shift)
        if (int r = holds(fd, size, p.offset, p.head)) return r;
    if (st.end <= tailAt)
        if (int r = holds(fd, size, tailAt + shift, p.tail)) return r;
    return 0;
}

enum class Verdict { Finished, Undone, LeftAlone, Unfinished };

// The longest prefix of pattern that ends text (KMP over text with pattern's failure table).
// Throws std::bad_alloc for a pattern larger than this process can index now.
std::size_t longestPrefixEnding(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return 0;
    std::vector<std::uint32_t> fail(pattern.size(), 0);
    for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = fail[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        fail[i] = static_cast<std::uint32_t>(k);
    }
    std::size_t k = 0;
    for (const char c : text) {
        while (k > 0 && (k == pattern.size() || c != pattern[k])) k = fail[k - 1];
        if (c == pattern[k]) ++k;
    }
    return k;
}

// The bytes an insertion of this version appends first: the text, or for a one-write front
// insertion the last bytes of its new content.
std::string growthOf(const JournalState& s) {
    if (s.plan.kind != EntryKind::SmallFront) return s.text;
    return (s.text + s.saved).substr(s.saved.size());
}

// Whether the file holds bytes at offset. -1 on a read error.
int holdsBytes(int fd, std::uint64_t size, std::uint64_t offset, std::string_view bytes) {
    if (offset > size || bytes.size() > size - offset) return 0;
    std::string now(bytes.size(), '\0');
    if (journal::readAll(fd, now.data(), now.size(), offset) != 0) return -1;
    return now == bytes ? 1 : 0;
}

// An entry written before the growth was appended: the bytes went where the plan said.
Verdict applyPlanned(int fd, JournalState& s, JournalFile& journal, std::uint64_t size, IoHooks* hooks) {
    const EntryPlan& p = s.plan;
    const std::uint64_t grown = p.oldSize + s.growth;
    const bool moving = s.hasStep && (s.step.phase == journal::kMoving || s.step.phase == journal::kText);
    const bool sizeFits = moving ? size == grown : size >= p.oldSize && size <= grown;
    if (!sizeFits) return Verdict::LeftAlone;
    switch (p.kind) {
    case EntryKind::Append: {
        // Only the text's own bytes may follow the old end. A whole text stays (the append
        // was done); part of one is cut off.
        std::string tail(static_cast<std::size_t>(size - p.oldSize), '\0');
        if (journal::readAll(fd, tail.data(), tail.size(), p.oldSize) != 0) return Verdict::Unfinished;
        if (!std::string_view(s.text).starts_with(tail)) return Verdict::LeftAlone;
        if (tail.size() == s.text.size()) return Verdict::Finished;
        return journal::restoreLength(fd, p.oldSize) == 0 ? Verdict::Undone : Verdict::Unfinished;
    }
    case EntryKind::SmallFront: {
        // A cut write leaves a prefix of the new bytes followed by the rest of the old ones;
        // anything else was written by someone else.
        std::string now(static_cast<std::size_t>(size - p.offset), '\0');
        if (journal::readAll(fd, now.data(), now.size(), p.offset) != 0) return Verdict::Unfinished;
        const std::string fresh = s.text + s.saved;
        std::size_t k = 0;
        while (k < now.size() && k < fresh.size() && now[k] == fresh[k]) ++k;
        const std::string_view oldRest = std::string_view(s.saved).substr(std::min(k, s.saved.size()));
        const bool cut = size > p.oldSize ? k == now.size() : std::string_view(now).substr(k) == oldRest;
        if (!cut) return Verdict::LeftAlone;
        if (k == fresh.size()) return Verdict::Finished;
        return journal::writeAll(fd, {s.text, s.saved}, p.offset, hooks) == 0 ? Verdict::Finished : Verdict::Unfinished;
    }
    case EntryKind::LargeFront:
        if (!moving) return journal::restoreLength(fd, p.oldSize) == 0 ? Verdict::Undone : Verdict::Unfinished;
        if (s.step.phase == journal::kText)
            return journal::finishFront(journal, fd, p, s.text, p.offset, p.offset, 0) == 0 ? Verdict::Finished
                                                                                         : Verdict::Unfinished;
        return journal::finishFront(journal, fd, p, s.text, s.step.cut, s.step.end, s.step.slotOffset) == 0
                   ? Verdict::Finished
                   : Verdict::Unfinished;
    case EntryKind::SmallRemoval:
    case EntryKind::LargeRemoval:
    case EntryKind::Rewrite:
        break;  // only written by later versions
    }
    return Verdict::LeftAlone;
}

// An entry whose growth was appended at the end as it then was. Bytes after where ours end
// are another program's and are never cut.
Verdict applyAppended(int fd, JournalState& s, JournalFile& journal, std::uint64_t size, IoHooks* hooks) {
    const EntryPlan& p = s.plan;
    const std::uint64_t n = s.growth;
    const std::string growth = growthOf(s);
    if (!s.hasLanding) {
        // Stopped before it was known where the growth landed: only the growth, whole or
        // begun, ending the file at or after the planned end, is ours.
        if (size < p.oldSize) return Verdict::LeftAlone;
        const std::uint64_t span = std::min(n, size - p.oldSize);
        std::string end(static_cast<std::size_t>(span), '\0');
        if (journal::readAll(fd, end.data(), end.size(), size - span) != 0) return Verdict::Unfinished;
        std::size_t k = 0;
        try {
            k = longestPrefixEnding(end, growth);
        } catch (const std::bad_alloc&) {
            return Verdict::Unfinished;
        }
        if (k == 0) return size == p.oldSize ? Verdict::Undone : Verdict::LeftAlone;
        if (k == n && p.kind == EntryKind::Append) return Verdict::Finished;
        return journal::restoreLength(fd, size - k) == 0 ? Verdict::Undone : Verdict::Unfinished;
    }
    const std::uint64_t landing = s.landing;
    const bool moving = s.hasStep && (s.step.phase == journal::kMoving || s.step.phase == journal::kText);
    if (moving) {
        if (size < landing + n) return Verdict::LeftAlone;
        const std::uint64_t cut = s.step.phase == journal::kText ? p.offset : s.step.cut;
        const std::uint64_t end = s.step.phase == journal::kText ? p.offset : s.step.end;
        return journal::finishFront(journal, fd, p, s.text, cut, end, s.step.slotOffset) == 0 ? Verdict::Finished
                                                                                           : Verdict::Unfinished;
    }
    // The growth was appended whole before its landing was recorded.
    const int grown = holdsBytes(fd, size, landing, growth);
    if (grown < 0) return Verdict::Unfinished;
    if (grown == 0) return Verdict::LeftAlone;
    if (p.kind == EntryKind::Append) return Verdict::Finished;
    const bool nothingAfter = size == landing + n;
    if (landing < p.oldSize)
        return !nothingAfter                                 ? Verdict::LeftAlone
               : journal::restoreLength(fd, landing) == 0 ? Verdict::Undone
                                                             : Verdict::Unfinished;
    if (p.kind == EntryKind::SmallFront && landing == p.oldSize) {
        // The one write within the old length may have been cut: a prefix of the new bytes,
        // then the rest of the old ones.
        const std::string head = (s.text + s.saved).substr(0, s.saved.size());
        std::string now(head.size(), '\0');
        if (journal::readAll(fd, now.data(), now.size(), p.offset) != 0) return Verdict::Unfinished;
        std::size_t k = 0;
        while (k < now.size() && now[k] == head[k]) ++k;
        if (std::string_view(now).substr(k) != std::string_view(s.saved).substr(k)) return Verdict::LeftAlone;
        if (k == head.size()) return Verdict::Finished;
        return journal::writeAll(fd, {head}, p.offset, hooks) == 0 ? Verdict::Finished : Verdict::Unfinished;
    }
    // Nothing moved yet: the growth is cut off again, unless another program's bytes follow
    // it; then the move is made.
    if (nothingAfter) return journal::restoreLength(fd, landing) == 0 ? Verdict::Undone : Verdict::Unfinished;
    return journal::finishFront(journal, fd, p, s.text, landing, landing, 0) == 0 ? Verdict::Finished
                                                                               : Verdict::Unfinished;
}

// A removal: the file is brought to its content without the removed bytes once anything
// moved; before that it is left as it was. Finished: the bytes are out; Undone: the file is
// as it was before the removal.
Verdict applyRemoval(int fd, JournalState& s, JournalFile& journal, std::uint64_t size, IoHooks* hooks) {
    const EntryPlan& p = s.plan;
    const std::uint64_t n = s.growth;
    const std::uint64_t moveEnd = s.moveEnd();
    // 0 (holds), 1 (does not) or an errno, as a verdict when it is not 0.
    const auto failed = [](int r) { return r == 1 ? Verdict::LeftAlone : Verdict::Unfinished; };
    const auto finished = [](int err) {
        return err == 0 ? Verdict::Finished : err == kChangedMeanwhile ? Verdict::LeftAlone : Verdict::Unfinished;
    };
    if (const int r = holds(fd, size, p.offset - p.lead.length, p.lead)) return failed(r);
    if (s.hasStep) {
        const journal::StepState& st = s.step;
        const std::uint64_t back = st.head.length;
        // Cut already: the last piece lies in its place.
        if (st.end == moveEnd && size == moveEnd - n) {
            const int r = holds(fd, size, st.end - n - back, st.head);
            return r == 0 ? Verdict::Finished : failed(r);
        }
        if (size < moveEnd) return Verdict::LeftAlone;
        if (const int r = holds(fd, size, st.end - back, st.head)) return failed(r);
        if (const int r = holds(fd, size, st.cut - n - st.above.length, st.above)) return failed(r);
        // Redo the piece in hand: its end is still in place, the rest in the slot.
        const auto len = static_cast<std::size_t>(st.end - st.cut);
        const auto fromSlot = static_cast<std::size_t>(st.slotLength);
        auto buffer = std::make_unique_for_overwrite<char[]>(len);
        if (fromSlot > 0 && journal::readAll(journal.fd(), buffer.get(), fromSlot, st.slotOffset) != 0)
            return Verdict::Unfinished;
        if (journal::readAll(fd, buffer.get() + fromSlot, len - fromSlot, st.cut + fromSlot) != 0)
            return Verdict::Unfinished;
        if (journal::writeAll(fd, {std::string_view(buffer.get(), len)}, st.cut - n, hooks) != 0)
            return Verdict::Unfinished;
        const auto tail = static_cast<std::size_t>(std::min<std::uint64_t>(journal::kCheckBytes, len));
        const ContentCheck below = journal::checkOf(std::string_view(buffer.get() + len - tail, tail));
        return finished(journal::finishRemoval(journal, fd, p, n, st.end, moveEnd, below));
    }
    if (p.kind == EntryKind::LargeRemoval) {
        // Nothing moved yet: the file is still as it was, or someone else changed it.
        if (s.hasLanding || size < p.oldSize) return Verdict::LeftAlone;
        if (const int r = holdsBytes(fd, size, p.offset, s.text); r != 1) return r < 0 ? Verdict::Unfinished : Verdict::LeftAlone;
        if (const int r = holds(fd, size, p.offset + n, p.head)) return failed(r);
        if (const int r = holds(fd, size, p.oldSize - p.tail.length, p.tail)) return failed(r);
        return Verdict::Undone;
    }
    // A small one: one write of the saved bytes at the offset, then the cut.
    if (s.hasLanding) {
        // The write was done before another program's growth was recorded.
        if (size < moveEnd) return Verdict::LeftAlone;
        if (const int r = holdsBytes(fd, size, p.offset, s.saved); r != 1) return r < 0 ? Verdict::Unfinished : Verdict::LeftAlone;
        return finished(journal::finishRemoval(journal, fd, p, n, p.oldSize, moveEnd, {}));
    }
    if (size == p.oldSize - n) {
        const int r = holdsBytes(fd, size, p.offset, s.saved);
        return r == 1 ? Verdict::Finished : r < 0 ? Verdict::Unfinished : Verdict::LeftAlone;
    }
    if (size < p.oldSize) return Verdict::LeftAlone;
    // A cut write leaves a prefix of the saved bytes, then the rest of the old ones.
    const std::string old = s.text + s.saved;
    std::string now(old.size(), '\0');
    if (journal::readAll(fd, now.data(), now.size(), p.offset) != 0) return Verdict::Unfinished;
    std::size_t k = 0;
    while (k < s.saved.size() && now[k] == s.saved[k]) ++k;
    if (std::string_view(now).substr(k) != std::string_view(old).substr(k)) return Verdict::LeftAlone;
    if (k == 0) return Verdict::Undone;
    if (journal::writeAll(fd, {s.saved}, p.offset, hooks) != 0) return Verdict::Unfinished;
    return finished(journal::finishRemoval(journal, fd, p, n, p.oldSize, p.oldSize, {}));
}

// A rewrite: before its first step the file is as it was; after, its new bytes are in place
// up to the step, its old ones past it, and the rest is written from the entry or from the
// after-image, once that is found whole (never bytes it cannot vouch for).
Verdict applyRewrite(int fd, JournalState& s, JournalFile& journal, std::uint64_t size, const StateFolder& folder) {
    const EntryPlan& p = s.plan;
    const auto failed = [](int r) { return r == 1 ? Verdict::LeftAlone : Verdict::Unfinished; };
    if (const int r = holds(fd, size, p.offset - p.lead.length, p.lead)) return failed(r);
    if (!s.hasStep) {
        if (size != p.oldSize) return Verdict::LeftAlone;
        if (const int r = holds(fd, size, p.offset, p.head)) return failed(r);
        if (const int r = holds(fd, size, p.oldSize - p.tail.length, p.tail)) return failed(r);
        return Verdict::Undone;
    }
    const journal::StepState& st = s.step;
    if (size < p.offset + st.cut || size > std::max(p.oldSize, p.offset + st.end)) return Verdict::LeftAlone;
    if (const int r = holds(fd, size, p.offset + st.cut - st.head.length, st.head)) return failed(r);
    if (const int r = holds(fd, size, p.offset + st.end, st.above)) return failed(r);
    journal::AfterImage image;
    journal::NewBytes source{s.text};
    if (!s.afterImage.empty()) {
        if (image.openToRead(folder, s.afterImage, s.newLength, s.imageHash) != 0) return Verdict::Unfinished;
        source.image = &image;
    }
    return journal::finishRewrite(journal, fd, p, source, st.cut, st.head) == 0 ? Verdict::Finished
                                                                               : Verdict::Unfinished;
}

// Brings the entry's file to old or new, when it is still the file the entry was made for.
// waitForFile: wait while another process holds the file's lock; otherwise such a file is
// left for a later start (a program of someone else's may hold it for long).
Verdict apply(const StateFolder& folder, int journalFd, JournalState& s, IoHooks* hooks, bool waitForFile) {
    const EntryPlan& p = s.plan;
    Fd file;
    if (const int err = fileio::openPath(s.path, O_RDWR | O_NONBLOCK, file))
        return err == ENOENT || err == ENOTDIR ? Verdict::LeftAlone : Verdict::Unfinished;
    const int fd = file.get();
    FileFacts facts;
    if (factsOf(fd, facts) != 0) return Verdict::Unfinished;
    if (!S_ISREG(facts.mode) || !sameFile(s, facts.identity)) return Verdict::LeftAlone;
    if (lockWhole(fd, F_WRLCK, waitForFile) != 0) return Verdict::Unfinished;
    fileio::Status journalSt;
    if (factsOf(fd, facts) != 0 || fileio::statusOf(journalFd, journalSt) != 0) return Verdict::Unfinished;

    const std::uint64_t size = facts.size;
    if (facts.mtimeNs > journalSt.mtimeNs + kClockSlackNs) return Verdict::LeftAlone;
    JournalFile journal(journalFd);
    journal.setHooks(hooks);
    journal.resume(s.serial, s.nextSeq, s.slotBase, p.chunk, s.landingSlot);
    if (p.kind == EntryKind::Rewrite) return applyRewrite(fd, s, journal, size, folder);
    if (journal::isRemoval(p.kind)) return applyRemoval(fd, s, journal, size, hooks);
    if (const int r = contentIntact(fd, s, size)) return r == 1 ? Verdict::LeftAlone : Verdict::Unfinished;

    return s.version >= 3 ? applyAppended(fd, s, journal, size, hooks) : applyPlanned(fd, s, journal, size, hooks);
}

}  // namespace

RecoveryReport recoverInterruptedInsertions() { return recoverInterruptedInsertions(journalFolder()); }

RecoveryReport recoverInterruptedInsertions(const std::string& path) {
    RecoveryReport report;
    report.folder = path;
    // Temporary files of copies and settings writes that were stopped.
    removeLeftoverTemporaries(path);
    StateFolder folder;
    if (const int err = folder.open(path, false)) {
        if (err == kUnsafeStateFolder) report.folderError = err;
        return report;
    }
    for (const std::string& name : journal::namesWithPrefix(folder, journal::kJournalPrefix))
        journal::recoverJournal(folder, name, false, true, report);
    // After-images whose journal is gone (a process stopped before its entry named one).
    for (const std::string& name : journal::namesWithPrefix(folder, journal::kAfterImagePrefix)) {
        const std::string journalName = name.substr(std::strlen(journal::kAfterImagePrefix));
        bool named = false;
        for (const char* prefix : {"", journal::kKeptPrefix, journal::kToldPrefix, journal::kBadPrefix}) {
            fileio::Status st;
            named = named || fileio::statusAt(folder.fd(), prefix + journalName, st) == 0;
        }
        if (!named) (void)fileio::removeAt(folder.fd(), name);
    }
    // Entries kept while another process ran: told now, once.
    for (const std::string& name : journal::namesWithPrefix(folder, journal::kKeptPrefix)) {
        const std::string told = journal::kToldPrefix + name.substr(std::strlen(journal::kKeptPrefix));
        Fd fd;
        if (const int err = folder.openTrusted(name, O_RDONLY, fd)) {
            if (err == kUntrustedJournal) report.ignored.push_back(folder.pathOf(name));
            continue;
        }
        fd.reset();
        if (fileio::renameAt(folder.fd(), name, folder.fd(), told) == 0)
            report.leftAlone.push_back(entryPathOf(folder, told));
    }
    return report;
}

namespace journal {

void recoverJournal(const std::string& path, const std::string& name, bool wait, bool tellNow,
                    RecoveryReport& report, IoHooks* hooks) {
    StateFolder folder;
    if (const int err = folder.open(path, false)) {
        if (err == kUnsafeStateFolder) report.folderError = err;
        return;
    }
    recoverJournal(folder, name, wait, tellNow, report, hooks);
}

void recoverJournal(StateFolder& folder, const std::string& name, bool wait, bool tellNow, RecoveryReport& report,
                    IoHooks* hooks) {
    std::uint64_t size = 0;
    Fd journal;
    if (const int err = folder.openTrusted(name, O_RDWR, journal, &size)) {
        if (err == kUntrustedJournal) {
            report.ignored.push_back(folder.pathOf(name));
        } else if (err == EROFS || err == EACCES || err == EPERM) {
            // A journal we may not write (a read-only state folder) cannot be applied now;
            // the user still hears that its file is half done.
            Fd readOnly;
            if (folder.openTrusted(name, O_RDONLY, readOnly, &size) != 0) return;
            const JournalState s = readJournal(readOnly.get(), size, true);
            if (s.pending() && !rangeLocked(readOnly.get(), kOwnerByte)) report.unfinished.push_back(s.path);
        }
        return;
    }
    const int fd = journal.get();
    // Another process may be recovering it; its owner may still be running.
    if (lockRange(fd, F_WRLCK, wait, kRecovererByte, 1) != 0) return;
    if (lockRange(fd, F_WRLCK, false, kOwnerByte, 1) != 0) return;
    fileio::Status st;
    if (fileio::statusOf(fd, st) != 0 || st.links == 0) return;
    size = st.size;
    JournalState s = readJournal(fd, size, true);
    if (s.status == JournalState::Status::Bad) {
        const std::string aside = kBadPrefix + name;
        if (fileio::renameAt(folder.fd(), name, folder.fd(), aside) == 0) {
            report.bad.push_back(folder.pathOf(aside));
            folder.bumpGeneration();
        }
        return;
    }
    if (s.status == JournalState::Status::Unread) {
        // Its file may be half done: the journal stays for a later start.
        report.unfinished.push_back(s.path.empty() ? folder.pathOf(name) : s.path);
        return;
    }
    if (!s.pending()) {
        // Ended idle, or stopped before its entry was whole (the file was not touched yet).
        (void)fileio::removeAt(folder.fd(), name);
        (void)fileio::removeAt(folder.fd(), journal::afterImageOf(name));
        folder.bumpGeneration();
        return;
    }
    const bool removal = journal::isRemoval(s.plan.kind);
    const std::string image = journal::afterImageOf(name);
    switch (apply(folder, fd, s, hooks, wait)) {
    case Verdict::Finished:
        (removal ? report.undoFinished : report.finished).push_back(s.path);
        (void)fileio::removeAt(folder.fd(), name);
        (void)fileio::removeAt(folder.fd(), image);
        break;
    case Verdict::Undone:
        (removal ? report.undoNotDone : report.undone).push_back(s.path);
        (void)fileio::removeAt(folder.fd(), name);
        (void)fileio::removeAt(folder.fd(), image);
        break;
    case Verdict::LeftAlone: {
        const std::string to = (tellNow ? kToldPrefix : kKeptPrefix) + name;
        if (fileio::renameAt(folder.fd(), name, folder.fd(), to) == 0 && tellNow)
            report.leftAlone.push_back(s.path);
        break;
    }
    case Verdict::Unfinished:
        report.unfinished.push_back(s.path);
        return;
    }
    folder.bumpGeneration();
}

}  // namespace journal

}  // namespace quorvel
