#pragma once
// Helpers of the MQTT tests: a private broker, an independent peer
// (tests/peers/mqtt_peer.py on Debian's python3 with paho-mqtt), child
// processes and unique topic roots.

#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace MqttTest {

// Port of the shared test broker, or nothing when ARVEX_TEST_MQTT_PORT is unset.
inline std::optional<int> BrokerPort() { return ArvexTest::BrokerPortFromEnv("ARVEX_TEST_MQTT_PORT"); }

#define MQTT_TEST_REQUIRE_BROKER(portVar) ARVEX_REQUIRE_BROKER(portVar, "ARVEX_TEST_MQTT_PORT")

// A root name no other test (or test process) uses.
std::string UniqueRoot(const std::string& aTag);

std::string Address(int aPort);

using ArvexTest::WaitUntil;

// A program run in the background with its standard output read line by line.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& aArgv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return mPid > 0; }
    // Sends a signal and waits for the process to end; returns its wait status.
    int KillAndWait(int aSignal);
    // Sends a signal without waiting (SIGSTOP, SIGCONT).
    void Signal(int aSignal);
    // Waits until a line satisfies aMatch; returns it.
    std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& aMatch,
                                           std::chrono::milliseconds aTimeout);
    std::vector<std::string> Lines() const;

private:
    void ReadLoop();

    int mPid = -1;
    int mReadFd = -1;
    std::thread mReader;
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
    bool mWaited = false;
};

// One message as the peer prints it.
struct Message {
    std::string mTopic;
    bool mRetained = false;
    int mQos = -1;
    std::string mPayload;
};
std::optional<Message> ParseLine(const std::string& aLine);

// Watches every message under aFilter from subscription on.
class Watcher {
public:
    Watcher(int aPort, const std::string& aFilter);
    bool Ready() const { return mReady; }
    std::vector<Message> Messages() const;
    std::vector<Message> MessagesOn(const std::string& aTopic) const;
    // Waits for a message on aTopic with aPayload.
    bool WaitFor(const std::string& aTopic, const std::string& aPayload,
                 std::chrono::milliseconds aTimeout = std::chrono::seconds(15));

private:
    ChildProcess mProcess;
    bool mReady = false;
};

// The retained messages under aFilter, as "topic TAB retained TAB qos TAB payload" lines sorted by topic.
std::vector<std::string> RetainedLines(int aPort, const std::string& aFilter);

// Publishes with mosquitto_pub (QoS 1).
bool Publish(int aPort, const std::string& aTopic, const std::string& aPayload, bool aRetain);

// A peer in the test's own process (MQTT 3.1.1, QoS 1), for tests that
// write faster than a program started per message.
class Publisher {
public:
    explicit Publisher(int aPort);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;
    bool Connected() const { return mConnected; }
    // Hands a publication to the library; the broker takes them in this order.
    bool Publish(const std::string& aTopic, const std::string& aPayload, bool aRetain);

private:
    void* mClient = nullptr;
    std::atomic<bool> mConnected{false};
    std::atomic<bool> mFailed{false};
};

// A mosquitto of our own on a free loopback port, for tests that stop the
// broker; aConfig: more lines of its configuration.
class PrivateBroker {
public:
    explicit PrivateBroker(const std::vector<std::string>& aConfig = {});
    ~PrivateBroker();
    int Port() const { return mPort; }
    bool Start();
    void Stop();
    // Stops the broker where it stands (SIGSTOP: connections stay open,
    // nothing is answered) or lets it go on.
    void Pause();
    void Resume();
    // Ends the broker at once (SIGKILL, also while paused); Start starts a
    // new one on the same port.
    void Kill();

private:
    int mPort = 0;
    std::string mDir;
    std::unique_ptr<ChildProcess> mProcess;
};

} // namespace MqttTest
