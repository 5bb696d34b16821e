/*
 * Adapts the MJPEG streamer to the frame-sink interface by plain forwarding; the class stays local
 * to this source, so callers get one through the factory function and own it.
 */
#include "ui/graphics/view/NFrameStreamer.h"

#include "ui/graphics/mjpeg/MJPEGStreamer.h"

namespace {

class NMjpegFrameStreamer : public NFrameStreamer {
public:
    void start(int port, int workers) override { mStreamer.start(port, workers); }
    // The frame arrives by value and is moved on, so this layer adds no copy.
    void publish(const std::string& path, std::string frame) override { mStreamer.publish(path, std::move(frame)); }
    void stop() override { mStreamer.stop(); }
    bool isRunning() const override { return mStreamer.isRunning(); }

private:
    brenlow::MJPEGStreamer mStreamer;
};

} // namespace

std::unique_ptr<NFrameStreamer> MakeMjpegFrameStreamer()
{
    return std::make_unique<NMjpegFrameStreamer>();
}
