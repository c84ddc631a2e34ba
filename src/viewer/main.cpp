#include "RecommendWindow.h"
#include "ViewerSetup.h"

#include <QApplication>

int main(int argc, char** argv) {
    quorvel::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(u"推荐"));
    QApplication::setApplicationVersion(QStringLiteral("1.00"));

    quorvel::RecommendWindow window(quorvel::recommendationAddress());
    window.show();
    return app.exec();
}
