// The MJPEG streamer over loopback: its answers, the stream's bytes, several
// clients, slow and leaving clients, the stop path, failures and limits.

#include "ui/graphics/mjpeg/MJPEGStreamer.h"

#include "nutils/testing/TestSupport.h"
#include "ui/tests/graphics/StreamClient.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using brenlow::MJPEGStreamer;
using StreamTest::FreePort;
using StreamTest::StreamClient;

namespace {

// A small JPEG picture that differs with the index.
std::string JpegFrame(int index, int width = 96, int height = 64)
{
    cv::Mat image(height, width, CV_8UC3, cv::Scalar((index * 37) % 256, (index * 91) % 256, 200));
    cv::putText(image, std::to_string(index), cv::Point(4, height - 8), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                cv::Scalar(0, 0, 0), 2);
    std::vector<uchar> bytes;
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
    return std::string(bytes.begin(), bytes.end());
}

// A frame of exactly that many bytes, marked with its index.
std::string SizedFrame(int index, size_t size)
{
    std::string frame(size, static_cast<char>('a' + index % 26));
    const std::string mark = "#" + std::to_string(index) + "#";
    frame.replace(0, std::min(mark.size(), size), mark.substr(0, std::min(mark.size(), size)));
    return frame;
}

int IndexOf(const std::string& frame)
{
    if (frame.size() < 3 || frame[0] != '#')
        return -1;
    return std::stoi(frame.substr(1, frame.find('#', 1) - 1));
}

const char* kStreamHead = "HTTP/1.1 200 OK\r\n";

class Streamer : public testing::Test {
protected:
    void SetUp() override
    {
        mPort = FreePort();
        mStreamer.start(mPort, 2);
        ASSERT_TRUE(mStreamer.isRunning());
    }

    // A client streaming "/bgr" (published before), its 200 head read.
    std::unique_ptr<StreamClient> Subscribe(int receiveBuffer = 0)
    {
        auto client = std::make_unique<StreamClient>(mPort, receiveBuffer);
        EXPECT_TRUE(client->Connected());
        client->Get("/bgr");
        const auto head = client->ReadHead();
        EXPECT_TRUE(head && head->rfind(kStreamHead, 0) == 0) << (head ? *head : "no head");
        return client;
    }

    int mPort = 0;
    MJPEGStreamer mStreamer;
};

} // namespace

TEST_F(Streamer, AnswersEachKindOfRequest)
{
    struct Case {
        const char* request;
        const char* response; // the whole answer; the connection is then closed
    };
    const Case beforeFirstFrame[] = {
        {"GET /bgr HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n\r\n"},
        {"POST /bgr HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n\r\n"},
    };
    const Case afterFirstFrame[] = {
        {"POST /bgr HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n\r\n"},
        {"get /bgr HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n\r\n"},
        {"GET /bgr?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found\r\n\r\n"},
        {"GET /other HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 404 Not Found\r\n\r\n"},
        {"GET /Bgr HTTP/1.0\n\n", "HTTP/1.0 404 Not Found\r\n\r\n"},
    };
    auto check = [this](const Case& c) {
        StreamClient client(mPort);
        ASSERT_TRUE(client.Connected());
        client.Send(c.request);
        EXPECT_EQ(client.ReadToClose(), c.response) << c.request;
    };
    for (const Case& c : beforeFirstFrame)
        check(c);
    mStreamer.publish("/bgr", JpegFrame(1));
    for (const Case& c : afterFirstFrame)
        check(c);

    // A stream: 200 with its four headers, in the request's version, kept open.
    StreamClient client(mPort);
    client.Get("/bgr", "HTTP/1.0");
    const auto head = client.ReadHead();
    ASSERT_TRUE(head);
    std::istringstream lines(*head);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "HTTP/1.0 200 OK\r");
    std::set<std::string> headers;
    while (std::getline(lines, line) && line != "\r")
        headers.insert(line);
    EXPECT_EQ(headers, (std::set<std::string>{
                           "Connection: close\r",
                           "Cache-Control: no-cache, no-store, must-revalidate, pre-check=0, post-check=0, max-age=0\r",
                           "Pragma: no-cache\r",
                           "Content-Type: multipart/x-mixed-replace; boundary=brenlowmjpegstreamer\r",
                       }));
    EXPECT_FALSE(client.WaitClosed(200ms));
}

TEST_F(Streamer, PartsCarryExactLengthsAndFollowEachOtherDirectly)
{
    mStreamer.publish("/bgr", JpegFrame(0));
    auto client = Subscribe();
    const std::vector<std::string> frames = {JpegFrame(1), std::string(), std::string(1, '\xff'),
                                             JpegFrame(2, 640, 480), SizedFrame(3, 70000)};
    for (const std::string& frame : frames) {
        mStreamer.publish("/bgr", frame);
        const auto part = client->ReadPart();
        ASSERT_TRUE(part) << "frame of " << frame.size() << " bytes";
        EXPECT_EQ(part->size(), frame.size());
        EXPECT_TRUE(*part == frame);
    }
    // The JPEG bytes arrive whole: the picture decodes.
    mStreamer.publish("/bgr", JpegFrame(4, 320, 200));
    const auto part = client->ReadPart();
    ASSERT_TRUE(part);
    const cv::Mat decoded = cv::imdecode(std::vector<uchar>(part->begin(), part->end()), cv::IMREAD_COLOR);
    EXPECT_EQ(decoded.cols, 320);
    EXPECT_EQ(decoded.rows, 200);
    // Nothing follows a part until the next frame.
    EXPECT_FALSE(client->Fill(1, 150ms));
}

TEST_F(Streamer, TwoClientsEachReceiveEveryFrame)
{
    mStreamer.publish("/bgr", JpegFrame(0));
    auto first = Subscribe();
    auto second = Subscribe();
    for (int i = 1; i <= 20; ++i) {
        const std::string frame = JpegFrame(i);
        mStreamer.publish("/bgr", frame);
        for (StreamClient* client : {first.get(), second.get()}) {
            const auto part = client->ReadPart();
            ASSERT_TRUE(part) << "frame " << i;
            EXPECT_TRUE(*part == frame) << "frame " << i;
        }
    }
}

TEST_F(Streamer, StalledClientSkipsFramesWhileOthersKeepTheirRate)
{
    constexpr size_t kFrameSize = 128 * 1024;
    constexpr int kFrames = 60;
    mStreamer.publish("/bgr", SizedFrame(0, kFrameSize));
    auto reader = Subscribe();
    auto stalled = Subscribe(4096);

    // Every frame reaches the reader while the stalled client reads nothing:
    // a send that waited on the stalled client would hold the reader's frames
    // back for good.
    for (int i = 1; i <= kFrames; ++i) {
        mStreamer.publish("/bgr", SizedFrame(i, kFrameSize));
        const auto part = reader->ReadPart();
        ASSERT_TRUE(part) << "frame " << i;
        EXPECT_EQ(IndexOf(*part), i);
    }

    // The stalled client reads again while frames keep coming, as from a
    // camera (a frame is sent when one is published: a client that was
    // stalled at the last one gets the next). It gets whole parts, in order,
    // with frames skipped: a part it was in the middle of is finished, then
    // the newest frames follow, however slowly a busy machine serves it.
    reader.reset();
    std::atomic<bool> caughtUp{false};
    std::thread camera([&] {
        for (int i = kFrames + 1; !caughtUp; ++i) {
            mStreamer.publish("/bgr", SizedFrame(i, kFrameSize));
            std::this_thread::sleep_for(20ms);
        }
    });
    std::vector<int> seen;
    bool whole = true;
    while (seen.size() < 1000 && (seen.empty() || seen.back() <= kFrames)) {
        const auto part = stalled->ReadPart();
        if (!part)
            break;
        whole = whole && part->size() == kFrameSize;
        seen.push_back(IndexOf(*part));
    }
    caughtUp = true;
    camera.join();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(whole);
    EXPECT_GT(seen.back(), kFrames) << "after " << seen.size() << " parts";
    EXPECT_LT(std::count_if(seen.begin(), seen.end(), [](int index) { return index <= kFrames; }), kFrames);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]); // a slow client may get the newest frame twice
}

TEST_F(Streamer, ClientsLeavingMidStreamHarmNothing)
{
    struct sigaction before{};
    sigaction(SIGPIPE, nullptr, &before);
    mStreamer.publish("/bgr", SizedFrame(0, 200000));
    auto stays = Subscribe();
    auto resets = Subscribe(4096);
    auto closes = Subscribe(4096);
    // Both leave in the middle of a part.
    mStreamer.publish("/bgr", SizedFrame(1, 200000));
    ASSERT_TRUE(resets->Fill(100));
    ASSERT_TRUE(closes->Fill(100));
    resets->Abort();
    closes->Close();
    ASSERT_TRUE(stays->ReadPart());

    for (int i = 2; i <= 10; ++i) {
        const std::string frame = SizedFrame(i, 200000);
        mStreamer.publish("/bgr", frame);
        const auto part = stays->ReadPart();
        ASSERT_TRUE(part) << "frame " << i;
        EXPECT_EQ(IndexOf(*part), i);
    }
    EXPECT_TRUE(mStreamer.isRunning());
    // The streamer left the process's SIGPIPE handling as it was.
    struct sigaction after{};
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(Streamer, ShutdownPathStopsTheServer)
{
    mStreamer.publish("/bgr", JpegFrame(0));
    auto watcher = Subscribe();
    StreamClient stopper(mPort);
    stopper.Send("GET /shutdown HTTP/1.0\r\n\r\n");
    EXPECT_EQ(stopper.ReadToClose(), "HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_TRUE(watcher->WaitClosed());
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !mStreamer.isRunning(); }, 2000));
    EXPECT_FALSE(StreamClient(mPort).Connected());
    EXPECT_NO_THROW(mStreamer.publish("/bgr", JpegFrame(1)));

    // Stopped and started again: a fresh server without paths.
    mStreamer.stop();
    mStreamer.start(mPort, 2);
    StreamClient early(mPort);
    early.Get("/bgr");
    EXPECT_EQ(early.ReadToClose(), "HTTP/1.1 404 Not Found\r\n\r\n");
    mStreamer.publish("/bgr", JpegFrame(2));
    auto again = Subscribe();
    mStreamer.publish("/bgr", JpegFrame(3));
    const auto part = again->ReadPart();
    ASSERT_TRUE(part);
    EXPECT_TRUE(*part == JpegFrame(3));
}

TEST_F(Streamer, ListensOnLoopbackOnly)
{
    // The listening socket's local address in the kernel's table: 127.0.0.1.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", mPort);
    std::string localAddress;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted)
            localAddress = local.substr(0, local.size() - 5);
    }
    EXPECT_EQ(localAddress, "0100007F");
}

TEST(StreamerFailures, PortInUseFailsTheStartAndThenPublishing)
{
    const int port = FreePort();
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);

    MJPEGStreamer streamer;
    streamer.setStartTimeout(300ms);
    testing::internal::CaptureStderr();
    try {
        streamer.start(port, 1);
        ADD_FAILURE() << "started on a port in use";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "took > 5 seconds to start jpeg stream");
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("bindSocket() failed - Error Code: 98\n"), std::string::npos) << errors;
    EXPECT_FALSE(streamer.isRunning());
    try {
        streamer.publish("/bgr", JpegFrame(1));
        ADD_FAILURE() << "published after the listener failed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "error in jpeg streamer");
    }

    // Once the port is free, stop and start bring it back.
    ::close(blocker);
    streamer.stop();
    streamer.start(port, 1);
    EXPECT_TRUE(streamer.isRunning());
    EXPECT_NO_THROW(streamer.publish("/bgr", JpegFrame(2)));
}

TEST(StreamerFailures, WithoutWorkersClientsAreAcceptedButNothingIsSent)
{
    const int port = FreePort();
    MJPEGStreamer streamer;
    streamer.start(port, 0);
    EXPECT_TRUE(streamer.isRunning());
    streamer.publish("/bgr", JpegFrame(0));
    StreamClient client(port);
    client.Get("/bgr");
    const auto head = client.ReadHead();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->rfind(kStreamHead, 0), 0u);
    for (int i = 1; i <= 3; ++i)
        streamer.publish("/bgr", JpegFrame(i));
    EXPECT_FALSE(client.Fill(1, 300ms));
}

TEST_F(Streamer, LimitsClientsAndRequestSizes)
{
    mStreamer.publish("/bgr", JpegFrame(0));

    // Beyond the client limit, connections are closed at once.
    std::vector<std::unique_ptr<StreamClient>> clients;
    for (size_t i = 0; i < brenlow::net::Listener::kMaxClients + 3; ++i) {
        clients.push_back(std::make_unique<StreamClient>(mPort));
        ASSERT_TRUE(clients.back()->Connected());
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        if (i < brenlow::net::Listener::kMaxClients)
            EXPECT_FALSE(clients[i]->WaitClosed(1ms)) << i;
        else
            EXPECT_TRUE(clients[i]->WaitClosed()) << i;
    }
    clients.front()->Get("/bgr");
    const auto head = clients.front()->ReadHead();
    EXPECT_TRUE(head && head->rfind(kStreamHead, 0) == 0);
    clients.clear();

    // A request that never ends is cut off at its size limit.
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] {
            StreamClient probe(mPort);
            probe.Get("/none");
            return probe.ReadToClose() == "HTTP/1.1 404 Not Found\r\n\r\n";
        },
        30000));
    StreamClient endless(mPort);
    endless.Send("GET /bgr HTTP/1.1\r\n");
    endless.Send("X-Padding: " + std::string(brenlow::net::Listener::kMaxRequestBytes, 'x') + "\r\n");
    EXPECT_EQ(endless.ReadToClose(), "");

    // A request that comes in pieces is answered once it is whole.
    StreamClient pieces(mPort);
    pieces.Send("GET /bgr HTT");
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(pieces.Fill(1, 50ms));
    pieces.Send("P/1.1\r\nHost: localhost\r\n");
    std::this_thread::sleep_for(150ms);
    pieces.Send("\r\n");
    const auto piecesHead = pieces.ReadHead();
    EXPECT_TRUE(piecesHead && piecesHead->rfind(kStreamHead, 0) == 0);
}

TEST_F(Streamer, ClientsComingAndGoingWhileFramesFlow)
{
    // Frames of changing sizes, published as fast as the test can; clients
    // arrive, read a little and leave (some with a reset) meanwhile. The
    // steady client sees only whole, published frames.
    std::map<int, std::string> published;
    for (int i = 0; i < 50; ++i)
        published[i] = SizedFrame(i, 1000 + static_cast<size_t>(i) * 3001 % 60000);
    mStreamer.publish("/bgr", published[0]);
    auto steady = Subscribe();

    std::atomic<bool> done{false};
    std::thread publisher([&] {
        for (int round = 0; !done; ++round) {
            mStreamer.publish("/bgr", published[round % 50]);
            std::this_thread::sleep_for(2ms);
        }
    });
    std::atomic<bool> visited{false};
    std::thread visitors([&] {
        for (int i = 0; i < 40; ++i) {
            StreamClient visitor(mPort, i % 2 ? 4096 : 0);
            visitor.Get("/bgr");
            visitor.Fill(static_cast<size_t>(i % 5) * 5000, 20ms);
            if (i % 3 == 0)
                visitor.Abort();
        }
        visited = true;
    });
    // The steady client reads for as long as the visitors come and go, and
    // for more than twenty parts, however slowly a busy machine serves them.
    size_t parts = 0;
    while (!visited || parts <= 20) {
        const auto part = steady->ReadPart();
        ASSERT_TRUE(part);
        const int index = IndexOf(*part);
        ASSERT_TRUE(published.count(index)) << index;
        ASSERT_TRUE(*part == published[index]);
        ++parts;
    }
    visitors.join();
    done = true;
    publisher.join();
    EXPECT_TRUE(mStreamer.isRunning());
}
