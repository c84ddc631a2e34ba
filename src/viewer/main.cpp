/*
 * Starts the viewer: it sets up the web engine before the application object exists, shows either
 * a page window for "--page ADDRESS" or the recommendation window, and runs the event loop.
 */
#include "PageWindow.h"
#include "RecommendWindow.h"
#include "ViewerSetup.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    quorvel::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(u"推荐"));
    QApplication::setApplicationVersion(QStringLiteral("1.00"));

    // "--page ADDRESS": the main program shows a page no other program of the desktop opens.
    std::unique_ptr<QWidget> window;
    const QStringList arguments = QApplication::arguments();
    // Only exactly one argument pair "--page ADDRESS" picks the page window; any other argument
    // list shows the recommendation window.
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--page"))
        window = std::make_unique<quorvel::PageWindow>(quorvel::pageAddress(arguments[2]));
    else
        window = std::make_unique<quorvel::RecommendWindow>(quorvel::recommendationAddress());
    window->show();
    return app.exec();
}
