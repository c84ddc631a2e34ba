#pragma once

// What the undo history holds, as written and as read back: the batch kinds' numbers, one file
// of a batch, and a batch read back whole.

#include "BeforeImages.h"
#include "FileIdentity.h"
#include "InsertedSpan.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace quorvel {

// The commands whose batches can be undone, by the number their batch files carry. Each is a
// row of the table in BatchKinds.cpp.
enum class BatchKind : std::uint32_t { Insertion = 1, Copy = 2, Move = 3, Rename = 4, Delete = 5 };

// What one file of a batch is, by the first byte of its record in the batch file (1 and 2 are
// the batch file's own records).
enum class EntryType : std::uint8_t { Inserted = 3, Moved = 4, Copied = 5, Trashed = 6, DeletedForGood = 7 };

// A batch as the history lists it.
struct BatchSummary {
    enum class State {
        Done,      // ended; can be undone
        Running,   // its process is still recording it
        CutShort,  // its process stopped before the end: the unwritten tail is lost
        Undone,    // an undo has run over it
    };
    std::string name;  // the file's name in the state folder
    BatchKind kind = BatchKind::Insertion;
    State state = State::Done;
    std::int64_t started = 0;   // seconds since the epoch
    std::uint64_t files = 0;    // files recorded
    std::uint64_t handled = 0;  // of those, how many an undo has dealt with (newest first)

    std::uint64_t remaining() const { return files - handled; }
};

// One file of a batch. Which fields count is up to its type's row.
struct HistoryEntry {
    using Type = EntryType;
    Type type = Type::Inserted;
    std::string path;  // the file (inserted, trashed, deleted) or where it came from (moved, copied)
    std::string to;    // moved, copied: where it went
    std::string trashFolder;  // trashed: trashFolder/files/item, described by info/item.trashinfo
    std::string item;
    FileIdentity identity;  // of the file as the batch left it (the copy, the trashed item)
    std::uint64_t size = 0;    // copied: the copy's length
    std::int64_t mtimeNs = 0;  // copied: the copy's modification time
    InsertedSpan span;         // inserted; its bytes point into the batch's strings
    BeforeImageRef image;      // the bytes a change replaced, where the record alone cannot undo it
};

// A batch read back whole, for an undo.
struct BatchContent {
    BatchSummary summary;
    std::uint64_t batchId = 0;  // what its before-images are sealed with
    std::string cwd;  // what relative paths were relative to
    // A deque: the entries' spans point into it while it grows.
    std::deque<std::string> strings;
    std::vector<HistoryEntry> entries;  // in the order the batch did them

    // A path of the batch as the file system takes it.
    std::string absolute(const std::string& path) const;
};

}  // namespace quorvel
