/*
 * Checks the mount table code. parseMountInfo turns mountinfo text into Mount records of point,
 * type and source, and searchableVolumes keeps the mounts a person would search, ordered by point.
 * volumeName names a volume, mountPointsInside lists the mounts below a folder, and readMountTable
 * reads a mountinfo file. The sample text covers optional fields, octal escapes, a malformed line
 * and two mounts on one point.
 */
#include "MountTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Lines as the kernel writes them: optional fields before "-", escapes in paths.
constexpr const char* kMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 27 0:38 / /media/My\\040Disk rw master:2 shared:7 - vfat /dev/sdb1 rw\n"
    "41 27 0:39 / /home rw - btrfs /dev/vdb rw\n"
    "42 41 0:40 /snap /home/snap rw - btrfs /dev/vdb rw\n"
    "43 27 0:41 / /dev/shm rw - tmpfs tmpfs rw\n"
    "44 27 0:42 / /mnt/tab\\011name\\134x rw - fuse.sshfs host:/ rw\n"
    "garbage line\n"
    "45 27 0:43 / /home rw - xfs /dev/vdc rw\n";

TEST(MountTable, ParsesFieldsAndDecodesEscapes) {
    const std::vector<Mount> mounts = parseMountInfo(kMountInfo);
    // Eight numbered lines parse while the garbage line is skipped, not treated as an error, so
    // index 6 is the /mnt/tab mount.
    ASSERT_EQ(mounts.size(), 8u);
    EXPECT_EQ(mounts[1].point, "/");
    // Type and source are read after the "-" separator, so the varying count of optional fields
    // before it changes nothing.
    EXPECT_EQ(mounts[1].type, "ext4");
    EXPECT_EQ(mounts[1].source, "/dev/vda");
    // The kernel escape \040 in the path decodes to a space.
    EXPECT_EQ(mounts[2].point, "/media/My Disk");
    EXPECT_EQ(mounts[2].type, "vfat");
    // Likewise, \011 decodes to a tab and \134 to a backslash.
    EXPECT_EQ(mounts[6].point, "/mnt/tab\tname\\x");
}

TEST(MountTable, VolumesLeaveOutKernelFileSystemsAndHiddenMounts) {
    std::vector<std::string> points, types;
    // From the sample, proc and the tmpfs on /dev/shm go, along with the earlier of the two /home
    // mounts. /home/snap, mounted from a subfolder of the btrfs volume, stays.
    for (const Mount& m : searchableVolumes(parseMountInfo(kMountInfo))) {
        points.push_back(m.point);
        types.push_back(m.type);
    }
    EXPECT_THAT(points, ElementsAre("/", "/home", "/home/snap", "/media/My Disk", "/mnt/tab\tname\\x"));
    EXPECT_EQ(types[1], "xfs");  // the later mount on /home hides the earlier one
}

// Disks, USB sticks and shares stay; system and memory file systems, images and what lies
// under the system's own folders go. A volume without a label is named by its source.
TEST(MountTable, VolumesAreWhatPeopleKeepFilesOn) {
    // Left out are /boot and /boot/efi, tmpfs, the fuse mounts under /run/user, /tmp and /var/lib,
    // and the squashfs image under /snap. /run/media/u/STICK stays even though /run itself is a
    // system folder.
    const std::vector<Mount> mounts = {{"/", "ext4", "/dev/nvme0n1p2"},
                                       {"/boot", "ext4", "/dev/nvme0n1p1"},
                                       {"/boot/efi", "vfat", "/dev/nvme0n1p3"},
                                       {"/run", "tmpfs", "tmpfs"},
                                       {"/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"},
                                       {"/run/media/u/STICK", "exfat", "/dev/sdc1"},
                                       {"/media", "tmpfs", "tmpfs"},
                                       {"/media/u/U盘", "vfat", "/dev/sdb1"},
                                       {"/snap/firefox/3026", "squashfs", "/dev/loop5"},
                                       {"/tmp/.mount_appXYZ", "fuse.appimagefuse", "app.AppImage"},
                                       {"/var/lib/lxcfs", "fuse.lxcfs", "lxcfs"},
                                       {"/mnt/nas", "nfs4", "nas:/music"},
                                       {"/mnt/smb", "cifs", "//nas/music"},
                                       {"/home/u/remote", "fuse.sshfs", "u@host:/srv"},
                                       {"/srv/data", "btrfs", "/dev/mapper/luks-1234"}};
    std::vector<std::string> points, names;
    for (const Mount& m : searchableVolumes(mounts)) {
        points.push_back(m.point);
        names.push_back(volumeName(m));
    }
    EXPECT_THAT(points, ElementsAre("/", "/home/u/remote", "/media/u/U盘", "/mnt/nas", "/mnt/smb", "/run/media/u/STICK",
                                    "/srv/data"));
    // A device source gives its last path part (/dev/mapper/luks-1234 gives luks-1234), while
    // network and fuse sources are kept whole.
    EXPECT_THAT(names, ElementsAre("nvme0n1p2", "u@host:/srv", "sdb1", "nas:/music", "//nas/music", "sdc1", "luks-1234"));
    EXPECT_TRUE(isNetworkFileSystem("cifs"));
    EXPECT_FALSE(isNetworkFileSystem("ext4"));
}

TEST(MountTable, MountPointsInsideARoot) {
    const std::vector<Mount> mounts = parseMountInfo(kMountInfo);
    EXPECT_THAT(mountPointsInside(mounts, "/home"), UnorderedElementsAre("/home/snap"));
    // A trailing slash on the root changes nothing, and the root itself is never listed as inside
    // itself.
    EXPECT_THAT(mountPointsInside(mounts, "/home/"), UnorderedElementsAre("/home/snap"));
    EXPECT_EQ(mountPointsInside(mounts, "/").size(), 6u);
    // /media/My is only a string prefix of /media/My Disk, so matching goes by whole path parts.
    EXPECT_TRUE(mountPointsInside(mounts, "/media/My").empty());
}

TEST(MountTable, ReadsThisProcessTable) {
    const std::vector<Mount> mounts = readMountTable();
    // This reads the process's own table, which must hold the root mount.
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(), [](const Mount& m) { return m.point == "/"; }));
    // A file that cannot be read gives an empty list rather than an error.
    EXPECT_TRUE(readMountTable("/nonexistent/mountinfo").empty());
}

}  // namespace
}  // namespace quorvel
