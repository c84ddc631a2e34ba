#pragma once

#include "SelectionControls.h"

#include <string>
#include <vector>

namespace quorvel::test {

// Records the group's switches ("0+" enables member 0, "hint shown", "selectAll off").
struct RecordingSelection : SelectionControls {
    std::vector<std::string> calls;
    void setCommandEnabled(SelectionMember m, bool enabled) override {
        calls.push_back(std::to_string(static_cast<int>(m)) + (enabled ? "+" : "-"));
    }
    void setDropHintVisible(bool visible) override { calls.push_back(visible ? "hint shown" : "hint hidden"); }
    void setSelectAllChecked(bool checked) override { calls.push_back(checked ? "selectAll on" : "selectAll off"); }
};

// What enabling (or disabling) the whole group records: each member in kSelectionOrder, the
// drop hint going the other way.
inline std::vector<std::string> groupSwitched(bool enabled) {
    RecordingSelection group;
    for (SelectionMember member : kSelectionOrder) {
        if (member == SelectionMember::DropHint)
            group.setDropHintVisible(!enabled);
        else
            group.setCommandEnabled(member, enabled);
    }
    return group.calls;
}

}  // namespace quorvel::test
