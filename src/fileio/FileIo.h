#pragma once

// Checked reads, writes and appends on a descriptor, counted by fault hooks so that tests can
// fail or kill any write, and the open file description locks. Every write of a logic folder
// goes through here: the journal's, the history's, the settings', the trash's.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

namespace quorvel::fileio {

// Fault injection for tests, counting the checked writes made with it (from 0): the write
// numbered failAt and every later one fails with failErrno when failAll, else only that
// one; the write numbered killAt writes killAfterBytes of its bytes and then kills the
// process, as a kill arriving inside a large write does. One write is one call below,
// whatever its number of pieces.
struct IoHooks {
    // Runs just before the write numbered changeAt, with the descriptor written to:
    // another program's change to the file.
    int changeAt = -1;
    std::function<void(int fd)> change;
    int failAt = -1;
    int failErrno = EIO;
    bool failAll = false;
    int killAt = -1;
    std::size_t killAfterBytes = 0;
    int writes = 0;
};

using Pieces = std::span<const std::string_view>;

// Checked write of the pieces one after the other from offset, counted by hooks (which may
// fail or kill; null: none). 0 or an errno.
[[nodiscard]] int writeAll(int fd, Pieces pieces, std::uint64_t offset, IoHooks* hooks);
[[nodiscard]] inline int writeAll(int fd, std::initializer_list<std::string_view> pieces, std::uint64_t offset,
                                  IoHooks* hooks) {
    return writeAll(fd, Pieces(pieces.begin(), pieces.size()), offset, hooks);
}
// Appends the pieces at the file's end, wherever that is at the instant of the write, in one
// call (RWF_APPEND on an ordinary descriptor: positional writes elsewhere stay positional).
// landing is where the first byte went, written how many bytes lie there contiguously; on an
// error written may be short. kChangedMeanwhile when another program's append split ours.
[[nodiscard]] int appendAll(int fd, Pieces pieces, IoHooks* hooks, std::uint64_t& landing, std::uint64_t& written);
[[nodiscard]] inline int appendAll(int fd, std::initializer_list<std::string_view> pieces, IoHooks* hooks,
                                   std::uint64_t& landing, std::uint64_t& written) {
    return appendAll(fd, Pieces(pieces.begin(), pieces.size()), hooks, landing, written);
}
// Reads exactly size bytes; a file that ends early is kChangedMeanwhile.
[[nodiscard]] int readAll(int fd, char* data, std::size_t size, std::uint64_t offset);
// Reads up to size bytes, fewer only where the file ends; got says how many.
[[nodiscard]] int readUpTo(int fd, char* data, std::size_t size, std::uint64_t offset, std::size_t& got);

// Open file description locks: per open file, released when the last descriptor of it
// closes, which a killed process's kernel does too. length 0: to the end, however far.
[[nodiscard]] int lockRange(int fd, short type, bool wait, off_t start, off_t length);
// True when another open file description holds (or could not be asked about) a lock on
// [start, start + length).
bool rangeLocked(int fd, off_t start, off_t length = 1);

}  // namespace quorvel::fileio
