#include "OptionsMenu.h"

#include "Adding.h"
#include "HelpCommands.h"
#include "Maintenance.h"
#include "MenuItem.h"
#include "Mp3Rename.h"
#include "SkinCommand.h"
#include "TextSettings.h"
#include "WindowControls.h"

#include <QActionGroup>
#include <QMenuBar>

namespace quorvel {

namespace {

using charset::LegacyCodePage;

struct LegacyItem {
    const char* caption;
    LegacyCodePage page;
};

constexpr LegacyItem kLegacyItems[] = {
    {"简体中文 (GB18030)", LegacyCodePage::Gb18030},  {"繁體中文 (Big5)", LegacyCodePage::Big5},
    {"日本語 (Shift-JIS)", LegacyCodePage::ShiftJis}, {"한국어 (EUC-KR)", LegacyCodePage::EucKr},
    {"西欧 (Windows-1252)", LegacyCodePage::Cp1252},
};

}  // namespace

OptionsMenu::OptionsMenu(QMenuBar* bar, WindowControls& controls, Adding& adding, Maintenance& maintenance,
                         RenameMp3Files& rename, HelpCommands& help, SkinCommand& skin, TextOptions& textOptions)
    : textOptions_(textOptions) {
    using M = SelectionMember;
    QMenu* menu = addTopMenu(bar, "选项");
    controls.addMember(M::CopyList, addMenuItem(menu, "复制列表", [&maintenance] { maintenance.copyList(); }));
    addMenuItem(menu, "粘贴列表", [&adding] { adding.pasteList(); });
    controls.addMember(M::Find, addMenuItem(menu, "查找", [&maintenance] { maintenance.find(); }));
    controls.addMember(M::Dedupe, addMenuItem(menu, "去重", [&maintenance] { maintenance.removeDuplicates(); }));
    addMenuItem(menu, "统计文件数", [&maintenance] { maintenance.countEntries(); });
    addMenuItem(menu, "关闭显示器", [&help] { help.monitorOff(); });
    controls.addMember(M::Mp3Rename, addMenuItem(menu, "MP3更名", [&rename] { rename.chooseFolderAndRun(); }));
    addMenuItem(menu, "换肤", [&skin] { skin.choose(); });

    menu->addSeparator();
    fitItem_ = addMenuItem(menu, "按文件编码和换行加入", [&textOptions](bool on) { textOptions.setFitToFile(on); });
    fitItem_->setCheckable(true);
    QMenu* legacy = menu->addMenu(textconv::text("旧文件编码"));
    legacy->setObjectName(textconv::text("旧文件编码"));
    auto* group = new QActionGroup(legacy);
    for (const LegacyItem& item : kLegacyItems) {
        QAction* action =
            addMenuItem(legacy, item.caption, [&textOptions, page = item.page] { textOptions.setLegacyCodePage(page); });
        action->setCheckable(true);
        group->addAction(action);
        legacyItems_.emplace_back(action, item.page);
    }
    showTextOptions();
}

void OptionsMenu::showTextOptions() {
    fitItem_->setChecked(textOptions_.fitToFile());
    for (const auto& [action, page] : legacyItems_) action->setChecked(page == textOptions_.legacyCodePage());
}

}  // namespace quorvel
