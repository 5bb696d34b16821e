/*
 * Joins the listener and the publisher into one streaming server. The listener thread brings each
 * complete request to onMessage, which answers it directly or registers the client with the
 * publisher; frames then flow from publish through the publisher's workers to the client. When the
 * listener closes a descriptor, the second callback removes it from the publisher first. An error
 * on the listener thread comes back to the caller through the global flag that publish tests.
 */
#include "ui/graphics/mjpeg/MJPEGStreamer.h"

#include "ui/graphics/mjpeg/HTTPMessage.h"
#include "ui/graphics/mjpeg/Socket.h"

#include <stdexcept>
#include <thread>

namespace brenlow {

namespace {
// The version is the one the client sent. A stream head gives no length, as the parts that follow
// have no fixed end.
std::string response(const std::string& version, int code, const std::string& text, bool stream)
{
    net::HTTPResponse head;
    head.setVersion(version);
    head.setStatusCode(code);
    head.setStatusText(text);
    if (stream) {
        head.setValue("Connection", "close");
        head.setValue("Cache-Control", "no-cache, no-store, must-revalidate, pre-check=0, post-check=0, max-age=0");
        head.setValue("Pragma", "no-cache");
        head.setValue("Content-Type", std::string("multipart/x-mixed-replace; boundary=") + net::Publisher::kBoundary);
    }
    return head.serialize();
}

void sendResponse(int fd, const std::string& version, int code, const std::string& text)
{
    const std::string wire = response(version, code, text, false);
    net::sendViaSocket(fd, wire.data(), wire.size(), 0);
}
} // namespace

// Both callbacks hold this object's address, which stays right because the class cannot be copied.
MJPEGStreamer::MJPEGStreamer()
    : on_message_cb_([this](int fd, const std::string& request) { return onMessage(fd, request); }),
      on_before_close_cb_([this](int fd) { publisher_.removeClient(fd); })
{
}

// The listener thread calls into this object, so it has to end before the members are destroyed.
MJPEGStreamer::~MJPEGStreamer() { stop(); }

net::OnMessageCallbackResponse MJPEGStreamer::onMessage(int fd, const std::string& message)
{
    const net::HTTPRequest request(message);
    net::OnMessageCallbackResponse answer;
    // Only a client on this machine may stop the stream; from elsewhere the
    // path is an ordinary one.
    if (request.getTarget() == shutdownTarget_ && net::isLoopbackPeer(fd)) {
        sendResponse(fd, request.getVersion(), 200, "OK");
        // Joins the publisher's workers, not this listener thread, so it can run inside the
        // callback. The client is not closed here; that happens when the loop ends.
        publisher_.stop();
        answer.stopListening = true;
        return answer;
    }
    if (request.getMethod() != "GET") {
        sendResponse(fd, request.getVersion(), 405, "Method Not Allowed");
        answer.closeClient = true;
        return answer;
    }
    // A path becomes known with its first frame, so a client that asks earlier gets the 404.
    if (!publisher_.pathExists(request.getTarget())) {
        sendResponse(fd, request.getVersion(), 404, "Not Found");
        answer.closeClient = true;
        return answer;
    }
    // The 200 head goes out as the client is registered.
    publisher_.add(fd, request.getTarget(), response(request.getVersion(), 200, "OK", true));
    return answer;
}

void MJPEGStreamer::start(int port, int workers)
{
    // Cleared before the listener thread starts, otherwise an error raised there at once could be
    // wiped out.
    gThrowOnPublish = false;
    publisher_.start(workers);
    listener_.withOnMessageCallback(on_message_cb_).withOnBeforeCloseCallback(on_before_close_cb_).runAsync(port);

    const auto begin = std::chrono::steady_clock::now();
    // A listener that fails, for instance on a port in use, does not reach Running, so its failure
    // shows up here as the time-out.
    while (!isRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() - begin > startTimeout_)
            throw std::runtime_error("took > 5 seconds to start jpeg stream");
    }
}

void MJPEGStreamer::publish(const std::string& path, std::string frame)
{
    if (gThrowOnPublish)
        throw std::runtime_error("error in jpeg streamer");
    publisher_.enqueue(path, std::move(frame));
}

void MJPEGStreamer::stop()
{
    // With the publisher stopped first its client list is empty, and the before-close calls of the
    // ending listener find nothing to remove.
    publisher_.stop();
    listener_.stop();
}

bool MJPEGStreamer::isRunning() const { return publisher_.isRunning() && listener_.isRunning(); }

} // namespace brenlow
