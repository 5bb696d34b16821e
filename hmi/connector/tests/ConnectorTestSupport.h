#pragma once
// Helpers of the connector tests: the test broker, the Python stand-in for
// the HMI server, a TCP proxy that can cut or freeze the connection.

#include "hmi/connector/QuintrelService.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TestSupport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ConnectorTest {

// The test broker's port, or nothing.
inline std::optional<int> BrokerPort() { return ArvexTest::BrokerPortFromEnv("ARVEX_TEST_AMQP_PORT"); }

#define REQUIRE_BROKER(port) ARVEX_REQUIRE_BROKER(port, "ARVEX_TEST_AMQP_PORT")
// The broker's own tool (rabbitmqctl) reaches the broker on the port: a test
// that counts a queue's messages through it fails without it where the test
// script started that broker, and is skipped elsewhere.
#define REQUIRE_BROKER_TOOL(port)                                                                      \
    if (!CountMessages(port, "none")) {                                                                \
        if (::ArvexTest::BrokersRequired()) {                                                          \
            FAIL() << "rabbitmqctl cannot reach the test broker that the test script started";        \
        }                                                                                              \
        GTEST_SKIP() << "rabbitmqctl cannot reach the test broker";                                    \
    }

// The agreed heartbeat periods of silence a test's connection is given.
inline constexpr int kTestSilentPeriods = 4;
// Settings for a broker on the loopback port.
Quintrel::Services::Connector::QuintrelServiceSettings Settings(int port, int heartbeatSeconds = 10);
// A service name no other test uses (tests run in parallel on one broker).
std::string UniqueServiceName();

// Runs the stand-in (hmi_peer.py) with the arguments, in the background.
std::future<NUtils::NCommandResult> StartPeer(std::vector<std::string> args);
// Runs it and waits.
NUtils::NCommandResult RunPeer(std::vector<std::string> args);

// One field of a flat JSON line: the text of a string, number or bool;
// nothing for null or a missing field.
std::optional<std::string> JsonField(const std::string& line, const std::string& key);
std::vector<std::string> Lines(const std::string& text);

// Runs the stand-in against the broker on the port and returns its output
// lines; a failed run fails the test.
inline std::vector<std::string> Peer(int port, std::vector<std::string> args)
{
    args.insert(args.end(), {"--port", std::to_string(port), "--gen-py", ARVEX_HMI_GEN_PY});
    auto r = RunPeer(args);
    EXPECT_TRUE(r.Succeeded()) << r.mOutput;
    return Lines(r.mOutput);
}

std::string Hex(const std::string& bytes);
std::string Unhex(const std::string& hex);

using ArvexTest::WaitUntil;

// How long a wait on a condition that must come true may last: a hang guard
// only, long enough for a loaded host (a Python stand-in there has taken
// minutes to start), never the verdict.
inline constexpr int kPatience = 120000;

// Unacknowledged and ready message counts of a queue, through rabbitmqctl on
// the test broker's node; nothing when the tool cannot reach it.
struct QueueCounts {
    int ready = 0;
    int unacked = 0;
    int consumers = 0;
};
std::optional<QueueCounts> CountMessages(int port, const std::string& queue);

// How many consumers the queue has, asked of the broker on a connection of
// its own (a passive declaration); nothing while the queue does not exist.
std::optional<int> ConsumerCount(int port, const std::string& queue);
// Waits (kPatience at most) until the queue has a consumer: a stand-in
// started in the background serves it only once Python is up.
bool WaitForConsumer(int port, const std::string& queue);

// A TCP relay between the connector and the broker.
class TcpProxy {
public:
    explicit TcpProxy(int upstreamPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int Port() const { return mPort; }
    // Closes every relayed connection (both ends).
    void Cut();
    // While refusing, new connections are closed as soon as they come.
    void SetRefusing(bool refusing) { mRefusing = refusing; }
    // While frozen, no byte is relayed and no connection is closed.
    void SetFrozen(bool frozen) { mFrozen = frozen; }
    // While held, what the broker sends waits in the proxy (a broker that
    // stalls); what the connector sends still passes.
    void SetHeld(bool held)
    {
        if (held) {
            Hold();
        } else {
            mHeld = false;
        }
    }
    bool IsHeld() const { return mHeld; }
    // When the proxy last went on hold, by the steady clock.
    std::chrono::steady_clock::time_point HeldSince() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(mHeldSince.load()));
    }
    // While set, the first queue declaration the connector sends puts the
    // proxy on hold (the broker's answer, and all after it, wait).
    void SetHoldOnQueueDeclare(bool hold) { mHoldOnDeclare = hold; }
    // While set, the next channel opening puts the proxy on hold (once).
    void SetHoldOnChannelOpen(bool hold) { mHoldOnChannelOpen = hold; }
    // The longest time, by the proxy's steady clock, between two relays of
    // bytes from the broker to the connector: the silence the connector met.
    std::chrono::milliseconds LongestBrokerSilence() const
    {
        return std::chrono::milliseconds(mLongestSilenceMs.load());
    }
    int Accepted() const { return mAccepted; }

private:
    void Run();

    int mUpstreamPort;
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mRefusing{false};
    std::atomic<bool> mFrozen{false};
    void Hold()
    {
        mHeldSince = std::chrono::steady_clock::now().time_since_epoch().count();
        mHeld = true;
    }
    std::atomic<bool> mHeld{false};
    std::atomic<std::chrono::steady_clock::rep> mHeldSince{0};
    std::atomic<bool> mHoldOnDeclare{false};
    std::atomic<bool> mHoldOnChannelOpen{false};
    std::atomic<long long> mLongestSilenceMs{0};
    std::atomic<bool> mCut{false};
    std::atomic<int> mAccepted{0};
    std::thread mThread;
};

} // namespace ConnectorTest

namespace ConnectorTest {

// A RabbitMQ node of the test's own, which the test may stop and start again.
class PrivateBroker {
public:
    PrivateBroker();
    ~PrivateBroker();
    PrivateBroker(const PrivateBroker&) = delete;
    PrivateBroker& operator=(const PrivateBroker&) = delete;

    // Starts the node and waits until it accepts connections; false when it
    // does not within three minutes.
    bool Start();
    // Stops the node (rabbitmqctl stop) and waits for it to end; a node that
    // has not ended a minute later is killed.
    void Stop();
    int Port() const { return mPort; }
    // The port of the node's distribution (how its tools reach it).
    int DistPort() const { return mDistPort; }

private:
    // Free ports for the node and its distribution, and the node's name.
    void PickPorts();

    std::string mDir;
    int mPort = 0;
    int mDistPort = 0;
    std::string mNode;
    bool mHasRun = false;  // the node listened once (a restart keeps its port)
    std::future<NUtils::NCommandResult> mServer;
};

} // namespace ConnectorTest
