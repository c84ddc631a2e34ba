/*
 * Implements the copy and move commands and the shared parsePathWords parser. runTransfer first
 * checks the destination folder. A dry run then predicts each file from the file system alone. A
 * real run passes the sources as a checked FileList through Transfer, with a FolderFeedback that
 * answers the folder question with the --to folder. Per-file lines are printed after the batch, by
 * matching the feedback's count and failure list against the sources in order.
 */
#include "BatchFeedback.h"
#include "Commands.h"
#include "Output.h"
#include "PathCommand.h"

#include "FailureReasons.h"
#include "FileList.h"
#include "History.h"
#include "Mp3Rename.h"
#include "PosixFileSystem.h"
#include "RunTracker.h"
#include "Transfer.h"
#include "UnsettledFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace quorvel::cli {

namespace {

// The folder of --to is what the window's folder dialog would answer.
class FolderFeedback : public BatchFeedback {
public:
    // doing is the progress text; folder is the answer to every folder question.
    FolderFeedback(RunTracker& runs, std::string doing, std::string folder)
        : BatchFeedback(progressOnTerminal(), runs, std::move(doing)), folder_(std::move(folder)) {}
    // Both prompt texts are ignored, and the answer is always the --to folder.
    std::string browseFolder(const std::string&, const std::string&) override { return folder_; }

private:
    std::string folder_;
};

// Why no file can go into folder, said once for the whole run.
std::string folderProblem(int error) {
    if (error == ENOENT) return "文件夹不存在";
    if (error == ENOTDIR) return "不是文件夹";
    return describeFailure(error);
}

// True only when stdout flushed and carries no error flag; a false result turns the exit status to
// 1.
bool written() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

void putDone(const std::string& source, const std::string& target) {
    std::string line;
    appendName(line, source);
    line += '\t';
    appendName(line, target);
    (void)putLine(stdout, line);
}

void putFailed(const std::string& path, int error) {
    putLine(stderr, shownName(path, stderr) + ": " + describeFailure(error));
}

// What a run would do, file by file, by the rules the copy and the move follow: the file must
// be there, not a folder, not held back, and its name must be free in the folder (also of the
// files before it in this run).
int dryRun(FileSystem& files, const std::string& folder, const std::vector<std::string>& sources) {
    std::unordered_set<std::string> taken;
    bool failed = false;
    for (const std::string& source : sources) {
        // The target is built the same way the real run's done lines build it: the folder with a
        // trailing slash, followed by the source's file name.
        const std::string target = withTrailingSlash(folder) + fileNameOf(source);
        FileStatus status;
        // The checks run in order and the first error wins: held back, then missing, then a
        // folder, then a name clash.
        int error = files.heldBack(source);
        if (error == 0) error = files.linkStatus(source, status);
        if (error == 0 && status.kind == FileStatus::Kind::Folder) error = EISDIR;
        // Two sources with the same file name: the first is shown as done, and the second fails
        // with EEXIST because taken already holds that target.
        if (error == 0 && (taken.contains(target) || files.linkStatus(target, status) == 0)) error = EEXIST;
        if (error != 0) {
            putFailed(source, error);
            failed = true;
            continue;
        }
        // Only passing sources take their target, so a failed source leaves its name free for
        // later ones.
        taken.insert(target);
        putDone(source, target);
    }
    return failed || !written() ? 1 : 0;
}

// "quorvel-cli copy|move --to FOLDER FILE...": the window's 复制到 / 移动到 with FOLDER
// chosen; one "SOURCE<TAB>TARGET" line per file done, "SOURCE: reason" on stderr per file that
// failed, then the closing text.
int runTransfer(const char* command, bool move, int argc, char** argv) {
    // --dry-run is the only flag accepted, and --to is required.
    std::optional<PathWords> words = parsePathWords(command, argc, argv, {"--dry-run"}, true);
    if (!words) return 2;
    const bool dry = words->has("--dry-run");
    const std::string& folder = *words->folder;
    installStopHandler();
    (void)settleFirst(command, dry);
    PosixFileSystem posix;
    UnsettledFileSystem files(posix);
    if (const int error = folderWritable(files, folder); error != 0) {
        putLine(stderr, std::string("quorvel-cli ") + command + ": " + shownName(folder, stderr) + ": " +
                            folderProblem(error));
        return 2;
    }
    const std::vector<std::string>& sources = words->paths;
    // A dry run returns before any FileList, History or Transfer is made, so nothing is recorded.
    if (dry) return dryRun(files, folder, sources);

    FileList list;
    for (const std::string& source : sources) {
        list.append(source);
        list.setChecked(list.count() - 1, true);
    }
    RunTracker runs;
    FolderFeedback feedback(runs, move ? "正在移动…" : "正在复制…", folder);
    // Names the file for a done count, clamped to the last source so a count past the end still
    // names one; with no sources the name is empty.
    feedback.nameAt = [&sources](int done) {
        return sources.empty() ? std::string() : sources[std::min<std::size_t>(done, sources.size() - 1)];
    };
    Transfer transfer(list, feedback, files, runs);
    History history;
    history.onCannotRecord = [command](const std::string& text) {
        putLine(stderr, std::string("quorvel-cli ") + command + ": " + text);
    };
    transfer.recordInto(&history);
    move ? transfer.moveChecked() : transfer.copyChecked();
    feedback.hideProgress();

    // The batch visits the files in their order, counting each: those counted were done or
    // failed, in the order of the failures.
    const std::vector<FileFailure>& failures = feedback.failures.failures;
    // Failures are matched by walking both lists in order. A source equal to the next failure's
    // path is printed as failed and advances nextFailure; every other visited source is printed as
    // done. Example: sources a, b, c with failures [b] and a count of 3 print a done, b failed, c
    // done.
    std::size_t nextFailure = 0;
    // Only the first counted() sources were visited, so an interrupted run prints nothing for the
    // rest; the min keeps a larger count within sources.
    const std::size_t visited = std::min<std::size_t>(static_cast<std::size_t>(feedback.counted()), sources.size());
    for (std::size_t i = 0; i < visited; ++i) {
        if (nextFailure < failures.size() && failures[nextFailure].path == sources[i]) {
            putFailed(sources[i], failures[nextFailure++].error);
            continue;
        }
        // The done line's target is rebuilt from the folder and the file name, not read back from
        // Transfer.
        putDone(sources[i], withTrailingSlash(folder) + fileNameOf(sources[i]));
    }
    (void)putLine(stdout, feedback.status);
    const bool stopped = runs.closeRequested();
    if (stopped)
        putLine(stderr, std::string("quorvel-cli ") + command + ": interrupted; the remaining files were left as they are");
    // Failed files are judged by the failure list the feedback collected.
    return failures.empty() && !stopped && written() ? 0 : 1;
}

}  // namespace

bool PathWords::has(std::string_view flag) const { return std::find(flags.begin(), flags.end(), flag) != flags.end(); }

// Words not starting with '-', words after "--", and a lone "-" become paths. Each option must be
// one of flags and may appear at most once, and --to is accepted only when takesFolder is set.
// Errors print the usage and return nullopt, which callers turn into exit 2.
std::optional<PathWords> parsePathWords(const char* command, int argc, char** argv,
                                        std::initializer_list<std::string_view> flags, bool takesFolder) {
    const auto usageError = [command](const std::string& why) -> std::optional<PathWords> {
        putLine(stderr, std::string("quorvel-cli ") + command + ": " + why);
        printUsage(command);
        return std::nullopt;
    };
    PathWords words;
    bool operandsOnly = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            words.paths.emplace_back(arg);
        } else if (arg == "--") {
            operandsOnly = true;
        } else if (takesFolder && (arg == "--to" || arg.starts_with("--to="))) {
            if (words.folder) return usageError("--to given twice");
            if (arg == "--to" && i + 1 >= argc) return usageError("option --to needs a folder");
            words.folder = arg == "--to" ? std::string(argv[++i]) : std::string(arg.substr(5));
        } else if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
            if (words.has(arg)) return usageError(std::string(arg) + " given twice");
            // Stores the view from flags rather than arg, so the entry refers to the caller's flag
            // text and not to argv.
            words.flags.push_back(*std::find(flags.begin(), flags.end(), arg));
        } else {
            return usageError("unknown option '" + shownName(arg, stderr) + "'");
        }
    }
    // --to with an empty value is refused here, just as a missing --to is.
    if (takesFolder && (!words.folder || words.folder->empty())) return usageError("give the folder with --to");
    if (words.paths.empty() && !outputStyle().listGiven) return usageError("no file given");
    return words;
}

// copy and move differ only in the move flag and the command name used in messages.
int runCopy(int argc, char** argv) { return runTransfer("copy", false, argc, argv); }
int runMove(int argc, char** argv) { return runTransfer("move", true, argc, argv); }

}  // namespace quorvel::cli
