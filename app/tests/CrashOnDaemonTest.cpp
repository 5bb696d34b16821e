// The application's crash, end to end, as the I/O daemon sees it: the daemon
// (morvane-plc in simulation) watches the application on a broker of this
// test's own (its topic tree has the fixed root "kv4"); the application, with
// the real MQTT link, will, connected message and heartbeat of arvex-app,
// beats, then crashes while the reader of its output reads nothing. The
// process is gone within 1 s of the crash, and the daemon takes it for gone
// within its bound of the last heartbeat it heard, a heartbeat sent before
// the crash: judged by the daemon's own clock (its log says how long after
// the last sign of life, and after which heartbeat) and the application's
// (it says when each heartbeat went out and when it crashed). This program,
// started again as a child, is the application.

#include "data/DataGroup.h"
#include "data/sync/mqtt/MqttClient.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/system/NStandardOutput.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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

// Named: the unity build puts the other crash test in the same unit.
namespace CrashOnDaemon {

using namespace std::chrono_literals;

constexpr int kBeatFd = 11;
constexpr const char* kChildVariable = "ARVEX_APP_CRASH_ON_DAEMON_CHILD";
constexpr const char* kTestName = "AppCrashOnDaemon.TheDaemonTakesACrashedApplicationForGoneWithinItsBound";
// The daemon's application watch: no heartbeat for 2 s.
constexpr std::int64_t kWatchUs = 2000000;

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

// The application: its link as arvex-app sets it up, beating for 1.5 s;
// then it writes far more than its stalled reader's pipe holds, and aborts.
[[noreturn]] void RunCrashingApplication(int port)
{
    NUtils::NStandardOutput::Decouple();
    auto* root = new DataGroup("kv4");
    auto* link = new MqttClient("tcp://127.0.0.1:" + std::to_string(port), "arvex-crash-" + std::to_string(::getpid()),
                                root, 100);
    link->SetLastWill("kv4/application/currentState", "DISCONNECTED");
    link->SetIsConnectedMessage("kv4/application/currentState", "CONNECTED");
    link->SetHeartbeat("kv4/application/heartbeat", 250);
    static std::atomic<int> beats{0};
    link->SetHeartbeatObserver([](std::int64_t count, MqttClient::TimePoint at) {
        Say('b', count, Nanoseconds(at));
        ++beats;
    });
    link->Start();
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (beats < 6) {
        if (std::chrono::steady_clock::now() > giveUp)
            std::_Exit(3);
        std::this_thread::sleep_for(10ms);
    }
    for (int i = 0; i < 40000; ++i)
        std::printf("%d MQTT - Sending ON to Mqtt for kv4/logic/waterSponge/_requestedState\n", i);
    Say('c', 0, Nanoseconds(std::chrono::steady_clock::now()));
    std::abort();
}

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool PortAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A program of this test's, its standard output and error to errorTo (or
// nowhere); killed at the end when it still runs.
class Child {
public:
    Child(std::vector<std::string> argv, int errorTo = -1)
    {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        mPid = ::fork();
        if (mPid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(errorTo >= 0 ? errorTo : null, STDERR_FILENO);
            ::execve(args[0], args.data(), environ);
            ::_exit(127);
        }
    }
    ~Child()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            int status = 0;
            while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Started() const { return mPid > 0; }

private:
    pid_t mPid = -1;
};

// The lines a program writes to a pipe, as they come.
class LineCollector {
public:
    explicit LineCollector(int fd) : mFd(fd), mThread([this] { Read(); }) {}
    ~LineCollector()
    {
        mThread.join();
        ::close(mFd);
    }
    // Waits (at most timeout) for a line that holds text; returns it, or "".
    std::string WaitFor(const std::string& text, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mLock);
        std::string found;
        mChanged.wait_for(lock, timeout, [&] {
            for (const std::string& line : mLines)
                if (line.find(text) != std::string::npos) {
                    found = line;
                    return true;
                }
            return mEnded;
        });
        return found;
    }
    std::string All()
    {
        std::lock_guard<std::mutex> lock(mLock);
        std::string all;
        for (const std::string& line : mLines)
            all += line + "\n";
        return all;
    }

private:
    void Read()
    {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(mFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            std::lock_guard<std::mutex> lock(mLock);
            if (n <= 0) {
                mEnded = true;
                mChanged.notify_all();
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                mLines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            mChanged.notify_all();
        }
    }

    int mFd;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
    bool mEnded = false;
    std::thread mThread;
};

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

// The number after text in line (0 when it is not there).
long long NumberAfter(const std::string& line, const std::string& text)
{
    const std::size_t at = line.find(text);
    return at == std::string::npos ? 0 : std::atoll(line.c_str() + at + text.size());
}

TEST(AppCrashOnDaemon, TheDaemonTakesACrashedApplicationForGoneWithinItsBound)
{
    if (const char* child = std::getenv(kChildVariable))
        RunCrashingApplication(std::atoi(child));
    ARVEX_REQUIRE_BROKER(sharedPort, "ARVEX_TEST_MQTT_PORT");
    (void)sharedPort;

    // A broker of the test's own: the daemon's tree "kv4" meets no other test.
    TempFolder folder;
    const int port = FreePort();
    ASSERT_NE(port, 0);
    folder.WriteFile("mosquitto.conf", "listener " + std::to_string(port) +
                                           " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                           "set_tcp_nodelay true\n");
    Child broker({"/usr/sbin/mosquitto", "-c", folder / "mosquitto.conf"});
    ASSERT_TRUE(broker.Started());
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return PortAccepts(port); }, 5000)) << "mosquitto did not start";

    // The daemon, its log lines copied to a pipe.
    int log[2];
    ASSERT_EQ(::pipe2(log, O_CLOEXEC), 0);
    // Read from before the daemon starts; ends once the daemon (gone first) has.
    LineCollector daemonLog(log[0]);
    auto daemon = std::make_unique<Child>(
        std::vector<std::string>{MORVANE_PLC_PROGRAM, "--sim", "--stderr", "--broker",
                                 "tcp://127.0.0.1:" + std::to_string(port), "--client-id",
                                 "plc-crash-" + std::to_string(::getpid())},
        log[1]);
    ::close(log[1]);
    ASSERT_TRUE(daemon->Started());
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] {
            return NUtils::NCommandRunner::Instance()
                       .Run({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t",
                             "kv4/runners/kv4/currentState", "-C", "1", "-W", "1"})
                       .mOutput == "RUNNING\n";
        },
        20000))
        << "the daemon is not running:\n"
        << daemonLog.All();

    // The application, its output to a pipe nobody reads while it lives.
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
    std::string filter = std::string("--gtest_filter=") + kTestName;
    char* argv[] = {exe, filter.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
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
    auto told = std::async(std::launch::async, [&] { return ReadToEnd(beats[0]); });
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::int64_t endSeen = Nanoseconds(std::chrono::steady_clock::now());
    const std::string said = told.get();
    ::close(beats[0]);
    ::close(out[0]);

    // What the application said: its heartbeats (count, when sent) and its crash.
    std::int64_t crashed = 0;
    long long lastBeforeCrash = 0;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line.substr(1));
        long long count = 0;
        long long at = 0;
        fields >> count >> at;
        if (line[0] == 'c')
            crashed = at;
        if (line[0] == 'b' && (crashed == 0 || at <= crashed))
            lastBeforeCrash = std::max(lastBeforeCrash, count);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT)
        << "wait status " << status << " (3: the link never beat)";
    ASSERT_NE(crashed, 0);
    ASSERT_GE(lastBeforeCrash, 6);
    EXPECT_LT(endSeen - crashed, std::int64_t{1000000000})
        << "the crash took " << (endSeen - crashed) / 1000000 << " ms to end the process";

    // What the daemon said, on its own clock, when it took the application
    // for gone (by its will, or by its silence, whichever came first).
    const std::string gone = daemonLog.WaitFor("Last sign of life of the edger application", 45s);
    ASSERT_FALSE(gone.empty()) << "the daemon never took the application for gone:\n" << daemonLog.All();
    const long long sinceSignUs = NumberAfter(gone, "application ");
    const long long lastThereUs = NumberAfter(gone, "found it there ");
    const long long heardBeat = NumberAfter(gone, "last heartbeat heard: ");
    const long long goneAtNs = NumberAfter(gone, "this pass at ");
    std::printf("[ measured ] daemon: gone %.1f ms after the last sign of life (heartbeat %lld; the last before the "
                "crash: %lld), %.1f ms after the crash; process ended %.1f ms after the crash\n",
                sinceSignUs / 1000.0, heardBeat, lastBeforeCrash, (goneAtNs - crashed) / 1e6,
                (endSeen - crashed) / 1e6);
    // The last sign it heard was a heartbeat sent before the crash: none went
    // out while the handler ran.
    EXPECT_LE(heardBeat, lastBeforeCrash) << "the daemon heard a heartbeat sent after the crash:\n" << gone;
    EXPECT_GE(heardBeat, 1) << gone;
    // Gone within the watch's 2 s plus one judging pass: no pass later than
    // 2 s after that heartbeat found the application there, and the pass
    // that found it gone is the next one.
    EXPECT_LE(lastThereUs, kWatchUs) << gone;
    EXPECT_GT(sinceSignUs, lastThereUs) << gone;
    // The crash was not after the pass that took it for gone: the daemon
    // judged this crash, not a silence of its own making.
    EXPECT_GT(goneAtNs, crashed) << gone;

    daemon.reset();
}

} // namespace CrashOnDaemon
