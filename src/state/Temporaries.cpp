#include "Temporaries.h"

#include "StateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <tuple>
#include <vector>
#include <utility>

namespace quorvel {

namespace {

constexpr std::size_t kMaxRecordBytes = 4096;
constexpr std::string_view kTemporaryPrefix = ".quorvel-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::string_view kRecordPrefix = "temporaries-";

// This boot's id, as the kernel gives it (without dashes); "0" when it cannot be read.
const std::string& bootId() {
    static const std::string id = [] {
        std::string text;
        const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buffer[64];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            for (ssize_t i = 0; i < got; ++i)
                if ((buffer[i] >= '0' && buffer[i] <= '9') || (buffer[i] >= 'a' && buffer[i] <= 'f')) text += buffer[i];
        }
        return text.empty() ? std::string("0") : text;
    }();
    return id;
}

// The maker named in a temporary's (or a record's) name after prefix; false when the
// name is not one of ours.
bool makerOf(std::string_view name, std::string_view prefix, std::string& boot, long& pid) {
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0) return false;
    boot.assign(name.substr(0, dash));
    for (const char c : boot)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    std::string_view rest = name.substr(dash + 1);
    // A temporary's name goes on with its own number.
    if (const auto next = rest.find('-'); next != std::string_view::npos) rest = rest.substr(0, next);
    if (rest.empty() || rest.size() > 9) return false;
    pid = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') return false;
        pid = pid * 10 + (c - '0');
    }
    return pid > 0;
}

// The process is not running in this boot.
bool makerGone(std::string_view boot, long pid) {
    if (boot != bootId()) return true;
    if (pid == static_cast<long>(::getpid())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string absoluteFolder(const std::string& folder) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : folder;
}

std::string makerText() { return bootId() + "-" + std::to_string(::getpid()); }

// Records folder once per process and state folder (a forked child records its own).
void recordFolder(const std::string& folder) {
    static std::set<std::tuple<pid_t, std::string, std::string>> recorded;
    static unsigned counter = 0;
    const std::string state = journalFolder();
    const std::string absolute = absoluteFolder(folder);
    const auto key = std::make_tuple(::getpid(), state, absolute);
    if (state.empty() || absolute.size() > kMaxRecordBytes || recorded.contains(key)) return;
    StateFolder sf;
    if (sf.open(state, true) != 0) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = std::string(kRecordPrefix) + makerText() + "-" + std::to_string(counter++);
        int err = 0;
        const int fd = sf.openTrusted(name, O_WRONLY | O_CREAT | O_EXCL, err);
        if (fd < 0) {
            if (err == EEXIST) continue;
            return;
        }
        const bool whole = ::write(fd, absolute.data(), absolute.size()) == static_cast<ssize_t>(absolute.size());
        ::close(fd);
        if (whole) recorded.insert(key);
        return;
    }
}

// Removes the temporaries in folder whose maker is gone: regular files of the user only.
void cleanFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (!name.ends_with(kTemporarySuffix)) continue;
        std::string boot;
        long pid = 0;
        if (!makerOf(name.substr(0, name.size() - kTemporarySuffix.size()), kTemporaryPrefix, boot,
                             pid) ||
            !makerGone(boot, pid))
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

std::string namedTemporary(const std::string& folder) {
    static unsigned counter = 0;
    recordFolder(folder);
    return (folder == "/" ? "" : folder) + "/" + std::string(kTemporaryPrefix) + makerText() + "-" +
           std::to_string(counter++) + std::string(kTemporarySuffix);
}

void removeLeftoverTemporaries(const std::string& stateFolder) {
    StateFolder sf;
    if (sf.open(stateFolder, false) != 0) return;
    const int fd = ::openat(sf.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> gone;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        std::string boot;
        long pid = 0;
        // The record's own number follows its maker.
        const auto last = name.rfind('-');
        if (last == std::string_view::npos || !makerOf(name.substr(0, last), kRecordPrefix, boot, pid))
            continue;
        if (makerGone(boot, pid)) gone.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : gone) {
        int err = 0;
        const int record = sf.openTrusted(name, O_RDONLY, err);
        if (record < 0) continue;
        char folder[kMaxRecordBytes];
        const ssize_t got = ::pread(record, folder, sizeof folder, 0);
        ::close(record);
        if (got > 0) cleanFolder(std::string(folder, static_cast<std::size_t>(got)));
        ::unlinkat(sf.fd(), name.c_str(), 0);
    }
}

}  // namespace quorvel
