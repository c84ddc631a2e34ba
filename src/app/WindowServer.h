#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace quorvel {

// The first window's side of SingleWindow: takes the files later starts hand over, on the
// window's own thread, between its events. A connection from another user is dropped unread;
// one that says nothing in time, or sends what is no hand-over, is dropped.
class WindowServer : public QObject {
    Q_OBJECT
public:
    // take: the window takes the paths, or answers false while it is closing (the start then
    // asks again, and becomes the window once this one has ended).
    WindowServer(int listener, std::function<bool(std::vector<std::string>)> take, QObject* parent = nullptr);
    ~WindowServer() override;

private:
    struct Connection;
    void accept();
    void read(int fd);
    void drop(int fd);

    int listener_;
    QSocketNotifier* notifier_;
    std::function<bool(std::vector<std::string>)> take_;
    std::unordered_map<int, std::unique_ptr<Connection>> connections_;
};

}  // namespace quorvel
