#pragma once

#include "FileList.h"

#include <string>
#include <vector>

namespace quorvel {

// Ticks the entries whose texts are among paths and unticks every other one. A path named k
// times ticks at most k entries of that text, the first in list order, so an entry appended
// later with the same text stays unticked while an earlier one is there. The number ticked.
int checkExactly(FileList& list, const std::vector<std::string>& paths);

}  // namespace quorvel
