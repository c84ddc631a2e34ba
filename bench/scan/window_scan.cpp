// The window's side of the scan bars, offscreen, one measurement per run:
//   window_scan_bench add-folder TREE  seconds of "添加目录" over TREE with the list shown, then the
//                                      processor seconds (user + system) it took, and how the
//                                      window kept up meanwhile
//   window_scan_bench cancel TREE MS   a search of the volume TREE, 按钮3 pressed again after MS
//                                      ms: seconds from that press until the search has ended
//   window_scan_bench append N         N entries appended one by one, the event pump called
//                                      after each as a scan does: seconds and ns per entry
// QUORVEL_BENCH_GAPS=1 names every stretch over 30 ms without an event pass on stderr.
#include "Dialogs.h"
#include "MainWindow.h"
#include "PosixFileSystem.h"
#include "QtDesktop.h"
#include "WindowFeedback.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace quorvel;

class AnswerFolder : public Dialogs {
public:
    explicit AnswerFolder(std::string folder) : folder_(std::move(folder)) {}
    void showMessage(const std::string&, MessageIcon, const std::string&) override {}
    DialogAnswer askText(const std::string&, const std::string&) override { return {}; }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::string browseFolder(const std::string&, const std::string&) override { return folder_; }
    DialogAnswer chooseFile(const std::string&, const std::string&) override { return {}; }
    bool previewRename(RenamePreview&) override { return false; }

private:
    std::string folder_;
};

// How the window kept up meanwhile: the longest stretch between two passes of its event loop
// (when it could paint, follow a click or a close), and how often the list was painted.
class Responsiveness : public QObject {
public:
    explicit Responsiveness(QWidget* list) {
        list->installEventFilter(this);
        QObject::connect(&pass_, &QTimer::timeout, [this] { mark(); });
    }
    void start() {
        clock_.start();
        last_ = longest_ = 0;
        paints_ = 0;
        pass_.start(0);
    }
    void stop() {
        mark();
        pass_.stop();
    }
    double longestMs() const { return longest_ / 1e6; }
    int paints() const { return paints_; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    void mark() {
        const qint64 t = clock_.nsecsElapsed();
        longest_ = std::max(longest_, t - last_);
        if (std::getenv("QUORVEL_BENCH_GAPS") && t - last_ > 30'000'000)
            std::fprintf(stderr, "gap %.1f ms ending at %.1f ms\n", (t - last_) / 1e6, t / 1e6);
        last_ = t;
    }
    QTimer pass_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
    int paints_ = 0;
};

double processorSeconds() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: window_scan_bench add-folder TREE | cancel TREE MS | append N\n", stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    PosixFileSystem files;
    QtDesktop desktop;
    const std::string mode = argv[1];
    MainWindow window(Startup{"/nonexistent", "/nonexistent", {}}, Services{files, desktop});
    window.feedback().setDialogs(std::make_unique<AnswerFolder>(mode == "add-folder" ? argv[2] : ""));
    // QUORVEL_BENCH_HIDDEN=1: the same without the window on screen, to see what showing costs.
    if (qEnvironmentVariableIntValue("QUORVEL_BENCH_HIDDEN") == 0) window.show();
    QCoreApplication::processEvents();
    auto* list = window.findChild<QListView*>(QStringLiteral(u"选择列表框1"));
    Responsiveness kept(list->viewport());
    QElapsedTimer clock;

    if (mode == "add-folder") {
        QAction* addFolder = window.findChild<QAction*>(QStringLiteral(u"添加目录"));
        kept.start();
        const double cpu = processorSeconds();
        clock.start();
        addFolder->trigger();
        const qint64 ns = clock.nsecsElapsed();
        const double cpuUsed = processorSeconds() - cpu;
        kept.stop();
        std::printf("%.4f %.4f %d entries; event passes at most %.1f ms apart, the list painted %d times\n",
                    ns / 1e9, cpuUsed, window.fileList().count(), kept.longestMs(), kept.paints());
    } else if (mode == "cancel" && argc == 4) {
        auto* box = window.findChild<QComboBox*>(QStringLiteral(u"驱动器框1"));
        box->addItem(QString::fromLocal8Bit(argv[2]), QByteArray(argv[2]));
        box->setCurrentIndex(box->count() - 1);
        auto* button = window.findChild<QPushButton*>(QStringLiteral(u"按钮3"));
        const int afterMs = std::atoi(argv[3]);
        qint64 pressedAt = -1;
        clock.start();
        QTimer::singleShot(afterMs, [&] {
            pressedAt = clock.nsecsElapsed();
            button->click();
        });
        button->click();
        const qint64 endedAt = clock.nsecsElapsed();
        if (pressedAt < 0) {
            std::printf("the search ended before the press (%.3f s, %d entries)\n", endedAt / 1e9,
                        window.fileList().count());
            return 1;
        }
        // From the moment the press was due to the end of the search.
        const double dueMs = afterMs, endMs = endedAt / 1e6;
        std::printf("%.4f cancel latency from the due press, %.4f from its delivery; %d entries\n",
                    (endMs - dueMs) / 1e3, (endedAt - pressedAt) / 1e9, window.fileList().count());
    } else if (mode == "append") {
        const int n = std::atoi(argv[2]);
        FileList& entries = window.fileList();
        std::string text = "/home/user/lyrics/album/track ";
        const std::size_t base = text.size();
        kept.start();
        clock.start();
        for (int i = 0; i < n; ++i) {
            text.resize(base);
            text += std::to_string(i);
            text += ".lrc";
            entries.append(text);
            window.feedback().pumpEvents();
        }
        QCoreApplication::processEvents();
        const qint64 ns = clock.nsecsElapsed();
        kept.stop();
        std::printf("%.4f %d entries, %.0f ns per entry; event passes at most %.1f ms apart\n", ns / 1e9, n,
                    double(ns) / n, kept.longestMs());
    } else {
        std::fputs("unknown mode\n", stderr);
        return 2;
    }
    return 0;
}
