#include "Mp3Rename.h"

#include "FailingFileSystem.h"
#include "FailureReasons.h"
#include "FileFailure.h"
#include "FolderContents.h"
#include "ListTexts.h"
#include "OrdinaryUser.h"
#include "RecordingFeedback.h"
#include "TagBuilder.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {

// Shown by its fields when an expectation fails.
void PrintTo(const RenameOutcome& o, std::ostream* os) {
    *os << "{" << (o.lyric ? "lyric " : "") << o.source << " -> " << o.target << ", error " << o.error
        << (o.inPlace ? ", in place" : "") << "}";
}

namespace {

using ::testing::ElementsAre;
using test::readFile;
using test::writeFile;

// An ID3v2.4 tag of UTF-8 frames, followed by audio; an empty value leaves its frame out.
std::string tagged(const std::string& title, const std::string& artist) {
    std::string frames;
    if (!title.empty()) frames += test::frame(4, "TIT2", test::text(title, 3));
    if (!artist.empty()) frames += test::frame(4, "TPE1", test::text(artist, 3));
    return test::id3v2(4, frames) + test::audio();
}

std::string version1(const std::string& title, const std::string& artist) {
    return test::audio() + test::id3v1(title, artist, "Album", "1999", "", 0);
}

// Records what the window would see, and lets a test act where the loop lets the window paint
// and while the preview is open.
struct Feedback : test::RecordingFeedback {
    std::function<void()> onDisplay;
    std::function<void()> onPreview;
    void updateDisplay() override {
        RecordingFeedback::updateDisplay();
        if (onDisplay) onDisplay();
    }
    bool previewRename(RenamePreview& preview) override {
        if (onPreview) onPreview();
        return RecordingFeedback::previewRename(preview);
    }
};

class Mp3Rename : public ::testing::Test {
public:
    Mp3Rename() {
        ::mkdir((dir / "src").c_str(), 0755);
        ::mkdir((dir / "out").c_str(), 0755);
        rename.onEntry = [this](const RenameOutcome& o) { outcomes.push_back(o); };
    }
    // A file under dir holding bytes, listed and ticked.
    std::string file(const std::string& relative, const std::string& bytes, bool ticked = true) {
        const std::string path = dir / relative;
        writeFile(path, bytes);
        return listed(path, ticked);
    }
    std::string listed(const std::string& path, bool ticked = true) {
        list.append(path);
        list.setChecked(list.count() - 1, ticked);
        return path;
    }
    std::vector<std::string> texts() const { return test::textsOf(list); }
    // Runs the menu's command with the folder as the dialog's answer; the closing status.
    std::string runInto(const std::string& folder) {
        feedback.browseFolderAnswers = {folder};
        outcomes.clear();
        rename.chooseFolderAndRun();
        return feedback.lastStatus();
    }

    // The same through the preview, answered as given.
    std::string previewInto(const std::string& folder, test::RecordingFeedback::PreviewAnswer answer) {
        rename.previewFirst = [] { return true; };
        feedback.previewAnswers = {std::move(answer)};
        feedback.previewed.clear();
        return runInto(folder);
    }
    // Where each move went, as the file system was asked.
    std::vector<std::string> moves() const {
        std::vector<std::string> out;
        for (const std::string& call : files.calls)
            if (call.starts_with("move:")) out.push_back(call.substr(5));
        return out;
    }

    test::TempDir dir;
    FileList list;
    Feedback feedback;
    test::FailingFileSystem files;
    RunTracker tracker;
    RenameMp3Files rename{list, feedback, files, tracker};
    std::vector<RenameOutcome> outcomes;
};

// ---- One file, its tags and the name they give ----

struct TagCase {
    const char* name;
    std::string bytes;
    std::string newName;  // empty: the file must stay where it is
    int error = 0;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

std::vector<TagCase> tagCases() {
    const std::string houlai = test::bytes({0xBA, 0xF3, 0xC0, 0xB4});          // 后来 in GB18030
    const std::string liuRuoying = test::bytes({0xC1, 0xF5, 0xC8, 0xF4, 0xD3, 0xA2});  // 刘若英
    const std::string trailBackslash = test::bytes({0x95, 0x5C});              // 昞: its second byte is "\"
    std::string zhong85;
    for (int i = 0; i < 85; ++i) zhong85 += "中";
    return {
        {"BothTagsTakeVersion2", tagged("V2 Title", "V2 Artist") + version1("V1 Title", "V1 Artist"),
         "V2 Title-V2 Artist.mp3"},
        {"Version2WithoutTitleTakesTheCounterNotVersion1", tagged("", "Artist") + version1("V1 Title", "V1"),
         "无标题0-Artist.mp3"},
        {"Version1Only", version1("Song", "Singer"), "Song-Singer.mp3"},
        {"CommaStaysInTheTitle", tagged("Hello, World", "Artist"), "Hello, World-Artist.mp3"},
        {"QuestionMarkIsRefused", tagged("Why?", "Artist"), "", kForbiddenName},
        {"SlashIsRefused", tagged("AC/DC", "Artist"), "", kForbiddenName},
        {"BackslashIsRefused", tagged("Back\\slash", "Artist"), "", kForbiddenName},
        {"ControlCharacterIsRefused", tagged("Line\nBreak", "Artist"), "", kForbiddenName},
        {"BlanksAroundAreTrimmed", tagged(" \t Song  ", "\xE3\x80\x80Singer "), "Song-Singer.mp3"},
        {"BlankTitleTakesTheCounter", tagged("   ", "Singer"), "无标题0-Singer.mp3"},
        {"Gb18030InVersion1", version1(houlai, liuRuoying), "后来-刘若英.mp3"},
        {"Gb18030SecondByteIsNoBackslash", version1(houlai + trailBackslash, liuRuoying), "后来昞-刘若英.mp3"},
        {"UntaggedTextFile", "just some text\n", "无标题0-无歌手0.mp3"},
        {"GarbageAfterTheMarkerGivesNoValues", test::id3v2(3, std::string(200, '\xFF')) + test::audio(),
         "无标题0-无歌手0.mp3"},
        {"GarbageTitleBytesAreRefused",
         test::id3v2(3, test::frame(3, "TIT2", test::text("\x01\x1B[31m\x7F"))) + test::audio(), "", kForbiddenName},
        {"LongestNameFits", tagged(std::string(249, 'a'), "B"), std::string(249, 'a') + "-B.mp3"},
        {"LongerNameIsRefused", tagged(std::string(250, 'a'), "B"), "", ENAMETOOLONG},
        {"LengthCountsBytesNotCharacters", tagged(zhong85, "B"), "", ENAMETOOLONG},
    };
}

class TagToName : public Mp3Rename, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagToName, MovesUnderTheNameOrLeavesTheFile) {
    const TagCase& c = GetParam();
    const std::string source = file("src/song.mp3", c.bytes);
    const std::string status = runInto(dir / "out");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error, c.error) << describeFailure(outcomes[0].error);
    if (c.error == 0) {
        const std::string target = dir / ("out/" + c.newName);
        EXPECT_EQ(readFile(target), c.bytes);
        EXPECT_FALSE(test::exists(source));
        EXPECT_THAT(texts(), ElementsAre(target));
        EXPECT_EQ(status, "更名结束！1个文件成功，0个文件失败！");
    } else {
        EXPECT_EQ(readFile(source), c.bytes);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
        EXPECT_THAT(texts(), ElementsAre(source));
        EXPECT_EQ(status, "更名结束！0个文件成功，1个文件失败！");
        EXPECT_EQ(feedback.count("details:失败的文件：\n" + source + "：" + describeFailure(c.error)), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TagToName, ::testing::ValuesIn(tagCases()),
                         [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

// Judged per character: a byte inside a multi-byte character never counts as a forbidden one.
TEST(ForbiddenCharacters, AreFoundPerUtf8Character) {
    struct Case {
        const char* name;
        std::string text;
        bool forbidden;
    };
    const Case cases[] = {
        {"plain", "Song-Singer.mp3", false},
        {"chinese", "后来-刘若英.mp3", false},
        {"euroSignHoldsByte82", "\xE2\x82\xAC", false},
        {"emoji", "\xF0\x9F\x8E\xB5", false},
        {"noBreakSpace", "a\xC2\xA0" "b", false},
        {"latin1Letter", "Caf\xC3\xA9", false},
        {"slash", "AC/DC", true},
        {"each ascii one", "a|b", true},
        {"delete", "a\x7F", true},
        {"tab", "a\tb", true},
        {"nextLine", "a\xC2\x85", true},
        {"lastOfTheSecondControls", "\xC2\x9F", true},
        {"c1AfterABrokenLead", "\xE4\xC2\x85", true},
        {"loneLeadAtTheEnd", "a\xC2", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasForbiddenCharacter(c.text), c.forbidden) << c.name;
}

// ---- The command's steps ----

// The window's legacy code page is asked at each run and reads the 8-bit texts of that run.
TEST_F(Mp3Rename, EachRunReadsOlderTagsInTheLegacyCodePageOfTheMoment) {
    const test::LegacyText big5 = test::legacyTexts()[0];
    charset::LegacyCodePage page = charset::LegacyCodePage::Big5;
    rename.legacyCodePage = [&page] { return page; };
    file("src/a.mp3", version1(big5.title, big5.artist));
    EXPECT_EQ(runInto(dir / "out"), "更名结束！1个文件成功，0个文件失败！");
    EXPECT_THAT(texts(), ElementsAre(dir / "out/後來-劉若英.mp3"));

    // The same bytes read as GB18030 once the choice changes back.
    page = charset::LegacyCodePage::Gb18030;
    list.clear();
    file("src/b.mp3", version1(big5.title + "1", big5.artist));
    runInto(dir / "out");
    EXPECT_THAT(texts(), ElementsAre(dir / "out/\uE09Eㄓ1-¼B\u00ADY\u00AD^.mp3"));
}

TEST_F(Mp3Rename, NothingTickedOnlyReports) {
    const std::string a = file("src/a.mp3", tagged("A", "B"), false);
    runInto(dir / "out");
    EXPECT_THAT(feedback.calls, ElementsAre("status:用户没有选中任何文件！", "hide"));
    EXPECT_TRUE(test::exists(a));
}

TEST_F(Mp3Rename, ACancelledFolderMovesNothing) {
    const std::string a = file("src/a.mp3", tagged("A", "B"));
    runInto("");
    EXPECT_THAT(feedback.calls, ElementsAre("show:1", "status:正在更名，这个过程可能会要几分钟，请耐心等待。",
                                            "browseFolder:请选择目录：", "status:用户没有选择目录！", "hide"));
    EXPECT_TRUE(test::exists(a));
    EXPECT_TRUE(files.calls.empty());
}

// The counter and the message come before the folder question; each ticked entry steps it;
// the list follows the moved files; the loop lets the window paint but runs no command.
TEST_F(Mp3Rename, MovesTheTickedFilesInOrderAndTheListFollows) {
    const std::string a = file("src/a.mp3", tagged("Alpha", "One"));
    const std::string skipped = file("src/b.mp3", tagged("Beta", "Two"), false);
    const std::string c = file("src/c.mp3", tagged("Gamma", "Three"));
    EXPECT_EQ(runInto(dir / "out"), "更名结束！2个文件成功，0个文件失败！");
    EXPECT_THAT(feedback.calls, ElementsAre("show:2", "status:正在更名，这个过程可能会要几分钟，请耐心等待。",
                                            "browseFolder:请选择目录：", "step", "step", "hide",
                                            "status:更名结束！2个文件成功，0个文件失败！"));
    EXPECT_THAT(texts(), ElementsAre(dir / "out/Alpha-One.mp3", skipped, dir / "out/Gamma-Three.mp3"));
    EXPECT_TRUE(test::exists(skipped));
    EXPECT_FALSE(test::exists(a));
    EXPECT_FALSE(test::exists(c));
    EXPECT_EQ(feedback.pumps, 0);
    EXPECT_EQ(feedback.displayUpdates, 2);
    EXPECT_EQ(list.checkedCount(), 2);
}

// Given the folder (as the terminal does), the run asks nothing and reports the same way.
TEST_F(Mp3Rename, AFolderGivenIsUsedWithoutAQuestion) {
    file("src/a.mp3", tagged("Alpha", "One"));
    rename.run(dir / "out");
    EXPECT_THAT(feedback.calls, ElementsAre("show:1", "status:正在更名，这个过程可能会要几分钟，请耐心等待。", "step",
                                            "hide", "status:更名结束！1个文件成功，0个文件失败！"));
    EXPECT_THAT(texts(), ElementsAre(dir / "out/Alpha-One.mp3"));
    list.setChecked(0, false);
    feedback.calls.clear();
    rename.run(dir / "out");
    EXPECT_THAT(feedback.calls, ElementsAre("status:用户没有选中任何文件！", "hide"));
}

TEST_F(Mp3Rename, FolderIsJoinedWithExactlyOneSlash) {
    for (const std::string& folder : {dir / "out", dir / "out/", dir / "out//"}) {
        SCOPED_TRACE(folder);
        list.clear();
        file("src/a.mp3", tagged("A", "B"));
        runInto(folder);
        EXPECT_THAT(texts(), ElementsAre(dir / "out/A-B.mp3"));
        ASSERT_EQ(::unlink((dir / "out/A-B.mp3").c_str()), 0);
    }
    RenamePlan root("/", NAME_MAX);
    TagInfo tag;
    tag.title = "A";
    tag.artist = "B";
    EXPECT_EQ(root.next(tag).target, "/A-B.mp3");
}

// The two counters are independent; a missing file still takes its fallback numbers, as it
// would have them had it been there.
TEST_F(Mp3Rename, FallbackCountersRunApartAndAMissingFileUsesThem) {
    file("src/u1.txt", "plain");
    file("src/titled.mp3", tagged("Only Title", ""));
    const std::string gone = listed(dir / "src/gone.mp3");
    file("src/u2.txt", "plain");
    EXPECT_EQ(runInto(dir / "out"), "更名结束！3个文件成功，1个文件失败！");
    EXPECT_THAT(texts(), ElementsAre(dir / "out/无标题0-无歌手0.mp3", dir / "out/Only Title-无歌手1.mp3", gone,
                                     dir / "out/无标题2-无歌手3.mp3"));
    EXPECT_EQ(outcomes[2].target, dir / "out/无标题1-无歌手2.mp3");
    EXPECT_EQ(outcomes[2].error, ENOENT);
}

// No file is replaced: not a file already there, not the first of two files aiming at one
// name, not the fallback names an earlier run left behind.
TEST_F(Mp3Rename, AnExistingNameIsNeverReplaced) {
    writeFile(dir / "out/Song-Singer.mp3", "already there");
    const std::string a = file("src/a.mp3", tagged("Song", "Singer"));
    const std::string b = file("src/b.mp3", tagged("Twin", "Name"));
    const std::string c = file("src/c.mp3", tagged("Twin", "Name") + "other bytes");
    EXPECT_EQ(runInto(dir / "out"), "更名结束！1个文件成功，2个文件失败！");
    EXPECT_EQ(readFile(dir / "out/Song-Singer.mp3"), "already there");
    EXPECT_EQ(readFile(dir / "out/Twin-Name.mp3"), tagged("Twin", "Name"));
    EXPECT_EQ(readFile(c), tagged("Twin", "Name") + "other bytes");
    EXPECT_THAT(texts(), ElementsAre(a, dir / "out/Twin-Name.mp3", c));
    EXPECT_EQ(feedback.count("details:失败的文件：\n" + a + "：目标文件已存在\n" + c + "：目标文件已存在"), 1);
}

TEST_F(Mp3Rename, ASecondRunMeetsTheFallbackNamesOfTheFirst) {
    file("src/u1.txt", "first");
    file("src/u2.txt", "second");
    EXPECT_EQ(runInto(dir / "out"), "更名结束！2个文件成功，0个文件失败！");
    list.clear();
    const std::string u3 = file("src/u3.txt", "third");
    const std::string u4 = file("src/u4.txt", "fourth");
    EXPECT_EQ(runInto(dir / "out"), "更名结束！0个文件成功，2个文件失败！");
    EXPECT_EQ(readFile(dir / "out/无标题0-无歌手0.mp3"), "first");
    EXPECT_EQ(readFile(dir / "out/无标题1-无歌手1.mp3"), "second");
    EXPECT_EQ(readFile(u3), "third");
    EXPECT_EQ(readFile(u4), "fourth");
}

// Already at its target: a success, the file untouched, also when the folder is reached
// through another path.
TEST_F(Mp3Rename, AFileAlreadyAtItsTargetIsASuccessLeftAlone) {
    const std::string here = file("out/Song-Singer.mp3", tagged("Song", "Singer"));
    struct stat before {};
    ASSERT_EQ(::stat(here.c_str(), &before), 0);
    EXPECT_EQ(runInto(dir / "out/"), "更名结束！1个文件成功，0个文件失败！");
    EXPECT_TRUE(outcomes[0].inPlace);
    EXPECT_THAT(texts(), ElementsAre(here));

    ASSERT_EQ(::symlink((dir / "out").c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(runInto(dir / "link"), "更名结束！1个文件成功，0个文件失败！");
    EXPECT_THAT(texts(), ElementsAre(dir / "link/Song-Singer.mp3"));
    struct stat after {};
    ASSERT_EQ(::stat(here.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(here), tagged("Song", "Singer"));
}

// A refused move (any error) leaves the file and its entry; each is named; the counts add up.
TEST_F(Mp3Rename, RefusedMovesAreCountedAndLoseNothing) {
    const std::string a = file("src/a.mp3", tagged("A", "One"));
    const std::string b = file("src/b.mp3", tagged("B", "Two"));
    const std::string c = file("src/c.mp3", tagged("C", "Three"));
    ::mkdir((dir / "src/folder").c_str(), 0755);
    const std::string folder = listed(dir / "src/folder");
    files.failPath = b;
    files.failError = ENOSPC;
    EXPECT_EQ(runInto(dir / "out"), "更名结束！2个文件成功，2个文件失败！");
    EXPECT_EQ(readFile(b), tagged("B", "Two"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_THAT(texts(), ElementsAre(dir / "out/A-One.mp3", b, dir / "out/C-Three.mp3", folder));
    EXPECT_EQ(feedback.count("details:失败的文件：\n" + b + "：磁盘空间不足\n" + folder + "：是文件夹"), 1);
    EXPECT_EQ(feedback.count("step"), 4);
}

// A file that cannot be read gets no name and stays; a folder we may not write into refuses
// every file. Run as an ordinary user, since root may read and write anything.
TEST_F(Mp3Rename, AnUnreadableFileAndAnUnwritableFolderAreFailures) {
    for (const char* folder : {"", "/src", "/out"}) ::chmod((dir.path() + folder).c_str(), 0777);
    ::mkdir((dir / "closed").c_str(), 0555);
    const std::string locked = file("src/locked.mp3", tagged("Locked", "File"));
    const std::string open = file("src/open.mp3", tagged("Open", "File"));
    ::chmod(locked.c_str(), 0);
    const int status = test::exitStatusAsOrdinaryUser([&] {
        if (runInto(dir / "out") != "更名结束！1个文件成功，1个文件失败！") return 1;
        // Unread, so never named.
        if (outcomes[0] != RenameOutcome{locked, "", EACCES, false}) return 2;
        if (runInto(dir / "closed") != "更名结束！0个文件成功，2个文件失败！") return 3;
        return outcomes[0].error == EACCES && outcomes[1].error == EACCES ? 0 : 4;
    });
    if (status == test::kNoOrdinaryUser) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(dir / "out/Open-File.mp3"), tagged("Open", "File"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "closed"));
    ::chmod(locked.c_str(), 0644);
    EXPECT_EQ(readFile(locked), tagged("Locked", "File"));
}

// Another volume: a complete copy gets the name, then the source goes.
TEST_F(Mp3Rename, MovesAcrossVolumes) {
    test::TempDir other;
    const char* shm = "/dev/shm";
    struct stat here {}, there {};
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat(shm, &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    char pattern[] = "/dev/shm/quorvel-rename-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string a = file("src/a.mp3", tagged("Far", "Away") + test::patterned(300000));
    EXPECT_EQ(runInto(folder), "更名结束！1个文件成功，0个文件失败！");
    EXPECT_EQ(readFile(folder + "/Far-Away.mp3"), tagged("Far", "Away") + test::patterned(300000));
    EXPECT_FALSE(test::exists(a));
    std::filesystem::remove_all(folder);
}

// A close request while the rename runs does not stop it; the program ends after it.
TEST_F(Mp3Rename, ACloseRequestLetsTheRenameRunToItsEnd) {
    for (const char* name : {"src/a.mp3", "src/b.mp3", "src/c.mp3"}) file(name, tagged(name + 4, "X"));
    int ended = 0;
    tracker.setEndProgram([&] { ++ended; });
    feedback.onDisplay = [&] {
        if (feedback.displayUpdates == 1) {
            EXPECT_TRUE(tracker.requestClose());
        }
        EXPECT_EQ(ended, 0);
    };
    EXPECT_EQ(runInto(dir / "out"), "更名结束！3个文件成功，0个文件失败！");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(feedback.pumps, 0);
    EXPECT_TRUE(test::exists(dir / "out/c.mp3-X.mp3"));
}

// The dry run meets every case a real run meets and reports it the same way, moving nothing.
TEST_F(Mp3Rename, DryRunForetellsExactlyWhatTheRealRunDoes) {
    writeFile(dir / "out/Old-Name.mp3", "already there");
    file("src/a.mp3", tagged("Song", "Singer"));
    file("src/b.mp3", tagged("Song", "Singer"));           // aims where a went
    file("src/q.mp3", tagged("Why?", "X"));                // forbidden
    listed(dir / "src/gone.mp3");                          // missing, takes the counters
    file("src/t.txt", "untagged");                         // the next fallback numbers
    file("src/d.mp3", tagged("Old", "Name"));              // target already there
    file("out/Here-Now.mp3", tagged("Here", "Now"));       // already in place
    file("out/Taken-Name.mp3", tagged("Leaving", "Soon"));  // moves away first...
    file("src/f.mp3", tagged("Taken", "Name"));            // ...so this one takes its old name
    listed(dir / "src/a.mp3");                             // listed twice: gone by now
    file("src/skipped.mp3", tagged("Not", "Ticked"), false);
    ::mkdir((dir / "src/folder").c_str(), 0755);
    listed(dir / "src/folder");
    const auto before = test::folderContents(dir.path());
    const auto listBefore = texts();

    rename.setDryRun(true);
    const std::string dryStatus = runInto(dir / "out");
    const auto planned = outcomes;
    EXPECT_EQ(test::folderContents(dir.path()), before);
    EXPECT_EQ(texts(), listBefore);
    // It only looks.
    for (const std::string& call : files.calls)
        EXPECT_TRUE(call.starts_with("lstat:") || call.starts_with("stat:") || call.starts_with("access:") ||
                    call.starts_with("nameLimit:") || call.starts_with("list:"))
            << call;

    rename.setDryRun(false);
    const std::string realStatus = runInto(dir / "out");
    EXPECT_EQ(outcomes, planned);
    EXPECT_EQ(realStatus, dryStatus);
    EXPECT_EQ(realStatus, "更名结束！5个文件成功，6个文件失败！");
    EXPECT_EQ(readFile(dir / "out/Taken-Name.mp3"), tagged("Taken", "Name"));
    EXPECT_EQ(readFile(dir / "out/Leaving-Soon.mp3"), tagged("Leaving", "Soon"));
    EXPECT_EQ(readFile(dir / "out/无标题1-无歌手1.mp3"), "untagged");
    EXPECT_EQ(planned.back().error, EISDIR);
}

// Across volumes a file arrives as a copy, so a second name of the same file no longer names
// the file at the target: the dry run must not call it in place.
TEST_F(Mp3Rename, DryRunForetellsAMoveAcrossVolumes) {
    struct stat here {}, there {};
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    char pattern[] = "/dev/shm/quorvel-rename-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string a = file("src/a.mp3", tagged("Same", "File"));
    ASSERT_EQ(::link(a.c_str(), (dir / "src/b.mp3").c_str()), 0);
    listed(dir / "src/b.mp3");

    rename.setDryRun(true);
    const std::string dryStatus = runInto(folder);
    const auto planned = outcomes;
    rename.setDryRun(false);
    EXPECT_EQ(runInto(folder), dryStatus);
    EXPECT_EQ(outcomes, planned);
    EXPECT_EQ(dryStatus, "更名结束！1个文件成功，1个文件失败！");
    EXPECT_EQ(readFile(dir / "src/b.mp3"), tagged("Same", "File"));
    std::filesystem::remove_all(folder);
}

// ---- Forbidden characters replaced on request ----

// Each forbidden character becomes its full-width look-alike and control characters go, after
// the blanks around are trimmed and before a title or artist left blank takes its counter.
TEST(ReplaceForbidden, FullWidthLookAlikesThenTheFallback) {
    struct Case {
        const char* name;
        std::string title, artist;
        std::string replaced;  // the name with the choice
        int without;           // the error without it
    };
    const Case cases[] = {
        {"eachOfTheNine", "\\/:*?\"<>|", "AC/DC", "＼／：＊？＂＜＞｜-AC／DC.mp3", kForbiddenName},
        {"controlsGo", "Line\nBreak\x01", "A\x7F" "rtist\xC2\x85", "LineBreak-Artist.mp3", kForbiddenName},
        {"otherCharactersStay", "后来\xE2\x82\xAC", "Caf\xC3\xA9 ", "后来€-Café.mp3", 0},
        {"trimmedBeforeReplacing", "\xE3\x80\x80Why? ", " A:B\t", "Why？-A：B.mp3", kForbiddenName},
        {"blankOnceReplacedTakesTheCounter", "\x01 \x02", "Singer", "无标题0-Singer.mp3", kForbiddenName},
        {"artistTooTakesItsCounter", "Song", "\x1B", "Song-无歌手0.mp3", kForbiddenName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagInfo tag;
        tag.title = c.title;
        tag.artist = c.artist;
        const RenamePlan::Step step = RenamePlan("/out", NAME_MAX, true).next(tag);
        EXPECT_EQ(step.error, 0);
        EXPECT_EQ(step.target, "/out/" + c.replaced);
        EXPECT_FALSE(hasForbiddenCharacter(c.replaced));
        EXPECT_EQ(RenamePlan("/out", NAME_MAX).next(tag).error, c.without);
    }

    // Only a value left blank advances its counter.
    RenamePlan plan("/out", NAME_MAX, true);
    const auto next = [&plan](const std::string& title, const std::string& artist) {
        TagInfo tag;
        tag.title = title;
        tag.artist = artist;
        return plan.next(tag).target;
    };
    EXPECT_EQ(next("\x01", "A"), "/out/无标题0-A.mp3");
    EXPECT_EQ(next("?", "\x02"), "/out/？-无歌手0.mp3");
    EXPECT_EQ(next("", "|"), "/out/无标题1-｜.mp3");
    // Three bytes each: a name that fits as it is may be too long once replaced.
    EXPECT_EQ(RenamePlan("/out", NAME_MAX, true).next([] {
        TagInfo tag;
        tag.title = std::string(120, '?');
        tag.artist = "B";
        return tag;
    }()).error, ENAMETOOLONG);
}

// ---- The preview: plan once, show, then move ----

// The tag fixture set with some situations a plan must foresee: lyric files, a name already
// taken, a file listed twice, a missing file. Returns the bytes of each file made, by path.
std::map<std::string, std::string> fixtureSet(Mp3Rename& t, const std::string& root) {
    std::map<std::string, std::string> made;
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/src").c_str(), 0755);
    ::mkdir((root + "/out").c_str(), 0755);
    const auto add = [&](const std::string& relative, const std::string& bytes, bool listed, bool ticked) {
        const std::string path = root + "/" + relative;
        writeFile(path, bytes);
        made[path] = bytes;
        if (listed) t.listed(path, ticked);
    };
    int i = 0;
    for (const TagCase& c : tagCases()) add("src/f" + std::to_string(i++) + ".mp3", c.bytes, true, true);
    add("src/f0.lrc", "[ti:lyrics of f0]", false, false);
    add("src/f4.LRC", "[ti:forbidden title]", true, true);
    add("src/f3.lrc", "[ti:commas]", true, false);
    add("out/V2 Title-V2 Artist.LRC", "taken", false, false);
    add("out/Song-Singer.mp3", "already there", false, false);
    t.listed(root + "/src/f1.mp3");
    t.listed(root + "/src/gone.mp3");
    return made;
}

// What a dry run foretells is what the preview shows, for each choice, and what the run then
// does: every file moved to the target shown, nothing else touched.
TEST_F(Mp3Rename, ThePreviewShowsExactlyWhatTheRunDoes) {
    const RenameChoices choices[] = {{false, true}, {true, true}, {true, false}};
    int round = 0;
    for (const RenameChoices& choice : choices) {
        SCOPED_TRACE(round);
        const std::string root = dir / ("round" + std::to_string(round++));
        list.clear();
        const auto made = fixtureSet(*this, root);

        rename.setDryRun(true);
        rename.setChoices(choice);
        const std::string dryStatus = runInto(root + "/out");
        const auto foretold = outcomes;
        rename.setDryRun(false);
        rename.setChoices({});

        const RenameChoices defaults;
        test::RecordingFeedback::PreviewAnswer answer{true, {}};
        if (choice != defaults) answer.choose = choice;
        const std::string status = previewInto(root + "/out", answer);
        ASSERT_FALSE(feedback.previewed.empty());
        EXPECT_EQ(feedback.previewed.back(), foretold);
        EXPECT_EQ(outcomes, foretold);
        EXPECT_EQ(status, dryStatus);

        // Each file where the run said it went, whole; every other file as it was.
        std::map<std::string, std::string> expected = made;
        for (const RenameOutcome& o : outcomes) {
            if (o.error != 0 || o.inPlace) continue;
            expected[o.target] = made.at(o.source);
            expected.erase(o.source);
        }
        std::map<std::string, std::string> now;
        for (const auto& [relative, bytes] : test::folderContents(root))
            if (bytes != "<folder>") now[root + "/" + relative] = bytes;
        EXPECT_EQ(now, expected);
    }
}

// The tags are read by the first plan alone: changed while the preview is open, they change
// neither a second plan nor the run, which moves the file to the name shown.
TEST_F(Mp3Rename, TagsAreReadOnceForThePreviewAndTheRun) {
    const std::string a = file("src/a.mp3", tagged("Song", "One"));
    file("src/b.mp3", tagged("Why?", "Two"));
    feedback.onPreview = [&] { writeFile(a, tagged("Other", "Name")); };
    EXPECT_EQ(previewInto(dir / "out", {true, RenameChoices{true, true}}), "更名结束！2个文件成功，0个文件失败！");
    ASSERT_EQ(feedback.previewed.size(), 2u);
    EXPECT_EQ(feedback.previewed[0][1].error, kForbiddenName);
    EXPECT_EQ(feedback.previewed[1][0].target, dir / "out/Song-One.mp3");
    EXPECT_EQ(feedback.previewed[1][1].target, dir / "out/Why？-Two.mp3");
    EXPECT_EQ(readFile(dir / "out/Song-One.mp3"), tagged("Other", "Name"));
    EXPECT_THAT(texts(), ElementsAre(dir / "out/Song-One.mp3", dir / "out/Why？-Two.mp3"));
    // The counter shows with the first move, not behind the preview.
    EXPECT_THAT(feedback.calls,
                ElementsAre("status:正在更名，这个过程可能会要几分钟，请耐心等待。", "browseFolder:请选择目录：",
                            "previewRename", "show:2", "step", "step", "hide",
                            "status:更名结束！2个文件成功，0个文件失败！"));
}

// Each menu run asks for its choices, with a preview or without; the preview opens on them,
// and a change made there is told and kept for the run.
TEST_F(Mp3Rename, ThePreviewAndARunWithoutShareTheChoices) {
    file("src/a.mp3", tagged("AC/DC", "Band"));
    RenameChoices saved{true, true};
    int asked = 0;
    rename.choicesOfRun = [&] {
        ++asked;
        return saved;
    };
    std::vector<RenameChoices> told;
    rename.choicesChanged = [&](const RenameChoices& chosen) { told.push_back(chosen); };
    EXPECT_EQ(runInto(dir / "out"), "更名结束！1个文件成功，0个文件失败！");
    EXPECT_EQ(readFile(dir / "out/AC／DC-Band.mp3"), tagged("AC/DC", "Band"));

    ASSERT_EQ(::mkdir((dir / "again").c_str(), 0755), 0);
    EXPECT_EQ(previewInto(dir / "again", {true, RenameChoices{false, true}}), "更名结束！0个文件成功，1个文件失败！");
    ASSERT_EQ(feedback.previewed.size(), 2u);
    EXPECT_EQ(feedback.previewed[0][0].target, dir / "again/AC／DC-Band.mp3");
    EXPECT_EQ(feedback.previewed[1][0].error, kForbiddenName);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (RenameChoices{false, true}));
    EXPECT_EQ(rename.choices(), (RenameChoices{false, true}));
    EXPECT_EQ(asked, 2);
}

// 取消 moves nothing, hides the counter and says so.
TEST_F(Mp3Rename, CancelInThePreviewMovesNothing) {
    const std::string a = file("src/a.mp3", tagged("Alpha", "One"));
    const std::string lyric = dir / "src/a.lrc";
    writeFile(lyric, "[ti:Alpha]");
    const auto before = test::folderContents(dir.path());
    EXPECT_EQ(previewInto(dir / "out", {false, RenameChoices{true, true}}), "已取消更名。");
    EXPECT_THAT(feedback.calls, ElementsAre("status:正在更名，这个过程可能会要几分钟，请耐心等待。",
                                            "browseFolder:请选择目录：", "previewRename", "hide", "status:已取消更名。"));
    EXPECT_EQ(feedback.previewed[0].size(), 2u);
    EXPECT_EQ(test::folderContents(dir.path()), before);
    EXPECT_THAT(texts(), ElementsAre(a));
    EXPECT_TRUE(moves().empty());
    EXPECT_TRUE(outcomes.empty());
}

// Closed while the plan is read, the preview is not shown and nothing moves; the program ends.
TEST_F(Mp3Rename, ACloseRequestBeforeThePreviewMovesNothing) {
    const std::string a = file("src/a.mp3", tagged("A", "One"));
    const std::string b = file("src/b.mp3", tagged("B", "Two"));
    int ended = 0;
    tracker.setEndProgram([&] { ++ended; });
    feedback.onDisplay = [&] {
        if (feedback.displayUpdates == 1) {
            EXPECT_TRUE(tracker.requestClose());
        }
    };
    EXPECT_EQ(previewInto(dir / "out", {true, {}}), "已取消更名。");
    EXPECT_EQ(feedback.count("previewRename"), 0);
    EXPECT_TRUE(moves().empty());
    EXPECT_THAT(texts(), ElementsAre(a, b));
    EXPECT_EQ(ended, 1);
}

// The preview is a promise about the files as they were: a file whose situation changed fails
// with its reason, the others still go where they were shown, and nothing is planned anew (a
// failure foreseen is not tried, even when its cause went away).
TEST_F(Mp3Rename, AFileThatChangedSinceThePreviewFailsWithItsReason) {
    const std::string a = file("src/a.mp3", tagged("A", "One"));
    const std::string b = file("src/b.mp3", tagged("B", "Two"));
    const std::string c = file("src/c.mp3", tagged("C", "Three"));
    const std::string d = file("src/d.mp3", tagged("D", "Four"));
    writeFile(dir / "out/D-Four.mp3", "was there");
    feedback.onPreview = [&] {
        writeFile(dir / "out/B-Two.mp3", "came meanwhile");
        ::unlink(c.c_str());
        ::unlink((dir / "out/D-Four.mp3").c_str());
    };
    EXPECT_EQ(previewInto(dir / "out", {true, {}}), "更名结束！1个文件成功，3个文件失败！");
    EXPECT_EQ(readFile(dir / "out/A-One.mp3"), tagged("A", "One"));
    EXPECT_EQ(readFile(dir / "out/B-Two.mp3"), "came meanwhile");
    EXPECT_EQ(readFile(b), tagged("B", "Two"));
    EXPECT_EQ(readFile(d), tagged("D", "Four"));
    EXPECT_THAT(texts(), ElementsAre(dir / "out/A-One.mp3", b, c, d));
    EXPECT_EQ(feedback.count("details:失败的文件：\n" + b + "：目标文件已存在\n" + c + "：文件不存在\n" + d +
                             "：目标文件已存在"),
              1);
    EXPECT_THAT(moves(), ElementsAre(a + "->" + (dir / "out/A-One.mp3"), b + "->" + (dir / "out/B-Two.mp3"),
                                     c + "->" + (dir / "out/C-Three.mp3")));
}

// ---- Lyric files follow their song ----

// Each lyric file beside a moved song goes to the song's new base name with its extension as
// written, never replacing; its failure is counted and named and leaves the song moved. A
// listed lyric file's entry follows it, and a ticked one is not taken for a song.
TEST_F(Mp3Rename, LyricFilesFollowTheirSong) {
    const auto lyricFile = [this](const std::string& relative) {
        writeFile(dir / relative, "[ti:" + relative + "]");
        return dir / relative;
    };
    const std::string dLyric = listed(lyricFile("src/d.lrc"));  // ticked, before its song
    const std::string a = file("src/a.mp3", tagged("A", "One"));
    const std::string aLyric = lyricFile("src/a.lrc");
    const std::string b = file("src/b.mp3", tagged("B", "Two"));
    lyricFile("src/b.LRC");
    lyricFile("src/b.Lrc");
    const std::string c = file("src/c.mp3", tagged("C", "Three"));
    const std::string cLyric = lyricFile("src/c.lrc");
    writeFile(dir / "out/C-Three.lrc", "taken");
    const std::string d = file("src/d.mp3", tagged("D", "Four"));
    const std::string e = file("src/e.mp3", tagged("E", "Five"));
    const std::string eLyric = listed(lyricFile("src/e.lrc"), false);
    const std::string f = file("src/f.mp3", tagged("F?", "Six"));
    const std::string fLyric = listed(lyricFile("src/f.lrc"));
    const std::string g = file("src/g.mp3", tagged("G", "Seven"));
    ::mkdir((dir / "src/g.lrc").c_str(), 0755);
    const std::string h = file("src/h.mp3", tagged("H", "Eight"));
    const std::string hLyric = lyricFile("src/h.lrc");
    files.failPath = hLyric;
    files.failError = ENOSPC;

    EXPECT_EQ(runInto(dir / "out"), "更名结束！12个文件成功，3个文件失败！");
    const auto moved = [this](const std::string& source, const std::string& name, bool lyric = true) {
        return RenameOutcome{source, dir / ("out/" + name), 0, false, lyric};
    };
    EXPECT_THAT(outcomes, ElementsAre(moved(a, "A-One.mp3", false), moved(aLyric, "A-One.lrc"),
                                      moved(b, "B-Two.mp3", false), moved(dir / "src/b.LRC", "B-Two.LRC"),
                                      moved(dir / "src/b.Lrc", "B-Two.Lrc"), moved(c, "C-Three.mp3", false),
                                      RenameOutcome{cLyric, dir / "out/C-Three.lrc", EEXIST, false, true},
                                      moved(d, "D-Four.mp3", false), moved(dLyric, "D-Four.lrc"),
                                      moved(e, "E-Five.mp3", false), moved(eLyric, "E-Five.lrc"),
                                      RenameOutcome{f, dir / "out/F?-Six.mp3", kForbiddenName, false, false},
                                      moved(g, "G-Seven.mp3", false), moved(h, "H-Eight.mp3", false),
                                      RenameOutcome{hLyric, dir / "out/H-Eight.lrc", ENOSPC, false, true}));
    EXPECT_EQ(readFile(dir / "out/A-One.lrc"), "[ti:src/a.lrc]");
    EXPECT_EQ(readFile(dir / "out/B-Two.LRC"), "[ti:src/b.LRC]");
    EXPECT_EQ(readFile(dir / "out/C-Three.lrc"), "taken");
    EXPECT_EQ(readFile(cLyric), "[ti:src/c.lrc]");
    EXPECT_EQ(readFile(fLyric), "[ti:src/f.lrc]");
    EXPECT_EQ(readFile(hLyric), "[ti:src/h.lrc]");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "src/g.lrc"));
    EXPECT_THAT(texts(), ElementsAre(dir / "out/D-Four.lrc", dir / "out/A-One.mp3", dir / "out/B-Two.mp3",
                                     dir / "out/C-Three.mp3", dir / "out/D-Four.mp3", dir / "out/E-Five.mp3",
                                     dir / "out/E-Five.lrc", f, fLyric, dir / "out/G-Seven.mp3",
                                     dir / "out/H-Eight.mp3"));
    EXPECT_EQ(feedback.count("details:失败的文件：\n" + cLyric + "：目标文件已存在\n" + f + "：文件名含有不允许的字符\n" +
                             hLyric + "：磁盘空间不足"),
              1);
    // Every ticked entry steps the counter once, the one that follows its song too.
    EXPECT_EQ(feedback.count("step"), 10);
}

// With lyric files left alone, a ticked lyric file is an entry like any other.
TEST_F(Mp3Rename, LyricFilesStayWhenToldTo) {
    const std::string lyric = dir / "src/a.lrc";
    writeFile(lyric, "[ti:A]");
    file("src/a.mp3", tagged("A", "One"));
    const std::string ticked = dir / "src/b.lrc";
    writeFile(ticked, "[ti:B]");
    file("src/b.mp3", tagged("B", "Two"));
    listed(ticked);
    rename.setChoices({false, false});
    EXPECT_EQ(runInto(dir / "out"), "更名结束！3个文件成功，0个文件失败！");
    EXPECT_EQ(readFile(lyric), "[ti:A]");
    EXPECT_EQ(readFile(dir / "out/无标题0-无歌手0.mp3"), "[ti:B]");
    EXPECT_THAT(texts(), ElementsAre(dir / "out/A-One.mp3", dir / "out/B-Two.mp3", dir / "out/无标题0-无歌手0.mp3"));
}

}  // namespace
}  // namespace quorvel
