/*
 * Tests how the window takes its skin, a Qt style sheet that is applied to the whole application.
 * At start the skin named in Quorvel.ini is used, or black.she from the skins folder when there is
 * no setting. 换肤 asks the scripted dialog for a file, applies it to every window and saves its
 * path. Each test sheet paints the drop hint 标签2 in a red of its own, so hintRed tells which sheet
 * is in force. The shipped skins are also checked for colour meaning and for contrast, using
 * luminance and contrast.
 */
#include "AboutWindow.h"
#include "TextConv.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHoverEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

using namespace quorvel;
using test::q;
using test::readFile;
using test::writeFile;
using textconv::text;

namespace {

// Each sheet paints the drop hint in a colour of its own, so a test sees which one is in force.
std::string sheetColouring(int red) { return "QLabel#标签2 { color: rgb(" + std::to_string(red) + ", 1, 2); }"; }

// ensurePolished makes the style sheet reach the palette before it is read; without it the palette
// can still show the colour from before the sheet.
int hintRed(QWidget* hint) {
    hint->ensurePolished();
    return hint->palette().color(QPalette::WindowText).red();
}

// Relative luminance from 0 for black to 1 for white: each channel is made linear (values up to
// 0.03928 divided by 12.92, the rest raised to 2.4), then weighted with green counting most.
double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the arguments does not matter. Black on white gives (1 + 0.05) / (0 + 0.05) = 21,
// and two equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

class SkinWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    QString skins() { return dir_.filePath(q("skins")); }
    // mkpath comes first because init removes the whole program folder, skins folder included.
    void makeSkin(const char* name, const std::string& sheet) {
        QDir().mkpath(skins());
        writeFile(skins() + QChar(u'/') + q(name), sheet);
    }
    // Skins go on qApp, not on one window, so this is where the sheet in force is read.
    QString sheet() { return qApp->styleSheet(); }

private slots:
    // Each test starts in an empty program folder with no skin in force.
    void init() {
        // Removing the folder clears the skins, Quorvel.ini and the FIFO left by an earlier row.
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        qApp->setStyleSheet(QString());
    }
    void cleanup() {
        reset();
        // Cleared again after reset so a skin from this test cannot colour the next one.
        qApp->setStyleSheet(QString());
    }

    void startupAppliesTheSavedSkin_data() {
        // %1 in the text is replaced with the program folder before the file is written; 99 means
        // the sheet set before the start stayed.
        QTest::addColumn<QString>("settings");  // the settings file; empty: none
        QTest::addColumn<int>("red");           // the sheet in force after the start
        QTest::newRow("no settings: black.she from the skins folder") << QString() << 10;
        QTest::newRow("saved bare name") << q("[皮肤]\n值=white.she\n") << 20;
        QTest::newRow("saved full path") << q("[皮肤]\n值=%1/别处 皮肤.she\n") << 30;
        QTest::newRow("saved skin missing: the one before stays") << q("[皮肤]\n值=gone.she\n") << 99;
        // The key only counts under [皮肤], so this row falls back to black.she.
        QTest::newRow("key in another section") << q("[别的]\n值=white.she\n") << 10;
        // Neither waits for a writer nor reads without end: the window starts as it was.
        QTest::newRow("saved skin is a FIFO") << q("[皮肤]\n值=%1/管道.she\n") << 99;
        QTest::newRow("saved skin is a device") << q("[皮肤]\n值=/dev/zero\n") << 99;
    }
    void startupAppliesTheSavedSkin() {
        QFETCH(QString, settings);
        QFETCH(int, red);
        makeSkin("black.she", sheetColouring(10));
        makeSkin("white.she", sheetColouring(20));
        writeFile(path("别处 皮肤.she"), sheetColouring(30));
        QVERIFY(::mkfifo(QFile::encodeName(path("管道.she")).constData(), 0600) == 0);
        if (!settings.isEmpty()) writeFile(path("Quorvel.ini"), settings.replace(q("%1"), dir_.path()).toStdString());
        // Setting red 99 before start lets a row tell "nothing applied" apart from any skin file.
        qApp->setStyleSheet(text(sheetColouring(99)));

        start();
        QCOMPARE(hintRed(child<QLabel>("标签2")), red);
        // With no settings file, applying the default must not create one.
        if (settings.isEmpty()) QVERIFY(!QFile::exists(path("Quorvel.ini")));
    }

    // 换肤 opens the skins folder, applies the choice to every window, and remembers it.
    void changingTheSkinAppliesItEverywhereAndSavesIt() {
        makeSkin("black.she", sheetColouring(10));
        const QString chosen = path("蓝色 皮肤.she");
        writeFile(chosen, sheetColouring(40) + "QTextEdit { background-color: rgb(40, 41, 42); }");
        start();
        QCOMPARE(hintRed(child<QLabel>("标签2")), 10);

        // One answer is queued: accepted, with the chosen path. The recorded call below shows the
        // filter text and the skins folder as the start folder.
        dialogScript_.chooseFileAnswers.push_back({true, chosen.toStdString()});
        item("换肤")->trigger();
        QCOMPARE(dialogScript_.calls,
                 std::vector<std::string>{"chooseFile:she皮肤（*.she）|*.she|" + skins().toStdString()});
        QCOMPARE(sheet(), text(readFile(chosen)));
        QCOMPARE(hintRed(child<QLabel>("标签2")), 40);
        {
            // A window made after the change picks up the QTextEdit rule too, because the sheet is
            // application-wide.
            AboutWindow about(window_.get());
            auto* credits = about.findChild<QTextEdit*>(q("编辑框1"));
            credits->ensurePolished();
            QCOMPARE(credits->palette().color(QPalette::Base), QColor(40, 41, 42));
        }
        QCOMPARE(readFile(path("Quorvel.ini")), "[皮肤]\n值=" + chosen.toStdString() + "\n");

        // The next start applies the saved choice.
        reset();
        // The sheet is cleared before the second start, so red 40 can only come from the saved
        // setting.
        qApp->setStyleSheet(QString());
        start();
        QCOMPARE(hintRed(child<QLabel>("标签2")), 40);
    }

    void cancellingChangesNothing() {
        makeSkin("black.she", sheetColouring(10));
        writeFile(path("Quorvel.ini"), "; 我的\n[皮肤]\n值=black.she\n");
        start();
        item("换肤")->trigger();
        // With no answer queued there is one chooseFile call, and the skin and the settings file,
        // its comment line included, stay as they were.
        QCOMPARE(dialogScript_.calls.size(), size_t(1));
        QCOMPARE(hintRed(child<QLabel>("标签2")), 10);
        QCOMPARE(readFile(path("Quorvel.ini")), std::string("; 我的\n[皮肤]\n值=black.she\n"));
    }

    // A skin file that is gone or cannot be read leaves the skin before; the choice is still saved.
    void anUnreadableChoiceLeavesTheSkinBefore_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << q("不在.she");
        // The skins folder exists because makeSkin made it, so this row picks a folder instead of
        // a file.
        QTest::newRow("a folder") << q("skins");
    }
    void anUnreadableChoiceLeavesTheSkinBefore() {
        QFETCH(QString, name);
        makeSkin("black.she", sheetColouring(10));
        start();
        dialogScript_.chooseFileAnswers.push_back({true, dir_.filePath(name).toStdString()});
        item("换肤")->trigger();
        QCOMPARE(sheet(), text(sheetColouring(10)));
        QCOMPARE(hintRed(child<QLabel>("标签2")), 10);
        // The path is saved even though it could not be read.
        QCOMPARE(readFile(path("Quorvel.ini")), "[皮肤]\n值=" + dir_.filePath(name).toStdString() + "\n");
        QVERIFY(window_->isVisible());
    }

    // Qt takes a sheet it cannot parse with a warning and styles nothing by it: the skin before
    // is gone, the window goes on.
    void aSheetQtCannotParseIsTakenAsQtTakesIt() {
        makeSkin("black.she", sheetColouring(10));
        start();
        const QString broken = path("坏.she");
        writeFile(broken, "QLabel#标签2 { color: rgb(50, 1, 2); \n QWidget {{{ ");
        dialogScript_.chooseFileAnswers.push_back({true, broken.toStdString()});
        // The test fails if Qt does not give this warning, and the warning does not fail the test
        // when it comes.
        QTest::ignoreMessage(QtWarningMsg, "Could not parse application stylesheet");
        item("换肤")->trigger();
        QCOMPARE(sheet(), text(readFile(broken)));
        // Qt drops the whole unparsed sheet, so the rule for red 10 is gone too.
        QVERIFY(hintRed(child<QLabel>("标签2")) != 10);
        QCOMPARE(readFile(path("Quorvel.ini")), "[皮肤]\n值=" + broken.toStdString() + "\n");
        // A click on a button that sets the status shows that the window still answers.
        child<QPushButton>("按钮2")->click();
        QCOMPARE(status(), q("就绪。"));
    }

    // Every shipped skin parses, keeps the coloured captions' meaning (blue choices, green hint)
    // and keeps the texts legible on their backgrounds.
    void shippedSkinsKeepTheirMeaning_data() {
        QTest::addColumn<QString>("chosen");
        const QStringList skins = test::shippedSkins();
        // An empty list fails here and names the folder that was searched.
        QVERIFY2(!skins.isEmpty(), qPrintable(QString("no skin in ") + quorvel::test::built::shippedSkins));
        for (const QString& skin : skins) QTest::newRow(qPrintable(QFileInfo(skin).fileName())) << skin;
    }
    void shippedSkinsKeepTheirMeaning() {
        QFETCH(QString, chosen);
        start();
        dialogScript_.chooseFileAnswers.push_back({true, chosen.toStdString()});
        // Any stylesheet warning fails the row, so a shipped skin that Qt cannot parse fails too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*stylesheet.*")));
        item("换肤")->trigger();
        QCOMPARE(sheet(), text(readFile(chosen)));

        const auto colour = [this](const char* control, QPalette::ColorRole role) {
            QWidget* w = child<QWidget>(control);
            w->ensurePolished();
            return w->palette().color(role);
        };
        for (const char* blue : {"选择框1", "单选框1", "单选框2"}) {
            const QColor c = colour(blue, QPalette::WindowText);
            // Blue must beat red by more than 60 and also beat green. For example, rgb(0, 0, 255)
            // passes, but rgb(100, 100, 150) fails because 150 does not exceed 160.
            QVERIFY2(c.blue() > c.red() + 60 && c.blue() > c.green(), blue);
        }
        const QColor hint = colour("标签2", QPalette::WindowText);
        QVERIFY(hint.green() > hint.red() + 60 && hint.green() > hint.blue() + 60);

        window_->ensurePolished();
        const QColor window = window_->palette().color(QPalette::Window);
        const struct {
            const char* control;
            QPalette::ColorRole text;
            const char* underneath;
            QPalette::ColorRole background;
        } pairs[] = {{"选择列表框1", QPalette::Text, "选择列表框1", QPalette::Base},
                     {"编辑框1", QPalette::Text, "编辑框1", QPalette::Base},
                     {"状态条1文本", QPalette::WindowText, "状态条1", QPalette::Window}};
        // Text on its own background must reach 4.5:1; captions drawn on the window need 3:1.
        for (const auto& p : pairs)
            QVERIFY2(contrast(colour(p.control, p.text), colour(p.underneath, p.background)) >= 4.5, p.control);
        for (const char* onWindow : {"标签1", "标签2", "选择框1", "单选框1"})
            QVERIFY2(contrast(colour(onWindow, QPalette::WindowText), window) >= 3.0, onWindow);

        // A tick shows on a plain, a hovered and a selected row (each of its own colour): the
        // pixels that tell a ticked box from an unticked one stand out 3:1 against the row.
        window_->fileList().append("/音乐/歌曲0.lrc");
        window_->fileList().append("/音乐/歌曲1.lrc");
        window_->fileList().append("/音乐/歌曲2.lrc");
        auto* view = child<QListView>("选择列表框1");
        QTRY_COMPARE(view->model()->rowCount(), 3);
        // Row 2 is selected and row 1 is hovered, so rows 0, 1 and 2 show the plain, hovered and
        // selected states.
        view->setCurrentIndex(view->model()->index(2, 0));
        const QRect hovered = view->visualRect(view->model()->index(1, 0));
        QHoverEvent hover(QEvent::HoverMove, hovered.center(), view->viewport()->mapToGlobal(hovered.center()),
                          QPointF(-1, -1));
        // The hover event goes straight to the viewport; its old position (-1, -1) lies outside
        // every row.
        QApplication::sendEvent(view->viewport(), &hover);
        const char* states[] = {"plain", "hovered", "selected"};
        QList<QRgb> backgrounds;
        for (int row = 0; row < 3; ++row) {
            const QRect rect = view->visualRect(view->model()->index(row, 0));
            // Sets the tick, lets the view repaint with qWait(0), then grabs only this row's
            // rectangle.
            const auto rowImage = [&](bool ticked) {
                window_->fileList().setChecked(row, ticked);
                QTest::qWait(0);
                return view->viewport()->grab(rect).toImage();
            };
            const QImage off = rowImage(false), on = rowImage(true);
            // Unticks again so the next row's images start from the same state.
            rowImage(false);
            // The background is sampled 3 pixels from the right edge at mid-height, away from the
            // box. Each state must have a colour no earlier row had.
            const QColor background = on.pixelColor(on.width() - 3, on.height() / 2);
            QVERIFY2(!backgrounds.contains(background.rgb()), states[row]);
            backgrounds << background.rgb();
            int differing = 0, standing = 0;
            for (int y = 0; y < on.height(); ++y)
                for (int x = 0; x < std::min(on.width(), 40); ++x) {
                    if (on.pixel(x, y) == off.pixel(x, y)) continue;
                    ++differing;
                    standing += contrast(on.pixelColor(x, y), background) >= 3.0 ? 1 : 0;
                }
            QVERIFY2(standing >= 16, qPrintable(QStringLiteral("%1 row: %2 of %3 differing pixels stand out")
                                                     .arg(QString::fromLatin1(states[row]))
                                                     .arg(standing)
                                                     .arg(differing)));
        }
    }
};

QUORVEL_WINDOW_TEST(SkinWindowTest)
#include "SkinWindowTest.moc"
