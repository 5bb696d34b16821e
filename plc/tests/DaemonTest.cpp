// The daemon against a real broker: its own program for the process-level
// cases (will, termination signal, retained stop request) and the system
// object in-process for requests over MQTT. mosquitto_pub / mosquitto_sub
// (and, for the first walk, a data-tree peer) are the other side. All cases share the fixed "kv4" tree, so they
// run one after the other in one test.
#include "PlcTestSupport.h"
#include "SimSystemSupport.h"

#include "data/sync/mqtt/MqttClient.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "plc/src/system/kv4/System_Kv4.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>
#include <fstream>
#include <set>
#include <sstream>
#include <cstdlib>
#include <thread>

#include <csignal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>

namespace {

using NUtils::NCommandRunner;

struct Broker {
    std::string port;
    std::string url() const { return "tcp://127.0.0.1:" + port; }

    std::string Sub(const std::string& aTopic, int aCount = 1, int aWaitS = 5) const {
        return NCommandRunner::Instance()
            .Run({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-t", aTopic, "-C", std::to_string(aCount), "-W",
                  std::to_string(aWaitS)})
            .mOutput;
    }
    // Waits until the retained message on a topic reads aPayload.
    bool WaitFor(const std::string& aTopic, const std::string& aPayload, int aTries = 20) const {
        for (int i = 0; i < aTries; ++i) {
            if (Sub(aTopic, 1, 1) == aPayload + "\n") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    void Pub(const std::string& aTopic, const std::string& aPayload) const {
        NCommandRunner::Instance().Run(
            {"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-q", "1", "-r", "-t", aTopic, "-m", aPayload});
    }
    // Not retained, as the application's heartbeat.
    void Send(const std::string& aTopic, const std::string& aPayload) const {
        NCommandRunner::Instance().Run(
            {"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-q", "1", "-t", aTopic, "-m", aPayload});
    }
    void Clear(const std::string& aTopic) const {
        NCommandRunner::Instance().Run(
            {"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-q", "1", "-r", "-t", aTopic, "-n"});
    }
    // Runs the daemon in simulation until timeout(1) sends it aSignal.
    int RunDaemon(const std::string& aSignal, int aSeconds) const {
        return NCommandRunner::Instance()
            .Run({"timeout", "-s", aSignal, std::to_string(aSeconds), MORVANE_PLC_PROGRAM, "--sim", "--broker", url(),
                  "--client-id", "plc-test-" + port})
            .mExitCode;
    }
};

// Runs the daemon on a thread of its own; stops and joins it when it goes
// out of scope, also when a failed assertion ends the test early (a thread
// left running would end the whole test binary, or go on with a destroyed
// daemon).
class DaemonThread {
public:
    explicit DaemonThread(System_Kv4& aSystem) : mSystem(aSystem), mThread([this] { mSystem.Run(); }) {}
    ~DaemonThread() { Stop(); }
    DaemonThread(const DaemonThread&) = delete;
    DaemonThread& operator=(const DaemonThread&) = delete;
    void Stop() {
        if (!mThread.joinable()) return;
        mSystem.GetIoSystem().GetRunner().Stop();
        mThread.join();
    }
    // Waits for a daemon told to stop some other way (over MQTT).
    void Join() {
        if (mThread.joinable()) mThread.join();
    }

private:
    System_Kv4& mSystem;
    std::thread mThread;
};

TEST(MorvanePlc, RunsAgainstARealBroker) {
    ARVEX_REQUIRE_BROKER(portNumber, "ARVEX_TEST_MQTT_PORT");
    const std::string portText = std::to_string(portNumber);
    const char* port = portText.c_str();
    Broker broker{port};
    const std::string state = "kv4/runners/kv4/currentState";
    const std::string stop = "kv4/runners/kv4/stopRequested";

    // A retained stop request of an earlier run does not stop a new run: the
    // daemon runs until the termination signal (timeout's status 124), which
    // stops it cleanly and clears its topics.
    broker.Pub(stop, "true");
    EXPECT_EQ(broker.RunDaemon("TERM", 6), 124);
    EXPECT_EQ(broker.Sub(state, 1, 1), "");
    EXPECT_EQ(broker.Sub(stop, 1, 1), "");

    // Killed without a disconnect: the broker publishes the will. The daemon
    // gets a few seconds to connect even on a loaded machine.
    broker.RunDaemon("KILL", 6);
    EXPECT_EQ(broker.Sub(state, 1, 5), "DISCONNECTED\n");
    broker.Clear(state);

    System_Kv4::Options options;
    options.simulate = true;
    options.broker = broker.url();
    options.clientId = "plc-inproc-" + broker.port;

    // In-process, the first walk against requests. The machines have settled
    // before the daemon connects, so it still has its own requested states to
    // publish in the first walk. A door request left on the broker by an
    // earlier run must not open the door; a request that a peer publishes as
    // soon as the daemon shows it is connected must stand.
    {
        const std::string door = "kv4/logic/operatorDoor/";
        const std::string marker = "kv4/hardware/A3959@doorOpenClose/_currentState";
        broker.Clear(marker);
        broker.Clear("kv4/logic/vacuum/_currentState");
        broker.Pub(door + "_requestedState", "OPEN");

        System_Kv4 system(options);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 5; ++i) system.GetIoSystem().GetRunner().ExecuteStates();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(system.GetOperatorDoor().IsCurrentStateIs("OFF"));
        ASSERT_TRUE(system.GetVacuum().IsCurrentStateIs("OFF"));
        StateTrail trail;

        // The peer: the daemon's first publication, and the vacuum's request.
        DataGroup root("kv4"), hardware("hardware"), driver("A3959@doorOpenClose"), logic("logic"), vacuum("vacuum");
        DataValueString first("_currentState", "");
        DataValueString request("_requestedState", "");
        first.SetNotMaster();
        first.ListenToRemoteChanges(true);
        request.SetNotMaster();
        root.AddGroup(&hardware);
        hardware.AddGroup(&driver);
        driver.AddValue(first);
        root.AddGroup(&logic);
        logic.AddGroup(&vacuum);
        vacuum.AddValue(request);
        MqttClient peer(broker.url(), "plc-peer-" + broker.port, &root, 5);
        peer.Start();

        DaemonThread run(system);
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !first.Get().empty(); }, 15000));
        request.Set("ON");
        EXPECT_TRUE(broker.WaitFor(state, "RUNNING"));  // the group walked last
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return system.GetVacuum().IsCurrentStateIs("ON"); }, 10000));
        EXPECT_EQ(broker.Sub("kv4/logic/vacuum/_requestedState"), "ON\n");
        EXPECT_EQ(broker.Sub(door + "_requestedState"), "OFF\n");
        EXPECT_EQ(trail.Of("operatorDoor"), "");
        peer.Stop();
        run.Stop();
    }

    // In-process: runner values, an invalid request and a stop over MQTT.
    {
        System_Kv4 system(options);
        DaemonThread run(system);
        EXPECT_TRUE(broker.WaitFor(state, "RUNNING"));

        // Every topic of the tree is on the broker, and nothing else under kv4
        // (the names of the golden tree snapshot). An empty retained payload
        // removes a topic from the broker, so values that start empty are
        // not there; nor is the application's heartbeat, which is never
        // retained.
        std::set<std::string> all, expected;
        {
            std::ifstream golden(std::string(ARVEX_TEST_DATA) + "/topic_tree.txt");
            for (std::string line; std::getline(golden, line);) {
                const std::string topic = line.substr(0, line.find(' '));
                all.insert(topic);
                if (line.back() != ' ' && topic != "kv4/application/heartbeat") expected.insert(topic);
            }
        }
        std::set<std::string> published;
        {
            const std::string out = NCommandRunner::Instance()
                                        .Run({"mosquitto_sub", "-h", "127.0.0.1", "-p", broker.port, "-t", "kv4/#",
                                              "-v", "-C", std::to_string(all.size()), "-W", "5"})
                                        .mOutput;
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);) published.insert(line.substr(0, line.find(' ')));
        }
        EXPECT_TRUE(std::includes(all.begin(), all.end(), published.begin(), published.end()));
        std::vector<std::string> missing;
        std::set_difference(expected.begin(), expected.end(), published.begin(), published.end(),
                            std::back_inserter(missing));
        EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << (missing.empty() ? "" : missing[0]);
        EXPECT_EQ(broker.Sub("kv4/runners/kv4/Version"), "1.4.0.0\n");
        EXPECT_EQ(broker.Sub("kv4/runners/kv4/SemVersion"), "1.4.0-0\n");
        EXPECT_EQ(broker.Sub("kv4/runners/kv4/loopTimeMs"), "10\n");
        const std::string chip = "kv4/hardware/i2cBus/kv4/PCA9557@0x19/";
        EXPECT_TRUE(broker.WaitFor(chip + "_currentState", "READY"));
        broker.Pub(chip + "_requestedState", "OPEN");
        EXPECT_TRUE(broker.WaitFor(chip + "_currentState", "ERROR"));
        EXPECT_TRUE(broker.WaitFor(chip + "_lastError", "Allowed requested states are: READY STOP"));
        broker.Pub(chip + "_requestedState", "READY");
        EXPECT_TRUE(broker.WaitFor(chip + "_currentState", "READY"));

        // Logic objects answer their requests over the broker. A state and the
        // values that go with it are published one after the other in a loop,
        // so a reader waits for each of them.
        const std::string door = "kv4/logic/operatorDoor/";
        EXPECT_TRUE(broker.WaitFor(door + "_currentState", "OFF"));
        broker.Pub(door + "_requestedState", "OPEN");
        EXPECT_TRUE(broker.WaitFor(door + "_currentState", "OPEN"));
        EXPECT_TRUE(broker.WaitFor(door + "doorOpenSensor", "true"));
        broker.Pub("kv4/logic/vacuum/_requestedState", "ON");
        EXPECT_TRUE(broker.WaitFor("kv4/logic/vacuum/_currentState", "ON"));
        broker.Pub("kv4/logic/safety/_requestedState", "ALL_ON");
        EXPECT_TRUE(broker.WaitFor("kv4/logic/safety/_currentState", "ALL_ON"));
        broker.Pub(door + "_requestedState", "AJAR");
        EXPECT_TRUE(broker.WaitFor(door + "_currentState", "ERROR"));
        EXPECT_TRUE(broker.WaitFor(door + "_lastError", "Allowed requested states are: READY OPEN CLOSE OFF STOP"));

        broker.Pub(stop, "true");
        run.Join();
    }
    EXPECT_EQ(broker.Sub(state, 1, 1), "");
}

}  // namespace

namespace {

// The edger application's stand-in: a process with the application's link
// (the data tree's MQTT client, its will and is-connected message on the
// application's state topic), killed with SIGKILL as a crashing application
// would be.
class ApplicationStandIn {
public:
    // With aHeartbeat its link also sends the application's heartbeat.
    ApplicationStandIn(const Broker& aBroker, const std::string& aPidFile, bool aHeartbeat = false)
        : mPidFile(aPidFile) {
        std::remove(mPidFile.c_str());
        mThread = std::thread([this, port = aBroker.port, aHeartbeat] {
            std::vector<std::string> argv{"/bin/sh", "-c", "echo $$ > " + mPidFile + "; exec \"$0\" \"$@\"",
                                          ARVEX_DATA_TESTPEER, port, "edgerStandIn", "kv4/application/currentState"};
            if (aHeartbeat) argv.push_back("kv4/application/heartbeat");
            NUtils::NSystemCommandRunner().Run(argv);
        });
    }
    ~ApplicationStandIn() { Kill(); }
    void Kill() {
        if (!mThread.joinable()) return;
        Signal(SIGCONT);
        Signal(SIGKILL);
        mThread.join();
    }
    void Signal(int aSignal) {
        int pid = 0;
        ArvexTest::WaitUntil([&] { return (std::ifstream(mPidFile) >> pid) && pid > 0; }, 10000);
        if (pid > 0) ::kill(pid, aSignal);
    }

private:
    std::string mPidFile;
    std::thread mThread;
};

TEST(MorvanePlc, SwitchesItsOutputsOffWhileTheApplicationIsGone) {
    ARVEX_REQUIRE_BROKER(portNumber, "ARVEX_TEST_MQTT_PORT");
    Broker broker{std::to_string(portNumber)};
    const std::string application = "kv4/application/currentState";
    const std::string watch = "kv4/logic/applicationWatch/";
    broker.Clear(application);
    System_Kv4::Options options;
    options.simulate = true;
    options.broker = broker.url();
    options.clientId = "plc-watch-" + broker.port;
    System_Kv4 system(options);
    DaemonThread run(system);
    ASSERT_TRUE(broker.WaitFor("kv4/runners/kv4/currentState", "RUNNING"));
    TempFolder folder;
    const std::string pidFile = (folder.Path() / "edger-stand-in.pid").string();

    // The application is there, beating (one that sends no heartbeat is
    // gone 2 s after it connected), and has the daemon drive its outputs.
    auto application1 = std::make_unique<ApplicationStandIn>(broker, pidFile, true);
    ASSERT_TRUE(broker.WaitFor(application, "CONNECTED", 40));
    const std::vector<std::pair<std::string, std::string>> driven = {
        {"safety", "ALL_ON"}, {"vacuum", "ON"}, {"waterSponge", "ON"}, {"drill-spindle", "ON"}, {"operatorDoor", "OPEN"}};
    for (const auto& [machine, state] : driven) {
        broker.Pub("kv4/logic/" + machine + "/_requestedState", state);
        EXPECT_TRUE(broker.WaitFor("kv4/logic/" + machine + "/_currentState", state, 40)) << machine;
    }
    EXPECT_EQ(broker.Sub(watch + "_currentState"), "WATCHING\n") << [&] {
        // Whether the stand-in really fell silent, on the watch's own times.
        const auto silence = system.GetApplicationWatch().GetLastSilence();
        if (!silence) return std::string("no silence timed");
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        return "silent from its last sign to the pass that found it gone: " +
               std::to_string(duration_cast<milliseconds>(silence->mGone - silence->mLastSign).count()) +
               " ms, last pass that found it there " +
               std::to_string(duration_cast<milliseconds>(silence->mGone - silence->mLastThere).count()) +
               " ms before";
    }();

    // It dies: the broker publishes its will, and the daemon switches off
    // what it drives and says so.
    application1->Kill();
    EXPECT_EQ(broker.Sub(application, 1, 5), "DISCONNECTED\n");
    EXPECT_TRUE(broker.WaitFor(watch + "_currentState", "APPLICATION_GONE"));
    EXPECT_TRUE(broker.WaitFor(watch + "_lastError", "The edger application is gone: outputs switched off"));
    const std::vector<std::pair<std::string, std::string>> off = {
        {"safety", "LOGIC_ONLY"}, {"vacuum", "OFF"}, {"waterSponge", "OFF"}, {"drill-spindle", "OFF"}, {"operatorDoor", "OFF"}};
    for (const auto& [machine, state] : off)
        EXPECT_TRUE(broker.WaitFor("kv4/logic/" + machine + "/_currentState", state, 40)) << machine;
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return system.GetVacuum().IsCurrentStateIs("OFF"); }, 10000));

    // Nobody is there to stop it: a request is refused.
    broker.Pub("kv4/logic/vacuum/_requestedState", "ON");
    EXPECT_TRUE(broker.WaitFor("kv4/logic/vacuum/_requestedState", "OFF"));
    EXPECT_TRUE(system.GetVacuum().IsCurrentStateIs("OFF"));

    // Back: requests are taken again.
    ApplicationStandIn application2(broker, pidFile, true);
    ASSERT_TRUE(broker.WaitFor(application, "CONNECTED", 40));
    EXPECT_TRUE(broker.WaitFor(watch + "_currentState", "WATCHING"));
    broker.Pub("kv4/logic/vacuum/_requestedState", "ON");
    EXPECT_TRUE(broker.WaitFor("kv4/logic/vacuum/_currentState", "ON", 40));

    application2.Kill();
    run.Stop();
    broker.Clear(application);
}

// The daemon in-process, in simulation, on the broker (run it with a
// DaemonThread).
std::unique_ptr<System_Kv4> MakeDaemon(const Broker& aBroker) {
    System_Kv4::Options options;
    options.simulate = true;
    options.broker = aBroker.url();
    options.clientId = "plc-watch-" + aBroker.port;
    return std::make_unique<System_Kv4>(options);
}

// True once the watch has taken the application for there for 3 s on end
// (within 15 s).
bool HeardSteadily(const ApplicationWatch& aWatch) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < limit) {
        if (aWatch.IsApplicationGone())
            since = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - since >= std::chrono::seconds(3))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The times the watch went by when it took the silent application for gone
// (its own clock): at the first pass more than 2 s after the application's
// last sign of life: no pass after the time-out found it there, the first
// such pass took it for gone (the runner's pass comes every 10 ms). The
// watch's own times judge it, not this test's wall clock, and not how late
// a loaded machine ran the passes.
void ExpectGoneTwoSecondsAfterTheLastSign(const ApplicationWatch& aWatch) {
    const auto timing = aWatch.GetLastSilence();
    ASSERT_TRUE(timing.has_value()) << "not taken for gone by its silence";
    using std::chrono::milliseconds;
    const auto ms = [&](auto aSince) {
        return std::chrono::duration_cast<std::chrono::microseconds>(aSince - timing->mLastSign).count() / 1000.0;
    };
    std::printf("[ measured ] gone %.1f ms after the last sign of life (last pass there at %.1f ms)\n",
                ms(timing->mGone), ms(timing->mLastThere));
    EXPECT_GT(timing->mGone - timing->mLastSign, milliseconds(ApplicationWatch::HEARTBEAT_TIMEOUT_MS))
        << "gone before its time-out";
    EXPECT_LE(timing->mLastThere - timing->mLastSign, milliseconds(ApplicationWatch::HEARTBEAT_TIMEOUT_MS))
        << "a pass after the time-out found it there";
}

// The application stops (a hang, SIGSTOP): the daemon times it and takes it
// for gone 2 s after its last heartbeat, however long the broker takes to
// cut its connection (its will comes 2 to 6 s later); once it beats again,
// requests are taken. An application that connects and sends no heartbeat
// (as one stopped before its first) is taken for gone 2 s after it
// connected.
TEST(MorvanePlc, TakesAStoppedApplicationForGoneTwoSecondsAfterItsLastHeartbeat) {
    ARVEX_REQUIRE_BROKER(portNumber, "ARVEX_TEST_MQTT_PORT");
    Broker broker{std::to_string(portNumber)};
    const std::string application = "kv4/application/currentState";
    broker.Clear(application);
    auto system = MakeDaemon(broker);
    DaemonThread run(*system);
    ApplicationWatch& watch = system->GetApplicationWatch();
    ASSERT_TRUE(broker.WaitFor("kv4/runners/kv4/currentState", "RUNNING"));
    TempFolder folder;
    {
        ApplicationStandIn standIn(broker, (folder.Path() / "edger-stand-in.pid").string(), true);
        ASSERT_TRUE(broker.WaitFor(application, "CONNECTED", 40));
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return watch.IsCurrentStateIs(ApplicationWatch::STATE_WATCHING); }, 5000));

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("stop " + std::to_string(round + 1));
            broker.Pub("kv4/logic/vacuum/_requestedState", "ON");
            ASSERT_TRUE(ArvexTest::WaitUntil([&] { return system->GetVacuum().IsCurrentStateIs("ON"); }, 10000));
            const auto before = watch.GetLastSilence();
            standIn.Signal(SIGSTOP);
            ASSERT_TRUE(ArvexTest::WaitUntil([&] { return watch.IsApplicationGone(); }, 8000));
            EXPECT_EQ(watch.GetLastError(), "No heartbeat from the edger application: outputs switched off");
            ASSERT_TRUE(watch.GetLastSilence().has_value());
            if (before) {
                EXPECT_GT(watch.GetLastSilence()->mGone, before->mGone) << "not timed anew";
            }
            ExpectGoneTwoSecondsAfterTheLastSign(watch);
            EXPECT_TRUE(ArvexTest::WaitUntil([&] { return system->GetVacuum().IsCurrentStateIs("OFF"); }, 10000));

            standIn.Signal(SIGCONT);
            // The resumed stand-in may find its link dropped meanwhile and connect
            // again, its will told by the broker in between: the daemon takes it
            // for gone once more for that moment. Requests go once it is steadily there.
            EXPECT_TRUE(HeardSteadily(watch));
        }
        broker.Pub("kv4/logic/vacuum/_requestedState", "ON");
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return system->GetVacuum().IsCurrentStateIs("ON"); }, 10000));
        standIn.Kill();
    }

    // Connected, never a heartbeat (as an application stopped before its
    // first): gone 2 s after it was seen connected, long before the broker
    // would tell its will (it never does: the stand-in stays connected).
    ASSERT_TRUE(broker.WaitFor(application, "DISCONNECTED", 40));
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] { return watch.GetLastError() == "The edger application is gone: outputs switched off"; }, 5000));
    const auto before = watch.GetLastSilence();
    const auto starting = std::chrono::steady_clock::now();
    ApplicationStandIn silent(broker, (folder.Path() / "silent-stand-in.pid").string(), false);
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] {
            const auto now = watch.GetLastSilence();
            return now && (!before || now->mGone > before->mGone);
        },
        10000))
        << "a connected application that sends no heartbeat was not timed";
    EXPECT_TRUE(watch.IsApplicationGone());
    EXPECT_EQ(watch.GetLastError(), "No heartbeat from the edger application: outputs switched off");
    EXPECT_EQ(broker.Sub(application, 1, 1), "CONNECTED\n");
    // Timed from its connection, not from an earlier application's heartbeat.
    EXPECT_GT(watch.GetLastSilence()->mLastSign, starting) << "timed from before it connected";
    ExpectGoneTwoSecondsAfterTheLastSign(watch);
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return system->GetVacuum().IsCurrentStateIs("OFF"); }, 10000));
    silent.Kill();
    run.Stop();
    broker.Clear(application);
}

// A broker of the test's own, stopped and started again on its port.
class PrivateMosquitto {
public:
    PrivateMosquitto() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            mPort = ntohs(addr.sin_port);
        if (fd >= 0) ::close(fd);
        std::ofstream(mFolder.Path() / "mosquitto.conf")
            << "listener " << mPort << " 127.0.0.1\nallow_anonymous true\npersistence false\n";
    }
    ~PrivateMosquitto() { Stop(); }
    std::string Port() const { return std::to_string(mPort); }
    bool Start() {
        const std::string pidFile = (mFolder.Path() / "mosquitto.pid").string();
        std::remove(pidFile.c_str());
        mThread = std::thread([this, pidFile] {
            NUtils::NSystemCommandRunner().Run({"/bin/sh", "-c", "echo $$ > " + pidFile + "; exec \"$0\" \"$@\"",
                                                "/usr/sbin/mosquitto", "-c",
                                                (mFolder.Path() / "mosquitto.conf").string()});
        });
        // Guards against a broker that never comes up: a loaded host has held
        // up a new process's start for more than a minute.
        if (!ArvexTest::WaitUntil([&] { return (std::ifstream(pidFile) >> mPid) && mPid > 0; }, 180000)) return false;
        return ArvexTest::WaitUntil([&] { return Accepts(); }, 180000);
    }
    void Stop() {
        if (!mThread.joinable()) return;
        if (mPid > 0) ::kill(mPid, SIGTERM);
        mThread.join();
        mPid = 0;
    }

private:
    bool Accepts() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(mPort));
        const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    }

    TempFolder mFolder;
    int mPort = 0;
    int mPid = 0;
    std::thread mThread;
};

// The daemon loses the broker: nobody could stop what it drives, so its
// outputs go to their safe state at once; back on the broker, it takes
// requests again once the application is heard, and switches nothing on by
// itself.
TEST(MorvanePlc, SwitchesItsOutputsOffWhileItHasLostTheBroker) {
    ARVEX_REQUIRE_BROKER(sharedPort, "ARVEX_TEST_MQTT_PORT");
    (void)sharedPort;
    PrivateMosquitto mosquitto;
    ASSERT_TRUE(mosquitto.Start());
    Broker broker{mosquitto.Port()};
    auto system = MakeDaemon(broker);
    DaemonThread run(*system);
    ApplicationWatch& watch = system->GetApplicationWatch();
    ASSERT_TRUE(broker.WaitFor("kv4/runners/kv4/currentState", "RUNNING"));
    TempFolder folder;
    ApplicationStandIn standIn(broker, (folder.Path() / "edger-stand-in.pid").string(), true);
    ASSERT_TRUE(broker.WaitFor("kv4/application/currentState", "CONNECTED", 40));
    broker.Pub("kv4/logic/vacuum/_requestedState", "ON");
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return system->GetVacuum().IsCurrentStateIs("ON"); }, 10000));

    mosquitto.Stop();
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return system->GetVacuum().IsCurrentStateIs("OFF"); }, 5000))
        << "the vacuum stayed on without the broker";
    EXPECT_TRUE(watch.IsApplicationGone());
    // A broker that stops may still hand out the application's will before
    // the daemon's own connection breaks: the watch says the application is
    // gone first, then that the link is lost.
    EXPECT_TRUE(ArvexTest::WaitUntil(
        [&] { return watch.GetLastError() == "The link to the broker is lost: outputs switched off"; }, 10000))
        << watch.GetLastError();
    std::this_thread::sleep_for(std::chrono::seconds(2));

    ASSERT_TRUE(mosquitto.Start());
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !watch.IsApplicationGone(); }, 20000));
    EXPECT_TRUE(system->GetVacuum().IsCurrentStateIs("OFF"));
    // A request is made once the daemon shows it is connected again, as the
    // application makes it: what a peer left on the broker before the daemon
    // had subscribed again is rightly no request.
    ASSERT_TRUE(broker.WaitFor("kv4/runners/kv4/currentState", "RUNNING"));
    broker.Pub("kv4/logic/vacuum/_requestedState", "ON");
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return system->GetVacuum().IsCurrentStateIs("ON"); }, 10000))
        << "requested " << system->GetVacuum().GetRequestedState() << ", watch: " << watch.GetLastError();
    standIn.Kill();
    run.Stop();
}

// The application's goodbye and a heartbeat reach the watch over a real
// link between two of its passes (the test runs the passes): the one that
// arrived last decides. A heartbeat, then the goodbye: gone at once. The
// will, then a heartbeat (a will told late): still there.
TEST(MorvanePlc, AGoodbyeAndAHeartbeatBetweenTwoPassesCountInTheirOrderOfArrival) {
    ARVEX_REQUIRE_BROKER(sharedPort, "ARVEX_TEST_MQTT_PORT");
    (void)sharedPort;
    PrivateMosquitto mosquitto;
    ASSERT_TRUE(mosquitto.Start());
    Broker broker{mosquitto.Port()};
    const std::string stateTopic = "kv4/application/currentState";
    const std::string beatTopic = "kv4/application/heartbeat";
    for (const bool beatFirst : {true, false}) {
        SCOPED_TRACE(beatFirst ? "a heartbeat, then the goodbye" : "the will, then a heartbeat");
        broker.Clear(stateTopic);
        auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        ApplicationWatch watch{[&now] { return now; }};
        const auto pass = [&] {
            now += std::chrono::milliseconds(10);
            RunPass({&watch});
        };
        DataGroup& application = watch.GetApplicationGroup();
        auto* state = dynamic_cast<DataValueString*>(application.GetValue(ApplicationWatch::APPLICATION_STATE));
        DataValue* beat = application.GetValue(ApplicationWatch::APPLICATION_HEARTBEAT);
        ASSERT_NE(state, nullptr);
        ASSERT_NE(beat, nullptr);
        DataGroup root{"kv4"};
        root.AddGroup(&application);
        MqttClient link(broker.url(), "plc-order-" + broker.port, &root, 50);
        link.Start();

        // The application is there and beating (once both subscriptions stand).
        broker.Pub(stateTopic, ApplicationWatch::CONNECTED);
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return state->EqualTo(ApplicationWatch::CONNECTED); }, 10000));
        int beats = 0;
        ASSERT_TRUE(ArvexTest::WaitUntil(
            [&] {
                broker.Send(beatTopic, std::to_string(++beats));
                return ArvexTest::WaitUntil([&] { return beat->HasChangeRemotely(); }, 250);
            },
            10000));
        pass();
        ASSERT_FALSE(watch.IsApplicationGone());

        // Both published before the next pass, in the case's order.
        const std::string lastBeat = std::to_string(++beats);
        if (beatFirst) {
            broker.Send(beatTopic, lastBeat);
            broker.Pub(stateTopic, ApplicationWatch::DISCONNECTED);
        } else {
            broker.Pub(stateTopic, ApplicationWatch::DISCONNECTED);
            broker.Send(beatTopic, lastBeat);
        }
        ASSERT_TRUE(ArvexTest::WaitUntil(
            [&] {
                return state->HasChangeRemotely() && state->EqualTo(ApplicationWatch::DISCONNECTED) &&
                       beat->SerializeForRemote() == lastBeat;
            },
            10000));
        pass();
        EXPECT_EQ(watch.IsApplicationGone(), beatFirst);
        if (beatFirst) {
            EXPECT_EQ(watch.GetLastError(), "The edger application is gone: outputs switched off");
        }
        link.Stop();
    }
    broker.Clear(stateTopic);
}

TEST(MorvanePlc, ListsItsOptionsAndRefusesUnknownOnes) {
    auto help = NUtils::NCommandRunner::Instance().Run({MORVANE_PLC_PROGRAM, "--help"});
    EXPECT_EQ(help.mExitCode, 0);
    for (const char* option : {"--sim", "--broker URL", "--client-id ID", "--stderr", "--help"})
        EXPECT_NE(help.mOutput.find(option), std::string::npos) << option;
    EXPECT_EQ(NUtils::NCommandRunner::Instance().Run({MORVANE_PLC_PROGRAM, "--simulate"}).mExitCode, 2);
    EXPECT_EQ(NUtils::NCommandRunner::Instance().Run({MORVANE_PLC_PROGRAM, "--broker"}).mExitCode, 2);
}

}  // namespace
