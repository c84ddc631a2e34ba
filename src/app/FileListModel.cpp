/*
 * Serves a FileList to Qt views, watching the list as an observer. The observer callbacks only
 * record what changed: a pending reset, a range of changed rows, or entries beyond shown_.
 * schedule() then queues at most one flushSoon per event-loop pass. flushSoon may hold appends, or
 * rebuilds during a busy command, using the time since rows were last shown and the single-shot
 * appendsDue_ timer. flush() publishes in order of precedence: a reset, then inserted rows, then a
 * dataChanged over the changed rows. shown_ is the only row count the views ever see.
 */
#include "FileListModel.h"

#include "TextConv.h"

#include <algorithm>

namespace quorvel {

namespace {
// The longest that appended rows wait: per 100,000 rows already shown, at least one step.
constexpr qint64 kAppendWaitMsPerStep = 250;
// Example: with 250,000 rows the wait is 250 × (1 + 250,000 / 100,000) = 750 ms.
constexpr int kRowsPerStep = 100'000;
}

FileListModel::FileListModel(FileList& list, QObject* parent) : QAbstractListModel(parent), list_(list) {
    // Entries already in the list are counted as shown, with no insert notification.
    shown_ = list_.count();
    list_.addObserver(this);
    // A single shot gives one deadline per wait. It is started only when not already running, so
    // later changes cannot push it back.
    appendsDue_.setSingleShot(true);
    connect(&appendsDue_, &QTimer::timeout, this, &FileListModel::flush);
}

FileListModel::~FileListModel() { list_.removeObserver(this); }

// Reports shown_ rather than the list's count, so views never see rows they have not been told
// about.
int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QModelIndex FileListModel::index(int row, int column, const QModelIndex& parent) const {
    // Bounds are checked against shown_, not the list, for the same reason.
    if (row < 0 || row >= shown_ || column != 0 || parent.isValid()) return {};
    return createIndex(row, 0);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Rows may briefly outlive their entries; the list reads those as empty and unticked.
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const std::string& text = list_.textAt(row);
        return textconv::displayPath(text);
    }
    case Qt::CheckStateRole:
        return list_.isChecked(row) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only tick edits are accepted. A row at or past the list's current count, which can exist
    // between a removal and the reset, is refused.
    if (role != Qt::CheckStateRole || index.row() >= list_.count()) return false;
    list_.setChecked(index.row(), value.toInt() == Qt::Checked);
    // Hands any pending change to the views at once, so the click shows without waiting for the
    // queued pass.
    flush();
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void FileListModel::schedule() {
    // At most one queued hand-over per event-loop pass, however many notifications arrive.
    if (flushQueued_) return;
    flushQueued_ = true;
    // Queued, so it runs only after the current run of observer calls has returned to the event
    // loop.
    QMetaObject::invokeMethod(this, &FileListModel::flushSoon, Qt::QueuedConnection);
}

void FileListModel::flushSoon() {
    const int count = list_.count();
    const int waiting = count - shown_;
    // Example for the hold below: with 10,000 rows shown, 4,000 waiting appends (under half) are
    // held, while 6,000 go at once. An empty view never waits for its first rows.
    const bool onlyAppends = !resetPending_ && dirtyFirst_ < 0 && waiting > 0;
    // A rebuild lays out every row left; while a long command removes entries one by one, the
    // rebuilds wait as appends do, and the command's end hands the list over at once.
    const bool holdAppends = onlyAppends && shown_ > 0 && waiting < shown_ / 2;
    // Rebuilds are held only while a command is busy, a reset is pending, and the list holds more
    // than 10,000 entries.
    const bool holdRebuild = busy_ && resetPending_ && count > kRowsPerStep / 10;
    // Before any rows have been handed over, the clock is invalid and nothing waits.
    if ((holdAppends || holdRebuild) && sinceRowsShown_.isValid()) {
        const qint64 wait = kAppendWaitMsPerStep * (1 + std::max(shown_, count) / kRowsPerStep);
        const qint64 left = wait - sinceRowsShown_.elapsed();
        if (left > 0) {
            // Clears the flag so later changes can queue again; the timer does the hand-over.
            flushQueued_ = false;
            // A timer that is already running keeps its earlier deadline.
            if (!appendsDue_.isActive()) appendsDue_.start(static_cast<int>(left));
            return;
        }
    }
    flush();
}

void FileListModel::setBusy(bool busy) {
    busy_ = busy;
    // When the command ends, everything goes over now, whatever holds were in effect.
    if (!busy) flush();
}

void FileListModel::entriesAppended(int, int) {
    // While the timer runs, appends just wait for it. flush reads the list's count, so no entry is
    // lost.
    if (!appendsDue_.isActive()) schedule();
}

void FileListModel::entryRemoved(int) {
    // A removal shifts every later row, so it is handed over as a full reset rather than as
    // removed rows.
    resetPending_ = true;
    if (!appendsDue_.isActive()) schedule();
}

void FileListModel::entriesRemoved() {
    resetPending_ = true;
    // Schedules even while the timer runs. flushSoon may still hold the rebuild during a busy
    // command.
    schedule();
}

void FileListModel::entryChanged(int index) {
    // The range widens to cover every changed row. For example, changes at 7 and then 3 give rows
    // 3 to 7.
    dirtyFirst_ = dirtyFirst_ < 0 ? index : std::min(dirtyFirst_, index);
    dirtyLast_ = std::max(dirtyLast_, index);
    schedule();
}

void FileListModel::flush() {
    flushQueued_ = false;
    // Whatever the timer was waiting for is handed over now.
    appendsDue_.stop();
    const int count = list_.count();
    // A reset covers the appends and changed rows as well, so it clears them and returns.
    if (resetPending_) {
        beginResetModel();
        shown_ = count;
        resetPending_ = false;
        dirtyFirst_ = dirtyLast_ = -1;
        endResetModel();
        // Restarts the wait clock, which flushSoon measures holds against.
        sinceRowsShown_.start();
        // A reset loses the view's current index; the window listens for this signal to restore
        // it.
        emit rowsRebuilt();
        return;
    }
    if (count > shown_) {
        // Appended entries always sit at the end, after the rows already shown.
        beginInsertRows(QModelIndex(), shown_, count - 1);
        shown_ = count;
        endInsertRows();
        sinceRowsShown_.start();
    }
    if (dirtyFirst_ >= 0) {
        // Only shown rows are reported. Changes to rows not yet shown reach the views with their
        // insertion.
        const int last = std::min(dirtyLast_, shown_ - 1);
        if (dirtyFirst_ <= last) emit dataChanged(index(dirtyFirst_, 0), index(last, 0), {Qt::CheckStateRole, Qt::DisplayRole});
        dirtyFirst_ = dirtyLast_ = -1;
    }
}

}  // namespace quorvel
