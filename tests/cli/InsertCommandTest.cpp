#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using quorvel::test::readFile;
using quorvel::test::TempDir;
using quorvel::test::writeFile;
using namespace std::string_literals;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// The CLI as a child process in dir, its output captured in files there.
class Cli {
public:
    Cli(const TempDir& dir, std::vector<std::string> args) : dir_(dir) {
        args.insert(args.begin(), {QUORVEL_CLI_PATH, "insert"});
        pid_ = ::fork();
        if (pid_ != 0) return;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int out = ::open((dir / ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((dir / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    void signal(int sig) const { ::kill(pid_, sig); }

    Result wait() const {
        Result r;
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.out = readFile(dir_ / ".out");
        r.err = readFile(dir_ / ".err");
        return r;
    }

private:
    const TempDir& dir_;
    pid_t pid_ = -1;
};

Result run(const TempDir& dir, std::vector<std::string> args) { return Cli(dir, std::move(args)).wait(); }

TEST(CliInsert, UsageErrorsExitTwoAndTouchNothing) {
    TempDir dir;
    writeFile(dir / "a", "xyz");
    writeFile(dir / "t", "T");
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--text", "x"},
        {"a"},
        {"--end", "a"},
        {"--text", "x", "--text-file", "t", "a"},
        {"--text", "x", "--text", "y", "a"},
        {"--bogus", "--text", "x", "a"},
        {"-e", "--text", "x", "a"},
        {"a", "--text"},
        {"--text-file", "missing", "a"},
        {"--text-file", "folder", "a"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: quorvel-cli insert"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir / "a"), "xyz");
    }
}

TEST(CliInsert, InsertsAtTheFrontOrTheEnd) {
    struct Case {
        std::vector<std::string> args;
        std::string a, b;
    };
    const Case cases[] = {
        {{"--text", "AB", "a", "b"}, "ABxyz", "AB"},
        {{"--end", "--text", "AB", "a", "b"}, "xyzAB", "AB"},
        {{"a", "--text=AB", "--end", "b"}, "xyzAB", "AB"},
        {{"--text", "-AB", "--", "a", "b"}, "-ABxyz", "-AB"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "a", "xyz");
        writeFile(dir / "b", "");
        const Result r = run(dir, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "加入完成！\n");
        EXPECT_EQ(readFile(dir / "a"), c.a);
        EXPECT_EQ(readFile(dir / "b"), c.b);
    }
}

TEST(CliInsert, DoubleDashMakesOptionLookingNamesFiles) {
    TempDir dir;
    writeFile(dir / "--end", "e");
    writeFile(dir / "-", "d");
    const Result r = run(dir, {"--text", "X", "-", "--", "--end"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "--end"), "Xe");
    EXPECT_EQ(readFile(dir / "-"), "Xd");
}

TEST(CliInsert, MissingFileFailsTheRunAndIsNotCreated) {
    TempDir dir;
    writeFile(dir / "a", "a");
    writeFile(dir / "c", "c");
    const Result r = run(dir, {"--text", "T", "a", "missing", "c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "加入完成！1个文件失败！\n");
    EXPECT_EQ(readFile(dir / "a"), "Ta");
    EXPECT_EQ(readFile(dir / "c"), "Tc");
    EXPECT_FALSE(quorvel::test::exists(dir / "missing"));
}

TEST(CliInsert, TextFileBytesAreInsertedExactly) {
    TempDir dir;
    const std::string text = "L1\r\nL2\0\xFF\xEF\xBB\xBF end\n"s;
    writeFile(dir / "text", text);
    writeFile(dir / "a", "xyz");
    const Result r = run(dir, {"--text-file", "text", "a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "a"), text + "xyz");
    EXPECT_EQ(readFile(dir / "text"), text);
}

// Ctrl-C stops after the file in hand: a prefix of the files is changed, each once.
TEST(CliInsert, InterruptStopsBetweenFiles) {
    TempDir dir;
    constexpr int kFiles = 4000;
    std::vector<std::string> args = {"--text", "T"};
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        writeFile(dir / name, "x");
        args.push_back(name);
    }
    Cli cli(dir, args);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readFile(dir / "f0") == "x" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    cli.signal(SIGINT);
    const Result r = cli.wait();

    int changed = 0;
    while (changed < kFiles && readFile(dir / ("f" + std::to_string(changed))) == "Tx") ++changed;
    for (int i = changed; i < kFiles; ++i) ASSERT_EQ(readFile(dir / ("f" + std::to_string(i))), "x") << i;
    if (changed == kFiles) GTEST_SKIP() << "every file was done before the signal arrived";
    EXPECT_GE(changed, 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "加入完成！\n");
}

}  // namespace
