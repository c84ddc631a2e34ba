#include "Skin.h"

namespace quorvel {

// The skin engine arrives with the skins work; until then the default look stays.
void attachSkin(const std::string&) {}

}  // namespace quorvel
