/*
 * Builds the "文件" top menu. Each item runs one command of Adding, Maintenance or Transfer,
 * captured by reference, so those objects must outlive the menu's actions. Seven of the actions
 * are also registered with WindowControls, each under its own SelectionMember key. The constructor
 * leaves five of them disabled, whatever the list holds at that point.
 */
#include "FileMenu.h"

#include "Adding.h"
#include "Maintenance.h"
#include "MenuItem.h"
#include "Transfer.h"
#include "WindowControls.h"

#include <QMenuBar>

namespace quorvel {

FileMenu::FileMenu(QMenuBar* bar, WindowControls& controls, Adding& adding, Maintenance& maintenance,
                   Transfer& transfer)
    : menu_(addTopMenu(bar, "文件")) {
    using M = SelectionMember;
    addMenuItem(menu_, "添加文件", [&adding] { adding.addFile(); });
    addMenuItem(menu_, "添加目录", [&adding] { adding.addFolder(); });
    QAction* openFolder = addMenuItem(menu_, "打开所在文件夹", [&maintenance] { maintenance.openFolder(); });
    QAction* remove = addMenuItem(menu_, "移除选中文件", [&maintenance] { maintenance.removeChecked(); });
    QAction* del = addMenuItem(menu_, "删除选中文件", [&maintenance] { maintenance.deleteChecked(); });
    QAction* move = addMenuItem(menu_, "移动选中文件到", [&transfer] { transfer.moveChecked(); });
    QAction* copy = addMenuItem(menu_, "复制选中文件到", [&transfer] { transfer.copyChecked(); });
    QAction* dropMissing = addMenuItem(menu_, "删除错误文件", [&maintenance] { maintenance.dropMissing(); });
    addMenuItem(menu_, "清空列表", [&maintenance] { maintenance.clear(); });
    QAction* details = addMenuItem(menu_, "详情", [&maintenance] { maintenance.showDetails(); });

    // Only these seven actions get a SelectionMember. 添加文件, 添加目录 and 清空列表 are never registered, so
    // WindowControls does not reach them.
    controls.addMember(M::OpenFolder, openFolder);
    controls.addMember(M::RemoveChecked, remove);
    controls.addMember(M::DeleteChecked, del);
    controls.addMember(M::MoveChecked, move);
    controls.addMember(M::CopyChecked, copy);
    controls.addMember(M::DropMissing, dropMissing);
    controls.addMember(M::Details, details);
    // The window starts with these five disabled, whatever the list holds.
    for (QAction* a : {openFolder, remove, del, move, copy}) a->setEnabled(false);
}

}  // namespace quorvel
