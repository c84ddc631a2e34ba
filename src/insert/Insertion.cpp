#include "Insertion.h"

#include "BatchRun.h"
#include "Journal.h"

#include <string>

namespace quorvel {

namespace {
constexpr const char* kNothingTicked = "用户没有选中任何文件！";
constexpr const char* kStarted = "正在执行操作，请稍候……此过程可能会用是较长，请耐心等待。";
constexpr const char* kDone = "加入完成！";
}  // namespace

Insertion::Insertion(FileList& list, FeedbackPort& feedback, InsertControls& controls, RunTracker& tracker)
    : list_(list), feedback_(feedback), controls_(controls), tracker_(tracker) {}

Insertion::Insertion(FileList& list, FeedbackPort& feedback, InsertControls& controls)
    : list_(list),
      feedback_(feedback),
      controls_(controls),
      ownTracker_(std::make_unique<RunTracker>()),
      tracker_(*ownTracker_) {}

void Insertion::startOrCancel() {
    if (inProgress())
        cancel();
    else
        run();
}

void Insertion::cancel() {
    if (!inProgress()) return;
    caption(kAddCaption);
    cancelFlag_ = true;
    state_ = State::Cancelling;
}

void Insertion::run() {
    if (inProgress()) return;
    if (list_.checkedCount() == 0) {
        feedback_.setStatus(kNothingTicked);
        return;
    }
    caption(kCancelCaption);
    cancelFlag_ = false;
    runBatch();
}

void Insertion::runBatch() {
    state_ = State::Running;
    cancelled_ = false;
    failures_.clear();
    warnings_.clear();
    {
        BatchRun run(feedback_, tracker_);
        run.showProgress(list_.checkedCount());
        feedback_.setStatus(kStarted);
        std::unique_ptr<HistoryBatch> record =
            history_ != nullptr ? history_->beginBatch(BatchKind::Insertion) : nullptr;
        // Entries appended from here on are not visited; a shrunk list reads as unticked.
        const int count = list_.count();
        for (int i = 0; i < count; ++i) {
            // A closing window stops the batch like a cancel press.
            if (!run.pump() || cancelFlag_) {
                cancelled_ = true;
                break;
            }
            if (!list_.isChecked(i)) continue;
            insertInto(run, list_.textAt(i), record.get());
        }
        record.reset();
        // The batch's journal goes with it; a later batch makes a new one.
        closeProcessJournal();
        caption(kAddCaption);
        run.report(kDone);
        run.hideProgress();
        failures_ = run.failures();
        warnings_ = run.warnings();
        state_ = State::Idle;
    }
}

void Insertion::insertInto(BatchRun& run, std::string path, HistoryBatch* record) {
    InsertTarget target;
    const int openError = openForInsertion(path, target);
    // Handlers run here may change the text, the placement or the list (the path is a copy).
    // The file in hand is finished even when the window is closing meanwhile.
    (void)run.pump();
    if (openError != 0) {
        run.fail(std::move(path), openError);
        return;
    }
    int error = 0;
    const bool front = controls_.frontSelected();
    if (front || controls_.endSelected()) {
        text_.set(controls_.insertionText(), FitSettings{controls_.fitToFile(), controls_.legacyCodePage()});
        InsertedSpan span;
        error = insertIntoOpenFile(target, text_, front ? InsertPlacement::Front : InsertPlacement::End, &span);
        if (record != nullptr && (error == 0 || isWarning(error)) && !span.bytes.empty())
            record->inserted(target.path(), target.identity(), span);
    }
    // Counted for every opened file, changed or not.
    run.step();
    const int closeError = target.close();
    if (closeError != 0 && (error == 0 || isWarning(error)))
        run.fail(std::move(path), closeError);
    else if (isWarning(error))
        run.warn(std::move(path), error);
    else if (error != 0)
        run.fail(std::move(path), error);
}

}  // namespace quorvel
