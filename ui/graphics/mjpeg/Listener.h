#pragma once
// The streamer's HTTP listener: one thread that accepts clients on a local
// port, collects each client's request and hands it to the message callback,
// and closes clients (telling the before-close callback first) when they
// hang up, fail, or the callback asks for it.

#include "ui/graphics/mjpeg/NonCopyable.h"
#include "ui/graphics/mjpeg/Runnable.h"

#include <poll.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace brenlow::net {

struct OnMessageCallbackResponse {
    bool closeClient = false;   // close this client after the call
    bool stopListening = false; // end the listener after this pass
};

class Listener : public utils::NonCopyable, public utils::Runnable {
public:
    using OnMessageCallback = std::function<OnMessageCallbackResponse(int fd, const std::string& request)>;
    using OnBeforeCloseCallback = std::function<void(int fd)>;

    // The HMI runs on this machine: only loopback clients reach the stream.
    static constexpr const char* kAddress = "127.0.0.1";
    static constexpr int kBacklog = 4096;
    static constexpr int kPollTimeoutMs = 100;
    static constexpr size_t kReadBufferSize = 4096;
    // Clients beyond this many are closed as soon as they are accepted.
    static constexpr size_t kMaxClients = 64;
    // A client whose request grows beyond this without ending is closed.
    static constexpr size_t kMaxRequestBytes = 8192;

    ~Listener() override;

    Listener& withOnMessageCallback(const OnMessageCallback& callback);
    Listener& withOnBeforeCloseCallback(const OnBeforeCloseCallback& callback);

    // Runs the loop on the listener thread. A failure there goes to the
    // standard error and sets gThrowOnPublish; the thread then ends.
    void runAsync(int port);
    // Runs the loop on the calling thread until it is stopped; failures raise
    // std::runtime_error after every socket was closed.
    void run(int port);
    // Ends the loop and waits for the listener thread.
    void stop();
    bool isRunning() const { return getState() == Running; }

private:
    void loop(int port);
    void acceptClients();
    // Reads what the client sent; false when it must be closed.
    bool serveClient(int fd);
    void closeEntry(size_t index);
    void closeAll();
    void compress();
    void panicIfUnexpected(bool condition, const std::string& message);

    std::atomic<int> listenFd_{-1};
    std::atomic<bool> stop_{true};
    std::vector<pollfd> fds_;
    std::map<int, std::string> requests_; // per client: bytes of a request not yet complete
    std::vector<char> buffer_;
    OnMessageCallback onMessage_;
    OnBeforeCloseCallback onBeforeClose_;
    std::thread thread_;
};

} // namespace brenlow::net

// Set when the listener thread ends on an error; MJPEGStreamer::publish then
// fails until the next start clears it.
extern std::atomic<bool> gThrowOnPublish;
