#include "ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvel::tagfile {

bool ByteSource::readAt(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& got) const {
    ++reads_;
    const bool ok = doRead(offset, buffer, length, got);
    bytesRead_ += got;
    return ok;
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; it is refused below.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        status_ = (errno == ENOENT || errno == ENOTDIR) ? Status::Missing : Status::Unreadable;
        return;
    }
    struct stat st {};
    // Directories, devices and pipes exist but hold no tag.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
    size_ = static_cast<std::uint64_t>(st.st_size);
    status_ = Status::Open;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ReadOnlyFile::doRead(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& got) const {
    got = 0;
    if (status_ != Status::Open) return false;
    while (got < length) {
        const ssize_t n = ::pread(fd_, buffer + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool MemorySource::doRead(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& got) const {
    got = 0;
    if (offset >= bytes_.size()) return true;
    got = std::min<std::size_t>(length, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, got);
    return true;
}

}  // namespace quorvel::tagfile
