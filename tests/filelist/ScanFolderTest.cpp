/*
 * Tests the recursive folder scan and its name patterns against a real temporary tree and a fake
 * file system that can fail one chosen path. Each FolderScan reads its pattern and its cancel flag
 * from a ScanState that the test keeps and may change while the scan runs. It reports through a
 * ScanSink: each matching path, each folder it could not read with its error, and a pump call
 * whose false return stops the scan. The table at the end checks NamePattern on its own: ASCII
 * letters match in any case, '*' and '?' are wildcards, and a pattern without them must match the
 * whole name.
 */
#include "ScanFolder.h"

#include "FailingFileSystem.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using test::writeFile;

// Collects what a scan finds; onPump runs inside every pump, as a nested handler would.
struct Collect : ScanSink {
    std::vector<std::string> paths;
    std::vector<std::string> unreadables;
    // Lets a test act inside the scan, as a nested event handler would; its return value becomes
    // pump's result, and with none set the scan is told to go on.
    std::function<bool()> onPump;
    int pumps = 0;
    void found(const std::string& path) override { paths.push_back(path); }
    bool pump() override {
        ++pumps;
        return onPump ? onPump() : true;
    }
    void unreadable(const std::string& folder, int error) override {
        unreadables.push_back(folder + ":" + std::to_string(error));
    }
};

// A failed ASSERT here returns from this helper only, so the test goes on but the failure is still
// recorded.
void mkdirs(const test::TempDir& dir, std::initializer_list<const char*> folders) {
    for (const char* f : folders) ASSERT_EQ(::mkdir((dir / f).c_str(), 0755), 0) << f;
}

// A tree with every case the scan must get right:
//   A.TXT b.txt c.lrc link.txt->b.txt dangling.txt->nowhere \xff.txt (not UTF-8)
//   .git/in.txt   Z/m.txt   a-sub/q.txt   locked/hidden.txt (made unreadable by the fake)
//   sub/z.txt sub/deeper/y.txt   loop->.   to-sub->sub
class FolderScanTree : public ::testing::Test {
protected:
    // Each symlink target is relative to the link's own folder, so loop points back at the root
    // and to-sub at sub; a scan that followed either would list those files twice or never end.
    void SetUp() override {
        mkdirs(dir, {".git", "Z", "a-sub", "locked", "sub", "sub/deeper"});
        for (const char* f : {"A.TXT", "b.txt", "c.lrc", "\xff.txt", ".git/in.txt", "Z/m.txt", "a-sub/q.txt",
                              "locked/hidden.txt", "sub/z.txt", "sub/deeper/y.txt"})
            writeFile(dir / f, f);
        ASSERT_EQ(::symlink("b.txt", (dir / "link.txt").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", (dir / "dangling.txt").c_str()), 0);
        ASSERT_EQ(::symlink(".", (dir / "loop").c_str()), 0);
        ASSERT_EQ(::symlink("sub", (dir / "to-sub").c_str()), 0);
        // Any call the fake gets for this folder fails with EACCES, which is what puts locked/
        // into the unreadable list.
        files.failPath = dir / "locked";
        files.failError = EACCES;
    }

    // root must end in "/", because the names are appended to it directly. The order is byte
    // order: 'A' (0x41) before 'b' (0x62), and the 0xff name last. The root's four files come
    // first, then Z, a-sub and sub in that order; locked is unreadable and .git is skipped. Within
    // sub, z.txt comes before deeper/y.txt.
    std::vector<std::string> expected(const std::string& root) const {
        std::vector<std::string> out;
        for (const char* f : {"A.TXT", "b.txt", "link.txt", "\xff.txt", "Z/m.txt", "a-sub/q.txt", "sub/z.txt",
                              "sub/deeper/y.txt"})
            out.push_back(root + f);
        return out;
    }

    test::TempDir dir;
    test::FailingFileSystem files;
    // The pattern, and a cancel flag that starts off.
    ScanState state{"*.txt", false};
    Collect sink;
};

TEST_F(FolderScanTree, FilesBeforeSubfoldersInByteOrderSkippingDotFoldersLinksAndUnreadables) {
    FolderScan scan(files, state, sink);
    EXPECT_TRUE(scan.run(dir.path()));
    EXPECT_THAT(sink.paths, ElementsAreArray(expected(dir.path() + "/")));
    EXPECT_THAT(sink.unreadables, ElementsAre(dir / "locked" + ":" + std::to_string(EACCES)));
    // The name that is not UTF-8 is kept byte for byte and still names its file.
    EXPECT_TRUE(files.exists(sink.paths[3]));
    // The same tree gives the same list, and a folder text ending in "/" gets no second one.
    Collect again;
    FolderScan second(files, state, again);
    // The same ScanState serves both scans, so the second one starts with the pattern the first
    // one used.
    second.run(dir.path() + "/");
    EXPECT_EQ(again.paths, sink.paths);
}

TEST_F(FolderScanTree, OtherPatternsAndWholeNames) {
    state.filter = "*.LRC";
    FolderScan scan(files, state, sink);
    scan.run(dir.path());
    EXPECT_THAT(sink.paths, ElementsAre(dir / "c.lrc"));
    sink.paths.clear();
    // A pattern without wildcards must match a whole name, in any ASCII case, and it is tried in
    // every folder of the tree.
    state.filter = "Y.txt";
    scan.run(dir.path());
    EXPECT_THAT(sink.paths, ElementsAre(dir / "sub/deeper/y.txt"));
}

TEST_F(FolderScanTree, BoundariesAreNotEntered) {
    FolderScan scan(files, state, sink);
    // A boundary that names a file does not hide it: a-sub/q.txt is still listed, and only the sub
    // folder is kept out.
    scan.setBoundaries({dir / "sub", dir / "a-sub/q.txt"});
    scan.run(dir.path());
    std::vector<std::string> want = expected(dir.path() + "/");
    want.resize(6);  // everything but sub/
    EXPECT_THAT(sink.paths, ElementsAreArray(want));
}

// A cancel takes effect at the next folder: the files of the folder in hand still come.
TEST_F(FolderScanTree, CancelArrivingThroughThePumpEndsAtTheNextFolder) {
    sink.onPump = [&] {
        // The flag is set after the first file, while the root is being listed. The rest of the
        // root still comes, and no subfolder is entered.
        if (sink.paths.size() == 1) state.cancelled = true;
        return true;
    };
    FolderScan scan(files, state, sink);
    // A cancel still returns true; only a pump that returns false makes run return false.
    EXPECT_TRUE(scan.run(dir.path()));
    std::vector<std::string> rootFiles = expected(dir.path() + "/");
    rootFiles.resize(4);
    EXPECT_THAT(sink.paths, ElementsAreArray(rootFiles));
    // A later scan with the flag still on lists nothing.
    Collect later;
    FolderScan again(files, state, later);
    again.run(dir.path());
    EXPECT_TRUE(later.paths.empty());
}

TEST_F(FolderScanTree, ASinkThatStopsEndsTheScanAtOnce) {
    // Once two paths are in, every later pump refuses, and the scan stops with exactly two.
    sink.onPump = [&] { return sink.paths.size() < 2; };
    FolderScan scan(files, state, sink);
    EXPECT_FALSE(scan.run(dir.path()));
    EXPECT_EQ(sink.paths.size(), 2u);
}

// The pattern is read again in every folder: a scan started meanwhile may have changed it.
TEST_F(FolderScanTree, ANewFilterAppliesFromTheNextFolderOn) {
    sink.onPump = [&] {
        // After A.TXT, the pattern changes to *.lrc. The root keeps *.txt, so link.txt and the
        // 0xff name still come and c.lrc does not; Z, a-sub and sub's .txt files are then passed
        // over, and sub/s.lrc is found.
        if (sink.paths.size() == 1) state.filter = "*.lrc";
        return true;
    };
    writeFile(dir / "sub/s.lrc", "x");
    FolderScan scan(files, state, sink);
    scan.run(dir.path());
    EXPECT_THAT(sink.paths, ElementsAre(dir / "A.TXT", dir / "b.txt", dir / "link.txt", dir / "\xff.txt",
                                        dir / "sub/s.lrc"));
}

TEST(FolderScan, MissingOrEmptyFolderYieldsNothing) {
    test::FailingFileSystem files;
    ScanState state{"*.txt", false};
    Collect sink;
    FolderScan scan(files, state, sink);
    // A folder that does not exist is reported as unreadable with ENOENT, and the scan still
    // counts as complete.
    EXPECT_TRUE(scan.run("/nonexistent-quorvel-folder"));
    EXPECT_TRUE(sink.paths.empty());
    EXPECT_THAT(sink.unreadables, ElementsAre("/nonexistent-quorvel-folder:" + std::to_string(ENOENT)));
    // No folder at all is not the root folder.
    sink.unreadables.clear();
    files.calls.clear();
    // An empty folder text makes no call to the file system at all.
    EXPECT_TRUE(scan.run(""));
    EXPECT_TRUE(sink.paths.empty());
    EXPECT_TRUE(files.calls.empty());
}

struct PatternCase {
    const char* name;
    const char* pattern;
    const char* file;
    bool matches;
};

class NamePatternCases : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePatternCases, Matches) {
    const PatternCase& c = GetParam();
    EXPECT_EQ(NamePattern(c.pattern).matches(c.file), c.matches) << c.pattern << " ~ " << c.file;
}

// Each instance is named after its case's name field. '?' takes one whole character, so a
// multibyte character counts as one. "*.*" also matches a name without a dot. Case is folded for
// ASCII letters only, so differing non-ASCII bytes never match.
INSTANTIATE_TEST_SUITE_P(
    Table, NamePatternCases,
    ::testing::Values(PatternCase{"SuffixAnyCase", "*.txt", "A.TXT", true},
                      PatternCase{"SuffixMustEnd", "*.txt", "a.txt.bak", false},
                      PatternCase{"SuffixNeedsItsDot", "*.txt", "atxt", false},
                      PatternCase{"SuffixAlone", "*.txt", ".txt", true},
                      PatternCase{"PatternInCapitals", "*.MP3", "song.mp3", true},
                      PatternCase{"NotUtf8Name", "*.lrc", "\xff\xfe.LRC", true},
                      PatternCase{"WholeName", "notes.txt", "NOTES.TXT", true},
                      PatternCase{"WholeNameOnly", "notes.txt", "my notes.txt", false},
                      PatternCase{"QuestionMarkOneByte", "a?c.txt", "abc.txt", true},
                      PatternCase{"QuestionMarkOneCharacter", "a?c.txt", "a\xe4\xb8\xad" "c.txt", true},
                      PatternCase{"QuestionMarkNotTwo", "a?c.txt", "abbc.txt", false},
                      PatternCase{"StarsBacktrack", "a*b*c", "aXbYbZc", true},
                      PatternCase{"StarsFail", "a*b*c", "aXbY", false},
                      PatternCase{"StarDotStarTakesAll", "*.*", "README", true},
                      PatternCase{"NonAsciiIsExact", "*\xc3\x84.txt", "x\xc3\xa4.txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
