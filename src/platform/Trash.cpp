#include "Trash.h"

#include "Fd.h"
#include "FileFailure.h"
#include "FileIo.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace quorvel {

namespace {

using fileio::Fd;

// A folder of the trash: made private when missing; one that is a link, not a folder or
// another user's is not used.
int trashFolderFd(int parent, const char* name) {
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

int makeFolders(const std::string& folder) {
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        if (::mkdir(folder.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

std::string realFolder(const std::string& folder) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The mount point of the volume folder lies on: the highest folder above it on the same
// device.
std::string topFolderOf(const std::string& folder, dev_t dev) {
    std::string top = folder;
    while (top != "/") {
        const auto slash = top.rfind('/');
        const std::string up = slash == 0 ? "/" : top.substr(0, slash);
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
        top = up;
    }
    return top;
}

// A trash opened for one volume: its folder and the descriptors of files/ and info/.
struct OpenTrash {
    std::string folder;
    Fd files;
    Fd info;
    std::string top;  // the volume's top folder; empty for the home trash
};

// Opens the trash at folder (made when missing) when it lies on dev.
bool openTrashAt(const std::string& folder, dev_t dev, OpenTrash& out) {
    Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (root.get() < 0 || ::fstat(root.get(), &st) != 0 || st.st_dev != dev) return false;
    const int files = trashFolderFd(root.get(), "files");
    if (files < 0) return false;
    const int info = trashFolderFd(root.get(), "info");
    if (info < 0) {
        ::close(files);
        return false;
    }
    out.folder = folder;
    out.files.reset(files);
    out.info.reset(info);
    return true;
}

// The trash for a file on dev whose folder is parent: the home trash when it lies on the
// same volume, else the volume's own.
bool findTrash(const std::string& homeTrash, const std::string& parent, dev_t dev, OpenTrash& out) {
    if (!homeTrash.empty() && makeFolders(homeTrash) == 0 && openTrashAt(homeTrash, dev, out)) return true;
    const std::string top = topFolderOf(parent, dev);
    const std::string base = top == "/" ? "" : top;
    const std::string uid = std::to_string(::geteuid());
    // An administrator's .Trash: a real folder with the sticky bit, a private one per user.
    struct stat shared {};
    if (::lstat((base + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
        Fd sharedFd(::open((base + "/.Trash").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedFd.get() >= 0) {
            Fd mine(trashFolderFd(sharedFd.get(), uid.c_str()));
            if (mine.get() >= 0 && openTrashAt(base + "/.Trash/" + uid, dev, out)) {
                out.top = top;
                return true;
            }
        }
    }
    Fd topFd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (topFd.get() < 0) return false;
    Fd own(trashFolderFd(topFd.get(), (".Trash-" + uid).c_str()));
    if (own.get() < 0 || !openTrashAt(base + "/.Trash-" + uid, dev, out)) return false;
    out.top = top;
    return true;
}

// A path as the trash info file writes it: bytes other than letters, digits and -_.~/
// escaped as %XX.
std::string escaped(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string infoText(const std::string& original) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + escaped(original) + "\nDeletionDate=" + date + "\n";
}

// A rename that never replaces; where the file system cannot promise that, a check first.
int renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::syscall(SYS_renameat2, fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

std::string homeTrashFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return std::string(data) + "/Trash";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/Trash";
    return {};
}

DesktopTrash::DesktopTrash(std::string homeTrash) : homeTrash_(homeTrash.empty() ? homeTrashFolder() : homeTrash) {}

bool DesktopTrash::hasUsableTrash(const std::string& path) {
    // Where moveToTrash would fail before it looks for a trash, the trash is not the question.
    struct stat entry {};
    if (path.empty() || ::lstat(path.c_str(), &entry) != 0) return true;
    const std::string realParent = realFolder(parentOf(path));
    if (realParent.empty()) return true;
    OpenTrash trash;
    if (!findTrash(homeTrash_, realParent, entry.st_dev, trash)) return false;
    // A trash on a volume mounted read-only is found, yet takes nothing.
    return ::faccessat(trash.files.get(), ".", W_OK, 0) == 0 && ::faccessat(trash.info.get(), ".", W_OK, 0) == 0;
}

int DesktopTrash::moveToTrash(const std::string& path, TrashedItem& where) {
    if (path.empty()) return ENOENT;
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string parent = parentOf(path);
    if (name.empty() || name == "." || name == "..") return EISDIR;
    Fd parentFd(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0) return errno;
    // The entry itself, never what a link leads to.
    Fd entry(::openat(parentFd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0) return errno;
    struct stat checked {};
    if (::fstat(entry.get(), &checked) != 0) return errno;
    if (S_ISDIR(checked.st_mode)) return EISDIR;

    const std::string realParent = realFolder(parent);
    if (realParent.empty()) return errno != 0 ? errno : ENOENT;
    OpenTrash trash;
    if (!findTrash(homeTrash_, realParent, checked.st_dev, trash)) return kNoTrash;
    const std::string original = (realParent == "/" ? "" : realParent) + "/" + name;
    const std::string recorded =
        trash.top.empty() ? original : original.substr(trash.top == "/" ? 1 : trash.top.size() + 1);
    const std::string info = infoText(recorded);

    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string item = attempt == 1 ? name : name + "." + std::to_string(attempt);
        const std::string infoName = item + ".trashinfo";
        Fd infoFd(::openat(trash.info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFd.isOpen()) {
            if (errno == EEXIST) continue;
            return errno == EROFS || errno == EACCES ? kNoTrash : errno;
        }
        int err = fileio::writeAll(infoFd.get(), {info}, 0, hooks);
        if (const int closeErr = infoFd.close(); err == 0) err = closeErr;
        if (err == 0 && beforeMove) beforeMove();
        if (err == 0) err = renameNoReplace(parentFd.get(), name, trash.files.get(), item);
        if (err != 0) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            if (err == EEXIST) continue;
            return err == EXDEV ? kNoTrash : err;
        }
        // What arrived must be what was checked; another program may have swapped the entry.
        struct stat arrived {};
        if (::fstatat(trash.files.get(), item.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) == 0 &&
            arrived.st_dev == checked.st_dev && arrived.st_ino == checked.st_ino) {
            where = {trash.folder, item};
            return 0;
        }
        // Put back, never over a name taken since; otherwise it stays, restorable, in the trash.
        if (renameNoReplace(trash.files.get(), item, parentFd.get(), name) == 0)
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        return kChangedMeanwhile;
    }
    return EEXIST;
}

}  // namespace quorvel
