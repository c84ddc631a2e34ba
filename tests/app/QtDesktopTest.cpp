/*
 * Checks QtDesktop with a file name that is not valid UTF-8. moveToTrash must trash such a file by
 * its bytes and report where it went, and startProgram must hand such a path unchanged to a child
 * process. workFolder makes a fresh folder under QUORVEL_TEST_WORK, or under the temp path when
 * that variable is unset. exists uses lstat, so the link itself is what counts. Each test removes
 * its folder at its end.
 */
#include "FileFailure.h"
#include "QtDesktop.h"
#include "WindowFixture.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace quorvel;

namespace {

// A name that is not UTF-8: Qt could not carry it in a QString.
const std::string kRawName = std::string("\xff\xfe") + "名.txt";

// mkdtemp fills in the XXXXXX in the pattern's own buffer and returns null on failure, so an empty
// string means no folder was made.
std::string workFolder() {
    // Beside the trash of XDG_DATA_HOME, on the same volume, so the home trash takes the files.
    const std::string base = qEnvironmentVariable("QUORVEL_TEST_WORK", QDir::tempPath()).toStdString();
    QDir().mkpath(QString::fromStdString(base));
    std::string pattern = base + "/desktop-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// The desktop through GIO keeps file names as bytes.
class QtDesktopTest : public QObject {
    Q_OBJECT

private slots:
    // moveToTrash returns 0 on success and an errno value otherwise. On success, where holds the
    // trash folder and the new name. The file lands in files/, and its record in info/ under the
    // name plus .trashinfo. When XDG_DATA_HOME is set, the trash must be its Trash folder. A
    // folder gives EISDIR and stays in place; a missing path gives ENOENT.
    void trashTakesFilesByTheirBytesAndRefusesFolders() {
        const std::string work = workFolder();
        QVERIFY(!work.empty());
        const std::string raw = work + "/" + kRawName;
        {
            FILE* f = std::fopen(raw.c_str(), "w");
            QVERIFY(f);
            std::fputs("raw", f);
            std::fclose(f);
        }
        QtDesktop desktop;
        TrashedItem where;
        QCOMPARE(desktop.moveToTrash(raw, where), 0);
        QVERIFY(!exists(raw));
        QVERIFY(exists(where.trashFolder + "/files/" + where.name));
        QVERIFY(exists(where.trashFolder + "/info/" + where.name + ".trashinfo"));
        if (!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
            QCOMPARE(where.trashFolder, qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/Trash");

        const std::string folder = work + "/folder";
        ::mkdir(folder.c_str(), 0755);
        QCOMPARE(desktop.moveToTrash(folder, where), EISDIR);
        QVERIFY(exists(folder));
        QCOMPARE(desktop.moveToTrash(work + "/missing", where), ENOENT);
        std::filesystem::remove_all(work);
    }

    // /bin/cp copies the raw-named file beside itself. QTRY waits because the program runs on its
    // own. A program that does not exist makes startProgram return false.
    void aStartedProgramGetsItsArgumentsAsBytes() {
        const std::string work = workFolder();
        const std::string from = work + "/" + kRawName;
        const std::string to = work + "/" + kRawName + ".copy";
        FILE* f = std::fopen(from.c_str(), "w");
        QVERIFY(f);
        std::fputs("bytes", f);
        std::fclose(f);
        QtDesktop desktop;
        QVERIFY(desktop.startProgram({"/bin/cp", from, to}));
        QTRY_VERIFY(exists(to));
        QVERIFY(!desktop.startProgram({work + "/no-such-program"}));
        std::filesystem::remove_all(work);
    }
};

QUORVEL_WINDOW_TEST(QtDesktopTest)
#include "QtDesktopTest.moc"
