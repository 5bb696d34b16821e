// The axis part through its simulated variant: identity and settings per
// axis, the at-position test and the motion-time estimate, the incremental
// moves, and the simulated commands (moves, homing, modulo, power, stop)
// completing on the simulator, with the lens-clamp ceiling of the Z axis.

#include "machine/axis/NAxisPart_Simulated.h"
#include "machine/part/NSimulator.h"
#include "machine/tests/MachineTestSupport.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/text/NWTranslator.h"
#include "nutils/testing/ErrorKeys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ArvexTest::ErrorOf;
using ArvexTest::KeyChain;
using ArvexTest::KeyOf;

using MachineTestSupport::SimulatedMachine;

// Fixture shared by the axis tests. Axes are built on demand against one simulator, so work that
// one axis schedules shows in the pending count every later check in that test reads. Tests that
// build several axes or assert an empty queue therefore drain it with WaitIdle first.
class SimulatedAxisTest : public testing::Test {
protected:
    // Wraps the factory's raw pointer in an owner. The pair (true, "A") is one the factory
    // accepts; for other pairs it can return null, as FactoryFollowsTheRevisionAndTheMachine
    // shows. The axis is given the address of mSimulator, so it must not outlive the fixture. Axes
    // held as locals in a test body satisfy that.
    std::unique_ptr<NAxisPart_Simulated> Axis(unsigned char id)
    {
        return std::unique_ptr<NAxisPart_Simulated>(
            NAxisPart_Simulated::CreateIfRevMatch(true, "A", nullptr, &mSimulator, id));
    }
    // Keeps the list order, so comparing the result checks the order of the commands as well as
    // their presence.
    static std::vector<std::string> Keys(const std::vector<NPartCommand*>& commands)
    {
        std::vector<std::string> keys;
        for (NPartCommand* command : commands)
            keys.push_back(command->GetName().GetKey());
        return keys;
    }
    // A template so that one helper serves both the status list and the settings list, whatever
    // their element types. It needs only pointers to something with GetName().
    template <typename Entries>
    static std::vector<std::string> EntryKeys(const Entries& entries)
    {
        std::vector<std::string> keys;
        for (const auto* entry : entries)
            keys.push_back(entry->GetName().GetKey());
        return keys;
    }
    // Polls until the simulator has nothing scheduled. The result must be asserted, since a false
    // return means work was still pending when the wait gave up.
    bool WaitIdle() { return ArvexTest::WaitUntil([&] { return mSimulator.GetPendingCount() == 0; }); }

    // Declared before mSimulator, which takes its address. Members are destroyed in reverse order,
    // so the simulator goes first and never holds a dangling machine pointer.
    SimulatedMachine mMachine;
    NSimulator mSimulator{&mMachine};
};

// The id passed to the factory is not the id the axis reports: 'X' reports 'Y' and 'Z' reports
// 'X', while the UID keeps the factory letter. An id read back from GetAxisID must therefore not
// be fed to the factory in the hope of getting the same axis.
TEST_F(SimulatedAxisTest, EachAxisHasItsIdentityAndSettings)
{
    auto x = Axis('X');
    EXPECT_EQ(x->GetUID(), "X AXIS");
    EXPECT_EQ(x->GetEnglishName(), "Y Size Axis");
    EXPECT_EQ(x->GetAxisID(), 'Y');
    EXPECT_EQ(x->GetRevision(), "Simulated");
    EXPECT_TRUE(x->IsInSimulation());
    EXPECT_EQ(x->GetPositionTolerance(), 0.05);
    // The whole list is compared in order, so adding, removing or reordering a status entry fails
    // here.
    EXPECT_EQ(EntryKeys(x->GetListOfStatus()),
              (std::vector<std::string>{"REVISION", "HOME_SWITCH", "HOME_SWITCH_POLARITY", "HAS_BEEN_HOMED",
                                        "MOTION_COMPLETE", "AXIS_ON", "CTRL_ENABLED", "CTRL_POWERED", "CTRL_ERROR",
                                        "INDEX_POS", "HOME_POS_ERR_MM", "ACTUAL_POSITION_MM"}));
    EXPECT_EQ(EntryKeys(x->GetListOfSettings()),
              (std::vector<std::string>{"TARGET_POSITION_MM", "INC_POSITION_MM", "TARGET_SPEED_MM",
                                        "TARGET_ACCELERATION_MM"}));
    EXPECT_EQ(Keys(x->GetListOfCommands()),
              (std::vector<std::string>{"COMMAND_INIT", "COMMAND_STOP", "COMMAND_HOME", "COMMAND_TEST_HOME",
                                        "COMMAND_MOVE_TO", "COMMAND_TURN_ON", "COMMAND_TURN_OFF",
                                        "COMMAND_HOME_REPEAT", "COMMAND_INC_MOVE_UP", "COMMAND_INC_MOVE_DOWN"}));
    EXPECT_EQ(x->GetTargetSpeed().GetValue(), 15.0);
    EXPECT_EQ(x->GetTargetSpeed().GetMax(), 15.0);
    EXPECT_EQ(x->GetTargetAccel().GetValue(), 200.0);
    EXPECT_EQ(x->GetActualPosition().GetValue(), 10.0) << "a simulated axis starts at 10, homed";
    EXPECT_TRUE(x->GetHasBeenHomed().GetValue());
    EXPECT_EQ(x->GetBacklashCompensation().GetValue(), 0.0);

    auto z = Axis('Z');
    EXPECT_EQ(z->GetUID(), "Z AXIS");
    EXPECT_EQ(z->GetEnglishName(), "X Bevel Axis");
    EXPECT_EQ(z->GetAxisID(), 'X');
    // Only the last entry is checked, which pins the probe switch to the end of the Z list without
    // repeating the entries before it.
    const auto zStatuses = EntryKeys(z->GetListOfStatus());
    EXPECT_EQ(zStatuses.back(), "PROBE_ROTATE_SWITCH");

    // The C axis works in degrees: its setting keys end in DEG rather than MM, its tolerance is
    // twice that of X, and it lists a backlash setting that X does not.
    auto c = Axis('C');
    EXPECT_EQ(c->GetEnglishName(), "C Axis");
    EXPECT_EQ(c->GetPositionTolerance(), 0.1);
    EXPECT_EQ(c->GetTargetPosition().GetMax(), 10000000.0);
    EXPECT_EQ(c->GetTargetSpeed().GetValue(), 90.0);
    EXPECT_EQ(c->GetTargetAccel().GetMax(), 600.0);
    EXPECT_EQ(c->GetBacklashCompensation().GetValue(), 0.1);
    EXPECT_EQ(EntryKeys(c->GetListOfSettings()),
              (std::vector<std::string>{"TARGET_POSITION_DEG", "INC_POSITION_DEG", "TARGET_SPEED_DEG",
                                        "TARGET_ACCELERATION_DEG", "BACKLASH_COMP"}));
    // Of these three axes only C has a modulo command. The getter returns null for the others, so
    // a caller must check the pointer before use.
    EXPECT_NE(c->GetModuloCommand(), nullptr);
    EXPECT_EQ(x->GetModuloCommand(), nullptr);
    EXPECT_EQ(z->GetModuloCommand(), nullptr);

    // P offers just init and stop in its command list, and its move command is null. The reset
    // command exists even though the list does not contain it.
    auto p = Axis('P');
    EXPECT_EQ(p->GetEnglishName(), "P Axis");
    EXPECT_EQ(Keys(p->GetListOfCommands()), (std::vector<std::string>{"COMMAND_INIT", "COMMAND_STOP"}));
    EXPECT_EQ(p->GetMoveToCommand(), nullptr);
    EXPECT_NE(p->GetResetProbePosCommand(), nullptr);
    // 'Y' is accepted by the factory but has no name of its own, so the letter falls back to a
    // question mark.
    auto y = Axis('Y');
    EXPECT_EQ(y->GetEnglishName(), "? Axis");
}

TEST_F(SimulatedAxisTest, FactoryFollowsTheRevisionAndTheMachine)
{
    struct Case {
        bool simulation;
        const char* revision;
        bool built;
    };
    // Neither input decides alone. "A" is built in simulation only, "NONE" is refused even there,
    // and "Sim" is built even when the machine is not simulated.
    const Case cases[] = {{false, "A", false}, {true, "A", true}, {true, "NONE", false}, {false, "Sim", true}};
    for (const Case& c : cases) {
        std::unique_ptr<NAxisPart_Simulated> axis(
            NAxisPart_Simulated::CreateIfRevMatch(c.simulation, c.revision, nullptr, &mSimulator, 'X'));
        EXPECT_EQ(axis != nullptr, c.built) << c.simulation << " " << c.revision;
    }
}

TEST_F(SimulatedAxisTest, AtPositionUsesTheToleranceItself)
{
    auto x = Axis('X'); // tolerance 0.05
    struct Case {
        double actual;
        bool at;
    };
    // The tolerance applies on both sides of the target: 10.04 is 0.04 away and passes, 10.2
    // fails. In doubles, 10.05 and 9.95 both lie a hair more than 0.05 from 10, so those rows miss
    // whether the comparison is strict or not.
    const Case cases[] = {{10.0, true}, {10.04, true}, {9.951, true}, {10.05, false}, {9.95, false}, {10.2, false}};
    x->GetTargetPosition() = 10.0;
    for (const Case& c : cases) {
        x->GetActualPosition() = c.actual;
        EXPECT_EQ(x->IsAtPosition(), c.at) << c.actual;
    }
    // The third argument scales the tolerance: 0.05 * 0.75 = 0.0375, so 0.03 away is inside and
    // 0.04 away is outside, although the full tolerance would accept both.
    EXPECT_TRUE(x->IsAtPosition(10.0, 10.03, 0.75));
    EXPECT_FALSE(x->IsAtPosition(10.0, 10.04, 0.75));
}

TEST_F(SimulatedAxisTest, MotionTimeIsATrapezoidOrATriangle)
{
    auto x = Axis('X'); // 15 mm/s, 200 mm/s2
    x->GetActualPosition() = 0.0;
    struct Case {
        double target;
        double seconds;
    };
    // Reaching 15 mm/s at 200 mm/s2 takes 0.075 s and 0.5625 mm, so both ramps use 1.125 mm. A 10
    // mm move cruises the other 8.875 mm and takes about 0.742 s. A 1 mm move never reaches full
    // speed and takes 2 * sqrt(1 / 200), about 0.141 s. The 0.005 mm move is within the position
    // tolerance and counts as no motion, and the sign of the distance does not matter.
    const Case cases[] = {{0.005, 0.0}, {10.0, 2 * 0.075 + (10 - 1.125) / 15}, {1.0, 2 * std::sqrt(0.005)},
                          {-10.0, 2 * 0.075 + (10 - 1.125) / 15}};
    for (const Case& c : cases) {
        x->GetTargetPosition() = c.target;
        EXPECT_NEAR(x->GetEstimatedMotionTime(), c.seconds, 1e-12) << c.target;
    }
}

TEST_F(SimulatedAxisTest, SpeedAndAccelerationAreStoredAndRestored)
{
    auto x = Axis('X');
    // Restoring before anything has been stored must leave the defaults alone rather than write
    // empty values over them.
    x->RestoreSpeedAndAcc();
    EXPECT_EQ(x->GetTargetSpeed().GetValue(), 15.0) << "nothing stored: nothing restored";
    x->SetSpeedAndAcceleration(5.0, 50.0);
    x->StoreCurrentSpeedAndAcc();
    x->SetSpeedAndAcceleration(1.0, 10.0);
    x->RestoreSpeedAndAcc();
    EXPECT_EQ(x->GetTargetSpeed().GetValue(), 5.0);
    EXPECT_EQ(x->GetTargetAccel().GetValue(), 50.0);
    // The earlier restore used up the stored 5 and 50, so this second one finds nothing and 2
    // stays in force.
    x->SetSpeedAndAcceleration(2.0, 20.0);
    x->RestoreSpeedAndAcc();
    EXPECT_EQ(x->GetTargetSpeed().GetValue(), 2.0) << "a restore uses the stored pair once";
}

TEST_F(SimulatedAxisTest, MovesCompleteOnTheSimulator)
{
    auto x = Axis('X');
    x->GetTargetPosition() = 0.0;
    x->GetMoveToCommand()->Do(true);
    EXPECT_EQ(x->GetActualPosition().GetValue(), 0.0);
    // Motion complete is polled instead of read once, so the test does not depend on the flag
    // being set by the time the command returns.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return x->GetMotionComplete().GetValue(); }));

    // At its target already: nothing to do, nothing scheduled.
    ASSERT_TRUE(WaitIdle());
    // The queue was drained just before, so a count of zero here can only mean that this command
    // scheduled nothing.
    x->GetMoveToCommand()->Do(true);
    EXPECT_EQ(mSimulator.GetPendingCount(), 0u);

    // Incremental moves need the axis on and at its target.
    x->GetIncPosition() = 10.0;
    // Changing the target without moving leaves the axis at 0 with a target of 5, which is the
    // state an incremental move refuses. The key chain lists the failed command first and its
    // cause second.
    x->GetTargetPosition() = 5.0;
    EXPECT_EQ(KeyChain(ErrorOf([&] { x->GetIncMoveDownCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_INC_MOVE_TO", "ERR_INC_MOVE_NOT_AT_TARGET"}));
    x->GetMoveToCommand()->Do(true);
    // The increment is taken from the current target, and the target itself moves too: 5 - 10 =
    // -5, then the move up returns to 5.
    x->GetIncMoveDownCommand()->Do(true);
    EXPECT_EQ(x->GetTargetPosition().GetValue(), -5.0);
    EXPECT_NEAR(x->GetActualPosition().GetValue(), -5.0, 1e-9);
    x->GetIncMoveUpCommand()->Do(true);
    EXPECT_NEAR(x->GetActualPosition().GetValue(), 5.0, 1e-9);
    // The axis is at its target here, so being switched off is the only reason left for the
    // refusal.
    x->GetAxisOn() = false;
    EXPECT_EQ(KeyChain(ErrorOf([&] { x->GetIncMoveUpCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_INC_MOVE_TO", "ERR_AXIS_NOT_ON"}));
}

TEST_F(SimulatedAxisTest, AnOpenLensClampKeepsTheZAxisBelowItsCeiling)
{
    struct Case {
        unsigned char axis;
        bool open;
        double actual;
        double target;
        const char* error; // none: the axis moves
    };
    // With the clamp open, an upward Z move to 80 is judged by where it starts: from 70 the
    // position itself is the error, from 62 and 60 the move would hit the ceiling, and from 50 it
    // is allowed. Moving down from 70 to 60 is allowed. The last three rows show that a closed
    // clamp, or another axis, lifts the limit.
    const Case cases[] = {
        {'Z', true, 70, 80, "ERR_POSITION_PREVENTS_OPENING"},
        {'Z', true, 62, 80, "ERR_CLAMP_HITS_CEILING"},
        {'Z', true, 60, 80, "ERR_CLAMP_HITS_CEILING"},
        {'Z', true, 50, 80, nullptr},
        {'Z', true, 70, 60, nullptr},
        {'Z', false, 70, 80, nullptr},
        {'X', true, 70, 80, nullptr},
        {'C', true, 70, 80, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis << " " << c.open << " " << c.actual << " -> " << c.target);
        auto axis = Axis(c.axis);
        axis->GetLensClampOpen() = c.open;
        axis->GetActualPosition() = c.actual;
        axis->GetTargetPosition() = c.target;
        if (c.error) {
            const NUtils::NWException error = ErrorOf([&] { axis->GetMoveToCommand()->Do(true); });
            EXPECT_EQ(KeyChain(error), (std::vector<std::string>{"ERR_UNABLE_TO_MOVE_TO", c.error}));
            // This holds only because each pass ends by draining the shared simulator; leftovers
            // from an earlier row would be counted here.
            EXPECT_EQ(mSimulator.GetPendingCount(), 0u) << "nothing scheduled";
        } else {
            axis->GetMoveToCommand()->Do(true);
            EXPECT_NEAR(axis->GetActualPosition().GetValue(), c.target, 1e-9);
        }
        ASSERT_TRUE(WaitIdle());
    }
}

TEST_F(SimulatedAxisTest, HomingMovesToZeroAndAddsToTheHomingError)
{
    for (unsigned char id : {'X', 'C'}) {
        SCOPED_TRACE(id);
        auto axis = Axis(id);
        // A simulated axis starts homed: its homing has nothing to do.
        axis->GetHomeCommand()->Do(true);
        EXPECT_EQ(axis->GetActualPosition().GetValue(), 10.0);
        // Clears the homed flag so that the next home command really runs. Without it the axis
        // would stay at 10, as just shown.
        axis->ClearHomingData(false);
        axis->GetHomeCommand()->Do(true);
        EXPECT_TRUE(axis->GetHasBeenHomed().GetValue());
        EXPECT_NEAR(axis->GetActualPosition().GetValue(), 0.0, 1e-9);
        EXPECT_NEAR(axis->GetHomingError().GetValue(), 0.01, 1e-12);
        // The homing speeds lie outside the linear axes' ranges: they read
        // back as the defaults.
        EXPECT_EQ(axis->GetTargetSpeed().GetValue(), id == 'C' ? 30.0 : 15.0);
        EXPECT_EQ(axis->GetTargetAccel().GetValue(), id == 'C' ? 360.0 : 200.0);
        // Clearing again resets the accumulated error to zero, so the 0.01 found below comes from
        // the test-home command alone.
        axis->ClearHomingData(false);
        EXPECT_EQ(axis->GetHomingError().GetValue(), 0.0);
        axis->GetTestHomeCommand()->Do(true);
        EXPECT_TRUE(axis->GetHasBeenHomed().GetValue());
        EXPECT_NEAR(axis->GetHomingError().GetValue(), 0.01, 1e-12);
        ASSERT_TRUE(WaitIdle());
    }
}

TEST_F(SimulatedAxisTest, ModuloBringsTheActualPositionWithinHalfATurn)
{
    struct Case {
        double actual;
        double target;
        double after;
    };
    // The position shifts by whole turns until actual minus target lies from -180 up to, but not
    // including, 180. For 725 and target 10 the difference is 715, so two turns come off and leave
    // 5. The edges differ: 0 against 180 gives -180 and stays, while 0 against -180 gives +180 and
    // drops a turn to -360.
    const Case cases[] = {{725, 10, 5}, {-350, 10, 10}, {0, 180, 0}, {0, -180, -360}, {10, 10, 10}};
    auto c = Axis('C');
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.actual << " -> " << k.target);
        c->GetActualPosition() = k.actual;
        c->GetTargetPosition() = k.target;
        c->GetModuloCommand()->Do(true);
        // Exact comparison works because the inputs and the 360 degree steps are whole numbers,
        // which doubles hold without rounding.
        EXPECT_EQ(c->GetActualPosition().GetValue(), k.after);
        EXPECT_TRUE(c->GetModuloCommand()->IsDone());
    }
}

TEST_F(SimulatedAxisTest, TurningOffOrStoppingCancelsTheMoveUnderWay)
{
    // A real-machine simulator (no extra scaling) keeps a move under way long enough.
    NSimulator slow(nullptr);
    for (bool turnOff : {true, false}) {
        SCOPED_TRACE(turnOff ? "turn off" : "stop");
        std::unique_ptr<NAxisPart_Simulated> x(
            NAxisPart_Simulated::CreateIfRevMatch(true, "A", nullptr, &slow, 'X'));
        // The stop pass first shows that stopping needs the axis on, then turns it back on so that
        // the move below can start.
        if (!turnOff) {
            x->GetAxisOn() = false;
            EXPECT_EQ(KeyChain(ErrorOf([&] { x->GetStopCommand()->Do(true); })),
                      (std::vector<std::string>{"ERR_UNABLE_TO_STOP", "ERR_AXIS_NOT_ON"}));
            x->GetTurnOnCommand()->Do(true);
            EXPECT_TRUE(x->GetAxisOn().GetValue());
        }
        x->GetTargetPosition() = -90.0; // 100 mm at 15 mm/s: 6.7 s
        // Passing false returns without waiting for the move, which leaves it under way to be
        // interrupted.
        x->GetMoveToCommand()->Do(false);
        // Many pending steps prove that the move is still running. Without this check, a move that
        // had already ended would make the cancellation test meaningless.
        ASSERT_GT(slow.GetPendingCount(), 10u);
        if (turnOff) {
            x->GetTurnOffCommand()->Do(true);
            EXPECT_FALSE(x->GetAxisOn().GetValue());
        } else {
            x->GetStopCommand()->Do(true);
        }
        // Waits for the queue to empty before looking at the axis, so no late step can still
        // change the position. It also keeps this axis's steps from running into the next pass,
        // which shares the simulator.
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return slow.GetPendingCount() == 0; }));
        EXPECT_FALSE(x->GetMotionComplete().GetValue());
        EXPECT_GT(x->GetActualPosition().GetValue(), -90.0) << "stopped short of the target";
        // A cancelled move must not count as done: the axis is short of its target and motion
        // complete is false.
        EXPECT_FALSE(x->GetMoveToCommand()->IsDone());
    }
}

TEST(AxisTexts, EveryKeyTheAxisRaisesHasAnEnglishText)
{
    // A hand-kept list: a key newly raised by the axis is checked only once it is added here.
    const char* keys[] = {
        "MOTION_NOT_COMPLETE", "ERR_AXIS_NOT_ON", "ERR_INC_MOVE_NOT_AT_TARGET", "ERR_UNABLE_INIT", "ERR_INIT_TIMEOUT",
        "ERR_NOT_HOMED", "ERR_UNABLE_TO_HOME", "ERR_TIMEOUT_HOMING", "ERR_HOMING_MOVE_INTO_SWITCH",
        "ERR_HOMING_MOVE_OUT_SWITCH", "ERR_HOMING_INDEX_PULSE", "ERR_NOT_AT_TARGET",
        "MOTION_INCOMPLETE_ERR_NOT_AT_TARGET", "ERR_UNABLE_TO_MOVE_TO", "ERR_TIMEOUT_MOVING_TO",
        "ERR_UNABLE_TO_INC_MOVE_TO", "ERR_TIMEOUT_INC_MOVING_TO", "ERR_NOT_ON", "ERR_UNABLE_TO_TURN_ON",
        "ERR_TIMEOUT_TURNING_ON", "ERR_NOT_OFF", "ERR_UNABLE_TO_TURN_OFF", "ERR_TIMEOUT_TURNING_OFF",
        "ERR_NOT_STOPPED", "ERR_UNABLE_TO_STOP", "ERR_TIMEOUT_STOPPING", "COMMAND_MOVE_TO_LIMIT_NOT_ALLOWED",
        "ERR_NOT_AT_LIMIT", "ERR_UNABLE_TO_MOVE_TO_LIMIT", "ERR_TIMEOUT_MOVING_TO_LIMIT", "ERR_CLAMP_HITS_CEILING",
        "ERR_POSITION_PREVENTS_OPENING", "COMMAND_MODULO_NOT_ALLOWED", "ERR_NO_MODULO_SET",
        "ERR_UNABLE_TO_SET_MODULO", "ERR_TIMEOUT_SETTING_MODULO", "ERR_NOT_ALIGN_PHASES",
        "ERR_UNABLE_TO_ALIGN_PHASES", "ERR_TIMEOUT_ALIGN_PHASES", "ERR_UNABLE_RESETPOS", "ERR_RESETPOS_TIMEOUT",
        "COMMAND_INIT", "COMMAND_HOME", "COMMAND_HOME_REPEAT", "COMMAND_TEST_HOME", "COMMAND_MOVE_TO",
        "COMMAND_INC_MOVE_UP", "COMMAND_INC_MOVE_DOWN", "COMMAND_TURN_ON", "COMMAND_TURN_OFF", "COMMAND_STOP",
        "COMMAND_MODULO", "COMMAND_RESETPOS", "COMMAND_ALIGN_PHASES", "COMMAND_MOVE_TO_LIMIT"};
    const NUtils::NWLanguage texts(NAxisPart_Language().GetClassID());
    for (const char* key : keys) {
        const std::string text = NUtils::NWTranslator::GetText(texts.GetStringID(key), NUtils::NWTranslator::ENGLISH).GetUTF8();
        // A text containing "MSG_ID#" is taken as the sign that the key has no English entry. The
        // key is printed so that a failure names the missing one.
        EXPECT_EQ(text.find("MSG_ID#"), std::string::npos) << key;
    }
    // Checks that variables are filled into a text: the axis id goes in as a string, and the
    // number is written with four decimals, so 0.25 reads 0.2500.
    NUtils::NWStringVar vars;
    vars.Set("AXIS_ID", "Y");
    vars.Set("POS_ERROR", 0.25);
    EXPECT_EQ(std::string(NUtils::NWTranslator::GetText(NUtils::NWStringIdVar(texts.GetStringID("ERR_NOT_AT_TARGET"), vars),
                                                        NUtils::NWTranslator::ENGLISH)
                              .GetUTF8()),
              "Axis Y is not at target position. Position error=0.2500.");
}

} // namespace
