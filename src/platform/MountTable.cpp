/*
 * Reads the kernel's mountinfo text and turns each line into a Mount. Lines are split into
 * blank-separated fields; the mount point, type and source are picked by their place around the
 * "-" separator, with octal escapes decoded. searchableVolumes keeps one entry per mount point and
 * drops pseudo file systems and system folders. volumeName and mountPointsInside work on the
 * resulting lists. Nothing is shared but constant name tables.
 */
#include "MountTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace quorvel {

namespace {

// "\040" -> ' '; anything that is not a full octal escape stays as it is.
std::string unescape(std::string_view field) {
    // Example: "\040" gives 0*64 + 4*8 + 0 = 32, a blank. "\777" would be 511, too big for a byte,
    // so it is copied as it stands.
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value < 256) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Consecutive blanks add no empty field. When no blank is left, find's npos is clamped to the
// line's end, which ends the loop.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

bool isPseudoFileSystem(std::string_view type) {
    static const std::string_view kPseudo[] = {
        "proc",        "sysfs",      "devtmpfs",   "devpts",        "securityfs",      "pstore",
        "bpf",         "debugfs",    "tracefs",    "configfs",      "fusectl",         "mqueue",
        "hugetlbfs",   "autofs",     "binfmt_misc", "efivarfs",     "nsfs",            "rpc_pipefs",
        "selinuxfs",   "squashfs",   "cgroup",     "cgroup2",       "tmpfs",           "ramfs",
        "fuse.snapfuse", "fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.appimagefuse"};
    return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

bool within(std::string_view point, std::string_view root) {
    // Matches root itself or a path below it at a '/' boundary, so "/runner" is not within "/run".
    return point == root || (point.starts_with(root) && point.size() > root.size() && point[root.size()] == '/');
}

bool isSystemFolder(std::string_view point) {
    // Checked first so that /run/media and everything under it escapes the /run rule below.
    if (within(point, "/run/media")) return false;
    for (std::string_view root : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"})
        if (within(point, root)) return true;
    return false;
}

}  // namespace

std::vector<Mount> parseMountInfo(std::string_view text) {
    // id parent major:minor root point options [optional...] - type source super-options
    std::vector<Mount> mounts;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline is still parsed.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::vector<std::string_view> fields = fieldsOf(text.substr(start, end - start));
        start = end + 1;
        // The optional fields vary in number, so the type and source are found after the first
        // "-". At least six fields must come before it (id to options) and two after it.
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3)
            continue;
        // Example: "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw" gives point
        // "/mnt2", type "ext3", source "/dev/root".
        mounts.push_back({unescape(fields[4]), unescape(dash[1]), unescape(dash[2])});
    }
    return mounts;
}

std::vector<Mount> readMountTable(const std::string& path) {
    // An open failure gives an empty table. A read error keeps whatever was read before it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return parseMountInfo(text);
}

std::vector<Mount> searchableVolumes(const std::vector<Mount>& mounts) {
    std::map<std::string, Mount> byPoint;  // byte order; a later mount hides an earlier one
    // Assignment replaces the earlier entry with the same point.
    for (const Mount& m : mounts) byPoint[m.point] = m;
    std::vector<Mount> volumes;
    for (auto& [point, m] : byPoint)
        if (!isPseudoFileSystem(m.type) && !isSystemFolder(point)) volumes.push_back(std::move(m));
    return volumes;
}

bool isNetworkFileSystem(std::string_view type) {
    static const std::string_view kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph",
                                                "glusterfs", "davfs", "fuse.sshfs", "fuse.rclone", "fuse.davfs2"};
    return std::find(std::begin(kNetwork), std::end(kNetwork), type) != std::end(kNetwork);
}

std::string volumeName(const Mount& mount) {
    // A network type with an empty source falls through to the checks below.
    if (isNetworkFileSystem(mount.type) && !mount.source.empty()) return mount.source;
    // "/dev/sdb1" gives "sdb1", and "/dev/mapper/x" gives "x".
    if (mount.source.starts_with("/dev/")) return mount.source.substr(mount.source.rfind('/') + 1);
    return mount.type;
}

std::unordered_set<std::string> mountPointsInside(const std::vector<Mount>& mounts, const std::string& root) {
    // The trailing '/' stops "/media/disk" from matching "/media/disk2".
    std::string prefix = root;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::unordered_set<std::string> inside;
    for (const Mount& m : mounts) {
        std::string point = m.point;
        while (point.size() > 1 && point.back() == '/') point.pop_back();
        // Trailing slashes are stripped from each point first; a lone "/" is kept. The size test
        // excludes root itself, so a root of "/" yields every mount point except "/".
        if (point.size() > prefix.size() && point.starts_with(prefix)) inside.insert(std::move(point));
    }
    return inside;
}

}  // namespace quorvel
