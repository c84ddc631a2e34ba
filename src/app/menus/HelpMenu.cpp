/*
 * Builds the "帮助" top menu. Three items forward to HelpCommands.
 */
#include "HelpMenu.h"

#include "AboutWindow.h"
#include "HelpCommands.h"
#include "MenuItem.h"

#include <QMenuBar>

namespace quorvel {

HelpMenu::HelpMenu(QMenuBar* bar, QWidget* window, HelpCommands& help) {
    QMenu* menu = addTopMenu(bar, "帮助");
    addMenuItem(menu, "推荐", [&help] { help.launchCompanion(); });
    addMenuItem(menu, "访问主页", [&help] { help.visitHomepage(); });
    addMenuItem(menu, "使用说明", [&help] { help.openInstructions(); });
    menu->addSeparator();
    addMenuItem(menu, "关于...", [window] {
        // A new modal AboutWindow on each click; exec blocks until it closes, and it is destroyed
        // on return.
        AboutWindow about(window);
        about.exec();
    });
}

}  // namespace quorvel
