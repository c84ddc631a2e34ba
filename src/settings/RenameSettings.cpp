#include "RenameSettings.h"

#include "IniFile.h"

namespace quorvel {

bool readRenamePreview(const std::string& settingsPath) {
    return readIniValue(settingsPath, kRenameSection, kRenamePreviewKey, "1") != "0";
}

int writeRenamePreview(const std::string& settingsPath, bool on) {
    return writeIniValue(settingsPath, kRenameSection, kRenamePreviewKey, on ? "1" : "0");
}

void RenameOptions::setPreview(bool on) {
    preview_ = on;
    static_cast<void>(writeRenamePreview(settingsPath_, on));
}

}  // namespace quorvel
