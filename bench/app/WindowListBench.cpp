// The window over up to 1,000,000 entries, shown offscreen: every step, view update included,
// must stay under 1 s and grow linearly, so the window keeps responding.
#include "Dialogs.h"
#include "FreshMemory.h"
#include "LinearBars.h"
#include "MainWindow.h"
#include "PosixFileSystem.h"
#include "QtDesktop.h"
#include "SelectionCommands.h"
#include "WindowControls.h"
#include "WindowFeedback.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListView>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using quorvel::bench::sizes;

quorvel::PosixFileSystem files;
quorvel::QtDesktop desktop;

// The find keyword is "7"; nothing else is asked.
class Answers : public quorvel::Dialogs {
public:
    void showMessage(const std::string&, quorvel::MessageIcon, const std::string&) override {}
    // Only askText gives an answer, {true, "7"}, so the find command searches for "7"; askYesNo
    // answers false, browseFolder returns an empty folder and previewRename declines.
    quorvel::DialogAnswer askText(const std::string&, const std::string&) override { return {true, "7"}; }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::string browseFolder(const std::string&, const std::string&) override { return {}; }
    quorvel::DialogAnswer chooseFile(const std::string&, const std::string&) override { return {}; }
    bool previewRename(quorvel::RenamePreview&) override { return false; }
};

// Each call builds a window with both startup paths set to "/nonexistent" and gives it the Answers
// dialogs. It then shows the window and runs pending events before returning, so the first timed
// step does not pay for that first round of events.
std::unique_ptr<quorvel::MainWindow> newWindow() {
    auto w = std::make_unique<quorvel::MainWindow>(quorvel::Startup{"/nonexistent", "/nonexistent", {}},
                                                   quorvel::Services{files, desktop});
    w->feedback().setDialogs(std::make_unique<Answers>());
    // As after files were added: the list commands enabled (a disabled action does nothing).
    quorvel::enableSelectionCommands(w->controls());
    w->show();
    QCoreApplication::processEvents();
    return w;
}

// n entries; with duplicates, the second half repeats the first.
void fill(quorvel::MainWindow& w, int n, bool duplicates = false) {
    // With duplicates and n = 8 the numbers are 0,1,2,3,0,1,2,3, so exactly the second half
    // repeats the first.
    for (int i = 0; i < n; ++i)
        w.fileList().append("/home/user/lyrics/album/track " + std::to_string(duplicates ? i % (n / 2) : i) + ".lrc");
    // Events are run once after all the appends, so the view catches up here rather than once per
    // entry.
    QCoreApplication::processEvents();
}

// The action is looked up by its object name. After it fires, the queued events are run and the
// window is repainted, so the view update falls inside the measured time.
void trigger(quorvel::MainWindow& w, const char* caption) {
    w.findChild<QAction*>(QString::fromUtf8(caption))->trigger();
    QCoreApplication::processEvents();
    w.repaint();
}

// Runs command over a fresh window of n entries (prepared untimed) per iteration.
template <typename Prepare, typename Command>
void overFreshWindow(benchmark::State& state, Prepare prepare, Command command) {
    // The size comes from the ranges that sizes registers for each benchmark.
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Building and filling the window are paused, so only command is timed.
        state.PauseTiming();
        auto w = newWindow();
        prepare(*w, n);
        state.ResumeTiming();
        command(*w);
        // Destroying the window is also kept out of the timing, because tearing down a large list
        // would otherwise be counted.
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}

void plain(quorvel::MainWindow& w, int n) { fill(w, n); }
// Ticks the even indices 0, 2, 4 and so on. With n = 6 that is 3 entries; with an odd n it is (n +
// 1) / 2.
void everyOtherTicked(quorvel::MainWindow& w, int n) {
    fill(w, n);
    for (int i = 0; i < n; i += 2) w.fileList().setChecked(i, true);
    QCoreApplication::processEvents();
}

void BM_AppendAndShow(benchmark::State& state) {
    // The preparation step is empty here, so the appending itself is timed along with the repaint,
    // unlike every other benchmark, where filling is untimed.
    overFreshWindow(state, [](quorvel::MainWindow&, int) {}, [&](quorvel::MainWindow& w) {
        fill(w, static_cast<int>(state.range(0)));
        w.repaint();
    });
}

void BM_SelectAllAndRepaint(benchmark::State& state) {
    overFreshWindow(state, plain, [](quorvel::MainWindow& w) {
        w.findChild<QCheckBox*>(QStringLiteral(u"选择框1"))->click();
        QCoreApplication::processEvents();
        w.repaint();
    });
}

void BM_ScrollToEndAndBack(benchmark::State& state) {
    overFreshWindow(state, plain, [](quorvel::MainWindow& w) {
        // repaint paints the view right away after each scroll, so both ends of the list are drawn
        // within the timed part.
        auto* view = w.findChild<QListView*>(QStringLiteral(u"选择列表框1"));
        view->scrollToBottom();
        view->repaint();
        view->scrollToTop();
        view->repaint();
    });
}

void BM_RemoveTickedEveryOther(benchmark::State& state) {
    overFreshWindow(state, everyOtherTicked, [](quorvel::MainWindow& w) { trigger(w, "移除选中文件"); });
}

// Fills the list with duplicates, so the command removes the second half.
void BM_RemoveDuplicatesHalf(benchmark::State& state) {
    overFreshWindow(state, [](quorvel::MainWindow& w, int n) { fill(w, n, true); },
                    [](quorvel::MainWindow& w) { trigger(w, "去重"); });
}

// The keyword comes from Answers::askText.
void BM_Find(benchmark::State& state) {
    overFreshWindow(state, plain, [](quorvel::MainWindow& w) { trigger(w, "查找"); });
}

void BM_CopyListEveryOther(benchmark::State& state) {
    overFreshWindow(state, everyOtherTicked, [](quorvel::MainWindow& w) { trigger(w, "复制列表"); });
}

void BM_Clear(benchmark::State& state) {
    overFreshWindow(state, plain, [](quorvel::MainWindow& w) { trigger(w, "清空列表"); });
}

// Iterations(3) fixes three fresh windows per size instead of letting the library choose the
// count.
BENCHMARK(BM_AppendAndShow)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_SelectAllAndRepaint)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_ScrollToEndAndBack)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_RemoveTickedEveryOther)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_RemoveDuplicatesHalf)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_Find)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_CopyListEveryOther)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_Clear)->Apply(sizes)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The platform must be set before QApplication is constructed, because that is when Qt picks
    // the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only argv[0], so it never sees the benchmark flags. qtArgc is a local that outlives
    // app, because QApplication keeps a reference to its argc.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    quorvel::bench::freshMemoryEachIteration();
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library did not recognise stops the run with status 2.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // The first argument says whether stdout is a terminal. The table maps each benchmark name to
    // the caption it is reported under.
    quorvel::bench::LinearBars reporter(::isatty(STDOUT_FILENO) == 1,
                                        {{"BM_AppendAndShow", "append one by one and show"},
                                         {"BM_SelectAllAndRepaint", "select all and repaint"},
                                         {"BM_ScrollToEndAndBack", "scroll to the end and back"},
                                         {"BM_RemoveTickedEveryOther", "移除选中文件, every other ticked"},
                                         {"BM_RemoveDuplicatesHalf", "去重, half duplicated"},
                                         {"BM_Find", "查找"},
                                         {"BM_CopyListEveryOther", "复制列表, every other ticked"},
                                         {"BM_Clear", "清空列表"}},
                                        "the window, list shown");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The exit status is 0 only when printBars reports true.
    return reporter.printBars() ? 0 : 1;
}
