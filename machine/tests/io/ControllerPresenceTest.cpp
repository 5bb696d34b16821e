// One machine has one controller: before its link connects, the edger
// application asks the broker whether another one answers there, on a
// client of its own that leaves everything as it found it.
#include "IoTestSupport.h"

#include "data/DataGroup.h"
#include "data/sync/mqtt/MqttClient.h"
#include "machine/io/common/NControllerPresence.h"
#include "machine/tests/MachineTestSupport.h"
#include "nutils/text/NWException.h"
#include "nutils/system/NCommandRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using ArvexTest::WaitUntil;
using MachineTestSupport::MsSince;
using Clock = std::chrono::steady_clock;

namespace {

// The running application's link, as the machine sets it up.
struct RunningApplication {
    explicit RunningApplication(const IoTest::Mosquitto& broker, bool heartbeat = true)
        : link(broker.Address(), "mrv-io", &root, 100)
    {
        link.SetLastWill("kv4/application/currentState", "DISCONNECTED");
        link.SetIsConnectedMessage("kv4/application/currentState", "CONNECTED");
        link.SetStopMessage("kv4/application/currentState", "DISCONNECTED");
        if (heartbeat)
            link.SetHeartbeat("kv4/application/heartbeat", 250);
        link.SetConnectionHandler([this](bool up) {
            if (up)
                ++connections;
        });
    }
    DataGroup root{"kv4"};
    MqttClient link;
    std::atomic<int> connections{0};
};

std::string RetainedOn(const IoTest::Mosquitto& broker, const std::string& topic)
{
    return NUtils::NCommandRunner::Instance()
        .Run({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()), "-t", topic, "-C", "1", "-W",
              "1"})
        .mOutput;
}

TEST(ControllerPresence, AnotherApplicationAnsweringOnTheBrokerIsFoundAndLeftAlone)
{
    IO_TEST_BROKER(broker);
    // Nobody there: the answer comes within the time a retained state takes.
    auto start = Clock::now();
    EXPECT_FALSE(NControllerPresence::AnotherIsRunning(broker.Address()));
    EXPECT_LT(MsSince(start), 2000);

    RunningApplication first(broker);
    first.link.Start();
    ASSERT_TRUE(WaitUntil([&] { return first.link.IsConnected(); }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return RetainedOn(broker, "kv4/application/currentState") == "CONNECTED\n"; }, 5000));

    EXPECT_TRUE(NControllerPresence::AnotherIsRunning(broker.Address()));
    try {
        NControllerPresence::CheckNoOther(broker.Address());
        ADD_FAILURE() << "a second controller was let start";
    } catch (const NUtils::NWException& e) {
        EXPECT_NE(std::string(e.GetText().GetUTF8()).find("Another edger application already controls the I/O daemon on the "
                                             "broker " + broker.Address()),
                  std::string::npos)
            << e.ToString();
    }
    // The first kept its one connection and its state on the broker.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(first.link.IsConnected());
    EXPECT_EQ(first.connections.load(), 1);
    EXPECT_EQ(RetainedOn(broker, "kv4/application/currentState"), "CONNECTED\n");

    // It ends: the next start goes ahead.
    first.link.Stop();
    ASSERT_EQ(RetainedOn(broker, "kv4/application/currentState"), "DISCONNECTED\n");
    EXPECT_FALSE(NControllerPresence::AnotherIsRunning(broker.Address()));
    EXPECT_NO_THROW(NControllerPresence::CheckNoOther(broker.Address()));
}

// A "CONNECTED" left without a heartbeat (an application gone while the
// broker did not publish its will) is no controller.
TEST(ControllerPresence, AStateLeftWithoutAHeartbeatIsNoController)
{
    IO_TEST_BROKER(broker);
    NUtils::NCommandRunner::Instance().Run({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()),
                                            "-q", "1", "-r", "-t", "kv4/application/currentState", "-m",
                                            "CONNECTED"});
    const auto start = Clock::now();
    EXPECT_FALSE(NControllerPresence::AnotherIsRunning(broker.Address()));
    EXPECT_LT(MsSince(start), 4000);
}

} // namespace
