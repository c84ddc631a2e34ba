/*
 * Builds the "选项" menu in groups, each added by its own call, in the order of those calls. It
 * keeps pointers to the settings objects and to their checkable actions, so showSettings can copy
 * the settings onto the check marks. Going the other way, toggling an item writes the new value
 * through its options object at once. The undo and failure items recompute their enabled state
 * each time the menu is about to show.
 */
#include "OptionsMenu.h"

#include "Adding.h"
#include "FailureDialog.h"
#include "HelpCommands.h"
#include "LegacyCodePage.h"
#include "Maintenance.h"
#include "MenuItem.h"
#include "Mp3Rename.h"
#include "RenamePreviewDialog.h"
#include "RenameSettings.h"
#include "SkinCommand.h"
#include "TextSettings.h"
#include "TickCommands.h"
#include "Undo.h"
#include "WindowControls.h"

#include <QActionGroup>
#include <QMenuBar>

namespace quorvel {

namespace {

using charset::LegacyCodePage;
using M = SelectionMember;

}  // namespace

// The menu exists from construction on. controls_ is held by reference and must outlive this
// object.
OptionsMenu::OptionsMenu(QMenuBar* bar, WindowControls& controls)
    : menu_(addTopMenu(bar, "选项")), controls_(controls) {}

void OptionsMenu::addListItems(Maintenance& maintenance, Adding& adding, TickCommands& ticks) {
    controls_.addMember(M::CopyList, addMenuItem(menu_, "复制列表", [&maintenance] { maintenance.copyList(); }));
    addMenuItem(menu_, "粘贴列表", [&adding] { adding.pasteList(); });
    controls_.addMember(M::Find, addMenuItem(menu_, "查找", [&ticks] { ticks.find(); }));
    controls_.addMember(M::Dedupe, addMenuItem(menu_, "去重", [&maintenance] { maintenance.removeDuplicates(); }));
    addMenuItem(menu_, "统计文件数", [&maintenance] { maintenance.countEntries(); });
}

void OptionsMenu::addExtras(HelpCommands& help, RenameMp3Files& rename, SkinCommand& skin) {
    addMenuItem(menu_, "关闭显示器", [&help] { help.monitorOff(); });
    controls_.addMember(M::Mp3Rename, addMenuItem(menu_, "MP3更名", [&rename] { rename.chooseFolderAndRun(); }));
    addMenuItem(menu_, "换肤", [&skin] { skin.choose(); });
}

void OptionsMenu::addUndo(UndoLast& undo) {
    // Both the action and the UndoLast are captured by reference. Because the item is the
    // connection's context, Qt drops the connection if the action is destroyed.
    QAction* item = addMenuItem(menu_, kUndoTitle, [&undo] { undo.askAndRun(); });
    const auto refresh = [item, &undo] {
        const std::optional<BatchSummary> next = undo.next();
        item->setEnabled(next.has_value());
        const QString tip = next ? textconv::text(undo.tipFor(*next)) : QString();
        item->setStatusTip(tip);
        item->setToolTip(tip);
    };
    // Items without a tip of their own show none.
    menu_->setToolTipsVisible(true);
    // Another process may have recorded or undone a batch since: asked afresh each time.
    QObject::connect(menu_, &QMenu::aboutToShow, item, refresh);
    // Run once now, so the item is already right before the menu first opens. When undo.next() is
    // empty, it starts disabled with an empty tip.
    refresh();
}

void OptionsMenu::addFailures(FailureLink& failures) {
    QAction* item = addMenuItem(menu_, "查看上次失败的文件", [&failures] { failures.open(); });
    const auto refresh = [item, &failures] { item->setEnabled(failures.any()); };
    QObject::connect(menu_, &QMenu::aboutToShow, item, refresh);
    refresh();
}

void OptionsMenu::addTextOptions(TextOptions& textOptions) {
    textOptions_ = &textOptions;
    menu_->addSeparator();
    // The lambda receives triggered's checked flag. Since the item is made checkable just below,
    // on is the new check state.
    fitItem_ = addMenuItem(menu_, "按文件编码和换行加入", [&textOptions](bool on) { textOptions.setFitToFile(on); });
    fitItem_->setCheckable(true);
    QMenu* legacy = menu_->addMenu(textconv::text("旧文件编码"));
    legacy->setObjectName(textconv::text("旧文件编码"));
    // Owned by the submenu and exclusive by default, so checking one code page unchecks the one
    // before.
    auto* group = new QActionGroup(legacy);
    for (const LegacyCodePage page : charset::kLegacyCodePages) {
        QAction* action = addMenuItem(legacy, charset::menuCaption(page),
                                      [&textOptions, page] { textOptions.setLegacyCodePage(page); });
        action->setCheckable(true);
        group->addAction(action);
        // Each action is kept with its page, so showSettings can check the one that equals the
        // current setting.
        legacyItems_.emplace_back(action, page);
    }
    // Called here as well as after settings load, so a group added late still shows the current
    // values; addRenameOptions does the same.
    showSettings();
}

void OptionsMenu::addRenameOptions(RenameOptions& renameOptions) {
    renameOptions_ = &renameOptions;
    previewItem_ = addMenuItem(menu_, "更名前预览", [&renameOptions](bool on) { renameOptions.setPreview(on); });
    replaceItem_ = addMenuItem(menu_, "替换不允许的字符", [&renameOptions](bool on) {
        // Read, change one field, write back, so the other choice keeps its value. With
        // replaceForbidden true, turning lyrics on writes {replaceForbidden true, lyrics true}.
        RenameChoices choices = renameOptions.choices();
        choices.replaceForbidden = on;
        renameOptions.setChoices(choices);
    });
    replaceItem_->setToolTip(textconv::text(kReplaceForbiddenTip));
    lyricsItem_ = addMenuItem(menu_, "歌词文件随歌曲更名", [&renameOptions](bool on) {
        RenameChoices choices = renameOptions.choices();
        choices.lyrics = on;
        renameOptions.setChoices(choices);
    });
    lyricsItem_->setToolTip(textconv::text(kLyricsTip));
    for (QAction* item : {previewItem_, replaceItem_, lyricsItem_}) item->setCheckable(true);
    showSettings();
}

void OptionsMenu::showSettings() {
    // A group is checked only if its add call has run. Until then its pointers are null and the
    // group is skipped, so calling showSettings early does no harm.
    if (textOptions_) {
        fitItem_->setChecked(textOptions_->fitToFile());
        for (const auto& [action, page] : legacyItems_) action->setChecked(page == textOptions_->legacyCodePage());
    }
    if (renameOptions_) {
        previewItem_->setChecked(renameOptions_->preview());
        replaceItem_->setChecked(renameOptions_->choices().replaceForbidden);
        lyricsItem_->setChecked(renameOptions_->choices().lyrics);
    }
}

}  // namespace quorvel
