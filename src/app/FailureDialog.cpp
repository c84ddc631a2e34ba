/*
 * Builds the dialog that lists a batch's failed files and the status-bar link that opens it.
 * FailureLink creates a hidden, underlined tool button in the status bar and hands it to
 * WindowFeedback. When opened, it takes a copy of the feedback's last failures. It turns that copy
 * into the dialog's lines and into two closures, one that copies the list and one that ticks the
 * failed files. FailureModel serves the lines to the table only as rows are asked for. The link
 * tracks its one dialog through a QPointer, so opening it again raises the live dialog instead of
 * creating a second one.
 */
#include "FailureDialog.h"

#include "DesktopPort.h"
#include "FileTable.h"
#include "TickCommands.h"
#include "TextConv.h"
#include "WindowFeedback.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace quorvel {

namespace {

using textconv::text;

// The lines as two columns; a view asks only for the rows it shows, so a long list opens
// at once.
class FailureModel : public QAbstractTableModel {
public:
    // The lines are moved in. The model's parent is the view, so the model is deleted with it.
    FailureModel(std::vector<FailureLine> lines, QObject* parent)
        : QAbstractTableModel(parent), lines_(std::move(lines)) {}

    const std::vector<FailureLine>& lines() const { return lines_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: only the invisible root has rows, so the view never treats a row as
        // expandable.
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        // The tooltip gets the same text as the cell, so a path elided in the middle can be read
        // in full on hover. Every other role is empty.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
        const FailureLine& line = lines_[static_cast<std::size_t>(index.row())];
        // Column 0 is the path and column 1 is the reason, matching the two columns that
        // columnCount reports.
        return text(index.column() == 0 ? line.path : line.reason);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return section == 0 ? QStringLiteral(u"文件") : QStringLiteral(u"原因");
    }

private:
    std::vector<FailureLine> lines_;
};

}  // namespace

FailureDialog::FailureDialog(QWidget* parent, const std::string& status, std::vector<FailureLine> lines,
                             bool anyFailed, Actions actions)
    : QDialog(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("失败的文件"));
    setWindowTitle(QStringLiteral(u"失败的文件"));
    resize(680, 400);

    auto* heading = new QLabel(text(status), this);
    heading->setObjectName(QStringLiteral("失败的文件标题"));
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QTreeView* view = newFileTable(this, QStringLiteral("失败的文件列表"));
    auto* model = new FailureModel(std::move(lines), view);
    view->setModel(model);
    // The path column gets a fixed 440 pixels. The reason column takes the rest, because
    // newFileTable stretches the last section.
    view->header()->resizeSection(0, 440);

    auto* copy = new QPushButton(QStringLiteral(u"复制列表"), this);
    copy->setObjectName(QStringLiteral("复制列表"));
    auto* check = new QPushButton(QStringLiteral(u"只选中这些文件"), this);
    check->setObjectName(QStringLiteral("只选中这些文件"));
    // Files done with a remark are never ticked: running the command again would do them twice.
    check->setEnabled(anyFailed);
    auto* close = new QPushButton(QStringLiteral(u"关闭"), this);
    close->setObjectName(QStringLiteral("关闭"));
    close->setDefault(true);
    // The label starts empty and shows a confirmation only once the list has been copied.
    copied_ = new QLabel(this);
    copied_->setObjectName(QStringLiteral("已复制"));

    connect(copy, &QPushButton::clicked, this, [this] {
        actions_.copy();
        copied_->setText(QStringLiteral(u"已复制到剪贴板。"));
    });
    // Ticking comes first, then accept() closes the dialog with the Accepted result.
    connect(check, &QPushButton::clicked, this, [this] {
        actions_.checkFailed();
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copy);
    buttons->addWidget(check);
    buttons->addWidget(copied_, 1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(view, 1);
    layout->addLayout(buttons);
}

// The button's parent is the status bar, which owns and deletes it. The four references must
// outlive this link.
FailureLink::FailureLink(QStatusBar* bar, WindowFeedback& feedback, TickCommands& ticks, DesktopPort& desktop,
                         std::function<void()> ticksChanged)
    : button_(new QToolButton(bar)),
      feedback_(feedback),
      ticks_(ticks),
      desktop_(desktop),
      ticksChanged_(std::move(ticksChanged)) {
    button_->setObjectName(QStringLiteral("查看失败的文件"));
    button_->setText(QStringLiteral(u"查看失败的文件"));
    button_->setAutoRaise(true);
    button_->setCursor(Qt::PointingHandCursor);
    QFont font = button_->font();
    font.setUnderline(true);
    button_->setFont(font);
    QPalette palette = button_->palette();
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
    button_->setPalette(palette);
    // Starts hidden and is added as a permanent widget, so temporary status messages do not cover
    // it.
    button_->hide();
    bar->addPermanentWidget(button_);
    // The button is the connection's context, so the lambda is dropped when the button is
    // destroyed.
    QObject::connect(button_, &QToolButton::clicked, button_, [this] { open(); });
    feedback_.setFailuresLink(button_);
}

// Reads the feedback every time rather than caching, so the answer follows the latest batch.
bool FailureLink::any() const { return !feedback_.lastFailures().empty(); }

void FailureLink::open() {
    // With no recorded failures, nothing opens.
    if (!any()) return;
    // The QPointer reads null once the dialog has been deleted, so this branch only ever raises a
    // dialog that still exists.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // The dialog keeps its own copy: the files stay listed even when the status moves on.
    const BatchFailures failures = feedback_.lastFailures();
    FailureDialog::Actions actions;
    // Captures the snapshot by value, so the clipboard always matches what the dialog lists, even
    // after newer failures are recorded.
    actions.copy = [this, failures] { desktop_.writeClipboard(failureClipboard(failures, feedback_)); };
    // The failed paths are worked out once, when the dialog opens. Files that finished with only a
    // remark are not among them.
    actions.checkFailed = [this, paths = failedPaths(failures)] {
        ticks_.tickOnly(paths);
        // Lets the window hand the new ticks to its view at once instead of at a later event pass.
        if (ticksChanged_) ticksChanged_();
    };
    // The parent is the button's top-level window, so the dialog is modal to the main window. The
    // button is enabled only if at least one file actually failed.
    dialog_ = new FailureDialog(button_->window(), feedback_.lastFailuresStatus(), failureLines(failures, feedback_),
                                !failures.failures.empty(), std::move(actions));
    // The dialog deletes itself on close and dialog_ then reads null, so the next open builds a
    // fresh dialog from the failures current at that moment.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal: no command of the main window runs while it is open.
    dialog_->open();
}

}  // namespace quorvel
