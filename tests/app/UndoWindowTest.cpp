#include "FileFailure.h"
#include "WindowFixture.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QtTest>

#include <cstdlib>
#include <string>

using namespace quorvel;
using test::q;

// 选项 → 撤销上次操作: enabled with a tip naming the batch whenever there is one to undo; asks
// once, runs like every long command, and closes with "撤销完成！" and the failures.
class UndoWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    QAction* undoItem() { return item("撤销上次操作"); }
    // The item as the user finds it on opening the menu.
    QAction* openedUndoItem() {
        QMenu* options = window_->menuBar()->findChild<QMenu*>(q("选项"));
        emit options->aboutToShow();
        return undoItem();
    }
    void insertInto(std::initializer_list<int> rows, const char* text) {
        for (int i = 0; i < window_->fileList().count(); ++i) window_->fileList().setChecked(i, false);
        for (int r : rows) window_->fileList().setChecked(r, true);
        child<QPlainTextEdit>("编辑框1")->setPlainText(q(text));
        QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton);
        QCOMPARE(status(), q("加入完成！"));
    }

    QByteArray savedState_;

private slots:
    // A history of each test's own, never the one the other window tests share.
    void init() {
        savedState_ = qgetenv("QUORVEL_STATE_DIR");
        qputenv("QUORVEL_STATE_DIR", (dir_.path() + q("/state-") + QString::number(++runs_)).toUtf8());
    }
    void cleanup() {
        reset();
        qputenv("QUORVEL_STATE_DIR", savedState_);
    }

    void theItemNamesWhatItUndoesAsksOnceAndCloses() {
        const auto paths = files({"a.txt", "b.txt", "c.txt"}, "old\n");
        MainWindow& w = start(paths);
        QVERIFY(!openedUndoItem()->isEnabled());
        QCOMPARE(undoItem()->statusTip(), QString());

        insertInto({0, 1, 2}, "new\n");
        QVERIFY(openedUndoItem()->isEnabled());
        const QString tip = q("撤销：加入内容（") + dir_.path() + q("：a.txt、b.txt、c.txt，共3个文件）");
        QCOMPARE(undoItem()->statusTip(), tip);
        QCOMPARE(undoItem()->toolTip(), tip);
        // Hovered, the tip takes the status line; gone, the status comes back.
        QStatusTipEvent hovered(undoItem()->statusTip());
        QCoreApplication::sendEvent(w.menuBar(), &hovered);
        QCOMPARE(child<QStatusBar>("状态条1")->currentMessage(), tip);
        QStatusTipEvent gone{QString()};
        QCoreApplication::sendEvent(w.menuBar(), &gone);
        QCOMPARE(child<QStatusBar>("状态条1")->currentMessage(), QString());

        // 否 changes nothing.
        dialogScript_.yesNoAnswers = {false};
        undoItem()->trigger();
        QCOMPARE(test::readFile(path("a.txt")), std::string("new\nold\n"));
        QCOMPARE(status(), q("加入完成！"));

        // b changed meanwhile: left as it is, named behind the status.
        test::writeFile(path("b.txt"), "new\nold\nedited\n");
        dialogScript_.calls.clear();
        dialogScript_.yesNoAnswers = {true};
        undoItem()->trigger();
        QCOMPARE(dialogScript_.calls.size(), std::size_t{1});
        const QString asked = q(dialogScript_.calls[0].c_str());
        QVERIFY2(asked.startsWith(q("askYesNo:撤销上次操作|要撤销 ")), qPrintable(asked));
        QVERIFY2(asked.endsWith(q(" 的加入内容吗？\n位置：") + dir_.path() + q("\n文件：a.txt、b.txt、c.txt，共3个文件")),
                 qPrintable(asked));
        QCOMPARE(status(), q("撤销完成！1个文件失败！"));
        QCOMPARE(test::readFile(path("a.txt")), std::string("old\n"));
        QCOMPARE(test::readFile(path("c.txt")), std::string("old\n"));
        QCOMPARE(test::readFile(path("b.txt")), std::string("new\nold\nedited\n"));
        QCOMPARE(w.feedback().statusFailures().failures.size(), std::size_t{1});
        QCOMPARE(w.feedback().statusFailures().failures[0].path, path("b.txt").toStdString());
        QCOMPARE(w.feedback().statusFailures().failures[0].error, int{kChangedSinceBatch});
        QVERIFY(child<QToolButton>("查看失败的文件")->isVisible());

        // Nothing left to undo.
        QVERIFY(!openedUndoItem()->isEnabled());
    }

    // Two batches: the newer first, then the older; with none failing the text is bare.
    void eachUndoTakesTheBatchBeforeAndTheListFollows() {
        QDir(dir_.path()).mkdir(q("out"));
        const auto paths = files({"a.txt"}, "old\n");
        MainWindow& w = start(paths);
        insertInto({0}, "new\n");
        dialogScript_.browseFolderAnswers = {path("out").toStdString()};
        item("移动选中文件到")->trigger();
        QCOMPARE(w.fileList().textAt(0), path("out/a.txt").toStdString());
        QCOMPARE(openedUndoItem()->statusTip(), q("撤销：移动文件（") + path("out") + q("：a.txt，共1个文件）"));

        dialogScript_.yesNoAnswers = {true, true};
        undoItem()->trigger();
        QCOMPARE(status(), q("撤销完成！"));
        QCOMPARE(w.fileList().textAt(0), path("a.txt").toStdString());
        QCOMPARE(openedUndoItem()->statusTip(), q("撤销：加入内容（") + dir_.path() + q("：a.txt，共1个文件）"));
        undoItem()->trigger();
        QCOMPARE(status(), q("撤销完成！"));
        QCOMPARE(test::readFile(path("a.txt")), std::string("old\n"));
    }

private:
    int runs_ = 0;
};

QUORVEL_WINDOW_TEST(UndoWindowTest)
#include "UndoWindowTest.moc"
