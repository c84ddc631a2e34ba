/*
 * Holds the last dialog folder in memory and mirrors it to the settings file: load reads it, and
 * remember takes each new non-empty folder but writes only names that fitsTheFile accepts,
 * ignoring write errors.
 */
#include "FolderSettings.h"

#include "IniFile.h"
#include "Utf8.h"

#include <algorithm>

namespace quorvel {

namespace {

// The file keeps a value on one line, without the blanks around it.
bool fitsTheFile(const std::string& folder) {
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    return !folder.empty() && charset::isValidUtf8(folder) && std::none_of(folder.begin(), folder.end(), control) &&
           folder.front() != ' ' && folder.back() != ' ';
}

}  // namespace

void LastFolder::load() {
    if (!settingsPath_.empty()) folder_ = readIniValue(settingsPath_, kFolderSection, kLastFolderKey, "");
}

void LastFolder::remember(const std::string& folder) {
    // An empty or unchanged folder is ignored, so repeats never rewrite the file.
    if (folder.empty() || folder == folder_) return;
    folder_ = folder;
    if (!settingsPath_.empty() && fitsTheFile(folder))
        static_cast<void>(writeIniValue(settingsPath_, kFolderSection, kLastFolderKey, folder));
}

}  // namespace quorvel
