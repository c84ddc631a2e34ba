#include "ViewerSetup.h"

#include "BuiltInAddress.h"

#include <QCoreApplication>
#include <QDir>

#include <unistd.h>

namespace quorvel {

void prepareWebEngine() {
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QString builtInRecommendationAddress() { return QString::fromUtf8(kBuiltInRecommendAddress); }

QUrl recommendationAddress() {
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_RECOMMEND_URL");
    // A plain local path is accepted too, so a test or a mirror can point at a file.
    if (!fromEnvironment.isEmpty())
        return QUrl::fromUserInput(fromEnvironment, QDir::currentPath(), QUrl::AssumeLocalFile);
    if (const QString builtIn = builtInRecommendationAddress(); !builtIn.isEmpty()) return QUrl(builtIn);
    const QString page = QString::fromUtf8(kRecommendationPageName);
    return QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + u'/' + page);
}

}  // namespace quorvel
