/*
 * Sends the newest frame of a path to its registered clients from a pool of worker threads.
 * enqueue stores the frame in the path's topic and queues one entry per client, without the frame;
 * a worker takes an entry, looks up the topic and sends what is current by then. A partly sent
 * frame stays with its client and is finished before another begins. clientLock_ is taken before
 * topicsLock_ or a client's sendLock, and that order must be kept to avoid a deadlock.
 */
#include "ui/graphics/mjpeg/Publisher.h"

#include "ui/graphics/mjpeg/Socket.h"
#include "nutils/thread/NThreadStart.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

namespace brenlow::net {

Publisher::~Publisher() { stop(); }

// For a frame of 1234 bytes the part says "Content-Length: 1234"; the empty line after it
// separates the header from the JPEG bytes.
std::string Publisher::partHeader(size_t frameSize)
{
    return std::string("--") + kBoundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           std::to_string(frameSize) + "\r\n\r\n";
}

void Publisher::start(int workers)
{
    // Keeps start and stop apart when they come from different threads, such as a shutdown request
    // and the application.
    std::lock_guard<std::mutex> run(runLock_);
    if (!workers_.empty())
        stopLocked();
    setState(Starting);
    // Must come before the threads start, as a worker that sees the flag set returns at once.
    stop_ = false;
    for (int i = 0; i < workers; ++i)
        workers_.push_back(NUtils::StartThread([this] { worker(); }));
    setState(Running);
}

void Publisher::stop()
{
    std::lock_guard<std::mutex> run(runLock_);
    stopLocked();
}

void Publisher::stopLocked()
{
    setState(Stopping);
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // Set under the queue's lock: a worker between testing its condition and falling asleep
        // would otherwise miss the wake-up.
        stop_ = true;
    }
    wake_.notify_all();
    // The join comes before any clearing and without queueLock_, which the workers need in order
    // to wake and leave.
    for (std::thread& t : workers_)
        if (t.joinable())
            t.join();
    workers_.clear();
    {
        std::unique_lock lock(topicsLock_);
        // Forgets the paths too, so after a restart a path is unknown until a frame is published
        // on it.
        topics_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(clientLock_);
        for (auto& entry : clients_) {
            // Waits for a head still being sent by add; the mark then stops whoever still holds
            // the client.
            std::lock_guard<std::mutex> send(entry.second->sendLock);
            entry.second->closed = true;
        }
        clients_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        queue_.clear();
    }
    setState(Stopped);
}

std::shared_ptr<Topic> Publisher::findTopic(const std::string& path) const
{
    std::shared_lock lock(topicsLock_);
    auto found = topics_.find(path);
    return found == topics_.end() ? nullptr : found->second;
}

bool Publisher::pathExists(const std::string& path) const { return findTopic(path) != nullptr; }

void Publisher::add(int fd, const std::string& path, const std::string& head)
{
    std::shared_ptr<Topic> topic = stop_ ? nullptr : findTopic(path);
    if (!topic) {
        // With no topic or after a stop the head still goes out, but the client is not registered.
        if (!head.empty())
            sendViaSocket(fd, head.data(), head.size(), 0);
        return;
    }
    auto client = std::make_shared<ClientConnection>(fd, path);
    // Held until the head is out: a worker with a frame for the client waits.
    std::unique_lock<std::mutex> firstSend(client->sendLock, std::defer_lock);
    {
        std::lock_guard<std::mutex> lock(clientLock_);
        auto previous = clients_.find(fd);
        if (previous != clients_.end()) {
            // The same connection asked again: its earlier registration ends.
            if (std::shared_ptr<Topic> old = findTopic(previous->second->path))
                old->removeClient(previous->second);
            std::lock_guard<std::mutex> send(previous->second->sendLock);
            previous->second->closed = true;
        }
        clients_[fd] = client;
        // Locked before the topic can hand the client out, so no frame gets ahead of the head. The
        // lock outlives clientLock_, which is free again while the head is sent.
        firstSend.lock();
        topic->addClient(client);
    }
    if (!head.empty())
        sendViaSocket(fd, head.data(), head.size(), 0);
}

void Publisher::removeClient(int fd)
{
    std::lock_guard<std::mutex> lock(clientLock_);
    auto found = clients_.find(fd);
    // Normal for the listening socket and for clients that were answered without being registered.
    if (found == clients_.end())
        return;
    // A copy of its own, because the erase destroys the map's pointer while the client is still
    // needed.
    std::shared_ptr<ClientConnection> client = found->second;
    clients_.erase(found);
    if (std::shared_ptr<Topic> topic = findTopic(client->path))
        topic->removeClient(client);
    // Waits for a send in progress; after this nothing reaches the descriptor.
    std::lock_guard<std::mutex> send(client->sendLock);
    client->closed = true;
}

void Publisher::enqueue(const std::string& path, std::string frame)
{
    if (stop_)
        return;
    std::shared_ptr<Topic> topic;
    {
        std::unique_lock lock(topicsLock_);
        // The first frame on a path creates its topic, even with no client there; this is what
        // makes pathExists true.
        std::shared_ptr<Topic>& slot = topics_[path];
        if (!slot)
            slot = std::make_shared<Topic>();
        topic = slot;
    }
    // The frame is shared and constant, so a send in progress keeps the old one while the topic
    // moves on.
    topic->setBuffer(std::make_shared<const std::string>(std::move(frame)));

    for (const std::shared_ptr<ClientConnection>& client : topic->getClients()) {
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            // A client that is too far behind gets no further entry, which bounds the queue for
            // slow connections. stop_ is tested again here because it may have been set since the
            // first test.
            if (stop_ || client->queued > kMaxQueuedPerClient)
                continue;
            queue_.push_back({path, client});
            topic->increaseQueue(*client);
        }
        wake_.notify_one();
    }
}

void Publisher::worker()
{
    for (;;) {
        Payload payload;
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Tested before the queue, so entries left at a stop are not sent.
            if (stop_)
                return;
            payload = std::move(queue_.front());
            queue_.pop_front();
            // Lowered under the same lock under which enqueue compares it.
            --payload.client->queued;
        }
        // Entries name the path, not the topic; one whose topic is gone is dropped.
        if (std::shared_ptr<Topic> topic = findTopic(payload.path))
            sendFrame(*payload.client, *topic);
    }
}

void Publisher::sendFrame(ClientConnection& client, const Topic& topic)
{
    // One send at a time per client (another worker may be finishing one).
    std::lock_guard<std::mutex> send(client.sendLock);
    // The entry may have waited in the queue while the client was removed.
    if (client.closed)
        return;

    pollfd entry{client.fd, POLLWRNORM, 0};
    const int ready = pollSockets(&entry, 1, kWritableWaitMs);
    // Not writable in time: this frame is skipped. A hang-up or an error is
    // left to the listener, which closes the client.
    if (ready <= 0 || entry.revents != POLLWRNORM)
        return;

    // The rest of a started frame goes first, because a new part header in the middle would be
    // read as JPEG data. If some still remains, the new frame is skipped.
    if (client.pendingFrame) {
        if (!sendPending(client) || client.pendingFrame)
            return;
    }
    // The newest frame at the time of sending.
    const std::shared_ptr<const std::string> frame = topic.getBuffer();
    client.pendingHeader = partHeader(frame->size());
    client.pendingFrame = frame;
    client.pendingOffset = 0;
    sendPending(client);
}

// Sends header and frame as one run of bytes, with pendingOffset counting across both. With a
// header of 70 and a frame of 1000, sending 50 leaves 20 header bytes and the whole frame; sending
// 520 more gives offset 570, so the frame goes on at 500. True means the connection is still
// usable, not that all was sent, so callers look at pendingFrame.
bool Publisher::sendPending(ClientConnection& client)
{
    while (client.pendingFrame) {
        const size_t headerSize = client.pendingHeader.size();
        const size_t total = headerSize + client.pendingFrame->size();
        iovec parts[2];
        int count = 0;
        if (client.pendingOffset < headerSize) {
            // iovec wants a pointer to non-const, though sendmsg only reads from it.
            parts[count++] = {const_cast<char*>(client.pendingHeader.data()) + client.pendingOffset,
                              headerSize - client.pendingOffset};
        }
        const size_t frameOffset = client.pendingOffset > headerSize ? client.pendingOffset - headerSize : 0;
        if (frameOffset < client.pendingFrame->size()) {
            parts[count++] = {const_cast<char*>(client.pendingFrame->data()) + frameOffset,
                              client.pendingFrame->size() - frameOffset};
        }
        if (count == 0) {
            client.pendingFrame.reset();
            break;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE, which would
        // end the process by default. MSG_DONTWAIT keeps a slow client from blocking the worker.
        const ssize_t sent = ::sendmsg(client.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == 0)
            return true;
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true; // the rest goes with the next send
            // The peer has gone: shut the connection so the listener sees it
            // and closes the client.
            ::shutdown(client.fd, SHUT_RDWR);
            // The descriptor is not closed here, as the listener still polls it and its number
            // could be given to a new client. The closed mark drops the entries still queued.
            client.pendingFrame.reset();
            client.closed = true;
            return false;
        }
        client.pendingOffset += static_cast<size_t>(sent);
        if (client.pendingOffset >= total) {
            client.pendingFrame.reset();
            client.pendingHeader.clear();
            client.pendingOffset = 0;
        }
    }
    return true;
}

} // namespace brenlow::net
