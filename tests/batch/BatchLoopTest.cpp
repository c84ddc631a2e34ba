#include "BatchLoop.h"

#include "FileFailure.h"
#include "RecordingFeedback.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

// A batch command as a new one is written: its spec, the before-images it declares, and its
// per-file step (here: each ticked entry visited, recorded as deleted; "bad" fails).
class FakeCommand {
public:
    FakeCommand(FileList& list, FeedbackPort& feedback, RunTracker& tracker, History* history)
        : list_(list), feedback_(feedback), tracker_(tracker), history_(history) {}

    BatchSpec spec{.kind = BatchKind::Delete, .started = "正在处理"};
    std::uint64_t imageBytes = 0;
    std::function<void(BatchLoop&, int index)> during;
    std::vector<std::string> visited;

    void run() {
        BatchLoop loop(feedback_, tracker_, spec, history_);
        if (!loop.anyTicked(list_) || !loop.declareBeforeImages(imageBytes)) return;
        loop.open(list_.checkedCount());
        loop.forEachTicked(list_, [&](int i) {
            const std::string path = list_.textAt(i);
            visited.push_back(path);
            if (during) during(loop, i);
            if (path == "bad") {
                loop.run().fail(path, EACCES);
            } else if (HistoryBatch* record = loop.record()) {
                record->deletedForGood(path);
            }
            return true;
        });
        loop.close("处理完成！");
        stopped = loop.stopped();
    }
    bool stopped = false;

private:
    FileList& list_;
    FeedbackPort& feedback_;
    RunTracker& tracker_;
    History* history_;
};

class Loop : public ::testing::Test {
public:
    Loop() {
        for (const char* text : {"a", "unticked", "bad", "c"}) {
            list.append(text);
            list.setChecked(list.count() - 1, std::string(text) != "unticked");
        }
    }
    // The batches recorded, newest first, with their files.
    std::vector<std::uint64_t> recorded() const {
        std::vector<std::uint64_t> out;
        for (const BatchSummary& b : history.list().batches) out.push_back(b.files);
        return out;
    }

    test::TempDir dir;
    History history{dir / "state"};
    FileList list;
    test::RecordingFeedback feedback;
    RunTracker tracker;
    FakeCommand command{list, feedback, tracker, &history};
};

// The loop does for every command what the command does not: the progress and status in the
// command's order, one turn per ticked entry after the pump, the failures in the closing status,
// the record.
TEST_F(Loop, ACommandIsItsStepOverTheTickedEntries) {
    struct Order {
        bool statusFirst, hideFirst;
        std::vector<std::string> calls;
    };
    const std::string done = "status:处理完成！1个文件失败！";
    const Order orders[] = {
        {false, false, {"show:3", "status:正在处理", "step", "step", "step", done, "details:", "hide"}},
        {true, true, {"status:正在处理", "show:3", "step", "step", "step", "hide", done, "details:"}},
    };
    for (const Order& order : orders) {
        feedback = test::RecordingFeedback();
        command.visited.clear();
        command.spec.statusFirst = order.statusFirst;
        command.spec.hideFirst = order.hideFirst;
        command.run();
        EXPECT_THAT(command.visited, ElementsAre("a", "bad", "c"));
        ASSERT_EQ(feedback.calls.size(), order.calls.size());
        for (std::size_t i = 0; i < order.calls.size(); ++i)
            EXPECT_TRUE(feedback.calls[i].starts_with(order.calls[i])) << feedback.calls[i];
        EXPECT_EQ(feedback.pumps, 4);  // once per entry, ticked or not
        EXPECT_FALSE(command.stopped);
    }
    EXPECT_THAT(recorded(), ElementsAre(2, 2));

    list.setChecked(0, false), list.setChecked(2, false), list.setChecked(3, false);
    feedback = test::RecordingFeedback();
    command.run();
    EXPECT_THAT(feedback.calls, ElementsAre("status:用户没有选中任何文件！"));
    EXPECT_EQ(recorded().size(), 2u);
}

// A cancel, or the window closing, stops the batch before its next file; the closing status
// still comes, and the files done are recorded.
TEST_F(Loop, ACancelOrACloseStopsItBeforeTheNextFile) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "cancel");
        RunTracker ownTracker;
        FakeCommand stopping{list, feedback, ownTracker, &history};
        stopping.during = [&](BatchLoop& loop, int) {
            if (close)
                (void)ownTracker.requestClose();
            else
                loop.cancel();
        };
        stopping.run();
        EXPECT_THAT(stopping.visited, ElementsAre("a"));
        EXPECT_TRUE(stopping.stopped);
        EXPECT_EQ(feedback.lastStatus(), "处理完成！");
        EXPECT_EQ(recorded().front(), 1u);
    }
}

// A batch whose before-images would pass the cap is said to be not undoable before any file
// changes: the window asks, a terminal refuses unless told to run without undo. Under the cap,
// or with nowhere to record, nobody is asked.
TEST_F(Loop, BeforeImagesPastTheCapAreSaidBeforeTheBatchRuns) {
    struct Case {
        const char* name;
        std::uint64_t bytes;
        const char* capSetting;  // the state folder's undo-cap; null: none
        History::PastTheCap policy;
        bool answer;
        bool ran, recorded;
        std::vector<std::string> calls;  // before the progress shows
        std::vector<std::string> refused;
    };
    const std::string past = "这批操作要保存约 3 GiB 的撤销备份，超过了上限 2 GiB，执行后将无法撤销。";
    const std::string question = "askYesNo:无法撤销|" + past + "\n要继续吗？";
    const Case cases[] = {
        {"under the cap", 2 * GiB, nullptr, History::PastTheCap::Ask, false, true, true, {}, {}},
        {"asked, no", 3 * GiB, nullptr, History::PastTheCap::Ask, false, false, false,
         {question, "status:已取消，没有改动任何文件。"}, {}},
        {"asked, yes", 3 * GiB, nullptr, History::PastTheCap::Ask, true, true, false, {question}, {}},
        {"refused", 3 * GiB, nullptr, History::PastTheCap::Refuse, true, false, false, {"status:" + past}, {past}},
        {"told to run without undo", 3 * GiB, nullptr, History::PastTheCap::RunUnrecorded, false, true, false, {}, {}},
        {"the folder's cap", 2048, "1K", History::PastTheCap::Refuse, false, false, false,
         {"status:这批操作要保存约 2 KiB 的撤销备份，超过了上限 1 KiB，执行后将无法撤销。"},
         {"这批操作要保存约 2 KiB 的撤销备份，超过了上限 1 KiB，执行后将无法撤销。"}},
        {"no before-images kept", 1, "0", History::PastTheCap::Ask, false, false, false,
         {"askYesNo:无法撤销|这批操作要保存约 1 B 的撤销备份，超过了上限 0 B，执行后将无法撤销。\n要继续吗？",
          "status:已取消，没有改动任何文件。"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir state;
        History h{state.path()};
        if (c.capSetting != nullptr) {
            test::writeFile(state / "undo-cap", c.capSetting);
            ASSERT_EQ(::chmod((state / "undo-cap").c_str(), 0600), 0);
        }
        h.pastTheCap = c.policy;
        std::vector<std::string> refused;
        h.onRefused = [&](const std::string& text) { refused.push_back(text); };
        feedback = test::RecordingFeedback();
        feedback.yesNoAnswers.push_back(c.answer);
        FakeCommand fake{list, feedback, tracker, &h};
        fake.imageBytes = c.bytes;
        fake.run();
        EXPECT_EQ(fake.visited.size(), c.ran ? 3u : 0u);
        EXPECT_EQ(h.list().batches.size(), c.recorded ? 1u : 0u);
        std::vector<std::string> before;
        for (const std::string& call : feedback.calls) {
            if (call.starts_with("show:")) break;
            before.push_back(call);
        }
        EXPECT_EQ(before, c.calls);
        EXPECT_EQ(refused, c.refused);
    }
    // Nowhere to record: nothing to ask about.
    feedback = test::RecordingFeedback();
    FakeCommand unrecorded{list, feedback, tracker, nullptr};
    unrecorded.imageBytes = 3 * GiB;
    unrecorded.run();
    EXPECT_EQ(unrecorded.visited.size(), 3u);
    EXPECT_EQ(feedback.calls.front(), "show:3");
}

}  // namespace
}  // namespace quorvel
