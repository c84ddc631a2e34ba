#pragma once

// The record format of the recovery journal, its reading and writing. A journal file holds
// two alternating step records in its first page, then the entry of the change in hand, then
// two alternating slots for displaced bytes. An entry has a format version and a type; the
// one type of byte change is the splice: bytes [offset, offset + old) of the file replaced
// by new ones (plan, path, the new bytes or the after-image they come from, the small path's
// saved bytes), which is a front or end insertion, the removal that takes one back, or the
// rewrite of a file from some offset to its end. Every field read back is checked against
// the others and against the file's size before anything is allocated or acted on.

#include "Fd.h"
#include "FileIdentity.h"
#include "FileIo.h"

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvel::journal {

// The checked I/O the journal writes and reads with.
using fileio::appendAll;
using fileio::Fd;
using fileio::IoHooks;
using fileio::lockRange;
using fileio::rangeLocked;
using fileio::readAll;
using fileio::writeAll;

// Largest piece moved at once. Measured on a 1 GiB file with a warm cache: 128-256 KiB,
// which stay in the CPU cache, move fastest (4 MiB is about 1.5 x slower).
inline constexpr std::size_t kMoveChunkBytes = std::size_t{256} << 10;
// Bounds a journal may name, whoever wrote it.
inline constexpr std::uint64_t kMaxChunkBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxPathBytes = 4096;
// Bytes around a step's boundaries whose checksum the recovery compares before it writes.
inline constexpr std::uint64_t kCheckBytes = 4096;

// How a splice is carried out, told by its lengths (version 3 and before wrote it down):
// bytes put in before others that move back (in one write with saved bytes when few, else in
// pieces), or at the end; bytes taken out, those after them moving forward; or the bytes
// from the offset to the end written anew. A removal's text is the bytes removed; a small
// one saves the bytes that move with the entry.
enum class EntryKind : std::uint32_t {
    SmallFront = 1,
    LargeFront = 2,
    Append = 3,
    SmallRemoval = 4,
    LargeRemoval = 5,
    Rewrite = 6,
};
inline bool isRemoval(EntryKind kind) { return kind == EntryKind::SmallRemoval || kind == EntryKind::LargeRemoval; }

// The types of entry; a journal of a type this program does not know is kept for a later one.
enum class EntryType : std::uint32_t { Splice = 1 };
inline constexpr std::uint32_t kFormatVersion = 4;
// Where a splice's new bytes are: in the entry, or in an after-image file of the state folder,
// written and flushed before the entry (a rewrite too large to hold).
enum class NewSource : std::uint32_t { Entry = 0, AfterImage = 1 };
inline constexpr const char* kAfterImagePrefix = "after-";
inline constexpr std::uint64_t kMaxImageNameBytes = 255;

// A checksum over length bytes of the file at a place its kind implies.
struct ContentCheck {
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    bool operator==(const ContentCheck&) const = default;
};
ContentCheck checkOf(std::string_view bytes);

// The checksum the journal seals its records and entries with, continuing from seed: it
// tells a torn or stale record (after a power cut the pages of a write may land in any
// order), and is no defence against tampering, which the folder's ownership and the field
// checks are.
std::uint64_t hashBytes(std::uint64_t seed, std::string_view bytes);
// The checksum of a stream of bytes, whatever pieces it comes in (hashed in blocks).
class StreamHash {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;

private:
    static constexpr std::size_t kBlock = std::size_t{64} << 10;
    std::uint64_t hash_ = 7;
    std::string pending_;  // less than a block
};

// The bytes of a plain record, as written and as sealed.
template <typename T>
std::string_view bytesOf(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

// The identity and plan of one insertion, written before the file is touched.
struct EntryPlan {
    EntryKind kind = EntryKind::SmallFront;
    FileIdentity identity;
    std::uint64_t oldSize = 0;
    std::uint64_t offset = 0;
    std::uint64_t chunk = kMoveChunkBytes;
    // Old bytes just before offset (never changed by the insertion).
    ContentCheck lead;
    // A chunked move's old bytes from offset on, and at the old end.
    ContentCheck head;
    ContentCheck tail;
};

// A journal's first byte is locked by its running owner for its whole life, its second
// byte by a process recovering it (taken first, then the first byte).
inline constexpr off_t kOwnerByte = 0;
inline constexpr off_t kRecovererByte = 1;

// One journal file, open and locked: the process's own, or a dead one being recovered.
class JournalFile {
public:
    explicit JournalFile(int fd) : fd_(fd) {}

    // Writes the entry of a new insertion (after making room for its slots).
    [[nodiscard]] int begin(const EntryPlan& plan, std::string_view path, std::string_view text,
                            std::string_view saved);
    // Writes the entry of a rewrite of the file from plan.offset to its end with newLength
    // bytes: bytes (all of them) or, when empty, those of the after-image imageName whose
    // checksum is imageHash.
    [[nodiscard]] int beginRewrite(const EntryPlan& plan, std::string_view path, std::uint64_t newLength,
                                   std::string_view bytes, std::string_view imageName, std::uint64_t imageHash);
    // Before new bytes [cut, end) of a rewrite go to the file: head is the check of the new
    // bytes just below cut, above that of the old bytes just past end still in place.
    [[nodiscard]] int rewriteStep(std::uint64_t cut, std::uint64_t end, ContentCheck head, ContentCheck above);
    // Before bytes [cut + shift, end) of the file are overwritten by bytes [cut, end):
    // saves the ones that exist nowhere else (overlap: old bytes [cut + shift, end)), with
    // the checksums of the bytes the recovery will read back at cut (head) and of those
    // already moved above the piece (above).
    [[nodiscard]] int step(std::uint64_t cut, std::uint64_t end, std::string_view overlap, ContentCheck head,
                           ContentCheck above);
    // The growth of the entry's file was appended whole at landing: from here on the bytes
    // that move end there, whatever another program appended before it. For a removal: another
    // program grew the file to landing meanwhile, and its bytes move too. Written to the
    // slot that does not hold the last landing, so a torn write leaves that one.
    [[nodiscard]] int landed(std::uint64_t landing);
    // Room for the slots of a chunked move, when an entry planned as one write needs one.
    [[nodiscard]] int reserveSlots();
    // The file is exactly old or exactly new again.
    [[nodiscard]] int done();
    // Claims room for the journal's first bytes up front, so a full disk shows before the
    // file is touched.
    [[nodiscard]] int reserve(std::uint64_t bytes);

    int fd() const { return fd_; }
    IoHooks* hooks() const { return hooks_; }
    void setHooks(IoHooks* hooks) { hooks_ = hooks; }
    // Each entry and record forced to the disk before the file is touched (measured by the
    // benchmarks only: the price of surviving a power cut).
    void setDurable(bool durable) { durable_ = durable; }
    bool durable() const { return durable_; }
    // Before the text is written at the offset (the moved bytes are all in place).
    [[nodiscard]] int textStep();
    // The format entries are written in: the current one, or 3 (tests of the settling of
    // what an earlier version left).
    void setFormat(int format) { format_ = format; }
    // Continues an entry read back from disk.
    void resume(std::uint64_t serial, std::uint64_t nextSeq, std::uint64_t slotBase, std::uint64_t chunk,
                int landingSlot = -1) {
        serial_ = serial;
        seq_ = nextSeq;
        slotBase_ = slotBase;
        chunk_ = chunk;
        landingSlot_ = landingSlot;
    }

private:
    [[nodiscard]] int writeRecord(std::uint32_t phase, std::uint64_t cut, std::uint64_t end,
                                  std::uint64_t slotOffset, std::uint64_t slotLength, ContentCheck head,
                                  ContentCheck above);
    [[nodiscard]] int beginSplice(const EntryPlan& plan, std::string_view path, std::uint64_t oldLength,
                                  std::uint64_t newLength, std::string_view newBytes, std::string_view oldBytes,
                                  std::string_view saved, std::string_view imageName, std::uint64_t imageHash);
    [[nodiscard]] int beginVersion3(const EntryPlan& plan, std::string_view path, std::string_view text,
                                    std::string_view saved);
    [[nodiscard]] int writeEntry(std::initializer_list<std::string_view> pieces, bool slots);

    int fd_;
    IoHooks* hooks_ = nullptr;
    bool durable_ = false;
    std::uint64_t serial_ = 0;
    std::uint64_t seq_ = 0;
    std::uint64_t slotBase_ = 0;
    std::uint64_t chunk_ = 0;
    std::uint64_t reserved_ = 0;
    int landingSlot_ = -1;  // the slot of the entry's last landing
    int format_ = static_cast<int>(kFormatVersion);
};

enum Phase : std::uint32_t { kDone = 1, kMoving = 2, kText = 3, kRewriting = 4 };

// The latest step of an entry as read back.
struct StepState {
    std::uint64_t serial = 0;
    std::uint64_t seq = 0;
    std::uint32_t phase = 0;
    std::uint64_t cut = 0;
    std::uint64_t end = 0;
    std::uint64_t slotOffset = 0;
    std::uint64_t slotLength = 0;
    ContentCheck head;
    ContentCheck above;
};

// A journal read back from disk.
struct JournalState {
    enum class Status {
        NoEntry,  // ended idle, or stopped before its entry was whole (the file untouched)
        Pending,  // an entry whose file may be neither old nor new
        Done,     // the last entry ended with the file old or new
        Bad,      // fields that no journal of ours holds: never acted on
        Unread,   // a whole entry this process could not read now (memory, I/O): kept
    };
    Status status = Status::NoEntry;
    // 1: identity by inode, size and time only; 2: identity and content checks, bytes written
    // at the planned length; 3: the growth appended and where it landed recorded; 4: now, the
    // same as one splice type.
    int version = 0;
    std::uint64_t serial = 0;
    EntryPlan plan;
    std::uint64_t growth = 0;
    std::string path;
    // The bytes put in or taken out; a rewrite's new bytes when the entry holds them.
    std::string text;
    std::string saved;
    // A rewrite's: the length of the new bytes, and the after-image they come from (its name
    // and checksum) when the entry does not hold them.
    std::uint64_t newLength = 0;
    std::string afterImage;
    std::uint64_t imageHash = 0;
    bool hasStep = false;  // the latest record belongs to the entry
    StepState step;
    std::uint64_t nextSeq = 0;
    std::uint64_t slotBase = 0;
    // Where the growth landed (a removal: how far another program grew the file), when
    // recorded, and in which of the two slots.
    bool hasLanding = false;
    std::uint64_t landing = 0;
    int landingSlot = -1;

    bool pending() const { return status == Status::Pending; }
    // Where the bytes that move end: the recorded landing, else the planned old length.
    std::uint64_t moveEnd() const { return hasLanding ? landing : plan.oldSize; }
};

// Reads the journal on fd, size bytes long; withPayload also reads path, text and saved
// bytes (and only then tells a torn entry from a whole one).
JournalState readJournal(int fd, std::uint64_t size, bool withPayload);

}  // namespace quorvel::journal
