#pragma once

#include "SelectionControls.h"

namespace quorvel {

// Enable or disable the whole group together, the drop hint moving the other way.
// Both set every member unconditionally and never read the list.
void enableSelectionCommands(SelectionControls& controls);
void disableSelectionCommands(SelectionControls& controls);

}  // namespace quorvel
