#include "Recovery.h"

#include "FolderJournals.h"
#include "JournalFormat.h"
#include "StateFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace quorvel {

namespace {

using journal::Closer;
using journal::entryPathOf;
using journal::JournalState;

// Absolute and without "." parts or doubled slashes, so that paths given two ways compare.
std::string plainPath(const std::string& path) {
    std::string absolute = path;
    if (!path.starts_with('/')) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr) absolute = std::string(cwd) + "/" + path;
    }
    std::string out;
    std::size_t i = 0;
    while (i < absolute.size()) {
        const std::size_t next = std::min(absolute.find('/', i), absolute.size());
        const std::string_view part(absolute.data() + i, next - i);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        i = next + 1;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

std::vector<KeptEntry> keptEntries(const std::string& path) {
    std::vector<KeptEntry> kept;
    StateFolder folder;
    if (folder.open(path, false) != 0) return kept;
    for (const char* prefix : {journal::kToldPrefix, journal::kKeptPrefix})
        for (const std::string& name : journal::namesWithPrefix(folder, prefix))
            kept.push_back({KeptEntry::Kind::LeftAlone, entryPathOf(folder, name), name});
    for (const std::string& name : journal::namesWithPrefix(folder, journal::kJournalPrefix)) {
        int err = 0;
        std::uint64_t size = 0;
        const int fd = folder.openTrusted(name, O_RDONLY, err, &size);
        if (fd < 0) continue;
        Closer closer{fd};
        const JournalState s = journal::readJournal(fd, size, true);
        const bool held = s.pending() || s.status == JournalState::Status::Unread;
        if (held && !journal::rangeLocked(fd, journal::kOwnerByte))
            kept.push_back({KeptEntry::Kind::Unfinished, s.path.empty() ? folder.pathOf(name) : s.path, name});
    }
    for (const std::string& name : journal::namesWithPrefix(folder, journal::kBadPrefix))
        kept.push_back({KeptEntry::Kind::Bad, folder.pathOf(name), name});
    return kept;
}

int forgetKeptEntries(const std::string& path, const std::string& target) {
    StateFolder folder;
    if (folder.open(path, false) != 0) return 0;
    const std::string wanted = plainPath(target);
    int dropped = 0;
    for (const KeptEntry& entry : keptEntries(path)) {
        if (plainPath(entry.path) != wanted && plainPath(folder.pathOf(entry.journal)) != wanted) continue;
        if (entry.kind == KeptEntry::Kind::Unfinished) {
            // Only while neither its process nor a recovery has it.
            int err = 0;
            const int fd = folder.openTrusted(entry.journal, O_RDWR, err);
            if (fd < 0) continue;
            Closer closer{fd};
            if (journal::lockRange(fd, F_WRLCK, false, journal::kRecovererByte, 1) != 0 ||
                journal::lockRange(fd, F_WRLCK, false, journal::kOwnerByte, 1) != 0)
                continue;
        }
        if (::unlinkat(folder.fd(), entry.journal.c_str(), 0) == 0) ++dropped;
    }
    if (dropped > 0) folder.bumpGeneration();
    return dropped;
}

}  // namespace quorvel
