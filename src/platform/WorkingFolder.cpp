/*
 * Reads the working folder through getcwd, enlarging its buffer while the path does not fit, and
 * joins relative paths onto it; a path it cannot resolve comes back unchanged.
 */
#include "WorkingFolder.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quorvel {

std::string workingFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
        // Sizes go 4096, 8192 and on up to 1 MiB; an ERANGE at that size, or any other error,
        // gives empty.
        if (errno != ERANGE || buffer.size() >= (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    const std::string folder = workingFolder();
    if (folder.empty()) return path;
    return folder + (folder.back() == '/' ? "" : "/") + path;
}

}  // namespace quorvel
