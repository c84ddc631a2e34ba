#include "BuildPaths.h"
#include "FitCases.h"
#include "InsertBytes.h"
#include "InsertFile.h"
#include "Journal.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

struct Launch {
    // Output files are dir/.out<tag> and dir/.err<tag>, so that runs side by side keep theirs.
    std::string tag;
    // Standard output is a pipe nobody reads (its reader already gone).
    bool closedPipeOut = false;
    // Words run before the CLI (a tracer).
    std::vector<std::string> prefix;
    std::string command = "insert";
};

// The CLI as a child process in dir, its output captured in files there, its journal in
// dir/.state.
class Cli {
public:
    Cli(const TempDir& dir, std::vector<std::string> args, const Launch& launch = {})
        : dir_(dir), tag_(launch.tag) {
        args.insert(args.begin(), {quorvel::test::built::cli, launch.command});
        args.insert(args.begin(), launch.prefix.begin(), launch.prefix.end());
        int pipeFds[2] = {-1, -1};
        if (launch.closedPipeOut && ::pipe(pipeFds) != 0) ADD_FAILURE() << "pipe";
        pid_ = ::fork();
        if (pid_ != 0) {
            if (pipeFds[0] >= 0) {
                ::close(pipeFds[0]);
                ::close(pipeFds[1]);
            }
            return;
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int out = launch.closedPipeOut ? pipeFds[1]
                                             : ::open((dir / (".out" + tag_)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((dir / (".err" + tag_)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
        if (launch.closedPipeOut) ::close(pipeFds[0]);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::setenv("QUORVEL_STATE_DIR", (dir / ".state").c_str(), 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

    void signal(int sig) const { ::kill(pid_, sig); }

    // The exit status, or 128 + the signal that ended the process.
    Result wait() const {
        Result r;
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_)
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        r.out = readFile(dir_ / (".out" + tag_));
        r.err = readFile(dir_ / (".err" + tag_));
        return r;
    }

private:
    const TempDir& dir_;
    std::string tag_;
    pid_t pid_ = -1;
};

Result run(const TempDir& dir, std::vector<std::string> args) { return Cli(dir, std::move(args)).wait(); }

// The command word first: quorvel-cli COMMAND ARGS...
Result runCommand(const TempDir& dir, std::vector<std::string> words) {
    Launch launch;
    launch.command = words.front();
    words.erase(words.begin());
    return Cli(dir, std::move(words), launch).wait();
}

TEST(CliInsert, UsageErrorsExitTwoAndTouchNothing) {
    TempDir dir;
    writeFile(dir / "a", "xyz");
    writeFile(dir / "t", "T");
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    writeFile(dir / "huge", "");
    ASSERT_EQ(::truncate((dir / "huge").c_str(), (64 << 20) + 1), 0);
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
        // A device never ends; a file past the bound is refused before it is read.
        {"--text-file", "/dev/zero", "a"},
        {"--text-file", "huge", "a"},
        {"--legacy-encoding", "gbk", "--text", "x", "a"},
        {"--legacy-encoding=GB18030", "--text", "x", "a"},
        {"--text", "x", "a", "--legacy-encoding"},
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

// A text from a pipe is read to its end, up to 64 MiB; more is refused with a clear word and
// nothing is changed.
TEST(CliInsert, TextFromAPipeIsBounded) {
    struct Case {
        const char* producer;
        int status;
        std::string content;
        const char* says;
    };
    const Case cases[] = {
        {"printf 'P\\nQ'", 0, "P\nQxyz", ""},
        {"head -c 67108864 /dev/zero", 0, std::string(64 << 20, '\0') + "xyz", ""},
        {"head -c 67108865 /dev/zero", 2, "xyz", "more than 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.producer);
        TempDir dir;
        writeFile(dir / "a", "xyz");
        const std::string command = std::string(c.producer) + " | QUORVEL_STATE_DIR=" + dir / ".state" + " " +
                                    std::string(quorvel::test::built::cli) + " insert --text-file /dev/stdin " + dir / "a" + " 2>" +
                                    dir / ".err" + " >/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_TRUE(readFile(dir / "a") == c.content);
        EXPECT_NE(readFile(dir / ".err").find(c.says), std::string::npos) << readFile(dir / ".err");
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
    EXPECT_EQ(r.err, "missing: 文件不存在\n");
    EXPECT_EQ(readFile(dir / "a"), "Ta");
    EXPECT_EQ(readFile(dir / "c"), "Tc");
    EXPECT_FALSE(quorvel::test::exists(dir / "missing"));
}

TEST(CliInsert, TextFileBytesAreInsertedExactlyAsTyped) {
    TempDir dir;
    const std::string text = "L1\r\nL2\0\xFF\xEF\xBB\xBF end\n"s;
    writeFile(dir / "text", text);
    writeFile(dir / "a", "xyz");
    const Result r = run(dir, {"--as-typed", "--text-file", "text", "a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "a"), text + "xyz");
    EXPECT_EQ(readFile(dir / "text"), text);
}

// Fitting reads the text as UTF-8: other bytes are refused before any file is opened.
TEST(CliInsert, TextThatIsNotUtf8IsRefusedUnlessAsTyped) {
    TempDir dir;
    writeFile(dir / "text", quorvel::test::gbk("[by:整理者]\r\n"));
    writeFile(dir / "a", "xyz");
    for (const auto& args : std::vector<std::vector<std::string>>{{"--text-file", "text", "a"},
                                                                  {"--text", "\xD5\xFB", "--dry-run", "a"}}) {
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "quorvel-cli insert: the text is not UTF-8 (use --as-typed to insert its bytes unchanged)\n");
        EXPECT_EQ(readFile(dir / "a"), "xyz");
    }
}

// One line per file with the encoding and line break the text would take; the file the
// text cannot be written into is named on stderr as in a real run; nothing changes.
TEST(CliInsert, DryRunTellsEachFilesFit) {
    for (const quorvel::test::FitCase& c : quorvel::test::fitCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "song.lrc", c.content);
        const Result r = run(dir, {"--dry-run", "--legacy-encoding", c.legacy, "--text", c.text, "song.lrc"});
        if (c.dryRun.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "song.lrc: 文本无法用此文件的编码表示\n");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "song.lrc\t" + c.dryRun + "\n");
            EXPECT_EQ(r.err, "");
        }
        EXPECT_TRUE(readFile(dir / "song.lrc") == c.content);
    }
}

// The real run on a legacy file, and the same file left as typed or failed in another page.
TEST(CliInsert, FitsTheTextUnlessAsTyped) {
    TempDir dir;
    const std::string song = quorvel::test::gbk("[ti:月亮代表我的心]\r\n");
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string after, err;
    };
    const Case cases[] = {
        {{}, 0, quorvel::test::gbk("[by:整理者]\r\n") + song, ""},
        {{"--as-typed"}, 0, "[by:整理者]\n" + song, ""},
        {{"--legacy-encoding", "cp1252"}, 1, song, "song.lrc: 文本无法用此文件的编码表示\n"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "song.lrc", song);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--text", "[by:整理者]\n", "song.lrc"});
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(dir / "song.lrc"), c.after);
    }
}

// Ctrl-C, TERM, a closed terminal and Ctrl-\\ stop after the file in hand: a prefix of the
// files is changed, each once.
TEST(CliInsert, StopSignalsStopBetweenFiles) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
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
        cli.signal(sig);
        const Result r = cli.wait();

        int changed = 0;
        while (changed < kFiles && readFile(dir / ("f" + std::to_string(changed))) == "Tx") ++changed;
        for (int i = changed; i < kFiles; ++i) ASSERT_EQ(readFile(dir / ("f" + std::to_string(i))), "x") << i;
        if (changed == kFiles) continue;  // every file was done before the signal arrived
        EXPECT_GE(changed, 1);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "加入完成！\n");
    }
}

// Output to a pipe whose reader is gone: the run still inserts into every file and ends
// by its own exit status, not by SIGPIPE.
TEST(CliInsert, ClosedOutputPipeDoesNotKillTheRun) {
    TempDir dir;
    writeFile(dir / "a", "a");
    writeFile(dir / "b", "b");
    Launch launch;
    launch.closedPipeOut = true;
    const Result r = Cli(dir, {"--text", "T", "a", "missing", "b"}, launch).wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "missing: 文件不存在\n");
    EXPECT_EQ(readFile(dir / "a"), "Ta");
    EXPECT_EQ(readFile(dir / "b"), "Tb");
}

std::string bigContent(std::size_t length) {
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char>((i * 131 + i / 4099) % 251);
    return s;
}

// SIGKILL at many points of a front insertion into a large file; the next run (into
// another file) first settles it: exactly old or exactly new, and says so once.
TEST(CliInsert, KilledFrontInsertionIsSettledByTheNextRun) {
    TempDir dir;
    const std::string original = bigContent(8 << 20);
    const std::string text = "front text ";
    // Kill points spread over the length of a whole run on this machine.
    writeFile(dir / "big", original);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(dir, {"--text", text, "big"}).status, 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    int sawOld = 0, sawNew = 0, interrupted = 0;
    for (int point = 0; point <= 12; ++point) {
        SCOPED_TRACE(point);
        writeFile(dir / "big", original);
        writeFile(dir / "small", "s");
        Cli cli(dir, {"--text", text, "big"});
        std::this_thread::sleep_for(whole * point / 12);
        cli.signal(SIGKILL);
        cli.wait();
        const Result next = run(dir, {"--text", "T", "small"});
        EXPECT_EQ(next.status, 0) << next.err;
        const std::string now = readFile(dir / "big");
        const bool isOld = now == original, isNew = now == text + original;
        ASSERT_TRUE(isOld || isNew);
        sawOld += isOld;
        sawNew += isNew;
        const bool told = next.err.find("big") != std::string::npos;
        // Nothing to tell when the kill came before the entry or after the end.
        if (told) {
            EXPECT_NE(next.err.find(isNew ? "已完成加入" : "已恢复原样"), std::string::npos) << next.err;
        }
        EXPECT_EQ(run(dir, {"--text", "T", "small"}).err, "");
        interrupted += told;
    }
    EXPECT_GT(sawOld + sawNew, 0);
    RecordProperty("interrupted", interrupted);
}

// The same with the kill placed at each write call by a tracer, when one is installed.
TEST(CliInsert, KillAtEachWriteCallIsSettledByTheNextRun) {
    if (::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    const std::string original = bigContent(1 << 20);
    const std::string text = "front text ";
    int killed = 0;
    for (int call = 1;; ++call) {
        SCOPED_TRACE(call);
        writeFile(dir / "big", original);
        writeFile(dir / "small", "s");
        Launch launch;
        // A sanitizer's leak check at exit makes calls of its own.
        launch.prefix = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=pwritev,pwrite64,ftruncate,fallocate",
                         "-e", "inject=pwritev,pwrite64,ftruncate,fallocate:signal=KILL:when=" + std::to_string(call),
                         "env", "ASAN_OPTIONS=detect_leaks=0"};
        const Result r = Cli(dir, {"--text", text, "big"}, launch).wait();
        const Result next = run(dir, {"--text", "T", "small"});
        const std::string now = readFile(dir / "big");
        ASSERT_TRUE(now == original || now == text + original);
        if (r.status == 0) break;  // the run had fewer calls
        ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
        ++killed;
        ASSERT_LT(call, 200);
    }
    EXPECT_GT(killed, 5);
}

// Two runs into one file at once: the second waits for the first, then inserts its own
// text before the first one's; both succeed and neither sees the other's half-done file.
TEST(CliInsert, TwoRunsIntoOneFileBothInsert) {
    TempDir dir;
    const std::string original = bigContent(32 << 20);
    writeFile(dir / "big", original);
    Launch a, b;
    a.tag = "a";
    b.tag = "b";
    Cli first(dir, {"--text", "AAA", "big"}, a);
    Cli second(dir, {"--text", "BBB", "big"}, b);
    const Result ra = first.wait();
    const Result rb = second.wait();
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;
    const std::string now = readFile(dir / "big");
    EXPECT_TRUE(now == "AAABBB" + original || now == "BBBAAA" + original) << now.substr(0, 8);
}

// Lines "L" + 8 digits + "\n", numbered from first to last - 1, as the appender writes them.
std::string appendedLines(int first, int last) {
    std::string lines;
    char line[16];
    for (int i = first; i < last; ++i) {
        std::snprintf(line, sizeof line, "L%08d\n", i);
        lines += line;
    }
    return lines;
}

// Another program appends 10-byte lines with O_APPEND all the while an insertion runs, front
// and end, into a file read whole at once and into one moved in pieces. None of its bytes is
// lost or overwritten; every run reports the file done (exit 0), and a remark on stderr only
// beside a file that holds the text.
TEST(CliInsert, AnAppenderRacingTheInsertionLosesNothing) {
    struct Case {
        const char* name;
        bool end;
        std::size_t size;
    };
    const Case cases[] = {
        {"front, small file", false, 4 << 10},
        {"front, moved in pieces", false, 1 << 20},
        {"end", true, 1 << 20},
    };
    const std::string text = "TEXT\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int remarks = 0;
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(round);
            TempDir dir;
            const std::string original = bigContent(c.size);
            writeFile(dir / "f", original);
            // The appender stops between two lines when told: a kill could land inside a write
            // that crosses a page and cut its own line short.
            auto* stop = static_cast<std::atomic<bool>*>(
                ::mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
            ASSERT_NE(stop, MAP_FAILED);
            new (stop) std::atomic<bool>(false);
            const pid_t appender = ::fork();
            if (appender == 0) {
                const int fd = ::open((dir / "f").c_str(), O_WRONLY | O_APPEND);
                for (int i = 0; !stop->load(); ++i)
                    if (::write(fd, appendedLines(i, i + 1).data(), 10) != 10) ::_exit(1);
                ::_exit(0);
            }
            std::vector<std::string> args = {"--text", text, "f"};
            if (c.end) args.insert(args.begin(), "--end");
            const Result r = run(dir, args);
            stop->store(true);
            int appenderStatus = -1;
            ::waitpid(appender, &appenderStatus, 0);
            ::munmap(stop, sizeof(std::atomic<bool>));
            ASSERT_EQ(appenderStatus, 0);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.err.empty() || r.err == "f: 已加入，但文件同时被其他程序改动\n") << r.err;
            remarks += !r.err.empty();
            const std::string now = readFile(dir / "f");
            if (!c.end) {
                ASSERT_TRUE(now.starts_with(text + original));
                const std::string rest = now.substr(text.size() + original.size());
                ASSERT_EQ(rest.size() % 10, 0u);
                ASSERT_TRUE(rest == appendedLines(0, static_cast<int>(rest.size() / 10)));
            } else {
                ASSERT_TRUE(now.starts_with(original));
                const std::string rest = now.substr(original.size());
                const std::size_t at = rest.find(text);
                ASSERT_NE(at, std::string::npos);
                ASSERT_EQ(at % 10, 0u);
                const int before = static_cast<int>(at / 10);
                const int after = static_cast<int>((rest.size() - at - text.size()) / 10);
                ASSERT_TRUE(rest == appendedLines(0, before) + text + appendedLines(before, before + after));
            }
        }
        RecordProperty(std::string("remarks, ") + c.name, remarks);
    }
}

// A front insertion into path stopped part-way, its journal where the CLI keeps it.
void stopMidInsertion(const TempDir& dir, const std::string& path, const std::string& text) {
    quorvel::closeProcessJournal();
    const int status = quorvel::test::exitStatusInChild([&] {
        quorvel::setJournalFolder(dir / ".state");
        quorvel::InsertTarget target;
        if (quorvel::openForInsertion(path, target) != 0) return 1;
        quorvel::journal::IoHooks hooks;
        hooks.killAt = 8;
        hooks.killAfterBytes = 100;
        quorvel::journal::MoveTuning tuning;
        tuning.chunkBytes = 1024;
        tuning.hooks = &hooks;
        return quorvel::insertIntoOpenFile(target, text, quorvel::InsertPlacement::Front, tuning);
    });
    ASSERT_EQ(status, -1);
}

// Every command, dry runs included, first settles what a stopped insertion left, and
// says so; a moved file is moved only once it is whole.
TEST(CliSettle, EveryCommandSettlesAStoppedInsertionFirst) {
    struct Case {
        std::vector<std::string> words;
        std::string lands;  // where the file is afterwards
        bool dryRun;
    };
    const Case cases[] = {
        {{"scan", "."}, "big", false},
        {{"tags", "big"}, "big", false},
        {{"rename", "--dry-run", "--to", "out", "big"}, "big", true},
        {{"rename", "--to", "out", "big"}, "out/无标题0-无歌手0.mp3", false},
        {{"recovery"}, "big", false},
        {{"insert", "--text", "T", "small"}, "big", false},
        {{"history"}, "big", false},
        {{"undo", "--dry-run"}, "big", true},
        {{"undo"}, "big", false},
    };
    const std::string original = bigContent(20 << 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front() + (c.dryRun ? " --dry-run" : ""));
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
        writeFile(dir / "big", original);
        writeFile(dir / "small", "s");
        stopMidInsertion(dir, dir / "big", "TEXT");
        ASSERT_NE(readFile(dir / "big"), original);
        const Result r = runCommand(dir, c.words);
        EXPECT_EQ(readFile(dir / c.lands), "TEXT" + original);
        EXPECT_NE(r.err.find("以下文件已完成加入：\n" + dir / "big"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("settled first") != std::string::npos, c.dryRun) << r.err;
        EXPECT_EQ(runCommand(dir, {"recovery"}).err, "");
    }
}

// A stopped insertion that cannot be settled now (another program holds the file) is told
// at every start, listed by `recovery`, and rename leaves the file where it is.
TEST(CliSettle, RenameLeavesAnUnsettledFileWhereItIs) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
    const std::string original = bigContent(20 << 10);
    writeFile(dir / "big", original);
    stopMidInsertion(dir, dir / "big", "TEXT");
    const std::string broken = readFile(dir / "big");
    const int holder = ::open((dir / "big").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        std::vector<std::string> words = {"rename", "--to", "out", "big"};
        if (dryRun) words.insert(words.begin() + 1, "--dry-run");
        const Result r = runCommand(dir, words);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("以下文件暂时无法处理，下次启动时再试：\n" + dir / "big"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("big: 上次加入未完成\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "更名结束！0个文件成功，1个文件失败！\n");
    }
    EXPECT_EQ(runCommand(dir, {"recovery"}).out, dir / "big" + "\t上次加入未完成：每次启动时再试\n");
    EXPECT_EQ(readFile(dir / "big"), broken);
    ::close(holder);
    EXPECT_EQ(runCommand(dir, {"rename", "--to", "out", "big"}).status, 0);
    EXPECT_EQ(readFile(dir / "out/无标题0-无歌手0.mp3"), "TEXT" + original);
}

// An entry whose file is gone is told once and kept; `recovery` lists it until
// `recovery --forget` drops it.
TEST(CliSettle, RecoveryListsKeptEntriesAndForgetsOne) {
    TempDir dir;
    writeFile(dir / "big", bigContent(20 << 10));
    stopMidInsertion(dir, dir / "big", "TEXT");
    ASSERT_EQ(::unlink((dir / "big").c_str()), 0);
    const std::string listed = dir / "big" + "\t未作处理：文件已不存在或已是另一个文件\n";
    const Result first = runCommand(dir, {"recovery"});
    EXPECT_EQ(first.status, 0);
    EXPECT_NE(first.err.find("已不存在"), std::string::npos) << first.err;
    EXPECT_EQ(first.out, listed);
    const Result again = runCommand(dir, {"recovery"});
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, listed);
    const Result forget = runCommand(dir, {"recovery", "--forget", "./big"});
    EXPECT_EQ(forget.status, 0) << forget.err;
    EXPECT_EQ(runCommand(dir, {"recovery"}).out, "");
    const Result none = runCommand(dir, {"recovery", "--forget", "big"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no kept entry"), std::string::npos);
    EXPECT_EQ(runCommand(dir, {"recovery", "--forget"}).status, 2);
}

}  // namespace
