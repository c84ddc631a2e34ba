/*
 * Wraps another FileSystem. Queries and listings pass straight to inner, while copy, move and
 * remove consult heldBack first. heldBack delegates to one owned UnsettledEntries over the given
 * state folder. That object keeps its cached journal list across calls, so one wrapper can serve
 * many checks cheaply. inner is held by reference, not owned, so it must outlive the wrapper.
 */
#pragma once

#include "FileSystem.h"
#include "Recovery.h"

namespace quorvel {

// The file system as our own commands see it: a file that an insertion left unsettled is
// neither moved, copied nor removed ("上次加入未完成"); everything else goes to inner.
class UnsettledFileSystem : public FileSystem {
public:
    // An empty stateFolder makes UnsettledEntries use journalFolder().
    explicit UnsettledFileSystem(FileSystem& inner, std::string stateFolder = {})
        : inner_(inner), entries_(std::move(stateFolder)) {}

    bool exists(const std::string& path) override { return inner_.exists(path); }
    std::int64_t size(const std::string& path) override { return inner_.size(path); }
    [[nodiscard]] int listFolder(const std::string& folder, std::vector<FolderEntry>& entries) override {
        return inner_.listFolder(folder, entries);
    }
    [[nodiscard]] int copyNoReplace(const std::string& from, const std::string& to) override;
    [[nodiscard]] int moveNoReplace(const std::string& from, const std::string& to,
                                    FileStatus* moved = nullptr) override;
    [[nodiscard]] int remove(const std::string& path) override;
    [[nodiscard]] int volumeOf(const std::string& path, std::uint64_t& volume) override {
        return inner_.volumeOf(path, volume);
    }
    [[nodiscard]] int status(const std::string& path, FileStatus& status) override {
        return inner_.status(path, status);
    }
    [[nodiscard]] int linkStatus(const std::string& path, FileStatus& status) override {
        return inner_.linkStatus(path, status);
    }
    [[nodiscard]] int access(const std::string& path, Access wanted) override { return inner_.access(path, wanted); }
    long nameLimit(const std::string& folder) override { return inner_.nameLimit(folder); }
    // Public, so callers can ask it directly. It returns 0 or kUnsettledInsertion, and for copy
    // and move only the source path is checked.
    [[nodiscard]] int heldBack(const std::string& path) override { return entries_.check(path); }

private:
    FileSystem& inner_;
    UnsettledEntries entries_;
};

}  // namespace quorvel
