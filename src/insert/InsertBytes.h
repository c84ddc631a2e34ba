#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel {

// Inserts bytes at offset in the regular file open for reading and writing on fd, moving
// the bytes from offset on back by bytes.size(). The file is first grown to its final
// length, so a full disk or a size limit fails before any byte moves and the file is left
// as it was; it is changed in place (same inode, owner and mode) and never read whole.
// Returns 0 on success, otherwise an errno value.
int insertBytesAt(int fd, std::uint64_t offset, std::string_view bytes);

}  // namespace quorvel
