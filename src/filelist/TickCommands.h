#pragma once

#include "FeedbackPort.h"
#include "FileList.h"

#include <string>
#include <vector>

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
    // "只选中这些文件": ticks the entries whose texts are among paths and unticks every other
    // one. A path named k times ticks at most k entries of that text, the first in list
    // order, so an entry appended later with the same text stays unticked while an earlier
    // one is there. The number ticked.
    int tickOnly(const std::vector<std::string>& paths);

    // Gives each entry the tick that rule(path, ticked) returns; how many are ticked then.
    template <typename Rule>
    int tickEach(Rule rule) {
        int ticked = 0;
        const int n = list_.count();
        for (int i = 0; i < n; ++i) {
            const bool was = list_.isChecked(i);
            const bool on = rule(list_.textAt(i), was);
            // Unchanged ticks are not written: a view follows every write.
            if (on != was) list_.setChecked(i, on);
            ticked += on ? 1 : 0;
        }
        return ticked;
    }

private:
    FileList& list_;
    FeedbackPort& feedback_;
};

}  // namespace quorvel
