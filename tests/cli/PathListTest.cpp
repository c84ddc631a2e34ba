#include "BuildPaths.h"
#include "CliProcess.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using quorvel::test::CliProcess;
using quorvel::test::CliResult;
using quorvel::test::TempDir;
using quorvel::test::writeFile;
using namespace std::string_literals;

// Names a script hands over: a TAB, a newline, a leading dash, a backslash, bytes that are
// not UTF-8, a blank.
const std::vector<std::string> kNames = {"plain", "tab\there", "new\nline", "-dash", "back\\slash",
                                         "\xfe\xff legacy", "sp ace"};

// How a line names a path when it may not hold a TAB or a newline.
std::string escaped(const std::string& name) {
    std::string out;
    for (const char c : name) out += c == '\t' ? "\\t"s : c == '\n' ? "\\n"s : std::string(1, c);
    return out;
}

std::vector<std::string> split(const std::string& text, char end) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    if (start < text.size()) parts.push_back(text.substr(start));
    return parts;
}

// A command that takes paths, run so that it changes nothing and names each path it was given
// at the start of a line of its own.
struct PathCommand {
    std::vector<std::string> words;
    bool folders = false;  // its paths are folders; each line is a file found in one
};

const PathCommand kCommands[] = {
    {{"insert", "--dry-run", "--text", "T"}},
    {{"tags"}},
    {{"scan"}, true},
    {{"rename", "--dry-run", "--to", "out"}},
    {{"copy", "--dry-run", "--to", "out"}},
    {{"move", "--dry-run", "--to", "out"}},
    {{"delete", "--dry-run", "--permanent"}},
};

CliResult runIn(const TempDir& dir, std::vector<std::string> words, const std::string& input = {}) {
    ::setenv("QUORVEL_STATE_DIR", (dir / ".state").c_str(), 1);
    words.insert(words.begin(), quorvel::test::built::cli);
    return CliProcess(dir, std::move(words), input).wait();
}

// Every name made in dir as a file, or as a folder holding a.txt; and the folder out.
void makeNames(const TempDir& dir, bool folders) {
    EXPECT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    for (const std::string& name : kNames) {
        if (folders) {
            EXPECT_EQ(::mkdir((dir / name).c_str(), 0755), 0);
            writeFile(dir / name + "/a.txt", "x");
        } else {
            writeFile(dir / name, "x");
        }
    }
}

// The paths the lines name, in order: lines end with end.
std::vector<std::string> named(const std::string& out, char end, bool folders) {
    std::vector<std::string> paths;
    for (const std::string& line : split(out, end)) {
        const std::size_t tab = line.find('\t');
        if (folders)
            paths.push_back(line.substr(0, line.size() - std::string("/a.txt").size()));
        else if (tab != std::string::npos)
            paths.push_back(line.substr(0, tab));
    }
    return paths;
}

class PathLists : public ::testing::Test {
public:
    CliResult run(std::vector<std::string> words, const std::string& input = {}) {
        return runIn(dir, std::move(words), input);
    }
    TempDir dir;
};

std::string joined(const std::vector<std::string>& names, char end) {
    std::string list;
    for (const std::string& name : names) list += name + end;
    return list;
}

// Each command takes its paths as operands, from a list file and from standard input, NUL- or
// newline-separated, byte for byte and in order; -z gives them back as they are, and without
// it a TAB or a newline in a name reads as "\t" / "\n".
TEST(PathListsOfEveryCommand, EveryCommandTakesListsAndNamesEachPathBack) {
    std::vector<std::string> oneLine;  // the names a newline-separated list can carry
    for (const std::string& name : kNames)
        if (name.find('\n') == std::string::npos) oneLine.push_back(name);
    // An empty line and no end after the last name: both fine.
    const std::vector<std::string> allButLast(oneLine.begin(), oneLine.end() - 1);
    const std::string lineList = joined(allButLast, '\n') + "\n" + oneLine.back();
    std::vector<std::string> operands = {"--"};
    operands.insert(operands.end(), kNames.begin(), kNames.end());
    const std::vector<std::string> rest(kNames.begin() + 1, kNames.end());

    struct Way {
        const char* name;
        std::vector<std::string> words;
        bool onStdin;  // the NUL list comes on standard input
        const std::vector<std::string>& expected;
    };
    const Way ways[] = {
        {"operands", operands, false, kNames},
        {"NUL list", {"--files-from", ".nul-list", "-0"}, false, kNames},
        {"NUL list on stdin", {"--null", "--files-from=-"}, true, kNames},
        {"newline list", {"--files-from", ".line-list"}, false, oneLine},
        {"an operand, then a list", {kNames[0], "--files-from", ".rest-list", "-0"}, false, kNames},
    };
    for (const PathCommand& command : kCommands) {
        SCOPED_TRACE(command.words.front());
        TempDir dir;
        makeNames(dir, command.folders);
        writeFile(dir / ".nul-list", joined(kNames, '\0'));
        writeFile(dir / ".line-list", lineList);
        writeFile(dir / ".rest-list", std::string(1, '\0') + joined(rest, '\0'));
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            const std::string input = way.onStdin ? dir / ".nul-list" : std::string();
            std::vector<std::string> words = command.words;
            words.insert(words.end(), way.words.begin(), way.words.end());
            std::vector<std::string> zeroWords = words;
            zeroWords.insert(zeroWords.begin() + 1, "-z");
            const CliResult raw = runIn(dir, zeroWords, input);
            EXPECT_EQ(raw.status, 0) << raw.err;
            // Under -z a name may hold a TAB itself: each line starts with its path.
            const std::vector<std::string> records = split(raw.out, '\0');
            ASSERT_GE(records.size(), way.expected.size());
            for (std::size_t i = 0; i < way.expected.size(); ++i)
                EXPECT_TRUE(records[i].starts_with(way.expected[i] + (command.folders ? "/a.txt" : "\t"))) << records[i];
            EXPECT_TRUE(raw.out.ends_with('\0'));

            const CliResult lines = runIn(dir, words, input);
            EXPECT_EQ(lines.status, 0) << lines.err;
            std::vector<std::string> shown;
            for (const std::string& name : way.expected) shown.push_back(escaped(name));
            EXPECT_EQ(named(lines.out, '\n', command.folders), shown);
            EXPECT_EQ(lines.out.find('\0'), std::string::npos);
        }
    }
}

// A list that is no list of paths is refused before anything runs (exit 2), saying why: a NUL
// in a newline list, a device that never ends, a missing file, standard input twice, -0
// without a list. An empty list is a batch of no files, not a mistake.
TEST_F(PathLists, BadListsAreRefusedAndAnEmptyOneIsNoFiles) {
    writeFile(dir / "a", "x");
    writeFile(dir / ".nul-list", "a\0a\0"s);
    writeFile(dir / ".empty", "");
    writeFile(dir / ".long", std::string(5000, 'a'));
    struct Case {
        std::vector<std::string> words;
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {{"--files-from", ".nul-list"}, {}, "holds a NUL byte in line 1: give -0"},
        {{"--files-from", "/dev/zero", "-0"}, {}, "not a regular file, a pipe or a terminal"},
        {{"--files-from", "missing"}, {}, "cannot read 'missing': No such file or directory"},
        {{"--files-from", "-", "--files-from", "-"}, dir / ".empty", "--files-from - given twice"},
        {{"-0", "a"}, {}, "-0 goes with --files-from"},
        {{"--files-from"}, {}, "option --files-from needs a file"},
        {{"--files-from", ".long"}, {}, "path 1 is longer than"},
        {{"a", "--text"}, {}, "option --text needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> words = {"insert", "--text", "T"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const CliResult r = run(words, c.input);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr(c.err));
        EXPECT_THAT(r.err, HasSubstr("usage: quorvel-cli insert "));
        EXPECT_EQ(quorvel::test::readFile(dir / "a"), "x");
    }
    for (const std::string& input : {dir / ".empty", std::string("/dev/null")}) {
        const CliResult r = run({"insert", "--text", "T", "--files-from", "-"}, input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "用户没有选中任何文件！\n");
    }
}

// The CLI under a terminal of its own: what it wrote there, once it ended.
std::string runOnTerminal(const std::vector<std::string>& words, const std::string& dir) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<std::string> all = words;
        all.insert(all.begin(), quorvel::test::built::cli);
        std::vector<char*> argv;
        for (std::string& w : all) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string seen;
    char buffer[4096];
    // Read until the terminal closes with the child (EIO once it is gone).
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(got));
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return seen;
}

// On a terminal a long command keeps one progress line, redrawn in place and cleared at the
// end; where stderr is no terminal there is none.
TEST_F(PathLists, AProgressLineOnlyOnATerminal) {
    std::string list;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "文件" + std::to_string(i) + ".txt";
        writeFile(dir / name, "x");
        list += name + '\n';
    }
    writeFile(dir / ".list", list);
    const std::string seen = runOnTerminal({"insert", "--text", "T", "--files-from", ".list"}, dir.path());
    EXPECT_THAT(seen, HasSubstr("\r正在加入… 0/300 文件0.txt\033[K"));
    EXPECT_THAT(seen, HasSubstr("/300"));
    // Cleared before the closing text, which stands alone on its line.
    EXPECT_THAT(seen, HasSubstr("\r\033[K加入完成！"));

    const CliResult piped = run({"insert", "--text", "T", "--files-from", ".list"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, "加入完成！\n");
}

}  // namespace
