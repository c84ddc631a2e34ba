#include "SingleWindow.h"
#include "WindowFixture.h"
#include "WindowServer.h"

#include <QProcess>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace quorvel;
using namespace std::string_literals;
using test::q;

// One window per user: a later `quorvel FILE...` hands its files to the running window, which
// appends them and comes to the front; the later start ends with 0 and shows no window. The
// runtime folder and the socket are trusted only when they are the user's alone.
class SingleWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    QTemporaryDir runtime_;

    std::string socketFolderPath() const { return runtime_.path().toStdString() + "/quorvel"; }

    // `quorvel WORDS...` started in the program folder as a user would; its exit status, or -1
    // when it did not end by itself (it opened a window of its own).
    int startAgain(const QStringList& words) {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(q("QT_QPA_PLATFORM"), q("offscreen"));
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(dir_.path());
        second.start(QString::fromUtf8(test::built::quorvel), words);
        if (!second.waitForStarted()) return -2;
        // The window answers from its event loop, which must run meanwhile.
        QElapsedTimer waited;
        waited.start();
        while (second.state() != QProcess::NotRunning && waited.elapsed() < 20000) QTest::qWait(20);
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    std::vector<std::string> entries() {
        std::vector<std::string> all;
        for (int i = 0; i < window_->fileList().count(); ++i) all.push_back(window_->fileList().textAt(i));
        return all;
    }

private slots:
    void init() { qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8()); }
    void cleanup() { reset(); }

    // The files of the later start join the list in their order, relative ones made absolute
    // in its folder, as the command line's do; a bare start only raises the window.
    void aSecondStartHandsItsFilesToTheWindow() {
        SingleWindow first;
        std::string notice;
        QCOMPARE(first.start({"given.txt"}, notice), StartRole::First);
        QCOMPARE(notice, std::string());
        MainWindow& w = start({"given.txt"});
        WindowServer server(first.listener(), [&w](std::vector<std::string> paths) { return w.takeHandedFiles(paths); });
        QDir(dir_.path()).mkdir(q("歌词"));
        test::writeFile(path("歌词/a b.lrc"), "x");

        QCOMPARE(startAgain({q("歌词/a b.lrc"), q("/elsewhere/c.txt"), q("歌词/a b.lrc")}), 0);
        const std::string lyric = path("歌词/a b.lrc").toStdString();
        QCOMPARE(entries(), (std::vector<std::string>{"given.txt", lyric, "/elsewhere/c.txt", lyric}));
        QCOMPARE(startAgain({}), 0);
        QCOMPARE(w.fileList().count(), 4);
        // Still the one window of this user: the later starts ended without one.
        int windows = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) windows += qobject_cast<MainWindow*>(top) != nullptr;
        QCOMPARE(windows, 1);
        QVERIFY(w.isVisible());
    }

    // While a long command runs the list is left alone: the files wait, the status says so,
    // and they join the list once the command ends.
    void whileACommandRunsTheFilesWaitForItsEnd() {
        SingleWindow first;
        std::string notice;
        QCOMPARE(first.start({}, notice), StartRole::First);
        MainWindow& w = start();
        WindowServer server(first.listener(), [&w](std::vector<std::string> paths) { return w.takeHandedFiles(paths); });
        {
            const RunTracker::Run busy(w.runs());
            QCOMPARE(startAgain({q("/a.txt"), q("/b.txt")}), 0);
            QCOMPARE(w.fileList().count(), 0);
            QCOMPARE(status(), q("2个文件将在当前操作结束后加入列表。"));
        }
        QTRY_COMPARE(w.fileList().count(), 2);
        QCOMPARE(entries(), (std::vector<std::string>{"/a.txt", "/b.txt"}));
        QVERIFY(!child<QLabel>("标签2")->isVisible());
    }

    // A socket folder that is not the user's alone, a lock file that is a link, a socket of
    // another user: never used; the start opens a window of its own and says why.
    void aFolderOrSocketNotTheUsersIsNeverTrusted() {
        const std::string folder = socketFolderPath();
        struct Case {
            const char* name;
            std::function<bool()> tamper;
        };
        const Case cases[] = {
            {"folder open to others", [&] { return ::mkdir(folder.c_str(), 0755) == 0 && ::chmod(folder.c_str(), 0755) == 0; }},
            {"folder a link", [&] {
                 const std::string real = runtime_.path().toStdString() + "/real";
                 return ::mkdir(real.c_str(), 0700) == 0 && ::symlink(real.c_str(), folder.c_str()) == 0;
             }},
            {"lock file a link", [&] {
                 return ::mkdir(folder.c_str(), 0700) == 0 &&
                        ::symlink("/etc/passwd", (folder + "/window.lock").c_str()) == 0;
             }},
        };
        for (const Case& c : cases) {
            QDir(QString::fromStdString(folder)).removeRecursively();
            ::unlink(folder.c_str());
            QVERIFY2(c.tamper(), c.name);
            SingleWindow start;
            std::string notice;
            QVERIFY2(start.start({"/a.txt"}, notice) == StartRole::Alone, c.name);
            QVERIFY2(!notice.empty(), c.name);
            QCOMPARE(start.listener(), -1);
        }
        QDir(QString::fromStdString(folder)).removeRecursively();
        ::unlink(folder.c_str());

        // A socket another user left where the window's would be, while the lock is held.
        if (::geteuid() != 0) QSKIP("making a socket of another user needs root");
        SingleWindow holder;
        std::string notice;
        QCOMPARE(holder.start({}, notice), StartRole::First);
        const std::string socketPath = folder + "/window";
        QCOMPARE(::chown(socketPath.c_str(), 65534, 65534), 0);
        SingleWindow later;
        later.answerFor = std::chrono::milliseconds(2000);
        QCOMPARE(later.start({"/a.txt"}, notice), StartRole::Alone);
        QVERIFY(notice.find("不是你的") != std::string::npos);
    }

    // What comes over the socket is read as a hand-over only when it is one, whole and bounded.
    void onlyAWholeHandOverIsRead() {
        const std::vector<std::string> paths = {"/a", "", "b\tc", "/d\ne"};
        const std::string message = handOverMessage(paths);
        HandOverReader inPieces;
        for (const char c : message.substr(0, message.size() - 1))
            QCOMPARE(inPieces.feed(std::string_view(&c, 1)), HandOverReader::State::Incomplete);
        QCOMPARE(inPieces.feed(message.substr(message.size() - 1)), HandOverReader::State::Complete);
        QCOMPARE(inPieces.paths(), paths);
        const std::string bad[] = {
            "HELLO 1 3\nab\0"s, "QUORVEL-OPEN 1 x\n", "QUORVEL-OPEN 1 2\nabc", "QUORVEL-OPEN 1 2\nab",
            "QUORVEL-OPEN 1 99999999999\n", "QUORVEL-OPEN 1 " + std::string(100, '1'), std::string(100, 'Q'),
        };
        for (const std::string& b : bad) {
            HandOverReader reader;
            QVERIFY2(reader.feed(b) == HandOverReader::State::Bad, b.c_str());
        }
    }
};

QUORVEL_WINDOW_TEST(SingleWindowTest)
#include "SingleWindowTest.moc"
