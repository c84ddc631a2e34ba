#include "ListView.h"

#include "ClipboardList.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

namespace quorvel {

namespace {

// The view gives every row the height of one sample row (uniform sizes keep a million rows
// cheap). A sample without Chinese is lower than a row with it and would clip such rows, so
// every row is made high enough for both.
class EvenRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem mixed = option;
        initStyleOption(&mixed, index);
        mixed.text = QStringLiteral(u"Ág歌词");
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QSize both = style->sizeFromContents(QStyle::CT_ItemViewItem, &mixed, QSize(), widget);
        size.setHeight(std::max(size.height(), both.height()));
        return size;
    }
};

}  // namespace

ListView::ListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new EvenRows(this));
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
}

void ListView::focusInEvent(QFocusEvent* event) {
    // Qt makes the first entry current when the focus arrives by the keyboard; the user has
    // chosen nothing yet, so the list stays without a current entry.
    const bool hadCurrent = currentIndex().isValid();
    quiet_ = true;
    QListView::focusInEvent(event);
    quiet_ = false;
    if (!hadCurrent && currentIndex().isValid()) {
        const QSignalBlocker blocker(selectionModel());
        selectionModel()->clearCurrentIndex();
        viewport()->update();
    }
}

void ListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu) {
        emit popupRequested();
        return;
    }
    QListView::keyPressEvent(event);
}

void ListView::mousePressEvent(QMouseEvent* event) {
    // The right button neither moves the current entry nor ticks.
    if (event->button() == Qt::RightButton) return;
    QListView::mousePressEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit popupRequested();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) return;
    QListView::mouseDoubleClickEvent(event);
}

void ListView::restoreCurrent(int row) {
    quiet_ = true;
    setCurrentIndex(row >= 0 ? model()->index(row, 0) : QModelIndex());
    quiet_ = false;
}

void ListView::acceptFileDrops() {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// Only ever a copy: a drop taken as a move would let the source delete the files.
bool takeAsCopy(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(kUriList) || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace

void ListView::dragEnterEvent(QDragEnterEvent* event) { takeAsCopy(event); }

void ListView::dragMoveEvent(QDragMoveEvent* event) { takeAsCopy(event); }

void ListView::dropEvent(QDropEvent* event) {
    if (!takeAsCopy(event)) return;
    // The raw list, not QMimeData::urls(): a name that is not UTF-8 keeps its bytes.
    const QByteArray list = event->mimeData()->data(kUriList);
    emit filesDropped(localPathsOfUriList(std::string_view(list.constData(), static_cast<std::size_t>(list.size()))));
}

void ListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (!quiet_) emit currentChosen(current.isValid() ? current.row() : -1);
}

}  // namespace quorvel
