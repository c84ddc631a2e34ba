#pragma once

#include "Utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

// Turning the bytes of tag texts into UTF-8. Only texts are touched: no trimming, no
// escaping, nothing dropped but what cannot be a character. Every result is at most
// kTextCap bytes, cut at a character boundary; a longer input is looked at only as far as
// that needs.
namespace quorvel::tagtext {

inline constexpr std::size_t kTextCap = 64 * 1024;

using charset::isValidUtf8;

// How a text from an 8-bit slot (ID3v1 fields, ID3v2 encoding 0) is read. The slot is
// ISO-8859-1 by the standard, but taggers also put UTF-8 and the Chinese locale's GBK there.
enum class EightBit { Utf8, Gb18030, Latin1 };

// Valid UTF-8 is UTF-8. A text whose non-ASCII bytes all form GBK two-byte (or GB18030
// four-byte) characters, most of them with both bytes >= 0x80, is GB18030: Western Latin-1
// puts an accented letter before an ASCII one ("Françoise" E7 6F), Chinese rarely does.
// Anything else is Latin-1 (0x80-0x9F as Windows-1252), which every byte string is.
// cut: the text ran to the end of its room (a full ID3v1 field, a capped text), so its last
// character may be cut short. Such a UTF-8 character is dropped only when the text shows
// UTF-8 elsewhere: after ASCII alone the last two bytes are taken as one GBK character.
EightBit readingOf(std::string_view bytes, bool cut);

std::string fromEightBit(std::string_view bytes, bool cut = false);

// UTF-16 code units to UTF-8; unpaired surrogates and an odd last byte become U+FFFD, except
// a cut text's incomplete last character, which is dropped, and a lone zero last byte (a
// terminator one byte short), which ends the text.
std::string fromUtf16(std::string_view bytes, bool bigEndian, bool cut = false);

// The byte order of UTF-16 without a byte-order mark. Zero bytes tell for Latin text; with
// none (or as many on either side), the order whose characters fall more often in the
// common blocks (CJK, kana, Hangul, Latin, Greek, Cyrillic, punctuation); big-endian, the
// standard's order, when that is even too.
bool looksBigEndian(std::string_view bytes);

// UTF-8 kept; each byte that does not belong to a well-formed sequence becomes U+FFFD, except
// a cut text's incomplete last character, which is dropped.
std::string fromUtf8(std::string_view bytes, bool cut = false);

}  // namespace quorvel::tagtext
