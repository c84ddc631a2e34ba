#include "BatchRun.h"

#include "FileFailure.h"
#include "RecordingFeedback.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// The files go with the closing status to the status line, whatever command ran the batch;
// a batch without failures or remarks hands nothing over.
TEST(BatchRun, HandsItsFailuresOverWithTheClosingStatus) {
    for (const bool own : {false, true}) {
        test::RecordingFeedback feedback;
        RunTracker tracker;
        {
            BatchRun run(feedback, tracker);
            run.fail("/a", ENOSPC);
            run.warn("/b", kDoneButChangedMeanwhile);
            run.fail("/c", EACCES);
            if (own)
                run.finish("更名结束！0个文件成功，2个文件失败！");
            else
                run.report("done");
        }
        EXPECT_EQ(feedback.lastStatus(), own ? "更名结束！0个文件成功，2个文件失败！" : "done2个文件失败！");
        ASSERT_EQ(feedback.handedOver.failures.size(), 2u);
        EXPECT_EQ(feedback.handedOver.failures[1].path, "/c");
        EXPECT_EQ(feedback.handedOver.failures[1].error, EACCES);
        ASSERT_EQ(feedback.handedOver.warnings.size(), 1u);
        EXPECT_EQ(feedback.handedOver.warnings[0].path, "/b");
    }
    test::RecordingFeedback feedback;
    RunTracker tracker;
    {
        BatchRun run(feedback, tracker);
        run.report("done");
    }
    EXPECT_TRUE(feedback.handedOver.empty());
}

// A file done with a remark is not counted as failed: the closing text counts failures only,
// and the details list the remarks after the failures, marked as such.
TEST(BatchRun, RemarksAreListedAfterFailuresAndNotCounted) {
    struct Case {
        std::vector<FileFailure> failures, remarks;
        std::string status;
        std::string details;  // empty: none shown
    };
    const Case cases[] = {
        {{}, {}, "done", ""},
        {{}, {{"/a", kDoneButChangedMeanwhile}}, "done", "提醒（已完成）：\n/a：已加入，但文件同时被其他程序改动"},
        {{{"/b", ENOSPC}},
         {{"/a", kDoneButChangedMeanwhile}},
         "done1个文件失败！",
         "失败的文件：\n/b：磁盘空间不足\n提醒（已完成）：\n/a：已加入，但文件同时被其他程序改动"},
    };
    for (const Case& c : cases) {
        test::RecordingFeedback feedback;
        RunTracker tracker;
        {
            BatchRun run(feedback, tracker);
            for (const FileFailure& f : c.failures) run.fail(f.path, f.error);
            for (const FileFailure& r : c.remarks) run.warn(r.path, r.error);
            EXPECT_EQ(run.failureCount(), static_cast<int>(c.failures.size()));
            run.report("done");
        }
        std::vector<std::string> expected = {"status:" + c.status};
        if (!c.details.empty()) expected.push_back("details:" + c.details);
        EXPECT_EQ(feedback.calls, expected);
    }
}

}  // namespace
}  // namespace quorvel
