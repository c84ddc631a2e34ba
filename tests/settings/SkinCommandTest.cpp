/*
 * Tests how a skin setting is turned into a style sheet and how the skin command applies and saves
 * a skin. The readSkinSheet cases each set up a temporary folder: a skins subfolder holding one
 * black.she, and a second black.she with different text beside it. Each case then compares the
 * text returned, or no sheet at all. SkinFixture connects a SkinCommand to a RecordingFeedback
 * whose file-dialog answers are scripted, plus a callback. The callback records every applied skin
 * together with what the settings file held at that moment, so the tests can check that applying
 * comes before saving.
 */
#include "SkinCommand.h"

#include "IniFile.h"
#include "RecordingFeedback.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::exists;
using test::readFile;
using test::RecordingFeedback;
using test::TempDir;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each case has a name, a function that builds any file the setting should point to, and the
// expected sheet, where nullopt means no sheet is read.
struct SheetCase {
    const char* name;
    std::function<std::string(const TempDir&)> skin;  // prepares the folder, returns the setting
    std::optional<std::string> sheet;
};

// gtest prints a failing parameter through this function; only the name is printed, since the
// std::function member has no readable form.
void PrintTo(const SheetCase& c, std::ostream* out) { *out << c.name; }

class ReadSkinSheet : public ::testing::TestWithParam<SheetCase> {};

TEST_P(ReadSkinSheet, FindsBareNamesInTheSkinsFolderAndPathsWhereTheyStand) {
    // The two black.she files hold different text, which tells the cases apart: a bare name must
    // be looked up in skins (white), while a path is used where it stands (red).
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "skins").c_str(), 0755), 0);
    writeFile(dir / "skins/black.she", "QWidget { color: white; }");
    writeFile(dir / "black.she", "QWidget { color: red; }");
    // The case's function runs only after the shared files exist, so it can add files of its own
    // beside them.
    const std::string skin = GetParam().skin(dir);
    EXPECT_EQ(readSkinSheet(skin, dir / "skins"), GetParam().sheet);
}

INSTANTIATE_TEST_SUITE_P(
    Skins, ReadSkinSheet,
    ::testing::Values(
        SheetCase{"BareName", [](const TempDir&) { return "black.she"; }, "QWidget { color: white; }"},
        SheetCase{"FullPath", [](const TempDir& d) { return d / "black.she"; }, "QWidget { color: red; }"},
        SheetCase{"NonAsciiPathAndEmptySheet",
                  [](const TempDir& d) {
                      writeFile(d / "空 皮肤.she", "");
                      return d / "空 皮肤.she";
                  },
                  ""},
        SheetCase{"SheetLargerThanOneRead",
                  [](const TempDir& d) {
                      // All 100000 bytes must come back, so the sheet is read until its end and
                      // not taken from a single read.
                      writeFile(d / "big.she", std::string(100000, '*'));
                      return d / "big.she";
                  },
                  std::string(100000, '*')},
        SheetCase{"BareNameMissing", [](const TempDir&) { return "white.she"; }, std::nullopt},
        SheetCase{"PathMissing", [](const TempDir& d) { return d / "skins/gone.she"; }, std::nullopt},
        SheetCase{"AFolder", [](const TempDir& d) { return d / "skins"; }, std::nullopt},
        // Never waited for nor read without end: start-up goes on without the skin.
        SheetCase{"AFifo",
                  [](const TempDir& d) {
                      EXPECT_EQ(::mkfifo((d / "fifo.she").c_str(), 0600), 0);
                      return d / "fifo.she";
                  },
                  std::nullopt},
        SheetCase{"ADevice", [](const TempDir&) { return "/dev/zero"; }, std::nullopt},
        SheetCase{"OneMiB",
                  [](const TempDir& d) {
                      // Exactly 1 << 20, that is 1048576 bytes, is still read; the case below with
                      // one byte more gives no sheet, so the limit includes 1 MiB itself.
                      writeFile(d / "max.she", std::string(1 << 20, '*'));
                      return d / "max.she";
                  },
                  std::string(1 << 20, '*')},
        SheetCase{"LargerThanOneMiB",
                  [](const TempDir& d) {
                      writeFile(d / "huge.she", std::string((1 << 20) + 1, '*'));
                      return d / "huge.she";
                  },
                  std::nullopt},
        SheetCase{"Empty", [](const TempDir&) { return ""; }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The skin command with the dialogs scripted and every skin it applies recorded; at each
// application it also notes what the settings file held then.
struct SkinFixture {
    explicit SkinFixture(std::string settings)
        : settingsPath(std::move(settings)),
          command(
              feedback,
              [this](const std::string& skin) {
                  attached.push_back(skin);
                  // The file is read at the moment the skin is applied, which lets a test see
                  // whether the save has already happened.
                  settingsWhenAttached.push_back(readFile(settingsPath));
              },
              settingsPath, "/程序/skins") {}

    RecordingFeedback feedback;
    std::string settingsPath;
    std::vector<std::string> attached;
    std::vector<std::string> settingsWhenAttached;
    // Declared last, so feedback and settingsPath are built before the command is given them;
    // moving it up would hand it members not yet constructed.
    SkinCommand command;
};

TEST(SkinAtStart, TheDefaultWhenNothingIsSavedAndNothingWritten) {
    TempDir dir;
    SkinFixture f(dir / "Quorvel.ini");
    f.command.applySaved();
    EXPECT_THAT(f.attached, ElementsAre("black.she"));
    // Applying the default must neither create the settings file nor ask or show anything.
    EXPECT_FALSE(exists(dir / "Quorvel.ini"));
    EXPECT_THAT(f.feedback.calls, IsEmpty());
}

TEST(SkinAtStart, TheSavedSkinAsTheFileHoldsIt) {
    TempDir dir;
    writeFile(dir / "Quorvel.ini", "[皮肤]\n值=/皮肤/蓝色.she\n");
    SkinFixture f(dir / "Quorvel.ini");
    f.command.applySaved();
    EXPECT_THAT(f.attached, ElementsAre("/皮肤/蓝色.she"));
}

TEST(ChooseSkin, OffersSkinFilesInTheSkinsFolderAndACancelChangesNothing) {
    TempDir dir;
    writeFile(dir / "Quorvel.ini", "[皮肤]\n值=white.she\n");
    SkinFixture f(dir / "Quorvel.ini");
    f.command.choose();
    // No answer is scripted, and the test expects nothing applied and nothing written, as after a
    // cancel; the one recorded call shows the filter text and the skins folder.
    EXPECT_THAT(f.feedback.calls, ElementsAre("chooseFile:she皮肤（*.she）|*.she|/程序/skins"));
    EXPECT_THAT(f.attached, IsEmpty());
    EXPECT_EQ(readFile(dir / "Quorvel.ini"), "[皮肤]\n值=white.she\n");
}

// Applied first, then saved, keeping what else the file holds; the next start applies it.
TEST(ChooseSkin, AppliesThenSavesTheChosenPath) {
    TempDir dir;
    writeFile(dir / "Quorvel.ini", "; 我的设置\n[皮肤]\n值=white.she\n[别的]\nk=v\n");
    SkinFixture f(dir / "Quorvel.ini");
    f.feedback.chooseFileAnswers.push_back({true, "/home/u/皮肤/蓝色 1.she"});
    f.command.choose();
    EXPECT_THAT(f.attached, ElementsAre("/home/u/皮肤/蓝色 1.she"));
    // The snapshot taken at application still holds white.she, so the skin was applied before the
    // file was written.
    EXPECT_THAT(f.settingsWhenAttached, ElementsAre("; 我的设置\n[皮肤]\n值=white.she\n[别的]\nk=v\n"));
    EXPECT_EQ(readFile(dir / "Quorvel.ini"), "; 我的设置\n[皮肤]\n值=/home/u/皮肤/蓝色 1.she\n[别的]\nk=v\n");

    // A second applySaved reads back what choose wrote, standing in for the next start.
    f.command.applySaved();
    EXPECT_THAT(f.attached, ElementsAre("/home/u/皮肤/蓝色 1.she", "/home/u/皮肤/蓝色 1.she"));
}

// The command keeps a path of its own: one given as a passing value is still where it saves.
TEST(ChooseSkin, SavesToThePathItWasGiven) {
    TempDir dir;
    RecordingFeedback feedback;
    // dir / "Quorvel.ini" is a temporary that ends with this statement; the save in choose still
    // reaching that file shows the command holds its own copy.
    SkinCommand command(feedback, [](const std::string&) {}, dir / "Quorvel.ini", "/程序/skins");
    feedback.chooseFileAnswers.push_back({true, "/s/绿.she"});
    command.choose();
    EXPECT_EQ(readFile(dir / "Quorvel.ini"), "[皮肤]\n值=/s/绿.she\n");
}

// The skin does not need to exist or parse to be saved: what the user chose is remembered.
TEST(ChooseSkin, SavesAPathWhateverTheSkinMakesOfIt) {
    TempDir dir;
    SkinFixture f(dir / "Quorvel.ini");
    // gone.sheet does not exist, yet its path is both applied and written unchanged.
    f.feedback.chooseFileAnswers.push_back({true, dir / "gone.she"});
    f.command.choose();
    EXPECT_THAT(f.attached, ElementsAre(dir / "gone.she"));
    EXPECT_EQ(readFile(dir / "Quorvel.ini"), "[皮肤]\n值=" + (dir / "gone.she") + "\n");
}

TEST(ChooseSkin, ASettingsFileThatCannotBeWrittenKeepsTheSkinForThisRunSilently) {
    TempDir dir;
    writeFile(dir / "a file", "keep");
    SkinFixture f(dir / "a file/Quorvel.ini");  // root writes anywhere, but not below a file
    f.feedback.chooseFileAnswers.push_back({true, "/s/绿.she"});
    // The write fails with ENOTDIR, yet the skin is applied, and feedback records only the dialog,
    // with no error shown.
    f.command.choose();
    EXPECT_THAT(f.attached, ElementsAre("/s/绿.she"));
    EXPECT_THAT(f.feedback.calls, ElementsAre("chooseFile:she皮肤（*.she）|*.she|/程序/skins"));
    EXPECT_EQ(readFile(dir / "a file"), "keep");
}

// A line break in a file name would add lines of its own to the settings file.
TEST(ChooseSkin, APathWithALineBreakIsAppliedButNotSaved) {
    TempDir dir;
    writeFile(dir / "Quorvel.ini", "[皮肤]\n值=white.she\n");
    SkinFixture f(dir / "Quorvel.ini");
    // Written as it stands, this name would add a second [皮肤] section with its own value, so it is
    // applied for this run while the file keeps white.she.
    f.feedback.chooseFileAnswers.push_back({true, "/s/a\n[皮肤]\n值=evil.she"});
    f.command.choose();
    EXPECT_THAT(f.attached, ElementsAre("/s/a\n[皮肤]\n值=evil.she"));
    EXPECT_EQ(readFile(dir / "Quorvel.ini"), "[皮肤]\n值=white.she\n");
}

}  // namespace
}  // namespace quorvel
