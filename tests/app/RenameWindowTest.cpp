#include "../mp3/TagBuilder.h"
#include "WindowFixture.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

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
    void closingDuringTheRenameFinishesItThenCloses() {
        std::vector<std::string> paths;
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            writeFile(path(name), tagged(name, "X"));
            paths.push_back(path(name).toStdString());
        }
        QVERIFY(QDir(dir_.path()).mkdir(q("out")));
        MainWindow& w = start(paths);
        for (int i = 0; i < 3; ++i) w.fileList().setChecked(i, true);
        dialogScript_.browseFolderAnswers = {path("out").toStdString()};
        CloseCounter counter;
        w.installEventFilter(&counter);
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (child<QLabel>("标签3")->text() == q("1/3")) {
                w.close();
                QVERIFY(!w.isVisible());
                QCOMPARE(w.runs().running(), 1);
            }
        });
        closer.start(0);
        item("MP3更名")->trigger();
        closer.stop();
        QVERIFY(!w.isVisible());
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            QVERIFY(!QFile::exists(path(name)));
            QCOMPARE(readFile(path("out/") + q(name) + q("-X.mp3")), tagged(name, "X"));
        }
        QCOMPARE(status(), q("更名结束！3个文件成功，0个文件失败！"));
        // The user's close, then the program's own once the rename was done.
        QCOMPARE(counter.closes, 2);
        QCOMPARE(w.runs().running(), 0);
    }
};

QUORVEL_WINDOW_TEST(RenameWindowTest)
#include "RenameWindowTest.moc"
