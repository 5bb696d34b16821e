/*
 * Checks the digital and analog points on their own, with null given in place of an owner. A point
 * has a logical side and a hardware side, and the direction and the reverse flag decide which is
 * computed from the other and when. The analog input is driven through its sample modes, and a
 * converter placed over it exchanges edits between raw counts and a scaled unit when SyncData
 * runs.
 */
#include "plc/src/io/AnalogInput.h"
#include "plc/src/io/AnalogOutput.h"
#include "plc/src/io/DigitalIO.h"

#include <gtest/gtest.h>

namespace {

TEST(DigitalIO, ReverseMapsLogicalAndHardwareByDirection) {
    DigitalIO out("dio[3]", nullptr);
    out.SetDirection(OUTPUT);
    out.SetReverse(true);
    out.Set(true);
    EXPECT_TRUE(out.Get());
    EXPECT_FALSE(out.Hardware_GetState());
    // The logical true is kept, and the hardware side of an output is recomputed from it as soon
    // as the flag changes.
    out.SetReverse(false);
    EXPECT_TRUE(out.Hardware_GetState());
    out.Hardware_SetState(false);  // ignored for an output
    EXPECT_TRUE(out.Hardware_GetState());

    DigitalIO in("dio[4]", nullptr);
    EXPECT_EQ(in.GetDirection(), INPUT);
    in.SetReverse(true);
    in.Hardware_SetState(true);
    EXPECT_FALSE(in.Get());
    in.Set(true);  // only the logical side
    EXPECT_TRUE(in.Get());
    EXPECT_TRUE(in.Hardware_GetState());
    in.SetReverse(false);  // an input re-applies its hardware state
    EXPECT_TRUE(in.Get());
}

// Set on an input stays on the logical side, and turning the point into an output does not carry
// that value over. Code that needs a defined output level has to call Set after SetDirection.
TEST(DigitalIO, ChangingDirectionRecomputesNothingUntilTheNextSet) {
    DigitalIO io("dio[0]", nullptr);
    io.Set(true);
    EXPECT_FALSE(io.Hardware_GetState());
    io.SetDirection(OUTPUT);
    EXPECT_FALSE(io.Hardware_GetState());
    EXPECT_TRUE(io.IsAnOutput());
    io.Set(true);
    EXPECT_TRUE(io.Hardware_GetState());
    EXPECT_TRUE(io.GetValue("state-logical")->IsListeningToRemoteChanges());
    EXPECT_FALSE(io.GetValue("state-hardware")->IsListeningToRemoteChanges());
}

TEST(AnalogOutput, PercentAndReverse) {
    AnalogOutput out("analogOutput", nullptr);
    // The maximum is 255 at first: 50 % is 127.5, cut to 127, and reversed it is 255 - 127 = 128.
    out.SetValuePercent(50);
    EXPECT_EQ(out.GetValue(), 127);
    EXPECT_EQ(out.Hardware_GetValue(), 127);
    out.SetReverse(true);
    EXPECT_EQ(out.Hardware_GetValue(), 128);
    // The reversal works in this direction too: 255 - 55 = 200.
    out.Hardware_SetValue(55);
    EXPECT_EQ(out.GetValue(), 200);
    out.SetMaxValue(4095);  // storing a limit recomputes nothing
    EXPECT_EQ(out.Hardware_GetValue(), 55);
    out.SetReverse(false);
    // 25 % of 4095 is 1023.75, cut to 1023, so the percentage read back is slightly below 25.
    out.SetValuePercent(25);
    EXPECT_EQ(out.GetValue(), 1023);
    EXPECT_DOUBLE_EQ(out.GetValuePercent(), 1023 * 100.0 / 4095);
    out.SetValuePercent(150);  // no range check
    EXPECT_EQ(out.GetValue(), 6142);
}

TEST(PwmOutput, FrequencyIsKeptWithinItsLimits) {
    // Both limits, 1 and 152, are themselves valid frequencies; a request beyond them is moved to
    // the nearer one.
    PwmOutput pwm("pwm[0]", nullptr, 1, 152, 150);
    const std::vector<std::pair<int, int>> cases = {{0, 1}, {-5, 1}, {200, 152}, {3, 3}, {152, 152}, {1, 1}};
    for (const auto& [requested, stored] : cases) {
        pwm.SetFrequencyHz(requested);
        EXPECT_EQ(pwm.GetFrequencyHz(), stored) << requested;
    }
    EXPECT_TRUE(pwm.ValueExist("frequencyHz"));
    EXPECT_EQ(pwm.GetValue("frequencyHz")->SerializeForRemote(), "1");
}

TEST(AnalogInput, SampleModes) {
    AnalogInput in("ai[0]", nullptr);
    in.SetMode(AnalogInput::MODE_TRIGGER_HIGH);
    in.SetTriggerValue(100);
    in.SetValue(99);
    EXPECT_FALSE(in.IsTriggered());
    EXPECT_EQ(in.GetModeText(), "TRIGGER_HIGH");
    // Reaching the trigger value is enough, it need not be passed. Firing switches the mode to
    // OFF, and the triggered mark then survives later samples.
    in.SetValue(100);
    EXPECT_TRUE(in.IsTriggered());
    EXPECT_EQ(in.GetModeText(), "OFF");
    in.SetValue(0);
    EXPECT_TRUE(in.IsTriggered());

    // Choosing a trigger mode arms the input again and drops the earlier mark. Here the input
    // fires at or below the value still set, 100.
    in.SetMode(AnalogInput::MODE_TRIGGER_LOW);
    in.SetValue(101);
    EXPECT_FALSE(in.IsTriggered());
    in.SetValue(100);
    EXPECT_TRUE(in.IsTriggered());
    EXPECT_EQ(in.GetModeText(), "OFF");

    in.SetMode(AnalogInput::MODE_SINGLE);
    in.SetValue(5);
    EXPECT_EQ(in.GetModeText(), "OFF");
    EXPECT_EQ(in.GetValue(), 5);
    in.SetMode(AnalogInput::MODE_CONTINUOUS);
    in.SetValue(6);
    EXPECT_EQ(in.GetModeText(), "CONTINUOUS");
    EXPECT_EQ(in.GetMode().Get(), "CONTINUOUS");
}

TEST(AnalogInputConverter, RemoteEditsReachTheInputOnceAndComeBackConverted) {
    AnalogInput in("ai[0]", nullptr);
    AnalogInputConverter mv("ai[0]mv", &in);
    EXPECT_EQ(mv.GetValue("mode")->SerializeForRemote(), "CONTINUOUS");
    EXPECT_EQ(mv.GetValue("continuousDelayMs")->SerializeForRemote(), "1000");
    EXPECT_FALSE(mv.GetValue("triggerValue")->IsMaster());
    mv.SetRatioFromIu(0.25);
    mv.SetOffsetIu(2);
    // The offset is added before scaling: (10 + 2) * 0.25 = 3.0. Backwards, 3.3 / 0.25 - 2 = 11.2
    // is cut to 11, which returns as (11 + 2) * 0.25 = 3.25.
    EXPECT_DOUBLE_EQ(mv.ConvertFromIu(10), 3.0);
    EXPECT_EQ(mv.ConvertToIu(3.3), 11);

    mv.GetValue("mode")->DeserializeFromRemote("TRIGGER_LOW");
    mv.GetValue("triggerValue")->DeserializeFromRemote("3.3");
    mv.GetValue("continuousDelayMs")->DeserializeFromRemote("250");
    mv.SyncData();
    EXPECT_EQ(in.GetModeText(), "TRIGGER_LOW");
    EXPECT_EQ(in.GetTriggerValue(), 11);
    EXPECT_EQ(in.GetContinuousDelay(), 250);
    EXPECT_EQ(mv.GetValue("triggerValue")->SerializeForRemote(), "3.250000");  // truncated to whole counts

    // The remote mode was already handed over by the first SyncData, so it does not overwrite this
    // newer local change.
    in.SetMode(AnalogInput::MODE_OFF);
    mv.SyncData();  // no new remote edit: the input's mode comes up
    EXPECT_EQ(mv.GetValue("mode")->SerializeForRemote(), "OFF");

    AnalogInputConverter unset("raw", &in);
    unset.SetRatioFromIu(0.0);
    EXPECT_EQ(unset.ConvertToIu(5.0), 0);  // no ratio yet: defined, not a division by zero
}

}  // namespace
