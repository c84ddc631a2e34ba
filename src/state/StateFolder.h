#pragma once

// The folder where Quorvel keeps what must outlive a process (the recovery journals). It is
// the user's alone, as ssh treats its keys: the folder must belong to the effective user
// and be closed to writes by others, and a file in it is read only when it is a regular
// file of the user's that others may neither read nor write. Everything in it is reached
// through the one descriptor of the folder that was checked.

#include "Fd.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// $QUORVEL_STATE_DIR, else $XDG_STATE_HOME/quorvel, else ~/.local/state/quorvel.
std::string journalFolder();

class StateFolder {
public:
    StateFolder() = default;
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    // Opens the folder at path, made with any missing parent (each 0700) when create is set.
    // Returns 0; ENOENT when it is missing and not made; kUnsafeStateFolder when it is not
    // the user's alone; or an errno.
    [[nodiscard]] int open(const std::string& path, bool create);
    bool isOpen() const { return fd_.isOpen(); }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Opens the named file of the folder with flags (O_NOFOLLOW and O_CLOEXEC added) and
    // checks it is to be trusted. Returns the descriptor, or -1 with err set: an errno, or
    // kUntrustedJournal (a link, not a regular file, another user's, open to others).
    int openTrusted(std::string_view name, int flags, int& err, std::uint64_t* size = nullptr) const;
    // The same into out; 0 or the error.
    [[nodiscard]] int openTrusted(std::string_view name, int flags, fileio::Fd& out,
                                  std::uint64_t* size = nullptr) const;

    // A counter every process of the user shares through a mapped page: bumped whenever
    // the set of journals changes, so a process can tell whether to look again without a
    // system call. Zero while the folder holds no usable counter file.
    std::uint64_t generation();
    void bumpGeneration();
    // Makes the counter's file when missing (a process about to write journals).
    [[nodiscard]] int mapGeneration(bool create);

private:
    fileio::Fd fd_;
    std::string path_;
    std::uint64_t* generation_ = nullptr;
};

// True when the open file may be trusted as one of the state folder's: a regular file of
// the effective user that others can neither read nor write.
bool trustedStateFile(int fd, std::uint64_t* size = nullptr);

}  // namespace quorvel
