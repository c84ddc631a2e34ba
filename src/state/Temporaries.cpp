/*
 * Gives each named temporary a name that carries its maker, this boot's id and the process id, and
 * lets a later start remove those whose maker is gone. namedTemporary first records the
 * temporary's folder as a small file in the state folder, then builds the name.
 * removeLeftoverTemporaries reads the records of gone processes, has cleanFolder remove that
 * folder's dead temporaries, then deletes each record. makerOf and makerGone are shared by both
 * paths.
 */
#include "Temporaries.h"

#include "FileIo.h"
#include "FileOps.h"
#include "StateFolder.h"

#include <fcntl.h>
#include <signal.h>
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
    // Built once and cached for the process. Only lowercase hex digits are kept, so the dashes and
    // the trailing newline drop out.
    static const std::string id = [] {
        std::string text;
        fileio::Fd fd;
        char buffer[64];
        std::size_t got = 0;
        if (fileio::openPath("/proc/sys/kernel/random/boot_id", O_RDONLY, fd) == 0 &&
            fileio::readUpTo(fd.get(), buffer, sizeof buffer, 0, got) == 0)
            for (std::size_t i = 0; i < got; ++i)
                if ((buffer[i] >= '0' && buffer[i] <= '9') || (buffer[i] >= 'a' && buffer[i] <= 'f')) text += buffer[i];
        return text.empty() ? std::string("0") : text;
    }();
    return id;
}

// The maker named in a temporary's (or a record's) name after prefix; false when the
// name is not one of ours.
bool makerOf(std::string_view name, std::string_view prefix, std::string& boot, long& pid) {
    // Example: ".quorvel-ab12-345-7" with prefix ".quorvel-" gives boot "ab12" and rest "345-7",
    // cut at the next dash to "345", so pid 345.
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
    // At most nine digits, so pid cannot overflow a long.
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
    // Only ESRCH proves the process is gone; EPERM means it runs under another user, so it counts
    // as alive.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string makerText() { return bootId() + "-" + std::to_string(::getpid()); }

// Records folder once per process and state folder (a forked child records its own).
void recordFolder(const std::string& folder) {
    // The key holds the pid so a forked child records its own folder, and the state path so a
    // changed state folder gets a record too.
    static std::set<std::tuple<pid_t, std::string, std::string>> recorded;
    static unsigned counter = 0;
    const std::string state = journalFolder();
    const std::string absolute = fileio::resolvedPath(folder);
    const auto key = std::make_tuple(::getpid(), state, absolute);
    // The record is read back into a buffer of kMaxRecordBytes, so a longer path would be cut
    // short there.
    if (state.empty() || absolute.size() > kMaxRecordBytes || recorded.contains(key)) return;
    StateFolder sf;
    if (sf.open(state, true) != 0) return;
    // Record names end in a per-process counter; a name left by an earlier process with the same
    // pid fails O_EXCL with EEXIST and the next number is tried, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = std::string(kRecordPrefix) + makerText() + "-" + std::to_string(counter++);
        fileio::Fd fd;
        if (const int err = sf.openTrusted(name, O_WRONLY | O_CREAT | O_EXCL, fd)) {
            if (err == EEXIST) continue;
            return;
        }
        // Marked recorded only once the write succeeds, so a failed attempt is tried again on the
        // next call.
        if (fileio::writeAll(fd.get(), {absolute}, 0, nullptr) == 0) recorded.insert(key);
        return;
    }
}

// Removes the temporaries in folder whose maker is gone: regular files of the user only.
void cleanFolder(const std::string& folder) {
    fileio::Fd fd;
    std::vector<std::string> names;
    if (fileio::openPath(folder, O_RDONLY | O_DIRECTORY, fd) != 0 ||
        fileio::namesIn(fd.get(), kTemporaryPrefix, names) != 0)
        return;
    for (const std::string& name : names) {
        if (!std::string_view(name).ends_with(kTemporarySuffix)) continue;
        std::string boot;
        long pid = 0;
        if (!makerOf(std::string_view(name).substr(0, name.size() - kTemporarySuffix.size()), kTemporaryPrefix, boot,
                     pid) ||
            !makerGone(boot, pid))
            continue;
        fileio::Status st;
        // A matching name alone is not enough: only a regular file owned by the effective user is
        // removed.
        if (fileio::statusAt(fd.get(), name, st) == 0 && st.isFile() && st.uid == ::geteuid())
            (void)fileio::removeAt(fd.get(), name);
    }
}

}  // namespace

std::string namedTemporary(const std::string& folder) {
    static unsigned counter = 0;
    recordFolder(folder);
    // The folder is recorded before the name is handed out. Example: folder "/" gives
    // "/.quorvel-<boot>-<pid>-0.part", not a doubled slash.
    return (folder == "/" ? "" : folder) + "/" + std::string(kTemporaryPrefix) + makerText() + "-" +
           std::to_string(counter++) + std::string(kTemporarySuffix);
}

void removeLeftoverTemporaries(const std::string& stateFolder) {
    StateFolder sf;
    // Not created here, so a state folder that does not exist ends the work at once.
    if (sf.open(stateFolder, false) != 0) return;
    std::vector<std::string> names;
    if (fileio::namesIn(sf.fd(), kRecordPrefix, names) != 0) return;
    std::vector<std::string> gone;
    for (const std::string_view name : names) {
        std::string boot;
        long pid = 0;
        // The record's own number follows its maker.
        const auto last = name.rfind('-');
        // The trailing "-counter" is cut off before parsing, so "temporaries-ab12-345-3" yields
        // boot "ab12" and pid 345.
        if (last == std::string_view::npos || !makerOf(name.substr(0, last), kRecordPrefix, boot, pid))
            continue;
        if (makerGone(boot, pid)) gone.emplace_back(name);
    }
    // Every name is checked before any record is touched. A record that cannot be opened as
    // trusted is kept. One that opens is removed even when reading it failed.
    for (const std::string& name : gone) {
        fileio::Fd record;
        if (sf.openTrusted(name, O_RDONLY, record) != 0) continue;
        char folder[kMaxRecordBytes];
        std::size_t got = 0;
        if (fileio::readUpTo(record.get(), folder, sizeof folder, 0, got) == 0 && got > 0)
            cleanFolder(std::string(folder, got));
        (void)fileio::removeAt(sf.fd(), name);
    }
}

}  // namespace quorvel
