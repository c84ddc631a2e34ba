/*
 * Tests the CLI's rename subcommand by running it as a child process inside a temporary folder
 * that holds src and out subfolders. Each test writes MP3 bytes built by the tag helpers, runs the
 * CLI, and checks its exit status, stdout, stderr and the folders' contents afterwards. start and
 * run put the binary path and "rename" in front of the arguments, and the fixture creates both
 * folders before each test. The tests cover usage errors, per-file reporting, dry runs matching
 * real runs, options for forbidden characters, lyrics and legacy code pages, and a kill partway
 * through a large batch.
 */
#include "BuildPaths.h"
#include "CliProcess.h"
#include "FolderContents.h"
#include "TagBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using quorvel::test::folderContents;
using quorvel::test::readFile;
using quorvel::test::TempDir;
using quorvel::test::writeFile;

using Result = quorvel::test::CliResult;

// quorvel-cli rename, started in dir.
quorvel::test::CliProcess start(const TempDir& dir, std::vector<std::string> args) {
    // args is taken by value, so putting the binary and subcommand in front leaves the caller's
    // vector untouched and the caller's arguments follow "rename".
    args.insert(args.begin(), {quorvel::test::built::cli, "rename"});
    return {dir, std::move(args)};
}

// Blocks until the process ends; the Result carries its status, stdout and stderr.
Result run(const TempDir& dir, std::vector<std::string> args) { return start(dir, std::move(args)).wait(); }

std::string tagged(const std::string& title, const std::string& artist) {
    using namespace quorvel::test;
    // Builds a version 4 ID3v2 tag with a TIT2 title frame and a TPE1 artist frame, followed by
    // audio bytes.
    return id3v2(4, frame(4, "TIT2", text(title, 3)) + frame(4, "TPE1", text(artist, 3))) + audio();
}

class CliRename : public ::testing::Test {
public:
    // Both folders exist before any test runs, so tests can pass relative paths like "src/a.mp3",
    // since the CLI runs with dir as its working folder.
    CliRename() {
        ::mkdir((dir / "src").c_str(), 0755);
        ::mkdir((dir / "out").c_str(), 0755);
    }
    TempDir dir;
};

// Bad input exits 2, prints nothing on stdout and moves nothing: a usage error shows the
// usage; a folder that cannot take the files is named once, before any file is looked at.
TEST_F(CliRename, BadInputExitsTwoAndMovesNothing) {
    // The only real source file; every case checks afterwards that it still holds these exact
    // bytes.
    writeFile(dir / "src/a.mp3", tagged("A", "B"));
    // A regular file used as a --to target to reach the not-a-folder error.
    writeFile(dir / "plain", "not a folder");
    const std::string usage = "usage:";  // stands for the usage text after the reason
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The /missing case names a.mp3 twice and a nonexistent file, yet stderr holds exactly one
    // line, so the folder must be checked before any file. The --dry-run case shows a dry run
    // still checks the target folder. The src/a.mp3/x case makes a path through a regular file
    // count as not a folder.
    const std::vector<Case> cases = {
        {{}, usage},
        {{"src/a.mp3"}, usage},
        {{"--to"}, usage},
        {{"--to", "out"}, usage},
        {{"--to", "", "src/a.mp3"}, usage},
        {{"--to=", "src/a.mp3"}, usage},
        {{"--to", "out", "--to", "out", "src/a.mp3"}, usage},
        {{"--bogus", "--to", "out", "src/a.mp3"}, usage},
        {{"--dry-run", "src/a.mp3"}, usage},
        {{"--legacy-encoding", "latin1", "--to", "out", "src/a.mp3"}, usage},
        {{"--to", "out", "src/a.mp3", "--legacy-encoding"}, usage},
        {{"--to", "/missing", "src/a.mp3", "src/a.mp3", "src/gone.mp3"},
         "quorvel-cli rename: /missing: 文件夹不存在\n"},
        {{"--dry-run", "--to=out/deeper", "src/a.mp3"}, "quorvel-cli rename: out/deeper: 文件夹不存在\n"},
        {{"--to", "plain", "src/a.mp3"}, "quorvel-cli rename: plain: 不是文件夹\n"},
        {{"--to", "src/a.mp3/x", "src/a.mp3"}, "quorvel-cli rename: src/a.mp3/x: 不是文件夹\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The brackets keep empty arguments visible in the trace: {"--to", ""} shows as
        // "[--to][]".
        for (const auto& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const Result r = run(dir, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        if (c.err == usage)
            EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(dir / "src/a.mp3"), tagged("A", "B"));
        EXPECT_TRUE(folderContents(dir / "out").empty());
    }
}

// One line per moved file on stdout, one per failure on stderr, the closing text last.
TEST_F(CliRename, PrintsEachMoveAndEachFailureThenTheCounts) {
    writeFile(dir / "src/a.mp3", tagged("Hello, World", "Singer"));
    writeFile(dir / "src/b.mp3", tagged("Hello, World", "Singer"));
    writeFile(dir / "src/c.mp3", tagged("Why?", "Singer"));
    // The trailing slash in "out/" still yields "out/Hello..." with one slash. b.mp3 has the same
    // tags as a.mp3, so it collides with a's new name; "?" in c's title is forbidden; gone.mp3
    // does not exist. Any failure makes the status 1.
    const Result r = run(dir, {"--to", "out/", "src/a.mp3", "src/b.mp3", "src/c.mp3", "src/gone.mp3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "src/a.mp3\tout/Hello, World-Singer.mp3\n更名结束！1个文件成功，3个文件失败！\n");
    EXPECT_EQ(r.err, "src/b.mp3: 目标文件已存在\nsrc/c.mp3: 文件名含有不允许的字符\nsrc/gone.mp3: 文件不存在\n");

    // "--" ends the options; b.mp3 still collides with a's moved file, so the status stays 1.
    const Result ok = run(dir, {"--to=out", "--", "src/b.mp3"});
    EXPECT_EQ(ok.status, 1);
    // A file literally named --dry-run with no tag; after "--" it is treated as a source, and an
    // untagged file gets the placeholder name ending in 0.
    writeFile(dir / "--dry-run", "no tag");
    const Result dashes = run(dir, {"--to", "out", "--", "--dry-run"});
    EXPECT_EQ(dashes.status, 0);
    EXPECT_EQ(dashes.out, "--dry-run\tout/无标题0-无歌手0.mp3\n更名结束！1个文件成功，0个文件失败！\n");
    EXPECT_EQ(readFile(dir / "out/无标题0-无歌手0.mp3"), "no tag");
}

// The dry run goes first and both folders are compared with their earlier contents, proving it
// changes nothing; the real run must then print byte-for-byte the same output.
TEST_F(CliRename, DryRunPrintsExactlyWhatTheRealRunThenDoes) {
    // This file occupies the name d.mp3 would get, so d fails; out/Here-Now.mp3 is also passed as
    // a source and already sits at its own target, which counts as a success.
    writeFile(dir / "out/Old-Name.mp3", "already there");
    writeFile(dir / "out/Here-Now.mp3", tagged("Here", "Now"));
    writeFile(dir / "src/a.mp3", tagged("Song", "Singer"));
    writeFile(dir / "src/b.mp3", tagged("Song", "Singer"));
    writeFile(dir / "src/c.mp3", tagged("A/B", "C"));
    writeFile(dir / "src/d.mp3", tagged("Old", "Name"));
    writeFile(dir / "src/t.txt", "untagged");
    const std::vector<std::string> args = {"--to", "out",         "src/a.mp3", "src/b.mp3",       "src/c.mp3",
                                           "src/d.mp3", "src/t.txt", "src/gone", "out/Here-Now.mp3"};
    const auto srcBefore = folderContents(dir / "src");
    const auto outBefore = folderContents(dir / "out");

    std::vector<std::string> dryArgs = args;
    dryArgs.insert(dryArgs.begin(), "--dry-run");
    const Result dry = run(dir, dryArgs);
    EXPECT_EQ(folderContents(dir / "src"), srcBefore);
    EXPECT_EQ(folderContents(dir / "out"), outBefore);

    const Result real = run(dir, args);
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(real.status, dry.status);
    EXPECT_EQ(real.out, dry.out);
    EXPECT_EQ(real.err, dry.err);
    // Three successes (a, t.txt, Here-Now) and four failures (b collides with a, "/" in c's title,
    // d collides, gone is missing).
    EXPECT_EQ(real.out,
              "src/a.mp3\tout/Song-Singer.mp3\nsrc/t.txt\tout/无标题0-无歌手0.mp3\n"
              "out/Here-Now.mp3\tout/Here-Now.mp3\n更名结束！3个文件成功，4个文件失败！\n");
    // The collision left the file already at the target untouched.
    EXPECT_EQ(readFile(dir / "out/Old-Name.mp3"), "already there");
}

// The rename's choices from the terminal, each in a dry run and then for real: forbidden
// characters replaced, lyric files left alone; a lyric file that goes along has its own line.
TEST_F(CliRename, ChoicesReplaceForbiddenCharactersAndLeaveLyricsAlone) {
    // Each row holds the extra options and the stdout, stderr and status that the dry run and the
    // real run must both produce.
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::string out, err;
        int status;
    };
    const std::string forbidden = "src/a.mp3: 文件名含有不允许的字符\n";
    // A lyric file with the same stem moves along with its MP3 and keeps its own extension case,
    // as .LRC shows. Under the defaults a.mp3 fails, so a.lrc stays too. With --replace-forbidden,
    // "/" and "?" come out as the full-width characters shown.
    const Row rows[] = {
        {"defaults", {}, "src/b.mp3\tout/Song-Singer.mp3\nsrc/b.LRC\tout/Song-Singer.LRC\n更名结束！2个文件成功，1个文件失败！\n",
         forbidden, 1},
        {"replaceForbidden", {"--replace-forbidden"},
         "src/a.mp3\tout/AC／DC-Back？.mp3\nsrc/a.lrc\tout/AC／DC-Back？.lrc\nsrc/b.mp3\tout/Song-Singer.mp3\n"
         "src/b.LRC\tout/Song-Singer.LRC\n更名结束！4个文件成功，0个文件失败！\n",
         "", 0},
        {"noLyrics", {"--no-lyrics"}, "src/b.mp3\tout/Song-Singer.mp3\n更名结束！1个文件成功，1个文件失败！\n", forbidden, 1},
        {"both", {"--no-lyrics", "--replace-forbidden"},
         "src/a.mp3\tout/AC／DC-Back？.mp3\nsrc/b.mp3\tout/Song-Singer.mp3\n更名结束！2个文件成功，0个文件失败！\n", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The folders are rebuilt for each row because the previous row's real run moved files out
        // of src.
        std::filesystem::remove_all(dir / "src");
        std::filesystem::remove_all(dir / "out");
        ::mkdir((dir / "src").c_str(), 0755);
        ::mkdir((dir / "out").c_str(), 0755);
        writeFile(dir / "src/a.mp3", tagged("AC/DC", "Back?"));
        writeFile(dir / "src/a.lrc", "[ti:a]");
        writeFile(dir / "src/b.mp3", tagged("Song", "Singer"));
        writeFile(dir / "src/b.LRC", "[ti:b]");
        std::vector<std::string> args = row.options;
        // Options go first, then the target, then the sources.
        args.insert(args.end(), {"--to", "out", "src/a.mp3", "src/b.mp3"});
        std::vector<std::string> dryArgs = args;
        dryArgs.insert(dryArgs.begin(), "--dry-run");
        const auto srcBefore = folderContents(dir / "src");

        const Result dry = run(dir, dryArgs);
        EXPECT_EQ(folderContents(dir / "src"), srcBefore);
        EXPECT_TRUE(folderContents(dir / "out").empty());
        const Result real = run(dir, args);
        for (const Result& r : {dry, real}) {
            EXPECT_EQ(r.out, row.out);
            EXPECT_EQ(r.err, row.err);
            EXPECT_EQ(r.status, row.status);
        }
        EXPECT_EQ(readFile(dir / "out/Song-Singer.mp3"), tagged("Song", "Singer"));
        // Whether this row moves lyrics is read from its expected stdout; if it does not, b.LRC
        // must still be in src with its contents.
        const bool lyrics = row.out.find(".LRC") != std::string::npos;
        EXPECT_EQ(readFile(dir / (lyrics ? "out/Song-Singer.LRC" : "src/b.LRC")), "[ti:b]");
    }
}

// Titles and artists in 8-bit slots are read in the code page named, in the dry run as in the
// real run.
TEST_F(CliRename, LegacyEncodingNamesTheFilesFromTheirOwnCodePage) {
    // Each entry supplies raw title and artist bytes in one code page, the option value that names
    // that page, and the text the file names must show.
    for (const quorvel::test::LegacyText& t : quorvel::test::legacyTexts()) {
        SCOPED_TRACE(t.name);
        using namespace quorvel::test;
        // v2.mp3 carries a version 3 ID3v2 tag. v1.mp3 carries an ID3v1 tag after the audio, with
        // " 1" added to its title so the two files get different names.
        const std::string bytes = id3v2(3, frame(3, "TIT2", text(t.title)) + frame(3, "TPE1", text(t.artist))) + audio();
        writeFile(dir / "src/v2.mp3", bytes);
        writeFile(dir / "src/v1.mp3", audio() + id3v1(t.title + " 1", t.artist, "", "", "", 0));
        const std::string v2Name = std::string(t.titleText) + "-" + t.artistText + ".mp3";
        const std::string v1Name = std::string(t.titleText) + " 1-" + t.artistText + ".mp3";
        const std::string expected = "src/v2.mp3\tout/" + v2Name + "\nsrc/v1.mp3\tout/" + v1Name +
                                     "\n更名结束！2个文件成功，0个文件失败！\n";
        // The dry run uses the two-argument form of --legacy-encoding and the real run uses the
        // "=" form, so both spellings are covered.
        const Result dry = run(dir, {"--dry-run", "--legacy-encoding", t.option, "--to", "out", "src/v2.mp3", "src/v1.mp3"});
        EXPECT_EQ(dry.out, expected);
        const Result real = run(dir, {std::string("--legacy-encoding=") + t.option, "--to", "out", "src/v2.mp3", "src/v1.mp3"});
        EXPECT_EQ(real.status, 0);
        EXPECT_EQ(real.out, expected);
        // Moving does not change the file's bytes.
        EXPECT_EQ(readFile(dir / ("out/" + v2Name)), bytes);
        // out is emptied because the next code page's texts could produce the same names; the src
        // files are simply overwritten.
        std::filesystem::remove_all(dir / "out");
        ::mkdir((dir / "out").c_str(), 0755);
    }
}

// Killed at any moment, every file is whole in exactly one place, and nothing else is left
// behind; on another volume a file may be whole in both places, never in neither.
TEST_F(CliRename, AKillMidwayLosesNoFile) {
    // out shares a volume with the sources. A /dev/shm folder is added only when it lies on a
    // different device and mkdtemp succeeds, so the cross-volume path is tested only where that is
    // possible.
    std::vector<std::string> targets = {dir / "out"};
    struct stat here {}, shm {};
    char pattern[] = "/dev/shm/quorvel-rename-XXXXXX";
    if (::stat(dir.path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
        ::mkdtemp(pattern) != nullptr)
        targets.push_back(pattern);
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // 4000 files, each padded with 4000 patterned bytes, so the run lasts long enough for the
        // kill to land midway.
        constexpr int kFiles = 4000;
        std::vector<std::string> args = {"--to", target};
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "src/f" + std::to_string(i) + ".mp3";
            writeFile(dir / name, tagged("T" + std::to_string(i), "A") + quorvel::test::patterned(4000, i));
            args.push_back(name);
        }
        const auto cli = start(dir, args);
        // Wait until part of the files have gone over.
        for (int spins = 0; spins < 20000 && cli.running(); ++spins) {
            if (std::distance(std::filesystem::directory_iterator(target), {}) >= 50) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // SIGKILL cannot be caught, so the CLI gets no chance to clean up.
        cli.signal(SIGKILL);
        cli.wait();
        const auto moved = folderContents(target);
        int atSource = 0, atTarget = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string expected = tagged("T" + std::to_string(i), "A") + quorvel::test::patterned(4000, i);
            const std::string source = dir / ("src/f" + std::to_string(i) + ".mp3");
            const auto it = moved.find("T" + std::to_string(i) + "-A.mp3");
            const bool inTarget = it != moved.end();
            const bool inSource = quorvel::test::exists(source);
            if (inTarget) {
                EXPECT_EQ(it->second, expected) << i;
            }
            if (inSource) {
                EXPECT_EQ(readFile(source), expected) << i;
            }
            EXPECT_TRUE(inSource || inTarget) << i;
            // Only the same-volume target forbids a file in both places; across volumes the copy
            // can finish before the source is removed.
            if (target == dir / "out") {
                EXPECT_FALSE(inSource && inTarget) << i;
            }
            atSource += inSource;
            atTarget += inTarget;
        }
        // Any leftover entry in the target, such as a partial or temporary file, makes the
        // folder's size exceed the count of matched names.
        EXPECT_EQ(static_cast<int>(moved.size()), atTarget) << "stray names in the folder";
        // Killed part-way, not after the end.
        EXPECT_GT(atTarget, 0);
        EXPECT_GT(atSource, 0);
        // src is cleared so the next target starts with a fresh batch written by the loop.
        std::filesystem::remove_all(dir / "src");
        ::mkdir((dir / "src").c_str(), 0755);
    }
    // Removes the folder created by mkdtemp under /dev/shm.
    if (targets.size() > 1) std::filesystem::remove_all(targets[1]);
}

}  // namespace
