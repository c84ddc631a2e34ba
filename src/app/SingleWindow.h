#pragma once

// One Quorvel window per user: a start while a window of the user runs hands its files to that
// window and ends. The window listens on one local socket in a folder of the user's runtime
// folder ($XDG_RUNTIME_DIR/quorvel, else /tmp/quorvel-UID), which must be the user's alone
// (owned, closed to others) as the state folder is; a lock file there says which process is the
// window. A folder, socket or peer that is not the user's is never trusted: the start then
// opens a window of its own. Qt-free, so that it runs before the window system is reached.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The folder of the socket, made 0700 when missing. 0 when it is the user's alone; else
// why not in why.
[[nodiscard]] int socketFolder(std::string& folder, std::string& why);

// What a start of the program becomes.
enum class StartRole {
    HandedOver,  // the running window took the files: end now, with status 0
    First,       // no window ran: this one is the window, and listens
    Alone,       // a window of its own that does not listen (the notice says why)
};

class SingleWindow {
public:
    SingleWindow() = default;
    ~SingleWindow();
    SingleWindow(const SingleWindow&) = delete;
    SingleWindow& operator=(const SingleWindow&) = delete;

    // files: the command line. Relative paths are handed over made absolute in this process's
    // working folder; the window keeps them otherwise as they are. notice: what the user
    // should read when the start could not hand over or listen (empty when all went well).
    StartRole start(const std::vector<std::string>& files, std::string& notice);

    // The listening socket of the first window (it stays this object's).
    int listener() const { return listener_; }

    // How long a start waits for a window that holds the lock to listen, and for its answer.
    std::chrono::milliseconds connectFor{10000};
    std::chrono::milliseconds answerFor{30000};

private:
    int lock_ = -1;
    int listener_ = -1;
};

// The message a start sends: "QUORVEL-OPEN 1 <bytes>\n", then each absolute path followed by
// NUL. The window answers "OK\n", or "RETRY\n" while it is closing.
std::string handOverMessage(const std::vector<std::string>& paths);

// Reads a hand-over as its bytes come in, bounded.
class HandOverReader {
public:
    enum class State { Incomplete, Complete, Bad };
    State feed(std::string_view bytes);
    State state() const { return state_; }
    // The paths, once complete.
    const std::vector<std::string>& paths() const { return paths_; }

    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

private:
    State parse();
    std::string buffer_;
    std::optional<std::size_t> payload_;  // known once the header is in
    State state_ = State::Incomplete;
    std::vector<std::string> paths_;
};

inline constexpr std::string_view kHandOverAccepted = "OK\n";
inline constexpr std::string_view kHandOverRetry = "RETRY\n";

// True when the process at the other end of the connected socket runs as this user.
bool peerIsThisUser(int fd);

}  // namespace quorvel
