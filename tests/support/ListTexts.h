#pragma once

#include "FileList.h"

#include <string>
#include <vector>

namespace quorvel::test {

// The list's texts in order; with marks, each ticked entry's text ends in "+".
inline std::vector<std::string> textsOf(const FileList& list, bool marks = false) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.textAt(i) + (marks && list.isChecked(i) ? "+" : ""));
    return out;
}

}  // namespace quorvel::test
