#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct FolderEntry {
    enum class Kind { File, Folder, Other };
    std::string name;
    // A symbolic link counts as a file when it leads to a regular file and as Other when it
    // leads to a folder: scans never follow links to folders.
    Kind kind = Kind::Other;
};

// What stat or lstat tells of a path, as far as the commands need it.
struct FileStatus {
    enum class Kind { File, Folder, Other };  // File: a regular file
    Kind kind = Kind::Other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Where the file system keeps it (statx): what tells the file from a later one that gets
    // the same inode number.
    bool hasBirth = false;
    std::int64_t birthSec = 0;
    std::uint32_t birthNsec = 0;
};

// What a process may do at a path, judged as the kernel judges an open (effective ids).
enum class Access {
    Read,          // read the file
    ChangeFolder,  // put names into the folder and take them out
};

// The file operations the list commands use. Paths are byte strings; errors are errno values
// (or the codes of FileFailure.h).
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual bool exists(const std::string& path) = 0;
    // Size in bytes; -1 when the file is missing or cannot be read.
    virtual std::int64_t size(const std::string& path) = 0;
    // Replaces entries by the names of one folder (without "." and ".."), in no particular
    // order; empty on an error. Callers that list many folders pass the same vector again,
    // so its strings are reused.
    [[nodiscard]] virtual int listFolder(const std::string& folder, std::vector<FolderEntry>& entries) = 0;
    // Never replace an existing target and never leave a partial one; EEXIST when it exists.
    [[nodiscard]] virtual int copyNoReplace(const std::string& from, const std::string& to) = 0;
    // moved: when given, filled with the link status of what now lies at to (for an undo to
    // find it again), taken where the move looks at the file anyway.
    [[nodiscard]] virtual int moveNoReplace(const std::string& from, const std::string& to,
                                            FileStatus* moved = nullptr) = 0;
    [[nodiscard]] virtual int remove(const std::string& path) = 0;
    // The volume the entry at path (a link itself, not its target) lies on: 0, or ENOENT and
    // the like, or EISDIR for a folder. Here everything lies on one volume.
    [[nodiscard]] virtual int volumeOf(const std::string& path, std::uint64_t& volume) {
        volume = 0;
        return exists(path) ? 0 : ENOENT;
    }
    // What path names, a final link followed (status) or not (linkStatus); errno when it
    // cannot be looked at.
    [[nodiscard]] virtual int status(const std::string& path, FileStatus& status) = 0;
    [[nodiscard]] virtual int linkStatus(const std::string& path, FileStatus& status) = 0;
    // 0 when the process may do what is asked at path; else why not (EACCES, ENOENT...).
    [[nodiscard]] virtual int access(const std::string& path, Access wanted) = 0;
    // The longest file name, in bytes, that the folder's file system takes.
    virtual long nameLimit(const std::string& folder) = 0;
    // 0 when the file at path may be moved, copied or deleted now; otherwise why our own
    // commands must leave it alone (kUnsettledInsertion). Asked by commands that dispose of
    // a file by other means (the trash) or only foresee a move (a dry run).
    [[nodiscard]] virtual int heldBack(const std::string& path) {
        (void)path;
        return 0;
    }
};

}  // namespace quorvel
