#pragma once

#include "Commands.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvel::cli {

// One call of a command with the options every command shares taken out: what its own parser
// reads.
struct Invocation {
    // Its own options in the order given (each with its value), then "--" and the paths: those
    // given and those of each --files-from list, in the order given.
    std::vector<std::string> words;
    // -h or --help was given: the command's help is all it prints.
    bool help = false;
};

// The words after the command word. Sets outputStyle() from them. On a usage error or a list
// that cannot be read, says why on stderr with the command's usage and gives nothing (exit 2).
std::optional<Invocation> prepareInvocation(const Command& command, int argc, char** argv);

// The paths of a --files-from list: "-" is standard input; a regular file, a pipe, a socket or
// a terminal; separated by newlines, or by NUL when nulSeparated. Each is kept byte for byte;
// empty ones are skipped. False with why set when the list cannot be read or is not a list of
// paths (a NUL without -0, a path longer than the system takes).
[[nodiscard]] bool readPathList(const std::string& name, bool nulSeparated, std::vector<std::string>& paths,
                                std::string& why);

}  // namespace quorvel::cli
