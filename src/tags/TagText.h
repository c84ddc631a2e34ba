#pragma once

#include "LegacyCodePage.h"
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
// ISO-8859-1 by the standard, but taggers also put UTF-8 there, and Windows taggers the
// user's legacy code page (GBK in China, Big5 in Taiwan, Shift-JIS in Japan...).
enum class EightBit { Utf8, Legacy, Latin1 };

// What the reader knows beyond the text itself.
struct EightBitContext {
    charset::LegacyCodePage page = charset::kDefaultLegacyCodePage;
    // Some 8-bit text of the same tag (this one included) holds a double-byte run (see
    // holdsDoubleByteRun): the tag is written in a double-byte code page.
    bool doubleByteInTag = false;
};

// Valid UTF-8 is UTF-8. A text with a run of one or two non-ASCII bytes between ASCII letters
// ("Cora|çã|o", "Gr|öß|e") is Latin-1, unless the tag holds a double-byte run: Western
// names look like that, Chinese ones rarely. Otherwise, with GB18030 as the legacy code
// page, a text whose non-ASCII bytes all form GBK two-byte (or GB18030 four-byte)
// characters, most of them with both bytes >= 0x80, is GB18030 ("Françoise" E7 6F is not);
// with another page, a text that decodes without error in it is read so. Anything else is
// Latin-1 (0x80-0x9F as Windows-1252), which every byte string is.
// cut: the text ran to the end of its room (a full ID3v1 field, a capped text), so its last
// character may be cut short. Such a UTF-8 character is dropped only when the text shows
// UTF-8 elsewhere: after ASCII alone the last bytes are taken as a legacy character.
EightBit readingOf(std::string_view bytes, bool cut, const EightBitContext& context = {});

std::string fromEightBit(std::string_view bytes, bool cut = false, const EightBitContext& context = {});

// Four or more consecutive bytes >= 0x80 that pair up as GBK characters: two Chinese (or
// Big5, Korean) characters in a row, which Western Latin-1 names practically never give.
bool holdsDoubleByteRun(std::string_view bytes);

// UTF-16 code units to UTF-8; unpaired surrogates and an odd last byte become U+FFFD, except
// a cut text's incomplete last character, which is dropped, and a lone zero last byte (a
// terminator one byte short), which ends the text.
std::string fromUtf16(std::string_view bytes, bool bigEndian, bool cut = false);

// The byte order of UTF-16 without a byte-order mark, judged by the characters each order
// gives: those of the common blocks (Latin, CJK, kana, Hangul, Greek, Cyrillic, punctuation)
// count for it, the more so next to one of their own script, and private-use, unassigned and
// unpaired surrogate code points count against it. A common character whose low byte is
// zero counts half, as that is what ASCII read the other way round gives. Little-endian, the
// common writers' order, when both score the same.
bool looksBigEndian(std::string_view bytes);

// UTF-8 kept; each byte that does not belong to a well-formed sequence becomes U+FFFD, except
// a cut text's incomplete last character, which is dropped.
std::string fromUtf8(std::string_view bytes, bool cut = false);

}  // namespace quorvel::tagtext
