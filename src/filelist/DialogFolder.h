#pragma once

#include "FileList.h"
#include "FileSystem.h"
#include "FolderSettings.h"

#include <string>

namespace quorvel {

// Where a file or folder dialog of a list command opens: the folder of the first ticked
// entry when a folder is there now, else the folder last used; empty for the dialog's own
// choice.
std::string dialogFolder(const FileList& list, FileSystem& files, const LastFolder& last);

}  // namespace quorvel
