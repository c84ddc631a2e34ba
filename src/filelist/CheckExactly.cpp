/*
 * Syncs the list's ticks to a multiset of paths, counting down per text as earlier entries claim
 * them.
 */
#include "CheckExactly.h"

#include <string_view>
#include <unordered_map>

namespace quorvel {

int checkExactly(FileList& list, const std::vector<std::string>& paths) {
    // Keys view the strings inside paths, which must stay alive and unchanged until the function
    // returns.
    std::unordered_map<std::string_view, int> wanted;
    wanted.reserve(paths.size());
    for (const std::string& path : paths) ++wanted[path];
    int ticked = 0;
    const int n = list.count();
    for (int i = 0; i < n; ++i) {
        const auto left = wanted.find(list.textAt(i));
        const bool tick = left != wanted.end() && left->second > 0;
        if (tick) --left->second;
        ticked += tick ? 1 : 0;
        // Unchanged ticks are not written: a view follows every write.
        if (list.isChecked(i) != tick) list.setChecked(i, tick);
    }
    return ticked;
}

}  // namespace quorvel
