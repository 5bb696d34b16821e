// Time from the edger's job request to a filled job on loopback TCP: the
// edger calls a host thread that acknowledges each request and answers with
// the job packet.

#include "dcs/link/NDcsConnectionToHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <benchmark/benchmark.h>
#include <string>
#include <thread>

namespace {

// Plays both ends of a download in one process: a background thread acts as the host while the
// benchmark thread makes the timed calls. The host accepts a single connection, so one link object
// serves all iterations, and each iteration fills a fresh job that keeps only the number and the
// record count. An atomic flag ends the host loop, and the thread is joined before the listener
// closes.
struct Job : NDcsJobTarget {
    void Parse(const NDcsPacket& packet) override { records = packet.GetNumberOfRecords(); }
    std::string GetNumber() const override { return number; }
    void SetNumber(const std::string& text) override { number = text; }
    std::string GetFrameDescription() const override { return ""; }
    void SetMergedWithFrameFile(bool) override {}
    std::size_t records = 0;
    std::string number;
};

std::string Framed(std::initializer_list<const char*> records)
{
    NDcsPacket packet;
    for (const char* text : records) packet.addRecord(std::make_unique<NDcsRecord>(text));
    return packet.toBinary(true);
}

void Host(int listener, std::atomic<bool>& stop)
{
    // Gives up after five seconds without a connection, so the join at the end cannot hang on
    // accept.
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return;
    const int s = ::accept(listener, nullptr, nullptr);
    const std::string job = Framed({"JOB=4711", "STATUS=0", "LTYPE=SV", "FMFR=ACME", "FRAM=Air", "EYESIZ=52"});
    const char ack = NDcsElement::mACK;
    std::string pending;
    char buffer[4096];
    while (!stop) {
        // The 20 ms timeout lets the loop look at the stop flag again even when the link is
        // silent.
        pollfd q{s, POLLIN, 0};
        if (::poll(&q, 1, 20) <= 0) continue;
        const ssize_t n = ::read(s, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // TCP may split a request over several reads, so bytes collect in pending until the end
        // mark arrives. An ACK left in front of a request is erased along with it.
        const auto gs = pending.find(NDcsElement::mEndOfMessage);
        if (gs != std::string::npos) { // a request: ACK it and answer with the job
            pending.erase(0, gs + 1);
            ::send(s, &ack, 1, MSG_NOSIGNAL);
            ::send(s, job.data(), job.size(), MSG_NOSIGNAL);
        } else if (!pending.empty() && pending.find(NDcsElement::mStartOfMessage) == std::string::npos) {
            pending.clear(); // the edger's ACK of the job
        }
    }
    ::close(s);
}

void BM_HostJobDownload(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    // The port was left at 0, so bind picks a free one; getsockname reads it back for the link
    // options. Listening already started, so a connection made before the thread reaches accept
    // waits in the queue.
    socklen_t length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    std::atomic<bool> stop{false};
    std::thread host(Host, listener, std::ref(stop));

    NDcsLinkOptions options;
    options.mConnectionPortType = 8;
    options.mConnection = 5;
    options.mPort = ntohs(a.sin_port);
    NDcsEnvironment environment;
    environment.mRequestDelay = 0;
    environment.mConnectionType = 5;
    environment.mINitType = 2;
    environment.mRollType = 0;
    environment.mAddress = "127.0.0.1";
    {
        NDcsConnectionToHost edger(environment, options);
        edger.SetWorkingFolder("/tmp");
        for (auto _ : state) {
            Job job;
            edger.DownloadJob("4711", job, nullptr, nullptr);
            benchmark::DoNotOptimize(job.records);
        }
        stop = true;
    }
    // The thread holds a reference to the stop flag and uses the listener, so it must finish
    // before either goes away.
    host.join();
    ::close(listener);
}
BENCHMARK(BM_HostJobDownload)->Unit(benchmark::kMillisecond);

} // namespace
