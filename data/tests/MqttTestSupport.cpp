/*
 * Starts brokers and peers for the MQTT tests and reads back what a broker hands out. ChildProcess
 * spawns a program, and its own thread gathers the output lines under a lock; Watcher parses those
 * lines anew on each query, and PrivateBroker keeps its mosquitto in a ChildProcess. Writes go out
 * through Publish, one program per message, or through Publisher, which holds a library connection
 * open. Timeouts and failed starts come back as false or empty results, so callers have to check
 * them before going on.
 */
#include "MqttTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <MQTTAsync.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace MqttTest {

namespace {

std::string PeerScript() { return std::string(ARVEX_SOURCE_DIR) + "/data/tests/peers/mqtt_peer.py"; }

// Binds to port 0, which makes the kernel pick an unused loopback port, and reads the number back
// with getsockname. The socket is closed again so that a broker can bind the port. Returns 0 when
// a step fails.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Makes a full TCP connection and drops it at once, without a word of MQTT: true means only that
// something listens there.
bool PortAccepts(int aPort) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(aPort));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Undoes the JSON string quoting of the peer's payload column (the payloads
// of these tests are plain ASCII).
std::string Unquote(const std::string& aJson) {
    std::string out;
    if (aJson.size() < 2)
        return out;
    // Starts after the opening quote and stops before the closing one. A backslash counts as an
    // escape only if a character follows it inside the quotes: "a\nb" is six characters, the
    // backslash at 2 passes as 4 < 6, and a, newline, b come out.
    for (size_t i = 1; i + 1 < aJson.size(); ++i) {
        char c = aJson[i];
        if (c == '\\' && i + 2 < aJson.size()) {
            char n = aJson[++i];
            switch (n) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            // Covers the escaped quote and backslash, which stand for themselves.
            default: out += n; break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string UniqueRoot(const std::string& aTag) {
    // The process id keeps parallel test processes apart, the counter the calls within one:
    // process 4711 gets t4711_0_x, then t4711_1_y.
    static std::atomic<int> counter{0};
    return "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + aTag;
}

std::string Address(int aPort) { return "tcp://127.0.0.1:" + std::to_string(aPort); }

ChildProcess::ChildProcess(const std::vector<std::string>& aArgv) {
    int fds[2];
    // Close-on-exec keeps both ends out of other children. One that inherited the write end would
    // hold it open, and ReadLoop would not see the end of output. The dup2 below makes a standard
    // output without that flag, so this child keeps its copy.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const auto& a : aArgv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Does no PATH search, so the first argument has to be a path to the program. On failure mPid
    // stays -1, and Started reports that.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return;
    }
    mPid = pid;
    mReadFd = fds[0];
    // Comes last, because ReadLoop uses mReadFd without the lock.
    mReader = std::thread([this] { ReadLoop(); });
}

ChildProcess::~ChildProcess() {
    // The order matters: ending the process closes its end of the pipe, which ends the blocking
    // read, so the join can return. The descriptor is closed only once no thread reads from it.
    if (mPid > 0)
        KillAndWait(SIGTERM);
    if (mReader.joinable())
        mReader.join();
    if (mReadFd >= 0)
        ::close(mReadFd);
}

int ChildProcess::KillAndWait(int aSignal) {
    // Once waited for, the process id may belong to another process, so it must not be signalled
    // again. A second call, or one after a failed start, returns -1.
    if (mPid <= 0 || mWaited)
        return -1;
    ::kill(mPid, aSignal);
    int status = 0;
    ::waitpid(mPid, &status, 0);
    mWaited = true;
    return status;
}

void ChildProcess::Signal(int aSignal) {
    if (mPid > 0 && !mWaited)
        ::kill(mPid, aSignal);
}

void ChildProcess::ReadLoop() {
    // Holds an unfinished line between reads: "REA" followed by "DY\nx" yields the line READY and
    // keeps x. Text after the last newline is dropped when the output ends.
    std::string partial;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(mReadFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        partial.append(buffer, static_cast<size_t>(n));
        size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos) {
            {
                std::lock_guard<std::mutex> lock(mLock);
                mLines.push_back(partial.substr(0, nl));
            }
            partial.erase(0, nl + 1);
            mChanged.notify_all();
        }
    }
}

std::optional<std::string> ChildProcess::WaitForLine(const std::function<bool(const std::string&)>& aMatch,
                                                     std::chrono::milliseconds aTimeout) {
    std::unique_lock<std::mutex> lock(mLock);
    std::optional<std::string> found;
    // The lines so far are checked before any waiting, from the first one on, so a line that came
    // before the call counts too, and the same line can satisfy several calls. aMatch runs with
    // mLock held and must not call Lines.
    mChanged.wait_for(lock, aTimeout, [&] {
        for (const auto& line : mLines)
            if (aMatch(line)) {
                found = line;
                return true;
            }
        return false;
    });
    return found;
}

std::vector<std::string> ChildProcess::Lines() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mLines;
}

std::optional<Message> ParseLine(const std::string& aLine) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at the first three tabs only; the rest is the payload column. A line with fewer tabs,
    // such as READY, gives nothing, which is how Messages passes over it.
    for (int i = 0; i < 3; ++i) {
        size_t tab = aLine.find('\t', start);
        if (tab == std::string::npos)
            return std::nullopt;
        parts.push_back(aLine.substr(start, tab - start));
        start = tab + 1;
    }
    parts.push_back(aLine.substr(start));
    Message m;
    m.mTopic = parts[0];
    m.mRetained = parts[1] == "1";
    m.mQos = std::atoi(parts[2].c_str());
    m.mPayload = Unquote(parts[3]);
    return m;
}

Watcher::Watcher(int aPort, const std::string& aFilter)
    : mProcess({"/usr/bin/python3", PeerScript(), "watch", std::to_string(aPort), aFilter}) {
    // The peer prints READY on a line of its own; if it does not within 15 seconds, Ready stays
    // false.
    mReady = mProcess.WaitForLine([](const std::string& l) { return l == "READY"; }, std::chrono::seconds(15))
                 .has_value();
}

std::vector<Message> Watcher::Messages() const {
    std::vector<Message> out;
    for (const auto& line : mProcess.Lines())
        if (auto m = ParseLine(line))
            out.push_back(*m);
    return out;
}

std::vector<Message> Watcher::MessagesOn(const std::string& aTopic) const {
    std::vector<Message> out;
    for (auto& m : Messages())
        if (m.mTopic == aTopic)
            out.push_back(m);
    return out;
}

bool Watcher::WaitFor(const std::string& aTopic, const std::string& aPayload, std::chrono::milliseconds aTimeout) {
    return mProcess
        .WaitForLine(
            [&](const std::string& line) {
                auto m = ParseLine(line);
                return m && m->mTopic == aTopic && m->mPayload == aPayload;
            },
            aTimeout)
        .has_value();
}

std::vector<std::string> RetainedLines(int aPort, const std::string& aFilter) {
    NUtils::NSystemCommandRunner runner;
    // Blocks until the peer program ends. Its exit status is not looked at, so a failed run
    // without output looks like no retained messages.
    auto result = runner.Run({"/usr/bin/python3", PeerScript(), "retained", std::to_string(aPort), aFilter});
    std::vector<std::string> lines;
    std::istringstream in(result.mOutput);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

bool Publish(int aPort, const std::string& aTopic, const std::string& aPayload, bool aRetain) {
    std::vector<std::string> argv{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(aPort), "-q", "1",
                                  "-t", aTopic};
    // An empty payload needs its own option. Sent with retain, it clears the topic's retained
    // message at the broker.
    if (aPayload.empty())
        argv.push_back("-n");
    else {
        argv.push_back("-m");
        argv.push_back(aPayload);
    }
    if (aRetain)
        argv.push_back("-r");
    return NUtils::NCommandRunner::Instance().Run(argv).Succeeded();
}

Publisher::Publisher(int aPort) {
    MQTTAsync client = nullptr;
    if (MQTTAsync_create(&client, Address(aPort).c_str(), UniqueRoot("publisher").c_str(), MQTTCLIENT_PERSISTENCE_NONE,
                         nullptr) != MQTTASYNC_SUCCESS)
        return;
    // Stored before connecting, so the destructor frees the client even when the connection fails.
    mClient = client;
    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = 10;
    options.cleansession = 1;
    options.context = this;
    options.onSuccess = [](void* aContext, MQTTAsync_successData*) {
        static_cast<Publisher*>(aContext)->mConnected = true;
    };
    options.onFailure = [](void* aContext, MQTTAsync_failureData*) {
        static_cast<Publisher*>(aContext)->mFailed = true;
    };
    // The callbacks run on a library thread and set the atomic flags this waits for. If the call
    // itself is refused, no callback is due and the wait is skipped.
    if (MQTTAsync_connect(client, &options) == MQTTASYNC_SUCCESS)
        WaitUntil([this] { return mConnected || mFailed; }, std::chrono::seconds(10));
}

Publisher::~Publisher() {
    if (!mClient)
        return;
    MQTTAsync client = mClient;
    if (mConnected) {
        std::atomic<bool> done{false};
        MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
        // Milliseconds the library may spend finishing messages in flight before it disconnects.
        // The wait below is longer, since the callbacks write to done on this stack frame.
        options.timeout = 5000;
        options.context = &done;
        options.onSuccess = [](void* aContext, MQTTAsync_successData*) { *static_cast<std::atomic<bool>*>(aContext) = true; };
        options.onFailure = [](void* aContext, MQTTAsync_failureData*) { *static_cast<std::atomic<bool>*>(aContext) = true; };
        if (MQTTAsync_disconnect(client, &options) == MQTTASYNC_SUCCESS)
            WaitUntil([&] { return done.load(); }, std::chrono::seconds(10));
    }
    MQTTAsync_destroy(&client);
}

bool Publisher::Publish(const std::string& aTopic, const std::string& aPayload, bool aRetain) {
    if (!mConnected)
        return false;
    // Carries no callbacks, so true means the library accepted the message, not that the broker
    // acknowledged it.
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    return MQTTAsync_send(mClient, aTopic.c_str(), static_cast<int>(aPayload.size()), aPayload.data(), 1,
                          aRetain ? 1 : 0, &options) == MQTTASYNC_SUCCESS;
}

PrivateBroker::PrivateBroker(const std::vector<std::string>& aConfig) {
    char dir[] = "/tmp/arvex-data-broker.XXXXXX";
    if (::mkdtemp(dir))
        mDir = dir;
    // Chosen once and written to the configuration, so each Start listens on the same port and
    // clients can reconnect to it.
    mPort = FreePort();
    std::ofstream conf(mDir + "/mosquitto.conf");
    // Without persistence a broker started after Kill holds no retained messages: what is found
    // there was published anew.
    conf << "listener " << mPort << " 127.0.0.1\n"
         << "allow_anonymous true\n"
         << "persistence false\n"
         << "set_tcp_nodelay true\n";
    for (const std::string& line : aConfig)
        conf << line << "\n";
}

PrivateBroker::~PrivateBroker() {
    Stop();
    if (!mDir.empty()) {
        std::remove((mDir + "/mosquitto.conf").c_str());
        ::rmdir(mDir.c_str());
    }
}

bool PrivateBroker::Start() {
    mProcess = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/mosquitto", "-c", mDir + "/mosquitto.conf"});
    if (!mProcess->Started())
        return false;
    // A spawned broker is not listening yet, so its port is tried until it accepts.
    return WaitUntil([this] { return PortAccepts(mPort); }, std::chrono::seconds(10));
}

void PrivateBroker::Pause() {
    if (mProcess)
        mProcess->Signal(SIGSTOP);
}

void PrivateBroker::Resume() {
    if (mProcess)
        mProcess->Signal(SIGCONT);
}

void PrivateBroker::Kill() {
    if (mProcess) {
        mProcess->KillAndWait(SIGKILL);
        mProcess.reset();
    }
}

void PrivateBroker::Stop() {
    if (mProcess) {
        // A paused process does not act on SIGTERM until it is continued; without this the wait in
        // KillAndWait would not end.
        mProcess->Signal(SIGCONT);
        mProcess->KillAndWait(SIGTERM);
        mProcess.reset();
    }
}

} // namespace MqttTest
