#include "FakeInsertControls.h"
#include "FitCases.h"
#include "Insertion.h"
#include "InsertBytes.h"
#include "RecordingFeedback.h"
#include "TempDir.h"
#include "TickCommands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using test::readFile;
using test::TempDir;
using test::writeFile;

const std::string kStarted = "status:正在执行操作，请稍候……此过程可能会用是较长，请耐心等待。";
const std::string kDone = "status:加入完成！";

// A list of files in a temp dir, each holding its own name, and a batch over them.
class Batch : public ::testing::Test {
public:
    Batch() {
        insertion.showCaption = [this](const std::string& c) { caption = c; };
    }

    // Adds an entry for a file holding its name; ticked unless told otherwise.
    std::string add(const std::string& name, bool ticked = true) {
        const std::string path = dir / name;
        if (!test::exists(path)) writeFile(path, name);
        list.append(path);
        list.setChecked(list.count() - 1, ticked);
        return path;
    }
    std::string content(const std::string& name) const { return readFile(dir / name); }
    // Runs action inside the pumpEvents call with this 1-based number.
    void atPump(int number, std::function<void()> action) {
        feedback.onPump = [this, number, action = std::move(action)] {
            if (feedback.pumps == number) action();
        };
    }

    TempDir dir;
    FileList list;
    test::RecordingFeedback feedback;
    test::FakeInsertControls controls;
    std::string caption = kAddCaption;  // 按钮1's
    Insertion insertion{list, feedback, controls};
};

TEST_F(Batch, InsertsIntoTickedFilesOnlyAndReportsInOrder) {
    for (const bool front : {true, false}) {
        SCOPED_TRACE(front);
        list.clear();
        feedback.calls.clear();
        feedback.pumps = 0;
        const std::string a = front ? "a" : "a2", b = front ? "b" : "b2", c = front ? "c" : "c2";
        add(a);
        add(b, false);
        add(c);
        controls.text = "L1\nL2";
        controls.front = front;
        std::vector<std::string> captions;
        feedback.onPump = [&] { captions.push_back(caption); };

        insertion.startOrCancel();

        EXPECT_EQ(content(a), front ? "L1\nL2" + a : a + "L1\nL2");
        EXPECT_EQ(content(b), b);
        EXPECT_EQ(content(c), front ? "L1\nL2" + c : c + "L1\nL2");
        EXPECT_THAT(feedback.calls, ElementsAre("show:2", kStarted, "step", "step", kDone, "hide"));
        // Once per turn and once after each open.
        EXPECT_EQ(feedback.pumps, 3 + 2);
        EXPECT_THAT(captions, ::testing::Each(std::string(kCancelCaption)));
        EXPECT_EQ(caption, kAddCaption);
        EXPECT_FALSE(insertion.inProgress());
        EXPECT_EQ(insertion.lastFailures(), 0);
        EXPECT_FALSE(insertion.lastCancelled());
    }
}

TEST_F(Batch, NothingTickedOnlySaysSo) {
    add("a", false);
    insertion.startOrCancel();
    EXPECT_THAT(feedback.calls, ElementsAre("status:用户没有选中任何文件！"));
    EXPECT_EQ(feedback.pumps, 0);
    EXPECT_EQ(caption, kAddCaption);
    EXPECT_EQ(content("a"), "a");
}

TEST_F(Batch, EmptyTextCountsEveryOpenedFileAndChangesNone) {
    add("a");
    add("b");
    controls.text = "";
    insertion.startOrCancel();
    EXPECT_EQ(content("a"), "a");
    EXPECT_EQ(content("b"), "b");
    EXPECT_THAT(feedback.calls, ElementsAre("show:2", kStarted, "step", "step", kDone, "hide"));
}

// Pump 4 is the one after the second file was opened: that file is in hand.
TEST_F(Batch, CancelWhileTheSecondOfFiveIsInHand) {
    struct Case {
        const char* name;
        std::function<void(Batch&)> press;
    };
    const Case cases[] = {
        {"one press", [](Batch& t) { t.insertion.startOrCancel(); }},
        {"two quick presses",
         [](Batch& t) {
             t.insertion.startOrCancel();
             t.insertion.startOrCancel();
         }},
        {"press after unticking everything",
         [](Batch& t) {
             TickCommands(t.list, t.feedback).setAll(false);
             t.insertion.startOrCancel();
         }},
        // A run asked for while one is in progress starts nothing.
        {"run then cancel",
         [](Batch& t) {
             t.insertion.run();
             t.insertion.cancel();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.clear();
        feedback.calls.clear();
        feedback.pumps = 0;
        const std::string prefix = std::to_string(&c - cases);
        for (int i = 1; i <= 5; ++i) add(prefix + "-" + std::to_string(i));
        controls.text = "T";
        bool cancellingLooksIdle = false;
        atPump(4, [&] {
            c.press(*this);
            cancellingLooksIdle = caption == kAddCaption && insertion.inProgress();
        });

        insertion.startOrCancel();

        EXPECT_TRUE(cancellingLooksIdle);
        EXPECT_EQ(content(prefix + "-1"), "T" + prefix + "-1");
        EXPECT_EQ(content(prefix + "-2"), "T" + prefix + "-2");
        for (int i = 3; i <= 5; ++i) EXPECT_EQ(content(prefix + "-" + std::to_string(i)), prefix + "-" + std::to_string(i));
        EXPECT_THAT(feedback.calls, ElementsAre("show:5", kStarted, "step", "step", kDone, "hide"));
        EXPECT_EQ(caption, kAddCaption);
        EXPECT_FALSE(insertion.inProgress());
        EXPECT_TRUE(insertion.lastCancelled());
    }
}

// A close request (a closing window, a stop signal in the terminal) stops the batch as a
// cancel does, and the program ends once it has returned.
TEST_F(Batch, ACloseRequestStopsAfterTheFileInHand) {
    for (int i = 1; i <= 3; ++i) add(std::to_string(i));
    controls.text = "T";
    RunTracker runs;
    Insertion shared(list, feedback, controls, runs);
    int ended = 0;
    runs.setEndProgram([&] { ++ended; });
    atPump(2, [&] {
        EXPECT_TRUE(runs.requestClose());
        EXPECT_EQ(ended, 0);
    });
    shared.run();
    EXPECT_EQ(content("1"), "T1");
    EXPECT_EQ(content("2"), "2");
    EXPECT_TRUE(shared.lastCancelled());
    EXPECT_EQ(ended, 1);
    EXPECT_THAT(feedback.calls, ElementsAre("show:3", kStarted, "step", kDone, "hide"));
    shared.cancel();  // nothing in progress: nothing happens
    EXPECT_FALSE(shared.inProgress());
}

TEST_F(Batch, APressAfterACancelledBatchStartsANewOne) {
    add("a");
    add("b");
    controls.text = "T";
    atPump(1, [&] { insertion.startOrCancel(); });
    insertion.startOrCancel();
    EXPECT_EQ(content("a"), "a");
    EXPECT_EQ(feedback.count("show:2"), 1);

    feedback.onPump = nullptr;
    insertion.startOrCancel();
    EXPECT_EQ(content("a"), "Ta");
    EXPECT_EQ(content("b"), "Tb");
    EXPECT_EQ(feedback.count("show:2"), 2);
    EXPECT_FALSE(insertion.lastCancelled());
}

TEST_F(Batch, ListClearedMidRunEndsNormally) {
    add("a");
    add("b");
    add("c");
    controls.text = "T";
    atPump(2, [&] { list.clear(); });  // after the first file was opened
    insertion.startOrCancel();
    EXPECT_EQ(content("a"), "Ta");
    EXPECT_EQ(content("b"), "b");
    EXPECT_EQ(content("c"), "c");
    EXPECT_THAT(feedback.calls, ElementsAre("show:3", kStarted, "step", kDone, "hide"));
    EXPECT_FALSE(insertion.lastCancelled());
}

TEST_F(Batch, EntryTickedAheadIsVisitedAndTheCounterPassesN) {
    add("a");
    add("b");
    add("c");
    add("d", false);
    writeFile(dir / "late", "late");
    controls.text = "T";
    atPump(1, [&] {
        list.setChecked(3, true);
        // Beyond the range fixed at the start: not visited, though ticked.
        list.append(dir / "late");
        list.setChecked(4, true);
    });
    insertion.startOrCancel();
    EXPECT_EQ(content("d"), "Td");
    EXPECT_EQ(content("late"), "late");
    EXPECT_THAT(feedback.calls, ElementsAre("show:3", kStarted, "step", "step", "step", "step", kDone, "hide"));
}

TEST_F(Batch, SamePathTwiceGetsTheTextTwice) {
    add("a");
    add("a");
    controls.text = "T";
    insertion.startOrCancel();
    EXPECT_EQ(content("a"), "TTa");
}

TEST_F(Batch, FilesThatCannotBeOpenedAreCountedAsFailedAndNotCreated) {
    add("a");
    list.append(dir / "missing");
    list.setChecked(1, true);
    add("c");
    controls.text = "T";
    insertion.startOrCancel();
    EXPECT_EQ(content("a"), "Ta");
    EXPECT_EQ(content("c"), "Tc");
    EXPECT_FALSE(test::exists(dir / "missing"));
    // The pump after the failed open still happens: 3 turns, 3 opens.
    EXPECT_EQ(feedback.pumps, 6);
    EXPECT_THAT(feedback.calls, ElementsAre("show:3", kStarted, "step", "step", "status:加入完成！1个文件失败！",
                                            "details:失败的文件：\n" + dir / "missing" + "：文件不存在", "hide"));
    EXPECT_EQ(insertion.lastFailures(), 1);
    ASSERT_EQ(insertion.lastFailureList().size(), 1u);
    EXPECT_EQ(insertion.lastFailureList()[0].path, dir / "missing");
    EXPECT_EQ(insertion.lastFailureList()[0].error, ENOENT);
}

TEST_F(Batch, NonRegularEntriesAreFailures) {
    const std::string folder = dir / "folder";
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {folder, fifo, std::string("/dev/null"), std::string()}) {
        list.append(path);
        list.setChecked(list.count() - 1, true);
    }
    insertion.startOrCancel();
    EXPECT_THAT(feedback.calls, ElementsAre("show:4", kStarted, "status:加入完成！4个文件失败！",
                                            "details:失败的文件：\n" + folder + "：是文件夹\n" + fifo +
                                                "：不是普通文件\n/dev/null：不是普通文件\n：文件不存在",
                                            "hide"));
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Text and placement are read after each file is opened: a change made while the second
// file is in hand already applies to it.
TEST_F(Batch, TextAndPlacementChangedMidRunApplyFromTheNextInsertion) {
    add("a");
    add("b");
    add("c");
    controls.text = "OLD";
    atPump(4, [&] {
        controls.text = "NEW";
        controls.front = false;
    });
    insertion.startOrCancel();
    EXPECT_EQ(content("a"), "OLDa");
    EXPECT_EQ(content("b"), "bNEW");
    EXPECT_EQ(content("c"), "cNEW");
}

// An opened file whose insertion fails still moves the counter, and is named with its
// reason; the next batch starts with an empty list.
TEST_F(Batch, FailedInsertionIsCountedAndNamed) {
    add("a");
    const std::string big = dir / "big";
    writeFile(big, std::string(999'990, 'x'));
    list.append(big);
    list.setChecked(1, true);
    controls.text = std::string(100, 'T');
    const int status = test::exitStatusInChild([&] {
        ignoreFileSizeLimitSignal();
        // Binds the growth of big, not the journal's writes.
        const rlimit rl{1'000'000, 1'000'000};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 100;
        insertion.startOrCancel();
        const std::vector<std::string> expected = {"show:2", kStarted, "step", "step",
                                                   "status:加入完成！1个文件失败！",
                                                   "details:失败的文件：\n" + big + "：文件太大", "hide"};
        if (feedback.calls != expected) return 1;
        const auto& failures = insertion.lastFailureList();
        if (failures.size() != 1 || failures[0].path != big || failures[0].error != EFBIG) return 2;
        list.setChecked(1, false);
        insertion.startOrCancel();
        return insertion.lastFailureList().empty() ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(readFile(big) == std::string(999'990, 'x'));
}

// The fitting switch and the legacy code page are read from the controls: a Big5 file that
// cannot hold simplified characters fails untouched and is named; turned off, every file
// gets the typed bytes.
TEST_F(Batch, TheFileEncodingSettingsComeFromTheControls) {
    const std::string big5 = test::inCode("CP950", "[ti:月亮代表我的心]\r\n");
    const std::string tw = add("tw.lrc");
    writeFile(tw, big5);
    const std::string cn = add("cn.lrc");
    writeFile(cn, "[ti:月亮]\r\n");
    controls.text = "[by:邓丽君]\n";
    controls.legacy = charset::LegacyCodePage::Big5;
    insertion.startOrCancel();
    EXPECT_THAT(feedback.calls, ElementsAre("show:2", kStarted, "step", "step", "status:加入完成！1个文件失败！",
                                            "details:失败的文件：\n" + tw + "：文本无法用此文件的编码表示", "hide"));
    EXPECT_EQ(readFile(tw), big5);
    EXPECT_EQ(readFile(cn), "[by:邓丽君]\r\n[ti:月亮]\r\n");

    controls.fit = false;
    insertion.startOrCancel();
    EXPECT_EQ(insertion.lastFailures(), 0);
    EXPECT_EQ(readFile(tw), "[by:邓丽君]\n" + big5);
    EXPECT_EQ(readFile(cn), "[by:邓丽君]\n[by:邓丽君]\r\n[ti:月亮]\r\n");
}

}  // namespace
}  // namespace quorvel
