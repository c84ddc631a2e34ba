#include "TrashSurvey.h"

namespace quorvel {

int TrashSurvey::countTicked(const FileList& list, const std::function<bool()>& between) {
    int without = 0;
    const int n = list.count();
    for (int i = 0; i < n; ++i) {
        if (between && !between()) break;
        if (!list.isChecked(i)) continue;
        const std::string& path = list.textAt(i);
        std::uint64_t volume = 0;
        // Folders and missing files are never deleted: they fail whatever the trash.
        if (files_.volumeOf(path, volume) != 0) continue;
        const auto [known, fresh] = usable_.try_emplace(volume, true);
        if (fresh) known->second = desktop_.hasUsableTrash(path);
        // A file an unfinished insertion holds is left alone, so it would not be lost either.
        if (!known->second && files_.heldBack(path) == 0) ++without;
    }
    return without;
}

bool TrashSurvey::counted(const std::string& path) {
    std::uint64_t volume = 0;
    if (files_.volumeOf(path, volume) != 0) return false;
    const auto known = usable_.find(volume);
    return known != usable_.end() && !known->second;
}

}  // namespace quorvel
