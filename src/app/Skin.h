#pragma once

#include <string>

namespace quorvel {

// Applies a skin file (a Qt style sheet) to the whole application: every window and dialog,
// now and later. A bare name is looked up in skinsFolder, a path is used as it stands. A later
// call replaces the skin; a file that cannot be read leaves the skin before in force.
void attachSkin(const std::string& skin, const std::string& skinsFolder);

}  // namespace quorvel
