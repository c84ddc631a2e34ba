#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace quorvel {

// What tells a file apart from a later one that gets the same inode number: the birth time
// where the file system keeps one, else the inode generation of ext4 and XFS (btrfs's is a
// transaction id and tells nothing), else nothing beyond the inode.
struct FileIdentity {
    enum class Kind : std::uint32_t { InodeOnly = 0, Birth = 1, Generation = 2 };
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    Kind kind = Kind::InodeOnly;
    std::int64_t birthSec = 0;
    std::uint32_t birthNsec = 0;
    std::uint32_t generation = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Whether now is the file then was taken from: same device and inode, and the same birth
// time or generation where then had one.
bool sameFile(const FileIdentity& then, const FileIdentity& now);

// What one statx of an open file tells.
struct FileFacts {
    FileIdentity identity;
    mode_t mode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
};

// Returns 0 or an errno. The generation costs an extra statfs and ioctl, asked only where
// the birth time is missing.
[[nodiscard]] int factsOf(int fd, FileFacts& facts);
// The same for the entry at path itself (a link is not followed). The generation is asked
// through a descriptor of a regular file only.
[[nodiscard]] int factsAt(const std::string& path, FileFacts& facts);

}  // namespace quorvel
