#pragma once

#include "DesktopPort.h"
#include "FileSystem.h"

#include <memory>
#include <string>

namespace quorvel {

// The commands whose batches can be undone.
enum class BatchKind : unsigned { Insertion = 1, Copy = 2, Move = 3, Rename = 4, Delete = 5 };

// What a running batch tells the undo history, one file at a time as each is done. Paths are
// the texts the command used (list entries as they are, relative ones included).
class BatchRecord {
public:
    virtual ~BatchRecord() = default;
    // from now lies at to (moved on one volume, or copied and removed across volumes). status:
    // what lies at to, when the move told it; otherwise the record looks.
    virtual void moved(const std::string& from, const std::string& to, const FileStatus* status = nullptr) = 0;
    virtual void copied(const std::string& from, const std::string& to) = 0;
    virtual void trashed(const std::string& path, const TrashedItem& where) = 0;
    virtual void deletedForGood(const std::string& path) = 0;
};

// The undo history as the commands see it.
class BatchHistory {
public:
    virtual ~BatchHistory() = default;
    // The record of a batch of this kind that starts now; it is complete when destroyed.
    virtual std::unique_ptr<BatchRecord> begin(BatchKind kind) = 0;
};

}  // namespace quorvel
