/*
 * Reads the state folder's journals for their callers: the path an entry names, and the sorted
 * names that share a prefix.
 */
#include "FolderJournals.h"

#include "FileOps.h"
#include "JournalFormat.h"
#include "Recovery.h"
#include "StateFolder.h"

#include <fcntl.h>

#include <algorithm>

namespace quorvel::journal {

std::string entryPathOf(const StateFolder& folder, const std::string& name) {
    int err = 0;
    std::uint64_t size = 0;
    const int fd = folder.openTrusted(name, O_RDONLY, err, &size);
    if (fd < 0) return folder.pathOf(name);
    const Fd closer(fd);
    const JournalState s = journal::readJournal(fd, size, true);
    // A journal that fails to open, holds no entry or cannot be parsed is named by its own path
    // instead.
    return s.status == JournalState::Status::NoEntry || s.status == JournalState::Status::Bad ? folder.pathOf(name)
                                                                                               : s.path;
}

std::vector<std::string> namesWithPrefix(const StateFolder& folder, std::string_view prefix) {
    std::vector<std::string> names;
    // A folder that cannot be listed now holds nothing to act on now.
    if (fileio::namesIn(folder.fd(), prefix, names) != 0) names.clear();
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quorvel::journal
