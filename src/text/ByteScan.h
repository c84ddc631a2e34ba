#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Shared by the byte-structure checks: where the next byte >= 0x80 lies.
namespace quorvel::charset {

// The index of the first byte >= 0x80 in a word read from memory, given its high bits.
inline std::size_t firstHighByte(std::uint64_t high) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(high)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(high)) / 8;
}

inline std::size_t skipAscii(const unsigned char* p, std::size_t i, std::size_t n) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    while (i + 16 <= n) {
        std::uint64_t a, b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, p + i + 8, 8);
        if (((a | b) & kHigh) != 0) {
            if ((a & kHigh) != 0) return i + firstHighByte(a & kHigh);
            return i + 8 + firstHighByte(b & kHigh);
        }
        i += 16;
    }
    while (i + 8 <= n) {
        std::uint64_t a;
        std::memcpy(&a, p + i, 8);
        if ((a & kHigh) != 0) return i + firstHighByte(a & kHigh);
        i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// How a scan ended: every byte belongs to a character, the bytes end inside a character
// whose bytes so far are right, or a byte that cannot be there.
enum class Scan { Whole, CutAtEnd, Invalid };

}  // namespace quorvel::charset
