/*
 * Keeps the shared output style and the active progress line, and writes each line so a script can
 * split it and a progress line never mixes with it.
 */
#include "Output.h"

namespace quorvel::cli {

namespace {
// Set by setActiveProgress. putLine reads it before every write.
ProgressLine* gProgress = nullptr;
}

// One style for the whole process, made on first use.
OutputStyle& outputStyle() {
    static OutputStyle style;
    return style;
}

void appendName(std::string& line, std::string_view path, std::FILE* to) {
    if (to == stdout && outputStyle().zero) {
        line.append(path);
        return;
    }
    for (const char c : path) {
        if (c == '\t')
            line += "\\t";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
}

std::string shownName(std::string_view path, std::FILE* to) {
    std::string shown;
    appendName(shown, path, to);
    return shown;
}

bool putLine(std::FILE* to, std::string line) {
    if (gProgress != nullptr) gProgress->clearForOutput();
    line += to == stdout && outputStyle().zero ? '\0' : '\n';
    return std::fwrite(line.data(), 1, line.size(), to) == line.size();
}

void setActiveProgress(ProgressLine* line) { gProgress = line; }

}  // namespace quorvel::cli
