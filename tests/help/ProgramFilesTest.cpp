#include "BuildPaths.h"
#include "ProgramFiles.h"
#include "TempDir.h"
#include "UnwritableFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using test::namesIn;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Caps the size any file of this process may grow to; writes past it fail with EFBIG.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit cap = saved_;
        cap.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &cap);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

std::string runAndRead(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

}  // namespace

TEST(WriteNewExecutable, WritesTheExactBytesExecutableAndLeavesNothingElse) {
    TempDir dir;
    const std::string folder = dir / "程序 目录";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string image = patterned((1 << 20) + 13) + std::string("\0\0ELF", 5);
    const std::string target = folder + "/推荐";

    const mode_t savedMask = ::umask(077);  // the mode must not depend on the caller's mask
    const int error = writeNewExecutable(target, image);
    ::umask(savedMask);

    ASSERT_EQ(error, 0);
    EXPECT_EQ(readFile(target), image);
    EXPECT_EQ(modeOf(target), 0755u);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"推荐"});
}

TEST(WriteNewExecutable, AnEmptyImageStillMakesTheFile) {
    TempDir dir;
    ASSERT_EQ(writeNewExecutable(dir / "推荐", ""), 0);
    EXPECT_EQ(readFile(dir / "推荐"), "");
    EXPECT_EQ(modeOf(dir / "推荐"), 0755u);
}

class WriteNewExecutableFails : public ::testing::TestWithParam<UnwritableFolder> {};

// Every refusal leaves what was there exactly as it was and nothing new beside it.
TEST_P(WriteNewExecutableFails, LeavingTheFolderAsItWas) {
    const UnwritableFolder& c = GetParam();
    TempDir dir;
    writeFile(dir / "other", "keep");
    const std::string folder = c.prepare(dir);
    const std::string target = folder + "/推荐";
    const std::vector<std::string> before = namesIn(dir.path());
    struct stat statBefore {};
    const bool taken = ::lstat(target.c_str(), &statBefore) == 0;
    const std::string targetBefore = taken && S_ISREG(statBefore.st_mode) ? readFile(target) : "";

    const int error = runAsRowUser(c, folder, [&] { return writeNewExecutable(target, patterned(200000)); });
    ::chmod(dir.path().c_str(), 0700);
    if (error == kNoOrdinaryUser) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(error, c.error);

    EXPECT_EQ(namesIn(dir.path()), before);
    EXPECT_EQ(readFile(dir / "other"), "keep");
    struct stat statAfter {};
    if (::lstat(target.c_str(), &statAfter) == 0) {
        EXPECT_EQ(statAfter.st_ino, statBefore.st_ino);
        EXPECT_EQ(statAfter.st_mode, statBefore.st_mode);
        if (S_ISREG(statAfter.st_mode)) {
            EXPECT_EQ(readFile(target), targetBefore);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteNewExecutableFails, ::testing::ValuesIn(unwritableKnownFolders()),
                         unwritableFolderName);

TEST(WriteNewExecutable, AFullDiskMidWriteLeavesNoFile) {
    TempDir dir;
    int error = 0;
    {
        FileSizeCap cap(64 * 1024);
        error = writeNewExecutable(dir / "推荐", patterned(1 << 20));
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// Killed in the middle of the write: the folder never holds a partial file, under the
// program's name or any other, and the next attempt writes the whole image. Forked, not a
// death test: a death test's child runs in a fresh copy of the test, with a folder of its own.
TEST(WriteNewExecutable, KilledMidWriteNeverLeavesAPartialFile) {
    TempDir dir;
    const std::string image = patterned(1 << 20);
    const int status = exitStatusInChild([&] {
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        rlimit cap{64 * 1024, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &cap);
        std::signal(SIGXFSZ, SIG_DFL);  // the write past the cap kills the process
        (void)writeNewExecutable(dir / "推荐", image);
        return 0;
    });
    EXPECT_EQ(status, -1);  // ended by the signal
    EXPECT_TRUE(namesIn(dir.path()).empty());

    ASSERT_EQ(writeNewExecutable(dir / "推荐", image), 0);
    EXPECT_EQ(readFile(dir / "推荐"), image);
}

TEST(ProgramFolder, IsTheFolderOfThisProgramsFile) {
    // This test program and the probe are built into the same folder.
    const auto built = std::filesystem::canonical(quorvel::test::built::probe).parent_path();
    EXPECT_EQ(programFolder(), built.string());
}

// The probe prints programFolder(); started through links the answer is the real folder.
TEST(ProgramFolder, StartedThroughLinksGivesTheRealFolder) {
    TempDir dir;
    const std::string real = dir / "lib/quorvel 程序";
    std::filesystem::create_directories(real);
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(quorvel::test::built::probe, real + "/probe");
    ASSERT_EQ(::chmod((real + "/probe").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("../lib/quorvel 程序/probe", (dir / "bin/probe").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "bin").c_str(), (dir / "linked-bin").c_str()), 0);

    EXPECT_EQ(runAndRead("'" + real + "/probe'"), real);
    EXPECT_EQ(runAndRead("'" + (dir / "bin/probe") + "'"), real);
    EXPECT_EQ(runAndRead("cd '" + dir.path() + "' && PATH='" + (dir / "linked-bin") + "' probe"), real);
}
