#pragma once

#include "DesktopPort.h"
#include "FeedbackPort.h"
#include "FileList.h"
#include "FileSystem.h"
#include "History.h"
#include "InsertFile.h"
#include "RunTracker.h"
#include "SelectionControls.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// "撤销上次操作": takes back the newest batch of the history not yet undone, file by file in
// the reverse of the batch's order, each only where the file is still as the batch left it.
// A batch counts as undone once an undo has run over all of it, whatever had to be left; a
// run stopped part-way (the window closing) keeps its place, and the next undo goes on.
class UndoLast : private UndoContext {
public:
    UndoLast(FileList& list, FeedbackPort& feedback, FileSystem& files, DesktopPort& desktop, RunTracker& tracker,
             History& history)
        : list_(list), feedback_(feedback), files_(files), desktop_(desktop), tracker_(tracker), history_(history) {}

    // The window's, so that an entry put back into an empty list enables the commands.
    void setSelection(SelectionControls* selection) { selection_ = selection; }

    // The batch the next undo would take back: the newest the history lists as not undone.
    // Nothing when there is none, or when the newest is still being recorded.
    std::optional<BatchSummary> next() const;
    // The tip of the menu item for batch (next()): what the batch did, where, and to which
    // files, read from its file once and kept while it stays as it is.
    std::string tipFor(const BatchSummary& batch);

    // The menu item: asks once, then runs.
    void askAndRun();
    // Runs without asking (the terminal). dryRun: says what it would do, changes nothing.
    void run(bool dryRun = false);

    // Told of every file once it is dealt with.
    std::function<void(const UndoOutcome&)> onEntry;
    // Told each line the user should read besides the files: history files ignored, a batch
    // whose records were cut short.
    std::function<void(const std::string&)> onNotice;

    int lastFailed() const { return failed_; }
    // The last run found nothing to undo (or could not start); the status says why.
    bool lastFoundNothing() const { return foundNothing_; }

private:
    struct Prepared;
    [[nodiscard]] bool prepare(Prepared& prepared);
    [[nodiscard]] bool prepareBatch(Prepared& prepared);
    void runPrepared(Prepared& prepared, bool dryRun);
    void notice(const std::string& text);

    // What the batch kinds' undo handlers reach.
    FileSystem& files() override { return files_; }
    DesktopPort& desktop() override { return desktop_; }
    bool mayRemoveForGood() override;
    void follow(const std::string& now, const std::string& back) override { followed_.emplace_back(now, back); }
    void relist(const std::string& path) override { relisted_.push_back(path); }
    [[nodiscard]] int removeInsertion(const std::string& path, const FileIdentity& identity, const InsertedSpan& span,
                                      bool dryRun) override {
        return quorvel::removeInsertion(path, identity, span, dryRun);
    }
    [[nodiscard]] int beforeImages(BeforeImageReader*& reader) override;

    // The list follows the files once the run ends, in one pass over it: a search per file
    // would make undoing a large batch over a large list quadratic.
    void applyListChanges();

    FileList& list_;
    FeedbackPort& feedback_;
    FileSystem& files_;
    DesktopPort& desktop_;
    RunTracker& tracker_;
    History& history_;
    SelectionControls* selection_ = nullptr;
    int failed_ = 0;
    bool foundNothing_ = false;
    std::vector<std::string> notices_;
    // Of this run: entries whose file went back (the entry's text then, its text now), and
    // files back from the trash that the list should hold again.
    std::vector<std::pair<std::string, std::string>> followed_;
    std::vector<std::string> relisted_;
    // Asked once per run, when a copy's volume has no trash.
    enum class Asked { NotAsked, Yes, No } forGood_ = Asked::NotAsked;
    // The batch being undone, and its before-images once a file needed them.
    const BatchContent* content_ = nullptr;
    std::optional<BeforeImageReader> images_;
    int imagesError_ = 0;
    // The last tip, for the batch of this name with so many files handled.
    struct {
        std::string name;
        std::uint64_t handled = 0;
        std::string text;
    } tip_;
};

// What `quorvel-cli undo` says it did with a file that went back: the row's words, or where the
// file went.
std::string undoneText(const UndoOutcome& outcome, const BatchKinds& kinds = batchKinds());

// The files an undo of a batch would take back, as the user knows them: each where it is now
// (a copy, a moved file) or was (a trashed or deleted file), in the batch's order.
struct UndoScope {
    std::string folder;              // the one folder they lie in, as shown; empty for several
    std::size_t folders = 0;         // how many folders
    std::vector<std::string> names;  // the first three names, as shown
    std::uint64_t count = 0;         // how many files
};
UndoScope undoScope(const BatchContent& content, FeedbackPort& feedback, const BatchKinds& kinds = batchKinds());

// "撤销：加入内容（1,234个文件）": what the next undo takes back, for the menu item's tip when
// the batch's files cannot be read.
std::string undoTip(const BatchSummary& batch, const BatchKinds& kinds = batchKinds());
// "撤销：移动文件（/music：a.mp3、b.mp3、c.mp3 等5个文件）", or "（2个文件夹：…）".
std::string undoTip(const BatchSummary& batch, const UndoScope& scope, const BatchKinds& kinds = batchKinds());
// The question before an undo: the batch's time and command, the folder (or how many
// folders) and up to three of its files with their count.
std::string undoQuestion(const BatchSummary& batch, const UndoScope& scope, const BatchKinds& kinds = batchKinds());
inline constexpr const char* kUndoTitle = "撤销上次操作";
inline constexpr const char* kUndoDone = "撤销完成！";
inline constexpr const char* kNothingToUndo = "没有可以撤销的操作。";
// What `quorvel-cli history` calls a batch's state; one an undo stopped part-way is begun.
const char* batchStateText(const BatchSummary& batch);
// Said once when a batch's records were cut short.
inline constexpr const char* kRecordsCutShort = "这批操作在记录时被中断，最后一部分文件的撤销信息已丢失，无法撤销。";

}  // namespace quorvel
