#pragma once

// The bytes of an ID3v2 tag as its frame walk asks for them: read from the file, restored from
// unsynchronisation and inflated, each within what one tag may cost.

#include "ByteSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::id3v2bytes {

inline constexpr std::size_t kTagHeaderSize = 10;
// The first read takes in a small tag whole, or the frames before a picture. Small, because
// copying bytes nobody needs costs too.
inline constexpr std::size_t kFirstRead = 1024;
// A later read takes what was asked for and this much more, for the frames that usually
// follow; more, up to kMostLookAhead, while the walk keeps reading on from where it is.
inline constexpr std::size_t kReadSize = 4096;
inline constexpr std::size_t kMostLookAhead = 256 * 1024;
// What one tag may cost, whatever its size and shape: bytes read from the file (a read of
// less than kReadSize counting as kReadSize, which bounds the reads too); bytes restored from
// an unsynchronised tag held at once; bytes inflated from compressed frames. Frames past that
// are not looked at; frames seeked past are not read and cost nothing.
inline constexpr std::uint64_t kMostRead = std::uint64_t{16} << 20;
inline constexpr std::size_t kMostHeld = std::size_t{16} << 20;

// Undoes unsynchronisation: the zero byte written after every 0xFF goes again. afterFF
// carries the state from one piece of a stream to the next.
void resynchronise(std::string_view bytes, std::string& out, bool& afterFF);

// Inflates at most most bytes. Nothing when the data is not a zlib stream; truncated
// when the output was capped or the input ended first.
std::optional<std::string> inflateCapped(std::string_view in, std::size_t most, bool& truncated);

// The bytes of a tag after its header, by position in the tag, read as the walk asks for them
// and within the budget. Tag-wide unsynchronisation (v2.2, v2.3) is undone on the way; frame
// sizes count the bytes it restores, so such a tag is read through in order as a stream, of
// which only the bytes from the frame in hand on are held.
class TagBytes {
public:
    // first: the file's first bytes, already read; tagEnd: the file offset where the tag ends.
    TagBytes(const tagfile::ByteSource& source, std::string first, std::uint64_t tagEnd, bool unsynchronised);

    // Up to length bytes from pos; fewer at the end of the tag or once the budget is spent.
    // Valid until the next call.
    std::string_view at(std::uint64_t pos, std::size_t length) {
        return unsynchronised_ ? restoredAt(pos, length) : storedAt(kTagHeaderSize + pos, length);
    }

    // Nothing before pos will be asked for again.
    void release(std::uint64_t pos) { keepFrom_ = std::max(keepFrom_, pos); }

private:
    struct Window {
        std::string bytes;
        std::uint64_t offset = 0;
        bool holds(std::uint64_t from, std::size_t length) const {
            return from >= offset && from + length <= offset + bytes.size();
        }
    };

    std::string_view storedAt(std::uint64_t offset, std::size_t length);
    std::string_view restoredAt(std::uint64_t pos, std::size_t length);
    void dropBefore(std::uint64_t pos);

    // Appends up to length bytes from the file at offset to out; how many it got.
    std::size_t read(std::uint64_t offset, std::size_t length, std::string& out);

    const tagfile::ByteSource& source_;
    const std::uint64_t tagEnd_;
    const bool unsynchronised_;
    std::uint64_t bytesRead_;  // asked of the file so far
    // Stored tags: file bytes by file offset.
    Window windows_[2];
    std::size_t recent_ = 0;
    std::size_t lookAhead_ = kReadSize;
    // Unsynchronised tags: the restored bytes from position streamPos_, read from the file up
    // to rawNext_.
    std::string stream_;
    std::uint64_t streamPos_ = 0;
    std::uint64_t keepFrom_ = 0;
    std::uint64_t rawNext_ = 0;
    bool afterFF_ = false;
};

}  // namespace quorvel::id3v2bytes
