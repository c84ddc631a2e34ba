#pragma once

#include "RenamePreview.h"

#include <string>
#include <utility>

namespace quorvel {

// The settings of "MP3更名", in section "更名": whether it shows its plan before it moves
// anything (on unless the file holds 0), and its two choices, which the preview and a run
// without one share: "替换不允许的字符" (off unless the file holds 1) and "歌词文件随歌曲更名"
// (on unless the file holds 0).

inline constexpr const char* kRenameSection = "更名";
inline constexpr const char* kRenamePreviewKey = "预览";
inline constexpr const char* kRenameReplaceKey = "替换不允许的字符";
inline constexpr const char* kRenameLyricsKey = "歌词文件随歌曲更名";

bool readRenamePreview(const std::string& settingsPath);
[[nodiscard]] int writeRenamePreview(const std::string& settingsPath, bool on);
RenameChoices readRenameChoices(const std::string& settingsPath);

// The window's copy: read at startup, each change saved at once. A file that cannot be
// written keeps the choice for this run only.
class RenameOptions {
public:
    explicit RenameOptions(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}

    void load();
    bool preview() const { return preview_; }
    void setPreview(bool on);
    const RenameChoices& choices() const { return choices_; }
    // Saves only what changed, so a file written meanwhile keeps the other values.
    void setChoices(const RenameChoices& choices);

private:
    const std::string settingsPath_;
    bool preview_ = true;
    RenameChoices choices_;
};

}  // namespace quorvel
