#pragma once
// One published path: its latest frame and the clients that asked for it.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace brenlow::net {

// One streaming client. Sends to it are serialised by its send lock, and
// once it is closed (under that lock, before the listener closes the
// descriptor) nothing is sent to it any more, so a queued send can never
// reach a descriptor that was closed and handed to a newer client.
struct ClientConnection {
    ClientConnection(int descriptor, std::string target) : fd(descriptor), path(std::move(target)) {}

    const int fd;
    const std::string path;
    // Sends queued for this client and not yet taken by a worker.
    std::atomic<int> queued{0};

    std::mutex sendLock;
    bool closed = false;
    // The rest of a part the socket did not take at once: it is finished
    // before the next part, so the stream never breaks mid-frame.
    std::string pendingHeader;
    std::shared_ptr<const std::string> pendingFrame;
    size_t pendingOffset = 0;
};

class Topic {
public:
    void setBuffer(std::shared_ptr<const std::string> frame);
    // The latest frame (never null; empty before the first).
    std::shared_ptr<const std::string> getBuffer() const;

    void addClient(const std::shared_ptr<ClientConnection>& client);
    // Removes the client of that descriptor when it is this one.
    void removeClient(const std::shared_ptr<ClientConnection>& client);
    std::vector<std::shared_ptr<ClientConnection>> getClients() const;

    int getQueueSize(int fd) const;
    void increaseQueue(ClientConnection& client) { ++client.queued; }
    void decreaseQueue(ClientConnection& client) { --client.queued; }

private:
    mutable std::shared_mutex bufferLock_;
    std::shared_ptr<const std::string> buffer_ = std::make_shared<const std::string>();
    mutable std::shared_mutex clientsLock_;
    std::map<int, std::shared_ptr<ClientConnection>> clients_;
};

} // namespace brenlow::net
