#pragma once

// Checked reads, writes and appends on a descriptor, counted by fault hooks so that tests can
// fail or kill any write, and the open file description locks.

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

namespace quorvel::fileio {

// Fault injection for tests, counting the writes of one insertion (journal and file
// alike, from 0): the write numbered failAt and every later one fails with failErrno when
// failAll, else only that one; the write numbered killAt writes killAfterBytes of its
// bytes and then kills the process, as a kill arriving inside a large write does.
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

// Checked write of the pieces one after the other from offset, counted by hooks (which
// may fail or kill).
[[nodiscard]] int writeAll(int fd, std::initializer_list<std::string_view> pieces, std::uint64_t offset,
                           IoHooks* hooks);
// Appends bytes at the file's end, wherever that is at the instant of the write, in one call
// (RWF_APPEND on an ordinary descriptor: positional writes elsewhere stay positional). landing
// is where the first byte went, written how many bytes lie there contiguously; on an error
// written may be short. Counted by hooks like writeAll.
[[nodiscard]] int appendAll(int fd, std::initializer_list<std::string_view> pieces, IoHooks* hooks,
                            std::uint64_t& landing, std::uint64_t& written);
// Reads exactly size bytes; a file that ends early is kChangedMeanwhile.
[[nodiscard]] int readAll(int fd, char* data, std::size_t size, std::uint64_t offset);

// Closes the descriptor when it goes out of scope.
struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
};

// Open file description locks: per open file, released when the last descriptor of it
// closes, which a killed process's kernel does too.
[[nodiscard]] int lockRange(int fd, short type, bool wait, off_t start, off_t length);
// True when another open file description holds (or could not be asked about) the byte.
bool rangeLocked(int fd, off_t start);

}  // namespace quorvel::fileio
