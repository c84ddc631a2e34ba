#include "PosixFileSystem.h"

#include "Fd.h"
#include "FileFailure.h"
#include "FileIo.h"
#include "Temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace quorvel {

namespace {

using posix::CopyTuning;

// Retries a call interrupted by a signal.
template <typename F>
auto retry(F&& call) {
    for (;;) {
        auto rc = call();
        if (rc >= 0 || errno != EINTR) return rc;
    }
}

using fileio::Fd;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int renameat2NoReplace(const std::string& from, const std::string& to) {
    const long rc = retry([&] {
        return ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    });
    return rc == 0 ? 0 : errno;
}

int copyBytes(int in, int out, std::uint64_t length, const CopyTuning& tuning) {
    std::uint64_t done = 0;
    int writes = 0;
    // Kernel files (proc) claim a length of 0 yet hold bytes: they are read to their end.
    const bool toEnd = length == 0;
    bool kernel = tuning.kernelCopy && tuning.failingWrite < 0 && !toEnd;
    while (kernel && done < length) {
        const ssize_t n = retry([&] {
            return ::copy_file_range(in, nullptr, out, nullptr, std::min<std::uint64_t>(length - done, 1u << 30), 0);
        });
        if (n > 0) {
            done += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0) return EIO;  // the source shrank meanwhile
        // Nothing written yet on these: fall back to plain reads and writes.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            if (done == 0) {
                kernel = false;
                break;
            }
        }
        return errno;
    }
    if (done == length && !toEnd) return 0;
    if (::lseek(in, static_cast<off_t>(done), SEEK_SET) < 0) return errno;
    constexpr std::size_t kChunk = std::size_t{256} << 10;
    auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    while (done < length || toEnd) {
        const ssize_t got = retry([&] { return ::read(in, buffer.get(), kChunk); });
        if (got < 0) return errno;
        if (got == 0) return toEnd ? 0 : EIO;
        if (writes++ == tuning.failingWrite) return ENOSPC;
        if (int err = fileio::writeAll(out, {std::string_view(buffer.get(), static_cast<std::size_t>(got))}, done,
                                       nullptr))
            return err;
        if (writes == 1 && tuning.midway) tuning.midway();
        done += static_cast<std::uint64_t>(got);
    }
    return 0;
}

// Gives the unnamed file open on fd the name to; EEXIST when the name is taken.
int linkUnnamed(int fd, const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int rc = retry([&] { return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW); });
    return rc == 0 ? 0 : errno;
}

// Unnamed files get their name through /proc, which a chroot or container may lack.
bool unnamedFilesWork() {
    static const bool work = ::access("/proc/self/fd", X_OK) == 0;
    return work;
}

// Makes a new name in the folder survive a power cut.
void flushFolder(const std::string& folder) {
    Fd fd(retry([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (fd.get() >= 0) retry([&] { return ::fsync(fd.get()); });
}

FileStatus::Kind kindOf(mode_t mode) {
    return S_ISREG(mode) ? FileStatus::Kind::File : S_ISDIR(mode) ? FileStatus::Kind::Folder : FileStatus::Kind::Other;
}

FileStatus statusOf(const struct statx& sx) {
    FileStatus status;
    status.kind = kindOf(sx.stx_mode);
    status.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    status.inode = sx.stx_ino;
    status.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
    if (status.hasBirth) {
        status.birthSec = sx.stx_btime.tv_sec;
        status.birthNsec = sx.stx_btime.tv_nsec;
    }
    return status;
}

// The fields of a stat the moves compare, from a statx.
struct stat statOf(const struct statx& sx) {
    struct stat st {};
    st.st_mode = sx.stx_mode;
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_mtim.tv_sec = sx.stx_mtime.tv_sec;
    st.st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
    return st;
}

// The file's bytes may have changed since before: another program wrote, cut or grew it.
bool changedSince(const struct stat& before, const struct stat& now) {
    return now.st_size != before.st_size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

}  // namespace

namespace posix {

int renameNoReplace(const std::string& from, const std::string& to) {
    const int err = renameat2NoReplace(from, to);
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    // No RENAME_NOREPLACE here (vfat, exFAT, some network and FUSE file systems).
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) {
        const int rc = retry([&] { return ::link(from.c_str(), to.c_str()); });
        if (rc == 0) {
            if (::unlink(from.c_str()) == 0) return 0;
            const int unlinkErr = errno;
            ::unlink(to.c_str());
            return unlinkErr;
        }
        if (errno == EEXIST) return EEXIST;
    }
    // Neither: a check first leaves only the instant between check and rename open.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int copyNoReplace(const std::string& from, const std::string& to, const CopyTuning& tuning) {
    // Devices are never opened: some act on open or close (a tape rewinds).
    struct stat before {};
    if (::stat(from.c_str(), &before) != 0) return errno;
    if (S_ISDIR(before.st_mode)) return EISDIR;
    if (!S_ISREG(before.st_mode)) return EINVAL;
    Fd in(retry([&] { return ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
    if (in.get() < 0) return errno;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // A target that exists already is refused before any byte is copied.
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
    const mode_t mode = st.st_mode & 0777;

    std::string temporary;
    Fd out;
    if (tuning.unnamedFile && unnamedFilesWork()) {
        out.reset(retry([&] { return ::open(folderOf(to).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }));
        if (out.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
    if (out.get() < 0) {
        // Named after this process, its folder recorded: a later start removes it should
        // the copy be stopped.
        temporary = namedTemporary(folderOf(to));
        out.reset(retry([&] {
            return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        }));
        if (out.get() < 0) return errno;
    }
    const auto discard = [&](int err) {
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return err;
    };
    int err = copyBytes(in.get(), out.get(), static_cast<std::uint64_t>(st.st_size), tuning);
    // A copy taken while another program wrote the file may mix old and new bytes.
    if (struct stat now {}; (err == 0 || err == EIO) && ::fstat(in.get(), &now) == 0 && changedSince(st, now))
        err = kChangedMeanwhile;
    // The mode is set again: the umask narrowed it at creation.
    if (err == 0 && ::fchmod(out.get(), mode) != 0) err = errno;
    if (err == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out.get(), times) != 0) err = errno;
    }
    if (err == 0 && tuning.flush && retry([&] { return ::fsync(out.get()); }) != 0) err = errno;
    if (err != 0) return discard(err);
    if (temporary.empty()) {
        err = linkUnnamed(out.get(), to);
        if (int closeErr = out.close(); err == 0 && closeErr != 0) {
            ::unlink(to.c_str());
            return closeErr;
        }
    } else {
        if (int closeErr = out.close()) return discard(closeErr);
        err = renameNoReplace(temporary, to);
        if (err != 0) return discard(err);
    }
    if (err == 0 && tuning.flush) flushFolder(folderOf(to));
    return err;
}

}  // namespace posix

bool PosixFileSystem::exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::int64_t PosixFileSystem::size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

int PosixFileSystem::volumeOf(const std::string& path, std::uint64_t& volume) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    volume = static_cast<std::uint64_t>(st.st_dev);
    return 0;
}

int PosixFileSystem::listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    // Straight from getdents64 into entries, reusing their strings: a scan lists thousands of
    // folders, and opendir would add an fstat and a fcntl to each.
    std::size_t used = 0;
    const auto finish = [&](int err) {
        entries.resize(err == 0 ? used : 0);
        return err;
    };
    Fd fd(retry([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY); }));
    if (fd.get() < 0) return finish(errno);
    alignas(8) static thread_local char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = retry([&] { return ::getdents64(fd.get(), buffer, sizeof buffer); });
        if (got < 0) return finish(errno);
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
            at += d->d_reclen;
            const std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            unsigned char type = d->d_type;
            if (type == DT_UNKNOWN || type == DT_LNK) {
                struct stat st {};
                // A link counts by what it leads to, except that it never counts as a folder.
                if (::fstatat(fd.get(), d->d_name, &st, type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISREG(st.st_mode) ? DT_REG : (S_ISDIR(st.st_mode) && type != DT_LNK ? DT_DIR : DT_UNKNOWN);
                else
                    type = DT_UNKNOWN;
            }
            const FolderEntry::Kind kind = type == DT_REG   ? FolderEntry::Kind::File
                                           : type == DT_DIR ? FolderEntry::Kind::Folder
                                                            : FolderEntry::Kind::Other;
            if (used == entries.size()) entries.emplace_back();
            entries[used].name.assign(name);
            entries[used].kind = kind;
            ++used;
        }
    }
    return finish(0);
}

int PosixFileSystem::copyNoReplace(const std::string& from, const std::string& to) {
    return posix::copyNoReplace(from, to, posix::CopyTuning{});
}

int PosixFileSystem::moveNoReplace(const std::string& from, const std::string& to, FileStatus* moved) {
    return posix::moveNoReplace(from, to, posix::CopyTuning{}, moved);
}

namespace posix {

int moveNoReplace(const std::string& from, const std::string& to, const CopyTuning& copyTuning, FileStatus* moved) {
    // One look at the entry: its kind for the move, its identity for the caller (a move on one
    // volume keeps the file).
    struct statx sx {};
    if (::statx(AT_FDCWD, from.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &sx) != 0)
        return errno;
    struct stat st = statOf(sx);
    if (S_ISDIR(st.st_mode)) return EISDIR;
    const int err = posix::renameNoReplace(from, to);
    if (err == 0 && moved != nullptr) *moved = statusOf(sx);
    if (err != EXDEV) return err;
    // Another volume: a complete, flushed copy gets its name first; only then does the source go.
    if (!S_ISREG(st.st_mode)) return EXDEV;
    CopyTuning tuning = copyTuning;
    tuning.flush = true;
    if (int copyErr = copyNoReplace(from, to, tuning)) return copyErr;
    // The name must still hold the file copied, unchanged: an editor may have saved anew.
    struct stat now {};
    if (::lstat(from.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
        changedSince(st, now)) {
        ::unlink(to.c_str());
        return kChangedMeanwhile;
    }
    if (::unlink(from.c_str()) != 0) {
        const int unlinkErr = errno;
        ::unlink(to.c_str());
        return unlinkErr;
    }
    // The copy is a file of its own.
    if (moved != nullptr && ::statx(AT_FDCWD, to.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                                    STATX_BASIC_STATS | STATX_BTIME, &sx) == 0)
        *moved = statusOf(sx);
    return 0;
}

}  // namespace posix

int PosixFileSystem::remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

namespace {
FileStatus statusOf(const struct stat& st) {
    FileStatus status;
    status.kind = S_ISREG(st.st_mode)   ? FileStatus::Kind::File
                  : S_ISDIR(st.st_mode) ? FileStatus::Kind::Folder
                                        : FileStatus::Kind::Other;
    status.device = st.st_dev;
    status.inode = st.st_ino;
    return status;
}
}  // namespace

int PosixFileSystem::status(const std::string& path, FileStatus& status) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    status = statusOf(st);
    return 0;
}

int PosixFileSystem::linkStatus(const std::string& path, FileStatus& status) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    status = statusOf(st);
    return 0;
}

int PosixFileSystem::access(const std::string& path, Access wanted) {
    const int mode = wanted == Access::Read ? R_OK : W_OK | X_OK;
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

long PosixFileSystem::nameLimit(const std::string& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

}  // namespace quorvel
