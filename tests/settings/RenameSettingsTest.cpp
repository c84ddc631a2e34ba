#include "RenameSettings.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// On unless the file says 0; written in its own section beside the others, which stay.
TEST(RenameSettings, PreviewIsOnUnlessTheFileSaysZero) {
    TempDir dir;
    const std::string path = dir / "Quorvel.ini";
    EXPECT_TRUE(readRenamePreview(path));
    for (const char* value : {"1", "yes", ""}) {
        writeFile(path, std::string("[更名]\n预览=") + value + "\n");
        EXPECT_TRUE(readRenamePreview(path)) << value;
    }
    writeFile(path, "[皮肤]\n值=black.she\n");
    // A path of its own: the one given here is gone once the options are made.
    RenameOptions options(dir / "Quorvel.ini");
    options.load();
    EXPECT_TRUE(options.preview());
    options.setPreview(false);
    EXPECT_FALSE(options.preview());
    EXPECT_EQ(readFile(path), "[皮肤]\n值=black.she\n[更名]\n预览=0\n");
    RenameOptions later(path);
    later.load();
    EXPECT_FALSE(later.preview());
    ASSERT_EQ(writeRenamePreview(path, true), 0);
    EXPECT_EQ(readFile(path), "[皮肤]\n值=black.she\n[更名]\n预览=1\n");
}

// 替换不允许的字符 off unless the file says 1, 歌词文件随歌曲更名 on unless it says 0; a change
// writes only its own key.
TEST(RenameSettings, TheTwoChoicesAreReadAndSavedApart) {
    TempDir dir;
    const std::string path = dir / "Quorvel.ini";
    EXPECT_EQ(readRenameChoices(path), (RenameChoices{false, true}));
    writeFile(path, "[更名]\n替换不允许的字符=yes\n歌词文件随歌曲更名=no\n");
    EXPECT_EQ(readRenameChoices(path), (RenameChoices{false, true}));
    writeFile(path, "[更名]\n预览=0\n替换不允许的字符=1\n歌词文件随歌曲更名=0\n");
    EXPECT_EQ(readRenameChoices(path), (RenameChoices{true, false}));

    writeFile(path, "[更名]\n预览=0\n");
    RenameOptions options(path);
    options.load();
    options.setChoices({true, true});
    EXPECT_EQ(readFile(path), "[更名]\n预览=0\n替换不允许的字符=1\n");
    options.setChoices({true, false});
    EXPECT_EQ(readFile(path), "[更名]\n预览=0\n替换不允许的字符=1\n歌词文件随歌曲更名=0\n");
    RenameOptions later(path);
    later.load();
    EXPECT_EQ(later.choices(), (RenameChoices{true, false}));
    EXPECT_FALSE(later.preview());
}

}  // namespace
}  // namespace quorvel
