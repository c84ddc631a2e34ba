#include "BatchLoop.h"
#include "NoUndoOption.h"
#include "TempDir.h"
#include "TerminalFeedback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quorvel::cli {
namespace {

using ::testing::HasSubstr;

// A terminal command whose batch keeps before-images, as a new one is written: its words, the
// option, the loop with what its before-images take; exit 0 when it ran.
int runFakeCommand(const std::vector<std::string>& words, History& history, std::FILE* err, bool& ran) {
    NoUndoOption noUndo;
    for (const std::string& word : words)
        if (!noUndo.take(word)) return 2;
    noUndo.applyTo(history, "convert", err);
    FileList list;
    list.append("a.txt");
    list.setChecked(0, true);
    TerminalFeedback feedback;
    RunTracker tracker;
    BatchLoop loop(feedback, tracker, {.kind = BatchKind::Delete, .started = "正在处理"}, &history);
    if (loop.anyTicked(list) && loop.declareBeforeImages(std::uint64_t{3} << 30)) {
        loop.open(1);
        loop.forEachTicked(list, [&](int) { return ran = true; });
        loop.close("完成！");
    }
    return noUndo.exitStatus(0);
}

// Past the cap, a terminal batch is refused with the reason and the way out (exit 2) and changes
// nothing; with --no-undo it runs and leaves no record.
TEST(NoUndoOption, PastTheCapABatchIsRefusedUnlessToldToRunWithoutUndo) {
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "--no-undo" : "without");
        test::TempDir state;
        History history{state.path()};
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        bool ran = false;
        const int status = runFakeCommand(given ? std::vector<std::string>{"--no-undo"} : std::vector<std::string>{},
                                          history, err, ran);
        std::rewind(err);
        char text[512] = {};
        const std::size_t got = std::fread(text, 1, sizeof text - 1, err);
        std::fclose(err);
        const std::string said(text, got);
        EXPECT_EQ(status, given ? 0 : 2);
        EXPECT_EQ(ran, given);
        EXPECT_TRUE(history.list().batches.empty());
        if (given)
            EXPECT_EQ(said, "");
        else
            EXPECT_EQ(said,
                      "quorvel-cli convert: 这批操作要保存约 3 GiB 的撤销备份，超过了上限 2 GiB，执行后将无法撤销。"
                      "加上 --no-undo 可以不记录撤销信息直接执行。\n");
    }
    test::TempDir state;
    History history{state.path()};
    bool ran = false;
    EXPECT_EQ(runFakeCommand({"--no-undo", "--no-undo"}, history, stderr, ran), 2);
    EXPECT_FALSE(ran);

    // The row such a command lists among its options, as its usage shows it.
    const CommandOption options[] = {NoUndoOption::kRow};
    const Command convert{"convert", "转换", options, "FILE...", nullptr, nullptr};
    EXPECT_EQ(usageLine(convert), "convert [--no-undo] [--] FILE...");
    EXPECT_EQ(NoUndoOption::kRow.name, NoUndoOption::kWord);
}

}  // namespace
}  // namespace quorvel::cli
