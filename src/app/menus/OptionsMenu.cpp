#include "OptionsMenu.h"

#include "Adding.h"
#include "HelpCommands.h"
#include "Maintenance.h"
#include "MenuItem.h"
#include "Mp3Rename.h"
#include "SkinCommand.h"
#include "WindowControls.h"

#include <QMenuBar>

namespace quorvel {

OptionsMenu::OptionsMenu(QMenuBar* bar, WindowControls& controls, Adding& adding, Maintenance& maintenance,
                         RenameMp3Files& rename, HelpCommands& help, SkinCommand& skin) {
    using M = SelectionMember;
    QMenu* menu = addTopMenu(bar, "选项");
    controls.addMember(M::CopyList, addMenuItem(menu, "复制列表", [&maintenance] { maintenance.copyList(); }));
    addMenuItem(menu, "粘贴列表", [&adding] { adding.pasteList(); });
    controls.addMember(M::Find, addMenuItem(menu, "查找", [&maintenance] { maintenance.find(); }));
    controls.addMember(M::Dedupe, addMenuItem(menu, "去重", [&maintenance] { maintenance.removeDuplicates(); }));
    addMenuItem(menu, "统计文件数", [&maintenance] { maintenance.countEntries(); });
    addMenuItem(menu, "关闭显示器", [&help] { help.monitorOff(); });
    controls.addMember(M::Mp3Rename, addMenuItem(menu, "MP3更名", [&rename] { rename.run(); }));
    addMenuItem(menu, "换肤", [&skin] { skin.choose(); });
}

}  // namespace quorvel
