#include "BatchFeedback.h"

#include <csignal>
#include <cstdio>

namespace quorvel::cli {

namespace {

volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void onStopSignal(int) { gStopRequested = 1; }

}  // namespace

void installStopHandler() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void BatchFeedback::showProgress(int total) {
    total_ = total;
    done_ = 0;
    drawProgress(true);
}

void BatchFeedback::stepProgress() {
    ++done_;
    drawProgress(false);
}

void BatchFeedback::hideProgress() {
    if (progressLine_) std::fputs("\r\033[K", stderr);
}

void BatchFeedback::showMessage(const std::string& text, MessageIcon, const std::string& title) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

void BatchFeedback::pumpEvents() {
    if (gStopRequested) {
        gStopRequested = 0;
        (void)runs_.requestClose();
    }
}

void BatchFeedback::drawProgress(bool force) {
    if (!progressLine_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && done_ != total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    std::fprintf(stderr, "\r%d/%d", done_, total_);
    std::fflush(stderr);
}

}  // namespace quorvel::cli
