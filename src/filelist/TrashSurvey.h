#pragma once

#include "DesktopPort.h"
#include "FileList.h"
#include "FileSystem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace quorvel {

// Before a delete: which ticked files the trash would not take, so the user hears how many
// would be gone for good before the first one goes. The desktop is asked once per volume.
class TrashSurvey {
public:
    TrashSurvey(FileSystem& files, DesktopPort& desktop) : files_(files), desktop_(desktop) {}

    // The ticked entries that are files (not folders, not missing) on a volume without a
    // usable trash. between runs before each entry; false from it stops the count.
    int countTicked(const FileList& list, const std::function<bool()>& between = {});
    // Whether path lies on a volume the count found without a usable trash.
    bool counted(const std::string& path);

private:
    FileSystem& files_;
    DesktopPort& desktop_;
    std::unordered_map<std::uint64_t, bool> usable_;  // per volume
};

}  // namespace quorvel
