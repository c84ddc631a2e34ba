#include "HelpMenu.h"

#include "AboutWindow.h"
#include "MenuItem.h"

#include <QMenuBar>

namespace quorvel {

HelpMenu::HelpMenu(QMenuBar* bar, QWidget* window) {
    QMenu* menu = addTopMenu(bar, "帮助");
    addMenuItem(menu, "推荐", [] {});
    addMenuItem(menu, "访问主页", [] {});
    addMenuItem(menu, "使用说明", [] {});
    menu->addSeparator();
    addMenuItem(menu, "关于...", [window] {
        AboutWindow about(window);
        about.exec();
    });
}

}  // namespace quorvel
