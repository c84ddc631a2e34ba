#pragma once

#include <functional>

namespace quorvel {

// Knows how many long commands are running, nested inside each other's event pumps, and
// carries a close request to them: each stops after the item in hand (or, when it may not be
// stopped, runs to its end), and the program ends when the outermost one has returned.
class RunTracker {
public:
    // While a Run lives, a long command is running.
    class Run {
    public:
        explicit Run(RunTracker& tracker) : tracker_(tracker) {
            if (tracker_.running_++ == 0 && tracker_.busyChanged_) tracker_.busyChanged_(true);
        }
        ~Run() { tracker_.finished(); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        RunTracker& tracker_;
    };

    // endProgram runs once, when a close was requested and no command runs any more.
    void setEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }
    // Told true when the first long command starts and false when the outermost one returns.
    void setBusyChanged(std::function<void(bool)> busyChanged) { busyChanged_ = std::move(busyChanged); }

    int running() const { return running_; }
    bool closeRequested() const { return closeRequested_; }

    // The user closes the window. False: nothing runs, close now. True: the commands will
    // stop and the program ends when the last returns; the window should just hide.
    bool requestClose() {
        if (running_ == 0) return false;
        closeRequested_ = true;
        return true;
    }

private:
    void finished() {
        if (--running_ != 0) return;
        if (busyChanged_) busyChanged_(false);
        if (closeRequested_ && endProgram_) {
            auto end = std::move(endProgram_);
            end();
        }
    }

    int running_ = 0;
    bool closeRequested_ = false;
    std::function<void()> endProgram_;
    std::function<void(bool)> busyChanged_;
};

}  // namespace quorvel
