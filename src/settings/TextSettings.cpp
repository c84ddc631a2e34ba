/*
 * Reads and writes the legacy code page and the fit-to-file flag, and caches both in TextOptions,
 * whose setters update the cache before saving and drop any write error.
 */
#include "TextSettings.h"

#include "IniFile.h"

namespace quorvel {

charset::LegacyCodePage readLegacyCodePage(const std::string& settingsPath) {
    const std::string value = readIniValue(settingsPath, kLegacyEncodingSection, kLegacyEncodingKey, "");
    // An empty or unrecognised value, including a missing key read as "", yields the default code
    // page.
    return charset::legacyCodePageFromSetting(value).value_or(charset::kDefaultLegacyCodePage);
}

int writeLegacyCodePage(const std::string& settingsPath, charset::LegacyCodePage page) {
    return writeIniValue(settingsPath, kLegacyEncodingSection, kLegacyEncodingKey,
                         std::string(charset::settingValue(page)));
}

bool readFitToFile(const std::string& settingsPath) {
    return readIniValue(settingsPath, kInsertSection, kFitToFileKey, "1") != "0";
}

int writeFitToFile(const std::string& settingsPath, bool on) {
    return writeIniValue(settingsPath, kInsertSection, kFitToFileKey, on ? "1" : "0");
}

void TextOptions::load() {
    fit_ = readFitToFile(settingsPath_);
    legacy_ = readLegacyCodePage(settingsPath_);
    // The callback runs even when the file held nothing, so listeners see the loaded or default
    // page.
    if (legacyChanged_) legacyChanged_();
}

void TextOptions::setFitToFile(bool on) {
    fit_ = on;
    static_cast<void>(writeFitToFile(settingsPath_, on));
}

void TextOptions::setLegacyCodePage(charset::LegacyCodePage page) {
    legacy_ = page;
    static_cast<void>(writeLegacyCodePage(settingsPath_, page));
    if (legacyChanged_) legacyChanged_();
}

}  // namespace quorvel
