/*
 * Carries out BatchRun's display, pump and closing-status steps, and builds the closing text and
 * the failure details it shows. The progress is tracked by a flag so the destructor hides only a
 * progress still on show. pump() runs the feedback's pending events before it reads the close
 * request, so a request raised while pumping stops the command at once. finish() sets the status
 * first and adds details only when some file failed or was done with a remark.
 */
#include "BatchRun.h"

#include "FailureReasons.h"

#include <algorithm>

namespace quorvel {

namespace {
// The cap on files named per list: with 120 failures, 50 are named and the line "……另有 70 个" stands
// for the rest.
constexpr std::size_t kNamedFailures = 50;
}

// A run that ends without hiding its progress still takes it off the display here.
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

void BatchRun::report(const std::string& done) { finish(closingText(done, failureCount())); }

// The status is set even when nothing failed; details and lists follow only when there is
// something to name.
void BatchRun::finish(const std::string& status) {
    feedback_.setStatus(status);
    if (failures_.empty() && warnings_.empty()) return;
    // The flag is cleared after the one reversal, so a second finish() does not turn the lists
    // back round.
    if (reversed_) {
        std::reverse(failures_.begin(), failures_.end());
        std::reverse(warnings_.begin(), warnings_.end());
        reversed_ = false;
    }
    feedback_.setStatusDetails(failureDetails(failures_, warnings_, feedback_));
    feedback_.setStatusFailures({failures_, warnings_});
}

// With done "已加入" and 3 failures this gives "已加入3个文件失败！"; zero failures gives done unchanged.
std::string closingText(const std::string& done, int failures) {
    return failures == 0 ? done : done + std::to_string(failures) + "个文件失败！";
}

std::string failureDetails(const std::vector<FileFailure>& failures, const std::vector<FileFailure>& warnings,
                           FeedbackPort& feedback) {
    std::string text;
    // Lists after the first are set off by a newline; an empty list adds nothing, not even its
    // title.
    const auto list = [&text, &feedback](const char* title, const std::vector<FileFailure>& files) {
        if (files.empty()) return;
        if (!text.empty()) text += "\n";
        text += title;
        const std::size_t named = std::min(files.size(), kNamedFailures);
        for (std::size_t i = 0; i < named; ++i) {
            text.append("\n").append(feedback.displayPath(files[i].path));
            text.append("：").append(describeFailure(files[i].error));
        }
        if (files.size() > named) text += "\n……另有 " + std::to_string(files.size() - named) + " 个";
    };
    list("失败的文件：", failures);
    list("提醒（已完成）：", warnings);
    return text;
}

}  // namespace quorvel
