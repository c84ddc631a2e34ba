#pragma once

#include "RunTracker.h"
#include "TerminalFeedback.h"

#include <chrono>
#include <string>

namespace quorvel::cli {

// Ctrl-C, a polite kill, a closed terminal or Ctrl-\ only ask; a long command stops after
// the file in hand. A closed output pipe must not end the run before its closing text either.
void installStopHandler();

// The feedback of a long command run from a terminal: the counter goes to stderr when that is
// a terminal, and the stop signals are its pending events: each is a close request, as
// closing the window is, which the command's loop reads at its next turn.
class BatchFeedback : public TerminalFeedback {
public:
    BatchFeedback(bool progressLine, RunTracker& runs) : progressLine_(progressLine), runs_(runs) {}

    void showProgress(int total) override;
    void stepProgress() override;
    void hideProgress() override;
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override;
    void pumpEvents() override;

private:
    void drawProgress(bool force);

    bool progressLine_;
    RunTracker& runs_;
    int total_ = 0;
    int done_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace quorvel::cli
