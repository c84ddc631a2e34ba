#pragma once

#include <cstddef>
#include <string_view>

// Byte-structure checks of UTF-8, fast enough to run over the head of every file a batch
// touches: an ASCII stretch is passed 16 bytes at a time, and nothing is allocated.
namespace quorvel::charset {

// Well-formed UTF-8 throughout (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The same, except that the last character may be cut short: bytes that end inside a
// sequence that was well-formed so far still count. For a sample cut out of a longer text.
bool isValidUtf8AllowingCut(std::string_view bytes);

// The character that starts at bytes[i] (i < bytes.size()), by the same rules.
struct Utf8Sequence {
    std::size_t length;  // well-formed: the whole sequence; ill-formed: its longest valid start, at least 1
    bool wellFormed;
    bool endsInside;     // ill-formed only because the bytes ran out
};

inline Utf8Sequence sequenceAt(std::string_view bytes, std::size_t i) {
    const auto byteAt = [bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byteAt(i);
    if (lead < 0x80) return {1, true, false};
    std::size_t trail = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the first trail byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return {1, false, false};
    }
    for (std::size_t k = 1; k <= trail; ++k) {
        if (i + k >= bytes.size()) return {k, false, true};
        const unsigned char b = byteAt(i + k);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {k, false, false};
    }
    return {trail + 1, true, false};
}

}  // namespace quorvel::charset
