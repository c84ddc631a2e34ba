#include "WindowServer.h"

#include "SingleWindow.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel {

namespace {
// A start sends its message at once; one that takes longer is not a start of ours.
constexpr int kReadForMs = 10000;
}  // namespace

struct WindowServer::Connection {
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timeout;
    HandOverReader reader;
};

WindowServer::WindowServer(int listener, std::function<bool(std::vector<std::string>)> take, QObject* parent)
    : QObject(parent),
      listener_(listener),
      notifier_(new QSocketNotifier(listener, QSocketNotifier::Read, this)),
      take_(std::move(take)) {
    connect(notifier_, &QSocketNotifier::activated, this, [this] { accept(); });
}

WindowServer::~WindowServer() {
    for (auto& [fd, connection] : connections_) {
        connection->notifier.reset();
        ::close(fd);
    }
}

void WindowServer::accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // none left (EAGAIN), or one that went away meanwhile
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { read(fd); });
        connection->timeout = std::make_unique<QTimer>();
        connection->timeout->setSingleShot(true);
        connect(connection->timeout.get(), &QTimer::timeout, this, [this, fd] { drop(fd); });
        connection->timeout->start(kReadForMs);
        connections_[fd] = std::move(connection);
    }
}

void WindowServer::read(int fd) {
    const auto found = connections_.find(fd);
    if (found == connections_.end()) return;
    Connection& connection = *found->second;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;  // more later
        if (got <= 0) return drop(fd);           // gone before the end
        const HandOverReader::State state = connection.reader.feed({buffer, static_cast<std::size_t>(got)});
        if (state == HandOverReader::State::Incomplete) continue;
        if (state == HandOverReader::State::Complete) {
            // Taken before the answer: once the start hears OK it ends.
            const std::string_view answer = take_(connection.reader.paths()) ? kHandOverAccepted : kHandOverRetry;
            (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        return drop(fd);
    }
}

void WindowServer::drop(int fd) {
    const auto found = connections_.find(fd);
    if (found == connections_.end()) return;
    // The notifier goes before its descriptor; deleted later, as a signal of it may be running.
    found->second->notifier->setEnabled(false);
    found->second->notifier.release()->deleteLater();
    found->second->timeout.release()->deleteLater();
    connections_.erase(found);
    ::close(fd);
}

}  // namespace quorvel
