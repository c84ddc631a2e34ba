#pragma once

#include <string>
#include <string_view>

// Turning the bytes of tag texts into UTF-8. Only texts are touched: no trimming, no
// escaping, nothing dropped but what cannot be a character.
namespace quorvel::tagtext {

bool isValidUtf8(std::string_view bytes);

// A text from an 8-bit slot (ID3v1 fields, ID3v2 encoding 0, WXXX URLs). Taggers put the
// locale's bytes there, not ISO-8859-1: UTF-8 ones are kept, anything else is read as
// GB18030. cutByField: the text fills a fixed-size field, so a character that the field's
// end cut in two is dropped; elsewhere undecodable bytes become U+FFFD.
std::string fromEightBit(std::string_view bytes, bool cutByField = false);

// UTF-16 code units to UTF-8; unpaired surrogates and an odd last byte become U+FFFD.
std::string fromUtf16(std::string_view bytes, bool bigEndian);

// UTF-8 kept; each byte that does not belong to a well-formed sequence becomes U+FFFD.
std::string fromUtf8(std::string_view bytes);

}  // namespace quorvel::tagtext
