#pragma once

#include "FeedbackPort.h"
#include "FileFailure.h"
#include "RunTracker.h"

#include <string>
#include <vector>

namespace quorvel {

// The skeleton every long command runs on: the progress display, the event pump between
// items, the failures, and the closing status. Lives for one run of a command; a close
// request reaches the command through pump().
class BatchRun {
public:
    BatchRun(FeedbackPort& feedback, RunTracker& tracker) : feedback_(feedback), run_(tracker), tracker_(tracker) {}
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    void showProgress(int total);
    void step() { feedback_.stepProgress(); }
    void hideProgress();

    // Lets the user's other commands run. False once the window is closing: the command
    // stops before its next item.
    [[nodiscard]] bool pump();
    // For a command that runs to its end: the window paints, nothing else runs.
    void updateDisplay() { feedback_.updateDisplay(); }
    bool stopping() const { return tracker_.closeRequested(); }

    void fail(std::string path, int error) { failures_.push_back({std::move(path), error}); }
    // A file done, with a remark (a code for which isWarning holds); not counted as failed.
    void warn(std::string path, int code) { warnings_.push_back({std::move(path), code}); }
    // The loop visits its files from the last to the first (of the list, of a batch): the
    // closing status names them the other way round, in their own order.
    void visitsInReverse() { reversed_ = true; }
    int failureCount() const { return static_cast<int>(failures_.size()); }
    const std::vector<FileFailure>& failures() const { return failures_; }
    const std::vector<FileFailure>& warnings() const { return warnings_; }

    // The closing status: done alone, or done + n + "个文件失败！", with the failed files and
    // those done with a remark named in the status details and handed over with it.
    void report(const std::string& done);
    // The same with a closing status of the command's own.
    void finish(const std::string& status);

private:
    FeedbackPort& feedback_;
    RunTracker::Run run_;
    RunTracker& tracker_;
    bool progressShown_ = false;
    bool reversed_ = false;
    std::vector<FileFailure> failures_;
    std::vector<FileFailure> warnings_;
};

// The text of report(): done, or done + n + "个文件失败！".
std::string closingText(const std::string& done, int failures);
// The details that name the failed files (the first 50, as feedback shows paths), one per
// line with the reason, and then those done with a remark (the first 50), marked as such.
std::string failureDetails(const std::vector<FileFailure>& failures, const std::vector<FileFailure>& warnings,
                           FeedbackPort& feedback);

}  // namespace quorvel
