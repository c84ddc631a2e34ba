#pragma once

#include "DesktopPort.h"
#include "FileIo.h"

#include <functional>
#include <string>

namespace quorvel {

// $XDG_DATA_HOME/Trash, else ~/.local/share/Trash: the trash of files on the home volume.
std::string homeTrashFolder();

// The desktop trash as the freedesktop.org trash layout keeps it (files/NAME beside
// info/NAME.trashinfo), written here so that the caller learns where each file went.
// Files on the home volume go to the home trash, others to their volume's top-level trash
// (.Trash/UID when the volume offers one, else .Trash-UID). Only entries that are not
// folders are trashed: the entry is checked through a descriptor of its own, moved, and
// what arrived in the trash is compared with what was checked; another program's swap in
// between is undone (never replacing) and reported.
class DesktopTrash {
public:
    // homeTrash: empty means homeTrashFolder().
    explicit DesktopTrash(std::string homeTrash = {});

    // 0, EISDIR for a folder, kNoTrash when the file's volume has no usable trash,
    // kChangedMeanwhile when the entry was swapped for another while it was moved (it is
    // put back where the name is free), or an errno value.
    [[nodiscard]] int moveToTrash(const std::string& path, TrashedItem& where);
    // Whether moveToTrash would find a trash it can write for a file at path (true when
    // nothing is there to ask about). Makes the trash folders where moveToTrash would.
    bool hasUsableTrash(const std::string& path);

    // Runs between the check and the move (tests swap the entry there).
    std::function<void()> beforeMove;
    // The info file's write (tests fail or kill it).
    fileio::IoHooks* hooks = nullptr;

private:
    std::string homeTrash_;
};

}  // namespace quorvel
