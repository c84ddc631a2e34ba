#pragma once

#include "FeedbackPort.h"
#include "FileFailure.h"
#include "FileList.h"
#include "History.h"
#include "InsertControls.h"
#include "InsertFile.h"
#include "RunTracker.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class BatchLoop;

// The batch over the ticked entries, with its start and cancel. Whether a press starts or
// cancels is decided by the batch's own state, never by a caption: the window's button and
// the terminal call the same run() and cancel().
class Insertion {
public:
    Insertion(FileList& list, FeedbackPort& feedback, InsertControls& controls, RunTracker& tracker);
    // A batch with nobody else to share the program with (tests).
    Insertion(FileList& list, FeedbackPort& feedback, InsertControls& controls);

    // Runs a batch to its end, its cancel or a close request; says so when nothing is ticked.
    // Does nothing while a batch is in progress (called from a handler nested in its pump).
    void run();
    // Stops the batch in progress before its next entry; the file in hand is finished.
    // Nothing when no batch is in progress.
    void cancel();
    // Click on 按钮1: cancels the batch in progress (running or cancelling), or runs one.
    void startOrCancel();

    // Where 按钮1's caption goes: kCancelCaption when a batch starts, kAddCaption when it is
    // cancelled and when it ends. Unset where there is no button.
    std::function<void(const std::string& caption)> showCaption;

    // Where the files changed are recorded for an undo; none by default.
    void recordInto(History* history) { history_ = history; }

    bool inProgress() const { return state_ != State::Idle; }
    // Ticked entries visited by the last batch that could not be opened or changed.
    int lastFailures() const { return static_cast<int>(failures_.size()); }
    const std::vector<FileFailure>& lastFailureList() const { return failures_; }
    // Files of the last batch done with a remark (another program changed them too).
    const std::vector<FileFailure>& lastWarningList() const { return warnings_; }
    // The last batch was stopped before it had visited every entry.
    bool lastCancelled() const { return cancelled_; }

private:
    // Cancelling differs from running only in the caption, which is already back to the
    // start caption, so the state cannot be read from the caption.
    enum class State { Idle, Running, Cancelling };

    void caption(const char* text) {
        if (showCaption) showCaption(text);
    }
    // One ticked entry: open, pump, insert with the text and placement of this moment. False
    // when the file could not be opened: it does not count on the progress.
    bool insertInto(BatchLoop& loop, std::string path);

    FileList& list_;
    FeedbackPort& feedback_;
    InsertControls& controls_;
    std::unique_ptr<RunTracker> ownTracker_;
    RunTracker& tracker_;
    History* history_ = nullptr;
    State state_ = State::Idle;
    // The batch in progress, for a cancel from a handler nested in its pump.
    BatchLoop* loop_ = nullptr;
    bool cancelled_ = false;
    std::vector<FileFailure> failures_;
    std::vector<FileFailure> warnings_;
    // The text in the forms the files of the batch need, each made once.
    FittedText text_;
};

}  // namespace quorvel
