#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The folder holding the running program's file, symbolic links resolved (so a program started
// through bin/quorvel -> ../lib/quorvel/quorvel gets lib/quorvel), without a trailing slash;
// "/" for a program at the root; empty when the system does not tell.
[[nodiscard]] std::string programFolder();

// Creates path as a new file holding exactly bytes, mode 0755. The bytes go to an unnamed
// file in the same folder (a hidden temporary name where the file system has none) that
// gets its name only when complete, so path is never half-written and a kill leaves nothing; anything already at path (a file, a link, a folder), even one that
// appeared while writing, is left alone. One attempt. Returns 0 or an errno value (EEXIST when
// path is taken); on failure nothing new remains in the folder.
[[nodiscard]] int writeNewExecutable(const std::string& path, std::string_view bytes);

}  // namespace quorvel
