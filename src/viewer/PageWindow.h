#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace quorvel {

// A page shown as it is (the instructions, the homepage), for a desktop where no other
// program opens it: the viewer's other window, started as `推荐 --page ADDRESS`. Its caption
// is the page's title once loaded, else the file's name.
class PageWindow : public QWidget {
    Q_OBJECT

public:
    explicit PageWindow(const QUrl& address, QWidget* parent = nullptr);
    ~PageWindow() override;

    QWebEngineView* view() const { return browser_; }

signals:
    void loaded(bool ok);

private:
    QWebEngineView* browser_;
};

// The address a --page argument names: a web address as it is, anything else a local file
// (relative to the working folder).
QUrl pageAddress(const QString& argument);

}  // namespace quorvel
