#pragma once

#include "RenamePreview.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QTreeView;

namespace quorvel {

class RenamePreviewModel;

// The tips of the two choices, in the dialog and in the menu.
inline constexpr const char* kReplaceForbiddenTip =
    "把 \\ / : * ? \" < > | 换成全角的 ＼ ／ ： ＊ ？ ＂ ＜ ＞ ｜，去掉控制字符";
inline constexpr const char* kLyricsTip = "与歌曲同名的 .lrc 文件一起移到新位置，改成歌曲的新名字";

// "更名预览": every file of a planned MP3 rename with its new name, or why it will fail,
// before anything moves. Its two choices plan the rename again at once; 确定 runs it.
class RenamePreviewDialog : public QDialog {
public:
    RenamePreviewDialog(QWidget* parent, RenamePreview& preview);

private:
    void choose();
    void showCounts();

    RenamePreview& preview_;
    RenamePreviewModel* model_;
    QLabel* counts_;
    QCheckBox* replace_;
    QCheckBox* lyrics_;
};

}  // namespace quorvel
