#include "ProgramFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace quorvel {

namespace {

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Renames without ever replacing; where the file system lacks that rename, a hard link refuses
// a taken name just the same.
int placeWithoutReplacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (!unsupported(errno)) return errno;
    if (::link(from, to) != 0) return errno;
    ::unlink(from);
    return 0;
}

}  // namespace

std::string programFolder() {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    // A program file replaced while running reads "/folder/name (deleted)": the folder still holds.
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : target.substr(0, slash);
}

int writeNewExecutable(const std::string& path, std::string_view bytes) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return EISDIR;

    // An unnamed file vanishes with a killed process; a hidden temporary name would stay.
    int fd = -1;
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0755);
        if (fd < 0 && !unsupported(errno) && errno != EISDIR) return errno;
    }
    std::vector<char> temp;
    if (fd < 0) {
        const std::string pattern = (folder == "/" ? "" : folder) + "/." + name + ".new-XXXXXX";
        temp.assign(pattern.begin(), pattern.end());
        temp.push_back('\0');
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return errno;
    }

    int error = writeAll(fd, bytes);
    if (error == 0 && ::fchmod(fd, 0755) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error == 0 && temp.empty()) {
        // The name is given through /proc; a taken name is refused.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        if (temp.empty()) ::unlink(path.c_str());  // named already, but a write was lost
    }
    if (temp.empty()) {
        if (error != 0) return error;
    } else {
        if (error == 0) error = placeWithoutReplacing(temp.data(), path.c_str());
        if (error != 0) {
            ::unlink(temp.data());
            return error;
        }
    }
    // The new name itself outlives a power cut once the folder is flushed.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

}  // namespace quorvel
