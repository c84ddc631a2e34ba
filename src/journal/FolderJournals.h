#pragma once

// The journal files of the state folder as the settling, the kept entries and the check for
// unsettled files all read them.

#include <string>

namespace quorvel {

class StateFolder;

namespace journal {

// The file an entry names, for a kept journal read back; the journal's own path when it
// cannot be read.
std::string entryPathOf(const StateFolder& folder, const std::string& name);

}  // namespace journal
}  // namespace quorvel
