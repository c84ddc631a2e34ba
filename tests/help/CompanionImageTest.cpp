#include "CompanionImage.h"
#include "ProgramFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

// The embedded block is the viewer as built, byte for byte.
TEST(CompanionImage, IsTheViewerExecutable) {
    const std::string viewer = readFile(QUORVEL_VIEWER_PATH);
    ASSERT_GT(viewer.size(), 4u);
    EXPECT_EQ(viewer.substr(0, 4), "\x7f" "ELF");
    const std::string_view image = companionImage();
    ASSERT_EQ(image.size(), viewer.size());
    EXPECT_TRUE(image == viewer);
}

TEST(CompanionImage, WrittenOutItIsARunnableCopy) {
    TempDir dir;
    ASSERT_EQ(writeNewExecutable(dir / "推荐", companionImage()), 0);
    EXPECT_EQ(readFile(dir / "推荐"), readFile(QUORVEL_VIEWER_PATH));
    EXPECT_EQ(::access((dir / "推荐").c_str(), X_OK), 0);
}
