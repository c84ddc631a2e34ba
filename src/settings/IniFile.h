#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace quorvel {

namespace fileio {
struct IoHooks;
}

// Where Quorvel.ini lives: beside the program when that folder already holds it or can be
// written, otherwise in the user's configuration folder.
std::string settingsFilePath(const std::string& programDir, const std::string& userConfigDir);

// Reads key in [section] of a plain UTF-8 INI file; fallback when the file or key is missing.
std::string readIniValue(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& fallback);

// Sets key in [section], keeping every other line of the file as it stands, and adding the
// key or the section where missing. The new file is written beside the old one and renamed
// over it, so the file is always either the old or the new one. Creates the folder when it
// is missing. Returns 0 or an errno value.
[[nodiscard]] int writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                                const std::string& value);

// Reads the regular file at path whole, up to limit bytes, without ever waiting (a FIFO
// is not read). 0, EINVAL for anything but a regular file, EFBIG past limit, or an errno.
[[nodiscard]] int readSmallFile(const std::string& path, std::size_t limit, std::string& content);
// The bound of the settings file and of a skin file.
inline constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

// The same with a hook of its own.
struct IniTuning {
    std::function<void()> beforeRename;  // tests stop the writer there
    fileio::IoHooks* hooks = nullptr;    // the new file's write (tests fail or kill it)
};
[[nodiscard]] int writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                                const std::string& value, const IniTuning& tuning);

inline constexpr const char* kSkinSection = "皮肤";
inline constexpr const char* kSkinKey = "值";
inline constexpr const char* kDefaultSkin = "black.she";

}  // namespace quorvel
