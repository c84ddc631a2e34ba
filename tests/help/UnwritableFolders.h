#pragma once

#include "OrdinaryUser.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel::test {

// A program folder where the companion cannot be written as a new file. Each test folder
// also holds "other" ("keep"), which must stay as it was.
struct UnwritableFolder {
    const char* name;
    // Prepares the test folder; returns the program folder to use.
    std::function<std::string(const TempDir&)> prepare;
    int error;                    // what writing the program there gives; 0: nowhere to write
    bool programThere = false;    // a program file stands in the way: started as it is
    bool asOrdinaryUser = false;  // root would write there
};

inline void PrintTo(const UnwritableFolder& c, std::ostream* out) { *out << c.name; }

inline std::string unwritableFolderName(const ::testing::TestParamInfo<UnwritableFolder>& info) {
    return info.param.name;
}

inline std::vector<UnwritableFolder> unwritableFolders() {
    return {
        {"ProgramFileThere",
         [](const TempDir& d) {
             writeFile(d / "推荐", "someone else's program");
             ::chmod((d / "推荐").c_str(), 0700);
             return d.path();
         },
         EEXIST, true},
        {"DanglingLinkThere",
         [](const TempDir& d) {
             EXPECT_EQ(::symlink("nowhere", (d / "推荐").c_str()), 0);
             return d.path();
         },
         EEXIST},
        {"FolderThere",
         [](const TempDir& d) {
             EXPECT_EQ(::mkdir((d / "推荐").c_str(), 0700), 0);
             return d.path();
         },
         EEXIST},
        {"FolderMissing", [](const TempDir& d) { return d / "gone"; }, ENOENT},
        {"FolderIsAFile", [](const TempDir& d) { return d / "other"; }, ENOTDIR},
        {"FolderUnknown", [](const TempDir&) { return std::string(); }, 0},
        {"ReadOnlyFolder",
         [](const TempDir& d) {
             EXPECT_EQ(::chmod(d.path().c_str(), 0555), 0);
             return d.path();
         },
         EACCES, false, true},
    };
}

// The rows with a folder to write into.
inline std::vector<UnwritableFolder> unwritableKnownFolders() {
    std::vector<UnwritableFolder> rows;
    for (UnwritableFolder& c : unwritableFolders())
        if (c.error != 0) rows.push_back(std::move(c));
    return rows;
}

// A test's step as the row's user: in this process, or in a child as an ordinary user.
// kFolderOutOfReach: the ordinary user could not even reach the folder, so proved nothing.
inline constexpr int kFolderOutOfReach = 200;
inline int runAsRowUser(const UnwritableFolder& c, const std::string& folder, const std::function<int()>& step) {
    if (!c.asOrdinaryUser) return step();
    return exitStatusAsOrdinaryUser([&] { return ::access(folder.c_str(), X_OK) == 0 ? step() : kFolderOutOfReach; });
}

}  // namespace quorvel::test
