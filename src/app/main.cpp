#include "ChineseQt.h"
#include "CompanionImage.h"
#include "InsertBytes.h"
#include "Journal.h"
#include "MainWindow.h"
#include "WindowFeedback.h"
#include "PosixFileSystem.h"
#include "ProgramFiles.h"
#include "QtDesktop.h"
#include "RecoveryText.h"
#include "SingleWindow.h"
#include "UnsettledFileSystem.h"
#include "WindowServer.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Every argument is a list entry, exactly as given: Qt sees none of them as its options.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // A window of the user's already runs: it takes the files, and this start ends.
    quorvel::SingleWindow single;
    std::string notice;
    const quorvel::StartRole role = single.start(arguments, notice);
    if (role == quorvel::StartRole::HandedOver) return 0;
    if (!notice.empty()) std::fprintf(stderr, "quorvel: %s\n", notice.c_str());
    int qtArgc = 1;
    const std::unique_ptr<QApplication> app = quorvel::createChineseApplication(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("1.7.0.0"));
    QApplication::setDesktopFileName(QStringLiteral("quorvel"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quorvel")));
    quorvel::ignoreFileSizeLimitSignal();

    quorvel::Startup startup;
    // Through its own file, links resolved: started as bin/quorvel, it still finds its
    // settings, skins and viewer in lib/quorvel.
    startup.programDir = quorvel::programFolder();
    if (startup.programDir.empty())
        startup.programDir = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    startup.userConfigDir =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).toStdString();
    startup.arguments = std::move(arguments);

    // Insertions an earlier process left half done are finished or undone before anything else.
    const quorvel::RecoveryReport recovery = quorvel::recoverInterruptedInsertions();

    quorvel::PosixFileSystem posix;
    // A file an insertion left unsettled is not moved, copied or deleted.
    quorvel::UnsettledFileSystem files(posix);
    quorvel::QtDesktop desktop;
    quorvel::MainWindow window(startup, {files, desktop, quorvel::companionImage()});
    window.move(50, 50);
    window.show();
    std::unique_ptr<quorvel::WindowServer> server;
    if (role == quorvel::StartRole::First)
        server = std::make_unique<quorvel::WindowServer>(
            single.listener(), [&window](std::vector<std::string> paths) { return window.takeHandedFiles(std::move(paths)); });
    if (!recovery.nothingToTell())
        QTimer::singleShot(0, &window, [&window, &recovery] {
            // Names in the legacy code page read as the list shows them.
            const std::string recovered = quorvel::recoveryMessage(
                recovery, [&window](const std::string& path) { return window.feedback().displayPath(path); });
            if (!quorvel::reportKeepsEntries(recovery)) {
                window.feedback().showMessage(recovered, quorvel::MessageIcon::Information, quorvel::kRecoveryTitle);
                return;
            }
            // The kept entries can be dropped here, as `quorvel-cli recovery --forget` does.
            if (!window.feedback().askYesNo(recovered + "\n\n" + quorvel::kForgetQuestion, quorvel::kRecoveryTitle))
                return;
            for (const auto* paths : {&recovery.leftAlone, &recovery.unfinished, &recovery.bad})
                for (const std::string& path : *paths) (void)quorvel::forgetKeptEntries(recovery.folder, path);
        });
    return app->exec();
}
