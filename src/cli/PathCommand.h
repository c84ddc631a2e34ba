#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

// The words of a command whose own options are flags, each given at most once, and perhaps
// one "--to FOLDER", followed by its paths.
struct PathWords {
    std::vector<std::string_view> flags;   // those given, as written
    std::optional<std::string> folder;     // --to
    std::vector<std::string> paths;

    bool has(std::string_view flag) const;
};

// Reads argv by those rules; on a usage error says why with the command's usage and gives
// nothing (exit 2). A folder is required when takesFolder; paths are required unless a
// --files-from list was given.
std::optional<PathWords> parsePathWords(const char* command, int argc, char** argv,
                                        std::initializer_list<std::string_view> flags, bool takesFolder);

}  // namespace quorvel::cli
