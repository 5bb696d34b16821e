#include "ConnectorTestSupport.h"

#include <amqp.h>
#include <amqp_tcp_socket.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace ConnectorTest {

Quintrel::Services::Connector::QuintrelServiceSettings Settings(int port, int heartbeatSeconds)
{
    Quintrel::Services::Connector::QuintrelServiceSettings s;
    s.brokerUrl = "amqp://guest:guest@127.0.0.1:" + std::to_string(port) + "/";
    s.heartbeatSeconds = heartbeatSeconds;
    // The tests' periods are short and their host loaded: a connection is
    // given four periods of silence, not the protocol's two.
    s.silentPeriods = kTestSilentPeriods;
    s.reconnectDelayMs = 200;
    return s;
}

std::string UniqueServiceName()
{
    static std::atomic<int> counter{0};
    return "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

std::future<NUtils::NCommandResult> StartPeer(std::vector<std::string> args)
{
    args.insert(args.begin(), {"/usr/bin/python3", ARVEX_SOURCE_DIR "/hmi/connector/tests/hmi_peer.py"});
    return std::async(std::launch::async, [args] { return NUtils::NSystemCommandRunner().Run(args); });
}

NUtils::NCommandResult RunPeer(std::vector<std::string> args) { return StartPeer(std::move(args)).get(); }

std::optional<std::string> JsonField(const std::string& line, const std::string& key)
{
    const std::string k = "\"" + key + "\": ";
    auto pos = line.find(k);
    if (pos == std::string::npos) {
        return std::nullopt;
    }
    pos += k.size();
    if (line.compare(pos, 4, "null") == 0) {
        return std::nullopt;
    }
    if (line[pos] == '"') {
        auto end = line.find('"', pos + 1);
        return line.substr(pos + 1, end - pos - 1);
    }
    auto end = line.find_first_of(",}", pos);
    return line.substr(pos, end - pos);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty()) out.push_back(l);
    }
    return out;
}

std::string Hex(const std::string& bytes)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

std::optional<QueueCounts> CountMessages(int port, const std::string& queue)
{
    // On a loaded machine the tool now and then fails to reach a node that
    // runs; a few attempts tell that apart from a node it cannot reach.
    NUtils::NCommandResult r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        r = NUtils::NSystemCommandRunner().Run({"rabbitmqctl", "-q", "-n", "arvex" + std::to_string(port) + "@localhost",
                                                "list_queues", "name", "messages_ready", "messages_unacknowledged",
                                                "consumers"});
        if (r.Succeeded()) {
            break;
        }
    }
    if (!r.Succeeded()) {
        return std::nullopt;
    }
    for (const auto& line : Lines(r.mOutput)) {
        std::istringstream in(line);
        std::string name;
        QueueCounts c;
        if (in >> name >> c.ready >> c.unacked >> c.consumers && name == queue) {
            return c;
        }
    }
    return QueueCounts{};
}

std::optional<int> ConsumerCount(int port, const std::string& queue)
{
    amqp_connection_state_t state = amqp_new_connection();
    std::unique_ptr<amqp_connection_state_t_, decltype(&amqp_destroy_connection)> owner(state,
                                                                                     &amqp_destroy_connection);
    amqp_socket_t* socket = amqp_tcp_socket_new(state);
    timeval limit{30, 0};  // a hang guard for every step
    if (socket == nullptr || amqp_set_handshake_timeout(state, &limit) != AMQP_STATUS_OK ||
        amqp_set_rpc_timeout(state, &limit) != AMQP_STATUS_OK ||
        amqp_socket_open_noblock(socket, "127.0.0.1", port, &limit) != AMQP_STATUS_OK) {
        return std::nullopt;
    }
    if (amqp_login(state, "/", 0, AMQP_DEFAULT_FRAME_SIZE, 0, AMQP_SASL_METHOD_PLAIN, "guest", "guest").reply_type !=
        AMQP_RESPONSE_NORMAL) {
        return std::nullopt;
    }
    std::optional<int> consumers;
    amqp_channel_open(state, 1);
    if (amqp_get_rpc_reply(state).reply_type == AMQP_RESPONSE_NORMAL) {
        amqp_bytes_t name{queue.size(), const_cast<char*>(queue.data())};
        amqp_queue_declare_ok_t* ok = amqp_queue_declare(state, 1, name, 1, 0, 0, 0, amqp_empty_table);
        if (ok != nullptr && amqp_get_rpc_reply(state).reply_type == AMQP_RESPONSE_NORMAL) {
            consumers = static_cast<int>(ok->consumer_count);
            amqp_channel_close(state, 1, AMQP_REPLY_SUCCESS);
        }
    }
    amqp_connection_close(state, AMQP_REPLY_SUCCESS);
    return consumers;
}

bool WaitForConsumer(int port, const std::string& queue)
{
    return WaitUntil([&] { auto n = ConsumerCount(port, queue); return n && *n > 0; },
                     std::chrono::milliseconds(kPatience), std::chrono::milliseconds(50));
}

// ------------------------------------------------------------------ TcpProxy

TcpProxy::TcpProxy(int upstreamPort) : mUpstreamPort(upstreamPort)
{
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(mListen, 16);
    socklen_t len = sizeof a;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    mThread = std::thread(&TcpProxy::Run, this);
}

TcpProxy::~TcpProxy()
{
    mStop = true;
    mThread.join();
    ::close(mListen);
}

void TcpProxy::Cut() { mCut = true; }

namespace {
// Whether the bytes hold the start of a method frame of the class and
// method: frame type 1, channel, size, then the class and method ids.
bool HasMethod(const char* bytes, ssize_t n, unsigned char classId, unsigned char methodId)
{
    const unsigned char method[] = {0x00, classId, 0x00, methodId};
    for (ssize_t i = 0; i + 11 <= n; ++i) {
        if (bytes[i] == 1 && std::memcmp(bytes + i + 7, method, sizeof method) == 0) {
            return true;
        }
    }
    return false;
}
} // namespace

void TcpProxy::Run()
{
    struct Pair {
        int client;
        int server;
    };
    std::vector<Pair> pairs;
    // When bytes last went from the broker to the connector (one relayed connection is timed).
    std::optional<std::chrono::steady_clock::time_point> lastDown;
    auto closeAll = [&] {
        for (auto& p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
        pairs.clear();
    };
    while (!mStop) {
        if (mCut.exchange(false)) {
            closeAll();
        }
        std::vector<pollfd> fds{{mListen, POLLIN, 0}};
        const size_t polled = mFrozen ? 0 : pairs.size();
        if (!mFrozen) {
            for (auto& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, static_cast<short>(mHeld ? 0 : POLLIN), 0});
            }
        }
        ::poll(fds.data(), fds.size(), 20);
        if (fds[0].revents & POLLIN) {
            int c = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                ++mAccepted;
                if (mRefusing) {
                    ::close(c);
                } else {
                    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    a.sin_port = htons(static_cast<uint16_t>(mUpstreamPort));
                    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                        int one = 1;
                        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        pairs.push_back({c, s});
                    } else {
                        ::close(s);
                        ::close(c);
                    }
                }
            }
        }
        if (mFrozen) {
            continue;
        }
        std::vector<Pair> alive;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto& p = pairs[i];
            bool ok = true;
            if (i >= polled) {  // accepted in this pass
                alive.push_back(p);
                continue;
            }
            for (int dir = 0; dir < 2 && ok; ++dir) {
                const pollfd& f = fds[1 + 2 * i + dir];
                if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[16384];
                ssize_t n = ::recv(f.fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    ok = false;
                    break;
                }
                // queue.declare is class 50, method 10; channel.open class 20,
                // method 10 (only the first opening is held).
                if (dir == 0 && mHoldOnDeclare && HasMethod(buf, n, 50, 10)) {
                    Hold();
                }
                if (dir == 0 && mHoldOnChannelOpen && HasMethod(buf, n, 20, 10)) {
                    mHoldOnChannelOpen = false;
                    Hold();
                }
                if (dir == 1) {
                    const auto now = std::chrono::steady_clock::now();
                    if (lastDown) {
                        const long long gap =
                            std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastDown).count();
                        mLongestSilenceMs = std::max(mLongestSilenceMs.load(), gap);
                    }
                    lastDown = now;
                }
                int to = dir == 0 ? p.server : p.client;
                for (ssize_t off = 0; off < n;) {
                    ssize_t w = ::send(to, buf + off, n - off, MSG_NOSIGNAL);
                    if (w <= 0) {
                        ok = false;
                        break;
                    }
                    off += w;
                }
            }
            if (ok) {
                alive.push_back(p);
            } else {
                ::close(p.client);
                ::close(p.server);
            }
        }
        pairs = alive;
    }
    closeAll();
}

} // namespace ConnectorTest

#include <pwd.h>
#include <sys/stat.h>

#include <filesystem>

namespace ConnectorTest {

namespace {

int FreePort()
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool Accepts(int port)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace

PrivateBroker::PrivateBroker()
{
    char tmpl[] = "/tmp/arvex-connector-rabbit.XXXXXX";
    mDir = ::mkdtemp(tmpl);
    ::chmod(mDir.c_str(), 0755);
    std::filesystem::create_directories(mDir + "/mnesia");
    std::filesystem::create_directories(mDir + "/log");
    // Run as root, the server switches to its own user, which must own its folders.
    if (::getuid() == 0) {
        if (passwd* pw = ::getpwnam("rabbitmq")) {
            for (const std::string& d : {mDir, mDir + "/mnesia", mDir + "/log"}) {
                [[maybe_unused]] int rc = ::chown(d.c_str(), pw->pw_uid, pw->pw_gid);
            }
        }
    }
    PickPorts();
}

void PrivateBroker::PickPorts()
{
    mPort = FreePort();
    mDistPort = FreePort();
    mNode = "arvexconn" + std::to_string(mPort) + "@localhost";
}

PrivateBroker::~PrivateBroker()
{
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
}

bool PrivateBroker::Start()
{
    // A port found free may be taken by another program before the node
    // listens on it. A node that has never run and ends without listening is
    // started again on other ports; a restart keeps its port (its clients
    // come back to it), but not its distribution port: the tools find the
    // node by its name, and while the node was down another program may have
    // taken that port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!mHasRun && Accepts(mPort)) {
            // Another program listens there already.
            PickPorts();
            continue;
        }
        if (mHasRun)
            mDistPort = FreePort();
        std::vector<std::string> argv = {"env",
                                         "RABBITMQ_MNESIA_BASE=" + mDir + "/mnesia",
                                         "RABBITMQ_LOG_BASE=" + mDir + "/log",
                                         "RABBITMQ_NODE_PORT=" + std::to_string(mPort),
                                         "RABBITMQ_DIST_PORT=" + std::to_string(mDistPort),
                                         "RABBITMQ_NODENAME=" + mNode,
                                         "RABBITMQ_PID_FILE=" + mDir + "/pid",
                                         "RABBITMQ_NODE_IP_ADDRESS=127.0.0.1",
                                         "rabbitmq-server"};
        mServer = std::async(std::launch::async, [argv] { return NUtils::NSystemCommandRunner().Run(argv); });
        const auto ended = [this] { return mServer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        // A busy machine may take well over a minute to start a node (one
        // step of its start alone once took a minute and a half).
        WaitUntil([&] { return Accepts(mPort) || ended(); }, 180000);
        if (!ended() && Accepts(mPort)) {
            mHasRun = true;
            return true;
        }
        if (!ended())
            return false;
        mServer = {};
        if (!mHasRun)
            PickPorts();
    }
    return false;
}

void PrivateBroker::Stop()
{
    if (!mServer.valid()) {
        return;
    }
    NUtils::NSystemCommandRunner().Run({"rabbitmqctl", "-q", "-n", mNode, "stop"});
    // A node that does not take the stop (one still starting) is ended
    // through the process id it wrote, so that a test never waits for ever.
    if (mServer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::ifstream file(mDir + "/pid");
        long pid = 0;
        if (file >> pid && pid > 1)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    mServer.wait();
    mServer = {};
}

} // namespace ConnectorTest
