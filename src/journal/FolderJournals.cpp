#include "FolderJournals.h"

#include "JournalFormat.h"
#include "Recovery.h"
#include "StateFolder.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>

namespace quorvel::journal {

std::string entryPathOf(const StateFolder& folder, const std::string& name) {
    int err = 0;
    std::uint64_t size = 0;
    const int fd = folder.openTrusted(name, O_RDONLY, err, &size);
    if (fd < 0) return folder.pathOf(name);
    Closer closer{fd};
    const JournalState s = journal::readJournal(fd, size, true);
    return s.status == JournalState::Status::NoEntry || s.status == JournalState::Status::Bad ? folder.pathOf(name)
                                                                                               : s.path;
}

std::vector<std::string> namesWithPrefix(const StateFolder& folder, std::string_view prefix) {
    std::vector<std::string> names;
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.starts_with(prefix)) names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quorvel::journal
