#include "FileIdentity.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <unistd.h>

#include <cerrno>

namespace quorvel {

namespace {

constexpr long kExt4 = 0xEF53;
constexpr long kXfs = 0x58465342;

// The generation of the regular file on fd, where the file system keeps a meaningful one.
void addGeneration(int fd, FileIdentity& id) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return;
    const long type = static_cast<long>(fs.f_type);
    if (type != kExt4 && type != kXfs) return;
    // The kernel writes an int through the pointer whatever the request's declared size.
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) return;
    id.kind = FileIdentity::Kind::Generation;
    id.generation = static_cast<std::uint32_t>(generation);
}

// Fills facts from sx; true when the birth time was there.
bool fill(const struct statx& sx, FileFacts& facts) {
    FileIdentity& id = facts.identity;
    id = FileIdentity{};
    id.dev = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.ino = sx.stx_ino;
    facts.mode = sx.stx_mode;
    facts.size = sx.stx_size;
    facts.mtimeNs = static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec;
    if ((sx.stx_mask & STATX_BTIME) == 0) return false;
    id.kind = FileIdentity::Kind::Birth;
    id.birthSec = sx.stx_btime.tv_sec;
    id.birthNsec = sx.stx_btime.tv_nsec;
    return true;
}

}  // namespace

bool sameFile(const FileIdentity& then, const FileIdentity& now) {
    if (then.dev != now.dev || then.ino != now.ino || then.kind != now.kind) return false;
    switch (then.kind) {
    case FileIdentity::Kind::Birth: return then.birthSec == now.birthSec && then.birthNsec == now.birthNsec;
    case FileIdentity::Kind::Generation: return then.generation == now.generation;
    case FileIdentity::Kind::InodeOnly: return true;
    }
    return false;
}

int factsOf(int fd, FileFacts& facts) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return errno;
    if (!fill(sx, facts) && S_ISREG(sx.stx_mode)) addGeneration(fd, facts.identity);
    return 0;
}

int factsAt(const std::string& path, FileFacts& facts) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &sx) != 0)
        return errno;
    if (fill(sx, facts) || !S_ISREG(sx.stx_mode)) return 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    FileFacts same;
    // Only when the name still holds the file just looked at.
    if (factsOf(fd, same) == 0 && same.identity.dev == facts.identity.dev && same.identity.ino == facts.identity.ino)
        facts.identity = same.identity;
    ::close(fd);
    return 0;
}

}  // namespace quorvel
