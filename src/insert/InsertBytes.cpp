#include "InsertBytes.h"

#include <cerrno>

namespace quorvel {
int insertBytesAt(int, std::uint64_t, std::string_view) { return ENOSYS; }
}  // namespace quorvel
