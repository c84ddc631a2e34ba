#pragma once

#include "BuildPaths.h"
#include "MainWindow.h"
#include "PosixFileSystem.h"
#include "RecordingDesktop.h"
#include "RecordingFeedback.h"
#include "ScriptedDialogs.h"
#include "WindowControls.h"
#include "WindowFeedback.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::test {

inline QString q(const char* s) { return QString::fromUtf8(s); }

inline std::string readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const QString& path, const std::string& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// The full paths of the skins the program ships, every one of them, so each is checked.
inline QStringList shippedSkins() {
    QStringList paths;
    const QDir folder(QString::fromUtf8(quorvel::test::built::shippedSkins));
    for (const QString& name : folder.entryList({QStringLiteral("*.she")}, QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

// The window as the tests start it: in a fresh program folder, its dialogs answered by a
// script, the desktop recorded, the event pump never skipped.
class WindowFixture {
public:
    QTemporaryDir dir_;
    RecordingFeedback dialogScript_;
    RecordingDesktop desktop_;
    PosixFileSystem files_;
    FileSystem* fileSystem_ = &files_;  // what the window's commands use; a test may swap it
    DesktopPort* desktopPort_ = &desktop_;  // the same for the desktop
    std::unique_ptr<MainWindow> window_;

    MainWindow& start(std::vector<std::string> arguments = {}) {
        Startup startup;
        startup.programDir = dir_.path().toStdString();
        startup.userConfigDir = dir_.path().toStdString() + "/config";
        startup.arguments = std::move(arguments);
        window_ = std::make_unique<MainWindow>(startup, Services{*fileSystem_, *desktopPort_});
        window_->feedback().setDialogs(std::make_unique<ScriptedDialogs>(dialogScript_));
        window_->feedback().setPumpInterval(0);
        window_->show();
        if (!QTest::qWaitForWindowActive(window_.get())) qWarning("window not active");
        return *window_;
    }
    void reset() {
        window_.reset();
        fileSystem_ = &files_;
        desktopPort_ = &desktop_;
        dialogScript_ = RecordingFeedback();
        desktop_ = RecordingDesktop();
    }

    template <typename T>
    T* child(const char* name) {
        T* w = window_->findChild<T*>(q(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QAction* item(const char* caption) {
        for (QAction* a : window_->findChildren<QAction*>(q(caption))) return a;
        qFatal("no menu item %s", caption);
    }
    QString status() { return child<QLabel>("状态条1文本")->text(); }
    QString path(const char* name) { return dir_.filePath(q(name)); }

    // Files in the program folder, each holding content; their paths.
    std::vector<std::string> files(std::initializer_list<const char*> names, const std::string& content) {
        std::vector<std::string> out;
        for (const char* n : names) {
            writeFile(path(n), content);
            out.push_back(path(n).toStdString());
        }
        return out;
    }
};

// A window test class registers itself with the shared main of its executable.
using WindowTestFactory = std::function<std::unique_ptr<QObject>()>;
int registerWindowTest(WindowTestFactory factory);

}  // namespace quorvel::test

#define QUORVEL_WINDOW_TEST(Class) \
    static const int registered##Class = quorvel::test::registerWindowTest([] { return std::make_unique<Class>(); });
