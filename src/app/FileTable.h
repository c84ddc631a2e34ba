#pragma once

#include <QHeaderView>
#include <QTreeView>

namespace quorvel {

// A read-only table of files, a row each, for the dialogs that list files: rows of one height
// (so thousands scroll at once), long paths shortened in the middle, the last column stretched.
inline QTreeView* newFileTable(QWidget* parent, const QString& name) {
    auto* view = new QTreeView(parent);
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setTextElideMode(Qt::ElideMiddle);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(true);
    return view;
}

}  // namespace quorvel
