/*
 * Decides at each start of the program whether it becomes the listening window, hands its files to
 * a window already running, or opens a window of its own. The decision rests on an exclusive flock
 * on a lock file in the user's socket folder: start() retries in a loop, taking the lock when it
 * is free or else connecting to the socket and sending the message built by handOverMessage().
 * HandOverReader parses that same message on the window's side, byte by byte as it arrives.
 * Ownership is checked on the folder, the lock file, the socket file and the connected peer.
 */
#include "SingleWindow.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace quorvel {

namespace {

constexpr std::string_view kHeader = "QUORVEL-OPEN 1 ";
constexpr std::size_t kMaxHeader = 64;

// The socket sits beside window.lock in the same folder; start() checks that its length fits
// sun_path before it is used.
std::string socketPath(const std::string& folder) { return folder + "/window"; }

// A folder, or a file in it, that only this user may change or reach.
bool usersAlone(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0; }

// Grows the buffer while getcwd reports ERANGE, doubling from 4096 bytes; any other error yields
// an empty string, which callers take as failure.
std::string workingFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

using Clock = std::chrono::steady_clock;

// Clamped at zero: poll() with a negative timeout would wait forever, so a passed deadline must
// become an immediate check.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Sends the message and reads the answer; each within deadline.
enum class Handed { Accepted, Retry, Refused, Untrusted, NoAnswer };

// Any result other than Accepted, Retry and the trust failures means the window answered something
// unexpected. Retry tells start() to try the lock again.
Handed handOver(const std::string& path, const std::string& message, std::chrono::milliseconds answerFor) {
    struct stat st {};
    // A missing socket file is Retry, not failure: a process may hold the lock but not have bound
    // yet. lstat does not follow a symlink, so a link cannot stand in for the socket.
    if (::lstat(path.c_str(), &st) != 0) return Handed::Retry;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return Handed::Untrusted;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Handed::Retry;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The path length was checked by start(), so the memcpy above including its NUL fits. Any
    // connect failure, such as a leftover file with no listener behind it, is Retry.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Handed::Retry;
    if (!peerIsThisUser(fd)) return Handed::Untrusted;

    // One deadline covers both sending and reading the answer, so a slow window cannot stretch the
    // total beyond answerFor.
    const Clock::time_point deadline = Clock::now() + answerFor;
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Handed::Retry;
        pollfd wait{fd, POLLOUT, 0};
        // Only a timeout ends the loop here; a ready socket or an interrupted poll goes round to
        // send again.
        if (::poll(&wait, 1, remainingMs(deadline)) == 0) return Handed::NoAnswer;
    }
    std::string answer;
    char buffer[16];
    // Reads until a newline or until six bytes, the length of "RETRY\n". "OK\n" stops at its
    // newline; any other text is compared below and becomes Refused.
    while (answer.size() < kHandOverRetry.size() && answer.find('\n') == std::string::npos) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, remainingMs(deadline));
        if (ready == 0) return Handed::NoAnswer;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) return Handed::Retry;  // gone before it answered: it was ending
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return Handed::Retry;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    if (answer == kHandOverAccepted) return Handed::Accepted;
    return answer == kHandOverRetry ? Handed::Retry : Handed::Refused;
}

}  // namespace

// XDG_RUNTIME_DIR is used only when it is absolute, else /tmp/quorvel-<euid>. An existing folder
// is accepted only if lstat shows a real directory (not a link) owned by this user with no group
// or other bits. Returns 0, the errno, or EPERM, with the reason in why.
int socketFolder(std::string& folder, std::string& why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    folder = runtime != nullptr && runtime[0] == '/' ? std::string(runtime) + "/quorvel"
                                                     : "/tmp/quorvel-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        why = folder + "：" + std::strerror(error);
        return error;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        const int error = errno;
        why = folder + "：" + std::strerror(error);
        return error;
    }
    if (!S_ISDIR(st.st_mode) || !usersAlone(st)) {
        why = folder + " 不是只属于你的文件夹（属主或权限不对），不在其中与别的 Quorvel 窗口相通";
        return EPERM;
    }
    return 0;
}

// Closing lock_ releases the flock, so the next start can take it and remove the socket file left
// behind.
SingleWindow::~SingleWindow() {
    if (listener_ >= 0) ::close(listener_);
    if (lock_ >= 0) ::close(lock_);
}

// The whole path, including a failure, ends in one of three roles. notice is set on the Alone
// cases that have a reason to show.
StartRole SingleWindow::start(const std::vector<std::string>& files, std::string& notice) {
    std::string folder;
    if (socketFolder(folder, notice) != 0) return StartRole::Alone;
    const std::string path = socketPath(folder);
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        notice = path + " 太长，无法与别的 Quorvel 窗口相通";
        return StartRole::Alone;
    }
    // The window is told the paths as this process means them.
    std::vector<std::string> absolute;
    absolute.reserve(files.size());
    std::string cwd;
    for (const std::string& file : files) {
        if (file.empty() || file.front() == '/') {
            absolute.push_back(file);
            continue;
        }
        // The working folder is read once, and only when a relative path is present. Example: cwd
        // "/home/a" and "x.txt" give "/home/a/x.txt"; cwd "/" gives "/x.txt" rather than
        // "//x.txt".
        if (cwd.empty() && (cwd = workingFolder()).empty()) return StartRole::Alone;
        absolute.push_back(cwd == "/" ? "/" + file : cwd + "/" + file);
    }
    const std::string message = handOverMessage(absolute);
    const std::string lockPath = folder + "/window.lock";
    // Retries stop after connectFor, 10 s unless changed.
    const Clock::time_point deadline = Clock::now() + connectFor;
    for (;;) {
        // Opened anew on each pass with O_NOFOLLOW, so a file replaced between passes is checked
        // again before it is locked.
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st {};
        if (lock < 0 || ::fstat(lock, &st) != 0 || !S_ISREG(st.st_mode) || !usersAlone(st)) {
            if (lock >= 0) ::close(lock);
            notice = lockPath + " 不是只属于你的文件，不与别的 Quorvel 窗口相通";
            return StartRole::Alone;
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            // The lock is ours: whatever socket is left there is a window's that is gone.
            (void)::unlink(path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 64) != 0) {
                notice = path + "：" + std::strerror(errno) + "；之后打开的文件各开一个窗口";
                if (fd >= 0) ::close(fd);
                ::close(lock);
                return StartRole::Alone;
            }
            // Both descriptors stay open for the object's life. The lock is held as long as lock_
            // is open.
            lock_ = lock;
            listener_ = fd;
            return StartRole::First;
        }
        ::close(lock);
        switch (handOver(path, message, answerFor)) {
        case Handed::Accepted: return StartRole::HandedOver;
        case Handed::Untrusted:
            notice = path + " 不是你的 Quorvel 窗口，没有把文件交给它";
            return StartRole::Alone;
        case Handed::NoAnswer:
            notice = "已打开的 Quorvel 窗口没有回应，文件在这个新窗口里打开";
            return StartRole::Alone;
        case Handed::Refused:
            notice = "已打开的 Quorvel 窗口没有接受这些文件，文件在这个新窗口里打开";
            return StartRole::Alone;
        case Handed::Retry: break;
        }
        // A window is starting or ending: ask again shortly, the lock first.
        if (Clock::now() >= deadline) {
            notice = "已打开的 Quorvel 窗口没有回应，文件在这个新窗口里打开";
            return StartRole::Alone;
        }
        // Waits 50 ms between passes, so up to about 200 tries fit into the default 10 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Example: {"/a", "/bc"} counts 3 + 4 = 7 bytes and gives "QUORVEL-OPEN 1 7\n/a\0/bc\0". The count
// includes each NUL.
std::string handOverMessage(const std::vector<std::string>& paths) {
    std::size_t bytes = 0;
    for (const std::string& path : paths) bytes += path.size() + 1;
    std::string message(kHeader);
    message += std::to_string(bytes) + "\n";
    message.reserve(message.size() + bytes);
    for (const std::string& path : paths) {
        message += path;
        message += '\0';
    }
    return message;
}

HandOverReader::State HandOverReader::feed(std::string_view bytes) {
    // Once Complete or Bad, the state is final; later bytes are ignored.
    if (state_ != State::Incomplete) return state_;
    buffer_.append(bytes);
    return state_ = parse();
}

HandOverReader::State HandOverReader::parse() {
    if (!payload_) {
        const std::size_t end = buffer_.find('\n');
        // Without a newline the header is cut off at 64 bytes, so a peer cannot make the buffer
        // grow before the length is known.
        if (end == std::string::npos) return buffer_.size() > kMaxHeader ? State::Bad : State::Incomplete;
        const std::string_view header = std::string_view(buffer_).substr(0, end);
        if (!header.starts_with(kHeader)) return State::Bad;
        const std::string_view digits = header.substr(kHeader.size());
        // At most 12 digits keeps the value below 10^12, so stoull cannot overflow before it is
        // compared with kMaxBytes (64 MiB).
        if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return State::Bad;
        const std::size_t bytes = std::stoull(std::string(digits));
        if (bytes > kMaxBytes) return State::Bad;
        payload_ = bytes;
        buffer_.erase(0, end + 1);
    }
    if (buffer_.size() < *payload_) return State::Incomplete;
    // The payload must be exactly the declared length and end in NUL. A declared 0 with nothing
    // after the header completes with no paths.
    if (buffer_.size() > *payload_ || (!buffer_.empty() && buffer_.back() != '\0')) return State::Bad;
    std::size_t start = 0;
    while (start < buffer_.size()) {
        const std::size_t end = buffer_.find('\0', start);
        // Since the last byte is NUL, find never returns npos here. Two NULs in a row yield an
        // empty path.
        paths_.push_back(buffer_.substr(start, end - start));
        start = end + 1;
    }
    buffer_.clear();
    return State::Complete;
}

bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the credentials of the peer process on a Unix socket; a short answer
    // counts as not this user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

}  // namespace quorvel
