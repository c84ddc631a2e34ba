#pragma once

#include "FileSystem.h"

#include <functional>

namespace quorvel {

// The real file system through POSIX calls.
//
// Copies and moves never replace an existing file and never leave a partial target: the bytes
// go to an unnamed file in the destination folder (a hidden temporary name where the file
// system has no unnamed files, named after this process so that a later start removes it
// should the copy be stopped), which gets its name only when complete, by a link that fails
// when the name is taken. Only regular files are copied; a move on one volume renames whatever
// the path names except a folder.
class PosixFileSystem : public FileSystem {
public:
    bool exists(const std::string& path) override;
    std::int64_t size(const std::string& path) override;
    [[nodiscard]] int listFolder(const std::string& folder, std::vector<FolderEntry>& entries) override;
    [[nodiscard]] int copyNoReplace(const std::string& from, const std::string& to) override;
    [[nodiscard]] int moveNoReplace(const std::string& from, const std::string& to,
                                    FileStatus* moved = nullptr) override;
    [[nodiscard]] int remove(const std::string& path) override;
    [[nodiscard]] int volumeOf(const std::string& path, std::uint64_t& volume) override;
    [[nodiscard]] int status(const std::string& path, FileStatus& status) override;
    [[nodiscard]] int linkStatus(const std::string& path, FileStatus& status) override;
    [[nodiscard]] int access(const std::string& path, Access wanted) override;
    long nameLimit(const std::string& folder) override;
};

namespace posix {

// How copyNoReplace is carried out; tests switch off what a file system may lack.
struct CopyTuning {
    bool unnamedFile = true;       // O_TMPFILE
    bool kernelCopy = true;        // copy_file_range
    bool flush = false;            // fsync before the file gets its name
    int failingWrite = -1;         // fault injection: this 0-based write fails with ENOSPC
    std::function<void()> midway;  // runs after the first plain write (tests change the source there)
};

[[nodiscard]] int copyNoReplace(const std::string& from, const std::string& to, const CopyTuning& tuning);
// Across volumes the copy is flushed before the source goes, whatever tuning says.
// moved: when given, the link status of what lies at to afterwards.
[[nodiscard]] int moveNoReplace(const std::string& from, const std::string& to, const CopyTuning& tuning,
                                FileStatus* moved = nullptr);

// The rename that refuses to replace, with its fallbacks for file systems without
// RENAME_NOREPLACE (a hard link plus unlink, else a check and a rename).
[[nodiscard]] int renameNoReplace(const std::string& from, const std::string& to);

}  // namespace posix
}  // namespace quorvel
