// Checked reads, writes and appends on a descriptor, counted by the fault hooks, and the open
// file description locks: the journal's and the inserted file's alike.

#include "FileIo.h"

#include "FileFailure.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace quorvel::fileio {

int writeAll(int fd, std::initializer_list<std::string_view> pieces, std::uint64_t offset, IoHooks* hooks) {
    iovec vec[4];
    int count = 0;
    std::size_t remaining = 0;
    for (std::string_view p : pieces) {
        if (p.empty() || count == 4) continue;
        vec[count++] = {const_cast<char*>(p.data()), p.size()};
        remaining += p.size();
    }
    bool killAfterWrite = false;
    if (hooks != nullptr) {
        const int number = hooks->writes++;
        if (number == hooks->changeAt && hooks->change) hooks->change(fd);
        if (number == hooks->failAt || (hooks->failAll && hooks->failAt >= 0 && number > hooks->failAt))
            return hooks->failErrno;
        if (number == hooks->killAt) {
            // Only a prefix reaches the file, as when the kernel stops a write between pages.
            std::size_t keep = std::min(hooks->killAfterBytes, remaining);
            for (int i = 0; i < count; ++i) {
                const std::size_t take = std::min(keep, vec[i].iov_len);
                vec[i].iov_len = take;
                keep -= take;
            }
            remaining = std::min(hooks->killAfterBytes, remaining);
            killAfterWrite = true;
        }
    }
    int err = 0;
    for (int first = 0; remaining > 0;) {
        while (vec[first].iov_len == 0) ++first;
        const ssize_t put = ::pwritev(fd, vec + first, count - first, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (put == 0) {
            err = EIO;
            break;
        }
        auto done = static_cast<std::size_t>(put);
        offset += done;
        remaining -= done;
        for (int i = first; i < count && done > 0; ++i) {
            const std::size_t take = std::min(done, vec[i].iov_len);
            vec[i].iov_base = static_cast<char*>(vec[i].iov_base) + take;
            vec[i].iov_len -= take;
            done -= take;
        }
    }
    if (killAfterWrite) ::kill(::getpid(), SIGKILL);
    return err;
}

int appendAll(int fd, std::initializer_list<std::string_view> pieces, IoHooks* hooks, std::uint64_t& landing,
              std::uint64_t& written) {
    written = 0;
    landing = 0;
    iovec vec[4];
    int count = 0;
    std::size_t remaining = 0;
    for (std::string_view p : pieces) {
        if (p.empty() || count == 4) continue;
        vec[count++] = {const_cast<char*>(p.data()), p.size()};
        remaining += p.size();
    }
    bool killAfterWrite = false;
    if (hooks != nullptr) {
        const int number = hooks->writes++;
        if (number == hooks->changeAt && hooks->change) hooks->change(fd);
        if (number == hooks->failAt || (hooks->failAll && hooks->failAt >= 0 && number > hooks->failAt))
            return hooks->failErrno;
        if (number == hooks->killAt) {
            std::size_t keep = std::min(hooks->killAfterBytes, remaining);
            for (int i = 0; i < count; ++i) {
                const std::size_t take = std::min(keep, vec[i].iov_len);
                vec[i].iov_len = take;
                keep -= take;
            }
            remaining = std::min(hooks->killAfterBytes, remaining);
            killAfterWrite = true;
        }
    }
    int err = 0;
    for (int first = 0; remaining > 0;) {
        while (vec[first].iov_len == 0) ++first;
        const ssize_t put = ::pwritev2(fd, vec + first, count - first, -1, RWF_APPEND);
        if (put < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (put == 0) {
            err = EIO;
            break;
        }
        // The descriptor's position is left just past what this call appended.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end < 0) {
            err = errno;
            break;
        }
        const std::uint64_t at = static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(put);
        if (written == 0) {
            landing = at;
        } else if (at != landing + written) {
            // The rest of a short write went elsewhere: another program appended in between.
            err = kChangedMeanwhile;
            break;
        }
        auto done = static_cast<std::size_t>(put);
        written += done;
        remaining -= done;
        for (int i = first; i < count && done > 0; ++i) {
            const std::size_t take = std::min(done, vec[i].iov_len);
            vec[i].iov_base = static_cast<char*>(vec[i].iov_base) + take;
            vec[i].iov_len -= take;
            done -= take;
        }
    }
    if (killAfterWrite) ::kill(::getpid(), SIGKILL);
    return err;
}

int readAll(int fd, char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return kChangedMeanwhile;
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return 0;
}

int lockRange(int fd, short type, bool wait, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

bool rangeLocked(int fd, off_t start) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

}  // namespace quorvel::fileio
