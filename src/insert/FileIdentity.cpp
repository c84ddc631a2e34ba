/*
 * Reads a file's device, inode, mode, size and modification time from an open descriptor, plus the
 * strongest identity the platform offers. The birth time is preferred. Failing that, a regular
 * file on one of the two file system types named below gets its inode generation. Otherwise only
 * device and inode identify it.
 */
#include "FileIdentity.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace quorvel {

namespace {

constexpr long kExt4 = 0xEF53;
constexpr long kXfs = 0x58465342;

}  // namespace

int factsOf(int fd, FileFacts& facts) {
    struct statx sx {};
    // AT_EMPTY_PATH with an empty path describes the descriptor itself. Errors from statx or
    // fstatfs come back as errno.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return errno;
    FileIdentity& id = facts.identity;
    id = FileIdentity{};
    id.dev = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.ino = sx.stx_ino;
    facts.mode = sx.stx_mode;
    facts.size = sx.stx_size;
    facts.mtimeNs = static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec;
    // The mask says whether the file system actually filled the birth time.
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        id.kind = FileIdentity::Kind::Birth;
        id.birthSec = sx.stx_btime.tv_sec;
        id.birthNsec = sx.stx_btime.tv_nsec;
        return 0;
    }
    if (!S_ISREG(sx.stx_mode)) return 0;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return errno;
    const long type = static_cast<long>(fs.f_type);
    // Other file system types keep the identity at device and inode with the default kind.
    if (type != kExt4 && type != kXfs) return 0;
    // The kernel writes an int through the pointer whatever the request's declared size.
    long generation = 0;
    // A failed ioctl is not an error; the identity simply stays without a generation.
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) return 0;
    id.kind = FileIdentity::Kind::Generation;
    id.generation = static_cast<std::uint32_t>(generation);
    return 0;
}

}  // namespace quorvel
