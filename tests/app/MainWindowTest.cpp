/*
 * Drives the main window end to end through WindowFixture. Each slot calls start(), optionally
 * with command-line entries, then finds widgets by object name and checks what they show, the
 * status line, the file list and the files on disk. cleanup resets the fixture after every slot,
 * so each slot starts with a fresh window. The batch tests start zero-interval QTimers before a
 * blocking click or trigger. The timers fire during the window's own event passes in the run,
 * which is how the tests watch the counter, click 取消 or close the window partway through.
 */
#include "SelectionCommands.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace quorvel;
using test::q;
using test::readFile;
using test::writeFile;

namespace {

// The five file-menu items that are disabled while the list is empty. The same array is used later
// to check that command-line entries enable all five.
const char* const kFiveDisabledAtStart[] = {"打开所在文件夹", "移除选中文件", "删除选中文件", "移动选中文件到",
                                            "复制选中文件到"};

}  // namespace

// Inherits the fixture so the slots can call start, child, item, status, path and files directly,
// and can reach dialogScript_, desktop_, dir_ and window_.
class MainWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    // QtTest calls cleanup after every test function and after each data row, so no window state
    // from one slot reaches the next.
    void cleanup() { reset(); }

    // Checks the state a start without arguments must produce: the title, an empty list, hint 标签2
    // shown, counter and bar hidden, and an empty status. It also checks the filter and radio
    // defaults, that focus is on 按钮3, and the placeholder text in 编辑框1. The window must be fixed
    // at 714 wide, with equal minimum and maximum size and no maximize button.
    void startsWithoutArgumentsInTheDefinedStates() {
        MainWindow& w = start();
        QCOMPARE(w.windowTitle(), QStringLiteral("Quorvel1.7"));
        QCOMPARE(w.fileList().count(), 0);
        QVERIFY(child<QLabel>("标签2")->isVisible());
        QVERIFY(!child<QLabel>("标签3")->isVisible());
        QVERIFY(!child<QProgressBar>("进度条1")->isVisible());
        QCOMPARE(status(), QString());
        QCOMPARE(child<QComboBox>("组合框1")->currentText(), QStringLiteral("*.txt"));
        QCOMPARE(child<QComboBox>("组合框1")->count(), 3);
        QVERIFY(child<QRadioButton>("单选框1")->isChecked());
        QVERIFY(!child<QRadioButton>("单选框2")->isChecked());
        QVERIFY(!child<QCheckBox>("选择框1")->isChecked());
        QCOMPARE(QApplication::focusWidget(), child<QPushButton>("按钮3"));
        QCOMPARE(child<QPlainTextEdit>("编辑框1")->toPlainText(), q("请输入要加入的内容。"));
        QCOMPARE(child<QPushButton>("按钮1")->text(), q("一\n键\n加\n入"));
        QVERIFY(child<QPushButton>("按钮1")->isEnabled());
        QCOMPARE(w.size().width(), 714);
        QVERIFY(w.minimumSize() == w.maximumSize());
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        // The settings path is the fixture folder plus "/Quorvel.ini", yet starting alone must not
        // write that file; only a changed option does (see the rename tests).
        QCOMPARE(w.settingsPath(), dir_.path().toStdString() + "/Quorvel.ini");
        QVERIFY(!QFile::exists(path("Quorvel.ini")));

        // Skips separators and submenu holders. Every other menu-bar action must be enabled
        // exactly when its caption is not one of the five; find_if compares each caption through
        // q().
        for (QAction* a : w.menuBar()->findChildren<QAction*>()) {
            // Undo follows the history the state folder holds (UndoWindowTest), the failure list
            // the batches run (FailureWindowTest).
            if (a->isSeparator() || a->menu() || a->text() == q("撤销上次操作") || a->text() == q("查看上次失败的文件"))
                continue;
            const bool startsDisabled =
                std::find_if(std::begin(kFiveDisabledAtStart), std::end(kFiveDisabledAtStart),
                             [&](const char* c) { return a->text() == q(c); }) != std::end(kFiveDisabledAtStart);
            QCOMPARE(a->isEnabled(), !startsDisabled);
        }
    }

    // One row per control with its expected geometry as x, y, width, height in window coordinates.
    // For example, 编辑框1 ends at 8 + 648 = 656, so 按钮1 at x 664 leaves an 8-pixel gap. 选择列表框1 ends
    // at y 160 + 312 = 472, which is also where 进度条1 (448 + 24) ends.
    void controlsStandWhereTheLayoutPutsThem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("编辑框1") << q("编辑框1") << QRect(8, 8, 648, 112);
        QTest::newRow("按钮1") << q("按钮1") << QRect(664, 8, 40, 112);
        QTest::newRow("按钮2") << q("按钮2") << QRect(8, 128, 64, 24);
        QTest::newRow("驱动器框1") << q("驱动器框1") << QRect(160, 128, 104, 20);
        QTest::newRow("组合框1") << q("组合框1") << QRect(272, 128, 72, 20);
        QTest::newRow("按钮3") << q("按钮3") << QRect(352, 128, 88, 24);
        QTest::newRow("选择框1") << q("选择框1") << QRect(456, 128, 48, 24);
        QTest::newRow("单选框1") << q("单选框1") << QRect(512, 128, 88, 24);
        QTest::newRow("单选框2") << q("单选框2") << QRect(608, 128, 80, 24);
        QTest::newRow("选择列表框1") << q("选择列表框1") << QRect(8, 160, 696, 312);
        QTest::newRow("标签1") << q("标签1") << QRect(80, 128, 80, 24);
        QTest::newRow("标签2") << q("标签2") << QRect(201, 272, 296, 32);
        QTest::newRow("标签3") << q("标签3") << QRect(289, 424, 128, 24);
        QTest::newRow("进度条1") << q("进度条1") << QRect(8, 448, 696, 24);
        // 状态条1 stands at 0, 470 as wide as the window and as high as its text needs: LegibilityWindowTest.
    }
    void controlsStandWhereTheLayoutPutsThem() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        start();
        // A name that matches no child gives null; QVERIFY fails the row at that point, before
        // geometry() would dereference it.
        QWidget* w = window_->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), geometry);
    }

    // The focus chain also passes through each control's inner widgets. So from each listed
    // control the loop walks forward until it meets any listed control, and that control must be
    // the next one in order.
    void tabOrderFollowsTheControls() {
        start();
        const char* order[] = {"编辑框1", "按钮1", "按钮2", "驱动器框1", "组合框1",
                               "按钮3", "选择框1", "单选框1", "单选框2", "选择列表框1"};
        QSet<QWidget*> controls;
        for (const char* name : order) controls.insert(child<QWidget>(name));
        // Walk the focus chain past each control's inner widgets to the next control.
        for (size_t i = 0; i + 1 < std::size(order); ++i) {
            QWidget* next = child<QWidget>(order[i])->nextInFocusChain();
            while (!controls.contains(next)) next = next->nextInFocusChain();
            QCOMPARE(next, child<QWidget>(order[i + 1]));
        }
    }

    // Entries are taken exactly as given. A relative name stays relative, and the repeated
    // /tmp/a.txt is kept twice, so the list and the view both hold 3 rows. A non-empty list hides
    // 标签2 and enables all five items.
    void commandLineEntriesAreAppendedUnchanged() {
        MainWindow& w = start({"x.doc", "/tmp/a.txt", "/tmp/a.txt"});
        QCOMPARE(w.fileList().count(), 3);
        QCOMPARE(w.fileList().textAt(0), "x.doc");
        QCOMPARE(w.fileList().textAt(2), "/tmp/a.txt");
        QCOMPARE(child<QListView>("选择列表框1")->model()->rowCount(), 3);
        QVERIFY(!child<QLabel>("标签2")->isVisible());
        for (const char* c : kFiveDisabledAtStart) QVERIFY(item(c)->isEnabled());
        QVERIFY(child<QPushButton>("按钮1")->isEnabled());
        QCOMPARE(status(), QString());
    }

    // Runs disable first, then enable. enableSelectionCommands and disableSelectionCommands must
    // switch all eleven members, 按钮1 and the hint 标签2 together: the hint is shown exactly when the
    // commands are off. The eleven items in never stay enabled both times.
    void groupOperationsSwitchMenusButtonAndHint() {
        MainWindow& w = start();
        const char* members[] = {"移除选中文件", "删除选中文件", "打开所在文件夹", "查找", "去重", "详情",
                                 "移动选中文件到", "复制选中文件到", "MP3更名", "复制列表", "删除错误文件"};
        const char* never[] = {"添加文件", "添加目录", "清空列表", "粘贴列表", "统计文件数",
                               "关闭显示器", "换肤", "推荐", "访问主页", "使用说明", "关于..."};
        for (bool enabled : {false, true}) {
            enabled ? enableSelectionCommands(w.controls()) : disableSelectionCommands(w.controls());
            for (const char* m : members) QCOMPARE(item(m)->isEnabled(), enabled);
            for (const char* n : never) QVERIFY(item(n)->isEnabled());
            QCOMPARE(child<QPushButton>("按钮1")->isEnabled(), enabled);
            QCOMPARE(child<QLabel>("标签2")->isVisible(), !enabled);
        }
    }

    // There must be exactly three top-level menus, 文件, 选项 and 帮助. Each menu's captions are
    // compared in order, with a separator recorded as an empty string so that its position is
    // checked too.
    void menusHoldEveryItemInOrder() {
        MainWindow& w = start();
        const QList<QAction*> top = w.menuBar()->actions();
        QCOMPARE(top.size(), 3);
        const QStringList expected[] = {
            {q("添加文件"), q("添加目录"), q("打开所在文件夹"), q("移除选中文件"), q("删除选中文件"),
             q("移动选中文件到"), q("复制选中文件到"), q("删除错误文件"), q("清空列表"), q("详情")},
            {q("复制列表"), q("粘贴列表"), q("查找"), q("去重"), q("统计文件数"), q("关闭显示器"), q("MP3更名"),
             q("换肤"), q("撤销上次操作"), q("查看上次失败的文件"), QString(), q("按文件编码和换行加入"),
             q("旧文件编码"), q("更名前预览"), q("替换不允许的字符"), q("歌词文件随歌曲更名")},
            {q("推荐"), q("访问主页"), q("使用说明"), QString(), q("关于...")}};
        const QString titles[] = {q("文件"), q("选项"), q("帮助")};
        for (int m = 0; m < 3; ++m) {
            QCOMPARE(top[m]->text(), titles[m]);
            QStringList captions;
            for (QAction* a : top[m]->menu()->actions()) {
                captions << (a->isSeparator() ? QString() : a->text());
                // Only the option switches are checkable; no command is.
                const QStringList switches = {q("按文件编码和换行加入"), q("更名前预览"), q("替换不允许的字符"),
                                              q("歌词文件随歌曲更名")};
                QCOMPARE(a->isCheckable(), switches.contains(a->text()));
                // No action may have a keyboard shortcut, and no caption may contain '&', so Qt
                // draws no mnemonic underline.
                QVERIFY(a->shortcut().isEmpty());
                QVERIFY(!a->text().contains(u'&'));
            }
            QCOMPARE(captions, expected[m]);
        }
    }

    // Row 1 is current and only row 0 is ticked. A right press on row 0 must not open the menu;
    // the menu opens on release (QTRY waits for the popup). Neither the current row nor the ticks
    // may change, even though the click lands on row 0. The Menu key on the view opens the same
    // menu.
    void rightButtonReleasePopsTheFileMenuWithoutTouchingTheList() {
        MainWindow& w = start({"/a", "/b"});
        auto* view = child<QListView>("选择列表框1");
        view->setCurrentIndex(view->model()->index(1, 0));
        w.fileList().setChecked(0, true);
        const QPoint onFirst = view->visualRect(view->model()->index(0, 0)).center();
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, onFirst);
        QVERIFY(!w.fileMenu()->isVisible());
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, onFirst);
        QTRY_VERIFY(w.fileMenu()->isVisible());
        QCOMPARE(w.fileList().currentIndex(), 1);
        QCOMPARE(w.fileList().checkedCount(), 1);
        QVERIFY(w.fileList().isChecked(0));
        // Hidden here so the key check below starts from a closed menu.
        w.fileMenu()->hide();

        QTest::keyClick(view, Qt::Key_Menu);
        QTRY_VERIFY(w.fileMenu()->isVisible());
        w.fileMenu()->hide();
    }

    // A right release on the empty list opens the menu. Only the items that need no chosen entry
    // may be enabled, collected in menu order. 删除错误文件 and 详情 are among them on a fresh window.
    void popupOnAFreshWindowShowsTheStartStates() {
        MainWindow& w = start();
        QTest::mouseRelease(child<QListView>("选择列表框1")->viewport(), Qt::RightButton, {}, QPoint(20, 20));
        QTRY_VERIFY(w.fileMenu()->isVisible());
        QStringList enabled;
        for (QAction* a : w.fileMenu()->actions())
            if (a->isEnabled()) enabled << a->text();
        QCOMPARE(enabled, QStringList({q("添加文件"), q("添加目录"), q("删除错误文件"), q("清空列表"), q("详情")}));
        w.fileMenu()->hide();
    }

    // Columns: the text typed after first focus, the text after focus leaves, and the text after
    // focus returns. The placeholder comes back only when the box is left empty, and blanks count
    // as content. Typing the placeholder by hand behaves like leaving the box empty: the text is
    // wiped on the next entry.
    void placeholderComesAndGoesWithTheFocus_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("afterLeaving");
        QTest::addColumn<QString>("afterReentering");
        const QString placeholder = q("请输入要加入的内容。");
        QTest::newRow("nothing typed") << QString() << placeholder << QString();
        QTest::newRow("text stays") << q("L1") << q("L1") << q("L1");
        QTest::newRow("blanks stay") << q("  ") << q("  ") << q("  ");
        QTest::newRow("placeholder typed by hand") << placeholder << placeholder << QString();
    }
    void placeholderComesAndGoesWithTheFocus() {
        QFETCH(QString, typed);
        QFETCH(QString, afterLeaving);
        QFETCH(QString, afterReentering);
        start();
        auto* edit = child<QPlainTextEdit>("编辑框1");
        auto* other = child<QPushButton>("按钮3");
        edit->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        // The placeholder is cleared on the first focus, so typing starts from an empty box.
        QCOMPARE(edit->toPlainText(), QString());
        edit->insertPlainText(typed);
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(edit->toPlainText(), afterLeaving);
        edit->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->toPlainText(), afterReentering);
    }

    // 按钮2 empties the box and sets 就绪。. Hovering writes the button's hint. After the status is
    // reset, a second move inside the same button writes the hint again, so the hint is not
    // written only on entering the button.
    void clearButtonEmptiesTheBoxAndHoverWritesItsHint() {
        start();
        auto* clear = child<QPushButton>("按钮2");
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(child<QPlainTextEdit>("编辑框1")->toPlainText(), QString());
        QCOMPARE(status(), q("就绪。"));
        QTest::mouseMove(clear, QPoint(5, 5));
        QTRY_COMPARE(status(), q("清空加入内容。"));
        window_->feedback().setStatus("就绪。");
        QTest::mouseMove(clear, QPoint(9, 9));
        QTRY_COMPARE(status(), q("清空加入内容。"));
    }

    // 选择框1 ticks all three entries and leaves the status alone; the model reports Checked on row
    // 2, and a second click unticks them all. Clicking row 2 makes it current, and the status
    // reads its index plus one, a dot, then the path: "3./tmp/a.txt". Up moves to row 1, giving
    // "2./b".
    void selectAllAndTheCurrentEntryStatus() {
        MainWindow& w = start({"/a", "/b", "/tmp/a.txt"});
        auto* box = child<QCheckBox>("选择框1");
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(w.fileList().checkedCount(), 3);
        auto* view = child<QListView>("选择列表框1");
        QCOMPARE(view->model()->data(view->model()->index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(status(), QString());
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(w.fileList().checkedCount(), 0);

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 0)).center());
        QCOMPARE(w.fileList().currentIndex(), 2);
        QCOMPARE(status(), q("3./tmp/a.txt"));
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(status(), q("2./b"));
    }

    // The first show(5), step, hide cycle leaves state behind, and showProgress(3) must still
    // start at "0/3". Each step adds one, up to "3/3". Hiding resets the bar to 0 but leaves the
    // label text as it was. A fresh showProgress(12) restarts both.
    void progressCounterReadsKOverN() {
        MainWindow& w = start();
        auto* label = child<QLabel>("标签3");
        auto* bar = child<QProgressBar>("进度条1");
        w.feedback().showProgress(5);
        w.feedback().stepProgress();
        w.feedback().hideProgress();
        w.feedback().showProgress(3);
        QVERIFY(label->isVisible() && bar->isVisible());
        QStringList seen{label->text()};
        for (int i = 0; i < 3; ++i) {
            w.feedback().stepProgress();
            seen << label->text();
        }
        QCOMPARE(seen, QStringList({"0/3", "1/3", "2/3", "3/3"}));
        QCOMPARE(bar->value(), 3);
        QCOMPARE(bar->maximum(), 3);
        w.feedback().hideProgress();
        QVERIFY(!label->isVisible() && !bar->isVisible());
        QCOMPARE(bar->value(), 0);
        QCOMPARE(label->text(), q("3/3"));

        w.feedback().showProgress(12);
        QCOMPARE(label->text(), q("0/12"));
        QCOMPARE(bar->maximum(), 12);
        QCOMPARE(bar->value(), 0);
        w.feedback().stepProgress();
        w.feedback().showProgress(4);  // a show while shown restarts the label, keeps the bar
        QCOMPARE(label->text(), q("0/4"));
        QCOMPARE(bar->value(), 1);
        w.feedback().hideProgress();
        // A total of zero still gives a readable "0/0".
        w.feedback().showProgress(0);
        QCOMPARE(label->text(), q("0/0"));
        w.feedback().hideProgress();
    }

    // trigger() opens the dialog modally and blocks. The singleShot(0) fires inside that modal
    // loop: it reads the caption and modality, checks the credits box, then closes the dialog so
    // trigger returns. With no modal widget the lambda does nothing, and the title compare fails.
    void aboutOpensModallyWithItsCaption() {
        start();
        QString title;
        bool modal = false;
        QTimer::singleShot(0, [&] {
            QWidget* about = QApplication::activeModalWidget();
            if (!about) return;
            title = about->windowTitle();
            modal = about->isModal();
            auto* credits = about->findChild<QTextEdit*>(q("编辑框1"));
            QVERIFY(credits->isReadOnly());
            // Every credit line is visible: the box has no scroll bars.
            QVERIFY(credits->document()->size().height() <= credits->viewport()->height());
            about->close();
        });
        item("关于...")->trigger();
        QCOMPARE(title, q("关于 Quorvel"));
        QVERIFY(modal);
    }

    // setStatus replaces the earlier text rather than appending to it.
    void aStatusReplacesTheOneBefore() {
        MainWindow& w = start();
        w.feedback().setStatus("正在执行操作，请稍候……此过程可能会用是较长，请耐心等待。");
        w.feedback().setStatus("就绪。");
        QCOMPARE(status(), q("就绪。"));
    }

    // Three ticked files hold "xyz", and one unticked file holds "keep". 单选框2 is selected, and the
    // text is "L1\nL2". The watcher runs on every event pass during the blocking click. It records
    // each distinct counter text and status, and requires 按钮1 to read 取\n消 the whole time. With
    // 单选框2 the text goes after the old content: "xyzL1\nL2". The unticked file is untouched.
    void addButtonRunsTheBatchWithItsCounterAndStatusSequence() {
        std::vector<std::string> args = files({"a.txt", "b.txt", "c.txt"}, "xyz");
        args.push_back(path("unticked.txt").toStdString());
        writeFile(path("unticked.txt"), "keep");
        MainWindow& w = start(args);
        for (int i = 0; i < 3; ++i) w.fileList().setChecked(i, true);
        child<QRadioButton>("单选框2")->setChecked(true);
        child<QPlainTextEdit>("编辑框1")->setPlainText(q("L1\nL2"));

        auto* label = child<QLabel>("标签3");
        QStringList counters, statuses;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            if (label->isVisible() && (counters.isEmpty() || counters.last() != label->text())) counters << label->text();
            if (statuses.isEmpty() || statuses.last() != status()) statuses << status();
            QCOMPARE(child<QPushButton>("按钮1")->text(), q("取\n消"));
        });
        watcher.start(0);
        QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton);
        watcher.stop();

        // The counter runs 0/3 to 3/3. Only the wait message is seen during the run; 加入完成！
        // replaces it only after the run ends.
        QCOMPARE(counters, QStringList({"0/3", "1/3", "2/3", "3/3"}));
        QCOMPARE(statuses, QStringList({q("正在执行操作，请稍候……此过程可能会用是较长，请耐心等待。")}));
        QCOMPARE(status(), q("加入完成！"));
        QVERIFY(!label->isVisible());
        QCOMPARE(child<QPushButton>("按钮1")->text(), q("一\n键\n加\n入"));
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) QCOMPARE(readFile(path(n)), std::string("xyzL1\nL2"));
        QCOMPARE(readFile(path("unticked.txt")), std::string("keep"));
    }

    // Uses the default 单选框1, so the text goes in front: "Txyz". Once the counter reads 1/3 while
    // the button shows 取消, a second click stops the run. Only a.txt changes, and the window still
    // reports 加入完成！ and restores the button.
    void aSecondClickCancelsAfterTheFileInHand() {
        MainWindow& w = start(files({"a.txt", "b.txt", "c.txt"}, "xyz"));
        for (int i = 0; i < 3; ++i) w.fileList().setChecked(i, true);
        child<QPlainTextEdit>("编辑框1")->setPlainText(q("T"));
        auto* button = child<QPushButton>("按钮1");
        QTimer clicker;
        connect(&clicker, &QTimer::timeout, [&] {
            if (child<QLabel>("标签3")->text() == q("1/3") && button->text() == q("取\n消"))
                QTest::mouseClick(button, Qt::LeftButton);
        });
        clicker.start(0);
        QTest::mouseClick(button, Qt::LeftButton);
        clicker.stop();
        QCOMPARE(readFile(path("a.txt")), std::string("Txyz"));
        QCOMPARE(readFile(path("b.txt")), std::string("xyz"));
        QCOMPARE(readFile(path("c.txt")), std::string("xyz"));
        QCOMPARE(status(), q("加入完成！"));
        QCOMPARE(button->text(), q("一\n键\n加\n入"));
        QVERIFY(!child<QProgressBar>("进度条1")->isVisible());
    }

    // With nothing ticked, the command only writes its message: no counter appears and the file
    // keeps its content.
    void noTickedEntryOnlyReports() {
        start(files({"a.txt"}, "xyz"));
        QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton);
        QCOMPARE(status(), q("用户没有选中任何文件！"));
        QVERIFY(!child<QLabel>("标签3")->isVisible());
        QCOMPARE(readFile(path("a.txt")), std::string("xyz"));
    }

    // Closing at 1/2 finishes the first file, leaves the second untouched and hides the window.
    void closingDuringABatchFinishesTheFileInHandAndCloses() {
        MainWindow& w = start(files({"a.txt", "b.txt"}, "xyz"));
        for (int i = 0; i < 2; ++i) w.fileList().setChecked(i, true);
        child<QPlainTextEdit>("编辑框1")->setPlainText(q("T"));
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (child<QLabel>("标签3")->text() == q("1/2")) w.close();
        });
        closer.start(0);
        QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton);
        closer.stop();
        QVERIFY(!w.isVisible());
        QCOMPARE(readFile(path("a.txt")), std::string("Txyz"));
        QCOMPARE(readFile(path("b.txt")), std::string("xyz"));
    }

    // At the window's own pump interval, a press of 取消 or the window manager's close reaches
    // a long insertion only at its next real event pass. Each file ends exactly old or exactly
    // new, the new ones the first in the list, and no temporary is left beside them.
    void stoppingALongInsertionAtTheWindowsOwnPace_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("取消") << false;
        QTest::newRow("closed by the window manager") << true;
    }
    // 400 files of 32 KiB each (12,800 KiB in total), each in this row's own folder. The text "T"
    // goes in front of each.
    void stoppingALongInsertionAtTheWindowsOwnPace() {
        QFETCH(bool, close);
        // Enough that the batch outlasts several pump intervals on a fast machine.
        constexpr int kFiles = 400;
        const std::string content(32 * 1024, 'x');
        // A folder of their own: the class's folder holds other tests' files.
        const QString folder = path(close ? "closed" : "cancelled");
        QVERIFY(QDir().mkpath(folder));
        const auto at = [&](const std::string& name) { return folder + QChar(u'/') + q(name.c_str()); };
        std::vector<std::string> names;
        std::vector<std::string> args;
        for (int i = 0; i < kFiles; ++i) {
            // 1000 + i gives every name four digits, so sorting by name matches list order. The
            // prefix count and the entryList compare below rely on this.
            names.push_back("f" + std::to_string(1000 + i) + ".txt");  // sorted as listed
            writeFile(at(names.back()), content);
            args.push_back(at(names.back()).toStdString());
        }
        MainWindow& w = start(args);
        // Sets the window's own pump interval, so the batch yields to events only at the pace it
        // uses outside tests.
        w.feedback().setPumpInterval(WindowFeedback::kPumpIntervalMs);
        for (int i = 0; i < kFiles; ++i) w.fileList().setChecked(i, true);
        child<QPlainTextEdit>("编辑框1")->setPlainText(q("T"));
        auto* button = child<QPushButton>("按钮1");
        auto* counter = child<QLabel>("标签3");

        // Stopped on the third event pass into the batch, so it has run across several.
        int passes = 0;
        QStringList counters;
        QTimer stopper;
        // Records the counter text on each event pass while the counter is visible. On the third
        // pass it either sends a close through QWindowSystemInterface, as a window manager would,
        // or clicks 按钮1 (取消).
        connect(&stopper, &QTimer::timeout, [&] {
            if (!counter->isVisible()) return;
            counters << counter->text();
            if (++passes != 3) return;
            if (close)
                QWindowSystemInterface::handleCloseEvent(w.windowHandle());
            else
                QTest::mouseClick(button, Qt::LeftButton);
        });
        stopper.start(0);
        QTest::mouseClick(button, Qt::LeftButton);
        stopper.stop();
        // On failure the message lists the counters seen, to show how many passes ran.
        QVERIFY2(passes >= 3, qPrintable(counters.join(u' ')));

        // done counts the leading files that hold "T" plus the old content. Every file after them
        // must hold exactly the old content, so no file is left half written.
        int done = 0;
        while (done < kFiles && readFile(at(names[done])) == "T" + content) ++done;
        for (int i = done; i < kFiles; ++i) QVERIFY2(readFile(at(names[i])) == content, names[i].c_str());
        // Stopped before the end, and no earlier than the last count the window showed.
        QVERIFY2(done > 0 && done < kFiles, qPrintable(QString::number(done)));
        QVERIFY(counters.size() >= 3);
        // counters[2] is the text shown on the pass that stopped the run. Its number before '/'
        // must not exceed done; for example, "37/400" requires at least 37 finished files.
        QVERIFY(counters[2].section(u'/', 0, 0).toInt() <= done);
        // Hidden entries are listed too, so any temporary file left beside the targets would make
        // the list differ from the 400 names.
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QStringList expected;
        for (const std::string& n : names) expected << q(n.c_str());
        QCOMPARE(left, expected);
        QCOMPARE(w.runs().running(), 0);
        QVERIFY(!child<QProgressBar>("进度条1")->isVisible());
        if (close) {
            QVERIFY(!w.isVisible());
        } else {
            QVERIFY(w.isVisible());
            QCOMPARE(status(), q("加入完成！"));
            QCOMPARE(button->text(), q("一\n键\n加\n入"));
            QVERIFY(!counter->isVisible());
        }
    }

    // Only the user's choice makes an entry current: arriving by Tab chooses nothing.
    void tabbingIntoTheListChoosesNoEntry() {
        MainWindow& w = start({"/a", "/b"});
        auto* view = child<QListView>("选择列表框1");
        child<QRadioButton>("单选框2")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(child<QRadioButton>("单选框2"), Qt::Key_Tab);
        QTRY_VERIFY(view->hasFocus());
        // Arriving by Tab leaves currentIndex at -1 and the view's index invalid, so no status is
        // written.
        QCOMPARE(w.fileList().currentIndex(), -1);
        QVERIFY(!view->currentIndex().isValid());
        QCOMPARE(status(), QString());
        // Down from no current entry picks row 0 and writes its status.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(w.fileList().currentIndex(), 0);
        QCOMPARE(status(), q("1./a"));
    }

    // A close during a copy stops it after the file in hand, hides the window, and ends.
    void closingDuringACopyStopsAfterTheFileInHand() {
        QDir(dir_.path()).mkdir(q("out"));
        MainWindow& w = start(files({"a.txt", "b.txt", "c.txt"}, "xyz"));
        for (int i = 0; i < 3; ++i) w.fileList().setChecked(i, true);
        // The scripted folder answer sends the copy to out.
        dialogScript_.browseFolderAnswers = {path("out").toStdString()};
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (child<QLabel>("标签3")->text() == q("1/3")) w.close();
        });
        closer.start(0);
        item("复制选中文件到")->trigger();
        closer.stop();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.runs().running(), 0);
        QCOMPARE(readFile(path("out/a.txt")), std::string("xyz"));
        QVERIFY(!QFile::exists(path("out/c.txt")));
        QCOMPARE(readFile(path("c.txt")), std::string("xyz"));
    }

    // The list holds a path that was never written. The batch reports one failure in the status.
    // The status label's tooltip names the path and the reason, and the next setStatus clears the
    // tooltip.
    void failedFilesAreNamedInTheStatusTooltip() {
        MainWindow& w = start({path("missing.txt").toStdString()});
        w.fileList().setChecked(0, true);
        QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton);
        QCOMPARE(status(), q("加入完成！1个文件失败！"));
        auto* label = child<QLabel>("状态条1文本");
        QVERIFY(label->toolTip().contains(path("missing.txt")));
        QVERIFY(label->toolTip().contains(q("文件不存在")));
        w.feedback().setStatus("就绪。");
        QCOMPARE(label->toolTip(), QString());
    }

    // The entries are a, b, a again, and gone.txt, which was never written. 去重 drops the repeat (3
    // left), and 删除错误文件 drops gone.txt (2 left). 查找 answered "b.txt" ticks only row 1. 复制列表 then
    // puts just the ticked path, ending in a newline, on the clipboard. 移除选中文件 leaves 1 entry, and
    // 清空列表 empties the list.
    void listCommandsRunFromTheMenus() {
        const std::vector<std::string> paths = files({"a.txt", "b.txt"}, "x");
        MainWindow& w = start({paths[0], paths[1], paths[0], path("gone.txt").toStdString()});
        item("去重")->trigger();
        QCOMPARE(w.fileList().count(), 3);
        item("删除错误文件")->trigger();
        QCOMPARE(w.fileList().count(), 2);
        dialogScript_.askTextAnswers = {{true, "b.txt"}};
        item("查找")->trigger();
        QVERIFY(!w.fileList().isChecked(0) && w.fileList().isChecked(1));
        QCOMPARE(status(), q("共查找到1个项目，已将找到文件选中。"));
        item("复制列表")->trigger();
        QCOMPARE(desktop_.clipboard, paths[1] + "\n");
        item("移除选中文件")->trigger();
        QCOMPARE(w.fileList().count(), 1);
        QCOMPARE(status(), q("已成功将选中文件从列表里移除。"));
        item("清空列表")->trigger();
        QCOMPARE(w.fileList().count(), 0);
        // An empty list brings back the hint and disables 详情 and 按钮1. QTRY is needed because the
        // view's row count catches up only after events run.
        QVERIFY(child<QLabel>("标签2")->isVisible());
        QVERIFY(!item("详情")->isEnabled());
        QVERIFY(!child<QPushButton>("按钮1")->isEnabled());
        QTRY_COMPARE(child<QListView>("选择列表框1")->model()->rowCount(), 0);
    }

    // With no program for the path the status line says so, from the menu and from a double
    // click; the entry stays as it was.
    void openFolderAndEditorSayWhenNoProgramOpens() {
        const std::vector<std::string> paths = files({"a.txt"}, "x");
        MainWindow& w = start(paths);
        desktop_.opens = false;
        auto* view = child<QListView>("选择列表框1");
        QTRY_COMPARE(view->model()->rowCount(), 1);
        const QPoint row = view->visualRect(view->model()->index(0, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row);
        QCOMPARE(w.fileList().currentIndex(), 0);
        item("打开所在文件夹")->trigger();
        QCOMPARE(status(), q("没有可以打开此文件的程序"));
        w.feedback().setStatus("就绪。");
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row);
        QCOMPARE(status(), q("没有可以打开此文件的程序"));
        QCOMPARE(desktop_.calls, (std::vector<std::string>{"openFolder:" + dir_.path().toStdString() + "/",
                                                            "openInTextEditor:" + paths[0]}));
        QCOMPARE(w.fileList().textAt(0), paths[0]);
    }

    // Rebuilds of a large list wait while a command removes entries one by one; the view has
    // the list as soon as the command returns.
    void theViewHasTheListWhenARemovalEnds() {
        std::vector<std::string> paths;
        for (int i = 0; i < 40'000; ++i) paths.push_back("/data/f" + std::to_string(i) + ".txt");
        MainWindow& w = start(paths);
        for (int i = 0; i < 40'000; i += 2) w.fileList().setChecked(i, true);
        item("移除选中文件")->trigger();
        auto* view = child<QListView>("选择列表框1");
        QCOMPARE(view->model()->rowCount(), 20'000);
        QCOMPARE(view->model()->data(view->model()->index(0, 0)).toString(), q("/data/f1.txt"));
    }

    // A million entries appended straight to the list. processEvents lets the view rebuild before
    // rowCount is read. Select all must tick every entry. After removeAt(0) and another event pass
    // the view shows 999,999 rows.
    void aMillionEntriesShowTickAndSelectAll() {
        MainWindow& w = start();
        for (int i = 0; i < 1'000'000; ++i) w.fileList().append("/data/f" + std::to_string(i) + ".txt");
        QCoreApplication::processEvents();
        auto* view = child<QListView>("选择列表框1");
        QCOMPARE(view->model()->rowCount(), 1'000'000);
        QTest::mouseClick(child<QCheckBox>("选择框1"), Qt::LeftButton);
        QCOMPARE(w.fileList().checkedCount(), 1'000'000);
        view->scrollToBottom();
        QCOMPARE(view->model()->data(view->model()->index(999'999, 0)).toString(), q("/data/f999999.txt"));
        w.fileList().removeAt(0);
        QCoreApplication::processEvents();
        QCOMPARE(view->model()->rowCount(), 999'999);
    }
};

QUORVEL_WINDOW_TEST(MainWindowTest)
#include "MainWindowTest.moc"
