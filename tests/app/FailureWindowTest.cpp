#include "ClipboardList.h"
#include "WindowFixture.h"

#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace quorvel;
using test::q;

// After a batch with failures the status line offers "查看失败的文件"; its dialog lists every
// failed file with its reason, copies the list, and ticks the failed entries alone.
class FailureWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    QToolButton* link() { return child<QToolButton>("查看失败的文件"); }
    QDialog* dialog() { return window_->findChild<QDialog*>(q("失败的文件")); }
    QDialog* openDialog() {
        QTest::mouseClick(link(), Qt::LeftButton);
        QDialog* d = dialog();
        if (!d || !d->isVisible()) qFatal("the failure dialog did not open");
        return d;
    }
    static QStringList rows(QDialog* d) {
        auto* view = d->findChild<QTreeView*>(q("失败的文件列表"));
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->index(r, 0).data().toString() + q(" | ") + view->model()->index(r, 1).data().toString();
        return out;
    }

private slots:
    void cleanup() { reset(); }

    void theLinkOpensTheListWhoseButtonsCopyAndTick() {
        const std::string ok = files({"ok.txt"}, "x")[0];
        const std::string other = files({"other.txt"}, "x")[0];
        const std::string missing = path("missing.txt").toStdString();
        const std::string folder = path("folder").toStdString();
        QDir(dir_.path()).mkdir(q("folder"));
        // A name in the legacy code page: 你.txt in GBK.
        const std::string legacy = dir_.path().toStdString() + "/\xC4\xE3.txt";
        MainWindow& w = start({ok, missing, other, folder, legacy});
        for (int i : {0, 1, 3, 4}) w.fileList().setChecked(i, true);
        QVERIFY(!link()->isVisible());

        QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton);
        QCOMPARE(status(), q("加入完成！3个文件失败！"));
        QVERIFY(link()->isVisible());
        // Entries appended since the batch: a second entry of a failed file stays unticked.
        w.fileList().append(missing);
        w.fileList().setChecked(5, true);

        QDialog* d = openDialog();
        QCOMPARE(d->findChild<QLabel*>(q("失败的文件标题"))->text(), q("加入完成！3个文件失败！"));
        const QString shownLegacy = dir_.path() + q("/你.txt");
        QCOMPARE(rows(d), QStringList({q(missing.c_str()) + q(" | 文件不存在"), q(folder.c_str()) + q(" | 是文件夹"),
                                       shownLegacy + q(" | 文件不存在")}));

        // As shown: a name in the legacy code page reaches the clipboard readable, and as a
        // text/uri-list with its bytes.
        QTest::mouseClick(d->findChild<QPushButton*>(q("复制列表")), Qt::LeftButton);
        QCOMPARE(desktop_.clipboard, missing + "\t文件不存在\n" + folder + "\t是文件夹\n" + shownLegacy.toStdString() +
                                         "\t文件不存在\n");
        QVERIFY(desktop_.clipboardUris);
        QCOMPARE(localPathsOfUriList(*desktop_.clipboardUris), (std::vector<std::string>{missing, folder, legacy}));
        QVERIFY(d->isVisible());

        QTest::mouseClick(d->findChild<QPushButton*>(q("只选中这些文件")), Qt::LeftButton);
        QTRY_VERIFY(!dialog());
        std::vector<bool> ticks;
        for (int i = 0; i < w.fileList().count(); ++i) ticks.push_back(w.fileList().isChecked(i));
        QCOMPARE(ticks, (std::vector<bool>{false, true, false, true, true, false}));
        auto* view = child<QListView>("选择列表框1");
        QCOMPARE(view->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(view->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        // The link stays with its status and goes with it.
        QVERIFY(link()->isVisible());
        w.feedback().setStatus("就绪。");
        QVERIFY(!link()->isVisible());
        QVERIFY(w.feedback().statusFailures().empty());
    }

    // Files done with a remark are listed after the failures, marked; they are never ticked
    // again, so with nothing failed there is nothing to tick.
    void remarksAreListedMarkedAndNeverTicked() {
        MainWindow& w = start({"/a", "/b"});
        w.fileList().setChecked(0, true);
        w.feedback().setStatus("加入完成！");
        w.feedback().setStatusFailures({{}, {{"/b", kDoneButChangedMeanwhile}}});
        QVERIFY(link()->isVisible());
        QDialog* d = openDialog();
        QCOMPARE(rows(d), QStringList({q("/b | 提醒（已完成）：已加入，但文件同时被其他程序改动")}));
        QVERIFY(!d->findChild<QPushButton*>(q("只选中这些文件"))->isEnabled());
        QTest::mouseClick(d->findChild<QPushButton*>(q("关闭")), Qt::LeftButton);
        QTRY_VERIFY(!dialog());
        QVERIFY(w.fileList().isChecked(0));
        QVERIFY(!w.fileList().isChecked(1));
    }

    // Each batch command hands its failures over: a move whose target is taken.
    void aFailedMoveShowsTheLinkToo() {
        QDir(dir_.path()).mkdir(q("out"));
        test::writeFile(path("out/a.txt"), "taken");
        MainWindow& w = start(files({"a.txt"}, "x"));
        w.fileList().setChecked(0, true);
        dialogScript_.browseFolderAnswers = {path("out").toStdString()};
        item("移动选中文件到")->trigger();
        QCOMPARE(status(), q("已将选中文件移动到指定位置。1个文件失败！"));
        QCOMPARE(rows(openDialog()), QStringList({path("a.txt") + q(" | 目标文件已存在")}));
    }

    // 选项 → 查看上次失败的文件 opens the failures of the last batch that had any, after the
    // status moved on, until another batch with failures replaces them; a delete names its
    // failures in list order although it walks the list from the end.
    void theLastFailuresStayReachableFromTheMenu() {
        const std::vector<std::string> paths = files({"a.txt", "b.txt", "c.txt", "d.txt"}, "x");
        QFile::remove(path("d.txt"));
        desktop_.trash = [&](const std::string& p) { return p == paths[1] ? EACCES : ::unlink(p.c_str()) == 0 ? 0 : errno; };
        MainWindow& w = start(paths);
        QVERIFY(!item("查看上次失败的文件")->isEnabled());
        for (int i = 0; i < 4; ++i) w.fileList().setChecked(i, true);
        item("删除选中文件")->trigger();
        QCOMPARE(status(), q("已将2个选中文件删除。2个文件失败！"));

        auto* view = child<QListView>("选择列表框1");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        QCOMPARE(status(), q("1.") + path("b.txt"));
        QVERIFY(!link()->isVisible());
        emit child<QMenu>("选项")->aboutToShow();
        QVERIFY(item("查看上次失败的文件")->isEnabled());
        item("查看上次失败的文件")->trigger();
        QDialog* d = dialog();
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->findChild<QLabel*>(q("失败的文件标题"))->text(), q("已将2个选中文件删除。2个文件失败！"));
        QCOMPARE(rows(d), QStringList({path("b.txt") + q(" | 没有权限"), path("d.txt") + q(" | 文件不存在")}));
        QTest::mouseClick(d->findChild<QPushButton*>(q("关闭")), Qt::LeftButton);
        QTRY_VERIFY(!dialog());

        // A batch without failures leaves them; one with failures replaces them.
        item("复制列表")->trigger();
        QCOMPARE(status(), q("复制列表成功！"));
        w.fileList().setChecked(1, false);
        dialogScript_.browseFolderAnswers = {dir_.path().toStdString()};
        item("复制选中文件到")->trigger();
        QCOMPARE(status(), q("已将选中文件复制到指定位置。1个文件失败！"));
        w.feedback().setStatus("就绪。");
        item("查看上次失败的文件")->trigger();
        QCOMPARE(rows(dialog()), QStringList({path("b.txt") + q(" | 目标文件已存在")}));
    }
};

QUORVEL_WINDOW_TEST(FailureWindowTest)
#include "FailureWindowTest.moc"
