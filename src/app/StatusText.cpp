/*
 * Shows a status message on one line, middle-elided to the label's width and painted by the class
 * itself rather than by QLabel. Its height is measured from a sample mixing Latin and Chinese in
 * the current font. The tooltip is rebuilt whenever the text, the details, the size, the font or
 * the style changes: it holds the full text when cut, then the details.
 */
#include "StatusText.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace quorvel {

namespace {

// A line's height in font, with the faces its Latin and Chinese characters are drawn in:
// a Chinese face reaches higher and lower than most Latin ones, and an underscore lies low.
int lineHeight(const QFont& font) {
    QTextLayout layout(QStringLiteral(u"Ág歌词_"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // Ascent and descent are each rounded up, so fractional metrics never lose a pixel row.
    return static_cast<int>(std::ceil(line.ascent()) + std::ceil(line.descent()));
}

}  // namespace

StatusText::StatusText(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
}

void StatusText::setText(const QString& text) {
    QLabel::setText(text);
    updateToolTip();
}

void StatusText::setDetails(const QString& details) {
    details_ = details;
    updateToolTip();
}

QString StatusText::shownText() const {
    // Elides against the contents rectangle, so frame and margins are not counted as room for
    // text.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize StatusText::sizeHint() const {
    const QMargins m = contentsMargins();
    return {QLabel::sizeHint().width(), lineHeight(font()) + m.top() + m.bottom()};
}

// Zero width lets layouts shrink the label freely; elision then keeps the text readable.
QSize StatusText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void StatusText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    // Painted here rather than by QLabel so that what shows is the elided text, on a single line.
    style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

void StatusText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void StatusText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        updateToolTip();
    }
}

void StatusText::updateToolTip() {
    // Comparing with the elided form means the full text appears in the tooltip only when it is
    // actually cut.
    const bool cut = shownText() != text();
    QString tip = cut ? text() : QString();
    if (!details_.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + details_;
    setToolTip(tip);
}

}  // namespace quorvel
