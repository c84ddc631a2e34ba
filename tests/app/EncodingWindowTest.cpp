#include "ClipboardList.h"
#include "FitCases.h"
#include "LegacyCodePage.h"
#include "WindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <fstream>
#include <iterator>
#include <string>

using namespace quorvel;
using test::q;
using test::readFile;
using test::writeFile;

class EncodingWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    std::string settings() { return readFile(path("Quorvel.ini")); }
    QString row(int i) {
        auto* view = child<QListView>("选择列表框1");
        return view->model()->data(view->model()->index(i, 0)).toString();
    }
    void press() { QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton); }

private slots:
    void init() { QFile::remove(path("Quorvel.ini")); }
    void cleanup() { reset(); }

    // A GBK file name from an old Windows disk shows in Chinese wherever the window names
    // it, while every command reaches the file by its bytes.
    void legacyFileNamesShowDecodedAndStillWork() {
        const std::string folder = dir_.path().toStdString() + "/";
        const std::string song = folder + test::gbk("月亮代表我的心.lrc");
        const std::string gone = folder + test::gbk("已删除.lrc");
        const std::string lyrics = test::gbk("[ti:月亮代表我的心]\r\n");
        { std::ofstream(song, std::ios::binary) << lyrics; }
        MainWindow& w = start({song, gone});
        QCOMPARE(row(0), dir_.filePath(q("月亮代表我的心.lrc")));
        QCOMPARE(row(1), dir_.filePath(q("已删除.lrc")));

        auto* view = child<QListView>("选择列表框1");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        QCOMPARE(status(), q("1.") + dir_.filePath(q("月亮代表我的心.lrc")));
        item("详情")->trigger();
        QCOMPARE(dialogScript_.calls.back(),
                 "message:详情|文件名称：" + folder + "月亮代表我的心.lrc\n大小：" + std::to_string(lyrics.size()) + "B");
        w.fileList().setChecked(0, true);
        w.fileList().setChecked(1, true);
        item("复制列表")->trigger();
        QCOMPARE(desktop_.clipboard, folder + "月亮代表我的心.lrc\n" + folder + "已删除.lrc\n");
        QVERIFY(desktop_.clipboardUris);
        QCOMPARE(localPathsOfUriList(*desktop_.clipboardUris), (std::vector<std::string>{song, gone}));

        child<QPlainTextEdit>("编辑框1")->setPlainText(q("[by:整理者]\n"));
        press();
        QCOMPARE(status(), q("加入完成！1个文件失败！"));
        const QString tip = child<QLabel>("状态条1文本")->toolTip();
        QVERIFY2(tip.contains(dir_.filePath(q("已删除.lrc")) + q("：文件不存在")), qPrintable(tip));
        std::ifstream in(song, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), {});
        QVERIFY(now == test::gbk("[by:整理者]\r\n") + lyrics);
    }

    // Both settings live in the settings file, are read at the start, and take effect at
    // once: the typed bytes when fitting is off, names shown in the chosen code page.
    void textOptionsAreRememberedAndApplied() {
        const std::string big5Name = dir_.path().toStdString() + "/" + test::inCode("CP950", "繁體.lrc");
        const std::string lyrics = test::gbk("[ti:月亮]\r\n");
        { std::ofstream(big5Name, std::ios::binary) << lyrics; }
        MainWindow& w = start({big5Name});
        QAction* fit = item("按文件编码和换行加入");
        QVERIFY(fit->isChecked());
        QVERIFY(item("简体中文 (GB18030)")->isChecked());
        QVERIFY(row(0) != dir_.filePath(q("繁體.lrc")));  // Big5 bytes read as GBK

        fit->trigger();
        item("繁體中文 (Big5)")->trigger();
        QCOMPARE(settings(), std::string("[加入]\n按文件编码=0\n[旧文件编码]\n值=big5\n"));
        QCOMPARE(row(0), dir_.filePath(q("繁體.lrc")));

        w.fileList().setChecked(0, true);
        child<QPlainTextEdit>("编辑框1")->setPlainText(q("T\n"));
        press();
        std::ifstream in(big5Name, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), {});
        QVERIFY(now == "T\n" + lyrics);

        reset();
        start();
        QVERIFY(!item("按文件编码和换行加入")->isChecked());
        QVERIFY(item("繁體中文 (Big5)")->isChecked());
        QVERIFY(!item("简体中文 (GB18030)")->isChecked());
        item("按文件编码和换行加入")->trigger();
        QCOMPARE(settings(), std::string("[加入]\n按文件编码=1\n[旧文件编码]\n值=big5\n"));
    }

    // Every legacy code page is an item of "旧文件编码", in the order of the pages and nothing
    // else; choosing one checks it alone and saves its word in the settings file at once.
    void everyLegacyCodePageIsAMenuItem() {
        start();
        auto* menu = child<QMenu>("旧文件编码");
        QStringList shown;
        for (QAction* action : menu->actions()) shown << action->text();
        QStringList expected;
        for (const charset::LegacyCodePage page : charset::kLegacyCodePages) expected << q(charset::menuCaption(page));
        QCOMPARE(shown, expected);
        for (const charset::LegacyCodePage page : charset::kLegacyCodePages) {
            item(charset::menuCaption(page))->trigger();
            QCOMPARE(settings(), "[旧文件编码]\n值=" + std::string(charset::settingValue(page)) + "\n");
            for (QAction* action : menu->actions())
                QCOMPARE(action->isChecked(), action->text() == q(charset::menuCaption(page)));
        }
    }
};

QUORVEL_WINDOW_TEST(EncodingWindowTest)
#include "EncodingWindowTest.moc"
