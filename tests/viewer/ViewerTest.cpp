/*
 * Checks the recommendation viewer and the page window against local HTML files in a temporary
 * folder and a small HTTP server on localhost, both set up before the tests. Each test opens a
 * RecommendWindow or PageWindow and waits for its shown or loaded signal. It then reads the
 * resulting document back through JavaScript, using evaluate and documentOf, and compares the
 * body, head and title with what is expected. The data-driven test pairs each address with the
 * exact body it should become, or with the error text. main calls prepareWebEngine before the
 * QApplication is built.
 */
#include "BuildPaths.h"
#include "PageWindow.h"
#include "RecommendWindow.h"
#include "ViewerSetup.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>

#include <map>
#include <memory>

using namespace quorvel;

namespace {

// Literals here hold UTF-8 Chinese text, so every C string goes through this conversion rather
// than the Latin-1 default.
QString q(const char* s) { return QString::fromUtf8(s); }

// Bounds every wait in these tests, for a load, a signal or a script result. When it runs out,
// evaluate returns an invalid QVariant instead of blocking forever.
constexpr int kLoadTimeoutMs = 30000;

// Everything except the two p elements (title, style, script, h1, div and list) is there to be
// dropped by the viewer.
const char* const kTwoParagraphs =
    "<!DOCTYPE html><html><head><title>Page</title><style>p { color: red }</style>"
    "<script>var page = 1;</script></head><body><h1>Heading</h1>"
    "<p>A <a href=\"next.html\">link</a></p><div>outside</div><ul><li>item</li></ul>"
    "<p>B <b>bold</b></p></body></html>";
// Each paragraph's inner markup is followed by an empty p element. The link and the bold tag
// survive, but nothing outside the paragraphs does.
const char* const kTwoParagraphsShown = "A <a href=\"next.html\">link</a><p></p>B <b>bold</b><p></p>";

// Answers every GET from a table of path -> (status, body); anything else is a 404.
class TinyHttpServer : public QObject {
public:
    struct Reply {
        int status;
        QByteArray body;
    };

    // Listens on a port the system picks. Each accepted socket is answered on readyRead and
    // deletes itself once disconnected; a failed listen aborts the whole run.
    explicit TinyHttpServer(std::map<QByteArray, Reply> replies) : replies_(std::move(replies)) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Using the socket as the context object ends this connection when the socket is
                // deleted.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        if (!server_.listen(QHostAddress::LocalHost)) qFatal("cannot listen on localhost");
    }

    QString address(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(q(path));
    }

private:
    // A request may arrive in several reads, so bytes pile up per socket until the blank line that
    // ends the headers. The path is the second space-separated token, so "GET /two.html HTTP/1.1"
    // gives "/two.html".
    void answer(QTcpSocket* socket) {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        const QByteArray path = request.split(' ').value(1);
        // Drops the buffered request before replying, so the map keeps no entry for a socket that
        // deleteLater will free.
        pending_.erase(socket);
        auto it = replies_.find(path);
        // A path that is not in the table gets a 404 with a short body.
        const Reply reply = it != replies_.end() ? it->second : Reply{404, "<p>Not here</p>"};
        // Content-Length and Connection: close let the client tell where the body ends before the
        // server disconnects.
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n"
                      "Content-Type: text/html; charset=utf-8\r\n"
                      "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n"
                      "Connection: close\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QByteArray, Reply> replies_;
    // Holds the partial request bytes for each socket until its headers are complete.
    std::map<QTcpSocket*, QByteArray> pending_;
};

// A port on which nothing listens: taken from the system, then given back.
quint16 closedPort() {
    // Listening without a port makes the system choose a free one. Closing the server gives it
    // back, so a connection to it is refused.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) qFatal("cannot listen on localhost");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Runs the script in the application world, apart from the page's own scripts. A local event loop
// spins until the result callback or the timeout quits it.
QVariant evaluate(QWebEnginePage* page, const QString& script) {
    QVariant answer;
    QEventLoop loop;
    QTimer::singleShot(kLoadTimeoutMs, &loop, &QEventLoop::quit);
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        answer = v;
        loop.quit();
    });
    loop.exec();
    return answer;
}

struct Shown {
    QString head, body, title;
};

Shown documentOf(QWebEnginePage* page) {
    // A single script returns head, body and title together. A missing head or body comes back as
    // null, and toString turns that into an empty QString.
    const QVariantList parts =
        evaluate(page, QStringLiteral("[document.head ? document.head.innerHTML : null,"
                                      " document.body ? document.body.innerHTML : null, document.title]"))
            .toList();
    return {parts.value(0).toString(), parts.value(1).toString(), parts.value(2).toString()};
}

}  // namespace

class ViewerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Created in initTestCase and kept for every test, so data rows can build server addresses.
    std::unique_ptr<TinyHttpServer> server_;

    QString fileAddress(const char* name, const char* html) {
        QFile file(dir_.filePath(q(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(html) < 0) qFatal("cannot write %s", name);
        return QUrl::fromLocalFile(file.fileName()).toString();
    }

    // Shows the address and waits for the first finished load to be handled.
    std::unique_ptr<RecommendWindow> show(const QString& address) {
        auto window = std::make_unique<RecommendWindow>(QUrl(address));
        window->show();
        QSignalSpy shown(window.get(), &RecommendWindow::shown);
        // A timeout only logs a warning and still returns the window, so the caller's comparisons
        // report the failure.
        if (!shown.wait(kLoadTimeoutMs)) qWarning("no finished load for %s", qPrintable(address));
        return window;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // /missing.html has paragraphs but a 404 status, so the error text must still win.
        // /empty404.html covers an error response with no body at all.
        server_ = std::make_unique<TinyHttpServer>(std::map<QByteArray, TinyHttpServer::Reply>{
            {"/two.html", {200, kTwoParagraphs}},
            {"/missing.html", {404, "<html><body><h1>404</h1><p>Not found</p><p>Try again</p></body></html>"}},
            {"/broken.html", {500, "<html><body><p>Internal error</p></body></html>"}},
            {"/empty404.html", {404, ""}},
        });
    }

    void startsLoadingInItsClientArea() {
        // The window is never shown, so this checks only what the constructor sets before any load
        // finishes.
        RecommendWindow window(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("never-there.html"))));
        QCOMPARE(window.windowTitle(), q(kLoadingCaption));
        QCOMPARE(window.size(), QSize(432, 258));
        QCOMPARE(window.objectName(), QStringLiteral("Form5"));
    }

    // Each row gives an address and the exact body innerHTML expected. Rows that should fail
    // expect kErrorText as the whole body.
    void showsOnlyTheParagraphs_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("body");
        const QString error = q(kErrorText);

        QTest::newRow("two paragraphs") << fileAddress("two.html", kTwoParagraphs) << q(kTwoParagraphsShown);
        // Empty p elements still count, including one nested inside a div.
        QTest::newRow("empty paragraphs are still paragraphs")
            << fileAddress("empty.html", "<html><body><h1>x</h1><p></p><div><p></p></div></body></html>")
            << QStringLiteral("<p></p><p></p>");
        QTest::newRow("no paragraph")
            << fileAddress("none.html", "<html><head><title>t</title></head><body><div>text</div></body></html>")
            << error;
        QTest::newRow("paragraphs in nested markup, in document order")
            << fileAddress("nested.html",
                           "<body><table><tr><td><p>1</p></td></tr></table><p>2 &amp; <i>3</i></p>"
                           "<div><div><p>4</p></div></div></body>")
            << QStringLiteral("1<p></p>2 &amp; <i>3</i><p></p>4<p></p>");
        QTest::newRow("xhtml page, which takes no document.write")
            << fileAddress("page.xhtml",
                           "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title>"
                           "</head><body><h1>h</h1><p>A</p><p>B</p></body></html>")
            << QStringLiteral("A<p></p>B<p></p>");
        QTest::newRow("missing file") << QUrl::fromLocalFile(dir_.filePath(QStringLiteral("gone.html"))).toString()
                                      << error;
        QTest::newRow("over http") << server_->address("/two.html") << q(kTwoParagraphsShown);
        QTest::newRow("http 404 with paragraphs") << server_->address("/missing.html") << error;
        QTest::newRow("http 404 without a body") << server_->address("/empty404.html") << error;
        QTest::newRow("http 500") << server_->address("/broken.html") << error;
        // closedPort gives a port with no listener, so the connection is refused rather than
        // answered.
        QTest::newRow("refused connection")
            << QStringLiteral("http://127.0.0.1:%1/two.html").arg(closedPort()) << error;
    }

    void showsOnlyTheParagraphs() {
        QFETCH(QString, address);
        QFETCH(QString, body);
        auto window = show(address);
        QCOMPARE(window->windowTitle(), q(kShownCaption));
        const Shown shown = documentOf(window->page());
        QCOMPARE(shown.body, body);
        // The old document is gone: no head, no title, nothing outside the paragraphs.
        QCOMPARE(shown.head, QString());
        QCOMPARE(shown.title, QString());
    }

    // The page that ships with the program: its tips, paragraph by paragraph, and no error.
    void showsTheShippedPage() {
        QFile page(q(quorvel::test::built::shippedRecommendation));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(page.readAll());
        // Counts literal "<p>" tags in the source. Three of them should give three empty p
        // separators in the shown body.
        const qsizetype paragraphs = source.count(QStringLiteral("<p>"));
        QVERIFY(paragraphs >= 3);
        auto window = show(QUrl::fromLocalFile(page.fileName()).toString());
        QCOMPARE(window->windowTitle(), q(kShownCaption));
        const Shown shown = documentOf(window->page());
        QCOMPARE(shown.body.count(QStringLiteral("<p></p>")), paragraphs);
        QVERIFY(!shown.body.contains(q(kErrorText)));
        QVERIFY2(shown.body.contains(q("Quorvel")), qPrintable(shown.body));
    }

    void laterLoadsChangeNothing() {
        auto window = show(fileAddress("first.html", "<body><p>first</p></body>"));
        // The spies are made after the first shown signal, so they see only what the second load
        // causes.
        QSignalSpy shown(window.get(), &RecommendWindow::shown);
        QSignalSpy loaded(window->page(), &QWebEnginePage::loadFinished);

        // A page opened from the shown content comes whole, and the caption stays.
        window->page()->load(QUrl(fileAddress("second.html", kTwoParagraphs)));
        QVERIFY(loaded.wait(kLoadTimeoutMs));
        QCOMPARE(window->windowTitle(), q(kShownCaption));
        const Shown second = documentOf(window->page());
        QVERIFY2(second.body.contains(QStringLiteral("<h1>Heading</h1>")), qPrintable(second.body));
        QCOMPARE(second.title, QStringLiteral("Page"));
        // The shown signal did not fire again, so the second page stays whole, with its h1 and
        // title.
        QCOMPARE(shown.count(), 0);
    }

    // "--page": the page whole, a UTF-8 text (the instructions) in Chinese; the caption is the
    // page's title, else the file's name.
    void aPageIsShownAsItIs() {
        // A plain text file is shown as it is: innerText must equal the file's bytes, and the
        // caption falls back to the file name.
        const QString text = q("使用方法\n1. 在列表里勾选文件。\n");
        QFile file(dir_.filePath(q("使用方法.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0);
        file.close();
        PageWindow window(pageAddress(file.fileName()));
        QSignalSpy loaded(&window, &PageWindow::loaded);
        window.show();
        QVERIFY(loaded.wait(kLoadTimeoutMs));
        QCOMPARE(loaded.at(0).at(0).toBool(), true);
        QCOMPARE(evaluate(window.view()->page(), QStringLiteral("document.body.innerText")).toString(), text);
        QTRY_COMPARE(window.windowTitle(), q("使用方法.txt"));

        PageWindow html(QUrl(fileAddress("page.html", kTwoParagraphs)));
        QSignalSpy htmlLoaded(&html, &PageWindow::loaded);
        QVERIFY(htmlLoaded.wait(kLoadTimeoutMs));
        QTRY_COMPARE(html.windowTitle(), QStringLiteral("Page"));
        QVERIFY(documentOf(html.view()->page()).body.contains(QStringLiteral("<h1>Heading</h1>")));

        // pageAddress keeps an address with a scheme as given, turns an absolute path into a file
        // URL, and resolves a relative path against the current directory.
        QCOMPARE(pageAddress(QStringLiteral("https://example.org/a b")), QUrl(QStringLiteral("https://example.org/a b")));
        QCOMPARE(pageAddress(q("/程序/使用方法.html")), QUrl::fromLocalFile(q("/程序/使用方法.html")));
        QCOMPARE(pageAddress(q("说明.txt")), QUrl::fromLocalFile(QDir::current().absoluteFilePath(q("说明.txt"))));
    }

    void addressComesFromTheEnvironmentFirst() {
        // The variable is saved and cleared first, so the built-in address can be compared without
        // interference from the environment.
        const QByteArray saved = qgetenv("QUORVEL_RECOMMEND_URL");
        qunsetenv("QUORVEL_RECOMMEND_URL");
        const QUrl builtIn = recommendationAddress();
        // The build's address, or else the page shipped beside the viewer.
        const QUrl shipped =
            QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + u'/' + q(kRecommendationPageName));
        QCOMPARE(builtIn, builtInRecommendationAddress().isEmpty() ? shipped : QUrl(builtInRecommendationAddress()));

        qputenv("QUORVEL_RECOMMEND_URL", "http://127.0.0.1:8/page.html");
        QCOMPARE(recommendationAddress(), QUrl(QStringLiteral("http://127.0.0.1:8/page.html")));
        // A value with no scheme is taken as a local path, spaces and Chinese characters included.
        qputenv("QUORVEL_RECOMMEND_URL", "/srv/推荐 页.html");
        QCOMPARE(recommendationAddress(), QUrl::fromLocalFile(QStringLiteral(u"/srv/推荐 页.html")));
        // An empty value counts as unset and gives the built-in address.
        qputenv("QUORVEL_RECOMMEND_URL", "");
        QCOMPARE(recommendationAddress(), builtIn);

        // qgetenv returns a null array for an unset variable, which tells an unset variable apart
        // from an empty one when restoring it.
        if (saved.isNull())
            qunsetenv("QUORVEL_RECOMMEND_URL");
        else
            qputenv("QUORVEL_RECOMMEND_URL", saved);
    }
};

int main(int argc, char** argv) {
    // Web engine setup is done before the QApplication exists.
    prepareWebEngine();
    QApplication app(argc, argv);
    ViewerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ViewerTest.moc"
