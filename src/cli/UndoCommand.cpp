/*
 * Implements the history and undo commands over the stored History. history lists the kept batches
 * and the space their before-images take. undo runs UndoLast, with a TerminalDesktop giving it the
 * trash, and prints one line per file reported through onEntry. Both commands settle interrupted
 * insertions first, and both return 1 when stdout could not be written.
 */
#include "BatchFeedback.h"
#include "Commands.h"

#include "FailureReasons.h"
#include "Output.h"
#include "FileFailure.h"
#include "FileList.h"
#include "History.h"
#include "PosixFileSystem.h"
#include "RunTracker.h"
#include "TerminalDesktop.h"
#include "Undo.h"
#include "UnsettledFileSystem.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel::cli {

namespace {

int usageError(const char* command, const std::string& why) {
    std::fprintf(stderr, "quorvel-cli %s: %s\n", command, why.c_str());
    printUsage(command);
    return 2;
}

bool written() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }


}  // namespace

// The batches the history keeps, newest first: "WHEN<TAB>COMMAND<TAB>N个文件<TAB>STATE".
int runHistory(int argc, char** argv) {
    // history takes no arguments; the first one given is named in the error.
    if (argc > 0) return usageError("history", "unexpected '" + std::string(argv[0]) + "'");
    (void)settleFirst("history", false);
    History history;
    const HistoryListing listing = history.list();
    for (const std::string& line : listing.notices) std::fprintf(stderr, "quorvel-cli history: %s\n", line.c_str());
    // A missing history folder just means there are no batches yet. Any other folder error ends
    // with 1, after the notices have been printed.
    if (listing.folderError != 0 && listing.folderError != ENOENT) {
        std::fprintf(stderr, "quorvel-cli history: %s: %s\n", history.folder().c_str(),
                     describeFailure(listing.folderError).c_str());
        return 1;
    }
    std::string line;
    for (const BatchSummary& batch : listing.batches) {
        // The fields are tab-separated: time, kind, grouped file count with its suffix, and state.
        line.assign(batchTimeText(batch.started)).append("\t").append(batchKindText(batch.kind)).append("\t");
        line.append(groupedCount(batch.files)).append("个文件\t").append(batchStateText(batch));
        (void)putLine(stdout, line);
    }
    (void)putLine(stdout, beforeImageLine(listing.beforeImageBytes, listing.cap.bytes));
    return written() ? 0 : 1;
}

// Takes back the newest batch not yet undone: per file "PATH<TAB>what was done" on stdout or
// "PATH: reason" on stderr, then the closing text. A dry run says the same and changes nothing.
int runUndo(int argc, char** argv) {
    bool dryRun = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // --dry-run may appear once; a second one, or any other word, is a usage error.
        if (arg == "--dry-run" && !dryRun)
            dryRun = true;
        else
            return usageError("undo", "unexpected '" + std::string(arg) + "'");
    }
    installStopHandler();
    (void)settleFirst("undo", dryRun);

    FileList list;
    RunTracker runs;
    BatchFeedback feedback(progressOnTerminal(), runs, "正在撤销…");
    PosixFileSystem posix;
    UnsettledFileSystem files(posix);
    TerminalDesktop desktop;
    History history;
    // The FileList is passed empty, and the same History is shared with onEntry for its kinds.
    UndoLast undo(list, feedback, files, desktop, runs, history);
    std::string line;
    undo.onNotice = [](const std::string& text) { putLine(stderr, "quorvel-cli undo: " + text); };
    undo.onEntry = [&line, &history, &feedback](const UndoOutcome& outcome) {
        feedback.name(outcome.path);
        // A warning is printed on stderr and still gets its stdout line; any other error stops at
        // stderr.
        if (outcome.error != 0) {
            putLine(stderr, shownName(outcome.path, stderr) + ": " + describeFailure(outcome.error));
            if (!isWarning(outcome.error)) return;
        }
        line.clear();
        appendName(line, outcome.path);
        line += '\t';
        // A moved file's line ends with where it went back to: a path too.
        const std::string what = undoneText(outcome, history.kinds());
        // When undoneText is the target path itself, it goes through appendName like any other
        // path; otherwise it is appended as plain text.
        if (!outcome.target.empty() && what == outcome.target)
            appendName(line, what);
        else
            line += what;
        (void)putLine(stdout, line);
    };
    undo.run(dryRun);
    // When there is nothing to undo, the status goes to stderr instead of stdout and the exit
    // status is 1.
    if (undo.lastFoundNothing()) {
        feedback.hideProgress();
        putLine(stderr, "quorvel-cli undo: " + feedback.status);
        return 1;
    }
    feedback.hideProgress();
    (void)putLine(stdout, feedback.status);
    if (runs.closeRequested())
        std::fputs("quorvel-cli undo: interrupted; the next undo goes on with the remaining files\n", stderr);
    // Exit 1 covers failed files, an interrupt and lost output alike.
    return undo.lastFailed() == 0 && !runs.closeRequested() && written() ? 0 : 1;
}

}  // namespace quorvel::cli
