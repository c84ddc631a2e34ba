/*
 * Thin wrappers over Linux file-system calls, each returning 0 or the errno of the failure.
 * retried repeats a call while a signal interrupts it, and most wrappers go through it. fill turns
 * one statx into a Status, which is shared by the descriptor and name forms. Descriptors opened
 * here are handed to the caller's Fd through reset, so the Fd owns them from then on. Names are
 * taken relative to a folder's descriptor, or to the working folder through kWorkingFolder.
 */
#include "FileOps.h"

#include <dirent.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quorvel::fileio {

namespace {

// call must return 0 on success and leave errno set otherwise; only EINTR loops, so a failure such
// as EEXIST comes straight back.
template <typename F>
int retried(F&& call) {
    for (;;) {
        if (call() == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// makedev joins the major and minor numbers, so dev compares with other statx results. Example: 2
// s and 500 ns give mtimeNs 2'000'000'500.
void fill(const struct statx& sx, Status& st) {
    st.mode = sx.stx_mode;
    st.uid = sx.stx_uid;
    st.links = sx.stx_nlink;
    st.size = sx.stx_size;
    st.dev = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    st.ino = sx.stx_ino;
    st.mtimeNs = static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec;
}

}  // namespace

bool Status::isFile() const { return S_ISREG(mode); }
bool Status::isFolder() const { return S_ISDIR(mode); }

// out is reset only on success, which closes what it held; on failure it keeps its old descriptor.
int openAt(int dir, const std::string& name, int flags, Fd& out, mode_t mode) {
    for (;;) {
        const int fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            out.reset(fd);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

int statusOf(int fd, Status& status) {
    struct statx sx {};
    // The empty name with AT_EMPTY_PATH makes statx describe fd itself.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &sx) != 0) return errno;
    fill(sx, status);
    return 0;
}

int statusAt(int dir, const std::string& name, Status& status, bool follow) {
    struct statx sx {};
    if (::statx(dir, name.c_str(), (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS,
                &sx) != 0)
        return errno;
    fill(sx, status);
    return 0;
}

int sizeOf(int fd, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

int fileSystemOf(int fd, long& type) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return errno;
    type = static_cast<long>(fs.f_type);
    return 0;
}

int freeBytesOf(int fd, std::uint64_t& bytes) {
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0) return errno;
    // f_bavail counts the blocks an unprivileged user may take. Example: 1000 blocks of 4096 bytes
    // give 4'096'000.
    bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return 0;
}

// Asks the kernel for up to 64 extents at a time. from moves to the end of each extent, so the
// next batch starts after the last one seen. A failed ioctl counts as shared, and a range with no
// mapped extents (a hole) counts as not shared.
bool sharesExtents(int fd, std::uint64_t from, std::uint64_t to) {
    constexpr unsigned kExtents = 64;
    alignas(fiemap) char buffer[sizeof(fiemap) + kExtents * sizeof(fiemap_extent)];
    auto* map = reinterpret_cast<fiemap*>(buffer);
    while (from < to) {
        // The request is rebuilt from zero for each batch, so no field is left over from the
        // kernel's last answer.
        std::memset(buffer, 0, sizeof buffer);
        map->fm_start = from;
        map->fm_length = to - from;
        map->fm_extent_count = kExtents;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return true;
        if (map->fm_mapped_extents == 0) return false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            if ((e.fe_flags & FIEMAP_EXTENT_SHARED) != 0) return true;
            if ((e.fe_flags & FIEMAP_EXTENT_LAST) != 0) return false;
            from = e.fe_logical + e.fe_length;
        }
    }
    return false;
}

int syncData(int fd) { return retried([&] { return ::fdatasync(fd); }); }
int syncAll(int fd) { return retried([&] { return ::fsync(fd); }); }

int setLength(int fd, std::uint64_t length) {
    std::uint64_t now = 0;
    if (int err = sizeOf(fd, now)) return err;
    // An equal length skips ftruncate, and with it any change of the file's times.
    if (now == length) return 0;
    return retried([&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
}

int allocate(int fd, int mode, std::uint64_t offset, std::uint64_t length) {
    const int err =
        retried([&] { return ::fallocate(fd, mode, static_cast<off_t>(offset), static_cast<off_t>(length)); });
    // ENOSYS is folded into EOPNOTSUPP, so callers test one code for "cannot".
    return err == ENOSYS ? EOPNOTSUPP : err;
}

void willRead(int fd, std::uint64_t offset, std::uint64_t length) {
    (void)::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

int setMode(int fd, mode_t mode) { return retried([&] { return ::fchmod(fd, mode); }); }

// The mapping starts at offset 0. at is written only on success.
int mapShared(int fd, std::size_t length, void*& at) {
    void* page = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) return errno;
    at = page;
    return 0;
}

void unmap(void* at, std::size_t length) { ::munmap(at, length); }

int renameAt(int fromDir, const std::string& from, int toDir, const std::string& to, unsigned flags) {
    return retried([&] { return ::renameat2(fromDir, from.c_str(), toDir, to.c_str(), flags); });
}

int removeAt(int dir, const std::string& name, int flags) {
    return retried([&] { return ::unlinkat(dir, name.c_str(), flags); });
}

int linkAt(int fromDir, const std::string& from, int toDir, const std::string& to, int flags) {
    return retried([&] { return ::linkat(fromDir, from.c_str(), toDir, to.c_str(), flags); });
}

// Links the descriptor's /proc entry with the link followed. Example: fd 7 becomes
// "/proc/self/fd/7".
int nameUnnamed(int fd, int dir, const std::string& to) {
    return linkAt(kWorkingFolder, "/proc/self/fd/" + std::to_string(fd), dir, to, AT_SYMLINK_FOLLOW);
}

bool unnamedFilesWork() {
    // Checked once per process and cached.
    static const bool work = ::access("/proc/self/fd", X_OK) == 0;
    return work;
}

int createUnique(std::string& pattern, Fd& out) {
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    out.reset(fd);
    return 0;
}

int makeFolderAt(int dir, const std::string& name, mode_t mode) {
    return retried([&] { return ::mkdirat(dir, name.c_str(), mode); });
}

// Calls mkdir on each prefix that ends before a '/', then on the whole path; EEXIST is ignored.
// Example: "a/b/c" makes "a", "a/b" and "a/b/c". Starting at 1 skips the lone "/" of an absolute
// path.
int makeFolders(const std::string& path, mode_t mode) {
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const int err = makeFolderAt(kWorkingFolder, path.substr(0, pos), mode);
        if (err != 0 && err != EEXIST) return err;
    }
    return 0;
}

int namesIn(int dir, std::string_view prefix, std::vector<std::string>& names) {
    names.clear();
    Fd fd;
    // Opening "." gives the listing its own descriptor, so the caller's dir stays open and
    // unmoved.
    if (int err = openAt(dir, ".", O_RDONLY | O_DIRECTORY, fd)) return err;
    DIR* list = ::fdopendir(fd.get());
    if (list == nullptr) return errno;
    (void)fd.release();
    // readdir returns null both at the end and on error; only errno tells the two apart.
    errno = 0;
    while (const dirent* e = ::readdir(list)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != ".." && name.starts_with(prefix)) names.emplace_back(name);
    }
    const int err = errno;
    ::closedir(list);
    return err;
}

int mayAccess(const std::string& path, int mode) {
    return ::access(path.c_str(), mode) == 0 ? 0 : errno;
}

// readlink neither ends the text with a NUL nor reports a cut. A result that fills the buffer may
// be cut, so the buffer doubles and the read is repeated (256, then 512...).
int linkTarget(const std::string& path, std::string& target) {
    target.assign(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return 0;
        }
        target.resize(target.size() * 2);
    }
}

std::string resolvedPath(const std::string& path) {
    // realpath allocates the result with malloc, so it is freed with free.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

const std::string& workingFolder() {
    static const std::string cwd = [] {
        char buffer[4096];
        // A working folder longer than the buffer makes getcwd fail, and the result is then empty.
        return ::getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer);
    }();
    return cwd;
}

}  // namespace quorvel::fileio
