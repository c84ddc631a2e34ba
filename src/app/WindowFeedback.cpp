#include "WindowFeedback.h"

#include "StatusText.h"
#include "TextConv.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace quorvel {

using textconv::text;

bool PaintWatcher::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
}

bool InputGate::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

WindowFeedback::WindowFeedback(QWidget* window, StatusText* status, QLabel* counter, QProgressBar* bar)
    : status_(status), counter_(counter), bar_(bar), dialogs_(std::make_unique<QtDialogs>(window)) {
    bar_->installEventFilter(&barPainted_);
}

WindowFeedback::~WindowFeedback() = default;

void WindowFeedback::setStatus(const std::string& message) {
    // The loops write the same text once per entry; only a change costs anything.
    if (message != shownStatus_) {
        status_->setText(text(message));
        shownStatus_ = message;
    }
    if (hasDetails_) {
        status_->setDetails(QString());
        hasDetails_ = false;
    }
    if (!failures_.empty()) setStatusFailures({});
}

void WindowFeedback::setStatusFailures(BatchFailures failures) {
    if (!failures.empty()) {
        lastFailures_ = failures;
        lastFailuresStatus_ = shownStatus_;
    }
    failures_ = std::move(failures);
    if (failuresLink_) failuresLink_->setVisible(!failures_.empty());
}

void WindowFeedback::setStatusDetails(const std::string& details) {
    status_->setDetails(text(details));
    hasDetails_ = !details.empty();
}

void WindowFeedback::showProgress(int total) {
    counter_->show();
    bar_->show();
    bar_->setMaximum(total);
    bar_->setValue(barValue_);
    counterSuffix_ = "/" + std::to_string(total);
    counted_ = 0;
    counter_->setText(text("0" + counterSuffix_));
}

int WindowFeedback::fillOf(int value) const {
    const int maximum = bar_->maximum();
    return maximum <= 0 ? value : static_cast<int>(static_cast<long long>(value) * bar_->width() / maximum);
}

void WindowFeedback::stepProgress() {
    ++barValue_;
    ++counted_;
    barPainted_.painted = false;
    // Over a long list the fill moves only every few hundred steps, and Qt's own test of that
    // costs more than the step itself: the bar takes its value when the fill can move.
    if (barValue_ <= 1 || barValue_ >= bar_->maximum() || fillOf(barValue_) != fillOf(bar_->value()))
        bar_->setValue(barValue_);
    counter_->setText(text(std::to_string(counted_) + counterSuffix_));
    // The bar repaints at once when its fill moves; the label follows it then, so it never
    // shows an older count than the bar during a long file.
    if (barPainted_.painted && counter_->isVisible()) counter_->repaint();
}

void WindowFeedback::hideProgress() {
    counter_->hide();
    bar_->hide();
    barValue_ = 0;
    bar_->setValue(0);
}

void WindowFeedback::showMessage(const std::string& message, MessageIcon icon, const std::string& title) {
    dialogs_->showMessage(message, icon, title);
}

DialogAnswer WindowFeedback::askText(const std::string& prompt, const std::string& title) {
    return dialogs_->askText(prompt, title);
}

bool WindowFeedback::askYesNo(const std::string& question, const std::string& title) {
    return dialogs_->askYesNo(question, title);
}

std::string WindowFeedback::browseFolder(const std::string& prompt, const std::string& startFolder) {
    return dialogs_->browseFolder(prompt, startFolder);
}

DialogAnswer WindowFeedback::chooseFile(const std::string& filter, const std::string& startFolder) {
    return dialogs_->chooseFile(filter, startFolder);
}

bool WindowFeedback::previewRename(RenamePreview& preview) { return dialogs_->previewRename(preview); }

bool WindowFeedback::due() const {
    // Loops call this per entry; a real pass every few milliseconds keeps a million cheap.
    return !sincePump_.isValid() || sincePump_.elapsed() >= pumpIntervalMs_;
}

void WindowFeedback::pumpEvents() {
    if (!due()) return;
    QCoreApplication::processEvents();
    sincePump_.start();
}

void WindowFeedback::updateDisplay() {
    if (!due()) return;
    // Qt counts the window manager's close among the user's input and would hold it back with
    // the clicks and keys until the command ends: the input is dropped here instead.
    QCoreApplication::instance()->installEventFilter(&inputGate_);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&inputGate_);
    sincePump_.start();
}

std::string WindowFeedback::displayPath(const std::string& path) { return textconv::displayPathText(path); }

}  // namespace quorvel
