#include "ClipboardList.h"

#include "PosixFileSystem.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using charset::LegacyCodePage;
using ::testing::ElementsAre;

// Every byte a name may hold, and the characters an address treats apart, come back.
TEST(FileUriList, KeepsEveryByteOfEveryName) {
    const std::vector<std::string> paths = {
        "/tmp/\xb8\xe8\xb4\xca_\xbe\xc9\xc3\xfb.lrc",  // GBK
        "/音乐/a b#1?%25;[x].txt",
        "/raw/\xff\x01\x7f\r\n\tend",
        "/!$&'()*+,=:@~-._",
    };
    std::string list;
    for (const std::string& p : paths) appendFileUri(list, p, "/unused");
    EXPECT_EQ(list.substr(0, list.find("\r\n")), "file:///tmp/%B8%E8%B4%CA_%BE%C9%C3%FB.lrc");
    EXPECT_NE(list.find("file:///!$&'()*+,=:@~-._\r\n"), std::string::npos);
    EXPECT_EQ(localPathsOfUriList(list), paths);
}

TEST(FileUriList, ARelativePathIsTakenInTheWorkingFolder) {
    std::string list;
    appendFileUri(list, "songs/a.lrc", "/home/我");
    appendFileUri(list, "b.lrc", "/");
    EXPECT_EQ(list, "file:///home/%E6%88%91/songs/a.lrc\r\nfile:///b.lrc\r\n");
}

TEST(FileUriList, OnlyLocalFilesWithWellFormedEscapesAreTaken) {
    EXPECT_THAT(localPathsOfUriList("# copied\r\n"
                                    "file:///a.txt\r\n"
                                    "FILE://LocalHost/b.txt\n"
                                    "file:/c.txt\n"
                                    "file:///d.txt?query#part\r\n"
                                    "\r\n"
                                    "file://server/share/e.txt\r\n"
                                    "https://example.org/f.txt\r\n"
                                    "file:///g%2Fh.txt\r\n"
                                    "file:///i%00.txt\r\n"
                                    "file:///j%4.txt\r\n"
                                    "file:///k%zz.txt\r\n"
                                    "file://l.txt\r\n"
                                    "file:///m%41.txt"),
                ElementsAre("/a.txt", "/b.txt", "/c.txt", "/d.txt", "/mA.txt"));
    EXPECT_TRUE(localPathsOfUriList("").empty());
}

struct PastedLine {
    const char* name;
    std::string line;      // under the test folder, as the user reads it
    std::string expected;  // under the test folder, as bytes
};

class PastedLines : public ::testing::TestWithParam<PastedLine> {};

// Folder 旧盘 (UTF-8) holds 歌词_旧名.lrc in GBK, 舊歌.lrc in Big5, 新歌.lrc both in GBK and in
// Big5, and 新.lrc as UTF-8; the default page is named.
TEST_P(PastedLines, TakeTheOnePageThatNamesAFile) {
    const PastedLine& c = GetParam();
    test::TempDir dir;
    const std::string folder = dir / "旧盘";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (const char* name : {"\xb8\xe8\xb4\xca_\xbe\xc9\xc3\xfb.lrc", "\xc2\xc2\xba\x71.lrc", "\xd0\xc2\xb8\xe8.lrc",
                             "\xb7\x73\xba\x71.lrc", "新.lrc"})
        test::writeFile(folder + "/" + name, "x");
    PosixFileSystem files;
    EXPECT_EQ(pastedPath(dir.path() + c.line, files, LegacyCodePage::Gb18030), dir.path() + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PastedLines,
    ::testing::Values(
        PastedLine{"Gbk", "/旧盘/歌词_旧名.lrc", "/旧盘/\xb8\xe8\xb4\xca_\xbe\xc9\xc3\xfb.lrc"},
        // Big5 bytes shown through GB18030: only that page gives them back.
        PastedLine{"Big5ShownAsGbk", "/旧盘/侣簈.lrc", "/旧盘/\xc2\xc2\xba\x71.lrc"},
        PastedLine{"Big5InItsOwnCharacters", "/旧盘/舊歌.lrc", "/旧盘/\xc2\xc2\xba\x71.lrc"},
        PastedLine{"TwoPagesNameAFile", "/旧盘/新歌.lrc", "/旧盘/新歌.lrc"},
        PastedLine{"Utf8AsWritten", "/旧盘/新.lrc", "/旧盘/新.lrc"},
        PastedLine{"NoPageNamesAFile", "/旧盘/没有.lrc", "/旧盘/没有.lrc"},
        PastedLine{"Ascii", "/旧盘/none.lrc", "/旧盘/none.lrc"},
        PastedLine{"NotUtf8", "/旧盘/\xff.lrc", "/旧盘/\xff.lrc"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
