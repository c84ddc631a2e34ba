// Checked reads, writes and appends on a descriptor, counted by the fault hooks, and the open
// file description locks.

#include "FileIo.h"

#include "FileFailure.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <vector>

namespace quorvel::fileio {

namespace {

// The pieces as an iovec array: on the stack for the usual few, else on the heap.
class Vectors {
public:
    explicit Vectors(Pieces pieces) {
        if (pieces.size() > kInline) heap_.resize(pieces.size());
        vec_ = pieces.size() > kInline ? heap_.data() : inline_;
        for (std::string_view p : pieces) {
            if (p.empty()) continue;
            vec_[count_++] = {const_cast<char*>(p.data()), p.size()};
            remaining_ += p.size();
        }
    }

    std::size_t remaining() const { return remaining_; }
    bool empty() const { return remaining_ == 0; }

    // Keeps only the first bytes: a write the kernel stopped between pages.
    void keepFirst(std::size_t bytes) {
        std::size_t keep = std::min(bytes, remaining_);
        remaining_ = keep;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t take = std::min(keep, vec_[i].iov_len);
            vec_[i].iov_len = take;
            keep -= take;
        }
    }

    // The vectors still to write, at most IOV_MAX of them.
    const iovec* next(int& count) {
        while (first_ < count_ && vec_[first_].iov_len == 0) ++first_;
        count = static_cast<int>(std::min<std::size_t>(count_ - first_, IOV_MAX));
        return vec_ + first_;
    }

    void advance(std::size_t done) {
        remaining_ -= done;
        for (std::size_t i = first_; i < count_ && done > 0; ++i) {
            const std::size_t take = std::min(done, vec_[i].iov_len);
            vec_[i].iov_base = static_cast<char*>(vec_[i].iov_base) + take;
            vec_[i].iov_len -= take;
            done -= take;
        }
    }

private:
    static constexpr std::size_t kInline = 8;
    iovec inline_[kInline];
    std::vector<iovec> heap_;
    iovec* vec_;
    std::size_t count_ = 0;
    std::size_t first_ = 0;
    std::size_t remaining_ = 0;
};

// What the hooks make of the write about to happen: 0 to go on (killAfter set when the
// process dies after it), or the errno it fails with.
int consult(IoHooks* hooks, int fd, Vectors& vec, bool& killAfter) {
    killAfter = false;
    if (hooks == nullptr) return 0;
    const int number = hooks->writes++;
    if (number == hooks->changeAt && hooks->change) hooks->change(fd);
    if (number == hooks->failAt || (hooks->failAll && hooks->failAt >= 0 && number > hooks->failAt))
        return hooks->failErrno;
    if (number == hooks->killAt) {
        vec.keepFirst(hooks->killAfterBytes);
        killAfter = true;
    }
    return 0;
}

void die() { ::kill(::getpid(), SIGKILL); }

}  // namespace

int writeAll(int fd, Pieces pieces, std::uint64_t offset, IoHooks* hooks) {
    Vectors vec(pieces);
    bool killAfter = false;
    if (int err = consult(hooks, fd, vec, killAfter)) return err;
    int err = 0;
    while (!vec.empty()) {
        int count = 0;
        const iovec* v = vec.next(count);
        const ssize_t put = ::pwritev(fd, v, count, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (put == 0) {
            err = EIO;
            break;
        }
        offset += static_cast<std::uint64_t>(put);
        vec.advance(static_cast<std::size_t>(put));
    }
    if (killAfter) die();
    return err;
}

int appendAll(int fd, Pieces pieces, IoHooks* hooks, std::uint64_t& landing, std::uint64_t& written) {
    written = 0;
    landing = 0;
    Vectors vec(pieces);
    bool killAfter = false;
    if (int err = consult(hooks, fd, vec, killAfter)) return err;
    int err = 0;
    while (!vec.empty()) {
        int count = 0;
        const iovec* v = vec.next(count);
        const ssize_t put = ::pwritev2(fd, v, count, -1, RWF_APPEND);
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
        written += static_cast<std::uint64_t>(put);
        vec.advance(static_cast<std::size_t>(put));
    }
    if (killAfter) die();
    return err;
}

int readUpTo(int fd, char* data, std::size_t size, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int readAll(int fd, char* data, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    if (int err = readUpTo(fd, data, size, offset, got)) return err;
    return got == size ? 0 : kChangedMeanwhile;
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

bool rangeLocked(int fd, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

}  // namespace quorvel::fileio
