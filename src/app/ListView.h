#pragma once

#include <QListView>

#include <string>
#include <vector>

namespace quorvel {

// The list 选择列表框1 and what the user does to it: the right button and the context-menu
// key ask for the popup menu without moving the current entry or a tick, a double click
// opens the entry, and only the user's own choice makes an entry current.
class ListView : public QListView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    // Shows row as current again after the rows were rebuilt; the user chose nothing new.
    void restoreCurrent(int row);
    // From now on files dropped on the list are handed over by filesDropped.
    void acceptFileDrops();

signals:
    void popupRequested();
    // The user made this row the current entry (-1: none).
    void currentChosen(int row);
    // Local files dropped on the list, in order, as the file system's bytes.
    void filesDropped(const std::vector<std::string>& paths);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool quiet_ = false;  // the current entry changes without the user's choice
};

}  // namespace quorvel
