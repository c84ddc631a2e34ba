#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel::cli {

// How this call writes its lines, set once from the options every command shares.
struct OutputStyle {
    // -z: every line on stdout ends with NUL and paths in it are written as they are.
    bool zero = false;
    // --files-from was given: no path at all is a list that came out empty, not a usage error.
    bool listGiven = false;
};
OutputStyle& outputStyle();

// path appended to line as a script can split it: a TAB or a newline inside it written as
// "\t" / "\n", nothing else changed. On stdout under -z it goes as it is.
void appendName(std::string& line, std::string_view path, std::FILE* to = stdout);
// A path as a line shows it: the same rule.
std::string shownName(std::string_view path, std::FILE* to = stdout);

// Writes line and its end: NUL on stdout under -z, else a newline. A progress line on the
// terminal is cleared first, so the two never mix. False when the line could not be written.
bool putLine(std::FILE* to, std::string line);

// The one progress line a long command keeps on the terminal.
class ProgressLine {
public:
    virtual ~ProgressLine() = default;
    // Takes the line off the terminal; the next step draws it again.
    virtual void clearForOutput() = 0;
};
// The line that putLine clears; nullptr when none is shown.
void setActiveProgress(ProgressLine* line);

}  // namespace quorvel::cli
