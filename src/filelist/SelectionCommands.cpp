/*
 * One loop gives every member of kSelectionOrder the same enabled state, except the drop hint,
 * which is shown exactly when the commands are disabled.
 */
#include "SelectionCommands.h"

namespace quorvel {

namespace {
void setGroup(SelectionControls& controls, bool enabled) {
    for (SelectionMember member : kSelectionOrder) {
        if (member == SelectionMember::DropHint)
            controls.setDropHintVisible(!enabled);
        else
            controls.setCommandEnabled(member, enabled);
    }
}
}  // namespace

void enableSelectionCommands(SelectionControls& controls) { setGroup(controls, true); }
void disableSelectionCommands(SelectionControls& controls) { setGroup(controls, false); }

}  // namespace quorvel
