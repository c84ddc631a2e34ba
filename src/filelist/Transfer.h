#pragma once

#include "FeedbackPort.h"
#include "FileList.h"
#include "FileSystem.h"
#include "FolderSettings.h"
#include "History.h"
#include "RunTracker.h"

#include <string>

namespace quorvel {

// Copy or move the ticked files into a folder the user chooses; a moved entry follows its
// file. Neither ever replaces an existing file.
class Transfer {
public:
    Transfer(FileList& list, FeedbackPort& feedback, FileSystem& files, RunTracker& tracker)
        : list_(list), feedback_(feedback), files_(files), tracker_(tracker) {}

    void moveChecked();  // "移动选中文件到"
    void copyChecked();  // "复制选中文件到"

    // Where copies and moves are recorded for an undo; none by default.
    void recordInto(History* history) { history_ = history; }
    // Where the folder dialog remembers the folder last used; one of its own (for this run
    // only) unless given.
    void rememberFoldersIn(LastFolder& folders) { folders_ = &folders; }

private:
    enum class Kind { Copy, Move };
    void run(Kind kind);

    FileList& list_;
    FeedbackPort& feedback_;
    FileSystem& files_;
    RunTracker& tracker_;
    History* history_ = nullptr;
    LastFolder ownFolders_{kNoSettingsFile};
    LastFolder* folders_ = &ownFolders_;
};

// The bytes of path after its last "/"; the whole path when it has none.
std::string fileNameOf(const std::string& path);

// The chosen folder with exactly one "/" at its end.
std::string withTrailingSlash(std::string folder);

}  // namespace quorvel
