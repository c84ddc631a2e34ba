#pragma once

#include <string_view>

namespace quorvel {

// The recommendation viewer's executable file, carried inside this program byte for byte
// (embedded by the build from the viewer target's output).
std::string_view companionImage();

}  // namespace quorvel
