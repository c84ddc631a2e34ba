/*
 * Takes back the newest batch the history holds as not undone. prepareBatch walks the history
 * listing, skips undone batches and batches whose file says they were never acted on, and stops
 * with a status at a running batch or a read error. runPrepared then visits the batch's remaining
 * entries from last to first through a BatchLoop, hands each to its kind's row, and writes down
 * progress periodically so that a killed run can go on. The rows call back into follow, relist,
 * beforeImages and mayRemoveForGood; the list changes they queue are applied in one pass after the
 * loop. The free functions build the tip, the question and the state words from a batch's summary
 * and scope.
 */
#include "Undo.h"

#include "BatchLoop.h"
#include "FailureReasons.h"
#include "FileFailure.h"
#include "InsertFile.h"
#include "Journal.h"
#include "SelectionCommands.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace quorvel {

namespace {

// The place an undo has reached is written down every so many files (and when it stops):
// after a kill the files since are met again and found as they were before the batch.
constexpr std::uint64_t kMarkEvery = 1024;

constexpr const char* kStarted = "正在撤销，请稍候...";
// Asked at most once per run, by mayRemoveForGood; every later file of that run reuses the answer.
constexpr const char* kNoTrashQuestion = "有些复制出的文件所在的磁盘没有回收站，无法放入回收站。\n要把这些文件永久删除吗？";

}  // namespace

// The open undo file, kept so that runPrepared can mark progress in it, and the content read from
// it; content_ points into this only while runPrepared runs.
struct UndoLast::Prepared {
    std::optional<BatchUndoFile> file;
    BatchContent content;
};

// Uses the same skip and stop rules as prepareBatch but reads only the summaries, so it may name a
// batch that prepareBatch later passes over because its file says it was never acted on.
std::optional<BatchSummary> UndoLast::next() const {
    for (const BatchSummary& batch : history_.list().batches) {
        if (batch.state == BatchSummary::State::Undone) continue;
        if (batch.state == BatchSummary::State::Running) return std::nullopt;
        return batch;
    }
    return std::nullopt;
}

void UndoLast::notice(const std::string& text) {
    notices_.push_back(text);
    if (onNotice) onNotice(text);
}

namespace {
// Joins with a newline between texts and none before the first; an empty vector gives an empty
// string.
std::string lines(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out.append(out.empty() ? "" : "\n").append(t);
    return out;
}
}  // namespace

// foundNothing_ starts true on every call and is cleared only when a batch file opens; notices_ is
// cleared so that each attempt reports only its own notices.
bool UndoLast::prepare(Prepared& prepared) {
    foundNothing_ = true;
    notices_.clear();
    if (prepareBatch(prepared)) return true;
    // The files that were ignored stay named beside the status.
    if (!notices_.empty()) feedback_.setStatusDetails(lines(notices_));
    return false;
}

bool UndoLast::prepareBatch(Prepared& prepared) {
    const HistoryListing listing = history_.list();
    if (listing.folderError == kUnsafeStateFolder) {
        feedback_.setStatus("无法读取撤销记录：状态文件夹不归当前用户独有（属于其他用户，或其他用户可以写入）：" +
                            history_.folder());
        return false;
    }
    // ENOENT is not an error here: it gives an empty listing, which ends in the nothing-to-undo
    // status.
    if (listing.folderError != 0 && listing.folderError != ENOENT) {
        feedback_.setStatus("无法读取撤销记录：" + describeFailure(listing.folderError));
        return false;
    }
    for (const std::string& line : listing.notices) notice(line);
    for (const BatchSummary& batch : listing.batches) {
        if (batch.state == BatchSummary::State::Undone) continue;
        if (batch.state == BatchSummary::State::Running) {
            feedback_.setStatus("有一个操作正在进行，结束后才能撤销。");
            return false;
        }
        std::string line;
        // emplace gives a fresh file object for each batch tried, and the hooks are set before
        // open uses them.
        prepared.file.emplace().setHooks(history_.hooks);
        const int err = prepared.file->open(history_.folder(), batch.name, prepared.content, line, history_.kinds());
        if (err == 0) {
            foundNothing_ = false;
            return true;
        }
        // A failure that comes with a notice line means the batch was never acted on; any other
        // failure stops the search.
        if (!line.empty()) {
            // Never acted on: the batch before it is the one to take back.
            notice(line);
            continue;
        }
        feedback_.setStatus(err == kBusyUndoing ? "另一个撤销正在进行。"
                            : err == EBUSY      ? "有一个操作正在进行，结束后才能撤销。"
                                                : "无法读取撤销记录：" + describeFailure(err));
        return false;
    }
    feedback_.setStatus(kNothingToUndo);
    return false;
}

void UndoLast::askAndRun() {
    failed_ = 0;
    Prepared prepared;
    if (!prepare(prepared)) return;
    const BatchKinds& kinds = history_.kinds();
    std::string question =
        undoQuestion(prepared.content.summary, undoScope(prepared.content, feedback_, kinds), kinds);
    if (prepared.content.summary.state == BatchSummary::State::CutShort) question += std::string("\n") + kRecordsCutShort;
    // Skipped history files are listed above the question, so the user sees them before agreeing.
    if (!notices_.empty()) question = lines(notices_) + "\n\n" + question;
    if (!feedback_.askYesNo(question, kUndoTitle)) return;
    runPrepared(prepared, false);
}

void UndoLast::run(bool dryRun) {
    failed_ = 0;
    Prepared prepared;
    if (!prepare(prepared)) return;
    runPrepared(prepared, dryRun);
}

void UndoLast::runPrepared(Prepared& prepared, bool dryRun) {
    forGood_ = Asked::NotAsked;
    const BatchContent& content = prepared.content;
    content_ = &content;
    images_.reset();
    imagesError_ = 0;
    // Starts from the count already handled, so a resumed run continues where the last one stopped
    // and marks cumulative totals.
    std::uint64_t handled = content.summary.handled;
    // Its removals go through the journal, which goes when it ends.
    BatchLoop loop(feedback_, tracker_,
                   {.kind = std::nullopt, .started = kStarted, .statusFirst = true, .hideFirst = true,
                    .journalled = !dryRun});
    loop.open(static_cast<int>(content.summary.remaining()));
    loop.run().visitsInReverse();
    // From the newest file not yet dealt with back to the first.
    const std::uint64_t newest = content.entries.size() - handled;
    loop.forEach(static_cast<int>(newest), [&](int k) {
        const HistoryEntry& entry = content.entries[newest - 1 - static_cast<std::uint64_t>(k)];
        // The reader took only the types of the batch's kind.
        const EntryRow* row = history_.kinds().entry(content.summary.kind, static_cast<std::uint8_t>(entry.type));
        const UndoOutcome outcome = row->undo(*this, content, entry, dryRun);
        if (isWarning(outcome.error))
            loop.run().warn(outcome.path, outcome.error);
        else if (outcome.error != 0)
            loop.run().fail(outcome.path, outcome.error);
        if (onEntry) onEntry(outcome);
        ++handled;
        // The count is cumulative: a run resumed at 1000 marks first at 1024 and again at 2048.
        // The mark is written with false while the run is still going.
        if (!dryRun && handled % kMarkEvery == 0) (void)prepared.file->markHandled(handled, false);
        return true;
    });
    const bool stopped = loop.stopped();
    if (!dryRun) {
        // The queued list changes are applied before the loop settles; the final mark records
        // whether the run reached the end (not stopped).
        applyListChanges();
        loop.settle();
        (void)prepared.file->markHandled(handled, !stopped);
    }
    // The cut-short notice is given only when the run reached the end.
    if (!stopped && content.summary.state == BatchSummary::State::CutShort) notice(kRecordsCutShort);
    failed_ = loop.run().failureCount();
    loop.close(kUndoDone);
    // content_ is cleared because prepared, which it points into, ends with the caller; the
    // before-images close with it.
    content_ = nullptr;
    images_.reset();
}

bool UndoLast::mayRemoveForGood() {
    if (forGood_ == Asked::NotAsked) forGood_ = feedback_.askYesNo(kNoTrashQuestion, kUndoTitle) ? Asked::Yes : Asked::No;
    return forGood_ == Asked::Yes;
}

// Opens the before-images lazily on the first file that needs them, once per run. A failed open is
// kept in imagesError_, so later files get the same error without retrying. Outside a run it
// reports kBeforeImageLost.
int UndoLast::beforeImages(BeforeImageReader*& reader) {
    reader = nullptr;
    if (content_ == nullptr) return kBeforeImageLost;
    if (!images_ && imagesError_ == 0) {
        imagesError_ = images_.emplace().open(history_.folder(), content_->summary.name, content_->batchId);
        if (imagesError_ != 0) images_.reset();
    }
    if (images_) reader = &*images_;
    return imagesError_;
}

void UndoLast::applyListChanges() {
    if (followed_.empty() && relisted_.empty()) return;
    // Each moved file renames the first entry still reading its new place.
    std::unordered_map<std::string, std::deque<std::string>> renames;
    for (auto& [from, to] : followed_) renames[std::move(from)].push_back(std::move(to));
    std::unordered_set<std::string> listed(relisted_.begin(), relisted_.end());
    std::unordered_set<std::string> present;
    const int n = list_.count();
    for (int i = 0; i < n; ++i) {
        std::string text = list_.textAt(i);
        if (const auto it = renames.find(text); it != renames.end() && !it->second.empty()) {
            text = std::move(it->second.front());
            it->second.pop_front();
            list_.setTextAt(i, text);
        }
        // The check uses the text after any rename, so a moved-back file already listed is not
        // appended again.
        if (listed.contains(text)) present.insert(std::move(text));
    }
    const bool wasEmpty = n == 0;
    // present also drops duplicates within relisted_ itself.
    for (const std::string& path : relisted_)
        if (present.insert(path).second) list_.append(path);
    // The commands are enabled only when the list was empty before this pass and now holds
    // something.
    if (wasEmpty && list_.count() > 0 && selection_ != nullptr) enableSelectionCommands(*selection_);
    followed_.clear();
    relisted_.clear();
}

std::string undoneText(const UndoOutcome& outcome, const BatchKinds& kinds) {
    if (outcome.alreadyAsBefore) return describeFailure(kAlreadyAsBefore);
    const EntryRow* row = kinds.entry(outcome.type);
    if (row == nullptr) return {};
    return row->undoneText != nullptr ? row->undoneText : outcome.target;
}

std::string undoTip(const BatchSummary& batch, const BatchKinds& kinds) {
    return std::string("撤销：") + batchKindText(batch.kind, kinds) + "（" + groupedCount(batch.remaining()) + "个文件）";
}

std::string UndoLast::tipFor(const BatchSummary& batch) {
    // The cache holds while the batch's name and handled count are unchanged; an empty cached text
    // is rebuilt.
    if (tip_.name == batch.name && tip_.handled == batch.handled && !tip_.text.empty()) return tip_.text;
    BatchUndoFile file;
    BatchContent content;
    std::string notice;
    // Another undo holding the batch, or a file that cannot be read now: the counts alone.
    const BatchKinds& kinds = history_.kinds();
    // When the file cannot be opened, the tip falls back to the summary's counts alone.
    const bool read = file.open(history_.folder(), batch.name, content, notice, kinds) == 0;
    tip_ = {batch.name, batch.handled,
            read ? undoTip(content.summary, undoScope(content, feedback_, kinds), kinds) : undoTip(batch, kinds)};
    return tip_.text;
}

UndoScope undoScope(const BatchContent& content, FeedbackPort& feedback, const BatchKinds& kinds) {
    UndoScope scope;
    // Clamped so that a handled count above the entry count gives zero, not a wrapped size.
    const std::size_t left =
        content.entries.size() - std::min<std::uint64_t>(content.summary.handled, content.entries.size());
    std::unordered_set<std::string> folders;
    std::string firstFolder;
    // Takes the first entries in the batch's order, the ones an undo has not yet reached from the
    // end.
    for (std::size_t i = 0; i < left; ++i) {
        const HistoryEntry& entry = content.entries[i];
        const EntryRow* row = kinds.entry(entry.type);
        const bool there = row != nullptr && row->knownWhereItWent;
        const std::string path = content.absolute(there ? entry.to : entry.path);
        const std::size_t slash = path.rfind('/');
        // For /a.txt the folder is "/"; a path with no slash gives an empty folder, and npos + 1
        // wraps to 0, so the name is the whole path.
        std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
        if (scope.names.size() < 3) scope.names.push_back(feedback.displayPath(path.substr(slash + 1)));
        // firstFolder keeps the first distinct folder, which is shown only when it turns out to be
        // the only one.
        if (folders.insert(folder).second && folders.size() == 1) firstFolder = std::move(folder);
    }
    scope.count = left;
    scope.folders = folders.size();
    if (scope.folders == 1) scope.folder = feedback.displayPath(firstFolder);
    return scope;
}

namespace {

std::string whereText(const UndoScope& scope) {
    return scope.folders == 1 ? scope.folder : std::to_string(scope.folders) + "个文件夹";
}

// "a.txt、b.txt，共2个文件", "a.txt、b.txt、c.txt 等5个文件".
std::string filesText(const UndoScope& scope) {
    std::string text;
    for (const std::string& name : scope.names) text.append(text.empty() ? "" : "、").append(name);
    const std::string count = groupedCount(scope.count) + "个文件";
    // Five files with three names shown take the first form; two files with both names shown take
    // the second.
    return scope.count > scope.names.size() ? text + " 等" + count : text + "，共" + count;
}

}  // namespace

std::string undoTip(const BatchSummary& batch, const UndoScope& scope, const BatchKinds& kinds) {
    // An empty scope falls back to the counts-only tip.
    if (scope.count == 0) return undoTip(batch, kinds);
    return std::string("撤销：") + batchKindText(batch.kind, kinds) + "（" + whereText(scope) + "：" + filesText(scope) + "）";
}

std::string undoQuestion(const BatchSummary& batch, const UndoScope& scope, const BatchKinds& kinds) {
    std::string question = "要撤销 " + batchTimeText(batch.started) + " 的" + batchKindText(batch.kind, kinds) + "吗？";
    if (scope.count == 0) return question;
    return question + "\n位置：" + whereText(scope) + "\n文件：" + filesText(scope);
}

const char* batchStateText(const BatchSummary& batch) {
    // A batch counts as begun once any of its files has been handled by an undo.
    const bool begun = batch.handled > 0;
    switch (batch.state) {
    case BatchSummary::State::Done: return begun ? "撤销未完成" : "未撤销";
    case BatchSummary::State::Running: return "正在进行";
    case BatchSummary::State::CutShort: return begun ? "撤销未完成，记录不完整" : "未撤销，记录不完整";
    case BatchSummary::State::Undone: return "已撤销";
    }
    return "";
}

}  // namespace quorvel
