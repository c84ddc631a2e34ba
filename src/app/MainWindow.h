#pragma once

#include "FileList.h"
#include "RunTracker.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace quorvel {

class Adding;
class DesktopPort;
class FailureLink;
class FileListModel;
class FileMenu;
class FileSystem;
class HelpCommands;
class HelpMenu;
class History;
class Insertion;
class LastFolder;
class ListView;
class Maintenance;
class OptionsMenu;
class RenameMp3Files;
class RenameOptions;
class SkinCommand;
class StatusText;
class TextOptions;
class TickCommands;
class Transfer;
class UndoLast;
class WindowControls;
class WindowFeedback;

struct Startup {
    std::string programDir;                // the program's folder (links resolved), no trailing slash
    std::string userConfigDir;             // fallback folder of the settings file
    std::vector<std::string> arguments;    // command line, program path excluded
};

// What the window's commands reach the world through; main() passes the real ones.
struct Services {
    FileSystem& files;
    DesktopPort& desktop;
    std::string_view companionImage = {};  // the viewer's executable, written out by "推荐"
};

inline constexpr const char* kPlaceholder = "请输入要加入的内容。";

// Lays out the controls and wires them to the commands; the commands live in the logic
// libraries and see the window only through the port adapters beside it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(const Startup& startup, Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    FileList& fileList() { return list_; }
    WindowFeedback& feedback() { return *feedback_; }
    WindowControls& controls() { return *controls_; }
    RunTracker& runs() { return runs_; }
    const std::string& settingsPath() const { return settingsPath_; }
    QMenu* fileMenu() const;

    // Files another start of the program hands over: appended as the command line's are, and
    // the window comes to the front. While a long command runs they wait until it ends, and
    // the status says so. False while the window is closing: it takes nothing then.
    bool takeHandedFiles(std::vector<std::string> paths);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createCommands(Services services);
    void bindEvents();
    void created(const Startup& startup);
    void popupFileMenu();
    // The status bar as high as its text needs in the font shown (at least the layout's 20
    // pixels), at the bottom of the window, which grows with it.
    void fitStatusLine();
    // The paths at the end of the list, the commands enabled and the hint hidden.
    void appendEntries(const std::vector<std::string>& paths);
    void appendHandedFiles();

    FileList list_;
    RunTracker runs_;
    FileListModel* model_ = nullptr;
    std::string programDir_;
    // Known before the commands are made: the options and the skin keep their own copies.
    const std::string settingsPath_;

    QPlainTextEdit* edit_ = nullptr;        // 编辑框1
    QPushButton* addButton_ = nullptr;      // 按钮1
    QPushButton* clearButton_ = nullptr;    // 按钮2
    QComboBox* driveBox_ = nullptr;         // 驱动器框1
    QComboBox* patternBox_ = nullptr;       // 组合框1
    QPushButton* searchButton_ = nullptr;   // 按钮3
    QCheckBox* selectAll_ = nullptr;        // 选择框1
    QRadioButton* front_ = nullptr;         // 单选框1
    QRadioButton* end_ = nullptr;           // 单选框2
    ListView* listView_ = nullptr;         // 选择列表框1
    QLabel* driveLabel_ = nullptr;          // 标签1
    QLabel* dropHint_ = nullptr;            // 标签2
    QLabel* counter_ = nullptr;             // 标签3
    QProgressBar* progress_ = nullptr;      // 进度条1
    QStatusBar* statusBar_ = nullptr;       // 状态条1
    StatusText* statusText_ = nullptr;
    // Handed over while a long command ran.
    std::vector<std::string> handed_;

    std::unique_ptr<WindowFeedback> feedback_;
    std::unique_ptr<TextOptions> textOptions_;
    std::unique_ptr<RenameOptions> renameOptions_;
    std::unique_ptr<LastFolder> lastFolder_;
    std::unique_ptr<WindowControls> controls_;
    std::unique_ptr<Insertion> insertion_;
    std::unique_ptr<Maintenance> maintenance_;
    std::unique_ptr<TickCommands> ticks_;
    std::unique_ptr<Transfer> transfer_;
    std::unique_ptr<RenameMp3Files> rename_;
    std::unique_ptr<History> history_;
    std::unique_ptr<UndoLast> undo_;
    std::unique_ptr<Adding> adding_;
    std::unique_ptr<HelpCommands> help_;
    std::unique_ptr<SkinCommand> skin_;
    std::unique_ptr<FileMenu> fileMenu_;
    std::unique_ptr<OptionsMenu> optionsMenu_;
    std::unique_ptr<HelpMenu> helpMenu_;
    std::unique_ptr<FailureLink> failureLink_;
};

}  // namespace quorvel
