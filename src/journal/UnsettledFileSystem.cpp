/*
 * Each mutating call asks heldBack about the source path first and returns its nonzero code
 * untouched. Only a zero lets the call reach the inner file system.
 */
#include "UnsettledFileSystem.h"

namespace quorvel {

int UnsettledFileSystem::copyNoReplace(const std::string& from, const std::string& to) {
    if (int err = heldBack(from)) return err;
    return inner_.copyNoReplace(from, to);
}

int UnsettledFileSystem::moveNoReplace(const std::string& from, const std::string& to, FileStatus* moved) {
    if (int err = heldBack(from)) return err;
    return inner_.moveNoReplace(from, to, moved);
}

int UnsettledFileSystem::remove(const std::string& path) {
    if (int err = heldBack(path)) return err;
    return inner_.remove(path);
}

}  // namespace quorvel
