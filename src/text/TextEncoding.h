#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The byte-order marks a target file may begin with.
enum class ByteOrderMark { None, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The mark at the start of head (the first bytes of a file, possibly fewer than four).
// FF FE 00 00 is read as UTF-32 LE, not as UTF-16 LE followed by U+0000.
ByteOrderMark detectByteOrderMark(std::string_view head);
std::size_t byteOrderMarkLength(ByteOrderMark mark);

// UTF-8 to UTF-16 code units in the given byte order. Each maximal ill-formed subsequence
// becomes one U+FFFD, so any byte string converts.
std::string utf8ToUtf16(std::string_view utf8, bool bigEndian);
// The same to UTF-32.
std::string utf8ToUtf32(std::string_view utf8, bool bigEndian);

// The text as it is written into a file that begins with mark: unchanged for no mark,
// otherwise without a leading U+FEFF (a mark must never land inside the file) and, for
// the UTF-16 and UTF-32 marks, converted.
std::string encodeForMark(std::string_view utf8Text, ByteOrderMark mark);

}  // namespace quorvel
