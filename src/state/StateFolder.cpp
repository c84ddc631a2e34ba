/*
 * Finds and opens the per-user state folder, refusing one not owned by the effective user or
 * writable by group or others, and opens files inside it only through the folder's descriptor.
 * Each file opened that way must be a regular file owned by the user with no group or other
 * permission bits. A shared one-page counter file, mapped once and kept, lets processes using the
 * same folder read and bump a generation number atomically.
 */
#include "StateFolder.h"

#include "FileFailure.h"
#include "FileIo.h"
#include "FileOps.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace quorvel {

// An explicit override wins, and XDG_STATE_HOME counts only when absolute; an empty result means
// no folder, which open reports as ENOENT.
std::string journalFolder() {
    if (const char* dir = std::getenv("QUORVEL_STATE_DIR"); dir && *dir) return dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return std::string(state) + "/quorvel";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/quorvel";
    return {};
}

namespace {

constexpr std::size_t kPage = 4096;
constexpr const char* kGenerationName = "generation";

}  // namespace

bool trustedStateFile(int fd, std::uint64_t* size) {
    fileio::Status st;
    if (fileio::statusOf(fd, st) != 0 || !st.isFile() || st.uid != ::geteuid() || (st.mode & 077) != 0) return false;
    if (size != nullptr) *size = st.size;
    return true;
}

StateFolder::~StateFolder() {
    if (generation_ != nullptr) fileio::unmap(generation_, kPage);
}

int StateFolder::open(const std::string& path, bool create) {
    if (path.empty()) return ENOENT;
    fileio::Fd fd;
    int err = fileio::openPath(path, O_RDONLY | O_DIRECTORY, fd);
    if (err == ENOENT && create) {
        // The folder and any missing parent, each private to the user.
        if ((err = fileio::makeFolders(path, 0700))) return err;
        err = fileio::openPath(path, O_RDONLY | O_DIRECTORY, fd);
    }
    if (err != 0) return err;
    // Judged on the descriptor every later step goes through, so no swap in between counts.
    fileio::Status st;
    if ((err = fileio::statusOf(fd.get(), st))) return err;
    if (st.uid != ::geteuid() || (st.mode & (S_IWGRP | S_IWOTH)) != 0) return kUnsafeStateFolder;
    fd_ = std::move(fd);
    path_ = path;
    return 0;
}

int StateFolder::openTrusted(std::string_view name, int flags, int& err, std::uint64_t* size) const {
    fileio::Fd fd;
    // With O_NOFOLLOW a symbolic link fails with ELOOP, which is reported as an untrusted journal;
    // O_NONBLOCK keeps a FIFO from blocking the open.
    err = fileio::openAt(fd_.get(), std::string(name), flags | O_NOFOLLOW | O_NONBLOCK, fd, 0600);
    if (err != 0) {
        if (err == ELOOP) err = kUntrustedJournal;
        return -1;
    }
    if (!trustedStateFile(fd.get(), size)) {
        err = kUntrustedJournal;
        return -1;
    }
    // The caller takes ownership of the returned descriptor; -1 means err holds the reason.
    return fd.release();
}

int StateFolder::openTrusted(std::string_view name, int flags, fileio::Fd& out, std::uint64_t* size) const {
    int err = 0;
    out.reset(openTrusted(name, flags, err, size));
    return err;
}

int StateFolder::mapGeneration(bool create) {
    if (generation_ != nullptr) return 0;
    if (!fd_.isOpen()) return ENOENT;
    fileio::Fd fd;
    if (int err = openTrusted(kGenerationName, O_RDWR | (create ? O_CREAT : 0), fd)) return err;
    // Real blocks, so that touching the mapped page never meets a full disk; a file cut
    // short would fault on the mapping.
    int err = fileio::allocate(fd.get(), 0, 0, kPage);
    // Without fallocate support, zeros are written from the current size up to a full page; for
    // example, a 100-byte file gets 3996 bytes at offset 100.
    if (err == EOPNOTSUPP) {
        static const char zeros[kPage] = {};
        std::uint64_t size = 0;
        err = fileio::sizeOf(fd.get(), size);
        if (err == 0 && size < kPage)
            err = fileio::writeAll(fd.get(), {std::string_view(zeros + size, kPage - size)}, size, nullptr);
    }
    void* page = nullptr;
    if (err == 0) err = fileio::mapShared(fd.get(), kPage, page);
    if (err != 0) return err;
    generation_ = static_cast<std::uint64_t*>(page);
    return 0;
}

std::uint64_t StateFolder::generation() {
    // Reads as 0 when the file is absent, since mapping here never creates it.
    if (generation_ == nullptr && mapGeneration(false) != 0) return 0;
    return std::atomic_ref<std::uint64_t>(*generation_).load();
}

void StateFolder::bumpGeneration() {
    if (generation_ == nullptr && mapGeneration(false) != 0) return;
    std::atomic_ref<std::uint64_t>(*generation_).fetch_add(1);
}

}  // namespace quorvel
