/*
 * Runs the built command-line program through a shell pipe and checks its tags command. For each
 * path given, it prints one line holding the path, a tab and either a comma-separated tag summary
 * or an error message. With no file, it exits with status 2 and a usage text.
 */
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

struct CliRun {
    std::string output;
    int status = -1;
};

// Runs quorvel-cli with the arguments (none may hold a single quote), stdout and stderr together.
CliRun runCli(const std::string& arguments) {
    CliRun run;
    // The program path is single-quoted here, but the arguments go to the shell as given, so
    // callers quote each path themselves.
    FILE* pipe = ::popen(("'" QUORVEL_CLI "' " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // Anything but a normal exit reads as -1, which no test expects as an exit code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(TagsCommand, OneLinePerFileWithPathTabAndSummary) {
    // The process id keeps this folder apart from other test runs at the same time.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorvel-tags-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string v1 = (dir / "v1 song.mp3").string();
    const std::string v2 = (dir / "v2.mp3").string();
    const std::string gone = (dir / "gone.mp3").string();
    std::ofstream(v1, std::ios::binary) << audio() + id3v1("Song", "Singer", "", "1999", commentWithTrack("", 7), 17);
    std::ofstream(v2, std::ios::binary) << id3v2(3, frame(3, "TIT2", text("A, B")) + frame(3, "TPE1", text("C"))) + audio();

    const CliRun run = runCli("tags '" + v1 + "' '" + gone + "' '" + v2 + "'");
    // The folder is removed before the checks, so a failed expectation still leaves nothing
    // behind.
    std::filesystem::remove_all(dir);

    EXPECT_EQ(run.status, 0);
    // The missing file sits between the two others, so its error line must not stop the output for
    // later paths; the comma inside the v2 title is printed unescaped.
    EXPECT_EQ(run.output, v1 + "\tv1,Song,Singer,,1999,,7,17\n" + gone + "\t文件不存在!\n" + v2 +
                              "\tv2,A, B,C,,,,,,,,\n");
}

TEST(TagsCommand, NoFileIsAUsageError) {
    const CliRun run = runCli("tags");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
