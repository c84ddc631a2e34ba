#include "TagText.h"

#include "LegacyCodePage.h"

#include <cstddef>
#include <cstdint>

namespace quorvel::tagtext {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

using charset::sequenceAt;

void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Cuts a UTF-8 text to at most kTextCap bytes without splitting a character.
std::string capped(std::string text) {
    if (text.size() <= kTextCap) return text;
    std::size_t end = kTextCap;
    while (end > 0 && (byteAt(text, end) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// An input longer than any result can use is cut, which may cut its last character.
std::string_view limited(std::string_view bytes, std::size_t most, bool& cut) {
    if (bytes.size() <= most) return bytes;
    cut = true;
    return bytes.substr(0, most);
}

bool gbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool gbkTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
bool gbDigit(unsigned char b) { return b >= 0x30 && b <= 0x39; }
bool asciiLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

bool readsAsGb18030(std::string_view s, bool cut) {
    std::size_t characters = 0, highBoth = 0;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char lead = byteAt(s, i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (!gbkLead(lead)) return false;
        const std::size_t left = s.size() - i;
        if (left >= 2 && gbkTrail(byteAt(s, i + 1))) {
            ++characters;
            if (byteAt(s, i + 1) >= 0x80) ++highBoth;
            i += 2;
            continue;
        }
        // GB18030's four-byte form: lead, digit, lead, digit.
        const bool fourSoFar = left >= 2 && gbDigit(byteAt(s, i + 1)) && (left < 3 || gbkLead(byteAt(s, i + 2))) &&
                               (left < 4 || gbDigit(byteAt(s, i + 3)));
        if (fourSoFar && left >= 4) {
            ++characters;
            ++highBoth;
            i += 4;
            continue;
        }
        // A character that the end of the room cut short.
        if (cut && (left == 1 || fourSoFar)) break;
        return false;
    }
    return characters > 0 && 2 * highBoth > characters;
}

// One or two bytes >= 0x80 with an ASCII letter right before and right after them: an
// accented letter or two inside a Western word ("Cora|çã|o", "S|üß|er").
bool hasShortRunBetweenLetters(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (byteAt(s, i) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size() && byteAt(s, i) >= 0x80) ++i;
        if (i - start <= 2 && start > 0 && i < s.size() && asciiLetter(byteAt(s, start - 1)) &&
            asciiLetter(byteAt(s, i)))
            return true;
    }
    return false;
}

// Windows writes its own code page where Latin-1 is asked for: 0x80-0x9F, control codes in
// Latin-1 that nobody types, are its quotes, dashes, euro sign and a few letters there.
constexpr std::uint16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string fromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        appendCodePoint(out, b >= 0x80 && b <= 0x9F ? kWindows1252[b - 0x80] : b);
    }
    return capped(std::move(out));
}

// The blocks ordinary titles and names are written in.
bool isCommonCharacter(std::uint32_t u) {
    return (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0x24F) ||  // Latin
           (u >= 0x370 && u <= 0x4FF) ||                              // Greek, Cyrillic
           (u >= 0x1E00 && u <= 0x1EFF) ||                            // Latin extended additional
           (u >= 0x2000 && u <= 0x206F) ||                            // general punctuation
           (u >= 0x3000 && u <= 0x30FF) ||                            // CJK punctuation, kana
           (u >= 0x4E00 && u <= 0x9FFF) ||                            // CJK unified ideographs
           (u >= 0xAC00 && u <= 0xD7A3) ||                            // Hangul syllables
           (u >= 0xFF00 && u <= 0xFFEF);                              // full- and half-width forms
}

// Code points no title holds: controls, private use, non-characters and the larger
// stretches of the BMP that no character was ever given.
bool isImplausibleCharacter(std::uint32_t u) {
    struct Range {
        std::uint32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {0x0000, 0x001F}, {0x007F, 0x009F}, {0x07B2, 0x07BF}, {0x0E5C, 0x0E80}, {0x0EE0, 0x0EFF},
        {0x0FDB, 0x0FFF}, {0x2E5E, 0x2E7F}, {0xD7A4, 0xD7AF}, {0xE000, 0xF8FF}, {0xFADA, 0xFAFF},
        {0xFDD0, 0xFDEF}, {0xFFF0, 0xFFF8}, {0xFFFE, 0xFFFF},
    };
    for (const Range& r : kRanges)
        if (u >= r.first && u <= r.last) return true;
    return false;
}

// The script a common character belongs to, for telling whether neighbours go together;
// 0 for any other character.
int scriptOf(std::uint32_t u) {
    if ((u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0x24F) || (u >= 0x1E00 && u <= 0x1EFF)) return 1;
    if (u >= 0x370 && u <= 0x4FF) return 2;
    if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return 3;
    if (u >= 0xAC00 && u <= 0xD7A3) return 4;
    if (u >= 0x2000 && u <= 0x206F) return 5;
    return 0;
}

// How much the units read in one byte order look like text: common characters count for it,
// implausible ones against it, and neighbours of one script count once more. Read the
// wrong way round, Chinese gives a mix of ideographs, Hangul and stray symbols.
int textScore(std::string_view bytes, bool bigEndian) {
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t k) -> std::uint32_t {
        const unsigned char first = byteAt(bytes, 2 * k), second = byteAt(bytes, 2 * k + 1);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    int score = 0;
    int previousScript = 0;
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint32_t u = unitAt(k);
        int script = 0;
        if (u >= 0xD800 && u <= 0xDFFF) {
            // A pair stands for a character beyond the BMP: rare in titles, but a character.
            if (u <= 0xDBFF && k + 1 < units && unitAt(k + 1) >= 0xDC00 && unitAt(k + 1) <= 0xDFFF) {
                ++score;
                ++k;
            } else {
                score -= 2;
            }
        } else if (isCommonCharacter(u)) {
            score += (u > 0xFF && (u & 0xFF) == 0) ? 1 : 2;
            script = scriptOf(u);
            if (script == previousScript) ++score;
        } else if (isImplausibleCharacter(u)) {
            score -= 2;
        }
        previousScript = script;
    }
    return score;
}

}  // namespace

EightBit readingOf(std::string_view bytes, bool cut, const EightBitContext& context) {
    bool multiByte = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto seq = sequenceAt(bytes, i);
        if (!seq.wellFormed) {
            if (cut && multiByte && seq.endsInside) return EightBit::Utf8;
            break;
        }
        multiByte = multiByte || seq.length > 1;
        i += seq.length;
    }
    if (i == bytes.size()) return EightBit::Utf8;
    if (!context.doubleByteInTag && hasShortRunBetweenLetters(bytes)) return EightBit::Latin1;
    if (context.page == charset::LegacyCodePage::Gb18030)
        return readsAsGb18030(bytes, cut) ? EightBit::Legacy : EightBit::Latin1;
    const bool decodes =
        cut ? charset::isValidInAllowingCut(context.page, bytes) : charset::isValidIn(context.page, bytes);
    return decodes ? EightBit::Legacy : EightBit::Latin1;
}

std::string fromEightBit(std::string_view bytes, bool cut, const EightBitContext& context) {
    // No reading gives fewer output bytes than input bytes.
    bytes = limited(bytes, kTextCap, cut);
    switch (readingOf(bytes, cut, context)) {
    case EightBit::Utf8:
        return cut ? fromUtf8(bytes, cut) : std::string(bytes);  // already checked whole
    case EightBit::Legacy:
        return capped(charset::decodeLenient(context.page, bytes, cut));
    case EightBit::Latin1:
        return fromLatin1(bytes);
    }
    return {};
}

bool holdsDoubleByteRun(std::string_view bytes) {
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < bytes.size();) {
        const unsigned char lead = byteAt(bytes, i), trail = byteAt(bytes, i + 1);
        if (gbkLead(lead) && trail >= 0x80 && trail <= 0xFE) {
            if (++pairs == 2) return true;
            i += 2;
        } else {
            pairs = 0;
            ++i;
        }
    }
    return false;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian, bool cut) {
    bytes = limited(bytes, 2 * kTextCap, cut);
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t k) -> std::uint32_t {
        const unsigned char first = byteAt(bytes, 2 * k), second = byteAt(bytes, 2 * k + 1);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t k = 0; k < units && out.size() < kTextCap; ++k) {
        const std::uint32_t unit = unitAt(k);
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
            const std::uint32_t next = unitAt(k + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++k;
                continue;
            }
        }
        if (cut && k + 1 == units && unit >= 0xD800 && unit <= 0xDBFF) break;
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += kReplacement;
        } else {
            appendCodePoint(out, unit);
        }
    }
    if (bytes.size() % 2 != 0 && !cut && bytes.back() != '\0') out += kReplacement;
    return capped(std::move(out));
}

bool looksBigEndian(std::string_view bytes) { return textScore(bytes, true) > textScore(bytes, false); }

std::string fromUtf8(std::string_view bytes, bool cut) {
    bytes = limited(bytes, kTextCap, cut);
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto seq = sequenceAt(bytes, i);
        if (seq.wellFormed) {
            out.append(bytes.substr(i, seq.length));
        } else if (cut && seq.endsInside) {
            break;
        } else {
            out += kReplacement;
        }
        i += seq.length;
    }
    return capped(std::move(out));
}

}  // namespace quorvel::tagtext
