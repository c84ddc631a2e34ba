/*
 * Runs the built CLI's tags command as a child process through a shell and checks its exit status
 * and combined stdout and stderr. Each test writes small MP3 files into a temporary directory
 * named with the process id, runs the command on them, removes the directory, and compares the
 * output. The output is one line per argument, in argument order: the path, a tab, then a
 * comma-separated summary that begins with the tag version, or a message for a file that does not
 * exist.
 */
#include "BuildPaths.h"
#include "TagBuilder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorvel {
namespace {

using namespace quorvel::test;
using quorvel::test::LegacyText;

struct CliRun {
    // The exit status stays -1 when popen fails or the child does not exit normally.
    std::string output;
    int status = -1;
};

// Runs quorvel-cli with the arguments (none may hold a single quote), stdout and stderr together.
CliRun runCli(const std::string& arguments) {
    CliRun run;
    // Only the program path is single-quoted; the arguments go to the shell as they are, so
    // callers quote file paths themselves, which lets names like "v1 song.mp3" through.
    FILE* pipe = ::popen(("'" + std::string(quorvel::test::built::cli) + "' " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(TagsCommand, OneLinePerFileWithPathTabAndSummary) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorvel-tags-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string v1 = (dir / "v1 song.mp3").string();
    const std::string v2 = (dir / "v2.mp3").string();
    const std::string gone = (dir / "gone.mp3").string();
    std::ofstream(v1, std::ios::binary) << audio() + id3v1("Song", "Singer", "", "1999", commentWithTrack("", 7), 17);
    std::ofstream(v2, std::ios::binary) << id3v2(3, frame(3, "TIT2", text("A, B")) + frame(3, "TPE1", text("C"))) + audio();

    // The file named by gone is never written, so the middle line must report a missing file while
    // the other two files are still read.
    const CliRun run = runCli("tags '" + v1 + "' '" + gone + "' '" + v2 + "'");
    std::filesystem::remove_all(dir);

    EXPECT_EQ(run.status, 0);
    // The v1 summary holds the ID3v1 values in the order they were passed, with track 7 from the
    // comment field and genre 17; the v2 title "A, B" is written out unquoted, so its comma is not
    // escaped.
    EXPECT_EQ(run.output, v1 + "\tv1,Song,Singer,,1999,,7,17\n" + gone + "\t文件不存在!\n" + v2 +
                              "\tv2,A, B,C,,,,,,,,\n");
}

TEST(TagsCommand, UsageErrorsExitTwo) {
    // Each set is rejected: no file, an option with no file, a missing value, an unknown code
    // page, an empty value, an upper-case name and an unknown option.
    for (const char* arguments : {"", "--legacy-encoding big5", "--legacy-encoding", "--legacy-encoding utf-8 a.mp3",
                                  "--legacy-encoding= a.mp3", "--legacy-encoding=BIG5 a.mp3", "--bogus a.mp3"}) {
        SCOPED_TRACE(arguments);
        const CliRun run = runCli(std::string("tags ") + arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find("usage:"), std::string::npos);
    }
}

// The same files in each legacy code page: the one named reads its own texts right, and none
// changes a UTF-16 text.
TEST(TagsCommand, LegacyEncodingReadsEightBitTextsInThatCodePage) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorvel-tags-legacy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const LegacyText& t : legacyTexts()) {
        SCOPED_TRACE(t.name);
        const std::string v1 = (dir / (std::string(t.name) + " v1.mp3")).string();
        const std::string v2 = (dir / (std::string(t.name) + " v2.mp3")).string();
        std::ofstream(v1, std::ios::binary) << audio() + id3v1(t.title, t.artist, "", "", "", 0);
        // The album is written as UTF-16 with ID3v2.4 encoding byte 2, so each line expects 一路向北
        // whatever legacy code page is chosen.
        std::ofstream(v2, std::ios::binary) << id3v2(4, frame(4, "TIT2", text(t.title)) + frame(4, "TPE1", text(t.artist)) +
                                                            frame(4, "TALB", text(utf16(u"一路向北", true, false), 2))) +
                                                   audio();
        const std::string expected = v1 + "\tv1," + t.titleText + "," + t.artistText + ",,,,0,0\n" + v2 + "\tv2," +
                                     t.titleText + "," + t.artistText + ",一路向北,,,,,,,\n";
        EXPECT_EQ(runCli(std::string("tags --legacy-encoding ") + t.option + " '" + v1 + "' '" + v2 + "'").output, expected);
        // The same files again with the value after an equals sign, the option placed after the
        // first file, and -- before the last file.
        EXPECT_EQ(runCli(std::string("tags '") + v1 + "' --legacy-encoding=" + t.option + " -- '" + v2 + "'").output,
                  expected);
    }
    // Without the option the CLI reads GB18030: Big5 bytes give other characters, or Latin-1
    // where their second bytes are ASCII.
    const std::string big5 = (dir / "Big5 v1.mp3").string();
    EXPECT_EQ(runCli("tags '" + big5 + "'").output, big5 + "\tv1,\uE09Eㄓ,¼B\u00ADY\u00AD^,,,,0,0\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvel
