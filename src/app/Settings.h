#pragma once

#include <string>

namespace quorvel {

// Where Quorvel.ini lives: beside the program when that folder already holds it or can be
// written, otherwise in the user's configuration folder.
std::string settingsFilePath(const std::string& programDir, const std::string& userConfigDir);

// Reads key in [section] of a plain UTF-8 INI file; fallback when the file or key is missing.
std::string readIniValue(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& fallback);

inline constexpr const char* kSkinSection = "皮肤";
inline constexpr const char* kSkinKey = "值";
inline constexpr const char* kDefaultSkin = "black.she";

}  // namespace quorvel
