#pragma once

#include "BatchRun.h"
#include "FeedbackPort.h"
#include "FileList.h"
#include "History.h"
#include "RunTracker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// What a batch command tells the loop about itself.
struct BatchSpec {
    // The history row its batches are recorded under; none: not recorded (a dry run, an undo).
    std::optional<BatchKind> kind;
    // The status while it runs; empty: none of its own.
    std::string started;
    // That status is set before the progress shows (else just after).
    bool statusFirst = false;
    // The progress hides before the closing status (else just after).
    bool hideFirst = false;
    // Its files change through this process's journal, which goes when the batch ends.
    bool journalled = false;
};

// The loop every batch command runs over its files: the count (and the status when nothing is
// ticked), whether it may run when it could not be undone, the progress and the status while it
// runs, the pump between files where a close request or a cancel stops it, the failures, the
// history record, the journal settled at the end, and the closing status. A batch command is its
// spec, its per-file step and, where it is undone, a row of the batch kinds.
class BatchLoop {
public:
    // history: where the batch is recorded; none: nowhere.
    BatchLoop(FeedbackPort& feedback, RunTracker& tracker, BatchSpec spec, History* history = nullptr);
    ~BatchLoop();
    BatchLoop(const BatchLoop&) = delete;
    BatchLoop& operator=(const BatchLoop&) = delete;

    // True when an entry is ticked; otherwise says so.
    [[nodiscard]] bool anyTicked(const FileList& list);

    // A command whose files keep before-images declares what they would take, once it knows,
    // before any file changes. Under the cap (or unrecorded anyway) the batch runs as declared.
    // Past it the batch cannot be undone, which is said before it runs: the window asks
    // (yes: it runs unrecorded; no: nothing runs), a terminal refuses (history.onRefused) unless
    // told to run without undo. False: the batch must not run.
    [[nodiscard]] bool declareBeforeImages(std::uint64_t bytes);

    // The progress for total files and the running status, in the spec's order; the record begins.
    void open(int total);
    // The same without the progress, which the command shows itself once its files are known
    // (after a preview).
    void openWithoutCount();

    // One file's turn; false when it does not count on the progress (an insertion's file that
    // could not be opened).
    using Step = std::function<bool(int index)>;
    // Each ticked entry of the list in order, each after the pump, where a close request or a
    // cancel stops the batch. Entries appended meanwhile are not visited; a shrunk list reads
    // as unticked.
    void forEachTicked(const FileList& list, const Step& step);
    // The same over count files of the command's own (an undo's records).
    void forEach(int count, const Step& step);
    // The same for a batch that runs to its end: the window only paints between its files.
    void forEachToTheEnd(int count, const Step& step);
    // Stops the batch before its next file.
    void cancel() { cancelled_ = true; }
    // It stopped before it had visited every file.
    bool stopped() const { return stopped_; }

    BatchRun& run() { return *run_; }
    // Where the files done are recorded; none when the batch is not recorded.
    HistoryBatch* record() { return record_.get(); }

    // The record complete, and the journal closed when the batch changed files through it.
    void settle();
    // Settles, then the closing status: done, or done + n + "个文件失败！", with the failures.
    void close(const std::string& done);
    // The same with a closing status of the command's own.
    void closeWith(const std::string& status);

private:
    void visit(int count, bool toTheEnd, const std::function<bool(int)>& skip, const Step& step);

    FeedbackPort& feedback_;
    RunTracker& tracker_;
    BatchSpec spec_;
    History* history_;
    std::optional<BatchRun> run_;
    std::unique_ptr<HistoryBatch> record_;
    bool unrecorded_ = false;
    bool cancelled_ = false;
    bool stopped_ = false;
};

inline constexpr const char* kNothingTicked = "用户没有选中任何文件！";
// Said when the user chose not to run a batch that could not be undone.
inline constexpr const char* kNotRunNotUndoable = "已取消，没有改动任何文件。";

}  // namespace quorvel
