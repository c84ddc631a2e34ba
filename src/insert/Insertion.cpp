/*
 * Runs one batch over the ticked list entries. run builds a BatchLoop on its own stack and
 * publishes it through loop_, so a cancel from a handler nested in the loop's pump can reach it.
 * Each ticked entry goes through insertInto, which opens, pumps, inserts and closes one file.
 * Failures and warnings are copied out of the loop before loop_ is cleared. The state field, not
 * the caption, decides whether startOrCancel cancels or runs.
 */
#include "Insertion.h"

#include "BatchLoop.h"
#include "Journal.h"

#include <string>

namespace quorvel {

namespace {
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
    if (loop_ != nullptr) loop_->cancel();
    // inProgress stays true until run unwinds, so a second press while cancelling cancels again
    // instead of nesting a new batch inside the pump.
    state_ = State::Cancelling;
}

void Insertion::run() {
    if (inProgress()) return;
    BatchLoop loop(feedback_, tracker_, {.kind = BatchKind::Insertion, .started = kStarted, .journalled = true},
                   history_);
    // With nothing ticked it returns before the caption or state change, so the last batch's
    // results stay readable.
    if (!loop.anyTicked(list_)) return;
    caption(kCancelCaption);
    state_ = State::Running;
    loop_ = &loop;
    cancelled_ = false;
    failures_.clear();
    warnings_.clear();
    loop.open(list_.checkedCount());
    loop.forEachTicked(list_, [&](int i) { return insertInto(loop, list_.textAt(i)); });
    cancelled_ = loop.stopped();
    caption(kAddCaption);
    loop.close(kDone);
    // Copied here because the loop is a local that dies when run returns.
    failures_ = loop.run().failures();
    warnings_ = loop.run().warnings();
    loop_ = nullptr;
    state_ = State::Idle;
}

bool Insertion::insertInto(BatchLoop& loop, std::string path) {
    BatchRun& run = loop.run();
    HistoryBatch* record = loop.record();
    InsertTarget target;
    const int openError = openForInsertion(path, target);
    // Handlers run here may change the text, the placement or the list (the path is a copy).
    // The file in hand is finished even when the window is closing meanwhile.
    (void)run.pump();
    if (openError != 0) {
        // Not counted on the progress.
        run.fail(std::move(path), openError);
        return false;
    }
    int error = 0;
    const bool front = controls_.frontSelected();
    if (front || controls_.endSelected()) {
        text_.set(controls_.insertionText(), FitSettings{controls_.fitToFile(), controls_.legacyCodePage()});
        InsertedSpan span;
        error = insertIntoOpenFile(target, text_, front ? InsertPlacement::Front : InsertPlacement::End, &span);
        // Recorded for undo only when text actually went in, including the changed-meanwhile
        // warning case.
        if (record != nullptr && (error == 0 || isWarning(error)) && !span.bytes.empty())
            record->inserted(target.path(), target.identity(), span);
    }
    const int closeError = target.close();
    // A failed close outranks success or a warning; an insertion error keeps its own code.
    if (closeError != 0 && (error == 0 || isWarning(error)))
        run.fail(std::move(path), closeError);
    else if (isWarning(error))
        run.warn(std::move(path), error);
    else if (error != 0)
        run.fail(std::move(path), error);
    // Counted for every opened file, changed or not.
    return true;
}

}  // namespace quorvel
