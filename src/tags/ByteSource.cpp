/*
 * Each read goes through readAt, which counts the calls and the bytes received before handing the
 * work to the subclass's doRead. ReadOnlyFile opens its path once and is readable only when it
 * holds a regular file. MemorySource copies from a view the caller owns.
 */
#include "ByteSource.h"

#include "FileIo.h"
#include "FileOps.h"

#include <fcntl.h>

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
    if (const int err = fileio::openPath(path, O_RDONLY | O_NONBLOCK, fd_)) {
        // Any other open error, such as EACCES, counts as Unreadable.
        status_ = (err == ENOENT || err == ENOTDIR) ? Status::Missing : Status::Unreadable;
        return;
    }
    fileio::Status st;
    // Directories, devices and pipes exist but hold no tag.
    if (fileio::statusOf(fd_.get(), st) != 0 || !st.isFile()) return;
    size_ = st.size;
    status_ = Status::Open;
}

bool ReadOnlyFile::doRead(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& got) const {
    got = 0;
    if (status_ != Status::Open) return false;
    return fileio::readUpTo(fd_.get(), buffer, length, offset, got) == 0;
}

bool MemorySource::doRead(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& got) const {
    got = 0;
    // A read at or past the end succeeds with nothing, as a file read would.
    if (offset >= bytes_.size()) return true;
    // Example: 10 bytes, offset 8, length 5 gives 2.
    got = std::min<std::size_t>(length, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, got);
    return true;
}

}  // namespace quorvel::tagfile
