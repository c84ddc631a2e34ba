#include "FileListModel.h"

#include "TextConv.h"

#include <algorithm>

namespace quorvel {

FileListModel::FileListModel(FileList& list, QObject* parent) : QAbstractListModel(parent), list_(list) {
    shown_ = list_.count();
    list_.addObserver(this);
}

FileListModel::~FileListModel() { list_.removeObserver(this); }

int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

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
    if (role != Qt::CheckStateRole || index.row() >= list_.count()) return false;
    list_.setChecked(index.row(), value.toInt() == Qt::Checked);
    flush();
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void FileListModel::schedule() {
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(this, &FileListModel::flush, Qt::QueuedConnection);
}

void FileListModel::entriesAppended(int, int) { schedule(); }

void FileListModel::entryRemoved(int) {
    resetPending_ = true;
    schedule();
}

void FileListModel::entriesRemoved() {
    resetPending_ = true;
    schedule();
}

void FileListModel::entryChanged(int index) {
    dirtyFirst_ = dirtyFirst_ < 0 ? index : std::min(dirtyFirst_, index);
    dirtyLast_ = std::max(dirtyLast_, index);
    schedule();
}

void FileListModel::flush() {
    flushQueued_ = false;
    const int count = list_.count();
    if (resetPending_) {
        beginResetModel();
        shown_ = count;
        resetPending_ = false;
        dirtyFirst_ = dirtyLast_ = -1;
        endResetModel();
        emit rowsRebuilt();
        return;
    }
    if (count > shown_) {
        beginInsertRows(QModelIndex(), shown_, count - 1);
        shown_ = count;
        endInsertRows();
    }
    if (dirtyFirst_ >= 0) {
        const int last = std::min(dirtyLast_, shown_ - 1);
        if (dirtyFirst_ <= last) emit dataChanged(index(dirtyFirst_), index(last), {Qt::CheckStateRole, Qt::DisplayRole});
        dirtyFirst_ = dirtyLast_ = -1;
    }
}

}  // namespace quorvel
