/*
 * Runs the rename command. It parses the arguments into a Request, settles interrupted insertions,
 * and checks that the destination folder can take files. It then passes the operands as a fully
 * checked FileList to RenameMp3Files, which reports each file through onEntry. RunTracker and
 * BatchFeedback follow the batch, and History records it. The exit status is 2 for usage or folder
 * errors; otherwise it is 1 when a file failed, the run was interrupted or stdout lost a line, and
 * 0 when none of these happened.
 */
#include "Commands.h"
#include "LegacyOption.h"
#include "BatchFeedback.h"
#include "Output.h"

#include "FeedbackPort.h"
#include "FailureReasons.h"
#include "FileFailure.h"
#include "FileList.h"
#include "History.h"
#include "Mp3Rename.h"
#include "PosixFileSystem.h"
#include "RunTracker.h"
#include "UnsettledFileSystem.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

namespace {

// Everything the arguments decide; files keeps the operands in the order they were given.
struct Request {
    std::string folder;
    bool dryRun = false;
    RenameChoices choices;
    charset::LegacyCodePage legacy = charset::kDefaultLegacyCodePage;
    std::vector<std::string> files;
};

int usageError(const std::string& why) {
    std::fprintf(stderr, "quorvel-cli rename: %s\n", why.c_str());
    printUsage("rename");
    return 2;
}

// Returns the request, or nullopt with exitStatus set to 2 after the usage text has been printed.
// Arguments are read left to right and the first error ends the parse.
std::optional<Request> parse(int argc, char** argv, int& exitStatus) {
    Request request;
    std::optional<std::string> folder;
    bool operandsOnly = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string error;
        // After "--", and for any word that is shorter than two characters or lacks a leading '-',
        // the word is a file, so a lone "-" is taken as a file name.
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            request.files.emplace_back(arg);
        } else if (arg == "--") {
            operandsOnly = true;
        } else if (arg == "--dry-run") {
            request.dryRun = true;
        } else if (arg == "--replace-forbidden") {
            request.choices.replaceForbidden = true;
        } else if (arg == "--no-lyrics") {
            request.choices.lyrics = false;
        } else if (takeLegacyEncoding(argc, argv, i, request.legacy, error)) {
            if (!error.empty()) {
                exitStatus = usageError(error);
                return std::nullopt;
            }
        } else if (arg == "--to" || arg.starts_with("--to=")) {
            if (folder) {
                exitStatus = usageError("--to given twice");
                return std::nullopt;
            }
            // The separate-word form needs a following argument. "--to=" with nothing after it
            // gets through here and is refused below as an empty folder.
            if (arg == "--to" && i + 1 >= argc) {
                exitStatus = usageError("option --to needs a folder");
                return std::nullopt;
            }
            // substr(5) drops the five characters of "--to=", so "--to=/music" gives "/music".
            folder = arg == "--to" ? std::string(argv[++i]) : std::string(arg.substr(5));
        } else {
            exitStatus = usageError("unknown option '" + std::string(arg) + "'");
            return std::nullopt;
        }
    }
    if (!folder || folder->empty()) {
        exitStatus = usageError("give the folder with --to");
        return std::nullopt;
    }
    // No operands is allowed only when outputStyle().listGiven is set.
    if (request.files.empty() && !outputStyle().listGiven) {
        exitStatus = usageError("no file given");
        return std::nullopt;
    }
    request.folder = std::move(*folder);
    return request;
}

// Why no file can go into folder, said once for the whole run.
std::string folderProblem(int error) {
    // A missing folder and a path that is not a folder get their own wording; every other errno
    // goes through describeFailure.
    if (error == ENOENT) return "文件夹不存在";
    if (error == ENOTDIR) return "不是文件夹";
    return describeFailure(error);
}

}  // namespace

// Per file "OLD<TAB>NEW" on stdout or "OLD: reason" on stderr, then the closing text; a lyric
// file that goes with its song has a line of its own after the song's. A dry run prints the
// same for what a real run would do, and moves nothing.
int runRename(int argc, char** argv) {
    int exitStatus = 0;
    std::optional<Request> request = parse(argc, argv, exitStatus);
    if (!request) return exitStatus;
    (void)settleFirst("rename", request->dryRun);
    PosixFileSystem posix;
    UnsettledFileSystem files(posix);
    // A folder that cannot take files ends the run with 2 before any file is touched, so no file
    // gets its own error for it.
    if (const int error = folderWritable(files, request->folder); error != 0) {
        putLine(stderr, "quorvel-cli rename: " + shownName(request->folder, stderr) + ": " + folderProblem(error));
        return 2;
    }

    // Every operand is appended and checked so the batch acts on all of them; count() - 1 is the
    // index of the file just appended.
    FileList list;
    for (std::string& file : request->files) {
        list.append(std::move(file));
        list.setChecked(list.count() - 1, true);
    }
    installStopHandler();
    RunTracker tracker;
    BatchFeedback feedback(progressOnTerminal(), tracker, "正在更名…");
    RenameMp3Files rename(list, feedback, files, tracker);
    rename.setDryRun(request->dryRun);
    rename.setChoices(request->choices);
    // The code page is captured by value, so the callback returns the parsed choice however often
    // it is called.
    rename.legacyCodePage = [page = request->legacy] { return page; };
    History history;
    // A batch that cannot be recorded is only reported on stderr; it does not change the exit
    // status.
    history.onCannotRecord = [](const std::string& text) { putLine(stderr, "quorvel-cli rename: " + text); };
    rename.recordInto(&history);
    std::string line;
    // line is reused across calls to keep its buffer, and feedback.name gets the source before
    // anything is printed. On stderr the name is formatted for stderr, just as the stdout line
    // formats names for stdout.
    rename.onEntry = [&line, &feedback](const RenameOutcome& outcome) {
        feedback.name(outcome.source);
        line.clear();
        if (outcome.error == 0) {
            appendName(line, outcome.source);
            line += '\t';
            appendName(line, outcome.target);
            (void)putLine(stdout, line);
        } else {
            appendName(line, outcome.source, stderr);
            (void)putLine(stderr, line.append(": ").append(describeFailure(outcome.error)));
        }
    };
    rename.run(request->folder);

    feedback.hideProgress();
    (void)putLine(stdout, feedback.status);
    // A lost line (a full disk, a closed pipe) must not pass for a complete record of the moves.
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    // The interrupt notice goes to stderr after the closing text.
    if (tracker.closeRequested())
        putLine(stderr, "quorvel-cli rename: interrupted; the remaining files were left where they are");
    // Exit 1 covers failed files, an interrupt and a lost stdout line alike, because 2 is already
    // used for argument and folder errors.
    return rename.lastFailed() == 0 && !tracker.closeRequested() && written ? 0 : 1;
}

}  // namespace quorvel::cli
