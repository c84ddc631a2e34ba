#pragma once

#include "BatchFailures.h"
#include "FailureList.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace quorvel {

class DesktopPort;
class TickCommands;
class WindowFeedback;

// The failed files of a batch, all of them: each path with its reason, those done with a
// remark after them. "复制列表" puts the list on the clipboard as path<TAB>reason lines and
// the files as a text/uri-list; "只选中这些文件" ticks the failed entries alone and closes the dialog.
class FailureDialog : public QDialog {
public:
    struct Actions {
        std::function<void()> copy;         // the list to the clipboard
        std::function<void()> checkFailed;  // tick the failed entries alone
    };

    FailureDialog(QWidget* parent, const std::string& status, std::vector<FailureLine> lines, bool anyFailed,
                  Actions actions);

private:
    Actions actions_;
    QLabel* copied_ = nullptr;
};

// "查看失败的文件" in the status bar, for as long as the status has failed files behind it
// (whatever batch wrote it), and the menu item "查看上次失败的文件", for as long as the window
// runs: both open the FailureDialog over the files of the last batch that had failed files.
class FailureLink {
public:
    // ticksChanged: the list's ticks were set; the view should follow now.
    FailureLink(QStatusBar* bar, WindowFeedback& feedback, TickCommands& ticks, DesktopPort& desktop,
                std::function<void()> ticksChanged);

    QToolButton* button() const { return button_; }
    // The open dialog, or null.
    FailureDialog* dialog() const { return dialog_; }
    // Whether a batch of this window had failed files.
    bool any() const;
    void open();

private:
    QToolButton* button_;
    WindowFeedback& feedback_;
    TickCommands& ticks_;
    DesktopPort& desktop_;
    std::function<void()> ticksChanged_;
    QPointer<FailureDialog> dialog_;
};

}  // namespace quorvel
