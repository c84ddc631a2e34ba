/*
 * Wraps the feedback port and run tracker for one batch: it remembers whether progress is shown so
 * the destructor can hide it, pumps events while reporting a pending close, and turns failures
 * into a closing status and a capped details text.
 */
#include "BatchRun.h"

#include <algorithm>

namespace quorvel {

namespace {
constexpr std::size_t kNamedFailures = 50;
}

BatchRun::~BatchRun() {
    if (progressShown_) feedback_.hideProgress();
}

void BatchRun::showProgress(int total) {
    feedback_.showProgress(total);
    progressShown_ = true;
}

void BatchRun::hideProgress() {
    feedback_.hideProgress();
    progressShown_ = false;
}

bool BatchRun::pump() {
    feedback_.pumpEvents();
    return !tracker_.closeRequested();
}

void BatchRun::report(const std::string& done) {
    feedback_.setStatus(closingText(done, failureCount()));
    if (!failures_.empty()) feedback_.setStatusDetails(failureDetails(failures_, feedback_));
}

std::string closingText(const std::string& done, int failures) {
    // No failures leaves done unchanged; three failures append "3" and the failure suffix.
    return failures == 0 ? done : done + std::to_string(failures) + "个文件失败！";
}

std::string failureDetails(const std::vector<FileFailure>& failures, FeedbackPort& feedback) {
    std::string text = "失败的文件：";
    const std::size_t named = std::min(failures.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i) {
        text.append("\n").append(feedback.displayPath(failures[i].path));
        text.append("：").append(describeFailure(failures[i].error));
    }
    // With 60 failures, 50 are named and the last line counts the other 10.
    if (failures.size() > named) text += "\n……另有 " + std::to_string(failures.size() - named) + " 个";
    return text;
}

}  // namespace quorvel
