/*
 * Commands that prune, delete, deduplicate, count, copy and open entries of the FileList,
 * reporting through FeedbackPort. The removing commands share removeTicked: it builds a BatchRun
 * and lets a prepare step decide whether to go on. It then walks the ticked entries from the end
 * and drops each one its dispose step answers with 0. deleteChecked adds a TrashSurvey count and a
 * trash-or-remove choice to that walk, and records each deletion in a HistoryBatch when recordInto
 * gave a History. The pruning commands end in disableWhenEmpty, while clear disables the group
 * itself.
 */
#include "Maintenance.h"

#include "BatchRun.h"
#include "ClipboardList.h"
#include "FailureReasons.h"
#include "FileFailure.h"
#include "SelectionCommands.h"
#include "TrashSurvey.h"
#include "WorkingFolder.h"

#include <string_view>
#include <unordered_set>

namespace quorvel {

namespace {
constexpr const char* kReady = "就绪。";
constexpr const char* kDeleteTitle = "删除文件";
constexpr const char* kNoTrashQuestion = " 个文件所在的磁盘没有回收站，无法放入回收站。\n要把这些文件永久删除吗？";
constexpr const char* kSomeFilesNoTrashQuestion = "有些文件所在的磁盘没有回收站，无法放入回收站。\n要把这些文件永久删除吗？";
}  // namespace

// Acts only on an empty list, so it never enables anything; it also clears the select-all box.
void Maintenance::disableWhenEmpty() {
    if (list_.count() != 0) return;
    disableSelectionCommands(selection_);
    selection_.setSelectAllChecked(false);
}

template <typename Prepare, typename Dispose, typename Closing>
void Maintenance::removeTicked(Closing closing, Prepare prepare, Dispose dispose) {
    BatchRun run(feedback_, tracker_);
    // prepare runs before the progress shows, so its questions come first; false returns with no
    // closing status and no disableWhenEmpty.
    if (!prepare(run)) return;
    const int n = list_.count();
    // The total is the checked count, not n, because only ticked entries call step.
    run.showProgress(list_.checkedCount());
    run.visitsInReverse();
    int removed = 0;
    // From the end, so removing an entry never moves one still to be visited.
    for (int i = n - 1; i >= 0; --i) {
        // A false pump ends the walk; unvisited entries stay, and the closing status still reports
        // the counts reached so far.
        if (!run.pump()) break;
        if (!list_.isChecked(i)) continue;
        run.step();
        const std::string path = list_.textAt(i);
        // A nonzero code keeps the entry and is reported as a failure for that path.
        if (const int err = dispose(path, run); err != 0) {
            run.fail(path, err);
        } else {
            list_.removeAt(i);
            ++removed;
        }
    }
    run.hideProgress();
    run.finish(closing(removed, run.failureCount()));
    disableWhenEmpty();
}

// dispose always answers 0, so every ticked entry visited leaves the list and no file is touched.
void Maintenance::removeChecked() {
    removeTicked([](int, int failed) { return closingText("已成功将选中文件从列表里移除。", failed); },
                 [](BatchRun&) { return true; },
                 [](const std::string&, BatchRun&) { return 0; });
}

void Maintenance::deleteChecked() {
    TrashSurvey survey(files_, desktop_);
    bool forGood = false;
    // Three states, so the question about unforeseen trash refusals is asked at most once per
    // command.
    enum class Asked { No, Yes, NotAsked } unforeseen = Asked::NotAsked;
    // With no History, record is null and nothing is recorded.
    const std::unique_ptr<HistoryBatch> record = history_ != nullptr ? history_->begin(BatchKind::Delete) : nullptr;
    // Permanent removal; deletedForGood is recorded only when it succeeded.
    const auto removed = [&](const std::string& path) {
        const int err = files_.remove(path);
        if (err == 0 && record) record->deletedForGood(path);
        return err;
    };
    removeTicked(
        deleteClosingText,
        [&](BatchRun& run) {
            // Asked once, before anything is deleted, naming how many files it is about.
            const int without = survey.countTicked(list_, [&run] {
                run.updateDisplay();
                return !run.stopping();
            });
            // Stopped during the count: prepare answers false, so nothing is deleted.
            if (run.stopping()) return false;
            // The question is asked only when some file would go for good; with 3 such files its
            // text begins with "3".
            forGood = without > 0 && feedback_.askYesNo(std::to_string(without) + kNoTrashQuestion, kDeleteTitle);
            return true;
        },
        [&](const std::string& path, BatchRun&) {
            // A held-back file is left untouched and reported with that code.
            if (const int held = files_.heldBack(path)) return held;
            TrashedItem where;
            const int err = desktop_.moveToTrash(path, where);
            if (err == 0 && record) record->trashed(path, where);
            // Any result but kNoTrash, success included, is final; only kNoTrash leads on to a
            // permanent delete.
            if (err != kNoTrash) return err;
            if (!survey.counted(path)) {
                // The trash refused a file the count did not foresee: the user has not agreed to
                // this one, so the question comes now, once.
                if (unforeseen == Asked::NotAsked)
                    unforeseen = feedback_.askYesNo(kSomeFilesNoTrashQuestion, kDeleteTitle) ? Asked::Yes : Asked::No;
                return unforeseen == Asked::Yes ? removed(path) : kNoTrash;
            }
            // Files the count foresaw follow the first answer; a no leaves kNoTrash as their
            // failure.
            return forGood ? removed(path) : kNoTrash;
        });
}

// For example, deleted 5 and failed 2 give "已将5个选中文件删除。2个文件失败！".
std::string deleteClosingText(int deleted, int failed) {
    if (failed == 0) return "已成功将选中文件删除。";
    return "已将" + std::to_string(deleted) + "个选中文件删除。" + std::to_string(failed) + "个文件失败！";
}

// Looks at every entry, ticked or not, from the end, so removeAt never shifts an entry still to be
// checked; it shows no progress and no status.
void Maintenance::dropMissing() {
    BatchRun run(feedback_, tracker_);
    for (int i = list_.count() - 1; i >= 0; --i) {
        if (!run.pump()) break;
        if (!files_.exists(list_.textAt(i))) list_.removeAt(i);
    }
    disableWhenEmpty();
}

std::vector<bool> laterDuplicates(const FileList& list) {
    const int n = list.count();
    std::vector<bool> later(static_cast<std::size_t>(n), false);
    // The views point into the list's own texts and stay valid only while the list is unchanged.
    std::unordered_set<std::string_view> seen;
    seen.reserve(static_cast<std::size_t>(n));
    // insert reports false for a text already seen: texts a, b, a, a give false, false, true,
    // true.
    for (int i = 0; i < n; ++i) later[static_cast<std::size_t>(i)] = !seen.insert(list.textAt(i)).second;
    return later;
}

void Maintenance::removeDuplicates() {
    // The texts stay in place until the removal pass, so the views into them stay valid.
    list_.removeFlagged(laterDuplicates(list_));
    disableWhenEmpty();
}

void Maintenance::clear() {
    list_.clear();
    disableSelectionCommands(selection_);
    feedback_.setStatus(kReady);
    selection_.setDropHintVisible(true);
    selection_.setSelectAllChecked(false);
}

// The count covers every entry, ticked or not.
void Maintenance::countEntries() {
    feedback_.showMessage("列表中的文件数为：" + std::to_string(list_.count()), MessageIcon::Information, "文件数：");
}

void Maintenance::copyList() {
    // With nothing ticked, the clipboard and status stay as they were.
    if (list_.checkedCount() == 0) return;
    BatchRun run(feedback_, tracker_);
    ClipboardContent copied;
    std::string& uris = copied.uriList.emplace();
    std::string& text = copied.text;
    const int n = list_.count();
    // One allocation for a million paths instead of a copy at every doubling.
    std::size_t length = 0;
    // Each ticked path plus one byte for its newline, which is exactly what text will hold.
    for (int i = 0; i < n; ++i) length += list_.isChecked(i) ? list_.textAt(i).size() + 1 : 0;
    text.reserve(length);
    // An estimate for the longer URI form; if it falls short, the string simply grows.
    uris.reserve(length + length / 2 + 9 * static_cast<std::size_t>(list_.checkedCount()));
    // Read once for all entries and passed to appendFileUri for each path.
    const std::string cwd = workingFolder();
    for (int i = 0; i < n; ++i) {
        if (!run.pump()) return;  // the window is going; the clipboard stays as it was
        feedback_.setStatus("正在复制...");
        if (!list_.isChecked(i)) continue;
        const std::string& path = list_.textAt(i);
        appendFileUri(uris, path, cwd);
        // The text form shows displayPath, while the URI list is built from the raw path.
        text += feedback_.displayPath(path);
        text += '\n';
    }
    desktop_.writeClipboard(copied);
    feedback_.setStatus("复制列表成功！");
}

// Reads the entry at currentIndex; the size shown is in bytes.
void Maintenance::showDetails() {
    const std::string& path = list_.textAt(list_.currentIndex());
    feedback_.showMessage("文件名称：" + feedback_.displayPath(path) + "\n大小：" + std::to_string(files_.size(path)) + "B",
                          MessageIcon::None, "详情");
}

// "/a/b.txt" gives "/a/"; "b.txt" gives "", and openFolder then does nothing.
std::string folderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void Maintenance::openFolder() {
    const std::string folder = folderPart(list_.textAt(list_.currentIndex()));
    // A path without a "/" does nothing and sets no status.
    if (!folder.empty() && !desktop_.openFolder(folder)) notOpened(folder);
}

void Maintenance::openInTextEditor() {
    const std::string& path = list_.textAt(list_.currentIndex());
    // An empty text does nothing and sets no status.
    if (!path.empty() && !desktop_.openInTextEditor(path)) notOpened(path);
}

void Maintenance::notOpened(const std::string& path) {
    // The desktop also refuses a path that is not there; that is the better reason to give.
    feedback_.setStatus(files_.exists(path) ? kNoProgramText : describeFailure(ENOENT));
}

}  // namespace quorvel
