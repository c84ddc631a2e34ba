/*
 * Settles insertions left interrupted by an earlier run before a command does its own work.
 * Whatever recovery has to say goes to stderr under the command's name, and the report is returned
 * to the caller.
 */
#include "Commands.h"

#include "Recovery.h"
#include "RecoveryText.h"

#include <cstdio>
#include <string>

namespace quorvel::cli {

RecoveryReport settleFirst(const char* command, bool dryRun) {
    RecoveryReport report = recoverInterruptedInsertions();
    const std::string told = recoveryMessage(report);
    if (!told.empty()) std::fprintf(stderr, "quorvel-cli %s: %s\n", command, told.c_str());
    // Settling counts as a change when any insertion was finished or undone; a dry run mentions
    // this because it otherwise promises to change nothing.
    const bool changed = !report.finished.empty() || !report.undone.empty();
    if (dryRun && changed)
        std::fprintf(stderr, "quorvel-cli %s: --dry-run: interrupted insertions were settled first; nothing else is changed\n",
                     command);
    return report;
}

}  // namespace quorvel::cli
