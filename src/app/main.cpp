#include "InsertBytes.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Every argument is a list entry, exactly as given: Qt sees none of them as its options.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("1.7.0.0"));
    QApplication::setDesktopFileName(QStringLiteral("quorvel"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quorvel")));
    quorvel::ignoreFileSizeLimitSignal();

    quorvel::Startup startup;
    startup.programDir = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    startup.userConfigDir =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).toStdString();
    startup.arguments = std::move(arguments);

    quorvel::MainWindow window(startup);
    window.move(50, 50);
    window.show();
    return app.exec();
}
