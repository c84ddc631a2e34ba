#pragma once

class QMenu;
class QMenuBar;

namespace quorvel {

class Adding;
class Maintenance;
class Transfer;
class WindowControls;

// "文件": adding files, pruning the list, copying and moving. Also the list's popup menu.
class FileMenu {
public:
    FileMenu(QMenuBar* bar, WindowControls& controls, Adding& adding, Maintenance& maintenance, Transfer& transfer);
    QMenu* menu() const { return menu_; }

private:
    QMenu* menu_;
};

}  // namespace quorvel
