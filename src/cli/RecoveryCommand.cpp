/*
 * Runs the recovery command. After settling any half-done run, it lists the kept entries of the
 * state folder or, with --forget, drops those of one path. --forget is its only option and may be
 * given once.
 */
#include "Commands.h"

#include "Output.h"
#include "Recovery.h"
#include "RecoveryText.h"
#include "StateFolder.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel::cli {

namespace {

int usageError(const std::string& why) {
    std::fprintf(stderr, "quorvel-cli recovery: %s\n", why.c_str());
    printUsage("recovery");
    return 2;
}

}  // namespace

// The entries kept in the state folder, one "PATH<TAB>what" line each; with --forget PATH
// drops the entries for that file (or that kept journal) instead.
int runRecovery(int argc, char** argv) {
    const char* forget = nullptr;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Any other word is a usage error, and so is a second --forget.
        if (arg == "--forget" && i + 1 < argc && forget == nullptr) {
            forget = argv[++i];
        } else if (arg.starts_with("--forget=") && forget == nullptr) {
            forget = argv[i] + 9;
        } else {
            return usageError(arg == "--forget" ? "option --forget needs a path" : "unexpected '" + std::string(arg) + "'");
        }
    }
    // An empty path, as from "--forget=", is refused before anything is touched.
    if (forget != nullptr && *forget == '\0') return usageError("option --forget needs a path");
    const RecoveryReport report = settleFirst("recovery", false);
    // A state folder error ends the command with exit 1 before any entry is read.
    if (report.folderError != 0) return 1;
    const std::string folder = journalFolder();
    if (forget != nullptr) {
        const int dropped = forgetKeptEntries(folder, forget);
        // Forgetting a path that has no entry gives exit 1.
        if (dropped == 0) {
            putLine(stderr, "quorvel-cli recovery: no kept entry for '" + shownName(forget, stderr) + "'");
            return 1;
        }
        putLine(stdout, "已删除恢复记录：" + shownName(forget));
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::string line;
    for (const KeptEntry& entry : keptEntries(folder)) {
        // One buffer is reused for every line. Each write's result is ignored; the final flush and
        // error check decide the exit status.
        line.clear();
        appendName(line, entry.path);
        line.append("\t").append(keptEntryText(entry.kind));
        (void)putLine(stdout, line);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace quorvel::cli
