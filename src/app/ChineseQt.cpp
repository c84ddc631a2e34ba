#include "ChineseQt.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace quorvel {

namespace {

// Texts of Qt's file dialogs that its zh_CN translations leave in English.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        if (qstrcmp(source, "Folder") == 0) return QStringLiteral(u"文件夹");
        if (qstrcmp(source, "Drive") == 0) return QStringLiteral(u"驱动器");
        return {};
    }
};

void loadQtChinese(QApplication& app) {
    // Installed first, so Qt's own files are asked before it.
    QApplication::installTranslator(new MissingQtTexts(&app));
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

std::unique_ptr<QApplication> createChineseApplication(int& argc, char** argv) {
    // Qt reads the system locale once, while the application is created, and its file dialogs
    // format sizes and dates with it; the environment says Chinese only for that moment.
    const bool userHadLcAll = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray userLcAll = qgetenv("LC_ALL");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    auto app = std::make_unique<QApplication>(argc, argv);
    static_cast<void>(QLocale::system());
    if (userHadLcAll)
        qputenv("LC_ALL", userLcAll);
    else
        qunsetenv("LC_ALL");
    std::setlocale(LC_ALL, "");

    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    loadQtChinese(*app);
    return app;
}

}  // namespace quorvel
