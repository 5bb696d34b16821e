#pragma once
// Sends the frames of each path to its clients from a pool of workers.
//
// A published frame is stored once per path and one send is queued per
// client; a worker sends the path's newest frame at the time it takes the
// send, so a slow client gets fresher frames rather than a backlog. At most
// six sends wait per client; beyond that the client skips frames. A worker
// waits at most 1 ms for a client to take data.

#include "ui/graphics/mjpeg/NonCopyable.h"
#include "ui/graphics/mjpeg/Runnable.h"
#include "ui/graphics/mjpeg/Topic.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace brenlow::net {

class Publisher : public utils::NonCopyable, public utils::Runnable {
public:
    static constexpr const char* kBoundary = "brenlowmjpegstreamer";
    // A client with more sends than this waiting gets none for a new frame.
    static constexpr int kMaxQueuedPerClient = 5;
    static constexpr int kWritableWaitMs = 1;

    ~Publisher() override;

    void start(int workers);
    // Stops and joins the workers and forgets every path, client and queued send.
    void stop();
    bool isRunning() const { return getState() == Running; }

    // Registers a client for a path that exists (ignored while stopped).
    // The response head, when given, is sent before any part can be: a client
    // that has read it is sure to get the next frame.
    void add(int fd, const std::string& path, const std::string& head = std::string());
    // Forgets a client; returns once no worker sends to it any more.
    void removeClient(int fd);
    bool pathExists(const std::string& path) const;
    // Stores the frame as the path's newest and queues a send to each of its
    // clients (ignored while stopped).
    void enqueue(const std::string& path, std::string frame);

    // The part header that goes before a frame of that many bytes.
    static std::string partHeader(size_t frameSize);

private:
    struct Payload {
        std::string path;
        std::shared_ptr<ClientConnection> client;
    };

    void worker();
    std::shared_ptr<Topic> findTopic(const std::string& path) const;
    void sendFrame(ClientConnection& client, const Topic& topic);
    // Sends what the socket takes of the pending part; false when the client
    // is broken (it is then shut down, and the listener closes it).
    bool sendPending(ClientConnection& client);
    void stopLocked();

    std::atomic<bool> stop_{true};
    // Start and stop (the owner's thread, or the listener's on "/shutdown").
    std::mutex runLock_;
    std::vector<std::thread> workers_;

    // The payload queue; the workers wait on the condition under its lock.
    std::mutex queueLock_;
    std::condition_variable wake_;
    std::deque<Payload> queue_;

    // Client descriptor -> client (with its path).
    std::mutex clientLock_;
    std::map<int, std::shared_ptr<ClientConnection>> clients_;

    mutable std::shared_mutex topicsLock_;
    std::map<std::string, std::shared_ptr<Topic>> topics_;
};

} // namespace brenlow::net
