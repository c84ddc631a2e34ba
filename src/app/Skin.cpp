#include "Skin.h"

#include "SkinCommand.h"
#include "TextConv.h"

#include <QApplication>

namespace quorvel {

void attachSkin(const std::string& skin, const std::string& skinsFolder) {
    const std::optional<std::string> sheet = readSkinSheet(skin, skinsFolder);
    // A sheet Qt cannot parse is taken as Qt takes it: it warns and styles nothing.
    if (sheet) qApp->setStyleSheet(textconv::text(*sheet));
}

}  // namespace quorvel
