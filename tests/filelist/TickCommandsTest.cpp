/*
 * Tests the commands that set the ticks of a file list. They cover copying the select-all box into
 * every entry, a find dialog that ticks the entries holding a keyword, and tickEach, which hands
 * each entry's text and tick to a rule and stores the tick it returns. A recording feedback fake
 * answers the dialogs and keeps every call for comparison.
 */
#include "TickCommands.h"

#include "ListTexts.h"
#include "RecordingFeedback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;

class Ticks : public ::testing::Test {
public:
    // Entries named after their texts; "+" at the end of a name ticks the entry.
    void fill(std::initializer_list<std::string> names) { test::appendMarked(list, names); }
    std::vector<std::string> texts() const { return test::textsOf(list, true); }

    FileList list;
    test::RecordingFeedback feedback;
    TickCommands ticks{list, feedback};
};

TEST_F(Ticks, SelectAllCopiesTheBoxStateIntoEveryEntry) {
    // On an empty list this is a no-op and must not fail.
    ticks.setAll(true);
    EXPECT_EQ(list.count(), 0);

    fill({"a", "b+", "c"});
    ticks.setAll(true);
    EXPECT_THAT(texts(), ElementsAre("a+", "b+", "c+"));
    ticks.setAll(false);
    EXPECT_THAT(texts(), ElementsAre("a", "b", "c"));
    EXPECT_THAT(feedback.calls, ::testing::IsEmpty());
}

TEST_F(Ticks, FindReplacesEveryTickWithTheMatches) {
    struct Case {
        const char* name;
        DialogAnswer answer;
        std::vector<std::string> after;
        std::string status;
    };
    // "txt" ticks a.txt but not B.TXT, so the keyword match is case-sensitive. A search that finds
    // nothing still clears every tick. A cancelled dialog or an empty keyword leaves the ticks
    // alone, and no status is expected.
    const Case cases[] = {
        {"match", {true, "txt"}, {"a.txt+", "B.TXT", "c.lrc"}, "共查找到1个项目，已将找到文件选中。"},
        {"none", {true, "zzz"}, {"a.txt", "B.TXT", "c.lrc"}, "共查找到0个项目，已将找到文件选中。"},
        {"cancelled", {false, "txt"}, {"a.txt", "B.TXT", "c.lrc+"}, ""},
        {"empty keyword", {true, ""}, {"a.txt", "B.TXT", "c.lrc+"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.clear();
        // A fresh fake each round, so calls and queued answers from the round before cannot leak
        // in.
        feedback = test::RecordingFeedback();
        fill({"a.txt", "B.TXT", "c.lrc+"});
        feedback.askTextAnswers = {c.answer};
        ticks.find();
        EXPECT_EQ(texts(), c.after);
        EXPECT_EQ(feedback.calls.front(), "askText:查找|请输入要查找的关键词：");
        EXPECT_EQ(feedback.lastStatus(), c.status);
    }
}

// What a new tick command is made of: the rule sees each entry once, in order, with its tick.
TEST_F(Ticks, EachEntryGetsTheTickItsRuleGives) {
    fill({"a+", "b", "a+", "c"});
    std::vector<std::string> seen;
    const int ticked = ticks.tickEach([&](const std::string& path, bool on) {
        seen.push_back(path + (on ? "+" : ""));
        // Worked through: a+ becomes unticked, b stays unticked, and c becomes ticked, so one
        // entry ends up ticked and that count is returned.
        return path == "a" ? !on : path == "c";
    });
    EXPECT_THAT(seen, ElementsAre("a+", "b", "a+", "c"));
    EXPECT_THAT(texts(), ElementsAre("a", "b", "a", "c+"));
    EXPECT_EQ(ticked, 1);
}

}  // namespace
}  // namespace quorvel
