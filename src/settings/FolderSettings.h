#pragma once

#include <string>
#include <utility>

namespace quorvel {

// The folder the list's file and folder dialogs (添加文件, 添加目录, 复制到, 移动到) last went
// to, where the next one opens when no ticked entry names a folder: section "文件夹", key
// "上次" of the settings file.
inline constexpr const char* kFolderSection = "文件夹";
inline constexpr const char* kLastFolderKey = "上次";

// Read at startup, saved at each change. A name the settings file cannot hold as it is (not
// UTF-8, a control character, blanks at either end) is kept for this run only, as is every
// folder when there is no settings file.
inline const std::string kNoSettingsFile;

class LastFolder {
public:
    // settingsPath: the settings file; empty: none.
    explicit LastFolder(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}

    void load();
    const std::string& folder() const { return folder_; }
    void remember(const std::string& folder);

private:
    const std::string settingsPath_;
    std::string folder_;
};

}  // namespace quorvel
