// The hardware drill against a private broker and scripted daemon objects:
// requests go out on the drill's topics (again when equal to the last),
// commands complete on the daemon's answer to them and not on a state it
// held before, the separate mode completes on the slide's sensor and the
// motor's "ON", and the slide currents go out when they change.

#include "DrillTestSupport.h"

#include "../io/IoTestSupport.h"
#include "machine/drill/NAuxSpindle_RevA.h"
#include "machine/part/NPartCommand.h"

#include <chrono>
#include <thread>

using ArvexTest::WaitUntil;
using DrillTest::DrillMachine;
using DrillTest::KeyChain;
using NUtils::NWException;

namespace {

// The broker tests run as a suite of their own.
class DrillOnDaemon : public DrillMachine {
};

TEST_F(DrillOnDaemon, CombinedHardwareCommandsCompleteOnTheDaemonsAnswer)
{
    IO_TEST_BROKER(broker);
    IoTest::ScriptedDaemon peer(broker, "drill", "RETRACTED");
    ASSERT_TRUE(peer.Start());
    peer.Answer("EXTENDED", "EXTENDED");
    peer.Answer("RETRACTED", "RETRACTED");
    peer.Answer("READY", "OFF");
    NAuxSpindle_RevA drill(mSystem.get(), Group(), false);
    IoTest::EdgerLink link(broker);
    link.AddPart(drill);
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return drill.GetLink().IsState("RETRACTED"); }, 5000));

    drill.mCommandEngage->Do(true);
    EXPECT_TRUE(drill.mIsEngaged.GetValue());
    EXPECT_TRUE(drill.mIsOn.GetValue());
    // Park completes on the combined state (this object has no sensors).
    drill.mCommandPark->Do(true);
    EXPECT_FALSE(drill.mIsEngaged.GetValue());
    drill.mCommandTurnOn->Do(true);
    EXPECT_TRUE(drill.mIsOn.GetValue());
    // The daemon restarted and stands retracted again: the same request goes out again.
    peer.SetState("RETRACTED");
    ASSERT_TRUE(WaitUntil([&] { return !drill.mIsOn.GetValue(); }, 10000));
    drill.mCommandTurnOn->Do(true);
    EXPECT_TRUE(drill.mIsOn.GetValue());
    drill.mCommandTurnOff->Do(true);
    EXPECT_FALSE(drill.mIsOn.GetValue());

    // An error is reset with "READY" and the reset completes once the drill stands off.
    peer.SetState("ERROR");
    ASSERT_TRUE(WaitUntil([&] { return drill.GetLink().IsState("ERROR"); }, 10000));
    drill.mCommandReset->Do(true);
    EXPECT_EQ(drill.mCurrentState.GetValue(), "OFF");

    ASSERT_TRUE(peer.WaitFor("_requestedState", "READY"));
    EXPECT_EQ(peer.Requests(), (std::vector<std::string>{"EXTENDED", "RETRACTED", "EXTENDED", "EXTENDED",
                                                         "RETRACTED", "READY"}));
}

TEST_F(DrillOnDaemon, ARequestCompletesOnlyOnAStateReportedAfterIt)
{
    IO_TEST_BROKER(broker);
    IoTest::ScriptedDaemon peer(broker, "drill", "RETRACTED");
    ASSERT_TRUE(peer.Start());
    NAuxSpindle_RevA drill(mSystem.get(), Group(), false);
    // The part's own initial "OFF" is not the daemon's word: nothing is done yet.
    EXPECT_FALSE(drill.mCommandTurnOff->IsDone());
    EXPECT_FALSE(drill.mCommandPark->IsDone());
    IoTest::EdgerLink link(broker);
    link.AddPart(drill);
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return drill.GetLink().IsState("RETRACTED"); }, 5000));
    // The link hears of the state first and the commands after it, on the
    // link's thread: the done flag follows a moment later.
    EXPECT_TRUE(WaitUntil([&] { return drill.mCommandTurnOff->IsDone(); }, 5000));

    // The daemon does not answer: the engage waits, and says why.
    std::thread engage([&] { drill.mCommandEngage->Do(true); });
    ASSERT_TRUE(peer.WaitFor("_requestedState", "EXTENDED"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(drill.mCommandEngage->IsDone());
    try {
        drill.mCommandEngage->CheckIsDone();
        FAIL() << "done without an answer";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"ERR_NOT_ON", "IO_DAEMON_NO_ANSWER"}));
    }
    // Its answer completes it.
    peer.SetState("EXTENDED");
    engage.join();
    EXPECT_TRUE(drill.mIsEngaged.GetValue());

    // An answer of "ERROR" fails the park's goal; the park is stopped.
    peer.Answer("RETRACTED", "ERROR");
    std::thread park([&] {
        try {
            drill.mCommandPark->Do(true);
        } catch (const NWException&) {
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return drill.GetLink().IsState("ERROR"); }, 10000));
    EXPECT_FALSE(drill.mIsEngaged.GetValue());
    EXPECT_FALSE(drill.mCommandPark->IsDone()) << "an error is no parked drill";
    drill.mCommandPark->Stop(nullptr);
    park.join();
}

TEST_F(DrillOnDaemon, SeparateHardwareCommandsFollowTheSensorsAndTheMotorState)
{
    IO_TEST_BROKER(broker);
    IoTest::ScriptedDaemon position(broker, "drill-position", "RETRACTED");
    IoTest::ScriptedDaemon spindle(broker, "drill-spindle", "OFF");
    ASSERT_TRUE(position.Start());
    ASSERT_TRUE(spindle.Start());
    position.Publish("DrillRetractedSensor", "true");
    position.Publish("DrillExtendedSensor", "false");
    spindle.Answer("ON", "ON");
    spindle.Answer("OFF", "OFF");
    NAuxSpindle_RevA drill(mSystem.get(), Group(), true);
    IoTest::EdgerLink link(broker);
    link.AddPart(drill.GetPositionGroup());
    link.AddPart(drill.GetSpindleGroup());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return drill.mIsRetracted.GetValue() && drill.GetSpindleLink().IsState("OFF"); },
                          5000));

    // Engage: the request (after the slide currents) goes out; done on the extended sensor.
    std::thread engage([&] { drill.mCommandEngage->Do(true); });
    ASSERT_TRUE(position.WaitFor("_requestedState", "EXTENDED"));
    position.SetState("EXTENDING_STRONG");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(drill.mCommandEngage->IsDone()) << "the sensor is still off";
    position.Publish("DrillRetractedSensor", "false");
    position.Publish("DrillExtendedSensor", "true");
    engage.join();
    EXPECT_TRUE(drill.mIsEngaged.GetValue());
    EXPECT_EQ(position.Received("extendWeakCurrentPercent"), (std::vector<std::string>{"60.000000"}));

    drill.mCommandTurnOn->Do(true);
    EXPECT_TRUE(drill.mIsOn.GetValue());
    drill.mCommandTurnOff->Do(true);
    EXPECT_FALSE(drill.mIsOn.GetValue());

    // A changed current goes out by itself.
    drill.mExtendWeak.SetValue(70.0);
    EXPECT_TRUE(position.WaitFor("extendWeakCurrentPercent", "70.000000"));

    // Reset: both objects are asked for "OFF".
    position.Answer("OFF", "OFF");
    drill.mCommandReset->Do(true);
    EXPECT_EQ(drill.mPositionRequestedState.GetValue(), "OFF");
    EXPECT_EQ(drill.mSpindleRequestedState.GetValue(), "OFF");
    EXPECT_TRUE(position.WaitFor("_requestedState", "OFF"));
    // The motor's "OFF" goes out again although it was the last request.
    EXPECT_TRUE(spindle.WaitFor("_requestedState", "OFF", 2));
    EXPECT_EQ(spindle.Requests(), (std::vector<std::string>{"ON", "OFF", "OFF"}));
}

} // namespace
