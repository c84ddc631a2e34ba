#pragma once

#include "DesktopPort.h"
#include "FeedbackPort.h"
#include "FileList.h"
#include "FileSystem.h"
#include "FolderSettings.h"
#include "LegacyCodePage.h"
#include "MountTable.h"
#include "RunTracker.h"
#include "ScanControls.h"
#include "ScanFolder.h"
#include "SelectionControls.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class Maintenance;

// The ways files come into the list: the file dialog, the folder scan, the volume search,
// drops and the clipboard. One per window: it holds the scan pattern and the cancel flag
// that every scan of the window shares.
class Adding {
public:
    Adding(FileList& list, FeedbackPort& feedback, SelectionControls& selection, ScanControls& scan,
           FileSystem& files, DesktopPort& desktop, Maintenance& maintenance, RunTracker& tracker);

    void addFile();          // "添加文件"
    void addFolder();        // "添加目录"
    // Click on 按钮3: cancels the search that takes a cancel, or starts one. A search
    // cancelled but not yet ended takes no second cancel: a press then starts a new search
    // inside it (whose start clears the cancel flag that the two share).
    void searchOrCancel();
    // A search of the chosen volume with the pattern of the box; nothing while one takes a cancel.
    void search();
    // Stops the search at its next folder; the cancel flag is shared, so a folder scan that
    // the search runs inside stops too. Nothing when no search takes a cancel.
    void cancelSearch();
    // Files dropped on the list, in order, as local paths.
    void filesDropped(const std::vector<std::string>& paths);
    // "粘贴列表": the files of a text/uri-list when the clipboard holds one, else each line
    // of its text (a line naming no file is looked for in the legacy code pages).
    void pasteList();

    // The legacy code page tried first for a pasted line; GB18030 when not set.
    std::function<charset::LegacyCodePage()> legacyCodePage;

    // Where the file and folder dialogs remember the folder last used; one of its own (for
    // this run only) unless given.
    void rememberFoldersIn(LastFolder& folders) { folders_ = &folders; }

    const ScanState& scanState() const { return state_; }
    // Where the volume search reads the mount table; tests give their own.
    void setMountTable(std::function<std::vector<Mount>()> read) { readMounts_ = std::move(read); }

private:
    // Runs ScanFolder over folder, appending what it finds; boundaries: folders not entered.
    void scan(const std::string& folder, std::unordered_set<std::string> boundaries);
    void enableAndHideHint();

    FileList& list_;
    FeedbackPort& feedback_;
    SelectionControls& selection_;
    ScanControls& controls_;
    FileSystem& files_;
    DesktopPort& desktop_;
    Maintenance& maintenance_;
    RunTracker& tracker_;
    ScanState state_;
    // A search runs and has not been cancelled: 按钮3 shows "取消".
    bool searching_ = false;
    LastFolder ownFolders_{kNoSettingsFile};
    LastFolder* folders_ = &ownFolders_;
    std::function<std::vector<Mount>()> readMounts_;
};

// The filter of the file dialog, items separated by '|'.
inline constexpr const char* kAddFileFilter = "文本文件（*.txt）|*.txt|歌词文件（*.lrc）|*.lrc";

// Drops keep a path whose last three bytes are "txt", "lrc" or "mp3", exactly.
bool droppedNameAccepted(const std::string& path);

// The lines of a pasted text: split at "\r\n" and at "\n"; empty lines are kept here.
std::vector<std::string> pastedLines(const std::string& text);

}  // namespace quorvel
