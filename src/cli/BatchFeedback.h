#pragma once

#include "Output.h"
#include "RunTracker.h"
#include "TerminalFeedback.h"

#include <chrono>
#include <functional>
#include <string>

namespace quorvel::cli {

// Ctrl-C, a polite kill, a closed terminal or Ctrl-\ only ask; a long command stops after
// the file in hand. A closed output pipe must not end the run before its closing text either.
void installStopHandler();

// Whether a long command shows its progress line: only when stderr is a terminal.
bool progressOnTerminal();

// The feedback of a long command run from a terminal: one progress line on stderr when that is
// a terminal ("正在加入… 1234/10000 文件名"), redrawn in place and cleared at the end; and the
// stop signals as its pending events: each is a close request, as closing the window is, which
// the command's loop reads at its next turn.
class BatchFeedback : public TerminalFeedback, private ProgressLine {
public:
    // doing: what the line starts with ("正在加入…").
    BatchFeedback(bool progressLine, RunTracker& runs, std::string doing = "正在处理…");
    ~BatchFeedback() override;

    // The path the line names once done files have been counted; none when not set.
    std::function<std::string(int done)> nameAt;
    // The path the line names from now on (a command that tells its files one by one).
    void name(std::string path) { named_ = std::move(path); }

    void showProgress(int total) override;
    void stepProgress() override;
    void hideProgress() override;
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override;
    void pumpEvents() override;

    // How many files the progress counted: those the batch visited.
    int counted() const { return done_; }

private:
    void draw(bool force);
    void clearForOutput() override;

    bool progressLine_;
    RunTracker& runs_;
    std::string doing_;
    std::string named_;
    int total_ = 0;
    int done_ = 0;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// The progress line's text cut to columns of the terminal: the count stays whole, the path
// loses its start first; control characters are shown as "?" (a name must not drive the
// terminal), TAB and newline as "\t" and "\n".
std::string progressText(const std::string& doing, int done, int total, const std::string& path, int columns);

}  // namespace quorvel::cli
