// Drive axes: moves and positions in load units, switches, power, the
// three-line failure report of a refused call, and the modulo of a rotary
// axis's position value.

#include "DriveTestSupport.h"

#include <cmath>
#include <limits>

namespace {

// Runs the calls of an NTechnosoftAxis against Sim() and checks both ends: what the caller sees in
// load units, and which variables, commands and library calls reach the drive in internal units
// (IU). Rotary() and Linear() first write ratio, encoder lines and sample period into a board's
// settings and then hand out that board's axis, so the expected numbers in a test follow from
// these three values. Board "Y" is axis 3 in Sim(), board "C" is axis 2. Refusals are injected
// with FailCall and read back as error keys and log lines.
class AxisTest : public DriveTest {
protected:
    // Board "C" with the machine's rotary conversion (-1/360 turn per degree,
    // 2540 lines: -10160 IU per turn) unless another ratio is given.
    NTechnosoftAxis& Rotary(double ratio = -1.0 / 360.0)
    {
        // The settings belong to the board, so a later call with another ratio replaces the
        // conversion set by an earlier one in the same test.
        auto& settings = Board("C").GetSettings()->GetAxisSettings();
        settings.SetLoadRatio(ratio);
        settings.SetEncoderLines(2540);
        settings.SetSamplePeriod(0.001);
        return Board("C").GetAxis();
    }
    // Gives 4000 IU per mm: 500 lines make 2000 increments per turn, times the ratio 2.0. With a
    // sample of 0.001 s, 1 mm/s is 4 IU per sample. Changing a value here shifts the raw numbers
    // expected on axis 3.
    NTechnosoftAxis& Linear()
    {
        auto& settings = Board("Y").GetSettings()->GetAxisSettings();
        settings.SetLoadRatio(2.0);
        settings.SetEncoderLines(500);
        settings.SetSamplePeriod(0.001);
        return Board("Y").GetAxis();
    }
};

TEST_F(AxisTest, MovesAndPositionsTravelInInternalUnits)
{
    NTechnosoftAxis& axis = Linear();
    axis.AxisOn();
    // The move takes its time on the drive: 1.25 mm at 10 mm/s.
    Sim().UseManualClock(true);
    axis.MoveAbsolute(1.25, 10.0, 1000.0, 1000.0);
    // 1.25 mm * 4000 IU per mm = 5000 IU.
    EXPECT_EQ(Sim().GetVariable(3, "TPOS"), 5000);
    EXPECT_DOUBLE_EQ(axis.GetTargetPosition(), 1.25);
    // The manual clock stands still until AdvanceTime, so the 125 ms of travel cannot have passed
    // yet.
    EXPECT_FALSE(axis.IsMotionComplete());
    Sim().AdvanceTime(200);
    EXPECT_DOUBLE_EQ(axis.GetActualPosition(), 1.25);
    EXPECT_TRUE(axis.IsMotionComplete());

    // A held motion accepts the new target but keeps the old position, 1.25, until CompleteMotion
    // puts the axis at -2.5.
    Sim().SetMotionHeld(3, true);
    axis.MoveAbsolute(-2.5, 10.0, 1000.0, 1000.0);
    EXPECT_FALSE(axis.IsMotionComplete());
    EXPECT_DOUBLE_EQ(axis.GetActualPosition(), 1.25);
    Sim().CompleteMotion(3);
    EXPECT_DOUBLE_EQ(axis.GetActualPosition(), -2.5);

    axis.MoveVelocity(-10.0, 1000.0);
    EXPECT_DOUBLE_EQ(axis.GetActualSpeed(), 10.0) << "40 IU per sample, as a magnitude";
    axis.Stop();
    EXPECT_DOUBLE_EQ(axis.GetActualSpeed(), 0.0);

    // 0.5 mm becomes 2000 IU in APOS, and TUM1 has to be the last command executed after the
    // position is set.
    axis.SetActualPosition(0.5);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 2000);
    EXPECT_EQ(Sim().GetExecuted(3).back(), "TUM1");
    // Moves the target 2000 IU away from the actual position, so that the copy made by
    // SetTargetToActual shows.
    Sim().SetVariable(3, "TPOS", 4000);
    axis.SetTargetToActual();
    EXPECT_EQ(Sim().GetVariable(3, "TPOS"), 2000);
}

TEST_F(AxisTest, PowerAndSwitches)
{
    NTechnosoftAxis& axis = Linear();
    axis.PrepareForAxisOn();
    // The whole list is compared, so TUM0 must come before UPD and no other command may have been
    // executed on the axis.
    EXPECT_EQ(Sim().GetExecuted(3), (std::vector<std::string>{"TUM0", "UPD"}));
    axis.AxisOn();
    EXPECT_TRUE(axis.IsAxisOn());
    axis.AxisOff();
    EXPECT_FALSE(axis.IsAxisOn());

    // The home switch is input 3, the limit switch input 2.
    Sim().SetInput(3, 3, true);
    EXPECT_TRUE(axis.IsOnHomeSwitch());
    EXPECT_FALSE(axis.IsOnLimitSwitch());
    Sim().SetInput(3, 3, false);
    Sim().SetInput(3, 2, true);
    EXPECT_FALSE(axis.IsOnHomeSwitch());
    EXPECT_TRUE(axis.IsOnLimitSwitch());
    // Each switch was asked for twice and each query costs one read of its own input: no answer is
    // kept from an earlier query.
    EXPECT_EQ(Sim().CountCalls("TS_GetInput", 3, "3"), 2);
    EXPECT_EQ(Sim().CountCalls("TS_GetInput", 3, "2"), 2);
}

TEST_F(AxisTest, RefusedCallLogsThreeLinesAndStacksTheLibraryLevelError)
{
    NTechnosoftAxis& axis = Linear();
    struct Case {
        const char* function;
        std::function<void()> call;
        const char* operationKey;
        const char* libraryKey;
    };
    // Each row names the library function that fails, the axis call that runs into it, the key of
    // the error thrown and the key of its single child. The TS_SelectAxis row shows that a failure
    // before the power call keeps the operation key of AxisOn and changes only the child.
    const Case cases[] = {
        {"TS_Power", [&] { axis.AxisOn(); }, "UNABLE_TO_TURN_POWER_ON", "TS_FAILED_POWER_ON"},
        {"TS_Power", [&] { axis.AxisOff(); }, "UNABLE_TO_TURN_POWER_OFF", "TS_FAILED_POWER_OFF"},
        {"TS_MoveAbsolute", [&] { axis.MoveAbsolute(1, 1, 1, 1); }, "UNABLE_TO_ABS_MOVE", "TS_FAILED_MOVE_ABSOLUTE"},
        {"TS_MoveVelocity", [&] { axis.MoveVelocity(1, 1); }, "UNABLE_TO_VEL_MOVE", "TS_FAILED_MOVE_VELOCITY"},
        {"TS_Stop", [&] { axis.Stop(); }, "UNABLE_TO_STOP", "TS_FAILED_STOP"},
        {"TS_GetInput", [&] { axis.IsOnHomeSwitch(); }, "UNABLE_TO_READ_HOME_SWITCH", "TS_FAILED_GET_INPUT"},
        {"TS_SetPosition", [&] { axis.SetActualPosition(1); }, "UNABLE_TO_SET_ACTUAL_POSITION",
         "TS_FAILED_SET_POSITION"},
        {"TS_SetTargetPositionToActual", [&] { axis.SetTargetToActual(); }, "UNABLE_TO_SET_TARGET_TO_ACTUAL",
         "TS_FAILED_SET_TARGET_POSITION_TO_ACTUAL"},
        {"TS_SelectAxis", [&] { axis.AxisOn(); }, "UNABLE_TO_TURN_POWER_ON", "TS_FAILED_SELECT_AXIS"},
        {"TS_GetLongVariable", [&] { axis.GetActualPosition(); }, "UNABLE_TO_GET_ACTUAL_POSITION",
         "UNABLE_TO_READ_VARIABLE"},
        {"TS_GetIntVariable", [&] { axis.IsMotionComplete(); }, "UNABLE_TO_GET_MOTION_COMPLETE",
         "UNABLE_TO_READ_VARIABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operationKey);
        Sim().FailCall(c.function, 10, "Drive busy");
        LogTail log(NLog::LOG_MACHINE);
        const auto error = ErrorOf(c.call);
        // A failure left armed here could strike the next row, which would then report the wrong
        // function.
        Sim().ClearFailures();
        EXPECT_EQ(KeyOf(error), c.operationKey);
        EXPECT_EQ(ChildKeys(error), std::vector<std::string>{c.libraryKey});
        const auto lines = log.Lines();
        // Calling back() on an empty vector is undefined, so the test has to stop here if nothing
        // was logged.
        ASSERT_FALSE(lines.empty());
        // rfind with position 0 can match only at the start of the line, which makes this a prefix
        // test.
        EXPECT_EQ(lines.back().rfind("[ERR] Technosoft Axis - Y: --->", 0), 0u) << lines.back();
    }

    // A fresh tail sees this one failure alone, so its lines can be compared exactly: the
    // library's text, the library-level error, then the operation marked with an arrow.
    LogTail log(NLog::LOG_MACHINE);
    Sim().FailCall("TS_Power", 1, "Drive busy");
    ErrorOf([&] { axis.AxisOn(); });
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[ERR] Technosoft Axis - Y: Last Error Text = Drive busy",
                               "[ERR] Technosoft Axis - Y: Axis Y - Failed to power on axis. [Error: Drive busy]",
                               "[ERR] Technosoft Axis - Y: --->Unable to turn power on.",
                           }));
}

// Unlike the calls in the table above, a failed speed read throws without string variables and
// leaves the log empty; the cause is still stacked as a child.
TEST_F(AxisTest, SpeedFailureIsRaisedWithoutVariablesOrLog)
{
    NTechnosoftAxis& axis = Linear();
    Sim().FailCall("TS_GetFixedVariable", 10, "Drive busy");
    LogTail log(NLog::LOG_MACHINE);
    const auto error = ErrorOf([&] { axis.GetActualSpeed(); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_GET_ACTUAL_SPEED");
    EXPECT_TRUE(error.GetErrorID().GetVars().GetStringVariables().empty());
    EXPECT_EQ(ChildKeys(error), std::vector<std::string>{"UNABLE_TO_READ_VARIABLE"});
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AxisTest, NonFiniteValuesNeverReachTheDrive)
{
    NTechnosoftAxis& axis = Linear();
    axis.AxisOn();
    const double nan = std::nan("");
    EXPECT_EQ(KeyOf(ErrorOf([&] { axis.MoveAbsolute(nan, 1, 1, 1); })), "UNABLE_TO_ABS_MOVE");
    EXPECT_EQ(KeyOf(ErrorOf([&] { axis.MoveAbsolute(1, INFINITY, 1, 1); })), "UNABLE_TO_ABS_MOVE");
    EXPECT_EQ(KeyOf(ErrorOf([&] { axis.MoveVelocity(nan, 1); })), "UNABLE_TO_VEL_MOVE");
    EXPECT_EQ(KeyOf(ErrorOf([&] { axis.SetActualPosition(nan); })), "UNABLE_TO_SET_ACTUAL_POSITION");
    EXPECT_EQ(KeyOf(ErrorOf([&] { axis.Modulo(nan); })), "UNABLE_TO_MODULO_POSITION");
    // The sum is zero only if none of the refused values got as far as a library call, whether the
    // bad number was a position or a speed.
    EXPECT_EQ(Sim().CountCalls("TS_MoveAbsolute") + Sim().CountCalls("TS_MoveVelocity") +
                  Sim().CountCalls("TS_SetPosition"),
              0);

    // A target beyond the drive's 32-bit range stops at its end rather than wrapping round.
    axis.MoveAbsolute(1e12, 1, 1, 1);
    // 1e12 mm would be 4e15 IU; the target ends at 2147483647.
    EXPECT_EQ(Sim().GetVariable(3, "TPOS"), std::numeric_limits<int32_t>::max());
}

// The position value is moved by whole turns until it lies within half a turn of the target. For
// the first row the target is 1000 IU and 25000 - 2 * 10160 = 4680, which is 3680 away; one turn
// less would be 6480 away. The third row adds three turns: -30000 + 30480 = 480. In the last row
// 3000 is already within 5080 of 0 and stays.
TEST_F(AxisTest, ModuloShiftsThePositionValueByWholeTurns)
{
    struct Case {
        double ratio;
        int32_t start;
        double target;
        int32_t result;
    };
    // A turn is 10160 IU, half a turn 5080; degrees count negative on the drive.
    const Case cases[] = {
        {-1.0 / 360.0, 25000, -1000.0 * 360.0 / 10160.0, 4680},
        {1.0 / 360.0, 25000, 1000.0 * 360.0 / 10160.0, 4680},
        {-1.0 / 360.0, -30000, 0.0, 480},
        {-1.0 / 360.0, 3000, 0.0, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " start " << c.start);
        NTechnosoftAxis& axis = Rotary(c.ratio);
        Sim().SetVariable(2, "APOS", c.start);
        LogTail log(NLog::LOG_MACHINE);
        axis.Modulo(c.target);
        EXPECT_EQ(Sim().GetVariable(2, "APOS"), c.result);
        // This holds for the row with an unchanged position too, so the position is set even when
        // no turn is taken off.
        EXPECT_EQ(Sim().GetExecuted(2).back(), "TUM1");
        EXPECT_EQ(log.Count("(SetModulo = NewActual) Axis '2' modulo. (IU Start " + std::to_string(c.start)), 1u);
    }
}

// A ratio of 0 gives 0 IU per turn, which leaves no turn to shift by. Modulo must refuse before it
// writes, so APOS keeps 1234.
TEST_F(AxisTest, ModuloWithoutInternalUnitsPerTurnFails)
{
    NTechnosoftAxis& axis = Rotary(0.0);
    Sim().SetVariable(2, "APOS", 1234);
    const auto error = ErrorOf([&] { axis.Modulo(10.0); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_MODULO_POSITION");
    ASSERT_EQ(error.GetNumberOfErrorStacked(), 1u);
    EXPECT_EQ(error.GetChildren()[0].GetErrorID().GetVars().GetStringVariables().at("MSG"),
              "Invalid IU from boards for Modulo");
    EXPECT_EQ(Sim().CountCalls("TS_SetPosition"), 0);
    EXPECT_EQ(Sim().GetVariable(2, "APOS"), 1234);

    // The ratio is valid again here, so this error comes from the target: 1e12 degrees is about
    // -2.8e13 IU, far outside 32 bits.
    NTechnosoftAxis& rotary = Rotary();
    EXPECT_EQ(KeyOf(ErrorOf([&] { rotary.Modulo(1e12); })), "UNABLE_TO_MODULO_POSITION");
}

} // namespace
