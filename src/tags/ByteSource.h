#pragma once

#include "Fd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::tagfile {

// Bytes the readers can ask for by position: a file, or a file's bytes already in memory.
// Each counts what it was asked for, so that a test can see how much a reader read.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const = 0;

    // Reads up to length bytes at offset, fewer only at the end. False when a read fails.
    [[nodiscard]] bool readAt(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& got) const;

    unsigned reads() const { return reads_; }
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    [[nodiscard]] virtual bool doRead(std::uint64_t offset, char* buffer, std::size_t length,
                                      std::size_t& got) const = 0;

    mutable unsigned reads_ = 0;
    mutable std::uint64_t bytesRead_ = 0;
};

// A regular file opened read-only for one reader call; closed when it goes out of scope.
class ReadOnlyFile final : public ByteSource {
public:
    enum class Status { Open, Missing, Unreadable };

    explicit ReadOnlyFile(const std::string& path);
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    Status status() const { return status_; }
    std::uint64_t size() const override { return size_; }

private:
    bool doRead(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& got) const override;

    fileio::Fd fd_;
    Status status_ = Status::Unreadable;
    std::uint64_t size_ = 0;
};

// A file's bytes held by the caller; they must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }

private:
    bool doRead(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& got) const override;

    std::string_view bytes_;
};

}  // namespace quorvel::tagfile
