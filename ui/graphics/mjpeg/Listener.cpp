/*
 * Runs a single-threaded poll loop over one listening socket and its clients, and passes complete
 * requests to a callback. Entry 0 of the poll list starts as the listening socket; accepted
 * clients are appended, and their bytes gather in a buffer per descriptor until a request is
 * complete. Closed entries are only marked during a pass and removed after it. Both callbacks must
 * be set before the loop starts, and they run on the thread that runs the loop. Another thread
 * ends the loop through the atomic stop flag, which is looked at between polls.
 */
#include "ui/graphics/mjpeg/Listener.h"

#include "ui/graphics/mjpeg/HTTPMessage.h"
#include "ui/graphics/mjpeg/Socket.h"
#include "nutils/thread/NThreadStart.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <stdexcept>

std::atomic<bool> gThrowOnPublish{false};

namespace brenlow::net {

Listener::~Listener() { stop(); }

Listener& Listener::withOnMessageCallback(const OnMessageCallback& callback)
{
    onMessage_ = callback;
    return *this;
}

Listener& Listener::withOnBeforeCloseCallback(const OnBeforeCloseCallback& callback)
{
    onBeforeClose_ = callback;
    return *this;
}

void Listener::runAsync(int port)
{
    // Ends and joins an earlier thread first, since assigning to a std::thread that is still
    // joinable terminates the process.
    stop();
    // Cleared here, not on the thread, so that a stop right after cannot be lost.
    stop_ = false;
    thread_ = NUtils::StartThread([this, port] {
        try {
            loop(port);
        } catch (const std::exception& e) {
            // An exception that left the thread function would terminate the process, so it ends
            // here and reaches publishers as a flag.
            std::cerr << e.what() << std::endl;
            gThrowOnPublish = true;
            closeAll();
        }
    });
}

void Listener::run(int port)
{
    stop_ = false;
    loop(port);
}

void Listener::stop()
{
    // The loop sees the flag after its current poll, which waits at most 100 ms. The listener
    // thread cannot join itself, so a call from there just sets the flag.
    stop_ = true;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void Listener::panicIfUnexpected(bool condition, const std::string& message)
{
    if (!condition)
        return;
    // Sockets are closed before the throw, so the closeAll in runAsync's handler finds an empty
    // list and calls no callback twice.
    closeAll();
    throw std::runtime_error(message);
}

void Listener::loop(int port)
{
    setState(Starting);
    panicIfUnexpected(!onMessage_, "not setting on_message_cb");
    panicIfUnexpected(!onBeforeClose_, "not setting on_before_close_cb");

    initSocket();
    const int fd = createSocket(AF_INET, SOCK_STREAM, 0);
    listenFd_ = fd;
    try {
        // Each of these closes the socket when it fails.
        setSocketReuseAddress(fd);
        setSocketNonblock(fd);
        bindSocket(fd, kAddress, port);
        listenOnSocket(fd, kBacklog);
    } catch (...) {
        listenFd_ = -1;
        throw;
    }
    fds_.push_back({fd, POLLRDNORM, 0});
    buffer_.assign(kReadBufferSize, 0);
    setState(Running);

    while (!stop_) {
        const int ready = pollSockets(fds_.data(), fds_.size(), kPollTimeoutMs);
        if (ready == -1 && errno == EINTR)
            continue;
        panicIfUnexpected(ready == -1, "pollSockets() failed");
        if (ready == 0)
            continue;

        bool needsCompress = false;
        // Clients accepted during this pass are polled from the next one.
        const size_t count = fds_.size();
        // Goes by index because accepting appends to fds_, which may move its storage and would
        // invalidate iterators.
        for (size_t i = 0; i < count; ++i) {
            const short revents = fds_[i].revents;
            if (revents == 0 || fds_[i].fd < 0)
                continue;
            // poll reports these without being asked. They are tested first, so a client that hung
            // up is closed even if unread data is reported with it.
            if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
                closeEntry(i);
                needsCompress = true;
                continue;
            }
            panicIfUnexpected(revents != POLLRDNORM, "revents != POLLRDNORM");
            if (fds_[i].fd == listenFd_) {
                acceptClients();
            } else if (!serveClient(fds_[i].fd)) {
                closeEntry(i);
                needsCompress = true;
            }
        }
        if (needsCompress)
            compress();
    }
    closeAll();
}

void Listener::acceptClients()
{
    for (;;) {
        // The listening socket is non-blocking, so one wake-up accepts clients until none is
        // waiting.
        const int client = acceptNewSocket(listenFd_);
        if (client == -1) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // A client that gave up before it was accepted, or a signal.
            if (errno == ECONNABORTED || errno == EINTR)
                continue;
            panicIfUnexpected(true, "accept() failed");
        }
        // One entry is the listening socket: with 65 entries there are 64 clients, and the next is
        // closed at once.
        if (fds_.size() - 1 >= kMaxClients) {
            closeSocket(client);
            continue;
        }
        try {
            setSocketNonblock(client);
        } catch (...) {
            closeAll();
            throw;
        }
        fds_.push_back({client, POLLRDNORM, 0});
    }
}

bool Listener::serveClient(int fd)
{
    // Creates an empty buffer at the client's first data; the reference stays valid as long as
    // this entry is in the map.
    std::string& request = requests_[fd];
    for (;;) {
        const ssize_t got = readFromSocket(fd, buffer_.data(), buffer_.size(), 0);
        if (got > 0) {
            request.append(buffer_.data(), static_cast<size_t>(got));
            // The size alone does not condemn a client, since the buffer may hold complete
            // requests that are taken out below.
            if (request.size() > kMaxRequestBytes && findRequestEnd(request) == 0)
                return false;
            continue;
        }
        if (got == 0)
            return false; // the peer closed
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        if (errno == EINTR)
            continue;
        std::cerr << "readFromSocket() failed" << std::endl;
        return false;
    }

    // Each complete request goes to the callback; a partial one waits for
    // the rest of its bytes.
    for (size_t end = findRequestEnd(request); end != 0; end = findRequestEnd(request)) {
        const std::string complete = request.substr(0, end);
        // Removed before the callback, so the next search starts at the following request.
        request.erase(0, end);
        const OnMessageCallbackResponse response = onMessage_(fd, complete);
        if (response.stopListening)
            stop_ = true;
        if (response.closeClient)
            return false;
    }
    // Measures what is left: 100 bytes of complete request followed by 8300 of an unfinished one
    // pass the test while reading but fail here.
    if (request.size() > kMaxRequestBytes)
        return false;
    return true;
}

void Listener::closeEntry(size_t index)
{
    const int fd = fds_[index].fd;
    // Told while the descriptor is still open. After closeSocket the system may give the same
    // number to a new client, and a late frame would reach the wrong one. closeAll also comes here
    // for the listening socket, so the callback must accept a descriptor it does not know.
    if (onBeforeClose_)
        onBeforeClose_(fd);
    closeSocket(fd);
    // A later client with the same number must not inherit these bytes.
    requests_.erase(fd);
    if (fd == listenFd_)
        listenFd_ = -1;
    // Marked instead of erased, which keeps the indexes of the running pass right; poll ignores
    // negative descriptors.
    fds_[index].fd = -1;
}

void Listener::compress()
{
    fds_.erase(std::remove_if(fds_.begin(), fds_.end(), [](const pollfd& entry) { return entry.fd < 0; }),
               fds_.end());
}

void Listener::closeAll()
{
    setState(Stopping);
    for (size_t i = 0; i < fds_.size(); ++i)
        if (fds_[i].fd >= 0)
            closeEntry(i);
    fds_.clear();
    requests_.clear();
    listenFd_ = -1;
    destroySocket();
    setState(Stopped);
}

} // namespace brenlow::net
