/*
 * Reads the --legacy-encoding option and builds the lists of legacy code page words for the usage
 * and for errors, both in the order of kLegacyCodePages.
 */
#include "LegacyOption.h"

#include <iterator>
#include <optional>
#include <string_view>

namespace quorvel::cli {

namespace {

// "gb18030, big5, shift-jis, euc-kr or cp1252": the words as an error lists them.
std::string legacyPageList() {
    std::string list;
    const std::size_t n = std::size(charset::kLegacyCodePages);
    for (std::size_t i = 0; i < n; ++i) {
        // " or " goes before the last word and ", " before the others, so one page gives only its
        // word.
        if (i > 0) list += i + 1 == n ? " or " : ", ";
        list += charset::settingValue(charset::kLegacyCodePages[i]);
    }
    return list;
}

}  // namespace

std::string legacyPageChoices() {
    std::string choices;
    for (const charset::LegacyCodePage page : charset::kLegacyCodePages) {
        // '|' goes before every word but the first.
        if (!choices.empty()) choices += '|';
        choices += charset::settingValue(page);
    }
    return choices;
}

bool takeLegacyEncoding(int argc, char** argv, int& i, charset::LegacyCodePage& page, std::string& error) {
    constexpr std::string_view kName = "--legacy-encoding";
    const std::string_view arg = argv[i];
    std::string_view value;
    if (arg == kName) {
        if (i + 1 >= argc) {
            error = "option --legacy-encoding needs a value";
            // True even without a value: the option was recognised, and error tells the caller to
            // stop.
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
        error = "unknown legacy encoding '" + std::string(value) + "' (" + legacyPageList() + ")";
    return true;
}

}  // namespace quorvel::cli
