#include "StateFolder.h"

#include "FileFailure.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace quorvel {

std::string journalFolder() {
    if (const char* dir = std::getenv("QUORVEL_STATE_DIR"); dir && *dir) return dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return std::string(state) + "/quorvel";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/quorvel";
    return {};
}

namespace {

constexpr std::size_t kPage = 4096;
constexpr const char* kGenerationName = "generation";

// Creates the folder and any missing parent, each private to the user.
int makeFolder(const std::string& folder) {
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

}  // namespace

bool trustedStateFile(int fd, std::uint64_t* size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return false;
    if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

StateFolder::~StateFolder() {
    if (generation_ != nullptr) ::munmap(generation_, kPage);
    if (fd_ >= 0) ::close(fd_);
}

int StateFolder::open(const std::string& path, bool create) {
    if (path.empty()) return ENOENT;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        if (int err = makeFolder(path)) return err;
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return errno;
    // Judged on the descriptor every later step goes through, so no swap in between counts.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return kUnsafeStateFolder;
    }
    fd_ = fd;
    path_ = path;
    return 0;
}

int StateFolder::openTrusted(std::string_view name, int flags, int& err, std::uint64_t* size) const {
    const int fd = ::openat(fd_, std::string(name).c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        err = errno == ELOOP ? kUntrustedJournal : errno;
        return -1;
    }
    if (!trustedStateFile(fd, size)) {
        ::close(fd);
        err = kUntrustedJournal;
        return -1;
    }
    err = 0;
    return fd;
}

int StateFolder::mapGeneration(bool create) {
    if (generation_ != nullptr) return 0;
    if (fd_ < 0) return ENOENT;
    int err = 0;
    const int fd = openTrusted(kGenerationName, O_RDWR | (create ? O_CREAT : 0), err);
    if (fd < 0) return err;
    // Real blocks, so that touching the mapped page never meets a full disk; a file cut
    // short would fault on the mapping.
    int rc;
    while ((rc = ::fallocate(fd, 0, 0, static_cast<off_t>(kPage))) != 0 && errno == EINTR) {
    }
    if (rc != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) {
        struct stat st {};
        static const char zeros[kPage] = {};
        rc = ::fstat(fd, &st);
        if (rc == 0 && st.st_size < static_cast<off_t>(kPage))
            rc = ::pwrite(fd, zeros + st.st_size, kPage - static_cast<std::size_t>(st.st_size), st.st_size) ==
                         static_cast<ssize_t>(kPage - static_cast<std::size_t>(st.st_size))
                     ? 0
                     : -1;
    }
    void* page = rc == 0 ? ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    err = rc != 0 || page == MAP_FAILED ? (errno != 0 ? errno : EIO) : 0;
    ::close(fd);
    if (err != 0) return err;
    generation_ = static_cast<std::uint64_t*>(page);
    return 0;
}

std::uint64_t StateFolder::generation() {
    if (generation_ == nullptr && mapGeneration(false) != 0) return 0;
    return std::atomic_ref<std::uint64_t>(*generation_).load();
}

void StateFolder::bumpGeneration() {
    if (generation_ == nullptr && mapGeneration(false) != 0) return;
    std::atomic_ref<std::uint64_t>(*generation_).fetch_add(1);
}

}  // namespace quorvel
