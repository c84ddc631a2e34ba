#pragma once

#include <string>
#include <string_view>

namespace quorvel {

enum class InsertPlacement { Front, End };

// A target file opened for in-place insertion; closed when it goes out of scope.
class InsertTarget {
public:
    InsertTarget() = default;
    InsertTarget(const InsertTarget&) = delete;
    InsertTarget& operator=(const InsertTarget&) = delete;
    ~InsertTarget() { close(); }

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Returns 0, or the errno of a close that reported a lost write.
    int close();

private:
    friend int openForInsertion(const std::string& path, InsertTarget& target);
    int fd_ = -1;
};

// Opens the existing regular file at path for reading and writing. Never creates or
// truncates, and never blocks: a directory, a device, a FIFO, a socket, an empty path or
// a path holding a zero byte counts as a file that cannot be opened.
// Returns 0 on success, otherwise an errno value.
int openForInsertion(const std::string& path, InsertTarget& target);

// Inserts text into the open file: at the front, after a leading byte-order mark, or at
// the end. A marked file gets the text in the mark's encoding; any other file gets the
// bytes of text unchanged. Returns 0 on success, otherwise an errno value.
int insertIntoOpenFile(int fd, std::string_view utf8Text, InsertPlacement placement);

// Both steps at once. On failure the file is unchanged.
int insertIntoFile(const std::string& path, std::string_view utf8Text, InsertPlacement placement);

}  // namespace quorvel
