#pragma once

#include <QLabel>

namespace quorvel {

// The text of the status line 状态条1. As high as a line that mixes Chinese and Latin needs in
// its font, so neither script is cut at the top or the bottom; a text too long for its width
// is shortened in the middle, and then its tooltip holds it whole (before the details, if any).
class StatusText : public QLabel {
public:
    explicit StatusText(QWidget* parent = nullptr);

    void setText(const QString& text);
    // More about the status, shown in the tooltip; empty for none.
    void setDetails(const QString& details);
    // The text as it is drawn now.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateToolTip();

    QString details_;
};

}  // namespace quorvel
