#pragma once
// A small HTTP server inside the application that streams JPEG frames as
// MJPEG: a client asks for a path with GET and from then on receives every
// frame published on that path (as far as it keeps up), as one endless
// multipart response. "/shutdown", asked from this machine, stops it.
//
// Answers: "/shutdown" 200 and the server stops after that pass; another
// method than GET 405 and close; a path nothing was published on 404 and
// close; otherwise 200 with the multipart headers, then the frames.

#include "ui/graphics/mjpeg/Listener.h"
#include "ui/graphics/mjpeg/NonCopyable.h"
#include "ui/graphics/mjpeg/Publisher.h"

#include <chrono>
#include <string>

namespace brenlow {

class MJPEGStreamer : public utils::NonCopyable {
public:
    MJPEGStreamer();
    ~MJPEGStreamer() override;

    // Serves the port with that many publisher workers (0: nothing is ever
    // sent). Throws std::runtime_error "took > 5 seconds to start jpeg
    // stream" when it is not serving within the start time-out; stop()
    // before starting again then.
    void start(int port, int workers);
    // Throws std::runtime_error "error in jpeg streamer" after the listener
    // failed (until the next start); does nothing while not started.
    void publish(const std::string& path, std::string frame);
    void stop();
    bool isRunning() const;

    // 5 s unless changed (tests use less).
    void setStartTimeout(std::chrono::milliseconds timeout) { startTimeout_ = timeout; }

private:
    net::OnMessageCallbackResponse onMessage(int fd, const std::string& request);

    net::Listener listener_;
    net::Publisher publisher_;
    const std::string shutdownTarget_ = "/shutdown";
    net::Listener::OnMessageCallback on_message_cb_;
    net::Listener::OnBeforeCloseCallback on_before_close_cb_;
    std::chrono::milliseconds startTimeout_{5000};
};

} // namespace brenlow
