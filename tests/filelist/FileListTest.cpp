#include "FileList.h"
#include "SelectionCommands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

FileList listOf(std::initializer_list<const char*> texts) {
    FileList list;
    for (const char* t : texts) list.append(t);
    return list;
}

std::vector<std::string> textsOf(const FileList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.textAt(i));
    return out;
}

TEST(FileList, AppendKeepsTextsExactlyAndDuplicatesUnticked) {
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
    for (const Case& c : std::vector<Case>{{2, 0, 1}, {1, 1, -1}, {0, 2, 0}, {-1, 0, -1}}) {
        FileList list = listOf({"a", "b", "c"});
        list.setCurrentIndex(c.current);
        list.removeAt(c.removed);
        EXPECT_EQ(list.currentIndex(), c.expected) << c.current << " " << c.removed;
    }
    FileList list = listOf({"a"});
    list.setCurrentIndex(5);
    EXPECT_EQ(list.currentIndex(), -1);
    list.setCurrentIndex(0);
    list.clear();
    EXPECT_EQ(list.currentIndex(), -1);
}

TEST(FileList, CurrentEntryStatusNumbersFromOne) {
    FileList list = listOf({"/a", "/b", "/home/u/a.txt"});
    list.setCurrentIndex(2);
    EXPECT_EQ(currentEntryStatus(list), "3./home/u/a.txt");
    list.setCurrentIndex(0);
    EXPECT_EQ(currentEntryStatus(list), "1./a");
}

TEST(FileList, SelectAllCopiesTheBoxStateIntoEveryEntry) {
    FileList empty;
    setAllChecked(empty, true);
    EXPECT_EQ(empty.count(), 0);

    FileList list = listOf({"a", "b", "c"});
    list.setChecked(1, true);
    setAllChecked(list, true);
    EXPECT_EQ(list.checkedCount(), 3);
    setAllChecked(list, false);
    EXPECT_EQ(list.checkedCount(), 0);
}

struct RecordingObserver : FileListObserver {
    std::vector<std::string> events;
    void entriesAppended(int first, int last) override {
        events.push_back("append " + std::to_string(first) + "-" + std::to_string(last));
    }
    void entryRemoved(int index) override { events.push_back("remove " + std::to_string(index)); }
    void listCleared() override { events.push_back("clear"); }
    void entryChanged(int index) override { events.push_back("change " + std::to_string(index)); }
};

TEST(FileList, ObserverHearsOnlyRealChanges) {
    RecordingObserver observer;
    FileList list;
    list.setObserver(&observer);
    list.append("a");
    list.append("b");
    list.setChecked(1, true);
    list.setChecked(7, true);
    list.setTextAt(0, "z");
    list.removeAt(9);
    list.removeAt(0);
    list.clear();
    EXPECT_THAT(observer.events, ::testing::ElementsAre("append 0-0", "append 1-1", "change 1", "change 0",
                                                        "remove 0", "clear"));
}

struct RecordingControls : SelectionControls {
    std::vector<std::string> calls;
    void setCommandEnabled(SelectionMember m, bool enabled) override {
        calls.push_back(std::to_string(static_cast<int>(m)) + (enabled ? "+" : "-"));
    }
    void setDropHintVisible(bool visible) override { calls.push_back(visible ? "hint shown" : "hint hidden"); }
};

TEST(SelectionCommands, SetEveryMemberInOrderWithTheHintMovingTheOtherWay) {
    RecordingControls controls;
    enableSelectionCommands(controls);
    EXPECT_THAT(controls.calls, ::testing::ElementsAre("0+", "1+", "2+", "3+", "4+", "5+", "6+", "7+", "8+",
                                                       "hint hidden", "10+", "11+", "12+"));
    controls.calls.clear();
    disableSelectionCommands(controls);
    EXPECT_THAT(controls.calls, ::testing::ElementsAre("0-", "1-", "2-", "3-", "4-", "5-", "6-", "7-", "8-",
                                                       "hint shown", "10-", "11-", "12-"));
}

}  // namespace
}  // namespace quorvel
