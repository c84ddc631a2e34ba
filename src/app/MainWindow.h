#pragma once

#include "Dialogs.h"
#include "FeedbackPort.h"
#include "FileList.h"
#include "InsertControls.h"
#include "Insertion.h"
#include "SelectionControls.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace quorvel {

class FileListModel;

struct Startup {
    std::string programDir;                // the executable's directory, no trailing slash
    std::string userConfigDir;             // fallback folder of the settings file
    std::vector<std::string> arguments;    // command line, program path excluded
};

inline constexpr const char* kPlaceholder = "请输入要加入的内容。";

class MainWindow : public QMainWindow,
                   public FeedbackPort,
                   public InsertControls,
                   public SelectionControls {
    Q_OBJECT
public:
    explicit MainWindow(const Startup& startup, QWidget* parent = nullptr);
    ~MainWindow() override;

    FileList& fileList() { return list_; }
    const std::string& settingsPath() const { return settingsPath_; }
    QMenu* fileMenu() const { return fileMenu_; }
    void setDialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }
    // Least time between two real event passes of pumpEvents; the loops call it per entry.
    void setPumpInterval(int ms) { pumpIntervalMs_ = ms; }

    // FeedbackPort
    void setStatus(const std::string& text) override;
    void showProgress(int total) override;
    void stepProgress() override;
    void hideProgress() override;
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override;
    DialogAnswer askText(const std::string& prompt, const std::string& title) override;
    std::string browseFolder(const std::string& prompt) override;
    DialogAnswer chooseFile(const std::string& filter) override;
    void pumpEvents() override;

    // InsertControls
    std::string insertionText() const override;
    bool frontSelected() const override;
    bool endSelected() const override;
    std::string addButtonCaption() const override;
    void setAddButtonCaption(const std::string& caption) override;

    // SelectionControls
    void setCommandEnabled(SelectionMember member, bool enabled) override;
    void setDropHintVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenus();
    void bindEvents();
    void created(const Startup& startup);
    QAction* addItem(QMenu* menu, const char* caption, void (MainWindow::*command)());
    void popupFileMenu();
    void showCurrentEntry();

    // Commands bound to the menus, the buttons and the list.
    void addButtonClicked();
    void clearButtonClicked();
    void selectAllClicked();
    void currentEntryChanged(int row);
    void showAbout();
    // Commands of the work still to come; bound now so the menus stand complete.
    void addFile() {}
    void addFolder() {}
    void openContainingFolder() {}
    void removeChecked() {}
    void deleteChecked() {}
    void moveChecked() {}
    void copyChecked() {}
    void dropMissing() {}
    void clearList() {}
    void showDetails() {}
    void copyList() {}
    void pasteList() {}
    void findEntries() {}
    void removeDuplicates() {}
    void countFiles() {}
    void monitorOff() {}
    void renameMp3() {}
    void changeSkin() {}
    void recommend() {}
    void visitHomepage() {}
    void openInstructions() {}
    void searchButtonClicked() {}
    void openCurrentEntry() {}

    FileList list_;
    FileListModel* model_ = nullptr;
    Insertion insertion_;
    std::unique_ptr<Dialogs> dialogs_;
    std::string settingsPath_;
    std::string counterSuffix_;
    QElapsedTimer sincePump_;
    int pumpIntervalMs_ = 10;
    bool closeRequested_ = false;
    bool restoringCurrent_ = false;

    QPlainTextEdit* edit_ = nullptr;        // 编辑框1
    QPushButton* addButton_ = nullptr;      // 按钮1
    QPushButton* clearButton_ = nullptr;    // 按钮2
    QComboBox* driveBox_ = nullptr;         // 驱动器框1
    QComboBox* patternBox_ = nullptr;       // 组合框1
    QPushButton* searchButton_ = nullptr;   // 按钮3
    QCheckBox* selectAll_ = nullptr;        // 选择框1
    QRadioButton* front_ = nullptr;         // 单选框1
    QRadioButton* end_ = nullptr;           // 单选框2
    QListView* listView_ = nullptr;         // 选择列表框1
    QLabel* driveLabel_ = nullptr;          // 标签1
    QLabel* dropHint_ = nullptr;            // 标签2
    QLabel* counter_ = nullptr;             // 标签3
    QProgressBar* progress_ = nullptr;      // 进度条1
    QStatusBar* statusBar_ = nullptr;       // 状态条1
    QLabel* statusText_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    std::map<SelectionMember, QAction*> memberActions_;
};

}  // namespace quorvel
