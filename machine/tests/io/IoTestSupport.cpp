#include "IoTestSupport.h"

#include "nutils/setup/NSetupSystem.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

// POSIX leaves this declaration to the program; passing it on gives the children the test's
// environment.
extern char** environ;

namespace IoTest {

namespace {

// The port stays 0 in addr, so bind lets the kernel pick a free one and getsockname reads it back.
// Returns 0 when a step fails.
int FreePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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

// The process id separates test binaries and the counter separates calls within one, whatever the
// tag: "plc-4711-0", then "edger-4711-1". An MQTT broker drops a client when another connects with
// the same id.
std::string UniqueId(const std::string& tag)
{
    static std::atomic<int> counter{0};
    return tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

} // namespace

// ------------------------------------------------------------ processes

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool quiet)
{
    // The pointers refer to the strings in argv, which outlive the spawn. args[0] must be a path,
    // as posix_spawn doesn't search PATH.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        mPid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    if (mPid > 0)
        Kill(SIGKILL);
}

// Blocks until the child has ended, which also reaps it. Clearing mPid then keeps a later call
// from signalling a process id the system may have reused. A child held by SIGSTOP acts on SIGTERM
// only after SIGCONT, so let it go on first; SIGKILL ends it either way.
int ChildProcess::Kill(int signal)
{
    if (mPid <= 0)
        return -1;
    ::kill(mPid, signal);
    int status = 0;
    ::waitpid(mPid, &status, 0);
    mPid = -1;
    return status;
}

bool ChildProcess::Signal(int signal)
{
    return mPid > 0 && ::kill(mPid, signal) == 0;
}

Mosquitto::Mosquitto()
{
    // Chosen once and written to the configuration, so a restarted broker is found at the same
    // address.
    mPort = FreePort();
    mFolder.WriteFile("mosquitto.conf", "listener " + std::to_string(mPort) +
                                            " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                            "set_tcp_nodelay true\n");
}

Mosquitto::~Mosquitto() = default;

bool Mosquitto::Start()
{
    mProcess = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/sbin/mosquitto", "-c", mFolder / "mosquitto.conf"});
    // Started only tells that the process exists; the listener opens later, hence the polling for
    // up to 5 s.
    return mProcess->Started() && ArvexTest::WaitUntil([this] { return PortAccepts(mPort); }, 5000);
}

void Mosquitto::Stop()
{
    if (mProcess)
        mProcess->Kill(SIGTERM);
    mProcess.reset();
}

bool Mosquitto::Freeze(bool frozen)
{
    return mProcess && mProcess->Signal(frozen ? SIGSTOP : SIGCONT);
}

Daemon::Daemon(const Mosquitto& broker) : mAddress(broker.Address()) {}

bool Daemon::Start()
{
    mProcess = std::make_unique<ChildProcess>(std::vector<std::string>{
        MORVANE_PLC_PROGRAM, "--sim", "--broker", mAddress, "--client-id", UniqueId("plc")});
    // Doesn't wait for the daemon to reach the broker; a test has to wait for its topics itself.
    return mProcess->Started();
}

void Daemon::Stop()
{
    if (mProcess)
        mProcess->Kill(SIGTERM);
}

void Daemon::Kill()
{
    if (mProcess)
        mProcess->Kill(SIGKILL);
}

bool Daemon::Freeze(bool frozen)
{
    return mProcess && mProcess->Signal(frozen ? SIGSTOP : SIGCONT);
}

bool Daemon::JamDoor(bool jammed)
{
    return mProcess && mProcess->Signal(jammed ? SIGUSR1 : SIGUSR2);
}

bool Daemon::PressEStop(bool pressed)
{
    // The offsets from SIGRTMIN are shared with the daemon: 0 pressed, 1 released, and in
    // FailSupply 2 failed, 3 back.
    return mProcess && mProcess->Signal(SIGRTMIN + (pressed ? 0 : 1));
}

bool Daemon::FailSupply(bool failed)
{
    return mProcess && mProcess->Signal(SIGRTMIN + (failed ? 2 : 3));
}

// ------------------------------------------------------------- the edger

EdgerLink::EdgerLink(const Mosquitto& broker)
{
    mLogic.AddGroup(&mWatch.GetApplicationWatchGroup());
    mRoot.AddGroup(&mLogic);
    mRoot.AddGroup(&mWatch);
    mClient = std::make_unique<MqttClient>(broker.Address(), UniqueId("edger"), &mRoot, 100);
    // As the machine has it: the daemon is heard only while the link is up.
    mWatch.SetLinkUp(false);
    mClient->SetConnectionHandler([this](bool up) { mWatch.SetLinkUp(up); });
}

// Stops the client while the watch its connection handler calls still exists.
EdgerLink::~EdgerLink() { Stop(); }

bool EdgerLink::Start()
{
    mClient->Start();
    return ArvexTest::WaitUntil([this] { return mClient->IsConnected(); }, 5000);
}

void EdgerLink::Stop()
{
    if (mClient)
        mClient->Stop();
}

// ------------------------------------------------------ scripted daemon

ScriptedDaemon::ScriptedDaemon(const Mosquitto& broker, const std::string& group, const std::string& initialState)
    : mPort(std::to_string(broker.Port())), mGroup(group), mInitial(initialState)
{
}

ScriptedDaemon::~ScriptedDaemon()
{
    // Killed: the broker goes too, nothing needs a goodbye.
    if (mPid > 0) {
        int status = 0;
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, &status, 0);
    }
    if (mIn >= 0)
        ::close(mIn);
    // The kill closed the child's end of the pipe, so the reader's read returns and the join ends.
    // mOut is closed only afterwards, because the reader uses it until then.
    if (mReader.joinable())
        mReader.join();
    if (mOut >= 0)
        ::close(mOut);
}

bool ScriptedDaemon::Start()
{
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return false;
    const std::string script = std::string(ARVEX_SOURCE_DIR) + "/machine/tests/io/peers/scripted_daemon.py";
    std::vector<std::string> argv{"/usr/bin/python3", script, mPort, mGroup, mInitial};
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child drops the parent's ends; holding in[1] itself, it would never see its input end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent has closed the child's ends by now. If it kept out[1], ReadLoop would never reach
    // the end of the output.
    mIn = in[1];
    mOut = out[0];
    if (!spawned)
        return false;
    mPid = pid;
    mReader = std::thread([this] { ReadLoop(); });
    std::unique_lock<std::mutex> lock(mLock);
    // The predicate also covers a READY that came before the wait. False after 10 s without one.
    return mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mReady; });
}

void ScriptedDaemon::ReadLoop()
{
    std::string pending;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(mOut, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        // A read may end in mid-line or hold several lines, so the rest stays in pending: "DO" is
        // kept until "NE" and the newline arrive.
        for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            std::lock_guard<std::mutex> lock(mLock);
            if (line == "READY") {
                mReady = true;
            } else if (line == "DONE") {
                ++mDone;
            } else if (line.rfind("MSG ", 0) == 0) {
                const std::string rest = line.substr(4);
                const size_t blank = rest.find(' ');
                // Splits at the first blank only: "x a b" gives the value x with payload "a b",
                // and "x" alone an empty payload.
                mMessages.emplace_back(rest.substr(0, blank), blank == std::string::npos ? "" : rest.substr(blank + 1));
            }
            mChanged.notify_all();
        }
    }
}

void ScriptedDaemon::Command(const std::string& line, int timeoutSeconds)
{
    // Taken before the write, so a quick answer isn't missed: with mDone at 3, the wait ends at 4.
    // A timeout goes unreported. The count is shared, so commands must follow one another.
    int done = 0;
    {
        std::lock_guard<std::mutex> lock(mLock);
        done = mDone;
    }
    const std::string text = line + "\n";
    if (::write(mIn, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return;
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait_for(lock, std::chrono::seconds(timeoutSeconds), [&] { return mDone > done; });
}

std::vector<std::string> ScriptedDaemon::Received(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<std::string> payloads;
    for (const auto& [topic, payload] : mMessages)
        if (topic == name)
            payloads.push_back(payload);
    return payloads;
}

size_t ScriptedDaemon::Count(const std::string& name, const std::string& payload) const
{
    // Received takes mLock, which isn't recursive, so it must not be held here.
    const std::vector<std::string> payloads = Received(name);
    return static_cast<size_t>(std::count(payloads.begin(), payloads.end(), payload));
}

// Counts everything since Start, so waiting for a second equal payload needs a count of 2.
bool ScriptedDaemon::WaitFor(const std::string& name, const std::string& payload, size_t count, int timeoutMs) const
{
    return ArvexTest::WaitUntil([&] { return Count(name, payload) >= count; }, timeoutMs);
}

std::vector<std::pair<std::string, std::string>> ScriptedDaemon::Messages() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mMessages;
}

SetupFolder::SetupFolder() : mPrevious(NSetupSystem::GetPath()) { NSetupSystem::SetPath(mFolder.Path().string() + "/"); }

// Restores the path found on construction, so nested folders must end in reverse order.
SetupFolder::~SetupFolder() { NSetupSystem::SetPath(mPrevious); }

} // namespace IoTest
