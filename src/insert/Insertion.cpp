#include "Insertion.h"

#include <string>

namespace quorvel {

namespace {
constexpr const char* kNothingTicked = "用户没有选中任何文件！";
constexpr const char* kStarted = "正在执行操作，请稍候……此过程可能会用是较长，请耐心等待。";
constexpr const char* kDone = "加入完成！";
constexpr const char* kFailedSuffix = "个文件失败！";
}  // namespace

Insertion::Insertion(FileList& list, FeedbackPort& feedback, InsertControls& controls)
    : list_(list), feedback_(feedback), controls_(controls) {}

void Insertion::startOrCancel() {
    if (inProgress()) {
        controls_.setAddButtonCaption(kAddCaption);
        cancelFlag_ = true;
        state_ = State::Cancelling;
        return;
    }
    if (list_.checkedCount() == 0) {
        feedback_.setStatus(kNothingTicked);
        return;
    }
    controls_.setAddButtonCaption(kCancelCaption);
    cancelFlag_ = false;
    runBatch();
}

void Insertion::runBatch() {
    state_ = State::Running;
    cancelled_ = false;
    failures_ = 0;
    feedback_.showProgress(list_.checkedCount());
    feedback_.setStatus(kStarted);
    // Entries appended from here on are not visited; a shrunk list reads as unticked.
    const int count = list_.count();
    for (int i = 0; i < count; ++i) {
        feedback_.pumpEvents();
        if (cancelFlag_) {
            cancelled_ = true;
            break;
        }
        if (!list_.isChecked(i)) continue;
        insertInto(list_.textAt(i));
    }
    controls_.setAddButtonCaption(kAddCaption);
    feedback_.setStatus(failures_ == 0 ? std::string(kDone)
                                       : kDone + std::to_string(failures_) + kFailedSuffix);
    feedback_.hideProgress();
    state_ = State::Idle;
}

void Insertion::insertInto(std::string path) {
    InsertTarget target;
    const int openError = openForInsertion(path, target);
    // Handlers run here may change the text, the placement or the list (the path is a copy).
    feedback_.pumpEvents();
    if (openError != 0) {
        ++failures_;
        return;
    }
    int error = 0;
    if (controls_.frontSelected())
        error = insertIntoOpenFile(target.fd(), controls_.insertionText(), InsertPlacement::Front);
    else if (controls_.endSelected())
        error = insertIntoOpenFile(target.fd(), controls_.insertionText(), InsertPlacement::End);
    // Counted for every opened file, changed or not.
    feedback_.stepProgress();
    const int closeError = target.close();
    if (error != 0 || closeError != 0) ++failures_;
}

}  // namespace quorvel
