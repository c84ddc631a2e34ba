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

QUrl recommendationAddress() {
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_RECOMMEND_URL");
    // A plain local path is accepted too, so a test or a mirror can point at a file.
    if (!fromEnvironment.isEmpty())
        return QUrl::fromUserInput(fromEnvironment, QDir::currentPath(), QUrl::AssumeLocalFile);
    return QUrl(QString::fromUtf8(kBuiltInRecommendAddress));
}

}  // namespace quorvel
