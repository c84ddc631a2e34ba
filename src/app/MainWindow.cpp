/*
 * Builds the main window and wires its commands around one FileList. Construction runs in a fixed
 * order. The model is created first, because the list view takes it. The absolutely placed
 * controls come next, because the command objects need them, and the signal connections follow the
 * commands. Finally the saved settings are loaded and the startup arguments appended. Every
 * command shares one WindowFeedback and the runs_ tracker. runs_ reports busy changes to the
 * model, and files handed over while a command runs wait in handed_ until no command runs. Closing
 * during a command hides the window; the program ends through runs_ once the outermost command
 * returns.
 */
#include "MainWindow.h"

#include "Adding.h"
#include "FailureDialog.h"
#include "FileListModel.h"
#include "FolderSettings.h"
#include "HelpCommands.h"
#include "IniFile.h"
#include "Insertion.h"
#include "ListView.h"
#include "Maintenance.h"
#include "Mp3Rename.h"
#include "RenameSettings.h"
#include "SelectionCommands.h"
#include "Skin.h"
#include "SkinCommand.h"
#include "StatusText.h"
#include "TextConv.h"
#include "TextSettings.h"
#include "TickCommands.h"
#include "Transfer.h"
#include "Undo.h"
#include "VolumeBox.h"
#include "WindowControls.h"
#include "WindowFeedback.h"
#include "WindowStyle.h"
#include "menus/FileMenu.h"
#include "menus/HelpMenu.h"
#include "menus/OptionsMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

#include <algorithm>

namespace quorvel {

namespace {

using textconv::text;

// Creates a child with a fixed geometry in client pixels and an object name converted from bytes
// by text(). The window uses no layouts.
template <typename W>
W* place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* w = new W(parent);
    w->setObjectName(text(name));
    w->setGeometry(left, top, width, height);
    return w;
}

// Sets both roles, so one call colours labels as well as check boxes and radio buttons.
void paintText(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    w->setPalette(p);
}

}  // namespace

// The flags leave out the maximize button; fitStatusLine later fixes the window's size.
MainWindow::MainWindow(const Startup& startup, Services services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      programDir_(startup.programDir),
      settingsPath_(settingsFilePath(startup.programDir, startup.userConfigDir)) {
    setObjectName(QStringLiteral("MainWindow"));
    // Created before createControls, which gives it to the list view.
    model_ = new FileListModel(list_, this);
    createControls();
    createCommands(services);
    bindEvents();
    created(startup);
}

MainWindow::~MainWindow() = default;

QMenu* MainWindow::fileMenu() const { return fileMenu_->menu(); }

void MainWindow::createControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    edit_ = place<QPlainTextEdit>(client, "编辑框1", 8, 8, 648, 112);
    // A scroll bar that is always on keeps the text width constant as lines are added.
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit_->setTabChangesFocus(true);
    edit_->setFrameShadow(QFrame::Sunken);
    edit_->setFont(editFont());
    {
        QPalette p = edit_->palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, Qt::black);
        edit_->setPalette(p);
    }
    // The box opens showing the placeholder; eventFilter removes it on focus and restores it when
    // the box is left empty.
    edit_->setPlainText(text(kPlaceholder));

    addButton_ = place<QPushButton>(client, "按钮1", 664, 8, 40, 112);
    addButton_->setText(text(kAddCaption));
    clearButton_ = place<QPushButton>(client, "按钮2", 8, 128, 64, 24);
    clearButton_->setText(QStringLiteral(u"清空"));
    // Mouse tracking delivers MouseMove without a button pressed, so eventFilter can show the
    // hover status.
    clearButton_->setMouseTracking(true);

    driveBox_ = place<VolumeBox>(client, "驱动器框1", 160, 128, 104, 20);

    patternBox_ = place<QComboBox>(client, "组合框1", 272, 128, 72, 20);
    patternBox_->addItems({QStringLiteral("*.txt"), QStringLiteral("*.lrc"), QStringLiteral("*.mp3")});
    patternBox_->setCurrentIndex(0);

    searchButton_ = place<QPushButton>(client, "按钮3", 352, 128, 88, 24);
    searchButton_->setText(text(kSearchCaption));
    // Enter presses the focused button, as Space does.
    for (QPushButton* b : {addButton_, clearButton_, searchButton_}) b->setAutoDefault(true);

    const QColor blue(0, 0, 255);
    selectAll_ = place<QCheckBox>(client, "选择框1", 456, 128, 48, 24);
    selectAll_->setText(QStringLiteral(u"全选"));
    paintText(selectAll_, blue);
    front_ = place<QRadioButton>(client, "单选框1", 512, 128, 88, 24);
    front_->setText(QStringLiteral(u"从前面加入"));
    front_->setChecked(true);
    paintText(front_, blue);
    end_ = place<QRadioButton>(client, "单选框2", 608, 128, 80, 24);
    end_->setText(QStringLiteral(u"从后面加入"));
    paintText(end_, blue);

    listView_ = place<ListView>(client, "选择列表框1", 8, 160, 696, 312);
    listView_->setModel(model_);
    // One row height for all rows; ListView's delegate makes that height fit Chinese text too.
    listView_->setUniformItemSizes(true);
    listView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Entries are never edited in place; only their check state changes.
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    driveLabel_ = place<QLabel>(client, "标签1", 80, 128, 80, 24);
    driveLabel_->setText(QStringLiteral(u"请选择路径："));
    driveLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    dropHint_ = place<QLabel>(client, "标签2", 201, 272, 296, 32);
    dropHint_->setText(QStringLiteral(u"可拖放文件到列表里！"));
    dropHint_->setAlignment(Qt::AlignCenter);
    paintText(dropHint_, QColor(0, 128, 0));
    // Clicks and drops go through the hint to the list beneath it.
    dropHint_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Hidden at start; it overlays the bottom of the list.
    progress_ = place<QProgressBar>(client, "进度条1", 8, 448, 696, 24);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->hide();

    counter_ = place<QLabel>(client, "标签3", 289, 424, 128, 24);
    counter_->setText(QStringLiteral("/"));
    counter_->setAlignment(Qt::AlignCenter);
    // It stands over the list: the entries beneath must not show through its text.
    counter_->setAutoFillBackground(true);
    // Hidden at start; it also overlays the list.
    counter_->hide();

    // A plain child of the client, not QMainWindow's own status bar, which is why event() routes
    // status tips to it.
    statusBar_ = place<QStatusBar>(client, "状态条1", 0, 470, 714, 20);
    statusBar_->setSizeGripEnabled(false);
    // The status text fills the bar and stretches with it.
    statusText_ = new StatusText(statusBar_);
    statusText_->setObjectName(QStringLiteral("状态条1文本"));
    statusBar_->addWidget(statusText_, 1);

    // Later raises end up on top: the hint, counter, progress bar and status bar all stay above
    // the list they overlap.
    dropHint_->raise();
    counter_->raise();
    progress_->raise();
    statusBar_->raise();

    // Overlays and the status bar never take focus, so they stay out of the tab chain.
    for (QWidget* w : std::initializer_list<QWidget*>{driveLabel_, dropHint_, counter_, progress_, statusBar_})
        w->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {edit_, addButton_, clearButton_, driveBox_, patternBox_, searchButton_,
                        selectAll_, front_, end_, listView_};
    // Chains the ten focusable controls in on-screen order.
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void MainWindow::createCommands(Services services) {
    // Created first, because every command reports through it.
    feedback_ = std::make_unique<WindowFeedback>(this, statusText_, counter_, progress_);
    ticks_ = std::make_unique<TickCommands>(list_, *feedback_);
    failureLink_ =
        std::make_unique<FailureLink>(statusBar_, *feedback_, *ticks_, services.desktop, [this] { model_->flush(); });
    textOptions_ = std::make_unique<TextOptions>(settingsPath_);
    // A new code page is stored where textconv reads it for display. Repainting the viewport is
    // enough, because the row texts are converted when drawn.
    textOptions_->setLegacyChanged([this] {
        textconv::displayCodePage() = textOptions_->legacyCodePage();
        listView_->viewport()->update();
    });
    controls_ = std::make_unique<WindowControls>(ControlWidgets{edit_, addButton_, driveBox_, patternBox_,
                                                                searchButton_, selectAll_, front_, end_, dropHint_},
                                                 *textOptions_);
    insertion_ = std::make_unique<Insertion>(list_, *feedback_, *controls_, runs_);
    insertion_->showCaption = [this](const std::string& caption) { controls_->setAddButtonCaption(caption); };
    maintenance_ =
        std::make_unique<Maintenance>(list_, *feedback_, *controls_, services.files, services.desktop, runs_);
    transfer_ = std::make_unique<Transfer>(list_, *feedback_, services.files, runs_);
    lastFolder_ = std::make_unique<LastFolder>(settingsPath_);
    // Transfer and Adding share one LastFolder, so both start from the same remembered folder.
    transfer_->rememberFoldersIn(*lastFolder_);
    rename_ = std::make_unique<RenameMp3Files>(list_, *feedback_, services.files, runs_);
    rename_->legacyCodePage = [this] { return textOptions_->legacyCodePage(); };
    renameOptions_ = std::make_unique<RenameOptions>(settingsPath_);
    rename_->previewFirst = [this] { return renameOptions_->preview(); };
    // The two choices are the menu's and the preview's alike: a change in either is saved.
    rename_->choicesOfRun = [this] { return renameOptions_->choices(); };
    rename_->choicesChanged = [this](const RenameChoices& chosen) {
        renameOptions_->setChoices(chosen);
        // The options menu shows the settings again, so a choice changed in the preview is
        // reflected in its items.
        optionsMenu_->showSettings();
    };
    adding_ = std::make_unique<Adding>(list_, *feedback_, *controls_, *controls_, services.files, services.desktop,
                                       *maintenance_, runs_);
    adding_->legacyCodePage = [this] { return textOptions_->legacyCodePage(); };
    adding_->rememberFoldersIn(*lastFolder_);
    // Every batch that changes files is recorded for an undo, in the state folder the CLI shares.
    history_ = std::make_unique<History>();
    history_->onCannotRecord = [this](const std::string& text) {
        // A batch that cannot be recorded is reported as a message under the undo title.
        feedback_->showMessage(text, MessageIcon::Information, kUndoTitle);
    };
    insertion_->recordInto(history_.get());
    maintenance_->recordInto(history_.get());
    transfer_->recordInto(history_.get());
    rename_->recordInto(history_.get());
    undo_ = std::make_unique<UndoLast>(list_, *feedback_, services.files, services.desktop, runs_, *history_);
    undo_->setSelection(controls_.get());
    help_ = std::make_unique<HelpCommands>(*feedback_, services.desktop, programDir_, services.companionImage);
    const std::string skins = programDir_ + "/skins";
    // Applying a skin goes through attachSkin with the program's skins folder.
    skin_ = std::make_unique<SkinCommand>(
        *feedback_, [skins](const std::string& skin) { attachSkin(skin, skins); }, settingsPath_, skins);

    // The menus are built only after every command they call exists.
    fileMenu_ = std::make_unique<FileMenu>(menuBar(), *controls_, *adding_, *maintenance_, *transfer_);
    optionsMenu_ = std::make_unique<OptionsMenu>(menuBar(), *controls_);
    optionsMenu_->addListItems(*maintenance_, *adding_, *ticks_);
    optionsMenu_->addExtras(*help_, *rename_, *skin_);
    optionsMenu_->addUndo(*undo_);
    optionsMenu_->addFailures(*failureLink_);
    optionsMenu_->addTextOptions(*textOptions_);
    optionsMenu_->addRenameOptions(*renameOptions_);
    helpMenu_ = std::make_unique<HelpMenu>(menuBar(), this, *help_);

    runs_.setBusyChanged([this](bool busy) {
        // While busy, the model holds large rebuilds; when the command ends, it hands everything
        // over.
        model_->setBusy(busy);
        // After the command's own handler has returned, not inside its last step.
        if (!busy && !handed_.empty()) QTimer::singleShot(0, this, [this] { appendHandedFiles(); });
    });
    // A close during a long command ends the program once the outermost command returns.
    runs_.setEndProgram([this] {
        // Closes, then ends the event loop.
        close();
        QCoreApplication::quit();
    });
}

void MainWindow::bindEvents() {
    // The one button starts an insertion or cancels the running one.
    connect(addButton_, &QPushButton::clicked, this, [this] { insertion_->startOrCancel(); });
    connect(searchButton_, &QPushButton::clicked, this, [this] { adding_->searchOrCancel(); });
    connect(listView_, &ListView::filesDropped, this,
            [this](const std::vector<std::string>& paths) { adding_->filesDropped(paths); });
    connect(clearButton_, &QPushButton::clicked, this, [this] {
        edit_->clear();
        feedback_->setStatus("就绪。");
    });
    connect(selectAll_, &QCheckBox::clicked, this, [this] {
        // The ticks are handed to the view now rather than at the next pass.
        ticks_->setAll(selectAll_->isChecked());
        model_->flush();
    });
    connect(listView_, &ListView::currentChosen, this, [this](int row) {
        // Only the user's choice reaches here; quiet changes of the current entry do not emit
        // currentChosen.
        list_.setCurrentIndex(row);
        feedback_->setStatus(currentEntryStatus(list_, *feedback_));
    });
    connect(listView_, &ListView::popupRequested, this, &MainWindow::popupFileMenu);
    connect(listView_, &QListView::doubleClicked, this, [this] { maintenance_->openInTextEditor(); });
    // A reset loses the current index. restoreCurrent sets it back quietly, so no currentChosen
    // follows.
    connect(model_, &FileListModel::rowsRebuilt, this, [this] { listView_->restoreCurrent(list_.currentIndex()); });
    // The edit box's focus drives the placeholder; the clear button's hover drives a status hint.
    edit_->installEventFilter(this);
    clearButton_->installEventFilter(this);
}

void MainWindow::created(const Startup& startup) {
    setWindowTitle(QStringLiteral("Quorvel1.7"));
    searchButton_->setFocus();
    listView_->acceptFileDrops();
    // Applied before fitStatusLine, because a skin may change the font and the status bar's
    // height.
    skin_->applySaved();
    fitStatusLine();
    textOptions_->load();
    renameOptions_->load();
    lastFolder_->load();
    // Runs after the loads, so the menu shows the loaded values.
    optionsMenu_->showSettings();
    // Entries from the command line come last, once every command is ready.
    appendEntries(startup.arguments);
}

void MainWindow::appendEntries(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) list_.append(path);
    // An empty result leaves the selection commands and the drop hint as they were.
    if (list_.count() > 0) {
        enableSelectionCommands(*controls_);
        controls_->setDropHintVisible(false);
    }
    // Shows the new rows now rather than at the next event pass.
    model_->flush();
}

bool MainWindow::takeHandedFiles(std::vector<std::string> paths) {
    // After a close request the files are refused and false is returned.
    if (runs_.closeRequested()) return false;
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // An empty hand-over only brings the window to the front.
    if (paths.empty()) return true;
    // With no command running the files go in now; otherwise they wait for appendHandedFiles.
    if (runs_.running() == 0) {
        appendEntries(paths);
        return true;
    }
    handed_.insert(handed_.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    // The count covers every file waiting so far, not just this hand-over.
    feedback_->setStatus(std::to_string(handed_.size()) + "个文件将在当前操作结束后加入列表。");
    return true;
}

void MainWindow::appendHandedFiles() {
    // Another command may have started meanwhile: they wait for its end too.
    if (runs_.running() != 0 || handed_.empty()) return;
    // The vector is moved out and then cleared, because a moved-from vector is only valid, not
    // guaranteed empty.
    const std::vector<std::string> paths = std::move(handed_);
    handed_.clear();
    appendEntries(paths);
}

bool MainWindow::event(QEvent* event) {
    // A menu item's tip shows in the status line while the item is hovered, the status
    // returning after it; the window's status line is not the one QMainWindow knows of.
    if (event->type() == QEvent::StatusTip) {
        // The status line shown is the window's own bar, not QMainWindow's, which it would
        // otherwise try to use.
        statusBar_->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == edit_ && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        // A popup (the edit box's own menu) takes no focus from the box.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // Only the exact placeholder text is cleared, so text the user typed survives a focus
            // change.
            if (type == QEvent::FocusIn && edit_->toPlainText() == text(kPlaceholder))
                edit_->clear();
            else if (type == QEvent::FocusOut && edit_->toPlainText().isEmpty())
                edit_->setPlainText(text(kPlaceholder));
        }
    } else if (watched == clearButton_ && type == QEvent::MouseMove) {
        // Hovering the clear button describes what it does.
        feedback_->setStatus("清空加入内容。");
    }
    // Events are never consumed here; the watched widgets still get them.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // True means commands are running. The window hides and ignores the close, and setEndProgram
    // ends it later.
    if (runs_.requestClose()) {
        // The running commands stop after the item in hand; the program ends after them.
        hide();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::fitStatusLine() {
    constexpr int kLayoutTop = 470, kLayoutHeight = 20;
    // At least 20 pixels high, growing with the bar's hint. For example, a hint of 24 makes the
    // window's client height the larger of kMainClientSize's height and 494.
    const int height = std::max(kLayoutHeight, statusBar_->sizeHint().height());
    statusBar_->setGeometry(0, kLayoutTop, kMainClientSize.width(), height);
    // The menu bar's height is added on top, because the fixed size covers the whole window.
    setFixedSize(kMainClientSize.width(),
                 std::max(kMainClientSize.height(), kLayoutTop + height) + menuBar()->sizeHint().height());
}

void MainWindow::changeEvent(QEvent* event) {
    // The base handler runs first; the refit is deferred so that the children apply the new style
    // before the bar is measured.
    QMainWindow::changeEvent(event);
    // A skin may change the font and the status bar's frame; its children take it first.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        QTimer::singleShot(0, this, &MainWindow::fitStatusLine);
}

// The menu opens at the mouse pointer, even when it was requested with the menu key.
void MainWindow::popupFileMenu() { fileMenu_->menu()->popup(QCursor::pos()); }

}  // namespace quorvel
