#pragma once

#include "FeedbackPort.h"
#include "FileList.h"

#include <string>

namespace quorvel {

// The commands that set the check marks of many entries at once, and the place for more of
// their kind. Each is one pass of tickEach: it walks the list once, in index order, and
// changes no entry's text or place.
class TickCommands {
public:
    TickCommands(FileList& list, FeedbackPort& feedback) : list_(list), feedback_(feedback) {}

    // 选择框1 "全选": every entry takes the box's state.
    void setAll(bool checked);
    // "查找": asks for a keyword; ticks the entries whose path holds it (exact bytes), unticks
    // the others and says how many it found. A cancelled or empty answer changes nothing.
    void find();

    // Gives each entry the tick that rule(path, ticked) returns; how many are ticked then.
    template <typename Rule>
    int tickEach(Rule rule) {
        int ticked = 0;
        const int n = list_.count();
        for (int i = 0; i < n; ++i) {
            const bool on = rule(list_.textAt(i), list_.isChecked(i));
            list_.setChecked(i, on);
            ticked += on ? 1 : 0;
        }
        return ticked;
    }

private:
    FileList& list_;
    FeedbackPort& feedback_;
};

}  // namespace quorvel
