/*
 * Tests the MP3更名 command. Tagged mp3 files are ticked, and a scripted folder answer and preview
 * answer drive the run. Results are checked on disk, in the status line, in the list and in
 * Quorvel.ini under [更名]. WatchedFolderDialog and RealPreview replace the window's dialogs.
 * FakePreview feeds RenamePreviewDialog a fixed plan. SlowMoves and WatchedMoves stand in for
 * fileSystem_ so each move can be observed. startSlowRename builds a slow, self-paced run for the
 * tests that close or type during a rename.
 */
#include "TagBuilder.h"
#include "RenamePreviewDialog.h"
#include "WindowFixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <chrono>
#include <thread>

using namespace quorvel;
using test::q;
using test::readFile;
using test::writeFile;

namespace {

// Builds a tag with title and artist frames, followed by test audio. A rename is expected to name
// the file title-artist.mp3 and keep its bytes unchanged.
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
    // Notes the counter text (empty while the counter is hidden), a "|", and the status at the
    // moment the folder is asked for, then answers from the script.
    std::string browseFolder(const std::string& prompt, const std::string& startFolder) override {
        auto* counter = window_.child<QLabel>("标签3");
        shownMeanwhile = (counter->isVisible() ? counter->text() : QString()) + "|" + window_.status();
        return ScriptedDialogs::browseFolder(prompt, startFolder);
    }
    QString shownMeanwhile;

private:
    test::WindowFixture& window_;
};

// The folder question scripted, the preview the real dialog, worked by the test once it opens.
class RealPreview : public test::ScriptedDialogs {
public:
    RealPreview(test::RecordingFeedback& script, QWidget* window, std::function<void(QDialog&)> work)
        : ScriptedDialogs(script), window_(window), work_(std::move(work)) {}
    // Queues the work so it runs inside the real dialog's modal loop; QtDialogs::previewRename
    // blocks until the work closes the dialog. The cast skips the work when no modal dialog is
    // open.
    bool previewRename(RenamePreview& preview) override {
        QTimer::singleShot(0, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) work_(*dialog);
        });
        return QtDialogs(window_).previewRename(preview);
    }

private:
    QWidget* window_;
    std::function<void(QDialog&)> work_;
};

// A plan whose lines say which choices made them.
class FakePreview : public RenamePreview {
public:
    // Plans at construction, so lines() has content before any choice is made.
    FakePreview() { plan(); }
    const std::vector<RenameOutcome>& lines() const override { return lines_; }
    std::string folder() const override { return "/out/"; }
    RenameChoices choices() const override { return choices_; }
    // Records every choice in order and plans again at once, as the dialog expects from a real
    // plan.
    void choose(RenameChoices choices) override {
        choices_ = choices;
        chosen.push_back(choices);
        plan();
    }
    std::vector<RenameChoices> chosen;

private:
    // With replaceForbidden off, a.mp3's target keeps the "/" and carries kForbiddenName. With it
    // on, the target uses the look-alike character and has no error. The lyrics choice adds a
    // b.LRC line that fails with EEXIST.
    void plan() {
        lines_ = {{"/m/a.mp3", choices_.replaceForbidden ? "/out/AC／DC-X.mp3" : "/out/AC/DC-X.mp3",
                   choices_.replaceForbidden ? 0 : kForbiddenName, false, false},
                  {"/m/b.mp3", "/out/B-Y.mp3", 0, false, false}};
        if (choices_.lyrics) lines_.push_back({"/m/b.LRC", "/out/B-Y.LRC", EEXIST, false, true});
    }
    // Default choices: the dialog test shows they start with the replace box off and the lyrics
    // box on.
    RenameChoices choices_;
    std::vector<RenameOutcome> lines_;
};

// Real moves, each taking a little while, noting whether the window was on screen.
class SlowMoves : public PosixFileSystem {
public:
    explicit SlowMoves(std::function<bool()> windowShown) : windowShown_(std::move(windowShown)) {}
    // Sleeps 2 ms before each move, so a run spans many event passes. Notes whether the window was
    // on screen, then performs the real move.
    int moveNoReplace(const std::string& from, const std::string& to, FileStatus* moved = nullptr) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        shownAtMove.push_back(windowShown_());
        return PosixFileSystem::moveNoReplace(from, to, moved);
    }
    std::vector<bool> shownAtMove;

private:
    std::function<bool()> windowShown_;
};

// Real moves, each noting what the window shows then.
class WatchedMoves : public PosixFileSystem {
public:
    std::function<void()> atMove;
    // atMove must be set before the first move, because it is called without a check.
    int moveNoReplace(const std::string& from, const std::string& to, FileStatus* moved = nullptr) override {
        atMove();
        return PosixFileSystem::moveNoReplace(from, to, moved);
    }
};

// Counts the close requests the window receives.
class CloseCounter : public QObject {
public:
    int closes = 0;
    // Returns false so the close still reaches the window; the filter only counts.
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
            // Files are named name plus index plus .mp3, each tagged with title name plus index
            // and artist name. For example, X0.mp3 is tagged X0 and X, and is expected to become
            // X0-X.mp3.
            const QString file = path(name.toUtf8().constData()) + QString::number(i) + q(".mp3");
            writeFile(file, tagged(name.toStdString() + std::to_string(i), name.toStdString()));
            paths.push_back(file.toStdString());
        }
        // qFatal aborts the whole run if the folder cannot be made, for example when it already
        // exists.
        if (!QDir(dir_.path()).mkdir(q(folder))) qFatal("cannot make %s", folder);
        // Set before start, so the window is built with these moves.
        fileSystem_ = &moves;
        MainWindow& w = start(paths);
        w.feedback().setPumpInterval(WindowFeedback::kPumpIntervalMs);
        for (int i = 0; i < count; ++i) w.fileList().setChecked(i, true);
        dialogScript_.browseFolderAnswers = {path(folder).toStdString()};
        // One accepted preview with its choices left as they are.
        dialogScript_.previewAnswers = {{true, {}}};
        return w;
    }

    QTreeView* previewList(QDialog& dialog) { return dialog.findChild<QTreeView*>(q("更名预览列表")); }
    // Columns: the source path, the new name and the note.
    QStringList row(QTreeView* view, int r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c) cells << view->model()->data(view->model()->index(r, c)).toString();
        return cells;
    }

private slots:
    // Also removes the ini, so choices saved by one slot do not reach the next one's start.
    void cleanup() {
        reset();
        QFile::remove(path("Quorvel.ini"));
    }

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
        dialogScript_.previewAnswers = {{true, {}}};

        item("MP3更名")->trigger();

        // With a preview to come, the counter waits for the moves.
        QCOMPARE(watched.shownMeanwhile, q("|正在更名，这个过程可能会要几分钟，请耐心等待。"));
        // Exactly two dialog calls, the folder question first and then the preview.
        QCOMPARE(dialogScript_.calls, (std::vector<std::string>{"browseFolder:请选择目录：", "previewRename"}));
        const QString first = path("歌曲/Hello, World-歌手.mp3"), second = path("歌曲/Other-Singer.mp3");
        QCOMPARE(readFile(first), tagged("Hello, World", "歌手"));
        QCOMPARE(readFile(second), tagged("Other", "Singer"));
        QVERIFY(!QFile::exists(path("a.mp3")));
        QCOMPARE(status(), q("更名结束！2个文件成功，0个文件失败！"));
        QVERIFY(!child<QProgressBar>("进度条1")->isVisible());
        QVERIFY(!child<QLabel>("标签3")->isVisible());
        // The renamed paths replace their entries in place. processEvents lets the view show the
        // new paths before they are read.
        QCoreApplication::processEvents();
        const QAbstractItemModel* model = child<QListView>("选择列表框1")->model();
        QCOMPARE(model->data(model->index(0, 0)).toString(), first);
        QCOMPARE(model->data(model->index(1, 0)).toString(), second);
    }

    // The preview comes first by default; 取消 moves nothing. Turned off under 选项, the
    // rename runs at once, and the choice is remembered.
    void thePreviewCanBeCancelledAndTurnedOff() {
        writeFile(path("a.mp3"), tagged("Song", "Singer"));
        QVERIFY(QDir(dir_.path()).mkdir(q("off")));
        MainWindow& w = start({path("a.mp3").toStdString()});
        w.fileList().setChecked(0, true);
        QVERIFY(item("更名前预览")->isChecked());
        dialogScript_.browseFolderAnswers = {path("off").toStdString()};
        dialogScript_.previewAnswers = {{false, {}}};
        item("MP3更名")->trigger();
        QCOMPARE(status(), q("已取消更名。"));
        QVERIFY(!child<QProgressBar>("进度条1")->isVisible());
        QVERIFY(!child<QLabel>("标签3")->isVisible());
        QCOMPARE(readFile(path("a.mp3")), tagged("Song", "Singer"));
        // The cancelled preview was shown one plan.
        QCOMPARE(dialogScript_.previewed.size(), std::size_t(1));

        item("更名前预览")->trigger();
        // Turning the item off saves 预览=0 at once.
        QCOMPARE(readFile(path("Quorvel.ini")), std::string("[更名]\n预览=0\n"));
        dialogScript_.calls.clear();
        dialogScript_.browseFolderAnswers = {path("off").toStdString()};
        item("MP3更名")->trigger();
        // With the preview off, only the folder is asked for.
        QCOMPARE(dialogScript_.calls, std::vector<std::string>{"browseFolder:请选择目录："});
        QCOMPARE(status(), q("更名结束！1个文件成功，0个文件失败！"));
        QCOMPARE(readFile(path("off/Song-Singer.mp3")), tagged("Song", "Singer"));

        // A new window reads the saved choice back.
        reset();
        start();
        QVERIFY(!item("更名前预览")->isChecked());
    }

    // 替换不允许的字符 and 歌词文件随歌曲更名 are 选项 items saved under [更名]: with the preview
    // off, a title holding "/" gets its look-alike and the lyric file stays. The preview opens
    // on the same choices, and a change made in its boxes is saved and shown by the items.
    void theRenameChoicesComeFromTheMenu() {
        // a.lrc shares a.mp3's base name, so it is the song's lyric file.
        writeFile(path("a.mp3"), tagged("AC/DC", "Band"));
        writeFile(path("a.lrc"), "[ti:AC/DC]");
        writeFile(path("b.mp3"), tagged("B/C", "D"));
        QVERIFY(QDir(dir_.path()).mkdir(q("选择")));
        MainWindow& w = start({path("a.mp3").toStdString(), path("b.mp3").toStdString()});
        w.fileList().setChecked(0, true);
        QVERIFY(!item("替换不允许的字符")->isChecked());
        QVERIFY(item("歌词文件随歌曲更名")->isChecked());
        item("更名前预览")->trigger();
        item("替换不允许的字符")->trigger();
        item("歌词文件随歌曲更名")->trigger();
        // Three toggles write the three keys in this order.
        QCOMPARE(readFile(path("Quorvel.ini")), std::string("[更名]\n预览=0\n替换不允许的字符=1\n歌词文件随歌曲更名=0\n"));
        dialogScript_.browseFolderAnswers = {path("选择").toStdString()};
        item("MP3更名")->trigger();
        QCOMPARE(status(), q("更名结束！1个文件成功，0个文件失败！"));
        // The "/" in the title becomes the look-alike "／". The lyric file stays because 歌词文件随歌曲更名
        // is off.
        QCOMPARE(readFile(path("选择/AC／DC-Band.mp3")), tagged("AC/DC", "Band"));
        QVERIFY(QFile::exists(path("a.lrc")));

        item("更名前预览")->trigger();
        w.fileList().setChecked(0, false);
        w.fileList().setChecked(1, true);
        dialogScript_.browseFolderAnswers = {path("选择").toStdString()};
        // The preview is answered 取消 with choices {false, true}. Two plans are previewed: the
        // first with the menu's choices, where b.mp3 becomes B／C-D.mp3, and the second with
        // replace off, where it fails as forbidden. The choices made in the preview are kept even
        // though it was cancelled: the items and the ini follow them, and 预览=1 comes from turning
        // the preview back on.
        dialogScript_.previewAnswers = {{false, RenameChoices{false, true}}};
        item("MP3更名")->trigger();
        QCOMPARE(status(), q("已取消更名。"));
        QCOMPARE(dialogScript_.previewed.size(), std::size_t(2));
        QCOMPARE(dialogScript_.previewed[0][0].target, path("选择/B／C-D.mp3").toStdString());
        QCOMPARE(dialogScript_.previewed[1][0].error, int(kForbiddenName));
        QVERIFY(!item("替换不允许的字符")->isChecked());
        QVERIFY(item("歌词文件随歌曲更名")->isChecked());
        QCOMPARE(readFile(path("Quorvel.ini")), std::string("[更名]\n预览=1\n替换不允许的字符=0\n歌词文件随歌曲更名=1\n"));

        reset();
        start();
        QVERIFY(!item("替换不允许的字符")->isChecked());
        QVERIFY(item("歌词文件随歌曲更名")->isChecked());
    }

    // Tags in 8-bit slots are read in the legacy code page chosen under 选项, for the preview
    // and so for the names the files get.
    void thePreviewAndTheRenameReadTagsInTheChosenCodePage() {
        // An id3v1 tag holding the first legacy text. The Big5 item is chosen before the rename,
        // so the previewed target, the file on disk and the list entry all use the name read in
        // that code page.
        const test::LegacyText big5 = test::legacyTexts()[0];
        const std::string bytes = test::audio() + test::id3v1(big5.title, big5.artist, "", "", "", 0);
        writeFile(path("big5.mp3"), bytes);
        QVERIFY(QDir(dir_.path()).mkdir(q("big5")));
        MainWindow& w = start({path("big5.mp3").toStdString()});
        item("繁體中文 (Big5)")->trigger();
        w.fileList().setChecked(0, true);
        dialogScript_.browseFolderAnswers = {path("big5").toStdString()};
        dialogScript_.previewAnswers = {{true, {}}};
        item("MP3更名")->trigger();
        const std::string target = path("big5/後來-劉若英.mp3").toStdString();
        QCOMPARE(dialogScript_.previewed.at(0).at(0).target, target);
        QCOMPARE(readFile(path("big5/後來-劉若英.mp3")), bytes);
        QCOMPARE(w.fileList().textAt(0), target);
    }

    // The real dialog: every file with its new name or why it fails; a choice plans again at
    // once; 确定 runs what it shows last.
    void thePreviewDialogShowsThePlanAndItsChoicesPlanAgain() {
        writeFile(path("a.mp3"), tagged("AC/DC", "Band"));
        writeFile(path("a.lrc"), "[ti:AC/DC]");
        writeFile(path("b.mp3"), tagged("Other", "Singer"));
        QVERIFY(QDir(dir_.path()).mkdir(q("real")));
        // The counter starts again for the moves, bar and label alike.
        WatchedMoves moves;
        QStringList atMoves;
        moves.atMove = [&] {
            auto* bar = child<QProgressBar>("进度条1");
            atMoves << child<QLabel>("标签3")->text() + q("|") + QString::number(bar->value()) + q("/") +
                           QString::number(bar->maximum());
        };
        fileSystem_ = &moves;
        MainWindow& w = start({path("a.mp3").toStdString(), path("b.mp3").toStdString()});
        w.fileList().setChecked(0, true);
        w.fileList().setChecked(1, true);
        QStringList before, after;
        QString countsBefore, countsAfter;
        w.feedback().setDialogs(std::make_unique<RealPreview>(dialogScript_, &w, [&](QDialog& dialog) {
            QTreeView* view = previewList(dialog);
            auto* counts = dialog.findChild<QLabel*>(q("更名预览统计"));
            countsBefore = counts->text();
            for (int r = 0; r < view->model()->rowCount(); ++r) before << row(view, r).join(u'|');
            QTest::mouseClick(dialog.findChild<QCheckBox*>(q("替换不允许的字符")), Qt::LeftButton);
            countsAfter = counts->text();
            for (int r = 0; r < view->model()->rowCount(); ++r) after << row(view, r).join(u'|');
            QTest::mouseClick(dialog.findChild<QPushButton*>(q("确定")), Qt::LeftButton);
        }));
        dialogScript_.browseFolderAnswers = {path("real").toStdString()};
        item("MP3更名")->trigger();

        // Before the change, a.mp3 fails because of the "/" and no lyric line is planned. After
        // it, a.lrc appears with the note 歌词, and all three lines succeed.
        QCOMPARE(before, (QStringList{path("a.mp3") + q("|AC/DC-Band.mp3|失败：文件名含有不允许的字符"),
                                      path("b.mp3") + q("|Other-Singer.mp3|")}));
        const QString into = q("移到 ") + path("real/") + q("：");
        QCOMPARE(countsBefore, into + q("1 个文件将更名，1 个文件将失败。按“确定”开始更名。"));
        QCOMPARE(after, (QStringList{path("a.mp3") + q("|AC／DC-Band.mp3|"), path("a.lrc") + q("|AC／DC-Band.lrc|歌词"),
                                     path("b.mp3") + q("|Other-Singer.mp3|")}));
        QCOMPARE(countsAfter, into + q("3 个文件将更名，0 个文件将失败。按“确定”开始更名。"));
        QCOMPARE(status(), q("更名结束！3个文件成功，0个文件失败！"));
        QCOMPARE(readFile(path("real/AC／DC-Band.mp3")), tagged("AC/DC", "Band"));
        QCOMPARE(readFile(path("real/AC／DC-Band.lrc")), std::string("[ti:AC/DC]"));
        // Three moves: a.mp3, a.lrc and b.mp3. The counter stays at 0/2 for the song and its lyric
        // file and reaches 1/2 only for the second song, so only songs are counted.
        QCOMPARE(atMoves, (QStringList{q("0/2|0/2"), q("0/2|0/2"), q("1/2|1/2")}));
    }

    // Its two choices start as the plan's, each asks for a new plan, and 取消 rejects.
    void thePreviewDialogAsksForTheChoicesMade() {
        start();
        FakePreview preview;
        RenamePreviewDialog dialog(window_.get(), preview);
        auto* replace = dialog.findChild<QCheckBox*>(q("替换不允许的字符"));
        auto* lyrics = dialog.findChild<QCheckBox*>(q("歌词文件随歌曲更名"));
        QVERIFY(!replace->isChecked());
        QVERIFY(lyrics->isChecked());
        QTreeView* view = previewList(dialog);
        QCOMPARE(view->model()->rowCount(), 3);
        // Row 2 is the lyric line from the plan, failing because its target exists.
        QCOMPARE(row(view, 2), (QStringList{q("/m/b.LRC"), q("B-Y.LRC"), q("歌词，失败：目标文件已存在")}));
        QCOMPARE(row(view, 0), (QStringList{q("/m/a.mp3"), q("AC/DC-X.mp3"), q("失败：文件名含有不允许的字符")}));
        // The new-name column shows only the file name; its tooltip holds the full target.
        QCOMPARE(view->model()->data(view->model()->index(0, 1), Qt::ToolTipRole).toString(), q("/out/AC/DC-X.mp3"));
        // Unticking lyrics plans again without the lyric line, leaving 2 rows. chosen then records
        // {false,false}, followed by {true,false} from the replace box.
        lyrics->click();
        QCOMPARE(view->model()->rowCount(), 2);
        replace->click();
        QCOMPARE(preview.chosen, (std::vector<RenameChoices>{{false, false}, {true, false}}));
        QCOMPARE(row(view, 0), (QStringList{q("/m/a.mp3"), q("AC／DC-X.mp3"), QString()}));
        // The click is queued so it runs inside exec's modal loop.
        QTimer::singleShot(0, [&] { dialog.findChild<QPushButton*>(q("取消"))->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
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
            // Waits for the first move, then sends one close as a window manager would and stops.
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
        // The window always counts as shown here; the test only needs the moves to begin.
        SlowMoves moves([] { return true; });
        MainWindow& w = startSlowRename(q("Y"), 20, "输出", moves);
        auto* clear = child<QPushButton>("按钮2");
        auto* edit = child<QPlainTextEdit>("编辑框1");
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTimer typist;
        // Once the moves begin, injects a press and release on 清空 (按钮2) and a "z" key through the
        // window system. After the rename and a further event pass the status is unchanged and the
        // box is still empty, so the input was dropped, not queued.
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
