#include "Dialogs.h"
#include "StatusText.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <clocale>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

using namespace quorvel;
using test::q;

namespace {

// A folder name long enough to run under the counter label in the middle of the list.
std::string longChinesePath(int n) {
    std::string folder;
    for (int i = 0; i < 6; ++i) folder += "很长的歌词文件夹名字";
    return "/音乐/" + folder + "/歌曲" + std::to_string(n) + ".lrc";
}

}  // namespace

// What the user reads in the window: no row, counter or dialog text cut off or drawn over.
class LegibilityWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    // The height a row needs for its own text, by the plain delegate.
    int neededHeight(QListView* view, int row) {
        QStyledItemDelegate plain;
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        option.widget = view;
        return plain.sizeHint(option, view->model()->index(row, 0)).height();
    }

    // Runs open, which shows a file dialog, and meanwhile hands the dialog to look every 10 ms
    // until look says it has seen enough (or gives up); the dialog is then cancelled.
    static void lookAtFileDialog(const std::function<void()>& open, const std::function<bool(QFileDialog&)>& look) {
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(top);
                if (dialog && dialog->isVisible() && look(*dialog)) dialog->reject();
            }
        });
        reader.start(10);
        open();
    }

    // One row without a skin, then one per shipped skin.
    static void skinRows() {
        QTest::addColumn<QString>("skin");
        QTest::newRow("no skin") << QString();
        const QStringList skins = test::shippedSkins();
        QVERIFY2(!skins.isEmpty(), qPrintable(QString("no skin in ") + quorvel::test::built::shippedSkins));
        for (const QString& skin : skins) QTest::newRow(qPrintable(QFileInfo(skin).fileName())) << skin;
    }

private slots:
    void cleanup() {
        reset();
        qApp->setStyleSheet(QString());
    }

    void rowsFitChineseTextWhicheverEntryIsLast_data() {
        QTest::addColumn<bool>("latinLast");
        QTest::newRow("Latin entry last") << true;
        QTest::newRow("Chinese entry last") << false;
    }
    void rowsFitChineseTextWhicheverEntryIsLast() {
        QFETCH(bool, latinLast);
        std::vector<std::string> entries{"/音乐/后来/歌曲.lrc", "/tmp/b.txt"};
        if (!latinLast) std::swap(entries[0], entries[1]);
        start(entries);
        auto* view = child<QListView>("选择列表框1");
        QTRY_COMPARE(view->model()->rowCount(), 2);
        const int chinese = latinLast ? 0 : 1;
        const int needed = neededHeight(view, chinese);
        for (int row = 0; row < 2; ++row) {
            const int height = view->visualRect(view->model()->index(row, 0)).height();
            QVERIFY2(height >= needed, qPrintable(QStringLiteral("row %1 is %2 high, its text needs %3")
                                                      .arg(row)
                                                      .arg(height)
                                                      .arg(needed)));
        }
    }

    // The counter stands over the list; the entries beneath it must not show through its text,
    // whatever the skin.
    void theCounterHidesTheEntriesBeneathIt_data() { skinRows(); }
    void theCounterHidesTheEntriesBeneathIt() {
        QFETCH(QString, skin);
        if (!skin.isEmpty()) qApp->setStyleSheet(q(test::readFile(skin).c_str()));
        std::vector<std::string> entries;
        for (int i = 0; i < 40; ++i) entries.push_back(longChinesePath(i));
        MainWindow& w = start(entries);
        auto* view = child<QListView>("选择列表框1");
        auto* counter = child<QLabel>("标签3");
        QTRY_COMPARE(view->model()->rowCount(), 40);
        w.feedback().showProgress(40);
        const QRect area(counter->mapTo(&w, QPoint(0, 0)), counter->size());
        const QImage overEntries = w.grab(area).toImage();

        w.fileList().clear();
        QTRY_COMPARE(view->model()->rowCount(), 0);
        w.feedback().showProgress(40);
        const QImage overNothing = w.grab(area).toImage();
        QVERIFY(overEntries == overNothing);
        w.feedback().hideProgress();
    }

    // The status line holds a line of Chinese and Latin whole in the font it shows, also after
    // a skin changes it; a text too long for it is shortened in the middle and shown whole in
    // its tooltip.
    void theStatusLineFitsItsText_data() { skinRows(); }
    void theStatusLineFitsItsText() {
        QFETCH(QString, skin);
        MainWindow& w = start();
        if (!skin.isEmpty()) qApp->setStyleSheet(q(test::readFile(skin).c_str()));
        auto* bar = child<QStatusBar>("状态条1");
        auto* label = child<StatusText>("状态条1文本");
        const auto lineHeight = [label] {
            QTextLayout layout(label->text(), label->font());
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            return int(std::ceil(line.ascent()) + std::ceil(line.descent()));
        };
        for (const char* line : {"1./tmp/h/f/s2/歌词_旧名.lrc", "1./tmp/h/f/s2/a_b.txt"}) {
            w.feedback().setStatus(line);
            QTRY_VERIFY2(label->contentsRect().height() >= lineHeight(),
                         qPrintable(QStringLiteral("%1 high, the line needs %2").arg(label->contentsRect().height()).arg(lineHeight())));
            QCOMPARE(label->shownText(), label->text());
            QCOMPARE(label->toolTip(), QString());
        }
        QCOMPARE(bar->geometry().topLeft(), QPoint(0, 470));
        QCOMPARE(bar->width(), 714);
        QVERIFY(bar->height() >= 20);
        QCOMPARE(bar->geometry().bottom() + 1, w.centralWidget()->height());

        w.feedback().setStatus("1." + longChinesePath(7));
        const QString shown = label->shownText();
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY(shown.startsWith(q("1./音乐/")));
        QVERIFY(shown.endsWith(q("歌曲7.lrc")));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        QCOMPARE(label->toolTip(), label->text());
    }

    // The file dialogs list each filter by the description the command gives, once.
    void fileDialogsShowTheFilterDescriptionsAsWritten_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("添加文件") << q("文本文件（*.txt）|*.txt|歌词文件（*.lrc）|*.lrc")
                              << QStringList{q("文本文件（*.txt）"), q("歌词文件（*.lrc）")};
        QTest::newRow("换肤") << q("she皮肤（*.she）|*.she") << QStringList{q("she皮肤（*.she）")};
    }
    void fileDialogsShowTheFilterDescriptionsAsWritten() {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        MainWindow& w = start();
        QtDialogs dialogs(&w);
        QStringList seen;
        DialogAnswer answer;
        lookAtFileDialog([&] { answer = dialogs.chooseFile(filter.toStdString(), dir_.path().toStdString()); },
                         [&](QFileDialog& dialog) {
                             if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                                 for (int i = 0; i < types->count(); ++i) seen << types->itemText(i);
                             return true;
                         });
        QVERIFY(!answer.accepted);
        QCOMPARE(seen, shown);
    }

    // Qt's own file dialog at its default size: the size, type and date columns as wide as
    // their Chinese texts need, in a font a little larger than the test platform's (as an X
    // server's often is), and skin files typed as such.
    void fileDialogColumnsFitTheirTexts() {
        const QFont before = QApplication::font();
        QFont larger = before;
        larger.setPointSizeF(before.pointSizeF() * 1.25);
        QApplication::setFont(larger);
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        const QTemporaryDir own;
        const QString shown = own.path();
        QVERIFY(QDir().mkpath(shown + q("/子文件夹")));
        test::writeFile(shown + q("/a.txt"), "hello");
        test::writeFile(shown + q("/black.she"), "QWidget {}");
        MainWindow& w = start();
        QtDialogs dialogs(&w);
        QString unfit = q("no dialog");
        QString skinType;
        int ticks = 0;
        const auto look = [&](QFileDialog& dialog) {
            auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* model = dialog.findChild<QFileSystemModel*>();
            const QModelIndex skin = model->index(shown + q("/black.she"));
            skinType = skin.sibling(skin.row(), 2).data().toString();
            const QModelIndex folder = model->index(shown);
            bool complete = model->rowCount(folder) == 3;
            for (int r = 0; complete && r < 3; ++r)
                complete = !model->index(r, 3, folder).data().toString().isEmpty();
            unfit = complete ? QString() : q("rows incomplete; ");
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.font = view->font();
            option.widget = view;
            for (int c = 1; c < 4; ++c) {
                int needed = view->header()->sectionSizeHint(c);
                for (int r = 0; r < model->rowCount(folder); ++r)
                    needed = std::max(needed, view->itemDelegate()->sizeHint(option, model->index(r, c, folder)).width());
                if (view->columnWidth(c) < needed)
                    unfit += QStringLiteral("column %1 is %2 wide, needs %3; ").arg(c).arg(view->columnWidth(c)).arg(needed);
            }
            // The details arrive from Qt's own thread; a dialog that never fills is given up.
            return unfit.isEmpty() || ++ticks > 1000;
        };
        lookAtFileDialog([&] { static_cast<void>(dialogs.chooseFile("全部文件|*", shown.toStdString())); }, look);
        QVERIFY2(unfit.isEmpty(), qPrintable(unfit));
        QCOMPARE(skinType, q("皮肤文件"));
    }

    // Qt's own dialogs speak Chinese whatever the locale (ctest runs this under LC_ALL=C):
    // buttons, sizes, type names and dates. The C library and the programs we start keep the
    // user's locale.
    void qtDialogsSpeakChineseWhateverTheLocale() {
        QVERIFY(QDir(dir_.path()).mkdir(q("子文件夹")));
        test::writeFile(path("a.txt"), "hello");
        MainWindow& w = start();
        QtDialogs dialogs(&w);
        QStringList rows;
        QString cancel;
        int ticks = 0;
        lookAtFileDialog([&] { static_cast<void>(dialogs.chooseFile("文本文件（*.txt）|*.txt", dir_.path().toStdString())); },
                         [&](QFileDialog& dialog) {
                             auto* model = dialog.findChild<QFileSystemModel*>();
                             const QModelIndex folder = model->index(dir_.path());
                             rows.clear();
                             for (int r = 0; r < model->rowCount(folder); ++r) {
                                 QStringList cells;
                                 for (int c = 0; c < 4; ++c) cells << model->index(r, c, folder).data().toString();
                                 rows << cells.join(u'|');
                             }
                             cancel = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
                             // The sizes arrive from Qt's own thread; a dialog that never fills is given up.
                             return (rows.size() == 2 && !rows.contains(QString())) || ++ticks > 500;
                         });

        const QLocale chinese(QLocale::Chinese, QLocale::China);
        const auto date = [&](const char* name) {
            return chinese.toString(QFileInfo(path(name)).lastModified(), QLocale::ShortFormat);
        };
        rows.sort();
        QCOMPARE(rows, QStringList({q("a.txt|5 字节|纯文本文档|") + date("a.txt"),
                                    q("子文件夹||文件夹|") + date("子文件夹")}));
        QCOMPARE(cancel, q("取消"));
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
        QCOMPARE(qgetenv("LC_ALL"), QByteArray("C"));
        QCOMPARE(QByteArray(std::setlocale(LC_ALL, nullptr)), QByteArray("C"));
    }
};

QUORVEL_WINDOW_TEST(LegibilityWindowTest)

#include "LegibilityWindowTest.moc"
