#pragma once

#include <QFont>
#include <QSize>

namespace quorvel {

// Client areas: the outer frames are 720 x 549 and 303 x 151 on the reference desktop.
inline constexpr QSize kMainClientSize{714, 490};
inline constexpr QSize kAboutClientSize{297, 120};

// 宋体 at 16 pixels, falling back to an installed CJK face.
inline QFont editFont() {
    QFont font;
    font.setFamilies({QStringLiteral(u"宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace quorvel
