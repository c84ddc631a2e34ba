#include "BatchFeedback.h"
#include "Commands.h"
#include "Output.h"
#include "PathCommand.h"
#include "TerminalDesktop.h"

#include "FailureReasons.h"
#include "FileList.h"
#include "History.h"
#include "Maintenance.h"
#include "PosixFileSystem.h"
#include "RunTracker.h"
#include "SelectionControls.h"
#include "TrashSurvey.h"
#include "UnsettledFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace quorvel::cli {

namespace {

constexpr const char* kTrashed = "已放入回收站";
constexpr const char* kRemovedForGood = "已永久删除";

// The window's question "delete them for good?" is answered by --permanent.
class DeleteFeedback : public BatchFeedback {
public:
    DeleteFeedback(RunTracker& runs, bool permanent)
        : BatchFeedback(progressOnTerminal(), runs, "正在删除…"), permanent_(permanent) {}
    bool askYesNo(const std::string&, const std::string&) override { return permanent_; }

private:
    bool permanent_;
};

// No commands to enable or hint to show.
class NoSelection : public SelectionControls {
public:
    void setCommandEnabled(SelectionMember, bool) override {}
    void setDropHintVisible(bool) override {}
    void setSelectAllChecked(bool) override {}
};

bool written() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

void putResult(const std::string& path, const char* what) {
    std::string line;
    appendName(line, path);
    (void)putLine(stdout, line.append("\t").append(what));
}

void putFailed(const std::string& path, int error) {
    putLine(stderr, shownName(path, stderr) + ": " + describeFailure(error));
}

// What a delete would do with each file: the trash takes files (never folders) on volumes
// whose trash is usable; elsewhere a file goes for good only with --permanent.
int dryRun(FileSystem& files, DesktopPort& desktop, const FileList& list, bool permanent) {
    TrashSurvey survey(files, desktop);
    (void)survey.countTicked(list);
    bool failed = false;
    for (int i = 0; i < list.count(); ++i) {
        const std::string& path = list.textAt(i);
        FileStatus status;
        int error = files.heldBack(path);
        if (error == 0) error = files.linkStatus(path, status);
        if (error == 0 && status.kind == FileStatus::Kind::Folder) error = EISDIR;
        const bool forGood = error == 0 && survey.counted(path);
        if (forGood && !permanent) error = kNoTrash;
        if (error != 0) {
            putFailed(path, error);
            failed = true;
            continue;
        }
        putResult(path, forGood ? kRemovedForGood : kTrashed);
    }
    return failed || !written() ? 1 : 0;
}

}  // namespace

// "quorvel-cli delete FILE...": the window's 删除选中文件, to the trash; a file whose volume
// has no usable trash fails unless --permanent. One "PATH<TAB>what was done" line per file
// done, "PATH: reason" on stderr per file that failed, then the closing text.
int runDelete(int argc, char** argv) {
    std::optional<PathWords> words = parsePathWords("delete", argc, argv, {"--permanent", "--dry-run"}, false);
    if (!words) return 2;
    const bool dry = words->has("--dry-run");
    const bool permanent = words->has("--permanent");
    installStopHandler();
    (void)settleFirst("delete", dry);
    PosixFileSystem posix;
    UnsettledFileSystem files(posix);
    TerminalDesktop desktop;
    const std::vector<std::string>& paths = words->paths;
    FileList list;
    for (const std::string& path : paths) {
        list.append(path);
        list.setChecked(list.count() - 1, true);
    }
    if (dry) return dryRun(files, desktop, list, permanent);

    std::unordered_set<std::string> trashed;
    desktop.onTrashed = [&trashed](const std::string& path) { trashed.insert(path); };
    RunTracker runs;
    DeleteFeedback feedback(runs, permanent);
    // The delete goes from the last file to the first; the one in hand once done are counted.
    feedback.nameAt = [&paths](int done) {
        const int n = static_cast<int>(paths.size());
        return n == 0 ? std::string() : paths[static_cast<std::size_t>(std::clamp(n - std::max(done, 1), 0, n - 1))];
    };
    NoSelection selection;
    Maintenance maintenance(list, feedback, selection, files, desktop, runs);
    History history;
    history.onCannotRecord = [](const std::string& text) { putLine(stderr, "quorvel-cli delete: " + text); };
    maintenance.recordInto(&history);
    maintenance.deleteChecked();
    feedback.hideProgress();

    // The entries left are those that failed or were not reached; the others went.
    const std::vector<FileFailure>& failures = feedback.failures.failures;
    std::size_t nextFailure = 0;
    int kept = 0;
    for (const std::string& path : paths) {
        if (kept < list.count() && list.textAt(kept) == path) {
            ++kept;
            if (nextFailure < failures.size() && failures[nextFailure].path == path)
                putFailed(path, failures[nextFailure++].error);
            continue;
        }
        putResult(path, trashed.contains(path) ? kTrashed : kRemovedForGood);
    }
    (void)putLine(stdout, feedback.status);
    const bool stopped = runs.closeRequested();
    if (stopped) putLine(stderr, "quorvel-cli delete: interrupted; the remaining files were left as they are");
    return failures.empty() && !stopped && written() ? 0 : 1;
}

}  // namespace quorvel::cli
