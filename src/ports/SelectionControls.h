#pragma once

namespace quorvel {

// Members of the SelectionCommands group, in the order the group operations set them.
enum class SelectionMember {
    RemoveChecked,      // "移除选中文件"
    DeleteChecked,      // "删除选中文件"
    OpenFolder,         // "打开所在文件夹"
    Find,               // "查找"
    Dedupe,             // "去重"
    AddButton,          // 按钮1
    Details,            // "详情"
    MoveChecked,        // "移动选中文件到"
    CopyChecked,        // "复制选中文件到"
    DropHint,           // 标签2, moves the other way
    Mp3Rename,          // "MP3更名"
    CopyList,           // "复制列表"
    DropMissing,        // "删除错误文件"
};

inline constexpr SelectionMember kSelectionOrder[] = {
    SelectionMember::RemoveChecked, SelectionMember::DeleteChecked, SelectionMember::OpenFolder,
    SelectionMember::Find,          SelectionMember::Dedupe,        SelectionMember::AddButton,
    SelectionMember::Details,       SelectionMember::MoveChecked,   SelectionMember::CopyChecked,
    SelectionMember::DropHint,      SelectionMember::Mp3Rename,     SelectionMember::CopyList,
    SelectionMember::DropMissing,
};

// The window side of the group: enable or disable a command, show or hide the drop hint.
class SelectionControls {
public:
    virtual ~SelectionControls() = default;
    virtual void setCommandEnabled(SelectionMember member, bool enabled) = 0;
    virtual void setDropHintVisible(bool visible) = 0;
    // 选择框1 "全选": the commands that empty the list set it off.
    virtual void setSelectAllChecked(bool checked) = 0;
};

}  // namespace quorvel
