#pragma once

#include "BatchFailures.h"
#include "DesktopPort.h"
#include "FeedbackPort.h"

#include <string>
#include <vector>

namespace quorvel {

// One line of a batch's failed files as the user reads it.
struct FailureLine {
    std::string path;    // as feedback shows paths
    std::string reason;
    bool warning = false;  // done, with a remark
};

inline constexpr const char* kWarningMark = "提醒（已完成）：";

// Every failed file with its reason, then every file done with a remark, whose reason
// carries the mark.
std::vector<FailureLine> failureLines(const BatchFailures& batch, FeedbackPort& feedback);

// The lines as text for the clipboard: path, a tab and the reason, each line ended by "\n".
std::string failureListText(const std::vector<FailureLine>& lines);

// What "复制列表" puts on the clipboard: the text above, and the files' paths as a
// text/uri-list, so that a paste gets every name back byte for byte.
ClipboardContent failureClipboard(const BatchFailures& batch, FeedbackPort& feedback);

// The paths of the failed files (not of those done with a remark), as stored.
std::vector<std::string> failedPaths(const BatchFailures& batch);

}  // namespace quorvel
