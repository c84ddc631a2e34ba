#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quorvel {

// One line of the kernel's mount table. Texts are bytes, with the table's octal escapes
// ("\040" for a blank) decoded.
struct Mount {
    std::string point;   // where it is mounted
    std::string type;    // file-system type, such as "ext4"
    std::string source;  // the device or what stands for it
};

// The lines of a /proc/<pid>/mountinfo text, in its order; malformed lines are left out.
std::vector<Mount> parseMountInfo(std::string_view text);

// This process's mount table; empty when it cannot be read.
std::vector<Mount> readMountTable(const std::string& path = "/proc/self/mountinfo");

// The volumes offered to the drive search: mounts that hold people's files (disks, USB sticks,
// network shares), one per mount point (the last mounted wins), in byte order. Left out: kernel
// and memory file systems, snap and other squashfs images, desktop helper mounts, and what is
// mounted under /proc, /sys, /dev, /run (but /run/media, where some systems put USB sticks),
// /snap and /boot.
std::vector<Mount> searchableVolumes(const std::vector<Mount>& mounts);

// A share on another machine (NFS, SMB, SSHFS, WebDAV...).
bool isNetworkFileSystem(std::string_view type);

// What a volume is called when it has no label: a share by its source ("nas:/music",
// "//nas/music"), a disk by its device ("sdb1"), anything else by its type.
std::string volumeName(const Mount& mount);

// The mount points strictly inside root: folders a search of root's volume must not enter.
std::unordered_set<std::string> mountPointsInside(const std::vector<Mount>& mounts, const std::string& root);

}  // namespace quorvel
