#include "CompanionImage.h"
#include "InsertBytes.h"
#include "Journal.h"
#include "MainWindow.h"
#include "WindowFeedback.h"
#include "PosixFileSystem.h"
#include "ProgramFiles.h"
#include "QtDesktop.h"
#include "RecoveryText.h"
#include "UnsettledFileSystem.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <string>
#include <vector>

namespace {

// Qt's own texts (dialog buttons, the edit box's menu, the scroll bars) in Chinese, as the
// rest of the window, whatever the locale.
void loadQtChinese(QApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_zh_CN", "qt_zh_CN"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), folder))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Every argument is a list entry, exactly as given: Qt sees none of them as its options.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("1.7.0.0"));
    QApplication::setDesktopFileName(QStringLiteral("quorvel"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quorvel")));
    loadQtChinese(app);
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
    const std::string recovered = quorvel::recoveryMessage(recovery);

    quorvel::PosixFileSystem posix;
    // A file an insertion left unsettled is not moved, copied or deleted.
    quorvel::UnsettledFileSystem files(posix);
    quorvel::QtDesktop desktop;
    quorvel::MainWindow window(startup, {files, desktop, quorvel::companionImage()});
    window.move(50, 50);
    window.show();
    if (!recovered.empty())
        QTimer::singleShot(0, &window, [&window, &recovered, &recovery] {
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
    return app.exec();
}
