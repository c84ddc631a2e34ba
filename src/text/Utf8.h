#pragma once

#include <string_view>

// Byte-structure checks of UTF-8, fast enough to run over the head of every file a batch
// touches: an ASCII stretch is passed 16 bytes at a time, and nothing is allocated.
namespace quorvel::charset {

// Well-formed UTF-8 throughout (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The same, except that the last character may be cut short: bytes that end inside a
// sequence that was well-formed so far still count. For a sample cut out of a longer text.
bool isValidUtf8AllowingCut(std::string_view bytes);

}  // namespace quorvel::charset
