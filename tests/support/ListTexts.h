#pragma once

#include "FileList.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace quorvel::test {

// The list's texts in order; with marks, each ticked entry's text ends in "+".
inline std::vector<std::string> textsOf(const FileList& list, bool marks = false) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.textAt(i) + (marks && list.isChecked(i) ? "+" : ""));
    return out;
}

// Appends an entry per name; a name that ends in "+" is ticked, the "+" left out of its text.
inline void appendMarked(FileList& list, std::initializer_list<std::string> names) {
    for (std::string name : names) {
        const bool ticked = name.ends_with('+');
        if (ticked) name.pop_back();
        list.append(name);
        list.setChecked(list.count() - 1, ticked);
    }
}

}  // namespace quorvel::test
