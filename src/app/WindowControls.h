#pragma once

#include "InsertControls.h"
#include "ScanControls.h"
#include "SelectionControls.h"

#include <map>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

class TextOptions;

// The window's controls that the commands read and write.
struct ControlWidgets {
    QPlainTextEdit* edit = nullptr;         // 编辑框1
    QPushButton* addButton = nullptr;       // 按钮1
    QComboBox* driveBox = nullptr;          // 驱动器框1
    QComboBox* patternBox = nullptr;        // 组合框1
    QPushButton* searchButton = nullptr;    // 按钮3
    QCheckBox* selectAll = nullptr;         // 选择框1
    QRadioButton* front = nullptr;          // 单选框1
    QRadioButton* end = nullptr;            // 单选框2
    QLabel* dropHint = nullptr;             // 标签2
};

class WindowControls : public InsertControls, public SelectionControls, public ScanControls {
public:
    WindowControls(const ControlWidgets& widgets, const TextOptions& textOptions)
        : w_(widgets), textOptions_(textOptions) {}

    // The menu items of the SelectionCommands, registered by the menus that own them.
    void addMember(SelectionMember member, QAction* action) { members_[member] = action; }

    // InsertControls
    std::string insertionText() const override;
    bool frontSelected() const override;
    bool endSelected() const override;
    bool fitToFile() const override;
    charset::LegacyCodePage legacyCodePage() const override;
    // Not read by any command: the insertion tells it what to show.
    void setAddButtonCaption(const std::string& caption);

    // SelectionControls
    void setCommandEnabled(SelectionMember member, bool enabled) override;
    void setDropHintVisible(bool visible) override;
    void setSelectAllChecked(bool checked) override;

    // ScanControls
    std::string selectedVolume() const override;
    std::string pattern() const override;
    void setSearchCaption(const std::string& caption) override;

private:
    ControlWidgets w_;
    const TextOptions& textOptions_;
    std::map<SelectionMember, QAction*> members_;
};

}  // namespace quorvel
