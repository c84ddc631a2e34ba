#pragma once

// What the front ends (the window and every terminal command) tell the user after settling
// at start, and how they name the entries kept for the user.

#include "Recovery.h"

#include <functional>
#include <string>

namespace quorvel {

// The text for the user, empty when nothing needs telling. Its first line names an unsafe
// state folder when there is one. shown turns a path into the form the user reads (the window
// decodes names in the legacy code page); without it paths are given as they are.
std::string recoveryMessage(const RecoveryReport& report,
                            const std::function<std::string(const std::string&)>& shown = {});

// One line: the state folder is not the user's alone, so nothing was settled and nothing
// will be journalled.
std::string unsafeFolderText(const std::string& folder);

// The report listed entries that stay in the folder for the user (left alone or not
// applicable now): the front end may offer to forget them.
bool reportKeepsEntries(const RecoveryReport& report);
// The question the window asks under the report, and its title.
inline constexpr const char* kForgetQuestion = "要删除这些保留的恢复记录吗？删除后不再提示，文件保持现状。";
inline constexpr const char* kRecoveryTitle = "恢复上次的加入";

// How `quorvel-cli recovery` describes a kept entry.
const char* keptEntryText(KeptEntry::Kind kind);

}  // namespace quorvel
