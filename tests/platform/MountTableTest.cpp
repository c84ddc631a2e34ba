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
    ASSERT_EQ(mounts.size(), 8u);
    EXPECT_EQ(mounts[1].point, "/");
    EXPECT_EQ(mounts[1].type, "ext4");
    EXPECT_EQ(mounts[1].source, "/dev/vda");
    EXPECT_EQ(mounts[2].point, "/media/My Disk");
    EXPECT_EQ(mounts[2].type, "vfat");
    EXPECT_EQ(mounts[6].point, "/mnt/tab\tname\\x");
}

TEST(MountTable, VolumesLeaveOutKernelFileSystemsAndHiddenMounts) {
    std::vector<std::string> points, types;
    for (const Mount& m : searchableVolumes(parseMountInfo(kMountInfo))) {
        points.push_back(m.point);
        types.push_back(m.type);
    }
    EXPECT_THAT(points, ElementsAre("/", "/home", "/home/snap", "/media/My Disk", "/mnt/tab\tname\\x"));
    EXPECT_EQ(types[1], "xfs");  // the later mount on /home hides the earlier one
}

TEST(MountTable, MountPointsInsideARoot) {
    const std::vector<Mount> mounts = parseMountInfo(kMountInfo);
    EXPECT_THAT(mountPointsInside(mounts, "/home"), UnorderedElementsAre("/home/snap"));
    EXPECT_THAT(mountPointsInside(mounts, "/home/"), UnorderedElementsAre("/home/snap"));
    EXPECT_EQ(mountPointsInside(mounts, "/").size(), 6u);
    EXPECT_TRUE(mountPointsInside(mounts, "/media/My").empty());
}

TEST(MountTable, ReadsThisProcessTable) {
    const std::vector<Mount> mounts = readMountTable();
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(), [](const Mount& m) { return m.point == "/"; }));
    EXPECT_TRUE(readMountTable("/nonexistent/mountinfo").empty());
}

}  // namespace
}  // namespace quorvel
