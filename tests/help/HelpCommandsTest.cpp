/*
 * Tests the help commands against a recording desktop and recording dialogs over a real temporary
 * folder. The companion is written as "推荐" in the program folder with mode 0755 only when nothing
 * stands at that name, and is then started through the desktop; anything already there, even a
 * link, is started as it stands. Instructions and the homepage go to the desktop first, then to
 * the companion with "--page", and only when both fail does the user get a message. A missing
 * instructions file, or a folder in its place, is reported by name.
 */
#include "HelpCommands.h"

#include "RecordingDesktop.h"
#include "RecordingFeedback.h"
#include "TempDir.h"
#include "UnwritableFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using namespace quorvel;
using namespace quorvel::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using test::namesIn;

// The help commands over a program folder, with the desktop and the dialogs recorded.
struct HelpFixture {
    // The image defaults to the fixture's fake bytes, so no test depends on the real viewer.
    explicit HelpFixture(std::string folder, std::string_view image = kImage)
        : help(feedback, desktop, std::move(folder), image) {}

    // Bytes no real program holds, with a NUL inside: written out byte for byte.
    static constexpr char kBytes[] = "\x7f" "ELF fake viewer\0\xff\xfe image";
    // Taking sizeof minus one drops only the literal's closing NUL and keeps the embedded one; a
    // view built from the pointer alone would stop at that inner NUL.
    static constexpr std::string_view kImage{kBytes, sizeof kBytes - 1};

    RecordingFeedback feedback;
    RecordingDesktop desktop;
    // Declared after feedback and desktop so that both exist before they are handed to its
    // constructor.
    HelpCommands help;
};

}  // namespace

TEST(LaunchCompanion, FirstPressWritesTheImageAndStartsItSecondPressOnlyStarts) {
    TempDir dir;
    HelpFixture f(dir.path());
    const std::string viewer = dir / "推荐";

    f.help.launchCompanion();
    EXPECT_EQ(readFile(viewer), HelpFixture::kImage);
    struct stat st {};
    ASSERT_EQ(::stat(viewer.c_str(), &st), 0);
    // The 07777 mask keeps the permission bits and drops the file-type bits, so the mode must be
    // exactly 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_THAT(f.desktop.calls, ElementsAre("start:" + viewer));

    // The file is replaced behind our back by something else: started as it is, not rewritten.
    writeFile(viewer, "another program");
    f.help.launchCompanion();
    EXPECT_EQ(readFile(viewer), "another program");
    EXPECT_THAT(f.desktop.calls, ElementsAre("start:" + viewer, "start:" + viewer));
    // Only the program name is left in the folder: no temporary or partial file beside it.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"推荐"});
    EXPECT_THAT(f.feedback.calls, IsEmpty());
}

TEST(LaunchCompanion, ALinkToAProgramIsStartedAsItStands) {
    TempDir dir;
    writeFile(dir / "elsewhere", "the real viewer");
    // The relative target resolves inside the test folder; the launch must start the link itself
    // and leave the linked file untouched.
    ASSERT_EQ(::symlink("elsewhere", (dir / "推荐").c_str()), 0);
    HelpFixture f(dir.path());

    f.help.launchCompanion();
    EXPECT_EQ(readFile(dir / "elsewhere"), "the real viewer");
    EXPECT_THAT(f.desktop.calls, ElementsAre("start:" + (dir / "推荐")));
}

class LaunchCompanionCannotWrite : public ::testing::TestWithParam<UnwritableFolder> {};

// One write attempt that fails: nothing is reported and nothing is left; only a program
// already there is started, as it is.
TEST_P(LaunchCompanionCannotWrite, StartsNothingNew) {
    const UnwritableFolder& c = GetParam();
    TempDir dir;
    writeFile(dir / "other", "keep");
    // The returned folder may differ from the test folder: missing, a plain file, or empty for an
    // unknown folder.
    const std::string folder = c.prepare(dir);
    const std::vector<std::string> before = namesIn(dir.path());
    const std::string programBefore = c.programThere ? readFile(folder + "/推荐") : "";
    HelpFixture f(folder);

    // The step may run in a child process as an ordinary user, so only a count of calls comes
    // back, as an exit status.
    const int calls = runAsRowUser(c, folder, [&] {
        f.help.launchCompanion();
        f.help.launchCompanion();
        return static_cast<int>(f.desktop.calls.size() + f.feedback.calls.size());
    });
    ::chmod(dir.path().c_str(), 0700);
    if (calls == kNoOrdinaryUser) GTEST_SKIP() << "cannot run as an ordinary user";

    // With a program there, the two presses make exactly two starts; otherwise no start and no
    // message at all.
    EXPECT_EQ(calls, c.programThere ? 2 : 0);
    if (c.programThere) {
        EXPECT_THAT(f.desktop.calls, ElementsAre("start:" + folder + "/推荐", "start:" + folder + "/推荐"));
        EXPECT_EQ(readFile(folder + "/推荐"), programBefore);
    }
    EXPECT_THAT(f.feedback.calls, IsEmpty());
    EXPECT_EQ(namesIn(dir.path()), before);
    EXPECT_EQ(readFile(dir / "other"), "keep");
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchCompanionCannotWrite, ::testing::ValuesIn(unwritableFolders()),
                         unwritableFolderName);

TEST(OpenInstructions, OpensThePresentFileWithoutAWord) {
    TempDir dir;
    writeFile(dir / "使用方法.txt", "说明");
    HelpFixture f(dir.path());
    f.help.openInstructions();
    EXPECT_THAT(f.desktop.calls, ElementsAre("openDocument:" + (dir / "使用方法.txt")));
    EXPECT_THAT(f.feedback.calls, IsEmpty());
}

TEST(OpenInstructions, AMissingFileIsNamedInTheMessage) {
    for (const bool folderInTheWay : {false, true}) {  // a folder of that name is no document
        SCOPED_TRACE(folderInTheWay ? "folder in the way" : "nothing there");
        TempDir dir;
        const std::string folder = dir / "程序 目录";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        if (folderInTheWay) {
            ASSERT_EQ(::mkdir((folder + "/使用方法.txt").c_str(), 0700), 0);
        }
        HelpFixture f(folder);
        f.help.openInstructions();
        EXPECT_THAT(f.desktop.calls, IsEmpty());
        // A recorded dialog reads as title, text and kind joined by "|".
        EXPECT_THAT(f.feedback.calls, ElementsAre("message:文件缺失|找不到 " + folder + "/使用方法.txt！|info"));
    }
}

// Where no program of the desktop opens the page, the viewer shows it (written out first when
// missing); where the viewer cannot start either, the user is told.
TEST(HelpCommands, PagesNoProgramOpensGoToTheViewer) {
    TempDir dir;
    const std::string folder = dir / "程序 目录";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    writeFile(folder + "/使用方法.txt", "说明");
    writeFile(folder + "/使用方法.html", "<p>page</p>");
    HelpFixture f(folder);
    // Every desktop open now fails, so each page falls through to the companion.
    f.desktop.opens = false;
    f.help.openInstructions();
    // An empty address makes the homepage the installed 使用方法.html.
    f.help.setHomepageAddress("");
    f.help.visitHomepage();
    f.help.setHomepageAddress("https://example.org/quorvel/");
    f.help.visitHomepage();
    const std::string viewer = folder + "/推荐";
    EXPECT_THAT(f.desktop.calls,
                ElementsAre("openDocument:" + folder + "/使用方法.txt", "start:" + viewer + " --page " + folder + "/使用方法.txt",
                            "openDocument:" + folder + "/使用方法.html", "start:" + viewer + " --page " + folder + "/使用方法.html",
                            "openAddress:https://example.org/quorvel/",
                            "start:" + viewer + " --page https://example.org/quorvel/"));
    // The companion is written on first need and only once, from the fixture's image.
    EXPECT_EQ(readFile(viewer), std::string(HelpFixture::kImage));
    EXPECT_THAT(f.feedback.calls, IsEmpty());

    // A fresh recorder while the companion stays on disk: only a failed start, not a failed write,
    // leads to the messages.
    f.desktop = RecordingDesktop();
    f.desktop.opens = false;
    f.desktop.starts = false;
    f.help.visitHomepage();
    f.help.openInstructions();
    EXPECT_THAT(f.feedback.calls,
                ElementsAre("message:访问主页|没有可以打开此页面的程序，程序自带的查看器也无法启动：\nhttps://example.org/quorvel/|info",
                            "message:使用说明|没有可以打开此页面的程序，程序自带的查看器也无法启动：\n" + folder +
                                "/使用方法.txt|info"));
}

TEST(HelpCommands, HomepageAndMonitorGoToTheDesktop) {
    TempDir dir;
    HelpFixture f(dir.path());
    f.help.setHomepageAddress("https://example.org/quorvel/");
    f.help.visitHomepage();
    f.help.monitorOff();
    EXPECT_THAT(f.desktop.calls, ElementsAre("openAddress:https://example.org/quorvel/", "standby"));
    EXPECT_THAT(f.feedback.calls, IsEmpty());
    // The desktop handled everything, so the companion was never written.
    EXPECT_THAT(namesIn(dir.path()), IsEmpty());
}

// Without an address from the build, the homepage is the page installed beside the program.
TEST(HelpCommands, WithoutAnAddressTheHomepageIsThePageBesideTheProgram) {
    TempDir dir;
    const std::string folder = dir / "程序 目录";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    HelpFixture f(folder);
    f.help.setHomepageAddress("");
    f.help.visitHomepage();
    writeFile(folder + "/使用方法.html", "<p>page</p>");
    f.help.visitHomepage();
    // The first visit, before the page exists, gives the missing-file message; the second opens
    // it.
    EXPECT_THAT(f.feedback.calls, ElementsAre("message:文件缺失|找不到 " + folder + "/使用方法.html！|info"));
    EXPECT_THAT(f.desktop.calls, ElementsAre("openDocument:" + folder + "/使用方法.html"));
}
