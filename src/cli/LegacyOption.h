#pragma once

#include "LegacyCodePage.h"

#include <string>

namespace quorvel::cli {

// "gb18030|big5|shift-jis|euc-kr|cp1252": every legacy code page's word, as the usage shows them.
std::string legacyPageChoices();

// "--legacy-encoding VALUE" or "--legacy-encoding=VALUE" at argv[i]: the code page of the
// user's older files and tags. False when argv[i] is another argument. Otherwise i is past
// the option and either page is set or error says what is wrong.
bool takeLegacyEncoding(int argc, char** argv, int& i, charset::LegacyCodePage& page, std::string& error);

}  // namespace quorvel::cli
