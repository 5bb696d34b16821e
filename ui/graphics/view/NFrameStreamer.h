#pragma once
// Where the edge-profile view sends its frames: the MJPEG-over-HTTP streamer
// in the application, or another sink of the same shape.

#include <memory>
#include <string>

class NFrameStreamer {
public:
    virtual ~NFrameStreamer() = default;
    // Serves the port with that many publisher workers; raises
    // std::runtime_error when it cannot.
    virtual void start(int port, int workers) = 0;
    // Sends one encoded frame to the clients of the path; raises
    // std::runtime_error once the server has failed.
    virtual void publish(const std::string& path, std::string frame) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// The application's MJPEG streamer behind that shape.
std::unique_ptr<NFrameStreamer> MakeMjpegFrameStreamer();
