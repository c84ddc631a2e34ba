#pragma once

// The file-system calls the logic folders make, each checked, retried when a signal
// interrupts it, and returning 0 or an errno: opening relative to a folder's descriptor,
// what a descriptor's file is, flushing, cutting and claiming room, names in a folder.

#include "Fd.h"

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fileio {

// The working folder, for a name given relative to it.
inline constexpr int kWorkingFolder = AT_FDCWD;

// Opens name relative to the folder on dir (or a path with kWorkingFolder) with flags;
// O_CLOEXEC and O_NOCTTY are added. Nothing is followed past what flags allow: a caller
// that must not meet a link passes O_NOFOLLOW.
[[nodiscard]] int openAt(int dir, const std::string& name, int flags, Fd& out, mode_t mode = 0);
[[nodiscard]] inline int openPath(const std::string& path, int flags, Fd& out, mode_t mode = 0) {
    return openAt(kWorkingFolder, path, flags, out, mode);
}

// What one statx tells of a file, without the identity's extra calls (FileIdentity.h).
struct Status {
    mode_t mode = 0;
    uid_t uid = 0;
    std::uint64_t links = 0;
    std::uint64_t size = 0;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t mtimeNs = 0;
    bool isFile() const;
    bool isFolder() const;
};
[[nodiscard]] int statusOf(int fd, Status& status);
// The entry name in the folder on dir itself, a link not followed unless follow.
[[nodiscard]] int statusAt(int dir, const std::string& name, Status& status, bool follow = false);
[[nodiscard]] int sizeOf(int fd, std::uint64_t& size);
// The type number of the file system the descriptor's file lies on.
[[nodiscard]] int fileSystemOf(int fd, long& type);
// Bytes free for an ordinary user on that file system.
[[nodiscard]] int freeBytesOf(int fd, std::uint64_t& bytes);

// Whether any extent of [from, to) is shared with another file (a reflink copy, a snapshot);
// an answer the file system cannot give counts as shared.
bool sharesExtents(int fd, std::uint64_t from, std::uint64_t to);

// fdatasync and fsync.
[[nodiscard]] int syncData(int fd);
[[nodiscard]] int syncAll(int fd);
// Sets the file's length; nothing is done when it has that length already (its times kept).
[[nodiscard]] int setLength(int fd, std::uint64_t length);
// Claims room for [offset, offset + length) (fallocate, mode as there). EOPNOTSUPP where
// the file system cannot.
[[nodiscard]] int allocate(int fd, int mode, std::uint64_t offset, std::uint64_t length);
// A hint that [offset, offset + length) is read soon (posix_fadvise WILLNEED).
void willRead(int fd, std::uint64_t offset, std::uint64_t length);
[[nodiscard]] int setMode(int fd, mode_t mode);

// Maps length bytes of the file shared, read and write.
[[nodiscard]] int mapShared(int fd, std::size_t length, void*& at);
void unmap(void* at, std::size_t length);

// Names in folders: flags as renameat2 (RENAME_NOREPLACE...) and unlinkat take them.
[[nodiscard]] int renameAt(int fromDir, const std::string& from, int toDir, const std::string& to,
                           unsigned flags = 0);
[[nodiscard]] int removeAt(int dir, const std::string& name, int flags = 0);
[[nodiscard]] int linkAt(int fromDir, const std::string& from, int toDir, const std::string& to, int flags = 0);
// Gives the unnamed file (O_TMPFILE) on fd the name to in the folder on dir; EEXIST when taken.
[[nodiscard]] int nameUnnamed(int fd, int dir, const std::string& to);
// Whether unnamed files can be given a name here (it goes through /proc, which a chroot or a
// container may lack).
bool unnamedFilesWork();
// Creates a new file from pattern, whose last six characters "XXXXXX" are replaced by the
// name chosen (mkostemp).
[[nodiscard]] int createUnique(std::string& pattern, Fd& out);
[[nodiscard]] int makeFolderAt(int dir, const std::string& name, mode_t mode);
// Makes path and each missing folder above it with mode.
[[nodiscard]] int makeFolders(const std::string& path, mode_t mode);
// The names in the folder on dir that begin with prefix (none of "." and ".."), unsorted.
[[nodiscard]] int namesIn(int dir, std::string_view prefix, std::vector<std::string>& names);
// 0 when the process may reach path as mode asks (F_OK, R_OK, W_OK, X_OK), as access(2).
[[nodiscard]] int mayAccess(const std::string& path, int mode);

// What the link at path names.
[[nodiscard]] int linkTarget(const std::string& path, std::string& target);
// The path with every link resolved; path itself when that fails.
std::string resolvedPath(const std::string& path);
// The working folder, asked once (our programs never change it); empty when unknown.
const std::string& workingFolder();

}  // namespace quorvel::fileio
