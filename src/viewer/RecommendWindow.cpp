#include "RecommendWindow.h"

#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace quorvel {

namespace {

// The client area is 432 x 258 at 96 dpi; Qt's logical pixels are those.
constexpr QSize kClientSize{432, 258};

// Runs in an isolated world so the page's own scripts cannot stand in for the DOM calls.
// Writing into the finished document discards it and starts a new one holding only the text.
// Returns [true] when written, or [false, text] when the document refused the write.
QString reduceScript(bool failed) {
    return QStringLiteral(
               "(function (failed) {"
               "  var text = '';"
               "  if (!failed) {"
               "    var ps = document.getElementsByTagName('p');"
               "    for (var i = 0; i < ps.length; ++i) text += ps[i].innerHTML + '<p></p>';"
               "  }"
               "  if (text === '') text = '%1';"
               "  try { document.open(); document.write(text); return [true]; }"
               "  catch (e) { return [false, text]; }"
               "})(%2)")
        .arg(QString::fromUtf8(kErrorText), failed ? QStringLiteral("true") : QStringLiteral("false"));
}

bool loadFailed(const QWebEngineLoadingInfo& info) {
    // An HTTP error status arrives as a finished page holding the server's own error text.
    return info.status() != QWebEngineLoadingInfo::LoadSucceededStatus || info.isErrorPage() ||
           (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() >= 400);
}

}  // namespace

RecommendWindow::RecommendWindow(const QUrl& address, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QString::fromUtf8(kLoadingCaption));
    resize(kClientSize);

    browser_ = new QWebEngineView(this);
    browser_->setObjectName(QStringLiteral("WebBrowser1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);

    connect(browser_->page(), &QWebEnginePage::loadingChanged, this, &RecommendWindow::loadingChanged);
    browser_->load(address);
}

RecommendWindow::~RecommendWindow() {
    // The page goes first, while this window can still take a late script answer.
    closing_ = true;
    delete browser_;
}

QWebEnginePage* RecommendWindow::page() const { return browser_->page(); }

void RecommendWindow::loadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || handled_) return;
    handled_ = true;
    browser_->page()->runJavaScript(reduceScript(loadFailed(info)), QWebEngineScript::ApplicationWorld,
                                    [this](const QVariant& result) { written(result); });
}

void RecommendWindow::written(const QVariant& result) {
    if (closing_) return;
    const QVariantList answer = result.toList();
    if (answer.value(0).toBool()) {
        finish();
        return;
    }
    // The document refused the write (an XML page) or ran no script: the text becomes a new page.
    const QString text = answer.size() > 1 ? answer.at(1).toString() : QString::fromUtf8(kErrorText);
    QWebEnginePage* page = browser_->page();
    connect(page, &QWebEnginePage::loadFinished, this, &RecommendWindow::finish, Qt::SingleShotConnection);
    page->setHtml(text, page->url());
}

void RecommendWindow::finish() {
    setWindowTitle(QString::fromUtf8(kShownCaption));
    emit shown();
}

}  // namespace quorvel
