#pragma once

#include "TempDir.h"

#include <filesystem>
#include <map>
#include <string>

namespace quorvel::test {

// Every file and folder below root by its path relative to root, with a file's bytes.
inline std::map<std::string, std::string> folderContents(const std::string& root) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        contents[entry.path().lexically_relative(root).string()] =
            entry.is_regular_file() ? readFile(entry.path().string()) : "<folder>";
    return contents;
}

}  // namespace quorvel::test
