/*
 * Holds a path's newest frame and its client table behind two separate reader-writer locks, so
 * storing a frame does not wait for client lookups. Readers leave with shared pointers, which keep
 * a frame or client alive after it is replaced or removed.
 */
#include "ui/graphics/mjpeg/Topic.h"

namespace brenlow::net {

void Topic::setBuffer(std::shared_ptr<const std::string> frame)
{
    std::unique_lock lock(bufferLock_);
    buffer_ = std::move(frame);
}

std::shared_ptr<const std::string> Topic::getBuffer() const
{
    std::shared_lock lock(bufferLock_);
    return buffer_;
}

void Topic::addClient(const std::shared_ptr<ClientConnection>& client)
{
    std::unique_lock lock(clientsLock_);
    client->queued = 0;
    clients_[client->fd] = client;
}

void Topic::removeClient(const std::shared_ptr<ClientConnection>& client)
{
    std::unique_lock lock(clientsLock_);
    auto found = clients_.find(client->fd);
    // Descriptors are reused, so a late removal must not drop a newer client that now has the same
    // number.
    if (found != clients_.end() && found->second == client)
        clients_.erase(found);
}

std::vector<std::shared_ptr<ClientConnection>> Topic::getClients() const
{
    std::shared_lock lock(clientsLock_);
    std::vector<std::shared_ptr<ClientConnection>> out;
    out.reserve(clients_.size());
    for (const auto& entry : clients_)
        out.push_back(entry.second);
    return out;
}

int Topic::getQueueSize(int fd) const
{
    std::shared_lock lock(clientsLock_);
    auto found = clients_.find(fd);
    return found == clients_.end() ? 0 : found->second->queued.load();
}

} // namespace brenlow::net
