// The MJPEG streamer over loopback: frames per second delivered to 1, 4 and
// 16 clients, and the process CPU time per frame.
//
// Each iteration publishes one 64 KiB frame (the size of a 960 x 640
// edge-profile picture at JPEG quality 90) and waits until every client has
// received it whole, so the rate is what the streamer sustains with every
// client keeping up. The clients run in this process and only count bytes;
// their reads are part of the CPU figure, the benchmark thread's waiting is not.

#include "ui/graphics/mjpeg/MJPEGStreamer.h"
#include "ui/graphics/mjpeg/Publisher.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kFrameSize = 64 * 1024;

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// CPU time of the process, or of the calling thread.
double CpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A stream client on its own thread that counts the bytes after the head.
class Reader {
public:
    explicit Reader(int port)
    {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const std::string request = "GET /bgr HTTP/1.1\r\n\r\n";
        ::send(mFd, request.data(), request.size(), MSG_NOSIGNAL);
        mThread = std::thread([this] { Run(); });
    }
    ~Reader()
    {
        mStop = true;
        mThread.join();
        ::close(mFd);
    }
    bool HeadRead() const { return mHeadRead; }
    uint64_t Bytes() const { return mBytes.load(); }

private:
    void Run()
    {
        std::vector<char> buffer(256 * 1024);
        std::string head;
        while (!mStop) {
            pollfd p{mFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(mFd, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                return;
            if (!mHeadRead) {
                head.append(buffer.data(), static_cast<size_t>(got));
                const size_t end = head.find("\r\n\r\n");
                if (end != std::string::npos) {
                    mBytes += head.size() - end - 4;
                    mHeadRead = true;
                }
                continue;
            }
            mBytes += static_cast<uint64_t>(got);
        }
    }

    int mFd = -1;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mHeadRead{false};
    std::atomic<uint64_t> mBytes{0};
    std::thread mThread;
};

void BM_StreamToClients(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0));
    const int port = FreePort();
    brenlow::MJPEGStreamer streamer;
    streamer.start(port, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const std::string frame(kFrameSize, '\x5a');
    streamer.publish("/bgr", frame);

    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < clients; ++i)
        readers.push_back(std::make_unique<Reader>(port));
    for (const auto& reader : readers)
        while (!reader->HeadRead())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const uint64_t partSize = brenlow::net::Publisher::partHeader(kFrameSize).size() + kFrameSize;
    uint64_t frames = 0;
    bool stalled = false;
    const double cpuBefore = CpuSeconds();
    const double waitBefore = CpuSeconds(RUSAGE_THREAD);
    for (auto _ : state) {
        ++frames;
        streamer.publish("/bgr", frame);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (const auto& reader : readers) {
            while (reader->Bytes() < frames * partSize) {
                if (std::chrono::steady_clock::now() > deadline) {
                    stalled = true;
                    break;
                }
                std::this_thread::yield();
            }
        }
        if (stalled) {
            state.SkipWithError("a client did not receive its frame within 5 s");
            break;
        }
    }
    // Without this thread's own waiting for the clients.
    const double cpu = (CpuSeconds() - cpuBefore) - (CpuSeconds(RUSAGE_THREAD) - waitBefore);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / static_cast<double>(frames) : 0.0;
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(frames * partSize * clients) / 1e6,
                                                    benchmark::Counter::kIsRate);
    readers.clear();
    streamer.stop();
}

} // namespace

BENCHMARK(BM_StreamToClients)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMicrosecond);
