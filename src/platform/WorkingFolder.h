#pragma once

#include <string>

namespace quorvel {

// The process's working folder; empty when the system cannot tell (it was removed).
std::string workingFolder();

// path as an absolute path: a relative one is taken inside the working folder, as the file
// system takes it. Unchanged when absolute, empty, or when the working folder is unknown.
std::string absolutePath(const std::string& path);

}  // namespace quorvel
