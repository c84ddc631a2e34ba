#include "Recovery.h"

#include "FileFailure.h"
#include "FolderJournals.h"
#include "JournalFormat.h"
#include "StateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

using journal::Closer;
using journal::JournalState;

}  // namespace

struct UnsettledEntries::State {
    std::string path;
    StateFolder folder;
    bool listed = false;
    std::uint64_t seen = 0;
    std::vector<std::string> names;
};

UnsettledEntries::UnsettledEntries(std::string folder) : state_(std::make_unique<State>()) {
    state_->path = folder.empty() ? journalFolder() : std::move(folder);
}

UnsettledEntries::~UnsettledEntries() = default;

int UnsettledEntries::check(const std::string& path) {
    State& st = *state_;
    // A folder that is missing or not the user's alone holds nothing to trust.
    if (!st.folder.isOpen() && st.folder.open(st.path, false) != 0) return 0;
    const bool counted = st.folder.mapGeneration(false) == 0;
    const std::uint64_t generation = counted ? st.folder.generation() : 0;
    if (!counted || !st.listed || generation != st.seen) {
        st.names = journal::namesWithPrefix(st.folder, journal::kJournalPrefix);
        st.listed = true;
        st.seen = generation;
    }
    if (st.names.empty()) return 0;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return 0;
    for (const std::string& name : st.names) {
        int err = 0;
        std::uint64_t size = 0;
        const int fd = st.folder.openTrusted(name, O_RDONLY, err, &size);
        if (fd < 0) continue;
        Closer closer{fd};
        const JournalState s = journal::readJournal(fd, size, false);
        if (!s.pending() || s.plan.identity.dev != static_cast<std::uint64_t>(file.st_dev) ||
            s.plan.identity.ino != static_cast<std::uint64_t>(file.st_ino))
            continue;
        if (journal::rangeLocked(fd, journal::kOwnerByte)) {
            // Its process runs: unsettled only while it has the file in hand.
            const int target = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (target < 0) continue;
            Closer targetCloser{target};
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (::fcntl(target, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK) return kUnsettledInsertion;
            continue;
        }
        // A stopped process's: settled now if it can be.
        RecoveryReport report;
        journal::recoverJournal(st.folder, name, false, false, report);
        struct stat still {};
        if (::fstatat(st.folder.fd(), name.c_str(), &still, AT_SYMLINK_NOFOLLOW) == 0) return kUnsettledInsertion;
    }
    return 0;
}

}  // namespace quorvel
