// Reading a journal back: every field checked against the others and the journal's size,
// the latest step and landing found, and the entry's payload read only once it all fits.

#include "JournalFormat.h"
#include "JournalLayout.h"

#include "FileFailure.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace quorvel::journal {

namespace {

constexpr std::uint64_t kMaxFileLength = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Whether the plan's fields fit together and fit in a journal of size bytes (the lengths
// are each bounded before they are added, so no sum overflows). Only the current version
// writes removals.
template <typename Header>
bool entryFits(const Header& h, std::uint64_t size, bool removals) {
    const std::uint32_t kind = h.kind;
    const std::uint32_t lastKind = removals ? 5 : 3;
    if (kind < 1 || kind > lastKind) return false;
    if (h.pathLength < 1 || h.pathLength > kMaxPathBytes) return false;
    if (h.textLength < 1 || h.textLength > std::min(size, kMaxTextBytes) || h.growth != h.textLength) return false;
    if (h.savedLength > std::min(size, kMaxChunkBytes)) return false;
    if (h.chunk < 1 || h.chunk > kMaxChunkBytes) return false;
    if (h.oldSize > kMaxFileLength - h.textLength || h.offset > h.oldSize) return false;
    const std::uint64_t slotBase = slotBaseOf(h);
    if (kEntryOffset + sizeof(Header) + h.pathLength + h.textLength + h.savedLength > size) return false;
    switch (static_cast<EntryKind>(h.kind)) {
    case EntryKind::SmallFront:
        return h.savedLength == h.oldSize - h.offset && h.savedLength >= 1 && h.savedLength <= h.chunk;
    case EntryKind::Append:
        return h.offset == h.oldSize && h.savedLength == 0;
    case EntryKind::LargeFront:
        return h.savedLength == 0 && h.oldSize - h.offset > h.chunk && slotBase + 2 * h.chunk <= size;
    case EntryKind::SmallRemoval:
        return h.textLength <= h.oldSize - h.offset && h.savedLength == h.oldSize - h.offset - h.textLength &&
               h.savedLength <= h.chunk;
    case EntryKind::LargeRemoval:
        return h.textLength <= h.oldSize - h.offset && h.savedLength == 0 &&
               h.oldSize - h.offset - h.textLength > h.chunk && slotBase + 2 * h.chunk <= size;
    }
    return false;
}

// The content checks an entry of this kind carries, with the lengths the writer gives them.
bool checksFit(const EntryHeader& h) {
    const auto kind = static_cast<EntryKind>(h.kind);
    const std::uint64_t lead = std::min(kCheckBytes, kind == EntryKind::Append ? h.oldSize : h.offset);
    const std::uint64_t moved = kind == EntryKind::LargeFront     ? std::min(kCheckBytes, h.oldSize - h.offset)
                                : kind == EntryKind::LargeRemoval ? std::min(kCheckBytes, h.oldSize - h.offset - h.textLength)
                                                                  : 0;
    return h.leadLength == lead && h.headLength == moved && h.tailLength == moved &&
           h.identityKind <= static_cast<std::uint32_t>(FileIdentity::Kind::Generation) && h.birthNsec < 1'000'000'000;
}

// A removal's step: a piece [cut, end) moved forward by the removed length, from the bytes
// right after them on; a small one moves pieces only over bytes another program appended.
bool removalStepFits(const StepState& s, const JournalState& j) {
    const EntryPlan& p = j.plan;
    if (s.phase != kMoving) return false;
    const std::uint64_t first = p.kind == EntryKind::LargeRemoval ? p.offset + j.growth : p.oldSize;
    if (p.kind == EntryKind::SmallRemoval && !j.hasLanding) return false;
    const std::uint64_t moveEnd = j.moveEnd();
    if (s.cut < first || s.cut >= s.end || s.end > moveEnd || s.end - s.cut > p.chunk) return false;
    if (s.slotOffset != j.slotBase && s.slotOffset != j.slotBase + p.chunk) return false;
    const std::uint64_t len = s.end - s.cut;
    if (s.slotLength != (len > j.growth ? len - j.growth : 0)) return false;
    return s.head.length == std::min({kCheckBytes, j.growth, len}) &&
           s.above.length <= std::min(kCheckBytes, p.chunk) && (s.cut != first || s.above.length == 0);
}

// Whether a step of the entry holds values its writer could have written.
bool stepFits(const StepState& s, const JournalState& j, int version) {
    const EntryPlan& p = j.plan;
    if (s.phase == kDone) return true;
    if (isRemoval(p.kind)) return removalStepFits(s, j);
    if (s.phase != kMoving && s.phase != kText) return false;
    // Since the growth is appended, a move follows its landing; a one-write front insertion
    // moves in pieces too when another program's bytes came before its growth.
    const bool moves = version >= 3 ? j.hasLanding && p.kind != EntryKind::Append : p.kind == EntryKind::LargeFront;
    if (!moves) return false;
    if (s.phase == kText) return s.cut == 0 && s.end == 0 && s.slotLength == 0;
    const std::uint64_t moveEnd = j.moveEnd();
    if (s.cut < p.offset || s.cut >= s.end || s.end > moveEnd || s.end - s.cut > p.chunk) return false;
    if (s.slotOffset != j.slotBase && s.slotOffset != j.slotBase + p.chunk) return false;
    const std::uint64_t len = s.end - s.cut;
    if (s.slotLength != (len > j.growth ? len - j.growth : 0)) return false;
    if (version == 1) return true;
    return s.head.length == std::min({kCheckBytes, j.growth, len}) &&
           s.above.length == (s.end == moveEnd ? 0 : std::min(kCheckBytes, p.chunk));
}

// Parses the records and the entry header from the journal's first bytes.
template <typename Header, typename Record>
void parse(const char* first, std::size_t got, std::uint64_t size, std::uint64_t entryMagic,
           std::uint64_t recordMagic, JournalState& state) {
    Record records[2];
    bool valid[2];
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kRecordSpacing;
        valid[i] = got >= at + sizeof(Record);
        if (valid[i]) std::memcpy(&records[i], first + at, sizeof(Record));
        valid[i] = valid[i] && records[i].magic == recordMagic && records[i].check == recordCheck(records[i]);
        if (valid[i]) state.nextSeq = std::max(state.nextSeq, records[i].seq + 1);
    }
    Header h;
    std::memcpy(&h, first + kEntryOffset, sizeof h);
    if (h.magic != entryMagic) return;
    if constexpr (std::is_same_v<Header, EntryHeader>) {
        if (h.headerCheck != headerCheckOf(h)) return;  // torn while it was written
    }
    state.status = JournalState::Status::Bad;
    bool fits = entryFits(h, size, entryMagic == kEntryMagic);
    if constexpr (std::is_same_v<Header, EntryHeader>) fits = fits && checksFit(h);
    if (!fits) return;
    state.serial = h.serial;
    state.growth = h.growth;
    state.slotBase = slotBaseOf(h);
    EntryPlan& p = state.plan;
    p.kind = static_cast<EntryKind>(h.kind);
    p.identity.dev = h.dev;
    p.identity.ino = h.ino;
    p.oldSize = h.oldSize;
    p.offset = h.offset;
    p.chunk = h.chunk;
    if constexpr (std::is_same_v<Header, EntryHeader>) {
        state.version = entryMagic == kEntryMagic ? 3 : 2;
        p.identity.kind = static_cast<FileIdentity::Kind>(h.identityKind);
        p.identity.birthSec = h.birthSec;
        p.identity.birthNsec = h.birthNsec;
        p.identity.generation = h.generation;
        p.lead = {h.leadLength, h.leadHash};
        p.head = {h.headLength, h.headHash};
        p.tail = {h.tailLength, h.tailHash};
    } else {
        state.version = 1;
    }
    for (int slot = 0; state.version == 3 && slot < 2; ++slot) {
        const std::size_t at = kLandingOffset + static_cast<std::size_t>(slot) * kRecordSpacing;
        if (got < at + sizeof(LandingRecord)) continue;
        LandingRecord l;
        std::memcpy(&l, first + at, sizeof l);
        if (l.magic != kLandingMagic || l.check != landingCheck(l) || l.serial != h.serial) continue;
        if (l.landing > kMaxFileLength - h.textLength) return;
        // A removal's landings only grow: how far the file grew under it.
        if (isRemoval(p.kind) && l.landing <= p.oldSize) return;
        if (state.hasLanding && (!isRemoval(p.kind) || l.landing == state.landing)) return;
        if (state.hasLanding && l.landing < state.landing) continue;
        state.hasLanding = true;
        state.landing = l.landing;
        state.landingSlot = slot;
    }
    if (state.hasLanding && p.kind == EntryKind::SmallRemoval && state.slotBase + 2 * p.chunk > size) return;
    for (int i = 0; i < 2; ++i) {
        if (!valid[i]) continue;
        const Record& r = records[i];
        if (r.serial > h.serial) return;  // a step of an entry that is not there
        if (r.serial != h.serial || (state.hasStep && r.seq <= state.step.seq)) continue;
        state.hasStep = true;
        StepState& s = state.step;
        s = StepState{};
        s.serial = r.serial;
        s.seq = r.seq;
        s.phase = r.phase;
        s.cut = r.cut;
        s.end = r.end;
        s.slotOffset = r.slotOffset;
        s.slotLength = r.slotLength;
        if constexpr (std::is_same_v<Record, StepRecord>) {
            s.head = {r.headLength, r.headHash};
            s.above = {r.aboveLength, r.aboveHash};
        }
    }
    if (state.hasStep && !stepFits(state.step, state, state.version)) return;
    if (state.hasStep && state.step.slotOffset + state.step.slotLength > size) return;
    state.status = state.hasStep && state.step.phase == kDone ? JournalState::Status::Done
                                                             : JournalState::Status::Pending;
}

// Whether the records say a file was in change when the process stopped: the newest step is
// not a finished entry's, or a growth landed for an entry after the newest step's. An entry is
// whole and on disk before its file is touched, so an entry that fails its checks beside such
// records was damaged afterwards, not torn while it was written.
bool recordsShowAFileInChange(const char* first, std::size_t got) {
    bool stepped = false;
    StepRecord newest{};
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kRecordSpacing;
        if (got < at + sizeof(StepRecord)) continue;
        StepRecord r;
        std::memcpy(&r, first + at, sizeof r);
        if (r.magic != kRecordMagic || r.check != recordCheck(r)) continue;
        if (!stepped || r.seq > newest.seq) newest = r;
        stepped = true;
    }
    if (stepped && newest.phase != kDone) return true;
    for (int slot = 0; slot < 2; ++slot) {
        const std::size_t at = kLandingOffset + static_cast<std::size_t>(slot) * kRecordSpacing;
        if (got < at + sizeof(LandingRecord)) continue;
        LandingRecord l;
        std::memcpy(&l, first + at, sizeof l);
        if (l.magic != kLandingMagic || l.check != landingCheck(l)) continue;
        if (!stepped || l.serial > newest.serial) return true;
    }
    return false;
}

// The lengths are those parse checked, never read again.
template <typename Header>
void readPayload(int fd, const char* first, JournalState& state) {
    Header h;
    std::memcpy(&h, first + kEntryOffset, sizeof h);
    std::uint64_t at = kEntryOffset + sizeof h;
    const std::pair<std::string*, std::uint64_t> parts[] = {
        {&state.path, h.pathLength}, {&state.text, h.textLength}, {&state.saved, h.savedLength}};
    for (const auto& [part, length] : parts) {
        try {
            part->resize(length);
        } catch (const std::bad_alloc&) {
            // Within the bounds but more than this process can hold now: not acted on, kept.
            state.status = JournalState::Status::Unread;
            return;
        }
        if (const int err = readAll(fd, part->data(), part->size(), at)) {
            part->clear();
            // Only a journal that ends early was torn; a failing read says nothing about it.
            state.status = err == kChangedMeanwhile ? JournalState::Status::NoEntry : JournalState::Status::Unread;
            return;
        }
        at += part->size();
    }
    if (h.check != entryCheck(h, state.path, state.text, state.saved)) {
        // Torn while it was written: the file was not touched yet.
        state.status = JournalState::Status::NoEntry;
        return;
    }
    if (state.path.front() != '/' || state.path.find('\0') != std::string::npos)
        state.status = JournalState::Status::Bad;
}

}  // namespace

JournalState readJournal(int fd, std::uint64_t size, bool withPayload) {
    JournalState state;
    // Records and entry header in one read.
    alignas(8) char first[kEntryOffset + sizeof(EntryHeader)] = {};
    std::size_t got = 0;
    // A read error reads as a journal that ends there.
    (void)fileio::readUpTo(fd, first, sizeof first, 0, got);
    std::uint64_t magic = 0;
    if (got >= kEntryOffset + sizeof magic) std::memcpy(&magic, first + kEntryOffset, sizeof magic);
    if ((magic == kEntryMagic || magic == kEntryMagicV2) && got >= kEntryOffset + sizeof(EntryHeader)) {
        parse<EntryHeader, StepRecord>(first, got, size, magic, kRecordMagic, state);
        if (withPayload && state.status != JournalState::Status::Bad && state.status != JournalState::Status::NoEntry)
            readPayload<EntryHeader>(fd, first, state);
    } else if (magic == kEntryMagicV1 && got >= kEntryOffset + sizeof(EntryHeaderV1)) {
        parse<EntryHeaderV1, StepRecordV1>(first, got, size, kEntryMagicV1, kRecordMagicV1, state);
        if (withPayload && state.status != JournalState::Status::Bad && state.status != JournalState::Status::NoEntry)
            readPayload<EntryHeaderV1>(fd, first, state);
    } else {
        // No entry yet; the records still tell where the sequence goes on.
        for (int i = 0; i < 2; ++i) {
            StepRecord r;
            const std::size_t at = static_cast<std::size_t>(i) * kRecordSpacing;
            if (got < at + sizeof r) continue;
            std::memcpy(&r, first + at, sizeof r);
            if (r.magic == kRecordMagic && r.check == recordCheck(r)) state.nextSeq = std::max(state.nextSeq, r.seq + 1);
        }
    }
    // Never taken for torn and removed: the only record of a half-done file.
    if (state.status == JournalState::Status::NoEntry && recordsShowAFileInChange(first, got))
        state.status = JournalState::Status::Bad;
    return state;
}

}  // namespace quorvel::journal
