#pragma once

// Settling what an earlier process left half done: each stopped journal's entry brings its
// file to exactly old or exactly new, when the file is still the very one it was writing
// (same identity, the expected bytes at the interruption point); otherwise the file is left
// alone and the user told. Journals that are not the user's alone are never read; journals
// whose fields no writer of ours could have written are never acted on.

#include "JournalFormat.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// What a settlement did and found.
struct RecoveryReport {
    // Files brought to their new content (the insertion was finished).
    std::vector<std::string> finished;
    // Files put back to their old content (the insertion was undone).
    std::vector<std::string> undone;
    // Files whose interrupted undo was completed (the inserted bytes are out again), and
    // those left as they were before the undo (it had not begun to change them).
    std::vector<std::string> undoFinished;
    std::vector<std::string> undoNotDone;
    // Files gone, or changed or replaced by another program since: their entry was kept, not
    // applied. Each is reported by exactly one settlement.
    std::vector<std::string> leftAlone;
    // Entries that could not be applied now (a full disk, a file held, a read error); tried
    // again at every start until applied.
    std::vector<std::string> unfinished;
    // Journals that failed the checks, renamed aside (their new paths); reported once.
    std::vector<std::string> bad;
    // Journals that are links, another user's, or open to others: never read, left in place.
    std::vector<std::string> ignored;
    // Where kept entries lie.
    std::string folder;
    // kUnsafeStateFolder when the folder is not the user's alone (then nothing was settled).
    int folderError = 0;

    bool nothingToTell() const {
        return finished.empty() && undone.empty() && undoFinished.empty() && undoNotDone.empty() && leftAlone.empty() && unfinished.empty() && bad.empty() &&
               ignored.empty() && folderError == 0;
    }
};

// Settles every insertion that a process stopped part-way (killed, crashed, or failed on a
// full disk), and removes the journals left by processes that ended idle. Every Quorvel
// process calls this once at start, before it changes any file. Cheap when there is
// nothing to do. Entries of running processes are left to them.
RecoveryReport recoverInterruptedInsertions();
RecoveryReport recoverInterruptedInsertions(const std::string& folder);

// An entry kept in the state folder for the user.
struct KeptEntry {
    enum class Kind {
        LeftAlone,   // told once; its file is gone or is another file
        Unfinished,  // tried again at every start
        Bad,         // failed the checks; path is the journal's own
    };
    Kind kind = Kind::LeftAlone;
    std::string path;
    std::string journal;  // the journal file's name in the folder
};

// The kept entries, oldest first.
std::vector<KeptEntry> keptEntries(const std::string& folder);
// Drops every kept entry for path (the file's path, or a kept journal's own path); the
// number dropped. An entry whose process runs or that another process settles now stays.
int forgetKeptEntries(const std::string& folder, const std::string& path);

// Whether our own commands (move, copy, rename, delete) must leave a file alone because an
// insertion into it is not settled. A stopped process's entry for the file is settled on
// the spot where it can be.
class UnsettledEntries {
public:
    // folder: the state folder; empty means journalFolder().
    explicit UnsettledEntries(std::string folder = {});
    ~UnsettledEntries();
    UnsettledEntries(const UnsettledEntries&) = delete;
    UnsettledEntries& operator=(const UnsettledEntries&) = delete;

    // 0, or kUnsettledInsertion.
    [[nodiscard]] int check(const std::string& path);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class StateFolder;

namespace journal {

// Settles one journal by name in the folder (waiting for its lock when wait is set). An
// entry left alone is renamed so that the next start reports it, or at once marked as
// reported (and listed in report) when tellNow is set.
void recoverJournal(StateFolder& folder, const std::string& name, bool wait, bool tellNow, RecoveryReport& report,
                    IoHooks* hooks = nullptr);
void recoverJournal(const std::string& folder, const std::string& name, bool wait, bool tellNow,
                    RecoveryReport& report, IoHooks* hooks = nullptr);

// Journal file names by what they hold.
inline constexpr const char* kJournalPrefix = "journal-";
inline constexpr const char* kKeptPrefix = "kept-";
inline constexpr const char* kToldPrefix = "told-";
inline constexpr const char* kBadPrefix = "bad-";

// The names in the folder that begin with prefix, sorted.
std::vector<std::string> namesWithPrefix(const StateFolder& folder, std::string_view prefix);

}  // namespace journal
}  // namespace quorvel
