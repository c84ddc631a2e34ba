/*
 * Detects a byte-order mark at the start of a file and turns UTF-8 text into the encoding that a
 * mark announces. decodeOne reads one code point at a time and turns each ill-formed stretch into
 * U+FFFD. The UTF-16 and UTF-32 writers loop over it and emit units in the chosen byte order.
 * encodeForMark removes a leading UTF-8 mark from the text and then picks the writer.
 */
#include "TextEncoding.h"

#include <cstdint>

namespace quorvel {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";
// The lengths are given because these marks hold zero bytes, where a length taken from the literal
// would stop.
constexpr std::string_view kUtf32LEMark{"\xFF\xFE\0\0", 4};
constexpr std::string_view kUtf32BEMark{"\0\0\xFE\xFF", 4};
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i], advancing i past it. An ill-formed sequence yields
// U+FFFD and advances past its maximal valid prefix (at least one byte).
char32_t decodeOne(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // Only the second byte has a narrower range (E0, ED, F0, F4); every later byte must be 80-BF.
    std::size_t length = 0;
    unsigned char secondMin = 0x80, secondMax = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) secondMin = 0xA0;  // overlong
        if (lead == 0xED) secondMax = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) secondMin = 0x90;  // overlong
        if (lead == 0xF4) secondMax = 0x8F;  // past U+10FFFF
    } else {
        ++i;
        return kReplacement;
    }
    std::size_t k = 1;
    for (; k < length; ++k) {
        // Running out of bytes ends the sequence early: "E4 B8" at the end gives k = 2 < 3, so
        // both bytes become one U+FFFD.
        if (i + k >= s.size()) break;
        const unsigned char b = byte(i + k);
        const unsigned char lo = k == 1 ? secondMin : 0x80;
        const unsigned char hi = k == 1 ? secondMax : 0xBF;
        // The bad byte is not consumed, so it is decoded on its own next: E4 41 gives U+FFFD (i
        // advances 1) and then 'A'.
        if (b < lo || b > hi) break;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += k;
    return k == length ? cp : kReplacement;
}

// Little-endian puts the low byte first: U+4E0D becomes 0D 4E, big-endian 4E 0D.
void appendUnit(std::string& out, std::uint16_t unit, bool bigEndian) {
    const char hi = static_cast<char>(unit >> 8);
    const char lo = static_cast<char>(unit & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
}

}  // namespace

ByteOrderMark detectByteOrderMark(std::string_view head) {
    if (head.starts_with(kUtf8Mark)) return ByteOrderMark::Utf8;
    // UTF-32 LE is tested before UTF-16 LE because its mark begins with the UTF-16 LE mark.
    if (head.starts_with(kUtf32LEMark)) return ByteOrderMark::Utf32LE;
    if (head.starts_with(kUtf32BEMark)) return ByteOrderMark::Utf32BE;
    if (head.starts_with(kUtf16LEMark)) return ByteOrderMark::Utf16LE;
    if (head.starts_with(kUtf16BEMark)) return ByteOrderMark::Utf16BE;
    return ByteOrderMark::None;
}

std::size_t byteOrderMarkLength(ByteOrderMark mark) {
    switch (mark) {
        case ByteOrderMark::Utf8: return kUtf8Mark.size();
        case ByteOrderMark::Utf16LE:
        case ByteOrderMark::Utf16BE: return 2;
        case ByteOrderMark::Utf32LE:
        case ByteOrderMark::Utf32BE: return 4;
        case ByteOrderMark::None: break;
    }
    return 0;
}

std::string utf8ToUtf16(std::string_view utf8, bool bigEndian) {
    std::string out;
    out.reserve(utf8.size() * 2);
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = decodeOne(utf8, i);
        // decodeOne never yields a surrogate (ED is capped at 9F), so every value below 0x10000 is
        // one unit.
        if (cp < 0x10000) {
            appendUnit(out, static_cast<std::uint16_t>(cp), bigEndian);
        } else {
            // U+1F600: v = 0xF600, high unit 0xD800 | 0x3D = 0xD83D, low unit 0xDC00 | 0x200 =
            // 0xDE00.
            const char32_t v = cp - 0x10000;
            appendUnit(out, static_cast<std::uint16_t>(0xD800 | (v >> 10)), bigEndian);
            appendUnit(out, static_cast<std::uint16_t>(0xDC00 | (v & 0x3FF)), bigEndian);
        }
    }
    return out;
}

std::string utf8ToUtf32(std::string_view utf8, bool bigEndian) {
    std::string out;
    out.reserve(utf8.size() * 4);
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = decodeOne(utf8, i);
        for (int k = 0; k < 4; ++k) {
            // Big-endian writes the byte at bit 24 first; little-endian writes the byte at bit 0
            // first.
            const int shift = bigEndian ? 24 - 8 * k : 8 * k;
            out.push_back(static_cast<char>((cp >> shift) & 0xFF));
        }
    }
    return out;
}

std::string encodeForMark(std::string_view utf8Text, ByteOrderMark mark) {
    if (mark == ByteOrderMark::None) return std::string(utf8Text);
    // Only one leading mark is removed; a second U+FEFF stays in the text.
    if (utf8Text.starts_with(kUtf8Mark)) utf8Text.remove_prefix(kUtf8Mark.size());
    switch (mark) {
        case ByteOrderMark::Utf16LE: return utf8ToUtf16(utf8Text, false);
        case ByteOrderMark::Utf16BE: return utf8ToUtf16(utf8Text, true);
        case ByteOrderMark::Utf32LE: return utf8ToUtf32(utf8Text, false);
        case ByteOrderMark::Utf32BE: return utf8ToUtf32(utf8Text, true);
        // ByteOrderMark::Utf8 ends up here: the text stays UTF-8 with its leading mark removed.
        default: return std::string(utf8Text);
    }
}

}  // namespace quorvel
