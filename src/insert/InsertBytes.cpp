#include "InsertBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

using detail::MoveTuning;
using Pieces = std::pair<std::string_view, std::string_view>;

constexpr std::uint64_t kReadAheadBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kMaxFileLength = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// The I/O of one insertion: every call checked, EINTR retried, short transfers continued.
class FileIo {
public:
    FileIo(int fd, const MoveTuning& tuning) : fd_(fd), tuning_(tuning) {}

    // Reads exactly size bytes; a file that ends early (shrunk by someone else) is EIO.
    int read(char* data, std::size_t size, std::uint64_t offset) const {
        while (size > 0) {
            const ssize_t got = ::pread(fd_, data, size, static_cast<off_t>(offset));
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (got == 0) return EIO;
            data += got;
            size -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return 0;
    }

    // Writes the two pieces one after the other from offset, in as few calls as the kernel allows.
    int write(Pieces pieces, std::uint64_t offset) {
        if (writes_++ == tuning_.failingWrite) return EIO;
        iovec vec[2] = {{const_cast<char*>(pieces.first.data()), pieces.first.size()},
                        {const_cast<char*>(pieces.second.data()), pieces.second.size()}};
        int first = 0;
        std::size_t remaining = pieces.first.size() + pieces.second.size();
        while (remaining > 0) {
            while (vec[first].iov_len == 0) ++first;
            const ssize_t put = ::pwritev(fd_, vec + first, 2 - first, static_cast<off_t>(offset));
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (put == 0) return EIO;
            auto done = static_cast<std::size_t>(put);
            offset += done;
            remaining -= done;
            for (int i = first; i < 2 && done > 0; ++i) {
                const std::size_t take = std::min(done, vec[i].iov_len);
                vec[i].iov_base = static_cast<char*>(vec[i].iov_base) + take;
                vec[i].iov_len -= take;
                done -= take;
            }
        }
        return 0;
    }

    int write(std::string_view bytes, std::uint64_t offset) { return write(Pieces{bytes, {}}, offset); }

    int size(std::uint64_t& out) const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return errno;
        out = static_cast<std::uint64_t>(st.st_size);
        return 0;
    }

    // Cuts the file back to length; leaves it alone (times included) when it already has it.
    void restoreLength(std::uint64_t length) const {
        std::uint64_t now = 0;
        if (size(now) == 0 && now == length) return;
        while (::ftruncate(fd_, static_cast<off_t>(length)) != 0 && errno == EINTR) {
        }
    }

    int fd() const { return fd_; }
    const MoveTuning& tuning() const { return tuning_; }

private:
    int fd_;
    const MoveTuning& tuning_;
    int writes_ = 0;
};

// Bytes [from, to) of the concatenation of a and b.
Pieces slice(std::string_view a, std::string_view b, std::size_t from, std::size_t to) {
    const std::size_t n = a.size();
    const std::string_view first = from < n ? a.substr(from, std::min(to, n) - from) : std::string_view{};
    const std::size_t bFrom = from > n ? from - n : 0;
    const std::size_t bTo = to > n ? to - n : 0;
    return {first, b.substr(bFrom, bTo - bFrom)};
}

// The moved part fits in one buffer (appending moves nothing). The new content from offset
// on is text followed by the moved part; its piece from the old end on is written first,
// which grows the file, and only then is anything before the old end overwritten.
int insertWithOneBuffer(FileIo& io, std::uint64_t offset, std::uint64_t length, std::string_view text) {
    const auto moved = static_cast<std::size_t>(length - offset);
    auto buffer = std::make_unique_for_overwrite<char[]>(moved);
    if (int err = io.read(buffer.get(), moved, offset)) return err;
    const std::string_view tail(buffer.get(), moved);

    if (int err = io.write(slice(text, tail, moved, moved + text.size()), length)) {
        io.restoreLength(length);
        return err;
    }
    if (moved == 0) return 0;
    if (int err = io.write(slice(text, tail, 0, moved), offset)) {
        if (io.write(tail, offset) == 0) io.restoreLength(length);
        return err;
    }
    return 0;
}

// Grows the file by extra bytes: allocated by the file system where it can, else written as
// zeros. On failure the file is cut back to length.
int grow(FileIo& io, std::uint64_t length, std::uint64_t extra, std::size_t chunk) {
    if (io.tuning().preallocate) {
        int rc;
        while ((rc = ::fallocate(io.fd(), 0, static_cast<off_t>(length), static_cast<off_t>(extra))) != 0 &&
               errno == EINTR) {
        }
        if (rc == 0) {
            std::uint64_t now = 0;
            if (int err = io.size(now)) {
                io.restoreLength(length);
                return err;
            }
            if (now == length + extra) return 0;
        } else if (errno != EOPNOTSUPP && errno != ENOSYS) {
            const int err = errno;
            io.restoreLength(length);
            return err;
        }
    }
    const std::vector<char> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(extra, chunk)));
    for (std::uint64_t done = 0; done < extra;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(extra - done, zeros.size()));
        if (int err = io.write(std::string_view(zeros.data(), piece), length + done)) {
            io.restoreLength(length);
            return err;
        }
        done += piece;
    }
    return 0;
}

// After a failure part-way: the bytes from `from` to length already sit `shift` bytes
// further back. Moves them home and cuts the file to its old length. When that fails too
// the file is left longer, so no byte is cut off.
void moveBack(FileIo& io, std::uint64_t from, std::uint64_t length, std::uint64_t shift, char* buffer,
              std::size_t chunk) {
    for (std::uint64_t pos = from; pos < length;) {
        const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, length - pos));
        if (io.read(buffer, len, pos + shift) != 0) return;
        if (io.write(std::string_view(buffer, len), pos) != 0) return;
        pos += len;
    }
    io.restoreLength(length);
}

int insertInChunks(FileIo& io, std::uint64_t offset, std::uint64_t length, std::string_view text,
                   std::size_t chunk) {
    const std::uint64_t shift = text.size();
    if (int err = grow(io, length, shift, chunk)) return err;

    auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    std::uint64_t advisedFrom = length;
    // From the end backwards, so every piece lands on bytes that were already moved.
    for (std::uint64_t end = length; end > offset;) {
        const std::uint64_t start = end - std::min<std::uint64_t>(chunk, end - offset);
        // The kernel reads ahead only forwards: ask for the stretch below in good time.
        if (advisedFrom > offset && start < advisedFrom + kReadAheadBytes / 2) {
            const std::uint64_t from = advisedFrom - std::min(kReadAheadBytes, advisedFrom - offset);
            ::posix_fadvise(io.fd(), static_cast<off_t>(from), static_cast<off_t>(advisedFrom - from),
                            POSIX_FADV_WILLNEED);
            advisedFrom = from;
        }
        const auto len = static_cast<std::size_t>(end - start);
        if (int err = io.read(buffer.get(), len, start)) {
            moveBack(io, end, length, shift, buffer.get(), chunk);
            return err;
        }
        if (int err = io.write(std::string_view(buffer.get(), len), start + shift)) {
            if (io.write(std::string_view(buffer.get(), len), start) == 0)
                moveBack(io, end, length, shift, buffer.get(), chunk);
            return err;
        }
        end = start;
    }
    if (int err = io.write(text, offset)) {
        moveBack(io, offset, length, shift, buffer.get(), chunk);
        return err;
    }
    return 0;
}

}  // namespace

namespace detail {

int insertBytesAt(int fd, std::uint64_t offset, std::string_view bytes, const MoveTuning& tuning) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    const auto length = static_cast<std::uint64_t>(st.st_size);
    if (offset > length) return EINVAL;
    if (bytes.empty()) return 0;
    if (bytes.size() > kMaxFileLength - length) return EFBIG;

    FileIo io(fd, tuning);
    const std::size_t chunk = std::max<std::size_t>(tuning.chunkBytes, 1);
    if (length - offset <= chunk) return insertWithOneBuffer(io, offset, length, bytes);
    return insertInChunks(io, offset, length, bytes, chunk);
}

}  // namespace detail

int insertBytesAt(int fd, std::uint64_t offset, std::string_view bytes) {
    return detail::insertBytesAt(fd, offset, bytes, detail::MoveTuning{});
}

void ignoreFileSizeLimitSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace quorvel
