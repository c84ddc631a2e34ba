#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineView;

namespace quorvel {

inline constexpr const char* kLoadingCaption = "正在获取，请稍后...";
inline constexpr const char* kShownCaption = "作者推荐";
inline constexpr const char* kErrorText = "出错啦！请稍后重试！";

// The viewer's one window (Form5): loads the page and, on the first finished load, replaces
// the document with the inner HTML of its paragraphs, or with the error text.
class RecommendWindow : public QWidget {
    Q_OBJECT

public:
    explicit RecommendWindow(const QUrl& address, QWidget* parent = nullptr);
    ~RecommendWindow() override;

    QWebEnginePage* page() const;

signals:
    // The reduced document (or the error text) has been written and the caption set.
    void shown();

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void written(const QVariant& result);
    void finish();

    QWebEngineView* browser_;
    bool handled_ = false;
    bool closing_ = false;
};

}  // namespace quorvel
