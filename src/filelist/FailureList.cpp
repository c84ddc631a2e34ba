/*
 * Renders a batch's failures and warnings for display and for the clipboard, listing failures
 * before warnings so the text lines and the uri-list entries come in the same order.
 */
#include "FailureList.h"

#include "ClipboardList.h"
#include "FailureReasons.h"
#include "WorkingFolder.h"

namespace quorvel {

std::vector<FailureLine> failureLines(const BatchFailures& batch, FeedbackPort& feedback) {
    std::vector<FailureLine> lines;
    lines.reserve(batch.failures.size() + batch.warnings.size());
    for (const FileFailure& f : batch.failures)
        lines.push_back({feedback.displayPath(f.path), describeFailure(f.error), false});
    for (const FileFailure& w : batch.warnings)
        lines.push_back({feedback.displayPath(w.path), kWarningMark + describeFailure(w.error), true});
    return lines;
}

std::string failureListText(const std::vector<FailureLine>& lines) {
    std::size_t length = 0;
    // The 2 covers the tab and newline added to each line.
    for (const FailureLine& l : lines) length += l.path.size() + l.reason.size() + 2;
    std::string text;
    text.reserve(length);
    for (const FailureLine& l : lines) text.append(l.path).append("\t").append(l.reason).append("\n");
    return text;
}

ClipboardContent failureClipboard(const BatchFailures& batch, FeedbackPort& feedback) {
    ClipboardContent content;
    content.text = failureListText(failureLines(batch, feedback));
    std::string& uris = content.uriList.emplace();
    // Read once; relative stored paths are resolved against it when written as file addresses.
    const std::string cwd = workingFolder();
    for (const auto* files : {&batch.failures, &batch.warnings})
        for (const FileFailure& f : *files) appendFileUri(uris, f.path, cwd);
    return content;
}

std::vector<std::string> failedPaths(const BatchFailures& batch) {
    std::vector<std::string> paths;
    // Warnings are left out, as they name files that were done.
    paths.reserve(batch.failures.size());
    for (const FileFailure& f : batch.failures) paths.push_back(f.path);
    return paths;
}

}  // namespace quorvel
