#include "FolderSettings.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The folder last used is saved at once beside the other settings; a name the file cannot
// hold as it is stays for this run only, and the file keeps the one before.
TEST(LastFolder, IsSavedWhenTheFileCanHoldItWhole) {
    TempDir dir;
    const std::string path = dir / "Quorvel.ini";
    writeFile(path, "[皮肤]\nvalue=white.she\n");
    LastFolder folders(path);
    folders.load();
    EXPECT_EQ(folders.folder(), "");
    folders.remember("/音乐/歌词");
    EXPECT_EQ(readFile(path), "[皮肤]\nvalue=white.she\n[文件夹]\n上次=/音乐/歌词\n");
    for (const std::string& odd : {std::string("/a\nb"), std::string("/old/\xb8\xe8"), std::string("/trailing ")}) {
        folders.remember(odd);
        EXPECT_EQ(folders.folder(), odd);
        EXPECT_EQ(readFile(path), "[皮肤]\nvalue=white.she\n[文件夹]\n上次=/音乐/歌词\n");
    }
    LastFolder later(path);
    later.load();
    EXPECT_EQ(later.folder(), "/音乐/歌词");

    LastFolder memoryOnly(kNoSettingsFile);
    memoryOnly.remember("/x");
    EXPECT_EQ(memoryOnly.folder(), "/x");
}

}  // namespace
}  // namespace quorvel
