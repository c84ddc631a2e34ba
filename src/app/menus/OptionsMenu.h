#pragma once

#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace quorvel::charset {
enum class LegacyCodePage;
}

namespace quorvel {

class Adding;
class FailureLink;
class HelpCommands;
class Maintenance;
class RenameMp3Files;
class RenameOptions;
class SkinCommand;
class TextOptions;
class TickCommands;
class UndoLast;
class WindowControls;

// "选项". Each group of items is added by its own call, in the order of the calls, and takes
// only the commands its items run.
class OptionsMenu {
public:
    OptionsMenu(QMenuBar* bar, WindowControls& controls);

    // The list as a whole: 复制列表, 粘贴列表, 查找, 去重, 统计文件数.
    void addListItems(Maintenance& maintenance, Adding& adding, TickCommands& ticks);
    // 关闭显示器, MP3更名, 换肤.
    void addExtras(HelpCommands& help, RenameMp3Files& rename, SkinCommand& skin);
    // 撤销上次操作: enabled, with a tip that names what it takes back, whenever the menu opens
    // on something to undo.
    void addUndo(UndoLast& undo);
    // 查看上次失败的文件: enabled once a batch had failed files.
    void addFailures(FailureLink& failures);
    // After a separator, how inserted text meets the user's files: 按文件编码和换行加入, 旧文件编码.
    void addTextOptions(TextOptions& textOptions);
    // 更名前预览, 替换不允许的字符, 歌词文件随歌曲更名.
    void addRenameOptions(RenameOptions& renameOptions);

    // Checks the items that show the settings as they stand (after they are loaded).
    void showSettings();

private:
    QMenu* menu_;
    WindowControls& controls_;
    TextOptions* textOptions_ = nullptr;
    RenameOptions* renameOptions_ = nullptr;
    QAction* fitItem_ = nullptr;
    QAction* previewItem_ = nullptr;
    QAction* replaceItem_ = nullptr;
    QAction* lyricsItem_ = nullptr;
    std::vector<std::pair<QAction*, charset::LegacyCodePage>> legacyItems_;
};

}  // namespace quorvel
