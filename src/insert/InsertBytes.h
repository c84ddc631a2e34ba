#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel {

// Inserts bytes at offset in the regular file open for reading and writing on fd, moving
// the bytes from offset on back by bytes.size(). The file is first grown to its final
// length, so a full disk or a size limit fails before any byte moves and the file is left
// as it was; a read or write that fails later while bytes move is undone as far as the
// file still allows. The file is changed in place (same inode, owner and mode) and never
// read whole: the bytes move from the end backwards in bounded chunks.
// Returns 0 on success, otherwise an errno value.
int insertBytesAt(int fd, std::uint64_t offset, std::string_view bytes);

// Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default.
// With the signal ignored the growth fails with EFBIG and the file stays as it was.
// Every program that inserts calls this once at startup.
void ignoreFileSizeLimitSignal();

namespace detail {

// Largest piece moved at once; also the size up to which the moved part is read in one go.
// Measured on a 1 GiB file with a warm cache: 128-256 KiB, which stay in the CPU cache,
// move fastest (4 MiB is about 1.5 x slower); cold reads are covered by read-ahead advice.
inline constexpr std::size_t kMoveChunkBytes = std::size_t{256} << 10;

struct MoveTuning {
    std::size_t chunkBytes = kMoveChunkBytes;
    // Off: grow by writing, the way file systems without fallocate are handled.
    bool preallocate = true;
    // Fault injection for tests: the write with this 0-based number fails with EIO.
    int failingWrite = -1;
};

int insertBytesAt(int fd, std::uint64_t offset, std::string_view bytes, const MoveTuning& tuning);

}  // namespace detail
}  // namespace quorvel
