#pragma once

// The journal's records and entry headers as they lie on disk, and the seals over them: what
// its reading and its writing both need.

#include "JournalFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorvel::journal {

// The entries of earlier versions are read back across an upgrade (and version 3 written
// by tests); the step and landing records are the same since version 2.
inline constexpr std::uint64_t kRecordMagicV1 = 0x51564a5253544550ULL;  // "QVJRSTEP"
inline constexpr std::uint64_t kEntryMagicV1 = 0x51564a52454e5452ULL;   // "QVJRENTR"
inline constexpr std::uint64_t kRecordMagic = 0x51564a5253545032ULL;    // "QVJRSTP2"
inline constexpr std::uint64_t kEntryMagicV2 = 0x51564a52454e5432ULL;  // "QVJRENT2"
inline constexpr std::uint64_t kEntryMagicV3 = 0x51564a52454e5433ULL;  // "QVJRENT3"
// From version 4 on the entry says its format and its type itself: a later type (a move, a
// created copy) is a new type under the same mark.
inline constexpr std::uint64_t kEntryMagic = 0x51564a52454e5434ULL;    // "QVJRENT4"
inline constexpr std::uint64_t kLandingMagic = 0x51564a524c414e44ULL;  // "QVJRLAND"
inline constexpr std::uint64_t kPage = 4096;
inline constexpr std::uint64_t kRecordSpacing = 512;  // two records, never in one sector
inline constexpr std::uint64_t kEntryOffset = kPage;
// Two landing slots, each in a sector of its own: a removal may record more than one.
inline constexpr std::uint64_t kLandingOffset = 2 * kRecordSpacing;

struct StepRecordV1 {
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

struct EntryHeaderV1 {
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
    std::uint64_t growth;
    std::uint64_t check;
};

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
    std::uint64_t headLength;
    std::uint64_t headHash;
    std::uint64_t aboveLength;
    std::uint64_t aboveHash;
    std::uint64_t check;
};

// Version 3's entry, which knew insertions and removals by a kind of their own.
struct EntryHeaderV3 {
    std::uint64_t magic;
    std::uint64_t serial;
    std::uint32_t kind;
    std::uint32_t identityKind;
    std::uint64_t dev;
    std::uint64_t ino;
    std::int64_t birthSec;
    std::uint32_t birthNsec;
    std::uint32_t generation;
    std::uint64_t oldSize;
    std::uint64_t offset;
    std::uint64_t chunk;
    std::uint64_t pathLength;
    std::uint64_t textLength;
    std::uint64_t savedLength;
    std::uint64_t growth;  // bytes the insertion adds
    std::uint64_t leadLength;
    std::uint64_t leadHash;
    std::uint64_t headLength;
    std::uint64_t headHash;
    std::uint64_t tailLength;
    std::uint64_t tailHash;
    std::uint64_t headerCheck;  // over this header alone: a torn header is told from a bad one
    std::uint64_t check;        // over header, path, text and saved bytes
};

// The part of a version 4 entry that every type has: enough to check the header's seal
// and to name the file of an entry of a type this program does not know.
struct EntryPrefix {
    std::uint64_t magic;
    std::uint32_t format;
    std::uint32_t type;
    std::uint64_t serial;
    std::uint32_t headerLength;  // the whole header, this prefix included
    std::uint32_t pathLength;    // the payload begins with the path
    std::uint64_t payloadLength;
    std::uint64_t headerCheck;  // over the header alone: a torn header is told from a bad one
    std::uint64_t check;        // over header and payload
};

// A splice: bytes [offset, offset + oldLength) of a file oldSize long replaced by newLength
// new bytes. Its payload: path, the new bytes when they come with the entry, the old bytes
// when they are all the splice takes out (a removal: checked before they go), the saved
// bytes that move when they fit in one piece, the after-image's name when the new bytes come
// from one.
struct SpliceHeader {
    EntryPrefix prefix;
    std::uint32_t identityKind;
    std::uint32_t birthNsec;
    std::uint64_t dev;
    std::uint64_t ino;
    std::int64_t birthSec;
    std::uint32_t generation;
    std::uint32_t source;  // NewSource
    std::uint64_t oldSize;
    std::uint64_t offset;
    std::uint64_t oldLength;
    std::uint64_t newLength;
    std::uint64_t chunk;
    std::uint64_t newInline;
    std::uint64_t oldInline;
    std::uint64_t savedLength;
    std::uint64_t imageNameLength;
    std::uint64_t imageHash;  // of the after-image's newLength bytes
    std::uint64_t leadLength;
    std::uint64_t leadHash;
    std::uint64_t headLength;
    std::uint64_t headHash;
    std::uint64_t tailLength;
    std::uint64_t tailHash;
};
inline constexpr std::uint32_t kMaxHeaderLength = 1024;
static_assert(sizeof(SpliceHeader) <= kMaxHeaderLength);

struct LandingRecord {
    std::uint64_t magic;
    std::uint64_t serial;
    std::uint64_t landing;
    std::uint64_t check;
};

static_assert(sizeof(StepRecord) <= kRecordSpacing && sizeof(StepRecordV1) <= kRecordSpacing);
static_assert(kLandingOffset + kRecordSpacing + sizeof(LandingRecord) <= kEntryOffset);

inline std::uint64_t recordCheck(StepRecord r) {
    r.check = 0;
    return hashBytes(1, bytesOf(r));
}

inline std::uint64_t recordCheck(StepRecordV1 r) {
    r.check = 0;
    return hashBytes(1, bytesOf(r));
}

inline std::uint64_t landingCheck(LandingRecord r) {
    r.check = 0;
    return hashBytes(5, bytesOf(r));
}

inline std::uint64_t headerCheckOf(EntryHeaderV3 h) {
    h.headerCheck = 0;
    h.check = 0;
    return hashBytes(3, bytesOf(h));
}

template <typename Header>
std::uint64_t entryCheck(Header h, std::string_view path, std::string_view text, std::string_view saved) {
    h.check = 0;
    return hashBytes(hashBytes(hashBytes(hashBytes(2, bytesOf(h)), path), text), saved);
}

inline std::uint64_t roundUp(std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; }

template <typename Header>
std::uint64_t slotBaseOf(const Header& h) {
    return roundUp(kEntryOffset + sizeof(Header) + h.pathLength + h.textLength + h.savedLength, kPage);
}

// Over the first length bytes of a version 4 header, its seals taken as zero.
inline std::uint64_t headerCheckOf(const char* header, std::uint32_t length) {
    char copy[kMaxHeaderLength];
    std::memcpy(copy, header, length);
    std::memset(copy + offsetof(EntryPrefix, headerCheck), 0, 2 * sizeof(std::uint64_t));
    return hashBytes(6, std::string_view(copy, length));
}

inline std::uint64_t slotBaseOf(const SpliceHeader& h) {
    return roundUp(kEntryOffset + h.prefix.headerLength + h.prefix.payloadLength, kPage);
}

}  // namespace quorvel::journal
