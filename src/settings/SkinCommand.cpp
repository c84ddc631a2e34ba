#include "SkinCommand.h"

#include "FeedbackPort.h"
#include "IniFile.h"

namespace quorvel {

std::string skinFilePath(const std::string& skin, const std::string& skinsFolder) {
    if (skin.find('/') != std::string::npos) return skin;
    return skinsFolder + "/" + skin;
}

std::optional<std::string> readSkinSheet(const std::string& skin, const std::string& skinsFolder) {
    if (skin.empty()) return std::nullopt;
    // Only a regular file of modest size: a FIFO or a device named in the settings would
    // hang or exhaust every start. No half sheet on a read error either.
    std::string sheet;
    if (readSmallFile(skinFilePath(skin, skinsFolder), kMaxSettingsBytes, sheet) != 0) return std::nullopt;
    return sheet;
}

SkinCommand::SkinCommand(FeedbackPort& feedback, Attach attach, std::string settingsPath, std::string skinsFolder)
    : feedback_(feedback), attach_(std::move(attach)), settingsPath_(std::move(settingsPath)),
      skinsFolder_(std::move(skinsFolder)) {}

void SkinCommand::applySaved() { attach_(readIniValue(settingsPath_, kSkinSection, kSkinKey, kDefaultSkin)); }

void SkinCommand::choose() {
    const DialogAnswer answer = feedback_.chooseFile(kSkinFilter, skinsFolder_);
    if (!answer.accepted) return;
    attach_(answer.text);
    // A name with a line break would spill into lines of its own in the settings file.
    if (answer.text.find_first_of("\r\n") != std::string::npos) return;
    // The choice stays applied for this run even when it cannot be remembered.
    static_cast<void>(writeIniValue(settingsPath_, kSkinSection, kSkinKey, answer.text));
}

}  // namespace quorvel
