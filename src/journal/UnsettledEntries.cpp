/*
 * Decides whether a file must be held back because a pending insertion journal in the state folder
 * names it. The folder is opened on the first call. Journal names are cached and listed again when
 * the folder's generation changes or cannot be read. A running owner holds the file back only
 * while a lock sits on the file itself. A stopped owner's journal is settled on the spot, and the
 * file stays held back only if that journal is still there afterwards.
 */
#include "Recovery.h"

#include "FileFailure.h"
#include "FileOps.h"
#include "FolderJournals.h"
#include "JournalFormat.h"
#include "StateFolder.h"

#include <fcntl.h>

namespace quorvel {

namespace {

using journal::Fd;
using journal::JournalState;

}  // namespace

struct UnsettledEntries::State {
    std::string path;
    StateFolder folder;
    // listed separates an empty cached list from one never built.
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
    // If the generation cannot be mapped, counted stays false and the names are relisted on every
    // call rather than trusted from cache.
    const bool counted = st.folder.mapGeneration(false) == 0;
    const std::uint64_t generation = counted ? st.folder.generation() : 0;
    if (!counted || !st.listed || generation != st.seen) {
        st.names = journal::namesWithPrefix(st.folder, journal::kJournalPrefix);
        st.listed = true;
        st.seen = generation;
    }
    if (st.names.empty()) return 0;
    fileio::Status file;
    // A path that is missing or not a regular file is never held back.
    if (fileio::statusAt(fileio::kWorkingFolder, path, file, true) != 0 || !file.isFile()) return 0;
    for (const std::string& name : st.names) {
        std::uint64_t size = 0;
        Fd fd;
        // A journal that fails openTrusted is skipped, so it cannot hold anything back.
        if (st.folder.openTrusted(name, O_RDONLY, fd, &size) != 0) continue;
        const JournalState s = journal::readJournal(fd.get(), size, false);
        // Files are matched by device and inode, not by path, so the journal still matches the
        // file under a different name.
        if (!s.pending() || s.plan.identity.dev != file.dev || s.plan.identity.ino != file.ino) continue;
        // A lock on the owner byte means the journal's process is alive, so this call must not
        // settle its journal.
        if (journal::rangeLocked(fd.get(), journal::kOwnerByte)) {
            // Its process runs: unsettled only while it has the file in hand.
            Fd target;
            // If the file cannot be opened here, it is not held back.
            if (fileio::openPath(path, O_RDONLY | O_NONBLOCK, target) != 0) continue;
            if (journal::rangeLocked(target.get(), 0, 0)) return kUnsettledInsertion;
            continue;
        }
        // A stopped process's: settled now if it can be.
        RecoveryReport report;
        // Without waiting for the lock and without telling now, so an entry left alone is renamed
        // for the next start. The report is discarded.
        journal::recoverJournal(st.folder, name, false, false, report);
        fileio::Status still;
        // If settling removed or renamed the journal, the file is free. A name still present means
        // the entry could not be settled now.
        if (fileio::statusAt(st.folder.fd(), name, still) == 0) return kUnsettledInsertion;
    }
    return 0;
}

}  // namespace quorvel
