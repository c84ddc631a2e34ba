#include "Utf8.h"

#include "ByteScan.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::charset {

namespace {


// For each lead byte: the sequence's length and the range of its second byte, which is
// narrower after E0, ED, F0 and F4 (overlong forms, surrogates, past U+10FFFF).
struct Lead {
    std::uint8_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
};

constexpr std::array<Lead, 256> makeLeads() {
    std::array<Lead, 256> leads{};
    for (int b = 0xC2; b <= 0xDF; ++b) leads[b].length = 2;
    for (int b = 0xE0; b <= 0xEF; ++b) leads[b].length = 3;
    for (int b = 0xF0; b <= 0xF4; ++b) leads[b].length = 4;
    leads[0xE0].low = 0xA0;
    leads[0xED].high = 0x9F;
    leads[0xF0].low = 0x90;
    leads[0xF4].high = 0x8F;
    return leads;
}

constexpr std::array<Lead, 256> kLeads = makeLeads();

bool isTrail(unsigned char b) { return (b & 0xC0) == 0x80; }

// Character by character from i, where a character begins.
Scan scanFrom(const unsigned char* p, std::size_t i, std::size_t n) {
    for (;;) {
        i = skipAscii(p, i, n);
        if (i == n) return Scan::Whole;
        const Lead info = kLeads[p[i]];
        if (info.length == 0) return Scan::Invalid;
        const std::size_t have = n - i < info.length ? n - i : info.length;
        if (have > 1 && (p[i + 1] < info.low || p[i + 1] > info.high)) return Scan::Invalid;
        for (std::size_t k = 2; k < have; ++k)
            if (!isTrail(p[i + k])) return Scan::Invalid;
        if (have < info.length) return Scan::CutAtEnd;
        i += info.length;
    }
}

#if defined(__SSE2__)

// Sixteen bytes at a time, every rule checked at every position at once, so that no step
// waits for the length of the character before it: a byte is a continuation exactly where
// the lead one, two or three bytes before asks for one; C0, C1 and F5-FF never occur; and
// the second byte after E0, ED, F0 and F4 lies in its narrower range.
// Returns where the bytes still to be read by character begin: the start of a character
// that the blocks did not see whole, or n. bad is set when a rule was broken (at once).
std::size_t scanBlocks(const unsigned char* p, std::size_t n, bool& bad) {
    const __m128i high = _mm_set1_epi8(static_cast<char>(0x80));
    // Unsigned a >= b for bytes.
    const auto atLeast = [](__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_max_epu8(a, b), a); };
    const auto byte = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
    __m128i previous = _mm_setzero_si128();  // the block before, as if ASCII before the text
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // A block of ASCII after one that asks for nothing more is whole by itself.
        if (_mm_movemask_epi8(in) == 0 && _mm_movemask_epi8(atLeast(previous, byte(0xC0))) == 0) {
            previous = in;
            continue;
        }
        // The bytes one, two and three places before each position.
        const __m128i before1 = _mm_or_si128(_mm_slli_si128(in, 1), _mm_srli_si128(previous, 15));
        const __m128i before2 = _mm_or_si128(_mm_slli_si128(in, 2), _mm_srli_si128(previous, 14));
        const __m128i before3 = _mm_or_si128(_mm_slli_si128(in, 3), _mm_srli_si128(previous, 13));
        const __m128i continuation = _mm_cmpeq_epi8(_mm_and_si128(in, byte(0xC0)), high);
        const __m128i asked = _mm_or_si128(
            _mm_or_si128(atLeast(before1, byte(0xC0)), atLeast(before2, byte(0xE0))), atLeast(before3, byte(0xF0)));
        __m128i wrong = _mm_xor_si128(continuation, asked);
        wrong = _mm_or_si128(wrong, _mm_cmpeq_epi8(_mm_and_si128(in, byte(0xFE)), byte(0xC0)));
        wrong = _mm_or_si128(wrong, atLeast(in, byte(0xF5)));
        const auto after = [&](int lead, __m128i outside) {
            return _mm_and_si128(_mm_cmpeq_epi8(before1, byte(lead)), outside);
        };
        wrong = _mm_or_si128(wrong, after(0xE0, _mm_xor_si128(atLeast(in, byte(0xA0)), _mm_set1_epi8(-1))));
        wrong = _mm_or_si128(wrong, after(0xED, atLeast(in, byte(0xA0))));
        wrong = _mm_or_si128(wrong, after(0xF0, _mm_xor_si128(atLeast(in, byte(0x90)), _mm_set1_epi8(-1))));
        wrong = _mm_or_si128(wrong, after(0xF4, atLeast(in, byte(0x90))));
        // Text in another encoding usually shows in its first non-ASCII block.
        if (_mm_movemask_epi8(wrong) != 0) {
            bad = true;
            return i;
        }
        previous = in;
    }
    bad = false;
    // A character whose lead lies in the last three bytes read may go on past them: it is
    // read again whole.
    for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
        const unsigned char b = p[i - back];
        if (b >= 0xC0) return i - back;
        if (b < 0x80) break;
    }
    return i;
}

#endif

Scan scanUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
#if defined(__SSE2__)
    bool bad = false;
    const std::size_t rest = scanBlocks(p, n, bad);
    if (bad) return Scan::Invalid;
    return scanFrom(p, rest, n);
#else
    return scanFrom(p, 0, n);
#endif
}

}  // namespace

bool isValidUtf8(std::string_view bytes) { return scanUtf8(bytes) == Scan::Whole; }

bool isValidUtf8AllowingCut(std::string_view bytes) { return scanUtf8(bytes) != Scan::Invalid; }

}  // namespace quorvel::charset
