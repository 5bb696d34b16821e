#pragma once
// Support of the I/O-part tests: a private mosquitto per test (the daemon's
// topic tree has the fixed root "kv4", which must not meet other test
// binaries on the shared broker), the I/O daemon in simulation as a child
// process, the edger's side of the link, and a scripted daemon for faults.

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "data/sync/mqtt/MqttClient.h"
#include "machine/io/clamp/NClampOpenFlag.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/part/NSimulator.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace IoTest {

// A program run in the background; killed (SIGKILL) when still running at the end.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, bool quiet = true);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool Started() const { return mPid > 0; }
    // Sends the signal and waits for the end; returns the wait status.
    int Kill(int signal);
    // Sends the signal only.
    bool Signal(int signal);

private:
    int mPid = -1;
};

class Mosquitto {
public:
    Mosquitto();
    ~Mosquitto();
    int Port() const { return mPort; }
    std::string Address() const { return "tcp://127.0.0.1:" + std::to_string(mPort); }
    // Starts it, or again on the same port after Stop (with nothing retained).
    bool Start();
    // SIGTERM: the broker ends and its clients lose their connections.
    void Stop();
    // SIGSTOP / SIGCONT: the broker stands still (its clients see nothing,
    // not even a closed connection, until their keep-alive runs out) or goes on.
    bool Freeze(bool frozen);

private:
    TempFolder mFolder;
    int mPort = 0;
    std::unique_ptr<ChildProcess> mProcess;
};

// morvane-plc --sim on the broker.
class Daemon {
public:
    explicit Daemon(const Mosquitto& broker);
    bool Start();
    // SIGTERM: the daemon stops cleanly and clears its topics.
    void Stop();
    // SIGKILL: the broker publishes the daemon's will.
    void Kill();
    // SIGSTOP / SIGCONT: the daemon stands still (its connection stays open
    // until the broker's keep-alive runs out) or goes on.
    bool Freeze(bool frozen);
    // The simulated door stops moving (its sensors stay where they are) or moves again.
    bool JamDoor(bool jammed);
    // The simulated e-stop pressed or released; the 24 V supply failed or back.
    bool PressEStop(bool pressed);
    bool FailSupply(bool failed);

private:
    std::string mAddress;
    std::unique_ptr<ChildProcess> mProcess;
};

// The edger's data tree "kv4" > "logic" > part groups, the daemon watch, and its MQTT link.
class EdgerLink {
public:
    explicit EdgerLink(const Mosquitto& broker);
    ~EdgerLink();
    void AddPart(DataGroup& group) { mLogic.AddGroup(&group); }
    NIoDaemonWatch& Watch() { return mWatch; }
    bool Start(); // waits for the connection
    void Stop();

private:
    DataGroup mRoot{"kv4"};
    DataGroup mLogic{"logic"};
    NIoDaemonWatch mWatch;
    std::unique_ptr<MqttClient> mClient;
};

// A stand-in for one logic object of the daemon (peers/scripted_daemon.py,
// a process of its own): it publishes the state the test sets, answers
// requests by the rules the test gives, and records what the edger publishes.
// As the daemon, it publishes the safety inputs' readings again every 250 ms.
class ScriptedDaemon {
public:
    ScriptedDaemon(const Mosquitto& broker, const std::string& group, const std::string& initialState);
    ~ScriptedDaemon();
    bool Start(); // waits until it has published its state

    void SetState(const std::string& state) { Command("state " + state); }
    void Publish(const std::string& name, const std::string& text) { Command("pub " + name + " " + text); }
    void SetRunner(const std::string& state) { Command("runner " + state); }
    // The safety reading becomes text, but its message is lost: the next
    // period's publication carries it.
    void Drop(const std::string& name, const std::string& text) { Command("drop " + name + " " + text); }
    // Every message of the safety reading is lost from now on (until the next Publish).
    void Silence(const std::string& name) { Command("silence " + name); }
    // From now on the request is answered with the state.
    void Answer(const std::string& request, const std::string& state) { Command("answer " + request + " " + state); }

    // The payloads received on a value, in order.
    std::vector<std::string> Received(const std::string& name) const;
    std::vector<std::string> Requests() const { return Received("_requestedState"); }
    // Every message in arrival order, as (value name, payload).
    std::vector<std::pair<std::string, std::string>> Messages() const;
    size_t Count(const std::string& name, const std::string& payload) const;
    bool WaitFor(const std::string& name, const std::string& payload, size_t count = 1, int timeoutMs = 10000) const;

private:
    void Command(const std::string& line, int timeoutSeconds = 5);
    void ReadLoop();

    std::string mPort;
    std::string mGroup;
    std::string mInitial;
    int mPid = -1;
    int mIn = -1;
    int mOut = -1;
    std::thread mReader;
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    bool mReady = false;
    int mDone = 0;
    std::vector<std::pair<std::string, std::string>> mMessages;
};

// A simulator host of a machine that simulates everything (durations / 100).
class FullSimulation : public NSimulatorHost {
public:
    bool InSimulationMode() const override { return true; }
};

// A Z axis that only keeps the lens clamp's flag.
class FakeZAxis : public NClampOpenFlag {
public:
    void SetClampOpen(bool open) override { clampOpen = open; }
    std::atomic<bool> clampOpen{false};
};

// The setup folder of one test, set for the setup registry.
class SetupFolder {
public:
    SetupFolder();
    ~SetupFolder();
    std::string Read(const std::string& file) const { return mFolder.ReadFile(file); }
    bool Exists(const std::string& file) const { return mFolder.Exists(file); }

private:
    TempFolder mFolder;
    std::string mPrevious;
};

} // namespace IoTest

// Declares the private broker `broker`, started, or fails/skips as the test script asks.
#define IO_TEST_BROKER(broker)                                                     \
    ARVEX_REQUIRE_BROKER(sharedBrokerPort, "ARVEX_TEST_MQTT_PORT");                \
    (void)sharedBrokerPort;                                                        \
    IoTest::Mosquitto broker;                                                      \
    ASSERT_TRUE(broker.Start()) << "mosquitto did not start"
