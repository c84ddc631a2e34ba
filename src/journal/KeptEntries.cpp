/*
 * Lists the entries a state folder keeps for the user and lets them be dropped per file.
 * keptEntries opens the folder without creating it and gathers told and kept journals as left
 * alone, journals whose entry is pending or unread and whose owner byte is unlocked as unfinished,
 * and bad journals. forgetKeptEntries runs that list, compares normalised paths with the target,
 * and removes each matching journal with its after-image.
 */
#include "Recovery.h"

#include "AfterImage.h"
#include "FileOps.h"
#include "FolderJournals.h"
#include "JournalFormat.h"
#include "StateFolder.h"

#include <fcntl.h>

#include <algorithm>

namespace quorvel {

namespace {

using journal::Fd;
using journal::entryPathOf;
using journal::JournalState;

// Absolute and without "." parts or doubled slashes, so that paths given two ways compare.
std::string plainPath(const std::string& path) {
    std::string absolute = path;
    if (!path.starts_with('/') && !fileio::workingFolder().empty()) absolute = fileio::workingFolder() + "/" + path;
    std::string out;
    std::size_t i = 0;
    while (i < absolute.size()) {
        // Splits at each slash; ".." is not resolved. Example: "/a//./b" yields parts "", "a", "",
        // ".", "b" and becomes "/a/b".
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
        std::uint64_t size = 0;
        Fd fd;
        if (folder.openTrusted(name, O_RDONLY, fd, &size) != 0) continue;
        const JournalState s = journal::readJournal(fd.get(), size, true);
        // An unread entry counts too, since its file may be half done.
        const bool held = s.pending() || s.status == JournalState::Status::Unread;
        // A locked owner byte means its process still runs, so only dead owners' entries are
        // listed.
        if (held && !journal::rangeLocked(fd.get(), journal::kOwnerByte))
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
        // The target may name either the entry's file or the journal file itself.
        if (plainPath(entry.path) != wanted && plainPath(folder.pathOf(entry.journal)) != wanted) continue;
        if (entry.kind == KeptEntry::Kind::Unfinished) {
            // Only while neither its process nor a recovery has it.
            Fd fd;
            if (folder.openTrusted(entry.journal, O_RDWR, fd) != 0) continue;
            // Neither lock waits: a running recovery or a live owner makes this entry be skipped.
            if (journal::lockRange(fd.get(), F_WRLCK, false, journal::kRecovererByte, 1) != 0 ||
                journal::lockRange(fd.get(), F_WRLCK, false, journal::kOwnerByte, 1) != 0)
                continue;
        }
        if (fileio::removeAt(folder.fd(), entry.journal) == 0) {
            (void)fileio::removeAt(folder.fd(), journal::afterImageOf(entry.journal));
            ++dropped;
        }
    }
    // Bumping the generation makes sessions rescan their list of other journals.
    if (dropped > 0) folder.bumpGeneration();
    return dropped;
}

}  // namespace quorvel
