#pragma once

// The recovery journal of in-place insertion. Each process that inserts keeps one journal
// file in the state folder, locked (open file description lock) for as long as it runs.
// Before a file is touched the journal gets the file's identity (device, inode, length),
// its path, the text and, for a small file, the bytes that move; while a large file's
// bytes move from the end backwards, each piece that overwrites bytes not yet moved is
// saved first with the progress. A journal whose owner died is finished or undone by the
// next process: at its start, or before it inserts into the same file.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// What the start-up recovery did with the insertions that an earlier process left half done.
struct RecoveryReport {
    // Files brought to their new content (the insertion was finished).
    std::vector<std::string> finished;
    // Files put back to their old content (the insertion was undone).
    std::vector<std::string> undone;
    // Files changed by another program since (or gone): their entry was kept, not applied.
    // Each is reported by exactly one recovery.
    std::vector<std::string> leftAlone;
    // Entries that could not be applied now (a full disk, a read error); tried again at
    // the next start.
    std::vector<std::string> unfinished;
    // Where kept entries lie.
    std::string folder;

    // The text for the user, empty when nothing needs telling.
    std::string message() const;
};

// The folder of the recovery journals: $QUORVEL_STATE_DIR, else $XDG_STATE_HOME/quorvel,
// else ~/.local/state/quorvel.
std::string journalFolder();

// Finishes or undoes every insertion that a process stopped part-way (killed, crashed, or
// failed on a full disk), and removes the journals left by processes that ended idle.
// Every Quorvel process calls this once at start, before any insertion. Cheap when there
// is nothing to do (one failed opendir). Entries of running processes are left to them.
RecoveryReport recoverInterruptedInsertions();
RecoveryReport recoverInterruptedInsertions(const std::string& folder);

// The folder the insertions of this process journal into; empty means journalFolder().
// Closes the current journal (tests switch folders between cases).
void setJournalFolder(const std::string& folder);
// Removes this process's journal; the next insertion creates a new one. The batch calls it
// when it ends (a journal left by an ended process is only removed at the next start).
void closeProcessJournal();

namespace detail {

// Fault injection for tests, counting the writes of one insertion (journal and file
// alike, from 0): the write numbered failAt and every later one fails with failErrno when
// failAll, else only that one; the write numbered killAt writes killAfterBytes of its
// bytes and then kills the process, as a kill arriving inside a large write does.
struct IoHooks {
    // Runs just before the write numbered changeAt, with the descriptor written to:
    // another program's change to the file.
    int changeAt = -1;
    std::function<void(int fd)> change;
    int failAt = -1;
    int failErrno = EIO;
    bool failAll = false;
    int killAt = -1;
    std::size_t killAfterBytes = 0;
    int writes = 0;
};

// Largest piece moved at once. Measured on a 1 GiB file with a warm cache: 128-256 KiB,
// which stay in the CPU cache, move fastest (4 MiB is about 1.5 x slower).
inline constexpr std::size_t kMoveChunkBytes = std::size_t{256} << 10;

enum class EntryKind : std::uint32_t { SmallFront = 1, LargeFront = 2, Append = 3 };

// The identity and plan of one insertion, written before the file is touched.
struct EntryPlan {
    EntryKind kind = EntryKind::SmallFront;
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t oldSize = 0;
    std::uint64_t offset = 0;
    std::uint64_t chunk = kMoveChunkBytes;
};

// One journal file, open and locked: the process's own, or a dead one being recovered.
// Layout: two alternating step records in the first page, then the entry (plan, path,
// text, the small path's saved bytes), then two alternating slots for displaced bytes.
class JournalFile {
public:
    explicit JournalFile(int fd) : fd_(fd) {}

    // Writes the entry of a new insertion (after making room for its slots).
    [[nodiscard]] int begin(const EntryPlan& plan, std::string_view path, std::string_view text,
                            std::string_view saved);
    // Before bytes [cut + shift, end) of the file are overwritten by bytes [cut, end):
    // saves the ones that exist nowhere else (overlap: old bytes [cut + shift, end)).
    [[nodiscard]] int step(std::uint64_t cut, std::uint64_t end, std::string_view overlap);
    // The file is exactly old or exactly new again.
    [[nodiscard]] int done();
    // Claims room for the journal's first bytes up front, so a full disk shows before the
    // file is touched.
    [[nodiscard]] int reserve(std::uint64_t bytes);

    int fd() const { return fd_; }
    IoHooks* hooks() const { return hooks_; }
    void setHooks(IoHooks* hooks) { hooks_ = hooks; }
    // Each entry and record forced to the disk before the file is touched (measured by the
    // benchmarks only: the price of surviving a power cut).
    void setDurable(bool durable) { durable_ = durable; }
    bool durable() const { return durable_; }
    // Before the text is written at the offset (the moved bytes are all in place).
    [[nodiscard]] int textStep();
    // Continues an entry read back from disk.
    void resume(std::uint64_t serial, std::uint64_t nextSeq, std::uint64_t slotBase, std::uint64_t chunk) {
        serial_ = serial;
        seq_ = nextSeq;
        slotBase_ = slotBase;
        chunk_ = chunk;
    }

private:
    [[nodiscard]] int writeRecord(std::uint32_t phase, std::uint64_t cut, std::uint64_t end,
                                  std::uint64_t slotOffset, std::uint64_t slotLength);

    int fd_;
    IoHooks* hooks_ = nullptr;
    bool durable_ = false;
    std::uint64_t serial_ = 0;
    std::uint64_t seq_ = 0;
    std::uint64_t slotBase_ = 0;
    std::uint64_t chunk_ = 0;
    std::uint64_t reserved_ = 0;
};

// Checked write of the pieces one after the other from offset, counted by hooks (which
// may fail or kill).
[[nodiscard]] int writeAll(int fd, std::initializer_list<std::string_view> pieces, std::uint64_t offset,
                           IoHooks* hooks);
// Reads exactly size bytes; a file that ends early is kChangedMeanwhile.
[[nodiscard]] int readAll(int fd, char* data, std::size_t size, std::uint64_t offset);

// The process's journal for the insertions it runs.
class JournalSession {
public:
    explicit JournalSession(std::string folder);
    ~JournalSession();
    JournalSession(const JournalSession&) = delete;
    JournalSession& operator=(const JournalSession&) = delete;

    // Creates the folder (0700) and this process's journal when not yet done.
    [[nodiscard]] int open();
    // Takes the advisory write lock of the target (waiting for another Quorvel process
    // that holds it) and, before returning, recovers any dead process's unfinished entry
    // for the same file. Released when the target's descriptor is closed.
    [[nodiscard]] int lockTarget(int fd, dev_t dev, ino_t ino);
    JournalFile& journal() { return *journal_; }
    // The current entry could not be brought to old or new: leaves the journal behind as
    // a dead process's (the next start or the next insertion into that file finishes it)
    // and starts a fresh one for the next file.
    void handOff();
    // The name of the journal handOff left behind.
    const std::string& lastHandedOff() const { return handedOff_; }
    const std::string& folder() const { return folder_; }
    // Reused for the first bytes of each target.
    std::vector<char> buffer;

private:
    void bumpGeneration();
    [[nodiscard]] bool othersClear(dev_t dev, ino_t ino, bool rescan, std::string& blocking);

    std::string folder_;
    std::string name_;
    std::string handedOff_;
    int fd_ = -1;
    std::uint64_t* generation_ = nullptr;
    std::uint64_t seenGeneration_ = ~std::uint64_t{0};
    std::vector<std::string> others_;
    std::unique_ptr<JournalFile> journal_;
};

// The session of this process (created on first use in the folder set above).
JournalSession& processJournal();

// Recovers one journal by name in folder (waiting for its lock when wait is set). An entry
// left alone is renamed so that the next start reports it, or at once marked as reported
// (and listed in report) when tellNow is set.
void recoverJournal(const std::string& folder, const std::string& name, bool wait, bool tellNow,
                    RecoveryReport& report, IoHooks* hooks = nullptr);

}  // namespace detail
}  // namespace quorvel
