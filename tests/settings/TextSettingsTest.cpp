#include "TextSettings.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

using charset::LegacyCodePage;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(TextSettings, MissingOrUnknownValuesReadAsTheDefaults) {
    TempDir dir;
    const std::string path = dir / "Quorvel.ini";
    EXPECT_EQ(readLegacyCodePage(path), LegacyCodePage::Gb18030);
    EXPECT_TRUE(readFitToFile(path));
    writeFile(path, "[旧文件编码]\n值=GBK\n[加入]\n按文件编码=yes\n");
    EXPECT_EQ(readLegacyCodePage(path), LegacyCodePage::Gb18030);
    EXPECT_TRUE(readFitToFile(path));
}

// Written beside the skin, which stays; read back as written.
TEST(TextSettings, WrittenInTheirOwnSectionsBesideTheSkin) {
    TempDir dir;
    const std::string path = dir / "Quorvel.ini";
    writeFile(path, "[皮肤]\n值=/s/blue.she\n");
    ASSERT_EQ(writeLegacyCodePage(path, LegacyCodePage::Big5), 0);
    ASSERT_EQ(writeFitToFile(path, false), 0);
    EXPECT_EQ(readFile(path), "[皮肤]\n值=/s/blue.she\n[旧文件编码]\n值=big5\n[加入]\n按文件编码=0\n");
    EXPECT_EQ(readLegacyCodePage(path), LegacyCodePage::Big5);
    EXPECT_FALSE(readFitToFile(path));

    ASSERT_EQ(writeLegacyCodePage(path, LegacyCodePage::ShiftJis), 0);
    ASSERT_EQ(writeFitToFile(path, true), 0);
    EXPECT_EQ(readFile(path), "[皮肤]\n值=/s/blue.she\n[旧文件编码]\n值=shift-jis\n[加入]\n按文件编码=1\n");
    EXPECT_EQ(readLegacyCodePage(path), LegacyCodePage::ShiftJis);
    EXPECT_TRUE(readFitToFile(path));
}

// The options keep a path of their own: given one that is gone right after (as the window's
// was, before it knew its settings file), every change still goes to that file.
TEST(TextSettings, OptionsSaveToThePathTheyWereGiven) {
    TempDir dir;
    TextOptions options(dir / "Quorvel.ini");
    options.load();
    options.setLegacyCodePage(LegacyCodePage::EucKr);
    options.setFitToFile(false);
    EXPECT_EQ(readFile(dir / "Quorvel.ini"), "[旧文件编码]\n值=euc-kr\n[加入]\n按文件编码=0\n");
    TextOptions later(dir / "Quorvel.ini");
    later.load();
    EXPECT_EQ(later.legacyCodePage(), LegacyCodePage::EucKr);
    EXPECT_FALSE(later.fitToFile());
}

}  // namespace
}  // namespace quorvel
