#pragma once

#include "Dialogs.h"
#include "FeedbackPort.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QWidget;

namespace quorvel {

class StatusText;

// Notes that a widget painted.
class PaintWatcher : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// While installed on the application, swallows what the user types, clicks, drags or drops,
// and lets everything else through: painting, timers, and the window manager's close.
class InputGate : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The FeedbackPort over the window's status line, its progress display and its dialogs.
class WindowFeedback : public FeedbackPort {
public:
    WindowFeedback(QWidget* window, StatusText* status, QLabel* counter, QProgressBar* bar);
    ~WindowFeedback() override;

    void setDialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }
    // Shown while the status has failed files behind it (see setStatusFailures).
    void setFailuresLink(QWidget* link) { failuresLink_ = link; }
    const BatchFailures& statusFailures() const { return failures_; }
    // The files of the last batch that had any, and its closing status: kept when the status
    // moves on, until another batch with failed files replaces them.
    const BatchFailures& lastFailures() const { return lastFailures_; }
    const std::string& lastFailuresStatus() const { return lastFailuresStatus_; }
    const std::string& statusText() const { return shownStatus_; }
    // Least time between two real event passes of pumpEvents; the loops call it per entry.
    void setPumpInterval(int ms) { pumpIntervalMs_ = ms; }
    static constexpr int kPumpIntervalMs = 10;

    void setStatus(const std::string& text) override;
    void setStatusDetails(const std::string& text) override;
    void setStatusFailures(BatchFailures failures) override;
    void showProgress(int total) override;
    void stepProgress() override;
    void hideProgress() override;
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override;
    DialogAnswer askText(const std::string& prompt, const std::string& title) override;
    bool askYesNo(const std::string& text, const std::string& title) override;
    std::string browseFolder(const std::string& prompt, const std::string& startFolder) override;
    DialogAnswer chooseFile(const std::string& filter, const std::string& startFolder) override;
    bool previewRename(RenamePreview& preview) override;
    void pumpEvents() override;
    void updateDisplay() override;
    std::string displayPath(const std::string& path) override;

private:
    // A real event pass is due: the last one ended at least the pump interval ago.
    bool due() const;
    int fillOf(int value) const;

    StatusText* status_;
    QLabel* counter_;
    QProgressBar* bar_;
    std::unique_ptr<Dialogs> dialogs_;
    PaintWatcher barPainted_;
    InputGate inputGate_;
    std::string counterSuffix_;
    int barValue_ = 0;      // the bar's position; handed to the bar when its fill can move
    long long counted_ = 0; // k of the counter label k/N
    std::string shownStatus_;
    bool hasDetails_ = false;
    BatchFailures failures_;
    BatchFailures lastFailures_;
    std::string lastFailuresStatus_;
    QWidget* failuresLink_ = nullptr;
    QElapsedTimer sincePump_;
    int pumpIntervalMs_ = kPumpIntervalMs;
};

}  // namespace quorvel
