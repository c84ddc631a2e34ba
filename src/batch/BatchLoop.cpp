/*
 * Runs one batch. anyTicked and declareBeforeImages decide whether it may start. open or
 * openWithoutCount sets up the run, the progress display and the history record. visit drives the
 * per-entry steps, pumping events and checking for cancel. close or closeWith settles the record
 * and journal before the final status. run_ is created only in open or openWithoutCount, so visit
 * and close need one of them called first.
 */
#include "BatchLoop.h"

#include "JournalSession.h"

namespace quorvel {

namespace {
constexpr const char* kPastTheCapTitle = "无法撤销";
}  // namespace

BatchLoop::BatchLoop(FeedbackPort& feedback, RunTracker& tracker, BatchSpec spec, History* history)
    : feedback_(feedback), tracker_(tracker), spec_(std::move(spec)), history_(history) {}

BatchLoop::~BatchLoop() { record_.reset(); }

bool BatchLoop::anyTicked(const FileList& list) {
    if (list.checkedCount() != 0) return true;
    feedback_.setStatus(kNothingTicked);
    return false;
}

bool BatchLoop::declareBeforeImages(std::uint64_t bytes) {
    // There is nothing to check with zero bytes, no history, no kind, or a batch already marked
    // unrecorded.
    if (bytes == 0 || history_ == nullptr || !spec_.kind || unrecorded_) return true;
    const std::uint64_t cap = history_->beforeImageCap().bytes;
    if (bytes <= cap) return true;
    const std::string text = pastTheCapText(bytes, cap);
    // Past the cap, History decides. Ask runs on only after a yes, Refuse stops with the text as
    // status, and RunUnrecorded runs on without asking.
    switch (history_->pastTheCap) {
    case History::PastTheCap::Ask:
        if (!feedback_.askYesNo(text + "\n要继续吗？", kPastTheCapTitle)) {
            feedback_.setStatus(kNotRunNotUndoable);
            return false;
        }
        break;
    case History::PastTheCap::Refuse:
        feedback_.setStatus(text);
        if (history_->onRefused) history_->onRefused(text);
        return false;
    case History::PastTheCap::RunUnrecorded: break;
    }
    // Nothing was recorded yet: the batch runs as one that is never recorded.
    unrecorded_ = true;
    record_.reset();
    return true;
}

void BatchLoop::open(int total) {
    if (spec_.statusFirst && !spec_.started.empty()) feedback_.setStatus(spec_.started);
    // Created once; a later open reuses the same run.
    if (!run_) run_.emplace(feedback_, tracker_);
    run_->showProgress(total);
    if (!spec_.statusFirst && !spec_.started.empty()) feedback_.setStatus(spec_.started);
    // The record begins at most once, and only for a recorded batch that has a kind.
    if (history_ != nullptr && spec_.kind && !unrecorded_ && !record_) record_ = history_->begin(*spec_.kind);
}

void BatchLoop::openWithoutCount() {
    if (!run_) run_.emplace(feedback_, tracker_);
    if (!spec_.started.empty()) feedback_.setStatus(spec_.started);
    if (history_ != nullptr && spec_.kind && !unrecorded_ && !record_) record_ = history_->begin(*spec_.kind);
}

void BatchLoop::visit(int count, bool toTheEnd, const std::function<bool(int)>& skip, const Step& step) {
    for (int i = 0; i < count; ++i) {
        if (toTheEnd) {
            // Here the display is only refreshed, so neither a cancel nor a closing window stops
            // the loop.
            run_->updateDisplay();
        } else if (!run_->pump() || cancelled_) {
            // A closing window stops the batch like a cancel.
            stopped_ = true;
            return;
        }
        if (skip && skip(i)) continue;
        // Progress moves only when step returns true; skipped entries and refused steps do not
        // count.
        if (step(i)) run_->step();
    }
}

void BatchLoop::forEachTicked(const FileList& list, const Step& step) {
    visit(list.count(), false, [&list](int i) { return !list.isChecked(i); }, step);
}

void BatchLoop::forEach(int count, const Step& step) { visit(count, false, {}, step); }

void BatchLoop::forEachToTheEnd(int count, const Step& step) { visit(count, true, {}, step); }

void BatchLoop::settle() {
    record_.reset();
    // The batch's journal goes with it; a later batch makes a new one.
    if (spec_.journalled) closeProcessJournal();
}

void BatchLoop::close(const std::string& done) { closeWith(closingText(done, run_->failureCount())); }

void BatchLoop::closeWith(const std::string& status) {
    settle();
    // hideFirst decides whether the progress display goes away before or after the closing status
    // is shown.
    if (spec_.hideFirst) run_->hideProgress();
    run_->finish(status);
    if (!spec_.hideFirst) run_->hideProgress();
}

}  // namespace quorvel
