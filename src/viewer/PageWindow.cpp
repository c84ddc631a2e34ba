#include "PageWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace quorvel {

PageWindow::PageWindow(const QUrl& address, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PageWindow"));
    const QString name = address.isLocalFile() ? QFileInfo(address.toLocalFile()).fileName() : address.toString();
    setWindowTitle(name);
    resize(800, 600);

    browser_ = new QWebEngineView(this);
    browser_->setObjectName(QStringLiteral("WebBrowser1"));
    // The instructions are a UTF-8 text file; Chromium would read a text without a charset
    // in a Western page.
    browser_->settings()->setDefaultTextEncoding(QStringLiteral("UTF-8"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);

    connect(browser_, &QWebEngineView::titleChanged, this, [this, name](const QString& title) {
        // Without a title of its own a page reports its address, which says less than the name.
        setWindowTitle(title.isEmpty() || title == browser_->url().toString() ? name : title);
    });
    connect(browser_, &QWebEngineView::loadFinished, this, &PageWindow::loaded);
    browser_->load(address);
}

PageWindow::~PageWindow() { delete browser_; }

QUrl pageAddress(const QString& argument) {
    if (!argument.startsWith(u'/')) {
        const QUrl url(argument);
        if (url.isValid() && !url.scheme().isEmpty()) return url;
    }
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(argument));
}

}  // namespace quorvel
