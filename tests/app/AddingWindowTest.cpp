#include "Adding.h"
#include "QtDesktop.h"
#include "VolumeBox.h"
#include "WindowFixture.h"

#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace quorvel;
using test::q;
using test::writeFile;

namespace {

std::vector<std::string> texts(const FileList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.textAt(i));
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)

class AddingWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    // dir/tree with a.txt, b.lrc and sub/c.TXT; its path.
    QString makeTree() {
        QDir(dir_.path()).mkpath(QStringLiteral("tree/sub"));
        for (const char* f : {"tree/a.txt", "tree/b.lrc", "tree/sub/c.TXT"}) writeFile(path(f), "x");
        return path("tree");
    }
    // folders x files empty .txt files under dir/big.
    QString makeBigTree(int folders, int files) {
        for (int d = 0; d < folders; ++d) {
            const QString folder = path("big") + QStringLiteral("/d%1").arg(d, 3, 10, QChar(u'0'));
            QDir().mkpath(folder);
            for (int f = 0; f < files; ++f) writeFile(folder + QStringLiteral("/f%1.txt").arg(f), "");
        }
        return path("big");
    }
    void chooseVolume(const QString& folder) {
        auto* box = child<QComboBox>("驱动器框1");
        box->addItem(folder, QFile::encodeName(folder));
        box->setCurrentIndex(box->count() - 1);
    }
    // Drags mime over the list and drops it there; the action the drop was taken as.
    Qt::DropAction drop(QMimeData* mime, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
        QWidget* target = child<QListView>("选择列表框1")->viewport();
        const QPointF at(40, 40);
        QDragEnterEvent enter(at.toPoint(), offered, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    }

private slots:
    void cleanup() { reset(); }

    void addFileTakesTheDialogsAnswer() {
        MainWindow& w = start();
        dialogScript_.chooseFileAnswers = {{false, ""}, {true, "/songs/\xff.lrc"}};
        item("添加文件")->trigger();
        QCOMPARE(w.fileList().count(), 0);
        QVERIFY(child<QLabel>("标签2")->isVisible());
        item("添加文件")->trigger();
        QCOMPARE(texts(w.fileList()), std::vector<std::string>{"/songs/\xff.lrc"});
        QCOMPARE(dialogScript_.calls.front(), "chooseFile:" + std::string(kAddFileFilter));
        QVERIFY(!child<QLabel>("标签2")->isVisible());
        QVERIFY(item("移除选中文件")->isEnabled());
        QCOMPARE(status(), QString());
    }

    void addFolderScansTheChosenFolder() {
        MainWindow& w = start();
        const QString tree = makeTree();
        dialogScript_.browseFolderAnswers = {tree.toStdString()};
        item("添加目录")->trigger();
        const std::string t = tree.toStdString();
        QCOMPARE(texts(w.fileList()), (std::vector<std::string>{t + "/a.txt", t + "/sub/c.TXT"}));
        QCOMPARE(dialogScript_.calls, std::vector<std::string>{"browseFolder:添加目录"});
        QCOMPARE(status(), q("就绪。"));
        QVERIFY(!child<QLabel>("标签2")->isVisible());
        QTRY_COMPARE(child<QListView>("选择列表框1")->model()->rowCount(), 2);
        // The pattern box decides.
        child<QComboBox>("组合框1")->setCurrentIndex(1);
        dialogScript_.browseFolderAnswers = {tree.toStdString()};
        item("添加目录")->trigger();
        QCOMPARE(w.fileList().textAt(2), t + "/b.lrc");
    }

    // The second click reaches the search through its event pump; the window keeps painting.
    void searchButtonStartsAndCancels() {
        MainWindow& w = start();
        chooseVolume(makeBigTree(40, 20));
        auto* button = child<QPushButton>("按钮3");
        QStringList seen;
        QTimer clicker;
        connect(&clicker, &QTimer::timeout, [&] {
            if (button->text() == q("取消") && w.fileList().count() >= 30) {
                seen << button->text() << status();
                QTest::mouseClick(button, Qt::LeftButton);
                seen << button->text();
            }
        });
        clicker.start(0);
        QTest::mouseClick(button, Qt::LeftButton);
        clicker.stop();
        QCOMPARE(seen, QStringList({q("取消"), q("正在搜索中，请稍候……"), q("搜寻")}));
        QCOMPARE(button->text(), q("搜寻"));
        QCOMPARE(status(), q("就绪。"));
        // Cancelled at the next folder: the folder in hand was finished, no more.
        QVERIFY(w.fileList().count() >= 40 && w.fileList().count() < 800);
        QCOMPARE(w.fileList().count() % 20, 0);
        QVERIFY(item("移除选中文件")->isEnabled());

        // A new search runs to its end.
        const int before = w.fileList().count();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(w.fileList().count(), before + 800);
    }

    // Closing the window during a scan stops it at once; the program then ends.
    void closingDuringAFolderScanStopsIt() {
        MainWindow& w = start();
        dialogScript_.browseFolderAnswers = {makeBigTree(40, 20).toStdString()};
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (w.fileList().count() >= 30 && w.isVisible()) w.close();
        });
        closer.start(0);
        item("添加目录")->trigger();
        closer.stop();
        QVERIFY(!w.isVisible());
        QVERIFY(w.fileList().count() >= 30 && w.fileList().count() < 40);
        QCOMPARE(w.runs().running(), 0);
    }

    // The system's own volumes, as bytes, with their sizes from the system.
    void driveSelectorListsMountedVolumesAsBytes() {
        start();
        auto* box = child<QComboBox>("驱动器框1");
        const int root = box->findData(QByteArray("/"));
        QVERIFY(root >= 0);
        QVERIFY(box->findData(QByteArray("/proc")) < 0);
        QTRY_VERIFY2(box->itemText(root).contains(QRegularExpression(q("^\\S.* \\(/\\) – 可用 [0-9.]+ GB / 共 [0-9.]+ GB$"))),
                     qPrintable(box->itemText(root)));
        // Nothing chosen at start.
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->toolTip(), QString());
    }

    // From a mount table of every kind: disks, USB sticks and shares are listed as
    // "名称 (挂载点) – 可用 X GB / 共 Y GB", system and memory file systems and images are not; a
    // share that does not answer holds nothing and reads "无法读取" after the wait.
    void volumeBoxListsTheUsersVolumesWithTheirSpace() {
        start();
        auto* box = child<VolumeBox>("驱动器框1");
        struct Gate {
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
        };
        auto gate = std::make_shared<Gate>();
        const auto release = qScopeGuard([gate] {
            const std::lock_guard<std::mutex> lock(gate->mutex);
            gate->open = true;
            gate->opened.notify_all();
        });
        box->setAnswerWait(200);
        box->setSpaceSource([gate](const std::string& point) {
            if (point == "/mnt/nas") {  // a share that does not answer
                std::unique_lock<std::mutex> lock(gate->mutex);
                gate->opened.wait(lock, [&] { return gate->open; });
                return VolumeBox::Space{};
            }
            if (point == "/media/u/U盘") return VolumeBox::Space{true, "KINGSTON", 1'549'000'000, 16'000'000'000};
            if (point == "/mnt/坏") return VolumeBox::Space{};
            return VolumeBox::Space{true, "", 10'000'000'000, 50'020'000'000};
        });
        box->setMountSource([] {
            return std::vector<Mount>{{"/", "ext4", "/dev/vda1"},
                                      {"/proc", "proc", "proc"},
                                      {"/sys/fs/cgroup", "cgroup2", "cgroup2"},
                                      {"/dev/shm", "tmpfs", "tmpfs"},
                                      {"/run/user/1000", "tmpfs", "tmpfs"},
                                      {"/run/user/1000/doc", "fuse.portal", "portal"},
                                      {"/snap/core22/864", "squashfs", "/dev/loop3"},
                                      {"/home/u/apps", "squashfs", "/dev/loop4"},
                                      {"/boot/efi", "vfat", "/dev/vda2"},
                                      {"/tmp", "tmpfs", "tmpfs"},
                                      {"/media/u/U盘", "vfat", "/dev/sdb1"},
                                      {"/run/media/u/STICK", "exfat", "/dev/sdc1"},
                                      {"/mnt/nas", "nfs4", "nas:/music"},
                                      {"/mnt/坏", "ext4", "/dev/sdd1"}};
        });
        // The share never answers while the test runs: a list that waited for it would hang here.
        box->showPopup();
        const QStringList expected = {q("vda1 (/) – 可用 10.0 GB / 共 50.0 GB"),
                                      q("KINGSTON (/media/u/U盘) – 可用 1.5 GB / 共 16.0 GB"),
                                      q("nas:/music (/mnt/nas) – 无法读取"),
                                      q("sdd1 (/mnt/坏) – 无法读取"),
                                      q("sdc1 (/run/media/u/STICK) – 可用 10.0 GB / 共 50.0 GB")};
        const auto items = [box] {
            QStringList shown;
            for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
            return shown;
        };
        QTRY_COMPARE(items(), expected);
        QTRY_VERIFY(box->view()->isVisible());
        for (const QString& line : expected)
            QVERIFY(box->view()->width() >= box->view()->fontMetrics().horizontalAdvance(line));
        box->hidePopup();
        // Opened again, the share still silent: no second question, the line stays.
        box->showPopup();
        box->hidePopup();
        QCOMPARE(items(), expected);
    }

    // The list is read again each time it opens: a volume mounted meanwhile can be chosen, the
    // chosen one stays chosen, and one that went away is no longer chosen. The box shows the
    // chosen mount point, the tooltip its whole line.
    void volumeBoxFollowsTheMountTable() {
        start();
        auto* box = child<VolumeBox>("驱动器框1");
        const std::string stick = "/media/用户/一个名字很长很长的移动硬盘 2024/备份";
        std::vector<Mount> mounts = {{"/", "ext4", "/dev/sda1"}, {"/proc", "proc", "proc"}};
        box->setSpaceSource([](const std::string&) { return VolumeBox::Space{true, "", 2'000'000'000, 4'000'000'000}; });
        box->setMountSource([&mounts] { return mounts; });
        const auto items = [box] {
            QStringList shown;
            for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
            return shown;
        };
        const QString rootLine = q("sda1 (/) – 可用 2.0 GB / 共 4.0 GB");
        const QString stickLine = q("sdb1 (") + q(stick.c_str()) + q(") – 可用 2.0 GB / 共 4.0 GB");
        QTRY_COMPARE(items(), QStringList{rootLine});
        box->setCurrentIndex(0);

        mounts.push_back({stick, "vfat", "/dev/sdb1"});
        QCOMPARE(items(), QStringList{rootLine});  // not before it opens
        box->showPopup();
        QTRY_COMPARE(items(), (QStringList{rootLine, stickLine}));
        QCOMPARE(box->currentData().toByteArray(), QByteArray("/"));
        // Whole in the open list, however narrow the box.
        QTRY_VERIFY(box->view()->isVisible());
        QVERIFY(box->view()->width() >= box->view()->fontMetrics().horizontalAdvance(stickLine));
        QCOMPARE(box->view()->textElideMode(), Qt::ElideNone);
        box->hidePopup();

        box->setCurrentIndex(1);
        QCOMPARE(box->toolTip(), stickLine);
        QCOMPARE(box->currentData().toByteArray(), QByteArray::fromStdString(stick));

        mounts.pop_back();
        box->showPopup();
        box->hidePopup();
        QCOMPARE(items(), QStringList{rootLine});
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->toolTip(), QString());
    }

    void drops_data() {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<std::vector<std::string>>("added");
        QTest::newRow("by exact last bytes") << QByteArray("file:///a.txt\r\nfile:///B.TXT\r\nfile:///c.mp3\r\nfile:///d.doc\r\n")
                                             << std::vector<std::string>{"/a.txt", "/c.mp3"};
        QTest::newRow("not UTF-8, escaped") << QByteArray("file:///m/%FF%20x.lrc\r\n")
                                            << std::vector<std::string>{"/m/\xff x.lrc"};
        QTest::newRow("folder and other addresses") << QByteArray("file:///home\r\nhttp://h/a.txt\r\n# c.txt\r\n")
                                                    << std::vector<std::string>{};
        QTest::newRow("bare line ends") << QByteArray("file:///x/notes.atxt\nfile:///x/y.lrc")
                                        << std::vector<std::string>{"/x/notes.atxt", "/x/y.lrc"};
    }
    void drops() {
        QFETCH(QByteArray, uriList);
        QFETCH(std::vector<std::string>, added);
        MainWindow& w = start();
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), uriList);
        QCOMPARE(drop(&mime), Qt::CopyAction);  // never a move: the source keeps its files
        QCOMPARE(texts(w.fileList()), added);
        QCOMPARE(child<QLabel>("标签2")->isVisible(), added.empty());
        QCOMPARE(status(), QString());
    }

    void dropsWithoutFilesOrCopyAreRefused() {
        MainWindow& w = start();
        QMimeData text;
        text.setText(QStringLiteral("/a.txt"));
        QCOMPARE(drop(&text), Qt::IgnoreAction);
        QMimeData moveOnly;
        moveOnly.setData(QStringLiteral("text/uri-list"), "file:///a.txt\r\n");
        QCOMPARE(drop(&moveOnly, Qt::MoveAction), Qt::IgnoreAction);
        QCOMPARE(w.fileList().count(), 0);
    }

    void pasteAppendsTheLinesAndRemovesDuplicates() {
        MainWindow& w = start({"/old/a.txt"});
        desktop_.clipboard = "/new/b.txt\r\n/old/a.txt\n\n/new/b.txt\r\n";
        item("粘贴列表")->trigger();
        QCOMPARE(texts(w.fileList()), (std::vector<std::string>{"/old/a.txt", "/new/b.txt"}));
        QCOMPARE(status(), q("粘贴列表成功！"));
        desktop_.clipboard.clear();
        w.feedback().setStatus("x");
        item("粘贴列表")->trigger();
        QCOMPARE(status(), q("x"));
        QCOMPARE(w.fileList().count(), 2);
    }

    // 复制列表 and 粘贴列表 through the real clipboard. Names from old disks (GBK, Big5) and
    // UTF-8 names with characters an address escapes come back byte for byte, as a file
    // manager takes them; from the text alone (edited elsewhere, or copied from the failure
    // list) the legacy names are found again.
    void listCopiesKeepEveryByte() {
        QtDesktop desktop;
        desktopPort_ = &desktop;
        QVERIFY(QDir(dir_.path()).mkdir(q("旧盘")) && QDir(dir_.path()).mkdir(q("副本")));
        const std::string folder = path("旧盘").toStdString() + "/";
        const std::vector<std::string> names = {
            folder + "\xb8\xe8\xb4\xca_\xbe\xc9\xc3\xfb.lrc",  // 歌词_旧名.lrc in GBK
            folder + "\xc2\xc2\xba\x71.lrc",                      // 舊歌.lrc in Big5
            folder + "新 歌#1%.lrc",
        };
        for (const std::string& name : names) std::ofstream(name, std::ios::binary) << name;
        MainWindow& w = start(names);
        for (int i = 0; i < 3; ++i) w.fileList().setChecked(i, true);
        item("复制列表")->trigger();
        QCOMPARE(status(), q("复制列表成功！"));

        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied && copied->hasFormat(QStringLiteral("text/uri-list")));
        const QByteArray prefix = "file://" + QUrl::toPercentEncoding(path("旧盘"), "/");
        QCOMPARE(copied->data(QStringLiteral("text/uri-list")),
                 prefix + "/%B8%E8%B4%CA_%BE%C9%C3%FB.lrc\r\n" + prefix + "/%C2%C2%BAq.lrc\r\n" + prefix +
                     "/%E6%96%B0%20%E6%AD%8C%231%25.lrc\r\n");
        // As the list shows them: Big5 read in the default page is a GBK text of its own.
        const QString shown = path("旧盘") + q("/歌词_旧名.lrc\n") + path("旧盘") + q("/侣簈.lrc\n") + path("旧盘") +
                              q("/新 歌#1%.lrc\n");
        QCOMPARE(copied->text(), shown);

        item("清空列表")->trigger();
        item("粘贴列表")->trigger();
        QCOMPARE(texts(w.fileList()), names);
        item("删除错误文件")->trigger();
        QCOMPARE(w.fileList().count(), 3);
        for (int i = 0; i < 3; ++i) w.fileList().setChecked(i, true);
        dialogScript_.browseFolderAnswers = {path("副本").toStdString()};
        item("复制选中文件到")->trigger();
        QCOMPARE(status(), q("已将选中文件复制到指定位置。"));
        for (const std::string& name : names) {
            std::ifstream copy(path("副本").toStdString() + name.substr(folder.size() - 1), std::ios::binary);
            std::string content;
            std::getline(copy, content);
            QCOMPARE(content, name);
        }

        auto* text = new QMimeData;
        text->setText(shown);
        QGuiApplication::clipboard()->setMimeData(text);
        item("清空列表")->trigger();
        item("粘贴列表")->trigger();
        QCOMPARE(texts(w.fileList()), names);
        QGuiApplication::clipboard()->clear();
    }

    // Files copied in a file manager: their local paths, bytes intact, other addresses left out.
    void clipboardFilesArePastedAsLocalPaths() {
        QtDesktop desktop;
        desktopPort_ = &desktop;
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("text/uri-list"), "file:///m/a%20b.txt\r\n# comment\r\nhttps://x.org/y\r\n"
                                                       "file:///m/%FF.lrc\r\n");
        mime->setText(QStringLiteral("file:///m/a%20b.txt"));
        QGuiApplication::clipboard()->setMimeData(mime);
        MainWindow& w = start();
        item("粘贴列表")->trigger();
        QCOMPARE(texts(w.fileList()), (std::vector<std::string>{"/m/a b.txt", "/m/\xff.lrc"}));
        QGuiApplication::clipboard()->clear();
    }
};

QUORVEL_WINDOW_TEST(AddingWindowTest)
#include "AddingWindowTest.moc"
