#include "MainWindow.h"

#include "AboutWindow.h"
#include "FileListModel.h"
#include "SelectionCommands.h"
#include "Settings.h"
#include "Skin.h"
#include "WindowStyle.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStorageInfo>

namespace quorvel {

namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString q(const char* s) { return QString::fromUtf8(s); }
std::string bytes(const QString& s) { return s.toUtf8().toStdString(); }

template <typename W>
W* place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* w = new W(parent);
    w->setObjectName(q(name));
    w->setGeometry(left, top, width, height);
    return w;
}

void paintText(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    w->setPalette(p);
}

// Mount points of the volumes that hold files, for the drive search.
QStringList volumeRoots() {
    QStringList roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QByteArray type = v.fileSystemType();
        if (!v.isValid() || !v.isReady() || type == "proc" || type == "sysfs" || type == "devtmpfs" ||
            type.startsWith("cgroup") || type == "squashfs")
            continue;
        roots << v.rootPath();
    }
    roots.sort();
    return roots;
}

}  // namespace

MainWindow::MainWindow(const Startup& startup, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      insertion_(list_, *this, *this),
      dialogs_(std::make_unique<QtDialogs>(this)) {
    setObjectName(QStringLiteral("MainWindow"));
    model_ = new FileListModel(list_, this);
    createControls();
    createMenus();
    bindEvents();
    setFixedSize(kMainClientSize.width(), kMainClientSize.height() + menuBar()->sizeHint().height());
    created(startup);
}

MainWindow::~MainWindow() = default;

void MainWindow::createControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    edit_ = place<QPlainTextEdit>(client, "编辑框1", 8, 8, 648, 112);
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
    edit_->setPlainText(q(kPlaceholder));

    addButton_ = place<QPushButton>(client, "按钮1", 664, 8, 40, 112);
    addButton_->setText(q(kAddCaption));
    clearButton_ = place<QPushButton>(client, "按钮2", 8, 128, 64, 24);
    clearButton_->setText(QStringLiteral(u"清空"));
    clearButton_->setMouseTracking(true);

    driveBox_ = place<QComboBox>(client, "驱动器框1", 160, 128, 104, 20);
    const QStringList roots = volumeRoots();
    driveBox_->addItems(roots);
    driveBox_->setCurrentIndex(static_cast<int>(roots.indexOf(QStorageInfo(QDir::homePath()).rootPath())));

    patternBox_ = place<QComboBox>(client, "组合框1", 272, 128, 72, 20);
    patternBox_->addItems({QStringLiteral("*.txt"), QStringLiteral("*.lrc"), QStringLiteral("*.mp3")});
    patternBox_->setCurrentIndex(0);

    searchButton_ = place<QPushButton>(client, "按钮3", 352, 128, 88, 24);
    searchButton_->setText(QStringLiteral(u"搜寻"));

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

    listView_ = place<QListView>(client, "选择列表框1", 8, 160, 696, 312);
    listView_->setModel(model_);
    listView_->setUniformItemSizes(true);
    listView_->setSelectionMode(QAbstractItemView::SingleSelection);
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView_->setContextMenuPolicy(Qt::PreventContextMenu);
    listView_->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);

    driveLabel_ = place<QLabel>(client, "标签1", 80, 128, 80, 24);
    driveLabel_->setText(QStringLiteral(u"请选择路径："));
    driveLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    dropHint_ = place<QLabel>(client, "标签2", 201, 272, 296, 32);
    dropHint_->setText(QStringLiteral(u"可拖放文件到列表里！"));
    dropHint_->setAlignment(Qt::AlignCenter);
    paintText(dropHint_, QColor(0, 128, 0));
    // Clicks and drops go through the hint to the list beneath it.
    dropHint_->setAttribute(Qt::WA_TransparentForMouseEvents);

    progress_ = place<QProgressBar>(client, "进度条1", 8, 448, 696, 24);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->hide();

    counter_ = place<QLabel>(client, "标签3", 289, 424, 128, 24);
    counter_->setText(QStringLiteral("/"));
    counter_->setAlignment(Qt::AlignCenter);
    counter_->hide();

    statusBar_ = place<QStatusBar>(client, "状态条1", 0, 470, 714, 20);
    statusBar_->setSizeGripEnabled(false);
    statusText_ = new QLabel(statusBar_);
    statusText_->setObjectName(QStringLiteral("状态条1文本"));
    statusBar_->addWidget(statusText_, 1);

    dropHint_->raise();
    counter_->raise();
    progress_->raise();
    statusBar_->raise();

    for (QWidget* w : std::initializer_list<QWidget*>{driveLabel_, dropHint_, counter_, progress_, statusBar_})
        w->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {edit_, addButton_, clearButton_, driveBox_, patternBox_, searchButton_,
                        selectAll_, front_, end_, listView_};
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

QAction* MainWindow::addItem(QMenu* menu, const char* caption, void (MainWindow::*command)()) {
    QAction* action = menu->addAction(q(caption));
    action->setObjectName(q(caption));
    connect(action, &QAction::triggered, this, command);
    return action;
}

void MainWindow::createMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu(QStringLiteral(u"文件"));
    fileMenu_->setObjectName(QStringLiteral(u"文件"));
    QMenu* options = bar->addMenu(QStringLiteral(u"选项"));
    options->setObjectName(QStringLiteral(u"选项"));
    QMenu* help = bar->addMenu(QStringLiteral(u"帮助"));
    help->setObjectName(QStringLiteral(u"帮助"));

    using M = SelectionMember;
    addItem(fileMenu_, "添加文件", &MainWindow::addFile);
    addItem(fileMenu_, "添加目录", &MainWindow::addFolder);
    memberActions_[M::OpenFolder] = addItem(fileMenu_, "打开所在文件夹", &MainWindow::openContainingFolder);
    memberActions_[M::RemoveChecked] = addItem(fileMenu_, "移除选中文件", &MainWindow::removeChecked);
    memberActions_[M::DeleteChecked] = addItem(fileMenu_, "删除选中文件", &MainWindow::deleteChecked);
    memberActions_[M::MoveChecked] = addItem(fileMenu_, "移动选中文件到", &MainWindow::moveChecked);
    memberActions_[M::CopyChecked] = addItem(fileMenu_, "复制选中文件到", &MainWindow::copyChecked);
    memberActions_[M::DropMissing] = addItem(fileMenu_, "删除错误文件", &MainWindow::dropMissing);
    addItem(fileMenu_, "清空列表", &MainWindow::clearList);
    memberActions_[M::Details] = addItem(fileMenu_, "详情", &MainWindow::showDetails);

    memberActions_[M::CopyList] = addItem(options, "复制列表", &MainWindow::copyList);
    addItem(options, "粘贴列表", &MainWindow::pasteList);
    memberActions_[M::Find] = addItem(options, "查找", &MainWindow::findEntries);
    memberActions_[M::Dedupe] = addItem(options, "去重", &MainWindow::removeDuplicates);
    addItem(options, "统计文件数", &MainWindow::countFiles);
    addItem(options, "关闭显示器", &MainWindow::monitorOff);
    memberActions_[M::Mp3Rename] = addItem(options, "MP3更名", &MainWindow::renameMp3);
    addItem(options, "换肤", &MainWindow::changeSkin);

    addItem(help, "推荐", &MainWindow::recommend);
    addItem(help, "访问主页", &MainWindow::visitHomepage);
    addItem(help, "使用说明", &MainWindow::openInstructions);
    help->addSeparator();
    addItem(help, "关于...", &MainWindow::showAbout);

    for (M m : {M::OpenFolder, M::RemoveChecked, M::DeleteChecked, M::MoveChecked, M::CopyChecked})
        memberActions_[m]->setEnabled(false);
}

void MainWindow::bindEvents() {
    connect(addButton_, &QPushButton::clicked, this, &MainWindow::addButtonClicked);
    connect(clearButton_, &QPushButton::clicked, this, &MainWindow::clearButtonClicked);
    connect(searchButton_, &QPushButton::clicked, this, &MainWindow::searchButtonClicked);
    connect(selectAll_, &QCheckBox::clicked, this, &MainWindow::selectAllClicked);
    connect(listView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { currentEntryChanged(current.isValid() ? current.row() : -1); });
    connect(listView_, &QListView::doubleClicked, this, &MainWindow::openCurrentEntry);
    connect(model_, &FileListModel::rowsRebuilt, this, &MainWindow::showCurrentEntry);
    edit_->installEventFilter(this);
    clearButton_->installEventFilter(this);
    listView_->installEventFilter(this);
    listView_->viewport()->installEventFilter(this);
}

void MainWindow::created(const Startup& startup) {
    setWindowTitle(QStringLiteral("Quorvel1.7"));
    settingsPath_ = settingsFilePath(startup.programDir, startup.userConfigDir);
    searchButton_->setFocus();
    attachSkin(readIniValue(settingsPath_, kSkinSection, kSkinKey, kDefaultSkin));
    for (const std::string& argument : startup.arguments) list_.append(argument);
    if (list_.count() > 0) {
        enableSelectionCommands(*this);
        setDropHintVisible(false);
    }
    model_->flush();
}

// ---- FeedbackPort

void MainWindow::setStatus(const std::string& text) { statusText_->setText(q(text)); }

void MainWindow::showProgress(int total) {
    counter_->show();
    progress_->show();
    progress_->setMaximum(total);
    counterSuffix_ = "/" + std::to_string(total);
    counter_->setText(q("0" + counterSuffix_));
}

void MainWindow::stepProgress() {
    progress_->setValue(progress_->value() + 1);
    // The label is the store of k: read it back, add one.
    const std::string label = bytes(counter_->text());
    long long k = 0;
    for (char c : label) {
        if (c < '0' || c > '9') break;
        k = k * 10 + (c - '0');
    }
    counter_->setText(q(std::to_string(k + 1) + counterSuffix_));
}

void MainWindow::hideProgress() {
    counter_->hide();
    progress_->hide();
    progress_->setValue(0);
}

void MainWindow::showMessage(const std::string& text, MessageIcon icon, const std::string& title) {
    dialogs_->showMessage(text, icon, title);
}

DialogAnswer MainWindow::askText(const std::string& prompt, const std::string& title) {
    return dialogs_->askText(prompt, title);
}

std::string MainWindow::browseFolder(const std::string& prompt) { return dialogs_->browseFolder(prompt); }

DialogAnswer MainWindow::chooseFile(const std::string& filter) { return dialogs_->chooseFile(filter); }

void MainWindow::pumpEvents() {
    // Loops call this per entry; a real pass every few milliseconds keeps a million cheap.
    if (sincePump_.isValid() && sincePump_.elapsed() < pumpIntervalMs_) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sincePump_.start();
}

// ---- InsertControls

std::string MainWindow::insertionText() const { return bytes(edit_->toPlainText()); }
bool MainWindow::frontSelected() const { return front_->isChecked(); }
bool MainWindow::endSelected() const { return end_->isChecked(); }
std::string MainWindow::addButtonCaption() const { return bytes(addButton_->text()); }
void MainWindow::setAddButtonCaption(const std::string& caption) { addButton_->setText(q(caption)); }

// ---- SelectionControls

void MainWindow::setCommandEnabled(SelectionMember member, bool enabled) {
    if (member == SelectionMember::AddButton)
        addButton_->setEnabled(enabled);
    else if (auto it = memberActions_.find(member); it != memberActions_.end())
        it->second->setEnabled(enabled);
}

void MainWindow::setDropHintVisible(bool visible) { dropHint_->setVisible(visible); }

// ---- events

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == edit_) {
        const auto reason = type == QEvent::FocusIn || type == QEvent::FocusOut
                                ? static_cast<QFocusEvent*>(event)->reason()
                                : Qt::OtherFocusReason;
        // A popup (the edit box's own menu) takes no focus from the box.
        if (type == QEvent::FocusIn && reason != Qt::PopupFocusReason && edit_->toPlainText() == q(kPlaceholder))
            edit_->clear();
        else if (type == QEvent::FocusOut && reason != Qt::PopupFocusReason && edit_->toPlainText().isEmpty())
            edit_->setPlainText(q(kPlaceholder));
    } else if (watched == clearButton_ && type == QEvent::MouseMove) {
        setStatus("清空加入内容。");
    } else if (watched == listView_->viewport() &&
               (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                type == QEvent::MouseButtonRelease)) {
        // The right button neither moves the current entry nor ticks; its release pops the menu.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            if (type == QEvent::MouseButtonRelease) popupFileMenu();
            return true;
        }
    } else if (watched == listView_ && type == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Menu) {
        popupFileMenu();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (insertion_.inProgress()) {
        // The batch finishes the file in hand; the window goes when it returns.
        closeRequested_ = true;
        insertion_.startOrCancel();
        hide();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::popupFileMenu() { fileMenu_->popup(QCursor::pos()); }

void MainWindow::showCurrentEntry() {
    restoringCurrent_ = true;
    const int row = list_.currentIndex();
    listView_->setCurrentIndex(row >= 0 ? model_->index(row) : QModelIndex());
    restoringCurrent_ = false;
}

// ---- commands

void MainWindow::addButtonClicked() {
    insertion_.startOrCancel();
    if (closeRequested_ && !insertion_.inProgress()) {
        close();
        QCoreApplication::quit();
    }
}

void MainWindow::clearButtonClicked() {
    edit_->clear();
    setStatus("就绪。");
}

void MainWindow::selectAllClicked() {
    setAllChecked(list_, selectAll_->isChecked());
    model_->flush();
}

void MainWindow::currentEntryChanged(int row) {
    if (restoringCurrent_) return;
    list_.setCurrentIndex(row);
    setStatus(currentEntryStatus(list_));
}

void MainWindow::showAbout() {
    AboutWindow about(this);
    about.exec();
}

}  // namespace quorvel
