#include "DialogFolder.h"

namespace quorvel {

std::string dialogFolder(const FileList& list, FileSystem& files, const LastFolder& last) {
    const int n = list.count();
    for (int i = 0; i < n; ++i) {
        if (!list.isChecked(i)) continue;
        const std::string& path = list.textAt(i);
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) break;  // a bare name: no folder of its own to go by
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        FileStatus status;
        if (files.status(folder, status) == 0 && status.kind == FileStatus::Kind::Folder) return folder;
        break;
    }
    return last.folder();
}

}  // namespace quorvel
