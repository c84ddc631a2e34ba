/*
 * Runs the built CLI's scan subcommand in a child process against a fixed folder tree and checks
 * its exit status, stdout and stderr. scan() forks, sends the child's output into .out and .err
 * files in the temp dir, execs the CLI, waits, and reads those files back. The fixture's SetUp
 * builds the tree that each test scans.
 */
#include "BuildPaths.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using quorvel::test::readFile;
using quorvel::test::TempDir;
using quorvel::test::writeFile;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// quorvel-cli scan with args, run in dir; its output captured in files there.
Result scan(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {quorvel::test::built::cli, "scan"});
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The output files are opened before the chdir. Any failure to open them or to enter dir
        // exits 127 before exec, which shows up as a wrong status.
        const int out = ::open((dir / ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((dir / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Result r;
    int status = 0;
    // The status stays -1 unless the child exited normally, so a crash never matches an expected
    // 0, 1 or 2.
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = readFile(dir / ".out");
    r.err = readFile(dir / ".err");
    return r;
}

class ScanCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // .hidden holds a file that must not be listed, and -dash is a folder whose name looks
        // like an option.
        for (const char* f : {"t", "t/sub", "t/.hidden", "-dash"}) ASSERT_EQ(::mkdir((dir / f).c_str(), 0755), 0);
        for (const char* f : {"t/b.txt", "t/A.TXT", "t/c.lrc", "t/\xfe.txt", "t/sub/d.txt", "t/.hidden/e.txt",
                              "-dash/f.txt"})
            writeFile(dir / f, "x");
    }
    TempDir dir;
};

TEST_F(ScanCommand, PrintsWhatTheFolderScanAddsInItsOrder) {
    const Result r = scan(dir, {"t", dir / "t/sub/"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A.TXT sorts before b.txt in byte order, while c.lrc and .hidden/e.txt are left out. The
    // absolute operand, given with a trailing slash, comes back as dir + "/t/sub/d.txt".
    EXPECT_EQ(r.out, "t/A.TXT\nt/b.txt\nt/\xfe.txt\nt/sub/d.txt\n" + dir / "t/sub/d.txt\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ScanCommand, PatternOptionAndOperandsAfterDoubleDash) {
    // *.LRC matching c.lrc shows that patterns ignore case.
    EXPECT_EQ(scan(dir, {"--pattern", "*.LRC", "t"}).out, "t/c.lrc\n");
    EXPECT_EQ(scan(dir, {"--pattern=?.txt", "t/sub"}).out, "t/sub/d.txt\n");
    const Result r = scan(dir, {"--", "-dash"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "-dash/f.txt\n");
}

// Every readable folder is still listed; each unreadable one is named once.
TEST_F(ScanCommand, UnreadableFoldersAreNamedOnceAndGiveStatusOne) {
    // "missing" given twice yields one error line; t/b.txt is a file, not a folder.
    const Result r = scan(dir, {"missing", "t/sub", "missing", "t/b.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "t/sub/d.txt\n");
    EXPECT_EQ(r.err, "quorvel-cli scan: cannot read 'missing': No such file or directory\n"
                     "quorvel-cli scan: cannot read 't/b.txt': Not a directory\n");
}

TEST_F(ScanCommand, UsageErrorsGiveStatusTwo) {
    // No operand, --pattern without a value, the option --depth, and a pattern with no folder.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--pattern"}, {"--depth", "t"}, {"--pattern", "*.txt"}}) {
        const Result r = scan(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

}  // namespace
