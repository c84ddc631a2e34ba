// Writing a journal: the entry of an insertion, then its step and landing records.

#include "JournalFormat.h"
#include "JournalLayout.h"

#include "FileOps.h"

#include <algorithm>
#include <vector>

namespace quorvel::journal {

// reserved_ holds the largest size already claimed, so a request it covers returns at once. Any
// error other than EOPNOTSUPP is returned and leaves reserved_ unchanged.
int JournalFile::reserve(std::uint64_t bytes) {
    if (bytes <= reserved_) return 0;
    if (const int err = fileio::allocate(fd_, 0, 0, bytes)) {
        if (err != EOPNOTSUPP) return err;
        // Without fallocate the room is claimed by writing zeros.
        std::uint64_t size = 0;
        if (int sizeErr = fileio::sizeOf(fd_, size)) return sizeErr;
        const std::vector<char> zeros(kPage * 16);
        // Zeros are written only from the current size on, so nothing already in the journal is
        // overwritten. When the file is already long enough, the loop does nothing.
        for (std::uint64_t at = size; at < bytes;) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - at, zeros.size()));
            if (int err = writeAll(fd_, {std::string_view(zeros.data(), piece)}, at, nullptr)) return err;
            at += piece;
        }
    }
    reserved_ = bytes;
    return 0;
}

int JournalFile::writeEntry(std::initializer_list<std::string_view> pieces, bool slots) {
    // Room is claimed before the entry is written, and for the large kinds it includes both slots
    // of chunk_ bytes after slotBase_. This way the slot writes done by step land inside space the
    // journal already holds.
    if (int err = reserve(slots ? slotBase_ + 2 * chunk_ : slotBase_)) return err;
    if (int err = writeAll(fd_, pieces, kEntryOffset, hooks_)) return err;
    // The entry is forced to the disk only when durable is set.
    return durable_ ? fileio::syncData(fd_) : 0;
}

int JournalFile::begin(const EntryPlan& plan, std::string_view path, std::string_view text, std::string_view saved) {
    // Version 3 keeps its own layout. Otherwise inserted text is stored as the new bytes and
    // removed text as the old bytes.
    if (format_ == 3) return beginVersion3(plan, path, text, saved);
    const bool removal = isRemoval(plan.kind);
    return beginSplice(plan, path, removal ? text.size() : 0, removal ? 0 : text.size(), removal ? "" : text,
                       removal ? text : "", saved, {}, 0);
}

int JournalFile::beginRewrite(const EntryPlan& plan, std::string_view path, std::uint64_t newLength,
                              std::string_view bytes, std::string_view imageName, std::uint64_t imageHash) {
    // A rewrite replaces everything from offset to the old end, so oldLength is the rest of the
    // file and no old bytes are saved.
    return beginSplice(plan, path, plan.oldSize - plan.offset, newLength, bytes, {}, {}, imageName, imageHash);
}

int JournalFile::beginSplice(const EntryPlan& plan, std::string_view path, std::uint64_t oldLength,
                             std::uint64_t newLength, std::string_view newBytes, std::string_view oldBytes,
                             std::string_view saved, std::string_view imageName, std::uint64_t imageHash) {
    // The limits are checked before serial_ changes or anything is written, so an oversized entry
    // returns EFBIG and leaves the journal as it was.
    if (path.size() > kMaxPathBytes || newBytes.size() > kMaxTextBytes || oldBytes.size() > kMaxTextBytes ||
        plan.chunk > kMaxChunkBytes || imageName.size() > kMaxImageNameBytes)
        return EFBIG;
    SpliceHeader h{};
    EntryPrefix& p = h.prefix;
    p.magic = kEntryMagic;
    p.format = kFormatVersion;
    p.type = static_cast<std::uint32_t>(EntryType::Splice);
    // Each entry gets a new serial, and every step and landing record copies serial_, which ties
    // them to this entry.
    p.serial = ++serial_;
    p.headerLength = sizeof h;
    p.pathLength = static_cast<std::uint32_t>(path.size());
    p.payloadLength = path.size() + newBytes.size() + oldBytes.size() + saved.size() + imageName.size();
    h.identityKind = static_cast<std::uint32_t>(plan.identity.kind);
    h.birthNsec = plan.identity.birthNsec;
    h.dev = plan.identity.dev;
    h.ino = plan.identity.ino;
    h.birthSec = plan.identity.birthSec;
    h.generation = plan.identity.generation;
    h.source = static_cast<std::uint32_t>(imageName.empty() ? NewSource::Entry : NewSource::AfterImage);
    h.oldSize = plan.oldSize;
    h.offset = plan.offset;
    h.oldLength = oldLength;
    h.newLength = newLength;
    h.chunk = plan.chunk;
    h.newInline = newBytes.size();
    h.oldInline = oldBytes.size();
    h.savedLength = saved.size();
    h.imageNameLength = imageName.size();
    h.imageHash = imageHash;
    h.leadLength = plan.lead.length;
    h.leadHash = plan.lead.hash;
    h.headLength = plan.head.length;
    h.headHash = plan.head.hash;
    h.tailLength = plan.tail.length;
    h.tailHash = plan.tail.hash;
    // headerCheck is computed while check is still zero, and check is computed afterwards over a
    // header that already holds headerCheck. The order of these two lines matters.
    p.headerCheck = headerCheckOf(reinterpret_cast<const char*>(&h), sizeof h);
    // The chain is seeded with 2 and hashes the pieces in the order writeEntry writes them.
    p.check = hashBytes(hashBytes(hashBytes(hashBytes(hashBytes(hashBytes(2, bytesOf(h)), path), newBytes), oldBytes),
                                  saved),
                        imageName);
    // The slot layout and landing state are reset with each entry. A landingSlot_ of -1 sends the
    // first landing record to slot 0.
    slotBase_ = slotBaseOf(h);
    chunk_ = plan.chunk;
    landingSlot_ = -1;
    // Only large front insertions and large removals keep overlap bytes in slots.
    const bool slots = plan.kind == EntryKind::LargeFront || plan.kind == EntryKind::LargeRemoval;
    return writeEntry({bytesOf(h), path, newBytes, oldBytes, saved, imageName}, slots);
}

int JournalFile::beginVersion3(const EntryPlan& plan, std::string_view path, std::string_view text,
                               std::string_view saved) {
    if (path.size() > kMaxPathBytes || text.size() > kMaxTextBytes || plan.chunk > kMaxChunkBytes) return EFBIG;
    EntryHeaderV3 h{};
    h.magic = kEntryMagicV3;
    h.serial = ++serial_;
    h.kind = static_cast<std::uint32_t>(plan.kind);
    h.identityKind = static_cast<std::uint32_t>(plan.identity.kind);
    h.dev = plan.identity.dev;
    h.ino = plan.identity.ino;
    h.birthSec = plan.identity.birthSec;
    h.birthNsec = plan.identity.birthNsec;
    h.generation = plan.identity.generation;
    h.oldSize = plan.oldSize;
    h.offset = plan.offset;
    h.chunk = plan.chunk;
    h.pathLength = path.size();
    h.textLength = text.size();
    h.savedLength = saved.size();
    h.growth = text.size();
    h.leadLength = plan.lead.length;
    h.leadHash = plan.lead.hash;
    h.headLength = plan.head.length;
    h.headHash = plan.head.hash;
    h.tailLength = plan.tail.length;
    h.tailHash = plan.tail.hash;
    h.headerCheck = headerCheckOf(h);
    h.check = entryCheck(h, path, text, saved);
    slotBase_ = slotBaseOf(h);
    chunk_ = plan.chunk;
    landingSlot_ = -1;
    const bool slots = plan.kind == EntryKind::LargeFront || plan.kind == EntryKind::LargeRemoval;
    return writeEntry({bytesOf(h), path, text, saved}, slots);
}

int JournalFile::writeRecord(std::uint32_t phase, std::uint64_t cut, std::uint64_t end, std::uint64_t slotOffset,
                             std::uint64_t slotLength, ContentCheck head, ContentCheck above) {
    StepRecord r{};
    r.magic = kRecordMagic;
    r.serial = serial_;
    r.seq = seq_;
    r.phase = phase;
    r.cut = cut;
    r.end = end;
    r.slotOffset = slotOffset;
    r.slotLength = slotLength;
    r.headLength = head.length;
    r.headHash = head.hash;
    r.aboveLength = above.length;
    r.aboveHash = above.hash;
    r.check = recordCheck(r);
    // Records alternate between two positions by the parity of seq_, so a torn write damages only
    // the newest while the one before stays complete. seq_ advances only after a successful write,
    // so a retry overwrites the same torn position.
    if (int err = writeAll(fd_, {bytesOf(r)}, (seq_ % 2) * kRecordSpacing, hooks_)) return err;
    ++seq_;
    return durable_ ? fileio::syncData(fd_) : 0;
}

int JournalFile::step(std::uint64_t cut, std::uint64_t end, std::string_view overlap, ContentCheck head,
                      ContentCheck above) {
    // The slot of the record before stays intact until this record is complete.
    const std::uint64_t slot = slotBase_ + (seq_ % 2) * chunk_;
    if (!overlap.empty())
        if (int err = writeAll(fd_, {overlap}, slot, hooks_)) return err;
    return writeRecord(kMoving, cut, end, slot, overlap.size(), head, above);
}

int JournalFile::landed(std::uint64_t landing) {
    LandingRecord r{};
    r.magic = kLandingMagic;
    r.serial = serial_;
    r.landing = landing;
    r.check = landingCheck(r);
    // Landing records alternate between two positions in the same way. landingSlot_ moves only
    // once the write succeeds, so a failed write leaves the previous landing as the latest.
    const int slot = landingSlot_ == 0 ? 1 : 0;
    if (int err = writeAll(fd_, {bytesOf(r)}, kLandingOffset + static_cast<std::uint64_t>(slot) * kRecordSpacing,
                           hooks_))
        return err;
    landingSlot_ = slot;
    return durable_ ? fileio::syncData(fd_) : 0;
}

// Claims both slots for an entry whose slots were not reserved when it was begun.
int JournalFile::reserveSlots() { return reserve(slotBase_ + 2 * chunk_); }

int JournalFile::rewriteStep(std::uint64_t cut, std::uint64_t end, ContentCheck head, ContentCheck above) {
    // Rewrite progress needs no slot, because the new bytes already sit in the entry or its
    // after-image.
    return writeRecord(kRewriting, cut, end, 0, 0, head, above);
}

// A record with no positions that marks the text-writing phase.
int JournalFile::textStep() { return writeRecord(kText, 0, 0, 0, 0, {}, {}); }

// Marks the entry finished with a record of its own phase.
int JournalFile::done() { return writeRecord(kDone, 0, 0, 0, 0, {}, {}); }

}  // namespace quorvel::journal
