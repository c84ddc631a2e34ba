#include "BuildPaths.h"
#include "CompanionImage.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

// The embedded block is the viewer as built, byte for byte; WriteNewExecutable puts any
// image on disk exactly and runnable.
TEST(CompanionImage, IsTheViewerExecutable) {
    const std::string viewer = readFile(quorvel::test::built::viewer);
    ASSERT_GT(viewer.size(), 4u);
    EXPECT_EQ(viewer.substr(0, 4), "\x7f" "ELF");
    const std::string_view image = companionImage();
    ASSERT_EQ(image.size(), viewer.size());
    EXPECT_TRUE(image == viewer);
}
