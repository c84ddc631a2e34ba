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
    case EntryKind::Rewrite:
        break;  // only a splice
    }
    return false;
}

// The content checks an entry of this kind carries, with the lengths the writer gives them:
// of the bytes before the offset, and of both ends of what moves (a rewrite: of what it
// replaces). removed: the bytes a removal takes out.
template <typename Header>
bool checksFit(const Header& h, EntryKind kind, std::uint64_t removed) {
    const std::uint64_t lead = std::min(kCheckBytes, kind == EntryKind::Append ? h.oldSize : h.offset);
    const std::uint64_t moved = kind == EntryKind::LargeFront || kind == EntryKind::Rewrite
                                    ? std::min(kCheckBytes, h.oldSize - h.offset)
                                : kind == EntryKind::LargeRemoval ? std::min(kCheckBytes, h.oldSize - h.offset - removed)
                                                                  : 0;
    return h.leadLength == lead && h.headLength == moved && h.tailLength == moved &&
           h.identityKind <= static_cast<std::uint32_t>(FileIdentity::Kind::Generation) && h.birthNsec < 1'000'000'000;
}

// A splice's lengths tell how it is carried out; nothing when they fit no way of ours.
bool spliceShape(const SpliceHeader& h, std::uint64_t size, EntryKind& kind) {
    if (h.prefix.pathLength < 1 || h.prefix.pathLength > kMaxPathBytes) return false;
    if (h.chunk < 1 || h.chunk > kMaxChunkBytes) return false;
    if (h.oldSize > kMaxFileLength || h.offset > h.oldSize || h.oldLength > h.oldSize - h.offset) return false;
    if (h.newLength > kMaxFileLength - (h.oldSize - h.oldLength)) return false;
    const auto source = static_cast<NewSource>(h.source);
    if (source == NewSource::Entry) {
        if (h.newInline != h.newLength || h.newLength > std::min(size, kMaxTextBytes) || h.imageNameLength != 0)
            return false;
    } else if (source != NewSource::AfterImage || h.newInline != 0 || h.imageNameLength < 1 ||
               h.imageNameLength > kMaxImageNameBytes) {
        return false;
    }
    const bool removal = h.newLength == 0;
    if (h.oldInline != (removal ? h.oldLength : 0) || h.oldInline > std::min(size, kMaxTextBytes)) return false;
    if (h.savedLength > std::min(size, kMaxChunkBytes)) return false;
    if (h.prefix.payloadLength !=
        h.prefix.pathLength + h.newInline + h.oldInline + h.savedLength + h.imageNameLength)
        return false;
    if (kEntryOffset + h.prefix.headerLength + h.prefix.payloadLength > size) return false;
    const std::uint64_t slotBase = slotBaseOf(h);
    const std::uint64_t tail = h.oldSize - h.offset - h.oldLength;  // the old bytes after the range
    const bool slots = slotBase + 2 * h.chunk <= size;
    if (h.oldLength == 0 && h.newLength > 0) {
        // Put in: at the end, or before bytes that move back.
        if (source != NewSource::Entry) return false;
        kind = tail == 0 ? EntryKind::Append : tail <= h.chunk ? EntryKind::SmallFront : EntryKind::LargeFront;
        return kind == EntryKind::LargeFront ? h.savedLength == 0 && slots : h.savedLength == tail;
    }
    if (removal && h.oldLength > 0) {
        kind = tail <= h.chunk ? EntryKind::SmallRemoval : EntryKind::LargeRemoval;
        return kind == EntryKind::LargeRemoval ? h.savedLength == 0 && slots : h.savedLength == tail;
    }
    // Written anew from the offset to the end.
    kind = EntryKind::Rewrite;
    return h.oldLength > 0 && tail == 0 && h.savedLength == 0;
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

// A rewrite's step: new bytes [cut, end) about to be written, or (cut == end == its length)
// the file about to be cut to its new length.
bool rewriteStepFits(const StepState& s, const JournalState& j) {
    const EntryPlan& p = j.plan;
    if (s.phase != kRewriting || s.cut > s.end || s.end > j.newLength || s.end - s.cut > p.chunk) return false;
    if (s.cut == s.end && s.end != j.newLength) return false;
    if (s.slotOffset != 0 || s.slotLength != 0) return false;
    const std::uint64_t pastEnd = p.offset + s.end;
    const std::uint64_t above = s.cut == s.end || pastEnd >= p.oldSize ? 0 : std::min(kCheckBytes, p.oldSize - pastEnd);
    return s.head.length == std::min(kCheckBytes, s.cut) && s.above.length == above;
}

// Whether a step of the entry holds values its writer could have written.
bool stepFits(const StepState& s, const JournalState& j, int version) {
    const EntryPlan& p = j.plan;
    if (s.phase == kDone) return true;
    if (p.kind == EntryKind::Rewrite) return rewriteStepFits(s, j);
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

// The two step records as read from the journal's first bytes, each valid or not.
template <typename Record>
struct Records {
    Record record[2];
    bool valid[2] = {false, false};
};

template <typename Record>
Records<Record> readRecords(const char* first, std::size_t got, std::uint64_t recordMagic, JournalState& state) {
    Records<Record> r;
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kRecordSpacing;
        r.valid[i] = got >= at + sizeof(Record);
        if (r.valid[i]) std::memcpy(&r.record[i], first + at, sizeof(Record));
        r.valid[i] = r.valid[i] && r.record[i].magic == recordMagic && r.record[i].check == recordCheck(r.record[i]);
        if (r.valid[i]) state.nextSeq = std::max(state.nextSeq, r.record[i].seq + 1);
    }
    return r;
}

// With the entry read into state (whose status is Bad until all fits): its landing and latest
// step, each checked against it.
template <typename Record>
void readSteps(const char* first, std::size_t got, std::uint64_t size, const Records<Record>& records,
               JournalState& state) {
    const EntryPlan& p = state.plan;
    for (int slot = 0; state.version >= 3 && slot < 2; ++slot) {
        const std::size_t at = kLandingOffset + static_cast<std::size_t>(slot) * kRecordSpacing;
        if (got < at + sizeof(LandingRecord)) continue;
        LandingRecord l;
        std::memcpy(&l, first + at, sizeof l);
        if (l.magic != kLandingMagic || l.check != landingCheck(l) || l.serial != state.serial) continue;
        // A rewrite lands nothing.
        if (p.kind == EntryKind::Rewrite || l.landing > kMaxFileLength - state.growth) return;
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
        if (!records.valid[i]) continue;
        const Record& r = records.record[i];
        if (r.serial > state.serial) return;  // a step of an entry that is not there
        if (r.serial != state.serial || (state.hasStep && r.seq <= state.step.seq)) continue;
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

// Parses the records and an entry of version 3 or before from the journal's first bytes.
template <typename Header, typename Record>
void parse(const char* first, std::size_t got, std::uint64_t size, std::uint64_t entryMagic,
           std::uint64_t recordMagic, JournalState& state) {
    const Records<Record> records = readRecords<Record>(first, got, recordMagic, state);
    Header h;
    std::memcpy(&h, first + kEntryOffset, sizeof h);
    if (h.magic != entryMagic) return;
    if constexpr (std::is_same_v<Header, EntryHeaderV3>) {
        if (h.headerCheck != headerCheckOf(h)) return;  // torn while it was written
    }
    state.status = JournalState::Status::Bad;
    bool fits = entryFits(h, size, entryMagic == kEntryMagicV3);
    if constexpr (std::is_same_v<Header, EntryHeaderV3>)
        fits = fits && checksFit(h, static_cast<EntryKind>(h.kind), h.textLength);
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
    if constexpr (std::is_same_v<Header, EntryHeaderV3>) {
        state.version = entryMagic == kEntryMagicV3 ? 3 : 2;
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
    readSteps(first, got, size, records, state);
}

// A version 4 header's length, when it can be checked at all; 0 when not.
std::uint32_t headerLengthOf(const char* first, std::size_t got) {
    EntryPrefix prefix;
    std::memcpy(&prefix, first + kEntryOffset, sizeof prefix);
    const std::uint32_t length = prefix.headerLength;
    if (length < sizeof prefix || length > kMaxHeaderLength || kEntryOffset + length > got) return 0;
    return length;
}

// Parses the records and a version 4 entry. One of a type this program does not know is
// kept for a later one (status Unread).
void parseSplice(const char* first, std::size_t got, std::uint64_t size, JournalState& state) {
    const Records<StepRecord> records = readRecords<StepRecord>(first, got, kRecordMagic, state);
    const std::uint32_t length = headerLengthOf(first, got);
    EntryPrefix prefix;
    std::memcpy(&prefix, first + kEntryOffset, sizeof prefix);
    if (length == 0 || prefix.headerCheck != headerCheckOf(first + kEntryOffset, length)) return;  // torn
    state.status = JournalState::Status::Bad;
    if (prefix.format != kFormatVersion || prefix.type != static_cast<std::uint32_t>(EntryType::Splice)) {
        if (prefix.pathLength >= 1 && prefix.pathLength <= kMaxPathBytes) state.status = JournalState::Status::Unread;
        return;
    }
    if (length != sizeof(SpliceHeader)) return;
    SpliceHeader h;
    std::memcpy(&h, first + kEntryOffset, sizeof h);
    EntryKind kind{};
    if (!spliceShape(h, size, kind) || !checksFit(h, kind, h.oldLength)) return;
    state.version = 4;
    state.serial = prefix.serial;
    state.growth = kind == EntryKind::Rewrite ? h.newLength : h.newLength + h.oldLength;
    state.newLength = h.newLength;
    state.imageHash = h.imageHash;
    state.slotBase = slotBaseOf(h);
    EntryPlan& p = state.plan;
    p.kind = kind;
    p.identity.dev = h.dev;
    p.identity.ino = h.ino;
    p.identity.kind = static_cast<FileIdentity::Kind>(h.identityKind);
    p.identity.birthSec = h.birthSec;
    p.identity.birthNsec = h.birthNsec;
    p.identity.generation = h.generation;
    p.oldSize = h.oldSize;
    p.offset = h.offset;
    p.chunk = h.chunk;
    p.lead = {h.leadLength, h.leadHash};
    p.head = {h.headLength, h.headHash};
    p.tail = {h.tailLength, h.tailHash};
    readSteps(first, got, size, records, state);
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

// Reads the parts one after the other from at. False, with the status set, when they
// cannot be: a journal that ends early was torn; one this process cannot hold or read now
// is kept (a failing read says nothing about the journal).
bool readParts(int fd, std::uint64_t at, std::initializer_list<std::pair<std::string*, std::uint64_t>> parts,
               JournalState& state) {
    for (const auto& [part, length] : parts) {
        try {
            part->resize(length);
        } catch (const std::bad_alloc&) {
            state.status = JournalState::Status::Unread;
            return false;
        }
        if (const int err = readAll(fd, part->data(), part->size(), at)) {
            part->clear();
            state.status = err == kChangedMeanwhile ? JournalState::Status::NoEntry : JournalState::Status::Unread;
            return false;
        }
        at += part->size();
    }
    return true;
}

bool plainPath(const std::string& path) { return path.front() == '/' && path.find('\0') == std::string::npos; }

// The lengths are those parse checked, never read again.
template <typename Header>
void readPayload(int fd, const char* first, JournalState& state) {
    Header h;
    std::memcpy(&h, first + kEntryOffset, sizeof h);
    if (!readParts(fd, kEntryOffset + sizeof h,
                   {{&state.path, h.pathLength}, {&state.text, h.textLength}, {&state.saved, h.savedLength}}, state))
        return;
    if (h.check != entryCheck(h, state.path, state.text, state.saved)) {
        // Torn while it was written: the file was not touched yet.
        state.status = JournalState::Status::NoEntry;
        return;
    }
    if (!plainPath(state.path)) state.status = JournalState::Status::Bad;
}

void readSplicePayload(int fd, const char* first, JournalState& state) {
    const std::uint32_t length = headerLengthOf(first, kEntryOffset + kMaxHeaderLength);
    if (state.status == JournalState::Status::Unread) {
        // A type of a later version: only its file is named.
        EntryPrefix prefix;
        std::memcpy(&prefix, first + kEntryOffset, sizeof prefix);
        if (!readParts(fd, kEntryOffset + length, {{&state.path, prefix.pathLength}}, state) || !plainPath(state.path))
            state.path.clear();
        state.status = JournalState::Status::Unread;
        return;
    }
    SpliceHeader h;
    std::memcpy(&h, first + kEntryOffset, sizeof h);
    std::string newBytes, oldBytes;
    if (!readParts(fd, kEntryOffset + length,
                   {{&state.path, h.prefix.pathLength},
                    {&newBytes, h.newInline},
                    {&oldBytes, h.oldInline},
                    {&state.saved, h.savedLength},
                    {&state.afterImage, h.imageNameLength}},
                   state))
        return;
    SpliceHeader sealed = h;
    sealed.prefix.check = 0;
    const std::uint64_t check = hashBytes(
        hashBytes(hashBytes(hashBytes(hashBytes(hashBytes(2, bytesOf(sealed)), state.path), newBytes), oldBytes),
                  state.saved),
        state.afterImage);
    if (check != h.prefix.check) {
        state.status = JournalState::Status::NoEntry;
        return;
    }
    state.text = std::move(oldBytes.empty() ? newBytes : oldBytes);
    const std::string_view image = state.afterImage;
    if (!plainPath(state.path) ||
        (!image.empty() && (!image.starts_with(kAfterImagePrefix) || image.find('/') != std::string_view::npos ||
                            image.find('\0') != std::string_view::npos)))
        state.status = JournalState::Status::Bad;
}

}  // namespace

JournalState readJournal(int fd, std::uint64_t size, bool withPayload) {
    JournalState state;
    // Records and entry header in one read.
    alignas(8) char first[kEntryOffset + kMaxHeaderLength] = {};
    std::size_t got = 0;
    // A read error reads as a journal that ends there.
    (void)fileio::readUpTo(fd, first, sizeof first, 0, got);
    std::uint64_t magic = 0;
    if (got >= kEntryOffset + sizeof magic) std::memcpy(&magic, first + kEntryOffset, sizeof magic);
    const auto readable = [&] {
        return withPayload && state.status != JournalState::Status::Bad && state.status != JournalState::Status::NoEntry;
    };
    if (magic == kEntryMagic) {
        parseSplice(first, got, size, state);
        if (readable()) readSplicePayload(fd, first, state);
    } else if ((magic == kEntryMagicV3 || magic == kEntryMagicV2) && got >= kEntryOffset + sizeof(EntryHeaderV3)) {
        parse<EntryHeaderV3, StepRecord>(first, got, size, magic, kRecordMagic, state);
        if (readable()) readPayload<EntryHeaderV3>(fd, first, state);
    } else if (magic == kEntryMagicV1 && got >= kEntryOffset + sizeof(EntryHeaderV1)) {
        parse<EntryHeaderV1, StepRecordV1>(first, got, size, kEntryMagicV1, kRecordMagicV1, state);
        if (readable()) readPayload<EntryHeaderV1>(fd, first, state);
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
