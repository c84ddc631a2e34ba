#pragma once

#include "LegacyCodePage.h"

#include <string>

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

}  // namespace quorvel
