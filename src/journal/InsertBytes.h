#pragma once

#include "AfterImage.h"
#include "JournalFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default.
// With the signal ignored the growth fails with EFBIG and the file stays as it was.
// Every program that inserts calls this once at startup.
void ignoreFileSizeLimitSignal();

namespace journal {

struct MoveTuning {
    std::size_t chunkBytes = kMoveChunkBytes;
    // Off: grow by writing, the way file systems without fallocate are handled.
    bool preallocate = true;
    IoHooks* hooks = nullptr;
    // Every journal write and every file write forced to the disk in turn (benchmarks).
    bool durable = false;
    // The entry written in version 3's format (tests of what an earlier version left).
    bool previousFormat = false;
};

// What an insertion left behind.
struct MoveOutcome {
    int error = 0;
    // The file is neither old nor new yet; the journal entry is what can still fix it.
    bool unfinished = false;
    // Done, and another program changed the file's length meanwhile (its bytes are kept).
    bool othersChanged = false;
    // Done: the file's length just before the bytes went in (past the old length when another
    // program's appended bytes came first).
    std::uint64_t lengthBefore = 0;
};

// Inserts bytes at offset in the regular file on fd, which the caller has locked and
// found to be oldSize bytes long. The file grows by one append at its end as it is at that
// instant, so bytes another program appended meanwhile are never overwritten: they move
// with the old bytes. The bytes from offset on move back by bytes.size(), from the end
// backwards in bounded chunks, never holding the file in memory. Before any byte that
// exists nowhere else is overwritten, it is saved in the journal with the progress, so at
// every instant file and journal together hold exactly the old or exactly the new content.
// A failure before the first overwrite leaves the file as it was.
// whole: the file's bytes when the caller has already read them all, else empty. The
// entry carries checksums of the old bytes around offset (and, for a chunked move, at the
// old end), so that a recovery acts only on a file that still holds them.
// error: 0, an errno, kChangedMeanwhile or kNoRoomForJournal.
[[nodiscard]] MoveOutcome insertBytesAt(JournalFile& journal, int fd, EntryPlan plan, const std::string& path,
                                        std::string_view bytes, const MoveTuning& tuning,
                                        std::string_view whole = {});

// Removes bytes from offset of the regular file on fd, which the caller has locked and found
// to be plan.oldSize bytes long and to hold bytes at plan.offset: the bytes after them move
// forward by bytes.size(), from the front on in bounded chunks, and the file is cut to its
// new length. Before any byte that exists nowhere else is overwritten, it is saved in the
// journal with the progress, so at every instant file and journal together hold the file
// as it was or as it is without the bytes. Bytes another program appends meanwhile move too
// and are kept. whole: the bytes from plan.offset to the end when the caller has them, else
// empty. error: 0, an errno, kChangedMeanwhile or kNoRoomForJournal.
[[nodiscard]] MoveOutcome removeBytesAt(JournalFile& journal, int fd, EntryPlan plan, const std::string& path,
                                        std::string_view bytes, const MoveTuning& tuning,
                                        std::string_view whole = {});

// Recovery of a removal interrupted after bytes up to next had moved (the small path's one
// write done), the file then moveEnd bytes long: moves the rest, and whatever another
// program appended, then cuts the file. below: the check of the last bytes moved.
[[nodiscard]] int finishRemoval(JournalFile& journal, int fd, const EntryPlan& plan, std::uint64_t removed,
                                std::uint64_t next, std::uint64_t moveEnd, ContentCheck below, bool* othersChanged = nullptr);

// Recovery of a front insertion interrupted while bytes [cut, end) moved back by
// text.size() (slot: where the journal keeps the overlap), or, with cut == end == offset,
// when only the text was left to write. Brings the file to its new content.
[[nodiscard]] int finishFront(JournalFile& journal, int fd, const EntryPlan& plan, std::string_view text,
                              std::uint64_t cut, std::uint64_t end, std::uint64_t slotOffset);

// The new bytes of a rewrite: all in memory, or in a finished after-image.
struct NewBytes {
    std::string_view bytes;
    const AfterImage* image = nullptr;
    std::uint64_t length() const { return image != nullptr ? image->length() : bytes.size(); }
    [[nodiscard]] int read(char* data, std::size_t size, std::uint64_t offset) const;
};

// Replaces the bytes of the regular file on fd from plan.offset to its end (plan.oldSize,
// found by the caller, who holds the file's lock) with the new bytes, in place: in pieces
// from the front on, the file growing or cut to its new length at the end, never holding
// more than a piece in memory. The entry holds the new bytes (or names their after-image)
// before the file is touched, so at every instant file and journal together hold the old or
// the new content: a recovery puts back nothing (nothing was written yet) or finishes the
// rest. Bytes another program writes meanwhile are not guarded against: the caller holds
// the only lock our programs take. error: 0, an errno or kNoRoomForJournal.
[[nodiscard]] MoveOutcome rewriteBytesAt(JournalFile& journal, int fd, EntryPlan plan, const std::string& path,
                                         const NewBytes& bytes, const MoveTuning& tuning);

// Recovery of a rewrite whose new bytes below cut are in place (below: the check of the last
// of them): writes the rest and cuts the file to its new length.
[[nodiscard]] int finishRewrite(JournalFile& journal, int fd, const EntryPlan& plan, const NewBytes& bytes,
                                std::uint64_t cut, ContentCheck below);

// Cuts the file back to length (times kept when it already has it).
[[nodiscard]] int restoreLength(int fd, std::uint64_t length);

}  // namespace journal
}  // namespace quorvel
