#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel::tagfile {

// A regular file opened read-only for one reader call; closed when it goes out of scope.
class ReadOnlyFile {
public:
    enum class Status { Open, Missing, Unreadable };

    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    Status status() const { return status_; }
    std::uint64_t size() const { return size_; }

    // Reads up to length bytes at offset, fewer only at the end of the file. False when a
    // read fails.
    bool readAt(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& got) const;

private:
    int fd_ = -1;
    Status status_ = Status::Unreadable;
    std::uint64_t size_ = 0;
};

}  // namespace quorvel::tagfile
