#include "InsertFile.h"

#include "InsertBytes.h"
#include "TextEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quorvel {

int InsertTarget::close() {
    if (fd_ < 0) return 0;
    // Linux releases the descriptor even when close fails, so it is never retried.
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR ? 0 : errno;
}

int openForInsertion(const std::string& path, InsertTarget& target) {
    target.close();
    if (path.empty()) return ENOENT;
    if (path.find('\0') != std::string::npos) return EINVAL;
    // Devices are never opened: some act on open or close (a tape rewinds).
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return errno;
    if (!S_ISREG(before.st_mode)) return S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
    // Should the path change in between, O_NONBLOCK keeps a FIFO from waiting for a writer
    // and fstat turns it away.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        err = errno;
    if (err != 0) {
        ::close(fd);
        return err;
    }
    target.fd_ = fd;
    return 0;
}

namespace {

// The first bytes of the file, fewer when it is shorter.
int readHead(int fd, char (&head)[3], std::size_t& got) {
    got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int insertIntoOpenFile(int fd, std::string_view utf8Text, InsertPlacement placement) {
    if (utf8Text.empty()) return 0;
    char head[3];
    std::size_t got = 0;
    if (int err = readHead(fd, head, got)) return err;
    const ByteOrderMark mark = detectByteOrderMark(std::string_view(head, got));
    const std::string encoded = mark == ByteOrderMark::None ? std::string() : encodeForMark(utf8Text, mark);
    const std::string_view bytes = mark == ByteOrderMark::None ? utf8Text : std::string_view(encoded);

    std::uint64_t offset = byteOrderMarkLength(mark);
    if (placement == InsertPlacement::End) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return errno;
        offset = static_cast<std::uint64_t>(st.st_size);
    }
    return insertBytesAt(fd, offset, bytes);
}

int insertIntoFile(const std::string& path, std::string_view utf8Text, InsertPlacement placement) {
    InsertTarget target;
    if (int err = openForInsertion(path, target)) return err;
    const int err = insertIntoOpenFile(target.fd(), utf8Text, placement);
    const int closeErr = target.close();
    return err != 0 ? err : closeErr;
}

}  // namespace quorvel
