// The application's crash as the I/O daemon sees it: the real MQTT link of
// the application beats its heartbeat to the broker; the application
// crashes while the reader of its output reads nothing. The heartbeat stops
// at the crash, not when the crash handler has done, and the process is gone
// within the handler's bound, so the daemon (2 s without a heartbeat, or the
// will the broker tells once the connection is gone) takes it for gone in
// time. This program, started again as a child, is the application.

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "data/sync/mqtt/MqttClient.h"
#include "nutils/system/NFatalSignal.h"
#include "nutils/system/NStandardOutput.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Where the child says when each heartbeat went out and when it crashed.
constexpr int kBeatFd = 11;
constexpr const char* kChildVariable = "ARVEX_APP_CRASH_CHILD";

std::int64_t Nanoseconds(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

void Say(char kind, std::int64_t count, std::int64_t at)
{
    char line[64];
    const int size = std::snprintf(line, sizeof line, "%c%lld %lld\n", kind, static_cast<long long>(count),
                                   static_cast<long long>(at));
    (void)!::write(kBeatFd, line, static_cast<std::size_t>(size));
}

// The application: its link beats (each beat told with the time it was sent
// at), then it writes far more than its stalled reader's pipe holds, and
// aborts.
[[noreturn]] void RunCrashingApplication(int port)
{
    NUtils::NStandardOutput::Decouple();
    const std::string rootName = "crash" + std::to_string(::getpid());
    auto* root = new DataGroup(rootName);
    auto* link = new MqttClient("tcp://127.0.0.1:" + std::to_string(port), rootName, root, 50);
    link->SetHeartbeat(rootName + "/application/heartbeat", 250);
    static std::atomic<int> beats{0};
    link->SetHeartbeatObserver([](std::int64_t count, MqttClient::TimePoint at) {
        Say('b', count, Nanoseconds(at));
        ++beats;
    });
    link->Start();
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (beats < 2) {
        if (std::chrono::steady_clock::now() > giveUp)
            std::_Exit(3);
        std::this_thread::sleep_for(10ms);
    }
    for (int i = 0; i < 40000; ++i)
        std::printf("%d MQTT - Sending ON to Mqtt for kv4/logic/waterSponge/_requestedState\n", i);
    Say('c', 0, Nanoseconds(std::chrono::steady_clock::now()));
    std::abort();
}

std::string ReadToEnd(int fd)
{
    std::string got;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

TEST(AppCrash, TheHeartbeatStopsAtACrashAndTheProcessIsGoneWithinTheBoundWhateverItsReader)
{
    if (const char* child = std::getenv(kChildVariable))
        RunCrashingApplication(std::atoi(child));
    ARVEX_REQUIRE_BROKER(port, "ARVEX_TEST_MQTT_PORT");

    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    int out[2];
    int beats[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(beats, O_CLOEXEC), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + std::to_string(port));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=AppCrash.TheHeartbeatStopsAtACrashAndTheProcessIsGoneWithinTheBoundWhateverItsReader";
    char* argv[] = {exe, filter.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        // Out of the way of the numbers they go to first.
        const int movedOut = ::fcntl(out[1], F_DUPFD, 64);
        const int movedBeats = ::fcntl(beats[1], F_DUPFD, 64);
        ::dup2(movedOut, STDOUT_FILENO);
        ::dup2(movedOut, STDERR_FILENO);
        ::dup2(movedBeats, kBeatFd);
        ::execve(exe, argv, envp.data());
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(out[1]);
    ::close(beats[1]);
    // The reader of its output reads nothing while it lives.
    auto told = std::async(std::launch::async, [&] { return ReadToEnd(beats[0]); });
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::int64_t endSeen = Nanoseconds(std::chrono::steady_clock::now());
    const std::string said = told.get();
    ::close(beats[0]);
    ::close(out[0]);

    std::int64_t crashed = 0;
    std::int64_t lastBeat = 0;
    int sent = 0;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line.substr(1));
        long long count = 0;
        long long at = 0;
        fields >> count >> at;
        if (line[0] == 'c')
            crashed = at;
        if (line[0] == 'b') {
            lastBeat = std::max<std::int64_t>(lastBeat, at);
            ++sent;
        }
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT)
        << "wait status " << status << " (3: the link never beat)";
    ASSERT_NE(crashed, 0);
    ASSERT_GE(sent, 2);
    // Gone well within the daemon's 2 s.
    EXPECT_LT(endSeen - crashed, std::int64_t{1000000000})
        << "the crash took " << (endSeen - crashed) / 1000000 << " ms to end the process";
    // The handler spends its whole bound on a reader that reads nothing: a
    // beat within that bound of the end went out during the crash.
    const std::int64_t bound = std::chrono::nanoseconds(NUtils::NStandardOutput::kCrashWait).count();
    EXPECT_LE(lastBeat, endSeen - bound) << "a heartbeat " << (endSeen - lastBeat) / 1000000
                                         << " ms before the end: it went on during the crash";
}

// Where the publishing child waits for the test's word to crash.
constexpr int kGoFd = 12;
constexpr const char* kPublishChildVariable = "ARVEX_APP_CRASH_PUBLISH_CHILD";
constexpr const char* kPublishTest = "AppCrash.ACrashedApplicationPublishesNothingTheMarkWasSetBefore";

// The application: a thread that works as the cycle does, changing a request
// every millisecond and never looking at the dying mark itself, beyond
// reading it just before each change to tell the test the first change made
// with the mark set. Its link publishes each change. Once the test hears
// it, the application writes far more than its stalled reader's pipe holds
// and aborts: the crash handler spends its half second on that reader while
// the thread changes on.
[[noreturn]] void RunPublishingApplication(int port)
{
    NUtils::NStandardOutput::Decouple();
    const std::string rootName = "crashpub" + std::to_string(::getpid());
    auto* root = new DataGroup(rootName);
    auto* request = new DataValueString("_requestedState", "0");
    root->AddValue(request);
    auto* link = new MqttClient("tcp://127.0.0.1:" + std::to_string(port), rootName, root, 10);
    link->SetLastWill(rootName + "/gone", "GONE");
    link->Start();
    std::thread([request] {
        for (std::int64_t change = 1;; ++change) {
            const bool dying = NUtils::NFatalSignal::IsDying();
            request->Set(std::to_string(change));
            if (dying) {
                Say('d', change, 0);
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    }).detach();
    char go = 0;
    while (::read(kGoFd, &go, 1) < 0 && errno == EINTR) {
    }
    if (go != 'g')
        std::_Exit(3);
    for (int i = 0; i < 40000; ++i)
        std::printf("%d MQTT - Sending ON to Mqtt for kv4/logic/waterSponge/_requestedState\n", i);
    std::abort();
}

// A value of the test's own watch on the broker: every payload it hears.
class Heard : public DataValueString {
public:
    explicit Heard(std::string name) : DataValueString(std::move(name), "") { ListenToRemoteChanges(true); }
    bool ReceiveFromRemote(const std::string& text, const DataReceipt& receipt) override
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mPayloads.push_back(text);
        }
        return DataValueString::ReceiveFromRemote(text, receipt);
    }
    std::vector<std::string> Payloads()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mPayloads;
    }

private:
    std::mutex mLock;
    std::vector<std::string> mPayloads;
};

// Whatever the application's threads do while the crash handler runs, no
// request changed after the dying mark was set reaches the broker. The watch
// hears the broker in its order: every publication of the application
// before its will, which the broker sends once it has read the connection
// to its end.
TEST(AppCrash, ACrashedApplicationPublishesNothingTheMarkWasSetBefore)
{
    if (const char* child = std::getenv(kPublishChildVariable))
        RunPublishingApplication(std::atoi(child));
    ARVEX_REQUIRE_BROKER(port, "ARVEX_TEST_MQTT_PORT");

    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    int out[2];
    int told[2];
    int go[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kPublishChildVariable) + "=" + std::to_string(port));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=") + kPublishTest;
    char* argv[] = {exe, filter.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        const int movedOut = ::fcntl(out[1], F_DUPFD, 64);
        const int movedTold = ::fcntl(told[1], F_DUPFD, 64);
        const int movedGo = ::fcntl(go[0], F_DUPFD, 64);
        ::dup2(movedOut, STDOUT_FILENO);
        ::dup2(movedOut, STDERR_FILENO);
        ::dup2(movedTold, kBeatFd);
        ::dup2(movedGo, kGoFd);
        ::execve(exe, argv, envp.data());
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(out[1]);
    ::close(told[1]);
    ::close(go[0]);
    auto saying = std::async(std::launch::async, [&] { return ReadToEnd(told[0]); });

    const std::string rootName = "crashpub" + std::to_string(child);
    DataGroup watchRoot(rootName);
    Heard request("_requestedState");
    Heard gone("gone");
    watchRoot.AddValue(request);
    watchRoot.AddValue(gone);
    MqttClient watch("tcp://127.0.0.1:" + std::to_string(port), "watch" + rootName, &watchRoot, 10);
    watch.Start();
    // The crash once the watch hears the application's requests.
    const bool heard = ArvexTest::WaitUntil([&] { return !request.Payloads().empty(); }, 60s);
    (void)!::write(go[1], heard ? "g" : "n", 1);
    ::close(go[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string said = saying.get();
    ::close(told[0]);
    ::close(out[0]);
    ASSERT_TRUE(heard) << "the watch never heard the application";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "wait status " << status;
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !gone.Payloads().empty(); }, 60s))
        << "the broker never told the application's will";
    watch.Stop();

    long long firstAfterMark = 0;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == 'd')
            firstAfterMark = std::atoll(line.c_str() + 1);
    ASSERT_GT(firstAfterMark, 0) << "the application's thread never changed its request after the mark";
    long long lastHeard = 0;
    for (const std::string& payload : request.Payloads())
        lastHeard = std::max(lastHeard, std::atoll(payload.c_str()));
    EXPECT_LT(lastHeard, firstAfterMark) << "request " << lastHeard << " was published, changed after the mark ("
                                         << firstAfterMark << " was the first change made with it set)";
}

} // namespace
