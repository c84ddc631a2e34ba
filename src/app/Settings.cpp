/*
 * Locates the settings file and reads single values from it with a minimal INI scan. readIniValue
 * reopens and scans the file on every call and returns the first match it finds.
 */
#include "Settings.h"

#include <fstream>
#include <unistd.h>

namespace quorvel {

namespace {
// Also strips the CR, so CRLF lines compare equal; a blank line yields an empty string.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}
}  // namespace

std::string settingsFilePath(const std::string& programDir, const std::string& userConfigDir) {
    const std::string besideProgram = programDir + "/Quorvel.ini";
    // An existing file beside the program wins even when that folder is read-only.
    if (access(besideProgram.c_str(), F_OK) == 0 || access(programDir.c_str(), W_OK) == 0) return besideProgram;
    return userConfigDir + "/Quorvel.ini";
}

std::string readIniValue(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& fallback) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool inSection = false;
    bool first = true;
    while (std::getline(in, line)) {
        // A UTF-8 byte-order mark is dropped only from the first line, so the first header still
        // parses.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == ';') continue;
        if (t.front() == '[') {
            // A header without a closing bracket leaves every section unmatched. Names are
            // trimmed, so "[ 皮肤 ]" matches.
            inSection = t.back() == ']' && trimmed(t.substr(1, t.size() - 2)) == section;
            continue;
        }
        const auto eq = t.find('=');
        // The first matching key wins. A missing file reads no lines and returns the fallback.
        if (inSection && eq != std::string::npos && trimmed(t.substr(0, eq)) == key) return trimmed(t.substr(eq + 1));
    }
    return fallback;
}

}  // namespace quorvel
