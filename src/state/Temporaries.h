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

namespace detail {

// This boot's id, as the kernel gives it (without dashes); "0" when it cannot be read.
const std::string& bootId();
// The maker named in a temporary's (or a record's) name after prefix; false when the
// name is not one of ours.
bool makerOf(std::string_view name, std::string_view prefix, std::string& boot, long& pid);
// The process is not running in this boot.
bool makerGone(std::string_view boot, long pid);

inline constexpr std::string_view kTemporaryPrefix = ".quorvel-";
inline constexpr std::string_view kTemporarySuffix = ".part";
inline constexpr std::string_view kRecordPrefix = "temporaries-";

}  // namespace detail
}  // namespace quorvel
