#include "Utf8.h"

#include "ByteScan.h"

#include <array>
#include <cstdint>

namespace quorvel::charset {

namespace {

using detail::Scan;

// For each lead byte: the sequence's length (0: cannot lead) and the range of its second
// byte, which is narrower after E0, ED, F0 and F4 (overlong forms, surrogates, past U+10FFFF).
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

Scan scanUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (;;) {
        i = detail::skipAscii(p, i, n);
        if (i == n) return Scan::Whole;
        // Characters of a non-Latin text follow each other; ASCII between them is taken one
        // byte at a time until a longer stretch sends the loop back to the fast skip.
        while (i < n) {
            const unsigned char lead = p[i];
            if (lead < 0x80) {
                if (i + 1 < n && p[i + 1] < 0x80) break;
                ++i;
                continue;
            }
            const Lead info = kLeads[lead];
            if (info.length == 0) return Scan::Invalid;
            const std::size_t have = n - i < info.length ? n - i : info.length;
            if (have > 1 && (p[i + 1] < info.low || p[i + 1] > info.high)) return Scan::Invalid;
            for (std::size_t k = 2; k < have; ++k)
                if (!isTrail(p[i + k])) return Scan::Invalid;
            if (have < info.length) return Scan::CutAtEnd;
            i += info.length;
        }
    }
}

}  // namespace

bool isValidUtf8(std::string_view bytes) { return scanUtf8(bytes) == Scan::Whole; }

bool isValidUtf8AllowingCut(std::string_view bytes) { return scanUtf8(bytes) != Scan::Invalid; }

}  // namespace quorvel::charset
