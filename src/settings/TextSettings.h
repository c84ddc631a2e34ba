#pragma once

#include "LegacyCodePage.h"

#include <functional>
#include <string>
#include <utility>

namespace quorvel {

// The settings of how text meets the user's files: the legacy code page of their older
// files and tags, and whether inserted text is fitted to each file's encoding and line
// breaks. Missing, unreadable or unknown values read as the defaults.

inline constexpr const char* kLegacyEncodingSection = "旧文件编码";
inline constexpr const char* kLegacyEncodingKey = "值";
inline constexpr const char* kInsertSection = "加入";
inline constexpr const char* kFitToFileKey = "按文件编码";

charset::LegacyCodePage readLegacyCodePage(const std::string& settingsPath);
[[nodiscard]] int writeLegacyCodePage(const std::string& settingsPath, charset::LegacyCodePage page);

// On unless the file holds 0.
bool readFitToFile(const std::string& settingsPath);
[[nodiscard]] int writeFitToFile(const std::string& settingsPath, bool on);

// The window's copy of both settings: read from the settings file at startup, each change
// saved at once. A file that cannot be written keeps the choice for this run only.
class TextOptions {
public:
    explicit TextOptions(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}

    void load();
    bool fitToFile() const { return fit_; }
    charset::LegacyCodePage legacyCodePage() const { return legacy_; }
    void setFitToFile(bool on);
    void setLegacyCodePage(charset::LegacyCodePage page);
    // Runs after every load and change of the legacy code page (names are shown through it).
    void setLegacyChanged(std::function<void()> changed) { legacyChanged_ = std::move(changed); }

private:
    const std::string settingsPath_;
    bool fit_ = true;
    charset::LegacyCodePage legacy_ = charset::kDefaultLegacyCodePage;
    std::function<void()> legacyChanged_;
};

}  // namespace quorvel
