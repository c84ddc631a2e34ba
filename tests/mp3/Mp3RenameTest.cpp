#include "Mp3Rename.h"

#include "FailingFileSystem.h"
#include "FileFailure.h"
#include "FolderContents.h"
#include "ListTexts.h"
#include "RecordingFeedback.h"
#include "TagBuilder.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {

// Shown by its fields when an expectation fails.
void PrintTo(const RenameOutcome& o, std::ostream* os) {
    *os << "{" << o.source << " -> " << o.target << ", error " << o.error << (o.inPlace ? ", in place" : "") << "}";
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

// Records what the window would see, and lets a test act where the loop lets the window paint.
struct Feedback : test::RecordingFeedback {
    std::function<void()> onDisplay;
    void updateDisplay() override {
        RecordingFeedback::updateDisplay();
        if (onDisplay) onDisplay();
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
    EXPECT_EQ(feedback.displayUpdates, 3);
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
    const int status = test::exitStatusInChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 77;
        if (runInto(dir / "out") != "更名结束！1个文件成功，1个文件失败！") return 1;
        // Unread, so never named.
        if (outcomes[0] != RenameOutcome{locked, "", EACCES, false}) return 2;
        if (runInto(dir / "closed") != "更名结束！0个文件成功，2个文件失败！") return 3;
        return outcomes[0].error == EACCES && outcomes[1].error == EACCES ? 0 : 4;
    });
    if (status == 77) GTEST_SKIP() << "cannot run as an ordinary user";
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
                    call.starts_with("nameLimit:"))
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

}  // namespace
}  // namespace quorvel
