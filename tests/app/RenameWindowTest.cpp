#include "../mp3/TagBuilder.h"
#include "WindowFixture.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <chrono>
#include <thread>

using namespace quorvel;
using test::q;
using test::readFile;
using test::writeFile;

namespace {

std::string tagged(const std::string& title, const std::string& artist) {
    const std::string frames =
        test::frame(4, "TIT2", test::text(title, 3)) + test::frame(4, "TPE1", test::text(artist, 3));
    return test::id3v2(4, frames) + test::audio();
}

// The folder question answered by the script, noting what the window shows meanwhile.
class WatchedFolderDialog : public test::ScriptedDialogs {
public:
    WatchedFolderDialog(test::RecordingFeedback& script, test::WindowFixture& window)
        : ScriptedDialogs(script), window_(window) {}
    std::string browseFolder(const std::string& prompt) override {
        auto* counter = window_.child<QLabel>("标签3");
        shownMeanwhile = (counter->isVisible() ? counter->text() : QString()) + "|" + window_.status();
        return ScriptedDialogs::browseFolder(prompt);
    }
    QString shownMeanwhile;

private:
    test::WindowFixture& window_;
};

// Real moves, each taking a little while, noting whether the window was on screen.
class SlowMoves : public PosixFileSystem {
public:
    explicit SlowMoves(std::function<bool()> windowShown) : windowShown_(std::move(windowShown)) {}
    int moveNoReplace(const std::string& from, const std::string& to, FileStatus* moved = nullptr) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        shownAtMove.push_back(windowShown_());
        return PosixFileSystem::moveNoReplace(from, to, moved);
    }
    std::vector<bool> shownAtMove;

private:
    std::function<bool()> windowShown_;
};

// Counts the close requests the window receives.
class CloseCounter : public QObject {
public:
    int closes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) ++closes;
        return false;
    }
};

}  // namespace

class RenameWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    // count files tagged with title name + i and artist name, ticked, in a window that pumps
    // at its own pace and moves them slowly; the rename is to go into the new folder.
    MainWindow& startSlowRename(const QString& name, int count, const char* folder, SlowMoves& moves) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            const QString file = path(name.toUtf8().constData()) + QString::number(i) + q(".mp3");
            writeFile(file, tagged(name.toStdString() + std::to_string(i), name.toStdString()));
            paths.push_back(file.toStdString());
        }
        if (!QDir(dir_.path()).mkdir(q(folder))) qFatal("cannot make %s", folder);
        fileSystem_ = &moves;
        MainWindow& w = start(paths);
        w.feedback().setPumpInterval(WindowFeedback::kPumpIntervalMs);
        for (int i = 0; i < count; ++i) w.fileList().setChecked(i, true);
        dialogScript_.browseFolderAnswers = {path(folder).toStdString()};
        return w;
    }

private slots:
    void cleanup() { reset(); }

    void renamesTheTickedFilesIntoTheChosenFolder() {
        writeFile(path("a.mp3"), tagged("Hello, World", "歌手"));
        writeFile(path("b.mp3"), tagged("Other", "Singer"));
        QVERIFY(QDir(dir_.path()).mkdir(q("歌曲")));
        MainWindow& w = start({path("a.mp3").toStdString(), path("b.mp3").toStdString()});
        w.fileList().setChecked(0, true);
        w.fileList().setChecked(1, true);
        auto dialog = std::make_unique<WatchedFolderDialog>(dialogScript_, *this);
        WatchedFolderDialog& watched = *dialog;
        w.feedback().setDialogs(std::move(dialog));
        dialogScript_.browseFolderAnswers = {path("歌曲").toStdString()};

        item("MP3更名")->trigger();

        QCOMPARE(watched.shownMeanwhile, q("0/2|正在更名，这个过程可能会要几分钟，请耐心等待。"));
        QCOMPARE(dialogScript_.calls, std::vector<std::string>{"browseFolder:请选择目录："});
        const QString first = path("歌曲/Hello, World-歌手.mp3"), second = path("歌曲/Other-Singer.mp3");
        QCOMPARE(readFile(first), tagged("Hello, World", "歌手"));
        QCOMPARE(readFile(second), tagged("Other", "Singer"));
        QVERIFY(!QFile::exists(path("a.mp3")));
        QCOMPARE(status(), q("更名结束！2个文件成功，0个文件失败！"));
        QVERIFY(!child<QProgressBar>("进度条1")->isVisible());
        QVERIFY(!child<QLabel>("标签3")->isVisible());
        QCoreApplication::processEvents();
        const QAbstractItemModel* model = child<QListView>("选择列表框1")->model();
        QCOMPARE(model->data(model->index(0, 0)).toString(), first);
        QCOMPARE(model->data(model->index(1, 0)).toString(), second);
    }

    // The window hides at once; the rename still runs to its end, and then the program ends.
    // The close comes as a window manager sends it, queued among the user's input.
    void closingDuringTheRenameFinishesItThenCloses() {
        constexpr int kFiles = 40;
        SlowMoves moves([this] { return window_->isVisible(); });
        MainWindow& w = startSlowRename(q("X"), kFiles, "out", moves);
        CloseCounter counter;
        w.installEventFilter(&counter);
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (!moves.shownAtMove.empty()) {
                QWindowSystemInterface::handleCloseEvent(w.windowHandle());
                closer.stop();
            }
        });
        closer.start(0);
        item("MP3更名")->trigger();
        closer.stop();

        QVERIFY(!w.isVisible());
        // Hidden while files were still to go.
        const auto hiddenFrom = std::find(moves.shownAtMove.begin(), moves.shownAtMove.end(), false);
        QVERIFY2(hiddenFrom != moves.shownAtMove.end(), "the window stayed on screen to the end");
        QVERIFY(std::all_of(hiddenFrom, moves.shownAtMove.end(), [](bool shown) { return !shown; }));
        QCOMPARE(moves.shownAtMove.size(), std::size_t(kFiles));
        for (int i = 0; i < kFiles; ++i) {
            const std::string title = "X" + std::to_string(i);
            QVERIFY(!QFile::exists(path(title.c_str()) + q(".mp3")));
            QCOMPARE(readFile(path("out/") + q(title.c_str()) + q("-X.mp3")), tagged(title, "X"));
        }
        QCOMPARE(status(), q("更名结束！40个文件成功，0个文件失败！"));
        // The user's close, then the program's own once the rename was done.
        QCOMPARE(counter.closes, 2);
        QCOMPARE(w.runs().running(), 0);
    }

    // What the user types or clicks meanwhile runs no command, during the rename or after it.
    void inputDuringTheRenameRunsNothing() {
        SlowMoves moves([] { return true; });
        MainWindow& w = startSlowRename(q("Y"), 20, "输出", moves);
        auto* clear = child<QPushButton>("按钮2");
        auto* edit = child<QPlainTextEdit>("编辑框1");
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTimer typist;
        connect(&typist, &QTimer::timeout, [&] {
            if (moves.shownAtMove.empty()) return;
            typist.stop();
            // As the window system delivers them: a click on 清空 and a key into the edit box.
            QWindow* window = w.windowHandle();
            const QPointF at = clear->mapTo(&w, QPointF(10, 10));
            QWindowSystemInterface::handleMouseEvent(window, at, w.mapToGlobal(at), Qt::LeftButton,
                                                     Qt::LeftButton, QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent(window, at, w.mapToGlobal(at), Qt::NoButton,
                                                     Qt::LeftButton, QEvent::MouseButtonRelease);
            QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, q("z"));
        });
        typist.start(0);
        item("MP3更名")->trigger();
        typist.stop();
        QCOMPARE(status(), q("更名结束！20个文件成功，0个文件失败！"));
        QCoreApplication::processEvents();
        QCOMPARE(status(), q("更名结束！20个文件成功，0个文件失败！"));
        QCOMPARE(edit->toPlainText(), QString());
    }
};

QUORVEL_WINDOW_TEST(RenameWindowTest)
#include "RenameWindowTest.moc"
