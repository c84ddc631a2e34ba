/*
 * Turns each way of adding files into appends on the shared FileList: a file dialog, a folder
 * scan, a volume search, dropped paths and pasted clipboard content. Folder scans and the search
 * both go through scan(), where a ListSink appends each found path while a BatchRun pumps window
 * events between items. Because those pumps let button presses run mid-scan, searching_ and the
 * cancel flag in state_ decide whether a press cancels or starts a search.
 */
#include "Adding.h"

#include "BatchRun.h"
#include "ClipboardList.h"
#include "DialogFolder.h"
#include "Maintenance.h"
#include "SelectionCommands.h"

#include <string_view>

namespace quorvel {

namespace {

constexpr const char* kReady = "就绪。";
constexpr const char* kSearching = "正在搜索中，请稍候……";
constexpr const char* kPasting = "正在粘贴...";
constexpr const char* kPasted = "粘贴列表成功！";

// Appends each found path to the list; the window runs between items.
class ListSink : public ScanSink {
public:
    // Holds references only, so it must not outlive the list or the BatchRun it is built over,
    // both of which scan() keeps on its own stack frame.
    ListSink(FileList& list, BatchRun& run) : list_(list), run_(run) {}
    void found(const std::string& path) override { list_.append(path); }
    bool pump() override { return run_.pump(); }

private:
    FileList& list_;
    BatchRun& run_;
};

}  // namespace

Adding::Adding(FileList& list, FeedbackPort& feedback, SelectionControls& selection, ScanControls& scan,
               FileSystem& files, DesktopPort& desktop, Maintenance& maintenance, RunTracker& tracker)
    : list_(list),
      feedback_(feedback),
      selection_(selection),
      controls_(scan),
      files_(files),
      desktop_(desktop),
      maintenance_(maintenance),
      tracker_(tracker),
      readMounts_([] { return readMountTable(); }) {}

void Adding::enableAndHideHint() {
    enableSelectionCommands(selection_);
    selection_.setDropHintVisible(false);
}

void Adding::addFile() {
    const DialogAnswer answer = feedback_.chooseFile(kAddFileFilter, dialogFolder(list_, files_, *folders_));
    if (!answer.accepted || answer.text.empty()) return;
    std::string folder = folderPart(answer.text);
    // Drops the final byte of the folder part unless that part is one byte long, so a one-byte
    // folder is remembered whole.
    if (folder.size() > 1) folder.pop_back();
    folders_->remember(folder);
    list_.append(answer.text);
    enableAndHideHint();
}

void Adding::scan(const std::string& folder, std::unordered_set<std::string> boundaries) {
    // One BatchRun per scan: its destructor hides any progress it showed, even when the walk ends
    // early.
    BatchRun run(feedback_, tracker_);
    ListSink sink(list_, run);
    FolderScan walk(files_, state_, sink);
    walk.setBoundaries(std::move(boundaries));
    (void)walk.run(folder);
}

void Adding::addFolder() {
    state_.filter = controls_.pattern();
    const std::string folder = feedback_.browseFolder("添加目录", dialogFolder(list_, files_, *folders_));
    if (!folder.empty()) {
        folders_->remember(folder);
        // Cleared here so a cancel left over from an earlier search does not stop this scan at its
        // first folder.
        state_.cancelled = false;
        scan(folder, {});
    }
    // Runs whether or not a folder was chosen, so a dismissed dialog still resets the status and
    // hint.
    enableSelectionCommands(selection_);
    feedback_.setStatus(kReady);
    selection_.setDropHintVisible(false);
}

void Adding::searchOrCancel() {
    if (searching_)
        cancelSearch();  // this press reached the search through its event pump
    else
        search();
}

void Adding::cancelSearch() {
    if (!searching_) return;
    searching_ = false;
    controls_.setSearchCaption(kSearchCaption);
    state_.cancelled = true;
}

void Adding::search() {
    if (searching_) return;
    searching_ = true;
    controls_.setSearchCaption(kSearchCancelCaption);
    state_.cancelled = false;
    state_.filter = controls_.pattern();
    feedback_.setStatus(kSearching);
    const std::string root = controls_.selectedVolume();
    // The search stays on the chosen volume: other volumes mounted inside it are not entered.
    scan(root, root.empty() ? std::unordered_set<std::string>{} : mountPointsInside(readMounts_(), root));
    // Reached after the scan returns, also after a cancel, which already reset searching_ and the
    // caption; the lines below set the same values again.
    if (list_.count() != 0) enableAndHideHint();
    searching_ = false;
    controls_.setSearchCaption(kSearchCaption);
    feedback_.setStatus(kReady);
}

bool droppedNameAccepted(const std::string& path) {
    // Paths shorter than three bytes are compared whole, so among them only exactly "txt", "lrc"
    // or "mp3" pass.
    const std::string_view tail = std::string_view(path).substr(path.size() < 3 ? 0 : path.size() - 3);
    return tail == "txt" || tail == "lrc" || tail == "mp3";
}

void Adding::filesDropped(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (droppedNameAccepted(path)) list_.append(path);
    // Tests the whole list, so entries already there enable the commands even when no dropped path
    // was kept.
    if (list_.count() > 0) enableAndHideHint();
}

std::vector<std::string> pastedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Using <= lets one more line start after a final newline: "a\r\nb\n" gives "a", "b" and an
    // empty line, and an empty text gives one empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return lines;
}

void Adding::pasteList() {
    const ClipboardContent content = desktop_.readClipboard();
    // Files copied here or in a file manager come byte for byte; typed or edited text line by line.
    std::vector<std::string> uris = content.uriList ? localPathsOfUriList(*content.uriList) : std::vector<std::string>{};
    const bool fromUris = !uris.empty();
    if (fromUris || !content.text.empty()) {
        // A caller-set legacyCodePage function wins; otherwise the default page is tried first.
        const charset::LegacyCodePage page = legacyCodePage ? legacyCodePage() : charset::kDefaultLegacyCodePage;
        BatchRun run(feedback_, tracker_);
        std::vector<std::string> lines = fromUris ? std::move(uris) : pastedLines(content.text);
        for (std::string& line : lines) {
            if (!run.pump()) return;  // the window is going
            feedback_.setStatus(kPasting);
            // Empty lines, such as the last one pastedLines returns after a final newline, still
            // pump and show the status but add nothing.
            if (line.empty()) continue;
            list_.append(fromUris ? std::move(line) : pastedPath(line, files_, page));
        }
        // Runs once after all lines are in, and not at all when a close request ended the loop
        // early.
        maintenance_.removeDuplicates();
        feedback_.setStatus(kPasted);
    }
    if (list_.count() > 0) enableSelectionCommands(selection_);
}

}  // namespace quorvel
