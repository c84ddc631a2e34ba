#include "FileListModel.h"
#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <string>
#include <tuple>

using namespace quorvel;

namespace {

// How a change the model held back reaches the view.
enum class Release {
    Pass,        // not held: the next event pass hands it over
    Wait,        // the wait after the last hand-over ends
    CommandEnd,  // the long command ends, before the wait would
};

// What the view was told: rebuilds, insertions, changed ranges.
struct Told {
    int resets = 0;
    int inserts = 0;
    int changes = 0;
};

struct HoldCase {
    const char* name;
    int shown;  // rows the view was shown just before
    bool busy;  // a long command runs
    std::function<void(FileList&, FileListModel&)> change;
    int rowsAfterPass;  // what the view counts after one event pass
    Told toldAfterPass;
    Release release;
    int rowsInTheEnd;
    int stillHeldAtMs = 0;  // for a long wait: the view still counts rowsAfterPass then
    Told toldAtOnce = {};   // before any event pass
};

void append(FileList& list, int n) {
    for (int i = 0; i < n; ++i) list.append("/new/" + std::to_string(i));
}

const HoldCase kHoldCases[] = {
    {"first rows go at the next pass", 0, false, [](FileList& l, FileListModel&) { append(l, 10); }, 10, {0, 1, 0},
     Release::Pass, 10},
    {"appends growing the list by half go at the next pass", 100, false,
     [](FileList& l, FileListModel&) { append(l, 50); }, 150, {0, 1, 0}, Release::Pass, 150},
    {"appends under half wait", 100, false, [](FileList& l, FileListModel&) { append(l, 49); }, 100, {},
     Release::Wait, 149},
    {"the wait grows with the rows shown", 100000, false, [](FileList& l, FileListModel&) { append(l, 10); },
     100000, {}, Release::Wait, 100010, 300},
    {"a tick goes at the next pass", 100, false, [](FileList& l, FileListModel&) { l.setChecked(5, true); }, 100,
     {0, 0, 1}, Release::Pass, 100},
    {"ticks in one pass are one change", 100, false,
     [](FileList& l, FileListModel&) {
         l.setChecked(50, true);
         l.setChecked(3, true);
         l.setChecked(7, true);
     },
     100, {0, 0, 1}, Release::Pass, 100},
    {"a tick takes waiting appends along", 100, false,
     [](FileList& l, FileListModel&) {
         append(l, 10);
         l.setChecked(3, true);
     },
     110, {0, 1, 1}, Release::Pass, 110},
    {"a tick from the view goes at once", 100, false,
     [](FileList&, FileListModel& m) { m.setData(m.index(4, 0), Qt::Checked, Qt::CheckStateRole); }, 100,
     {0, 0, 1}, Release::Pass, 100, 0, {0, 0, 1}},
    {"a removal rebuilds at the next pass", 100, false, [](FileList& l, FileListModel&) { l.removeAt(0); }, 99,
     {1, 0, 0}, Release::Pass, 99},
    {"appends after a removal come with the rebuild", 100, false,
     [](FileList& l, FileListModel&) {
         l.removeAt(0);
         append(l, 10);
     },
     109, {1, 0, 0}, Release::Pass, 109},
    {"removals in a large list go at once when no command runs", 20000, false,
     [](FileList& l, FileListModel&) { l.removeAt(0); }, 19999, {1, 0, 0}, Release::Pass, 19999},
    {"removals during a command in a small list go at once", 10000, true,
     [](FileList& l, FileListModel&) { l.removeAt(0); }, 9999, {1, 0, 0}, Release::Pass, 9999},
    {"removals during a command in a large list wait", 20000, true,
     [](FileList& l, FileListModel&) {
         for (int i = 0; i < 3; ++i) l.removeAt(0);
     },
     20000, {}, Release::Wait, 19997},
    {"the command's end hands held removals over at once", 20000, true,
     [](FileList& l, FileListModel&) {
         for (int i = 0; i < 3; ++i) l.removeAt(0);
     },
     20000, {}, Release::CommandEnd, 19997},
    {"clearing during a command goes at once", 20000, true, [](FileList& l, FileListModel&) { l.clear(); }, 0,
     {1, 0, 0}, Release::Pass, 0},
};

}  // namespace

// When the list model hands the list's changes to the view and when it holds them back.
class FileListModelTest : public QObject {
    Q_OBJECT

private slots:
    void holdsAndReleases_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kHoldCases)); ++i) QTest::newRow(kHoldCases[i].name) << i;
    }
    void holdsAndReleases() {
        QFETCH(int, row);
        const HoldCase& c = kHoldCases[row];
        FileList list;
        FileListModel model(list);
        for (int i = 0; i < c.shown; ++i) list.append("/old/" + std::to_string(i));
        model.flush();
        QElapsedTimer sinceShown;
        sinceShown.start();
        QCOMPARE(model.rowCount(), c.shown);
        if (c.busy) model.setBusy(true);

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy rebuilt(&model, &FileListModel::rowsRebuilt);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        const auto told = [&] {
            return std::tuple(int(resets.count()), int(inserts.count()), int(changes.count()));
        };
        const auto expected = [](const Told& t) { return std::tuple(t.resets, t.inserts, t.changes); };

        c.change(list, model);
        QCOMPARE(told(), expected(c.toldAtOnce));
        QCoreApplication::processEvents();
        // A machine that stalled past the wait shows nothing about holding.
        if (c.release != Release::Pass && sinceShown.elapsed() >= 200) QSKIP("stalled past the wait");
        QCOMPARE(model.rowCount(), c.rowsAfterPass);
        QCOMPARE(told(), expected(c.toldAfterPass));
        QCOMPARE(rebuilt.count(), resets.count());
        // Rows the view still counts can be read, even those whose entries are gone.
        for (int r = 0; r < model.rowCount(); ++r) (void)model.data(model.index(r, 0), Qt::DisplayRole);

        if (c.stillHeldAtMs > 0) {
            QTest::qWait(c.stillHeldAtMs - int(sinceShown.elapsed()));
            QCOMPARE(model.rowCount(), c.rowsAfterPass);
        }
        switch (c.release) {
        case Release::Pass:
            QCoreApplication::processEvents();
            QCOMPARE(told(), expected(c.toldAfterPass));
            break;
        case Release::Wait:
            QTRY_COMPARE(model.rowCount(), c.rowsInTheEnd);
            QVERIFY(sinceShown.elapsed() >= 250);
            break;
        case Release::CommandEnd:
            model.setBusy(false);  // no event pass needed
            QVERIFY(sinceShown.elapsed() < 250);
            break;
        }
        QCOMPARE(model.rowCount(), c.rowsInTheEnd);
        QCOMPARE(model.data(model.index(c.rowsInTheEnd - 1, 0), Qt::DisplayRole).toString().isEmpty(),
                 c.rowsInTheEnd == 0);
        // One hand-over for what was held, never one per change.
        QVERIFY(resets.count() + inserts.count() <= 1);
        QCOMPARE(rebuilt.count(), resets.count());
    }
};

QUORVEL_WINDOW_TEST(FileListModelTest)
#include "FileListModelTest.moc"
