#include "IniFile.h"

#include "FileIo.h"
#include "TempDir.h"
#include "Temporaries.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

struct ReadCase {
    const char* name;
    std::optional<std::string> file;  // none: no file at all
    std::string expected;
};

class ReadSkin : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSkin, TakesTheValueOfItsSectionOrTheDefault) {
    TempDir dir;
    if (GetParam().file) writeFile(dir / "Quorvel.ini", *GetParam().file);
    EXPECT_EQ(readIniValue(dir / "Quorvel.ini", kSkinSection, kSkinKey, kDefaultSkin), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ini, ReadSkin,
    ::testing::Values(ReadCase{"no_file", std::nullopt, "black.she"},
                      ReadCase{"value", "[皮肤]\n值=/home/u/blue.she\n", "/home/u/blue.she"},
                      ReadCase{"bom_crlf_blanks", "\xEF\xBB\xBF[其他]\r\n值=x\r\n[皮肤]\r\n 值 = /s/a b.she \r\n", "/s/a b.she"},
                      ReadCase{"key_in_another_section", "[其他]\n值=x\n", "black.she"},
                      ReadCase{"section_without_key", "[皮肤]\n; 值=commented\n", "black.she"},
                      ReadCase{"garbage", std::string("\0\xff[[=\n=\n[皮肤\n", 13), "black.she"},
                      ReadCase{"last_line_without_newline", "[皮肤]\n值=绿色.she", "绿色.she"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    std::optional<std::string> before;
    std::string after;
};

class WriteSkin : public ::testing::TestWithParam<WriteCase> {};

// Only the one value changes; every other line a person wrote stays as it was.
TEST_P(WriteSkin, ChangesOnlyItsValue) {
    TempDir dir;
    const std::string path = dir / "Quorvel.ini";
    if (GetParam().before) writeFile(path, *GetParam().before);
    ASSERT_EQ(writeIniValue(path, kSkinSection, kSkinKey, "/皮肤/蓝色.she"), 0);
    EXPECT_EQ(readFile(path), GetParam().after);
    EXPECT_EQ(readIniValue(path, kSkinSection, kSkinKey, kDefaultSkin), "/皮肤/蓝色.she");
}

INSTANTIATE_TEST_SUITE_P(
    Ini, WriteSkin,
    ::testing::Values(
        WriteCase{"new_file", std::nullopt, "[皮肤]\n值=/皮肤/蓝色.she\n"},
        WriteCase{"replaces_value", "; mine\n[皮肤]\n值=black.she\nother=1\n", "; mine\n[皮肤]\n值=/皮肤/蓝色.she\nother=1\n"},
        WriteCase{"adds_key_to_its_section", "[皮肤]\nother=1\n\n[别的]\nk=v\n",
                  "[皮肤]\nother=1\n值=/皮肤/蓝色.she\n\n[别的]\nk=v\n"},
        WriteCase{"adds_section", "[别的]\nk=v", "[别的]\nk=v\n[皮肤]\n值=/皮肤/蓝色.she\n"},
        WriteCase{"keeps_crlf_and_bom", "\xEF\xBB\xBF[皮肤]\r\n值=a\r\n", "\xEF\xBB\xBF[皮肤]\r\n值=/皮肤/蓝色.she\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteIni, CreatesTheFolderAndKeepsTheMode) {
    TempDir dir;
    const std::string path = dir / "config/Quorvel/Quorvel.ini";
    ASSERT_EQ(writeIniValue(path, kSkinSection, kSkinKey, "a.she"), 0);
    ::chmod(path.c_str(), 0600);
    ASSERT_EQ(writeIniValue(path, kSkinSection, kSkinKey, "b.she"), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A write that cannot finish leaves the old file whole and nothing beside it.
TEST(WriteIni, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir / "Quorvel.ini";
    writeFile(path, "[皮肤]\n值=old.she\n");
    // A folder where the file should be cannot be replaced by a file.
    const std::string blocked = dir / "blocked.ini";
    ::mkdir(blocked.c_str(), 0755);
    EXPECT_NE(writeIniValue(blocked, kSkinSection, kSkinKey, "x"), 0);
    // A file where a folder should be.
    EXPECT_EQ(writeIniValue(path + "/below.ini", kSkinSection, kSkinKey, "x"), ENOTDIR);
    EXPECT_EQ(readFile(path), "[皮肤]\n值=old.she\n");
    if (::geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0555);
        EXPECT_EQ(writeIniValue(path, kSkinSection, kSkinKey, "new.she"), EACCES);
        ::chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(readFile(path), "[皮肤]\n值=old.she\n");
    }
    std::error_code ignored;
    std::size_t entries = 0;
    for (auto it = std::filesystem::directory_iterator(dir.path(), ignored); it != std::filesystem::directory_iterator();
         ++it)
        ++entries;
    EXPECT_EQ(entries, 2u);
}

// Killed in the middle of the write: the old file stays whole and nothing is left beside it.
TEST(WriteIni, AKilledWriteLeavesNothingBeside) {
    TempDir dir;
    const std::string path = dir / "Quorvel.ini";
    writeFile(path, "[皮肤]\n值=old.she\n");
    const int status = test::exitStatusInChild([&] {
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        rlimit cap{8, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &cap);
        std::signal(SIGXFSZ, SIG_DFL);  // the write past the cap kills the process
        return writeIniValue(path, kSkinSection, kSkinKey, "/a/rather/long/path/new.she");
    });
    EXPECT_EQ(status, -1);  // ended by the signal
    EXPECT_EQ(readFile(path), "[皮肤]\n值=old.she\n");
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 1u);
}

// The new file's write fails (a full disk) or is killed halfway: the old settings stay
// whole, and nothing is left beside them.
TEST(WriteIni, AFailedOrKilledWriteOfTheNewFileLeavesTheOldOne) {
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed halfway" : "disk full");
        TempDir dir;
        const std::string path = dir / "Quorvel.ini";
        const std::string old = "[皮肤]\n值=old.she\n[其他]\n键=值\n";
        writeFile(path, old);
        const int status = test::exitStatusInChild([&] {
            fileio::IoHooks hooks;
            (kill ? hooks.killAt : hooks.failAt) = 0;
            hooks.killAfterBytes = 10;
            hooks.failErrno = ENOSPC;
            IniTuning tuning;
            tuning.hooks = &hooks;
            return writeIniValue(path, kSkinSection, kSkinKey, "new.she", tuning);
        });
        EXPECT_EQ(status, kill ? -1 : ENOSPC);
        EXPECT_EQ(readFile(path), old);
        EXPECT_TRUE(test::namesIn(dir.path(), {"Quorvel.ini"}).empty());
    }
}

// Killed after the new file got its temporary name and before it took the settings file's:
// the old file stays whole, and the next start removes the temporary.
TEST(WriteIni, AKilledWritesTemporaryIsRemovedByTheNextStart) {
    TempDir dir;
    const std::string path = dir / "Quorvel.ini";
    writeFile(path, "[皮肤]\n值=old.she\n");
    const std::string state = dir / "state";
    const int status = test::exitStatusInChild([&] {
        ::setenv("QUORVEL_STATE_DIR", state.c_str(), 1);
        IniTuning tuning;
        tuning.beforeRename = [] { ::kill(::getpid(), SIGKILL); };
        return writeIniValue(path, kSkinSection, kSkinKey, "new.she", tuning);
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(readFile(path), "[皮肤]\n值=old.she\n");
    const auto names = test::namesIn(dir.path(), {"Quorvel.ini", "state"});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with(".quorvel-") && names[0].ends_with(".part")) << names[0];
    removeLeftoverTemporaries(state);
    EXPECT_TRUE(test::namesIn(dir.path(), {"Quorvel.ini", "state"}).empty());
}

// A settings path that names a FIFO, a device or a file past 1 MiB is read as missing, and
// never replaced by a write.
TEST(ReadIni, OnlyARegularFileOfModestSizeIsRead) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    const std::string huge = "[皮肤]\n值=x.she\n" + std::string(1 << 20, ';');
    writeFile(dir / "huge.ini", huge);
    struct Case {
        std::string path;
        int writeError;
    };
    for (const Case& c : {Case{dir / "fifo.ini", EINVAL}, Case{"/dev/zero", EINVAL}, Case{dir / "huge.ini", EFBIG}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(readIniValue(c.path, kSkinSection, kSkinKey, kDefaultSkin), "black.she");
        EXPECT_EQ(writeIniValue(c.path, kSkinSection, kSkinKey, "new.she"), c.writeError);
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(readFile(dir / "huge.ini") == huge);
}

// A settings file kept elsewhere and linked into place (as dotfile managers do) gets the
// value; the link stays a link.
TEST(WriteIni, ALinkedFileIsWrittenThroughItsLink) {
    TempDir dir;
    ::mkdir((dir / "kept").c_str(), 0755);
    writeFile(dir / "kept/Quorvel.ini", "; mine\n[皮肤]\n值=old.she\n");
    ASSERT_EQ(::symlink("kept/Quorvel.ini", (dir / "Quorvel.ini").c_str()), 0);
    ASSERT_EQ(writeIniValue(dir / "Quorvel.ini", kSkinSection, kSkinKey, "new.she"), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "Quorvel.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(dir / "kept/Quorvel.ini"), "; mine\n[皮肤]\n值=new.she\n");
}

TEST(SettingsPath, BesideTheProgramWhenWritableElseTheUsersFolder) {
    TempDir dir;
    EXPECT_EQ(settingsFilePath(dir.path(), "/cfg"), dir.path() + "/Quorvel.ini");
    EXPECT_EQ(settingsFilePath(dir / "missing", "/cfg"), "/cfg/Quorvel.ini");
}

}  // namespace
}  // namespace quorvel
