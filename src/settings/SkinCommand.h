#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorvel {

class FeedbackPort;

inline constexpr const char* kSkinFilter = "she皮肤（*.she）|*.she";

// The file a skin setting names: a bare name is looked up in skinsFolder, anything holding a
// slash is used as it stands.
std::string skinFilePath(const std::string& skin, const std::string& skinsFolder);

// The style sheet in the skin file, or nothing when the file is missing, cannot be read, is
// not a regular file or holds more than 1 MiB.
std::optional<std::string> readSkinSheet(const std::string& skin, const std::string& skinsFolder);

// Applying the saved skin at startup and "换肤". What a skin looks like is the window's business:
// attach gets the skin as the settings file holds it.
class SkinCommand {
public:
    using Attach = std::function<void(const std::string& skin)>;

    SkinCommand(FeedbackPort& feedback, Attach attach, std::string settingsPath, std::string skinsFolder);

    // The skin the settings file names, else the default; writes nothing.
    void applySaved();
    // Lets the user pick a skin file, applies it, then saves its path. A settings file that
    // cannot be written keeps the skin for this run only, without a word.
    void choose();

private:
    FeedbackPort& feedback_;
    Attach attach_;
    const std::string settingsPath_;
    std::string skinsFolder_;
};

}  // namespace quorvel
