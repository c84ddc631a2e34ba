/*
 * Checks FileList, a gap buffer of texts with ticks, a current index and observers. The tests
 * cover exact appends, out-of-range indices that read empty and change nothing, and removals that
 * move ticks and the current index with their entries. They also cover observer events, and a
 * seeded random run compared step by step with a plain vector. The file also checks the numbered
 * current-entry status text and the order in which the selection command group is switched.
 */
#include "FileList.h"
#include "ListTexts.h"
#include "RecordingFeedback.h"
#include "RecordingSelection.h"
#include "SelectionCommands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

FileList listOf(std::initializer_list<const char*> texts) {
    FileList list;
    for (const char* t : texts) list.append(t);
    return list;
}

using test::textsOf;

TEST(FileList, AppendKeepsTextsExactlyAndDuplicatesUnticked) {
    // Raw bytes that are not valid UTF-8 must come back unchanged.
    const std::string raw = std::string("/tmp/\xff\xfe name.TXT");
    FileList list = listOf({"a.txt", "a.txt", "./rel/../x.doc"});
    list.append(raw);
    EXPECT_THAT(textsOf(list), ::testing::ElementsAre("a.txt", "a.txt", "./rel/../x.doc", raw));
    for (int i = 0; i < list.count(); ++i) EXPECT_FALSE(list.isChecked(i)) << i;
    EXPECT_EQ(list.checkedCount(), 0);
}

TEST(FileList, IndicesOutsideTheRangeReadEmptyAndChangeNothing) {
    FileList list = listOf({"a", "b"});
    list.setChecked(1, true);
    // -1 and 2 lie just outside a two-entry list; -1000 and 1000 lie far outside it. Each must
    // leave the texts and the single tick as they were.
    for (int bad : {-1, 2, 1000, -1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(list.textAt(bad), "");
        EXPECT_FALSE(list.isChecked(bad));
        list.setTextAt(bad, "x");
        list.setChecked(bad, true);
        list.removeAt(bad);
        EXPECT_THAT(textsOf(list), ::testing::ElementsAre("a", "b"));
        EXPECT_EQ(list.checkedCount(), 1);
    }
}

TEST(FileList, RemoveClosesTheGapAndKeepsTicksWithTheirEntries) {
    FileList list = listOf({"a", "b", "c"});
    list.setChecked(2, true);
    // Removing index 0 shifts c from 2 to 1, and its tick moves with it.
    list.removeAt(0);
    EXPECT_THAT(textsOf(list), ::testing::ElementsAre("b", "c"));
    EXPECT_FALSE(list.isChecked(0));
    EXPECT_TRUE(list.isChecked(1));
    list.setTextAt(1, "renamed");
    EXPECT_EQ(list.textAt(1), "renamed");
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.checkedCount(), 0);
}

TEST(FileList, CurrentEntryFollowsRemovalsAndClear) {
    struct Case {
        int current;
        int removed;
        int expected;
    };
    // Cases: current 2 minus a removal at 0 gives 1. Removing the current entry gives -1. A
    // removal after it leaves it at 0. No current entry stays -1.
    for (const Case& c : std::vector<Case>{{2, 0, 1}, {1, 1, -1}, {0, 2, 0}, {-1, 0, -1}}) {
        FileList list = listOf({"a", "b", "c"});
        list.setCurrentIndex(c.current);
        list.removeAt(c.removed);
        EXPECT_EQ(list.currentIndex(), c.expected) << c.current << " " << c.removed;
    }
    FileList list = listOf({"a"});
    // An index past the end is not kept; the current index reads -1.
    list.setCurrentIndex(5);
    EXPECT_EQ(list.currentIndex(), -1);
    list.setCurrentIndex(0);
    list.clear();
    EXPECT_EQ(list.currentIndex(), -1);
}

TEST(FileList, CurrentEntryStatusNumbersFromOne) {
    FileList list = listOf({"/a", "/b", "/home/u/a.txt"});
    test::RecordingFeedback feedback;
    list.setCurrentIndex(2);
    // The status numbers the entry from one: index 2 reads 3. followed by its text.
    EXPECT_EQ(currentEntryStatus(list, feedback), "3./home/u/a.txt");
    list.setCurrentIndex(0);
    EXPECT_EQ(currentEntryStatus(list, feedback), "1./a");
}

struct RecordingObserver : FileListObserver {
    std::vector<std::string> events;
    void entriesAppended(int first, int last) override {
        events.push_back("append " + std::to_string(first) + "-" + std::to_string(last));
    }
    void entryRemoved(int index) override { events.push_back("remove " + std::to_string(index)); }
    void entriesRemoved() override { events.push_back("removed many"); }
    void entryChanged(int index) override { events.push_back("change " + std::to_string(index)); }
};

TEST(FileList, EveryObserverHearsOnlyRealChanges) {
    RecordingObserver first, second;
    FileList list;
    list.addObserver(&first);
    list.addObserver(&second);
    list.append("a");
    list.append("b");
    list.setChecked(1, true);
    list.setChecked(7, true);
    list.setTextAt(0, "z");
    list.removeAt(9);
    list.removeAt(0);
    // The out-of-range setChecked and removeAt sent no event, and neither does this flag list that
    // removes nothing. The next call removes the last entry, and clear then sends removed many
    // even on the empty list.
    list.removeFlagged({false});
    list.removeFlagged({true});
    list.clear();
    const auto expected = ::testing::ElementsAre("append 0-0", "append 1-1", "change 1", "change 0", "remove 0",
                                                 "removed many", "removed many");
    EXPECT_THAT(first.events, expected);
    EXPECT_THAT(second.events, expected);
    list.removeObserver(&second);
    list.append("c");
    // After removal only first hears the append to the emptied list.
    EXPECT_EQ(first.events.back(), "append 0-0");
    EXPECT_EQ(second.events.back(), "removed many");
}

// The gap buffer against a plain vector under a random mix of every operation, with the
// removal walks the commands make (from the end down) among them.
TEST(FileList, BehavesLikeAPlainVectorUnderRandomOperations) {
    struct Ref {
        std::string text;
        bool checked;
    };
    // A fixed seed makes any failing round and step reproducible.
    std::mt19937 random(20261213);
    for (int round = 0; round < 50; ++round) {
        FileList list;
        std::vector<Ref> ref;
        for (int step = 0; step < 400; ++step) {
            const int n = static_cast<int>(ref.size());
            // i runs from -1 to n, so each draw can fall one outside either end. On an empty list
            // it is 0, which is also invalid, so the invalid-index paths are exercised throughout.
            const int i = n == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n + 2)) - 1;
            const bool valid = i >= 0 && i < n;
            // Appends take two of the eight cases, so the list tends to grow.
            switch (random() % 8) {
            case 0:
            case 1: {
                const std::string t = "t" + std::to_string(random() % 50);
                list.append(t);
                ref.push_back({t, false});
                break;
            }
            case 2:
                list.removeAt(i);
                if (valid) ref.erase(ref.begin() + i);
                break;
            case 3:
                list.setChecked(i, true);
                if (valid) ref[static_cast<std::size_t>(i)].checked = true;
                break;
            case 4:
                list.setTextAt(i, "s" + std::to_string(step));
                if (valid) ref[static_cast<std::size_t>(i)].text = "s" + std::to_string(step);
                break;
            case 5:  // remove every ticked entry from the end down
                // Walking down from the end keeps the indices not yet visited unchanged by each
                // removal.
                for (int k = n - 1; k >= 0; --k)
                    if (list.isChecked(k)) list.removeAt(k);
                std::erase_if(ref, [](const Ref& r) { return r.checked; });
                break;
            case 6: {
                std::vector<bool> flags(static_cast<std::size_t>(n));
                for (int k = 0; k < n; ++k) flags[static_cast<std::size_t>(k)] = random() % 3 == 0;
                list.removeFlagged(flags);
                std::vector<Ref> kept;
                for (int k = 0; k < n; ++k)
                    if (!flags[static_cast<std::size_t>(k)]) kept.push_back(ref[static_cast<std::size_t>(k)]);
                ref = kept;
                break;
            }
            case 7:
                // clear is drawn rarely, so lists usually grow long before being emptied.
                if (random() % 10 == 0) {
                    list.clear();
                    ref.clear();
                }
                break;
            }
            ASSERT_EQ(list.count(), static_cast<int>(ref.size()));
            int ticked = 0;
            for (int k = 0; k < list.count(); ++k) {
                ASSERT_EQ(list.textAt(k), ref[static_cast<std::size_t>(k)].text) << "round " << round << " step " << step;
                ASSERT_EQ(list.isChecked(k), ref[static_cast<std::size_t>(k)].checked);
                ticked += ref[static_cast<std::size_t>(k)].checked ? 1 : 0;
            }
            // The cached checkedCount must agree with a recount after every step.
            ASSERT_EQ(list.checkedCount(), ticked);
        }
    }
}

TEST(FileList, TheHighlightFollowsItsEntryThroughABulkRemoval) {
    FileList list = listOf({"a", "b", "c"});
    list.setCurrentIndex(2);
    // Removing a shifts c from 2 to 0, and the highlight goes with it.
    list.removeFlagged({true, false, false});
    EXPECT_EQ(list.textAt(list.currentIndex()), "c");
    // The list is now b, c; removing c, the highlighted entry, leaves no current entry.
    list.removeFlagged({false, true});
    EXPECT_EQ(list.currentIndex(), -1);
}

TEST(SelectionCommands, SetEveryMemberInOrderWithTheHintMovingTheOtherWay) {
    test::RecordingSelection controls;
    enableSelectionCommands(controls);
    EXPECT_EQ(controls.calls, test::groupSwitched(true));
    controls.calls.clear();
    disableSelectionCommands(controls);
    EXPECT_EQ(controls.calls, test::groupSwitched(false));
    // Every member once; the hint is the one that is shown, not enabled.
    EXPECT_EQ(controls.calls.size(), 13u);
    EXPECT_EQ(std::count(controls.calls.begin(), controls.calls.end(), "hint shown"), 1);
}

}  // namespace
}  // namespace quorvel
