// The window over 1,000,000 entries: each step, view update included, must stay under 1 s so
// the window keeps responding. Runs offscreen.
#include "MainWindow.h"
#include "PosixFileSystem.h"
#include "QtDesktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kEntries = 1'000'000;

quorvel::PosixFileSystem files;
quorvel::QtDesktop desktop;

std::unique_ptr<quorvel::MainWindow> newWindow() {
    auto w = std::make_unique<quorvel::MainWindow>(quorvel::Startup{"/nonexistent", "/nonexistent", {}},
                                                   quorvel::Services{files, desktop});
    w->show();
    QCoreApplication::processEvents();
    return w;
}

void fill(quorvel::MainWindow& w) {
    for (int i = 0; i < kEntries; ++i) w.fileList().append("/home/user/lyrics/album/track " + std::to_string(i) + ".lrc");
    QCoreApplication::processEvents();
}

void BM_AppendAndShow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = newWindow();
        state.ResumeTiming();
        fill(*w);
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}

void BM_SelectAllAndRepaint(benchmark::State& state) {
    auto w = newWindow();
    fill(*w);
    auto* box = w->findChild<QCheckBox*>(QStringLiteral(u"选择框1"));
    for (auto _ : state) {
        box->click();
        w->repaint();
        QCoreApplication::processEvents();
    }
}

void BM_ScrollToEndAndBack(benchmark::State& state) {
    auto w = newWindow();
    fill(*w);
    auto* view = w->findChild<QListView*>(QStringLiteral(u"选择列表框1"));
    for (auto _ : state) {
        view->scrollToBottom();
        view->repaint();
        view->scrollToTop();
        view->repaint();
        QCoreApplication::processEvents();
    }
}

void BM_RemoveOneAndShow(benchmark::State& state) {
    auto w = newWindow();
    fill(*w);
    for (auto _ : state) {
        w->fileList().removeAt(w->fileList().count() / 2);
        QCoreApplication::processEvents();
        w->repaint();
    }
}

BENCHMARK(BM_AppendAndShow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectAllAndRepaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollToEndAndBack)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RemoveOneAndShow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("bar: every step over 1,000,000 entries <= 1000 ms\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
