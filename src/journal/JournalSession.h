#pragma once

// The journal of this process's insertions: one journal file in the state folder, locked
// (open file description lock) for as long as the process runs. Before a file is touched
// the journal gets its identity, its path, the text and, for a small file, the bytes that
// move; while a large file's bytes move from the end backwards, each piece that overwrites
// bytes not yet moved is saved first with the progress. A journal whose owner died is
// settled by the next process: at its start, or before it touches the same file.

#include "JournalFormat.h"
#include "StateFolder.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// The folder the insertions of this process journal into; empty means journalFolder().
// Closes the current journal (tests switch folders between cases).
void setJournalFolder(const std::string& folder);
// Removes this process's journal; the next insertion creates a new one. The batch calls it
// when it ends (a journal left by an ended process is only removed at the next start).
void closeProcessJournal();

namespace journal {

class JournalSession {
public:
    explicit JournalSession(std::string folder);
    ~JournalSession();
    JournalSession(const JournalSession&) = delete;
    JournalSession& operator=(const JournalSession&) = delete;

    // Opens the folder (made 0700 when missing) and this process's journal when not yet
    // done. kUnsafeStateFolder when the folder is not the user's alone: then nothing is
    // journalled, and so nothing inserted.
    [[nodiscard]] int open();
    // Takes the advisory write lock of the target (waiting for another Quorvel process
    // that holds it) and, before returning, settles any dead process's unfinished entry
    // for the same file. Released when the target's descriptor is closed.
    [[nodiscard]] int lockTarget(int fd, dev_t dev, ino_t ino);
    JournalFile& journal() { return *journal_; }
    // The current entry could not be brought to old or new: leaves the journal behind as
    // a dead process's (the next start or the next insertion into that file finishes it)
    // and starts a fresh one for the next file.
    void handOff();
    // The name of the journal handOff left behind.
    const std::string& lastHandedOff() const { return handedOff_; }
    const std::string& folder() const { return path_; }
    const StateFolder& stateFolder() const { return folder_; }
    // The name of this process's journal file in the folder.
    const std::string& journalName() const { return name_; }
    // Reused for the first bytes of each target.
    std::vector<char> buffer;

private:
    [[nodiscard]] bool othersClear(dev_t dev, ino_t ino, bool rescan, std::string& blocking);

    std::string path_;
    StateFolder folder_;
    std::string name_;
    std::string handedOff_;
    Fd fd_;
    std::uint64_t seenGeneration_ = ~std::uint64_t{0};
    std::vector<std::string> others_;
    std::unique_ptr<JournalFile> journal_;
};

// The session of this process (created on first use in the folder set above).
JournalSession& processJournal();

}  // namespace journal
}  // namespace quorvel
