/*
 * Gives a named button focus by tab and presses Return or keypad Enter on it. It then checks the
 * status each button leaves behind, and that button's own effect on the edit box or the file list.
 * A second case starts with no volume chosen and presses Return on the initially focused search
 * button, which must leave the list empty.
 */
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace quorvel;
using test::q;

// The window without a mouse: a focused button is pressed by Enter as well as by Space.
class KeyboardWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    void cleanup() { reset(); }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("status");
        // With no entry ticked, 按钮1 reports that nothing is selected instead of acting.
        QTest::newRow("按钮1, Return") << q("按钮1") << int(Qt::Key_Return) << q("用户没有选中任何文件！");
        QTest::newRow("按钮2, Return") << q("按钮2") << int(Qt::Key_Return) << q("就绪。");
        QTest::newRow("按钮2, keypad Enter") << q("按钮2") << int(Qt::Key_Enter) << q("就绪。");
        QTest::newRow("按钮3, Return") << q("按钮3") << int(Qt::Key_Return) << q("就绪。");
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, status);
        QDir(dir_.path()).mkdir(q("volume"));
        test::writeFile(path("volume/a.txt"), "x");
        MainWindow& w = start({path("a.txt").toStdString()});
        // The search runs over a small folder standing in for a volume.
        auto* volumes = child<QComboBox>("驱动器框1");
        // The item's data is the folder path as local 8-bit bytes, while its text is the readable
        // path.
        volumes->addItem(path("volume"), QFile::encodeName(path("volume")));
        volumes->setCurrentIndex(volumes->count() - 1);

        auto* pressed = w.findChild<QPushButton*>(button);
        QVERIFY(pressed);
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, Qt::Key(key));
        QCOMPARE(this->status(), status);
        if (button == q("按钮2")) QCOMPARE(child<QPlainTextEdit>("编辑框1")->toPlainText(), QString());
        // The list starts with one entry, and searching the folder adds volume/a.txt, so there are
        // 2.
        if (button == q("按钮3")) QCOMPARE(w.fileList().count(), 2);
    }

    // No volume is chosen at start, so Enter on the focused 搜寻 searches nothing.
    void aStrayEnterAtStartSearchesNothing() {
        MainWindow& w = start();
        auto* search = child<QPushButton>("按钮3");
        QCOMPARE(QApplication::focusWidget(), search);
        // Index -1 means no volume is chosen, so the search below has nothing to walk.
        QCOMPARE(child<QComboBox>("驱动器框1")->currentIndex(), -1);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(status(), q("就绪。"));
        QCOMPARE(search->text(), q("搜寻"));
        QCOMPARE(w.fileList().count(), 0);
        QVERIFY(child<QLabel>("标签2")->isVisible());
    }
};

QUORVEL_WINDOW_TEST(KeyboardWindowTest)

#include "KeyboardWindowTest.moc"
