// The lens clamp: its force rules, its setup file, the hardware clamp against
// the I/O daemon and a scripted daemon, and the simulated clamp.
#include "IoTestSupport.h"

#include "machine/io/clamp/NLensClamp_RevA.h"
#include "machine/io/clamp/NLensClamp_Simulated.h"
#include "machine/part/NSimulator.h"
#include "../part/PartTestSupport.h"
#include "nutils/setup/NSetupSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using ArvexTest::WaitUntil;
using NUtils::NWException;

namespace {

// A clamp on no daemon and no simulator, for the rules that need neither.
struct BareClamp {
    // Members are built in this order and destroyed in reverse, so the setup folder is there
    // before the clamp reads its settings and is still there when the clamp goes. The simulator
    // must also precede the clamp, which takes its address.
    IoTest::SetupFolder setup;
    NSimulator simulator{nullptr};
    NLensClamp_Simulated clamp{&simulator, nullptr};
};

// Fills the whole table through the clamp's own store method: row r gets 10 + 2r percent and 40 +
// 8r lb, so one row step is 2 % and 8 lb. Row 10 is 30 % at 120 lb, which the cases below rely on.
void FillTable(NLensClamp& clamp)
{
    // 40, 48, ... 192 lb at 10, 12, ... 48 %.
    for (int row = 0; row < NLensClamp::TABLE_ROWS; ++row)
        clamp.StoreClampReading(row, 10.0 + 2.0 * row, 40.0 + 8.0 * row);
}

// One force to convert and the close speed it must give. The offset is in pounds and the ratio in
// pounds per percent; the table flag fills the calibration table on top of them, so a case can
// show which rule wins.
struct ForceCase {
    const char* name;
    double offset;
    double ratio;
    bool table;
    double pounds;
    double percent;
};

class ClampForce : public testing::TestWithParam<ForceCase> {};

TEST_P(ClampForce, GivesTheCloseSpeed)
{
    const ForceCase& c = GetParam();
    BareClamp bare;
    NLensClamp& clamp = bare.clamp;
    // The linear settings are written even where a case wants them zero, as a new clamp starts
    // with a non-zero offset and ratio of its own.
    clamp.mLbOffset.SetValue(c.offset, false, nullptr, true, true);
    clamp.mLbPerPercentage.SetValue(c.ratio, false, nullptr, true, true);
    if (c.table)
        FillTable(clamp);
    clamp.mRequestedForce.SetValue(c.pounds, false, nullptr, true, true);
    // Reads the requested force and stores the result in the close speed, so the force has to be
    // set before this call.
    clamp.ApplyCloseSpeedForForce();
    EXPECT_NEAR(clamp.mCloseSpeed.GetValue(), c.percent, 0.05) << c.name;
}

// The linear rule is (pounds + offset) / ratio: (100 + 202.7003) / 9.256131 = 32.70 %. A zero
// ratio makes that division infinite, and 400 + 200 over 1 gives 600 %, so both take the fallback.
// In the table, 126 lb lies three quarters of the way from 120 to 128 lb, hence 30 + 0.75 * 2 =
// 31.5 %. Forces outside the table are held at its first or last row instead of being extended.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClampForce,
    testing::Values(ForceCase{"Default100", 202.7003, 9.256131, false, 100.0, 32.70},
                    ForceCase{"Default30", 202.7003, 9.256131, false, 30.0, 25.14},
                    ForceCase{"Default200", 202.7003, 9.256131, false, 200.0, 43.51},
                    ForceCase{"NoRuleAtAll", 0.0, 0.0, false, 100.0, 37.0},
                    // Not a number: the close falls back to 30 %.
                    ForceCase{"RatioZero", 202.7003, 0.0, false, 100.0, 30.0},
                    // Above 100 %: the same fallback.
                    ForceCase{"OutOfRange", 400.0, 1.0, false, 200.0, 30.0},
                    // A full table decides, also with the linear rule set.
                    ForceCase{"TableBelowFirstRow", 202.7003, 9.256131, true, 30.0, 10.0},
                    ForceCase{"TableAboveLastRow", 202.7003, 9.256131, true, 195.0, 48.0},
                    ForceCase{"TableOnARow", 0.0, 0.0, true, 120.0, 30.0},
                    ForceCase{"TableBetweenRows", 0.0, 0.0, true, 124.0, 31.0},
                    ForceCase{"TableNearerTheUpperRow", 0.0, 0.0, true, 126.0, 31.5}),
    [](const testing::TestParamInfo<ForceCase>& info) { return std::string(info.param.name); });

TEST(LensClamp, ATableWithAZeroLeavesTheLinearRule)
{
    BareClamp bare;
    NLensClamp& clamp = bare.clamp;
    FillTable(clamp);
    EXPECT_TRUE(clamp.IsTableSet());
    // A zero percentage in one row is enough to disqualify the whole table, even though that row
    // still has a force.
    clamp.StoreClampReading(7, 0.0, 90.0);
    EXPECT_FALSE(clamp.IsTableSet());
    // The table would have put 100 lb at 25 %, halfway between rows 7 and 8, so 32.70 % can come
    // only from the linear rule with its default settings.
    EXPECT_NEAR(clamp.ConvertLbsToPercentage(100.0), 32.70, 0.01);
    // Restores row 7 to what FillTable gave it (10 + 14 = 24 %, 40 + 56 = 96 lb), which brings the
    // table back into force.
    clamp.StoreClampReading(7, 24.0, 96.0);
    EXPECT_NEAR(clamp.ConvertLbsToPercentage(96.0), 24.0, 1e-9);
    clamp.StoreClampReading(99, 1.0, 1.0); // no such row: nothing changes
    clamp.ClearTable();
    // Row 3 held 64 lb before the clear.
    EXPECT_DOUBLE_EQ(clamp.mForceTable[3].GetValue(), 0.0);
}

TEST(LensClamp, ACalibrationKeepsTheCloseSpeedItSet)
{
    BareClamp bare;
    NLensClamp& clamp = bare.clamp;
    clamp.mCloseSpeed.SetValue(61.0, false, nullptr, true, true);
    // During a calibration the close speed is the quantity being chosen, so deriving it from the
    // requested force must leave it alone. Without this flag the default settings would replace
    // the 61 %.
    clamp.mForceCalibrationActive = true;
    clamp.ApplyCloseSpeedForForce();
    EXPECT_DOUBLE_EQ(clamp.mCloseSpeed.GetValue(), 61.0);
}

TEST(LensClamp, ForceRulesAtTheirEdges)
{
    BareClamp bare;
    NLensClamp& clamp = bare.clamp;
    // The inverse of the linear rule: percent times ratio, less the offset. 32.7 % gives about
    // 99.97 lb, matching the 100 lb case above.
    EXPECT_NEAR(clamp.ConvertPerToLbs(32.7), 9.256131 * 32.7 - 202.7003, 1e-9);
    clamp.mLbOffset.SetValue(0.0, false, nullptr, true, true);
    clamp.mLbPerPercentage.SetValue(0.0, false, nullptr, true, true);
    // With both settings zero a separate built-in rule answers, rather than the 0 lb the linear
    // formula would give.
    EXPECT_DOUBLE_EQ(clamp.ConvertPerToLbs(50.0), 150.0);
    // The tolerance is strict and works in both directions: a difference of 0.99 lb counts as at
    // force, one of exactly 1 lb does not.
    EXPECT_TRUE(NLensClamp::IsAtForce(100.0, 100.99));
    EXPECT_FALSE(NLensClamp::IsAtForce(100.0, 101.0));
    EXPECT_FALSE(NLensClamp::IsAtForce(100.0, 99.0));
}

TEST(LensClamp, SettingsRoundTripThroughTheSetupFile)
{
    IoTest::SetupFolder setup;
    {
        NLensClamp_RevA clamp(nullptr);
        // Constructing the clamp already writes the file, before any setting is changed or saved.
        EXPECT_TRUE(setup.Exists("lensClamp.xml"));
        clamp.mCloseTime.SetValue(3100, false, nullptr, true);
        clamp.mSoftClosePosition.SetValue(-120, false, nullptr, true);
        clamp.mLbOffset.SetValue(12.5, false, nullptr, true, true);
        // Row 19 is the last one, so the round trip also covers the end of the table.
        clamp.StoreClampReading(19, 44.0, 222.0);
        clamp.mRequestedForce.SetValue(150.0, false, nullptr, true, true); // not saved
        // The changes are saved explicitly before the scope ends. The clamp below then starts from
        // the file, with no values left over from this object.
        NSetupSystem::Save(false, NLensClamp::SETUP_ADDRESS);
    }
    const std::string file = setup.Read("lensClamp.xml");
    EXPECT_NE(file.find("forceCalculationData"), std::string::npos);
    EXPECT_EQ(file.find("(none)"), std::string::npos);
    EXPECT_EQ(file.find("RequestedForce"), std::string::npos);

    NSimulator simulator(nullptr);
    // The simulated clamp reads what the hardware clamp saved: both keep their settings in the
    // same file, so renaming or moving a setting in one affects the other.
    NLensClamp_Simulated clamp(&simulator, nullptr);
    EXPECT_EQ(clamp.mCloseTime.GetValue(), 3100);
    EXPECT_EQ(clamp.mSoftClosePosition.GetValue(), -120);
    EXPECT_DOUBLE_EQ(clamp.mLbOffset.GetValue(), 12.5);
    EXPECT_DOUBLE_EQ(clamp.mPercentTable[19].GetValue(), 44.0);
    EXPECT_DOUBLE_EQ(clamp.mForceTable[19].GetValue(), 222.0);
    // The 150 lb set before the save was not stored, so the new clamp is back at its default
    // request of 100 lb.
    EXPECT_DOUBLE_EQ(clamp.mRequestedForce.GetValue(), 100.0);
}

// What a reported state does to the four position flags and the error flag: 1 sets, 0 clears. The
// moving states OPENING and CLOSING leave open and closed as they were and clear just the soft
// flags and the error.
struct StateCase {
    const char* state;
    int open, closed, softClosed, softOpen, error; // -1: unchanged
};

class ClampStates : public testing::TestWithParam<StateCase> {};

TEST_P(ClampStates, SetTheFlags)
{
    const StateCase& c = GetParam();
    IoTest::SetupFolder setup;
    NLensClamp_RevA clamp(nullptr);
    // Every flag starts opposite to what the state would set.
    for (NUtils::NBoolParam* flag : {static_cast<NUtils::NBoolParam*>(&clamp.mIsOpen),
                                     static_cast<NUtils::NBoolParam*>(&clamp.mIsClosed),
                                     static_cast<NUtils::NBoolParam*>(&clamp.mIsSoftClosed),
                                     static_cast<NUtils::NBoolParam*>(&clamp.mIsSoftOpen)})
        flag->SetValue(true, false, nullptr, true, true);
    // The error flag starts raised unless the state is expected to raise it, so both clearing and
    // raising show up as a change.
    clamp.GetErrorFlag().SetValue(c.error != 1, false, nullptr, true, true);
    const bool errorBefore = clamp.HasError();
    // The clamp has no link here; writing the state parameter stands for a report from the daemon.
    // The flags are read straight afterwards, so they must be updated within this call.
    clamp.mCurrentState.SetValue(c.state);
    // All four position flags were started at true, so an unchanged flag (-1) is expected to read
    // true.
    auto expect = [&](int wanted, bool actual, const char* what) {
        EXPECT_EQ(actual, wanted < 0 ? true : wanted == 1) << c.state << " " << what;
    };
    expect(c.open, clamp.mIsOpen.GetValue(), "open");
    expect(c.closed, clamp.mIsClosed.GetValue(), "closed");
    expect(c.softClosed, clamp.mIsSoftClosed.GetValue(), "soft closed");
    expect(c.softOpen, clamp.mIsSoftOpen.GetValue(), "soft open");
    EXPECT_EQ(clamp.HasError(), c.error < 0 ? errorBefore : c.error == 1) << c.state;
}

INSTANTIATE_TEST_SUITE_P(Table, ClampStates,
                         testing::Values(StateCase{"OFF", -1, -1, -1, -1, -1}, StateCase{"OPENING", -1, -1, 0, 0, 0},
                                         StateCase{"OPEN", 1, 0, 0, 0, 0}, StateCase{"CLOSING", -1, -1, 0, 0, 0},
                                         StateCase{"CLOSE", 0, 1, 0, 0, 0}, StateCase{"SOFT_CLOSE", 0, 0, 1, 0, 0},
                                         StateCase{"SOFT_OPEN", 0, 0, 0, 1, 0}, StateCase{"ERROR", -1, -1, -1, -1, 1},
                                         StateCase{"BOOST_CLOSING", -1, -1, -1, -1, -1}));

// The hardware clamp on the daemon, with the shortest times the settings allow.
TEST(LensClamp, OnTheDaemonClosesOpensAndChangesForce)
{
    IO_TEST_BROKER(broker);
    IoTest::SetupFolder setup;
    IoTest::Daemon daemon(broker);
    ASSERT_TRUE(daemon.Start());
    IoTest::FakeZAxis zAxis;
    NLensClamp_RevA clamp(&zAxis);
    clamp.mOpenTime.SetValue(1000, false, nullptr, true);
    clamp.mCloseTime.SetValue(1000, false, nullptr, true);
    clamp.mOpenBoostTime.SetValue(1, false, nullptr, true);
    clamp.mCloseBoostTime.SetValue(1, false, nullptr, true);
    IoTest::EdgerLink link(broker);
    link.AddPart(clamp);
    clamp.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    // The moves below need a daemon whose runner is up; starting the link does not wait for that.
    ASSERT_TRUE(WaitUntil([&] { return link.Watch().GetRunnerState().GetValue() == "RUNNING"; }, 15000));

    clamp.mRequestedForce.SetValue(100.0, false, nullptr, true, true);
    // Do(true) returns when the move has finished, so the flags and the force can be checked
    // without polling.
    clamp.mCommandClose->Do(true);
    EXPECT_TRUE(clamp.mIsClosed.GetValue());
    EXPECT_FALSE(clamp.mIsOpen.GetValue());
    // The clamp passes its open or closed state on to the Z axis it was given.
    EXPECT_FALSE(zAxis.clampOpen);
    EXPECT_DOUBLE_EQ(clamp.mCurrentForce.GetValue(), 100.0);
    EXPECT_NEAR(clamp.mCloseSpeed.GetValue(), 32.70, 0.01);

    // A new force: the close has nothing to do, the change of force reopens and recloses.
    clamp.mRequestedForce.SetValue(200.0, false, nullptr, true, true);
    clamp.mCommandClose->Do(true);
    // The current force is the one the clamp was last closed with, so a new request does not show
    // in it until the clamp has really reclosed.
    EXPECT_DOUBLE_EQ(clamp.mCurrentForce.GetValue(), 100.0);
    clamp.mCommandChangeForce->Do(true);
    EXPECT_DOUBLE_EQ(clamp.mCurrentForce.GetValue(), 200.0);
    EXPECT_TRUE(clamp.mIsClosed.GetValue());

    clamp.mCommandOpen->Do(true);
    EXPECT_TRUE(clamp.mIsOpen.GetValue());
    EXPECT_TRUE(zAxis.clampOpen);
    EXPECT_EQ(clamp.GetLink().GetState(), "OPEN");
    // Change force needs a closed clamp.
    try {
        clamp.mCommandChangeForce->Do(true);
        // FAIL returns from the test and throws nothing itself, so the handler below sees only the
        // command's own exception.
        FAIL() << "changed the force of an open clamp";
    } catch (const NWException& e) {
        // The chain runs from the failed command to its cause, so both the order and the number of
        // keys matter.
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"ERR_UNABLE_TO_CHANGE_FORCE", "ERR_NOT_CLOSED"}));
    }

    // The soft moves on the stepper.
    clamp.mCommandSoftOpen->Do(true);
    EXPECT_TRUE(clamp.mIsSoftOpen.GetValue());
    EXPECT_FALSE(clamp.mIsOpen.GetValue());
    clamp.mCommandSoftClose->Do(true);
    EXPECT_TRUE(clamp.mIsSoftClosed.GetValue());
    EXPECT_FALSE(clamp.mIsSoftOpen.GetValue());
}

struct ScriptedClamp {
    explicit ScriptedClamp(const IoTest::Mosquitto& broker, const std::string& state) : daemon(broker, "chuck", state)
    {
    }
    void AnswerLikeTheDaemon()
    {
        // A reset is requested as READY but reported as OFF, while the four moves are reported
        // under the name they were requested by.
        daemon.Answer("READY", "OFF");
        for (const char* state : {"OPEN", "CLOSE", "SOFT_OPEN", "SOFT_CLOSE"})
            daemon.Answer(state, state);
    }
    IoTest::ScriptedDaemon daemon;
};

TEST(LensClamp, SettingsLeaveBeforeTheRequestThatNeedsThem)
{
    IO_TEST_BROKER(broker);
    IoTest::SetupFolder setup;
    ScriptedClamp peer(broker, "ERROR");
    ASSERT_TRUE(peer.daemon.Start());
    peer.AnswerLikeTheDaemon();
    NLensClamp_RevA clamp(nullptr);
    IoTest::EdgerLink link(broker);
    link.AddPart(clamp);
    clamp.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    // The link shows the state before the part's own observer has raised
    // its error flag: both are waited for.
    ASSERT_TRUE(WaitUntil([&] { return clamp.GetLink().IsState("ERROR") && clamp.HasError(); }, 5000))
        << "state " << clamp.GetLink().GetState() << ", error " << clamp.HasError();

    clamp.mRequestedForce.SetValue(200.0, false, nullptr, true, true);
    clamp.mCommandClose->Do(true);
    EXPECT_TRUE(clamp.mIsClosed.GetValue());
    EXPECT_FALSE(clamp.HasError());
    // The error was reset first; the close speed of 200 lb went out before the close.
    ASSERT_TRUE(peer.daemon.WaitFor("_requestedState", "CLOSE"));
    // The READY was not asked for by the test: the close command sends it itself because the clamp
    // is in error.
    EXPECT_EQ(peer.daemon.Requests(), (std::vector<std::string>{"READY", "CLOSE"}));
    const auto messages = peer.daemon.Messages();
    const auto close = std::find(messages.begin(), messages.end(), std::pair<std::string, std::string>{"_requestedState", "CLOSE"});
    char text[32];
    // Messages are compared as text, so the speed is formatted with six decimals, the way it is
    // published.
    std::snprintf(text, sizeof text, "%f", clamp.mCloseSpeed.GetValue());
    EXPECT_NEAR(clamp.mCloseSpeed.GetValue(), 43.51, 0.01);
    const auto speed = std::find(messages.begin(), messages.end(), std::pair<std::string, std::string>{"closeSpeedPercent", text});
    ASSERT_NE(speed, messages.end());
    // Messages are kept in order of arrival, so the smaller index was sent first. In the other
    // order the daemon would close at the previous speed.
    EXPECT_LT(speed - messages.begin(), close - messages.begin());
}

TEST(LensClamp, AStateFromBeforeTheRequestDoesNotCompleteIt)
{
    IO_TEST_BROKER(broker);
    IoTest::SetupFolder setup;
    // A clamp left closed; the daemon answers a close only after an open.
    ScriptedClamp peer(broker, "CLOSE");
    ASSERT_TRUE(peer.daemon.Start());
    // An open is answered with a moving state and never completes, and no answer to a close is
    // scripted, so the test decides when that one arrives.
    peer.daemon.Answer("OPEN", "OPENING");
    NLensClamp_RevA clamp(nullptr);
    clamp.mOpenTime.SetValue(1000, false, nullptr, true);
    IoTest::EdgerLink link(broker);
    link.AddPart(clamp);
    clamp.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return clamp.mIsClosed.GetValue(); }, 5000));

    // Open (still moving) then close at once: "CLOSE" is the state from
    // before the open; the close waits for the daemon to answer.
    clamp.mCommandOpen->Do(false);
    // The open must have reached the daemon before it is stopped, or there would be no earlier
    // request for the old state to be confused with.
    ASSERT_TRUE(peer.daemon.WaitFor("_requestedState", "OPEN"));
    clamp.mCommandOpen->Stop(nullptr);
    clamp.mCommandOpen->ClearStopRequest();
    // Puts the flag back to closed, so that neither it nor the old state may pass for the result
    // of the new close. The redo permission lets the command run although the clamp already counts
    // as closed.
    clamp.mIsClosed.SetValue(true, false, nullptr, true, true);
    clamp.mCommandClose->AllowRedo(true);
    clamp.mCommandClose->Do(false);
    EXPECT_FALSE(clamp.mCommandClose->IsDone());
    ASSERT_TRUE(peer.daemon.WaitFor("_requestedState", "CLOSE"));
    // Something that must not happen cannot be waited for, so the test allows a fixed time in
    // which a close completed by the old state would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(clamp.mCommandClose->IsDone());
    // The same word as the old state, but reported after the request, and this time it completes
    // the close.
    peer.daemon.SetState("CLOSE");
    EXPECT_TRUE(WaitUntil([&] { return clamp.mCommandClose->IsDone(); }, 10000));
}

TEST(LensClamp, TheSimulatedClampMovesThroughTheSimulator)
{
    IoTest::SetupFolder setup;
    IoTest::FullSimulation machine;
    NSimulator simulator(&machine);
    IoTest::FakeZAxis zAxis;
    NLensClamp_Simulated clamp(&simulator, &zAxis);
    // The simulated clamp starts open and has told the Z axis so during construction, before any
    // command.
    EXPECT_TRUE(clamp.mIsOpen.GetValue());
    EXPECT_TRUE(zAxis.clampOpen);
    // Open already: nothing to do.
    clamp.mCommandOpen->Do(true);

    clamp.mRequestedForce.SetValue(150.0, false, nullptr, true, true);
    clamp.mCommandClose->Do(true);
    EXPECT_TRUE(clamp.mIsClosed.GetValue());
    EXPECT_FALSE(clamp.mIsOpen.GetValue());
    EXPECT_FALSE(zAxis.clampOpen);
    // The force may still be building when the close is done, so it is polled. The exact
    // comparison works because it ends on the requested value itself.
    EXPECT_TRUE(WaitUntil([&] { return clamp.mCurrentForce.GetValue() == 150.0; }, 10000));

    clamp.mRequestedForce.SetValue(80.0, false, nullptr, true, true);
    clamp.mCommandChangeForce->Do(true);
    EXPECT_DOUBLE_EQ(clamp.mCurrentForce.GetValue(), 80.0);
    EXPECT_TRUE(clamp.mIsClosed.GetValue());

    clamp.mCommandSoftOpen->Do(true);
    EXPECT_TRUE(clamp.mIsSoftOpen.GetValue());
    EXPECT_FALSE(clamp.mIsClosed.GetValue());
    clamp.mCommandSoftClose->Do(true);
    EXPECT_TRUE(clamp.mIsSoftClosed.GetValue());
    EXPECT_FALSE(clamp.mIsSoftOpen.GetValue());

    // The error is put in by hand. The reset then has to leave both sides as the daemon would:
    // READY requested, OFF reported.
    clamp.mCurrentState.SetValue("ERROR");
    clamp.mCommandReset->Do(true);
    EXPECT_EQ(clamp.mCurrentState.GetValue(), "OFF");
    EXPECT_EQ(clamp.mRequestedState.GetValue(), "READY");
}

TEST(LensClamp, TheMainPowerLineGuardsTheMoves)
{
    IoTest::SetupFolder setup;
    IoTest::FullSimulation machine;
    NSimulator simulator(&machine);
    NUtils::NBoolParam power(false); // outlives the clamp that watches it
    NLensClamp_Simulated clamp(&simulator, nullptr);
    // From here on the moves depend on this line. It is off, so the close must be refused with the
    // power as the cause, not merely time out.
    clamp.ConnectPowerLine(&power);
    try {
        clamp.mCommandClose->Do(true);
        FAIL() << "closed without power";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"ERR_UNABLE_TO_CLOSE", "MAIN_POWER_OFF"}));
    }
    // The reset needs no power.
    EXPECT_NO_THROW(clamp.mCommandReset->Do(true));
}

} // namespace
