#pragma once

#include "FileList.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>

namespace quorvel {

// Shows a FileList to a Qt view. Changes are gathered and handed to the views once per
// pass of the event loop, so a million appends or ticks cost one notification. A list view
// lays out all its rows again for every insertion, so while a scan appends, new rows are
// handed over only when they would grow the list by half, or after a wait that grows with
// the list (a quarter second per 100,000 rows): the layouts stay a small, bounded share of
// the time and add up to a few passes over the list, not one per event pass. While a long
// command runs, entries it removes one by one from a large list wait the same way.
class FileListModel : public QAbstractListModel, private FileListObserver {
    Q_OBJECT
public:
    explicit FileListModel(FileList& list, QObject* parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The view asks for every row at each layout: no checks through virtual calls.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Hands the pending changes to the views now.
    void flush();
    // A long command runs; when it has ended, everything is handed over at once.
    void setBusy(bool busy);

signals:
    // After a reset: the view should show the list's current entry again.
    void rowsRebuilt();

private:
    void entriesAppended(int first, int last) override;
    void entryRemoved(int index) override;
    void entriesRemoved() override;
    void entryChanged(int index) override;
    void schedule();
    // The queued hand-over: appends may wait for more (see above); everything else goes now.
    void flushSoon();

    FileList& list_;
    int shown_ = 0;  // rows the views have been told about
    bool resetPending_ = false;
    bool busy_ = false;
    bool flushQueued_ = false;
    int dirtyFirst_ = -1;
    int dirtyLast_ = -1;
    QElapsedTimer sinceRowsShown_;
    QTimer appendsDue_;  // hands over appends and rebuilds that waited
};

}  // namespace quorvel
