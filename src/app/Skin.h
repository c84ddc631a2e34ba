#pragma once

#include <string>

namespace quorvel {

// Applies a skin file to every window of the program; a later call replaces the skin.
// Nothing depends on the outcome.
void attachSkin(const std::string& path);

}  // namespace quorvel
