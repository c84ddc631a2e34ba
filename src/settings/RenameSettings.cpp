/*
 * Reads and writes the rename window's three flags in the settings file, each stored as "1" or
 * "0"; a read tests for just one of those, so any other text yields the default. RenameOptions
 * caches them: load fills the cache, and the setters update it first and ignore write errors.
 */
#include "RenameSettings.h"

#include "IniFile.h"

namespace quorvel {

namespace {

const char* flag(bool on) { return on ? "1" : "0"; }

}  // namespace

bool readRenamePreview(const std::string& settingsPath) {
    return readIniValue(settingsPath, kRenameSection, kRenamePreviewKey, "1") != "0";
}

int writeRenamePreview(const std::string& settingsPath, bool on) {
    return writeIniValue(settingsPath, kRenameSection, kRenamePreviewKey, flag(on));
}

RenameChoices readRenameChoices(const std::string& settingsPath) {
    RenameChoices choices;
    choices.replaceForbidden = readIniValue(settingsPath, kRenameSection, kRenameReplaceKey, "0") == "1";
    choices.lyrics = readIniValue(settingsPath, kRenameSection, kRenameLyricsKey, "1") != "0";
    return choices;
}

void RenameOptions::load() {
    preview_ = readRenamePreview(settingsPath_);
    choices_ = readRenameChoices(settingsPath_);
}

void RenameOptions::setPreview(bool on) {
    preview_ = on;
    static_cast<void>(writeRenamePreview(settingsPath_, on));
}

void RenameOptions::setChoices(const RenameChoices& choices) {
    // Each key is written only when its value differs from the cache, so an unchanged flag leaves
    // any value written elsewhere in place.
    if (choices.replaceForbidden != choices_.replaceForbidden)
        static_cast<void>(
            writeIniValue(settingsPath_, kRenameSection, kRenameReplaceKey, flag(choices.replaceForbidden)));
    if (choices.lyrics != choices_.lyrics)
        static_cast<void>(writeIniValue(settingsPath_, kRenameSection, kRenameLyricsKey, flag(choices.lyrics)));
    choices_ = choices;
}

}  // namespace quorvel
