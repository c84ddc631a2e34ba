#pragma once

// Our named temporary files (where a file system has no unnamed ones, and the instant before
// a finished file takes its name) carry their maker in their name: the boot and the process.
// Before a process makes one in a folder, it records the folder in the state folder; every
// Quorvel start removes the temporaries whose maker is gone from the folders recorded.

#include <string>
#include <string_view>

namespace quorvel {

// A fresh path for a temporary file in folder, its folder recorded first (in the state
// folder, when that is the user's alone).
std::string namedTemporary(const std::string& folder);

// Removes, from every folder recorded by a process that is gone, the temporaries whose
// maker is gone, then that process's records. Cheap when nothing was recorded.
void removeLeftoverTemporaries(const std::string& stateFolder);

}  // namespace quorvel
