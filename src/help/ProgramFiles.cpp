#include "ProgramFiles.h"

#include "Fd.h"
#include "FileIo.h"
#include "FileOps.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quorvel {

namespace {

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Renames without ever replacing; where the file system lacks that rename, a hard link refuses
// a taken name just the same.
int placeWithoutReplacing(const std::string& from, const std::string& to) {
    const int err = fileio::renameAt(fileio::kWorkingFolder, from, fileio::kWorkingFolder, to, RENAME_NOREPLACE);
    if (!unsupported(err)) return err;
    if (const int linkErr = fileio::linkAt(fileio::kWorkingFolder, from, fileio::kWorkingFolder, to)) return linkErr;
    (void)fileio::removeAt(fileio::kWorkingFolder, from);
    return 0;
}

}  // namespace

std::string programFolder() {
    std::string target;
    if (fileio::linkTarget("/proc/self/exe", target) != 0) return {};
    // A program file replaced while running reads "/folder/name (deleted)": the folder still holds.
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : target.substr(0, slash);
}

int writeNewExecutable(const std::string& path, std::string_view bytes) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return EISDIR;

    // An unnamed file vanishes with a killed process; a hidden temporary name would stay.
    fileio::Fd fd;
    if (fileio::unnamedFilesWork()) {
        const int err = fileio::openPath(folder, O_TMPFILE | O_WRONLY, fd, 0755);
        if (err != 0 && !unsupported(err) && err != EISDIR) return err;
    }
    std::string temp;
    if (!fd.isOpen()) {
        std::string pattern = (folder == "/" ? "" : folder) + "/." + name + ".new-XXXXXX";
        if (const int err = fileio::createUnique(pattern, fd)) return err;
        temp = pattern;
    }

    int error = fileio::writeAll(fd.get(), {bytes}, 0, nullptr);
    if (error == 0) error = fileio::setMode(fd.get(), 0755);
    if (error == 0) error = fileio::syncAll(fd.get());
    // The name is given through /proc; a taken name is refused.
    if (error == 0 && temp.empty()) error = fileio::nameUnnamed(fd.get(), fileio::kWorkingFolder, path);
    if (const int closeErr = fd.close(); closeErr != 0 && error == 0) {
        error = closeErr;
        if (temp.empty()) (void)fileio::removeAt(fileio::kWorkingFolder, path);  // named already, but a write was lost
    }
    if (temp.empty()) {
        if (error != 0) return error;
    } else {
        if (error == 0) error = placeWithoutReplacing(temp, path);
        if (error != 0) {
            (void)fileio::removeAt(fileio::kWorkingFolder, temp);
            return error;
        }
    }
    // The new name itself outlives a power cut once the folder is flushed.
    if (fileio::Fd dir; fileio::openPath(folder, O_RDONLY | O_DIRECTORY, dir) == 0) (void)fileio::syncAll(dir.get());
    return 0;
}

}  // namespace quorvel
