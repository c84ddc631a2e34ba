// The checksum that seals the journal's records and entries and checks a file's bytes.

#include "JournalFormat.h"

#include <algorithm>
#include <cstring>

namespace quorvel::journal {

// Mixes s into the running value h in three stages: whole 32-byte blocks go through four lanes,
// whole 8-byte words then go straight into h, and the last 0 to 7 bytes are packed into a
// zero-padded word. For example, a 45-byte s gives one lane block (bytes 0 to 31), one word (32 to
// 39) and a 5-byte tail.
std::uint64_t hashBytes(std::uint64_t h, std::string_view s) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    std::size_t i = 0;
    // Four independent lanes keep the multiplier busy on the saved bytes of small files.
    std::uint64_t lanes[4] = {h, h ^ 1, h ^ 2, h ^ 3};
    for (; i + 32 <= s.size(); i += 32) {
        for (int l = 0; l < 4; ++l) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i + 8 * l, 8);
            lanes[l] = (lanes[l] ^ w) * kMul;
            lanes[l] ^= lanes[l] >> 31;
        }
    }
    // The lanes are folded in even when s held no 32-byte block, so the result always passes
    // through all four lane seeds.
    for (int l = 0; l < 4; ++l) h = (h ^ lanes[l]) * kMul;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    if (i < s.size()) std::memcpy(&tail, s.data() + i, s.size() - i);
    // The low byte of the length goes into the top byte of the last word, so inputs that differ
    // only by trailing zero bytes in the tail still hash apart when that byte differs.
    h = (h ^ tail ^ (static_cast<std::uint64_t>(s.size()) << 56)) * kMul;
    return h ^ (h >> 29);
}

// Hashes only whole kBlock blocks and keeps the remainder in pending_, so the result for the same
// bytes is the same however they are split across calls to add.
void StreamHash::add(std::string_view bytes) {
    if (!pending_.empty()) {
        const std::size_t take = std::min(bytes.size(), kBlock - pending_.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // The block is still not full only when take used up all of bytes, so there is nothing
        // left to hash.
        if (pending_.size() < kBlock) return;
        hash_ = hashBytes(hash_, pending_);
        pending_.clear();
    }
    for (; bytes.size() >= kBlock; bytes.remove_prefix(kBlock)) hash_ = hashBytes(hash_, bytes.substr(0, kBlock));
    pending_.assign(bytes);
}

// The partial block is hashed without being consumed, so add can still continue after value is
// read.
std::uint64_t StreamHash::value() const { return pending_.empty() ? hash_ : hashBytes(hash_, pending_); }

// Seed 4 keeps content checks apart from entry checks, which beginSplice seeds with 2.
ContentCheck checkOf(std::string_view bytes) { return {bytes.size(), hashBytes(4, bytes)}; }

}  // namespace quorvel::journal
