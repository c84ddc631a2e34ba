#include "FailureList.h"
#include "ListTexts.h"
#include "RecordingFeedback.h"
#include "TickCommands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;

// Entries named after their texts; "+" at the end of a name ticks the entry.
void fill(FileList& list, const std::vector<std::string>& names) {
    for (std::string name : names) {
        const bool ticked = name.ends_with('+');
        if (ticked) name.pop_back();
        list.append(name);
        list.setChecked(list.count() - 1, ticked);
    }
}

// "只选中这些文件": the failed entries still listed end up ticked, every other one unticked.
TEST(TickOnly, TicksTheNamedEntriesAndUnticksTheRest) {
    struct Case {
        const char* name;
        std::vector<std::string> before;   // the list when the user asks
        std::vector<std::string> paths;    // the failed files
        std::vector<std::string> after;
        int ticked;
    };
    const Case cases[] = {
        {"others unticked", {"/a+", "/b", "/c+"}, {"/b"}, {"/a", "/b+", "/c"}, 1},
        {"gone from the list", {"/a", "/c"}, {"/b", "/c"}, {"/a", "/c+"}, 1},
        {"none still listed", {"/a+", "/b+"}, {"/z"}, {"/a", "/b"}, 0},
        {"empty list", {}, {"/a"}, {}, 0},
        {"nothing failed", {"/a+"}, {}, {"/a"}, 0},
        // Listed twice, failed once: the first of the two, as a later one may be a copy added since.
        {"listed twice, failed once", {"/a", "/b", "/a+"}, {"/a"}, {"/a+", "/b", "/a"}, 1},
        {"listed twice, failed twice", {"/a", "/a"}, {"/a", "/a"}, {"/a+", "/a+"}, 2},
        {"failed twice, listed once", {"/a"}, {"/a", "/a"}, {"/a+"}, 1},
        {"appended since behind the failed one", {"/x", "/a", "/y+", "/a+"}, {"/a"}, {"/x", "/a+", "/y", "/a"}, 1},
        // The failed entry was removed and the file added again: that entry is the file now.
        {"appended since, the failed one gone", {"/x", "/a"}, {"/a"}, {"/x", "/a+"}, 1},
        {"exact bytes", {"/m/a.txt", "/m/A.TXT", "/m/a.txt ", "/m/\xC4\xE3.txt"}, {"/m/a.txt", "/m/\xC4\xE3.txt"},
         {"/m/a.txt+", "/m/A.TXT", "/m/a.txt ", "/m/\xC4\xE3.txt+"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileList list;
        fill(list, c.before);
        test::RecordingFeedback feedback;
        EXPECT_EQ(TickCommands(list, feedback).tickOnly(c.paths), c.ticked);
        EXPECT_EQ(test::textsOf(list, true), c.after);
    }
}

// Paths as feedback shows them (here: upper case), reasons, and the mark on files done with
// a remark; only the failed ones are ticked again.
TEST(FailureList, LinesTextAndPathsOfABatch) {
    class ShoutingFeedback : public test::RecordingFeedback {
        std::string displayPath(const std::string& path) override {
            std::string shown = path;
            for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return shown;
        }
    } feedback;
    const BatchFailures batch{{{"/d/a", ENOENT}, {"/d/b", EISDIR}}, {{"/d/c", kDoneButChangedMeanwhile}}};
    const std::vector<FailureLine> lines = failureLines(batch, feedback);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[1].warning);
    EXPECT_TRUE(lines[2].warning);
    EXPECT_EQ(failureListText(lines), "/D/A\t文件不存在\n/D/B\t是文件夹\n/D/C\t提醒（已完成）：已加入，但文件同时被其他程序改动\n");
    EXPECT_THAT(failedPaths(batch), ElementsAre("/d/a", "/d/b"));
    EXPECT_EQ(failureListText({}), "");
}

}  // namespace
}  // namespace quorvel
