#pragma once

#include <string>
#include <utility>

namespace quorvel {

// Whether "MP3更名" shows its plan before it moves anything: on unless the settings file
// holds 0.

inline constexpr const char* kRenameSection = "更名";
inline constexpr const char* kRenamePreviewKey = "预览";

bool readRenamePreview(const std::string& settingsPath);
[[nodiscard]] int writeRenamePreview(const std::string& settingsPath, bool on);

// The window's copy: read at startup, each change saved at once. A file that cannot be
// written keeps the choice for this run only.
class RenameOptions {
public:
    explicit RenameOptions(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}

    void load() { preview_ = readRenamePreview(settingsPath_); }
    bool preview() const { return preview_; }
    void setPreview(bool on);

private:
    const std::string settingsPath_;
    bool preview_ = true;
};

}  // namespace quorvel
