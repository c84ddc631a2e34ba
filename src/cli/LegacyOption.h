#pragma once

#include "LegacyCodePage.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::cli {

// "--legacy-encoding VALUE" or "--legacy-encoding=VALUE" at argv[i]: the code page of the
// user's older files and tags. False when argv[i] is another argument. Otherwise i is past
// the option and either page is set or error says what is wrong.
inline bool takeLegacyEncoding(int argc, char** argv, int& i, charset::LegacyCodePage& page, std::string& error) {
    constexpr std::string_view kName = "--legacy-encoding";
    const std::string_view arg = argv[i];
    std::string_view value;
    if (arg == kName) {
        if (i + 1 >= argc) {
            error = "option --legacy-encoding needs a value";
            return true;
        }
        value = argv[++i];
    } else if (arg.starts_with(kName) && arg.size() > kName.size() && arg[kName.size()] == '=') {
        value = arg.substr(kName.size() + 1);
    } else {
        return false;
    }
    const std::optional<charset::LegacyCodePage> named = charset::legacyCodePageFromSetting(value);
    if (named)
        page = *named;
    else
        error = "unknown legacy encoding '" + std::string(value) + "' (gb18030, big5, shift-jis, euc-kr or cp1252)";
    return true;
}

}  // namespace quorvel::cli
