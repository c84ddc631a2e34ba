/*
 * Triggers each Help item and 关闭显示器 once through the fixture's window, then compares the recorded
 * desktop calls and dialog calls with the expected order. The first 使用说明 runs before 使用方法.txt
 * exists, so it yields a missing-file message instead of a desktop call.
 */
#include "HelpCommands.h"
#include "WindowFixture.h"

#include <QtTest>

using namespace quorvel;
using test::writeFile;

// The Help menu's items and "关闭显示器" reach the desktop with the window's program folder.
class HelpWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    void cleanup() { reset(); }

    void eachItemReachesItsCommand() {
        start();
        const std::string folder = dir_.path().toStdString();
        writeFile(path("使用方法.html"), "<pre>说明</pre>");
        // The build's address, or else the page beside the program.
        const std::string homepage = homepageAddress().empty() ? "openDocument:" + folder + "/使用方法.html"
                                                               : "openAddress:" + std::string(homepageAddress());
        item("推荐")->trigger();
        item("访问主页")->trigger();
        // Only the .html page exists yet, so this use records the 文件缺失 message rather than an
        // openDocument call.
        item("使用说明")->trigger();
        writeFile(path("使用方法.txt"), "说明");
        item("使用说明")->trigger();
        item("关闭显示器")->trigger();

        QCOMPARE(desktop_.calls, (std::vector<std::string>{"start:" + folder + "/推荐", homepage,
                                                            "openDocument:" + folder + "/使用方法.txt", "standby"}));
        // The 推荐 entry that was started must be an executable file in the folder afterwards.
        QVERIFY(QFileInfo(path("推荐")).isExecutable());
        QCOMPARE(dialogScript_.calls,
                 std::vector<std::string>{"message:文件缺失|找不到 " + folder + "/使用方法.txt！|info"});
        QCOMPARE(status(), QString());
    }
};

QUORVEL_WINDOW_TEST(HelpWindowTest)
#include "HelpWindowTest.moc"
