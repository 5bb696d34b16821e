// The drill: its coordinate system, the statuses and settings of both modes,
// the state mapping, the setup file, the factories, the texts of the keys it
// raises, and the simulated drill's commands in both modes.

#include "DrillTestSupport.h"

#include "machine/drill/NAuxSpindle_RevA.h"
#include "machine/drill/NAuxSpindle_Simulated.h"
#include "machine/part/NPartCommand.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/text/NWTranslator.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <cmath>

using ArvexTest::WaitUntil;
using DrillTest::DrillMachine;
using DrillTest::KeyOf;
using NUtils::NWException;

namespace {

// ---------------------------------------------------------------------------
// Coordinate system

struct Conversion {
    const char* what;
    unsigned toolType;
    double drillY;
    double value;
    double expected;
    double (*call)(const NAuxSpindleCoordinateSystem&);
};

// The expected values are worked out by hand from small whole numbers, so a failure points at one
// formula. Two objects are used: s gets its offsets set step by step, while d keeps the defaults
// until the tool tip's offsets are set at the end.
TEST(DrillCoordinateSystem, ConvertsWithTheToolsHeightOffsetAndTheMinimumTilt)
{
    NAuxSpindleCoordinateSystem s;
    s.SetToolType(2);
    s.mDrillYOffset.SetValue(3.0);
    EXPECT_DOUBLE_EQ(s.GetYOffsetForTool(), 3.0);
    // Radius, offset and spindle X form a right triangle: radius 5 with offset 3 gives sqrt(25 -
    // 9) = 4, and the way back gives sqrt(16 + 9) = 5. With radius 2 the difference 4 - 9 is
    // negative, so there is no root to take and the radius itself is expected.
    EXPECT_DOUBLE_EQ(s.GetXAtSpindle(5.0), 4.0);
    EXPECT_DOUBLE_EQ(s.GetXFromSpindle(4.0), 5.0);
    EXPECT_DOUBLE_EQ(s.GetXAtSpindle(2.0), 2.0) << "inside the offset the radius stays";
    EXPECT_DOUBLE_EQ(s.GetCAtSpindle(0.05, 30.0), 30.0) << "the centre turns nothing";
    EXPECT_DOUBLE_EQ(s.GetCFromSpindle(0.0, 30.0), 30.0) << "the centre turns nothing, and divides by nothing";

    // Each tool type reads its own offset; unknown types none.
    s.mShelfYOffset.SetValue(1.0);
    s.mMillYOffset.SetValue(-2.0);
    s.mGrooveYOffset.SetValue(4.0);
    // The four offsets all differ and none is zero, so a type that read a neighbour's offset would
    // show. Types 0 and 9 have no offset of their own and must give 0, whatever the others hold.
    for (auto [type, offset] : {std::pair<unsigned, double>{0, 0.0}, {1, 1.0}, {2, 3.0}, {3, -2.0}, {4, 4.0}, {9, 0.0}}) {
        s.SetToolType(type);
        EXPECT_DOUBLE_EQ(s.GetYOffsetForTool(), offset) << "tool type " << type;
    }

    // A negative offset with a radius inside it gives the radius, never a NaN.
    s.SetToolType(3);
    // The offset is -2 here, so its square is larger than that of radius 1: 1 - 4 = -3 under the
    // root. The guard has to compare the offset's size, not its signed value, because 1 is greater
    // than -2.
    EXPECT_DOUBLE_EQ(s.GetXAtSpindle(1.0), 1.0);
    EXPECT_TRUE(std::isfinite(s.ConvertX(1.0, 0, 0, 10.0, 0, 0, 0)));
    EXPECT_TRUE(std::isfinite(s.ConvertC(1.0, 0, 0, 10.0, 20.0)));

    // Defaults, tool type 0: X and Z offsets only; B never below 10 degrees.
    NAuxSpindleCoordinateSystem d;
    // Without a tool offset the conversion is a plain shift: 30 becomes 10.75, a default X offset
    // of -19.25, and Z 5 becomes -24.59, a default of -29.59. Changing these defaults moves an
    // uncalibrated drill and breaks these two lines.
    EXPECT_NEAR(d.ConvertX(30.0, 0, 0, 10.0, 0, 0, 0), 10.75, 1e-12);
    EXPECT_NEAR(d.ConvertZ(0, 0, 5.0, 10.0, 0, 0, 0), -24.59, 1e-12);
    EXPECT_DOUBLE_EQ(d.ConvertB(0, 0, 0, 0.0, 0), 10.0);
    EXPECT_DOUBLE_EQ(d.ConvertB(0, 0, 0, 25.0, 0), 25.0);
    // The minimum holds on the way back too: a tilt of 3 is read as 10, so a tilt below 10 can't
    // be recovered by extracting it.
    EXPECT_DOUBLE_EQ(d.ExtractB(0, 0, 0, 3.0, 0), 10.0);
    EXPECT_DOUBLE_EQ(d.GetBladeRadius(), 0.0);

    // The tool tip's offsets turn with the tilt.
    d.mToolHorizontalOffset.SetValue(2.0);
    d.mToolVerticalOffset.SetValue(1.0);
    // At 90 degrees the tool's axes have changed places: X gets the vertical sum 1 + 0 = 1, and Z
    // gets the horizontal sum 2 + 0.5 with its sign turned, -2.5. At 0 degrees each stays on its
    // own axis: X is 2 + 0 = 2 and Z is 1 + 0.5 = 1.5. The last two arguments add to the stored
    // offsets.
    EXPECT_NEAR(d.GetXOffsetForToolRotation(90.0, 0, 0, 0.5, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(d.GetZOffsetForToolRotation(90.0, 0, 0, 0.5, 0.0), -2.5, 1e-12);
    EXPECT_NEAR(d.GetXOffsetForToolRotation(0.0, 0, 0, 0.0, 0.5), 2.0, 1e-12);
    EXPECT_NEAR(d.GetZOffsetForToolRotation(0.0, 0, 0, 0.0, 0.5), 1.5, 1e-12);
}

// Each offset is set to a different value other than zero, so one that is left out or applied with
// the same sign in both directions shows up as an error in the result.
TEST(DrillCoordinateSystem, ExtractingAConvertedPointGivesItBack)
{
    NAuxSpindleCoordinateSystem s;
    s.SetToolType(4);
    s.mGrooveYOffset.SetValue(2.5);
    s.mXOffset.SetValue(-12.0);
    s.mZOffset.SetValue(7.0);
    s.mBOffset.SetDegrees(4.0);
    s.mCOffset.SetDegrees(33.0);
    s.mToolHorizontalOffset.SetValue(3.0);
    s.mToolVerticalOffset.SetValue(1.5);
    struct Point {
        double x, z, b, c, h, v;
    };
    // The points cover a plain case, a tilt below the minimum with tool offsets, and a radius just
    // outside the groove offset: 2.6 against 2.5 leaves sqrt(6.76 - 6.25), about 0.71, where the
    // root is most sensitive. C values of 300 and -20 must come back as they are, not wrapped into
    // another turn.
    for (const Point& p : {Point{30.0, 2.0, 15.0, 40.0, 0.0, 0.0}, Point{12.0, -4.0, 0.0, 300.0, 1.0, 0.5},
                           Point{2.6, 0.5, 45.0, -20.0, 0.25, 0.0}}) {
        const double x = s.ConvertX(p.x, 0, p.z, p.b, p.c, p.h, p.v);
        const double z = s.ConvertZ(p.x, 0, p.z, p.b, p.c, p.h, p.v);
        const double b = s.ConvertB(p.x, 0, p.z, p.b, p.c);
        const double c = s.ConvertC(p.x, 0, p.z, p.b, p.c);
        // X, Z and C are extracted with the tilt originally asked for, p.b, and not with the
        // converted b. Both directions must apply the minimum and the B offset to the same input,
        // or the tool tip's share would not cancel out.
        EXPECT_NEAR(s.ExtractX(x, 0, z, p.b, c, p.h, p.v), p.x, 1e-9) << p.x;
        EXPECT_NEAR(s.ExtractZ(x, 0, z, p.b, c, p.h, p.v), p.z, 1e-9) << p.x;
        // B alone does not come back as it went in. The expected value is the tilt raised to the
        // minimum, less the offset of 4: a requested 15 gives 11 and a requested 0 gives 10 - 4 =
        // 6.
        EXPECT_NEAR(s.ExtractB(x, 0, z, b - 4.0, c), std::max(10.0, p.b) - 4.0, 1e-9) << p.x;
        EXPECT_NEAR(s.ExtractC(x, 0, z, p.b, c, p.h, p.v), p.c, 1e-9) << p.x;
    }
}

// ---------------------------------------------------------------------------
// The part

std::vector<std::string> StatusKeys(const NPart& part)
{
    // Collects the keys and not the translated names, so the comparisons don't depend on the
    // language. The list's order is kept, which makes the tests check order and count as well as
    // content.
    std::vector<std::string> keys;
    for (const NPartStatus* status : part.GetListOfStatus())
        keys.push_back(status->GetName().GetKey());
    return keys;
}

std::vector<std::string> SettingKeys(const NPart& part)
{
    std::vector<std::string> keys;
    for (const NPartSetting* setting : part.GetListOfSettings())
        keys.push_back(setting->GetName().GetKey());
    return keys;
}

std::vector<std::string> CommandKeys(const std::vector<NPartCommand*>& commands)
{
    std::vector<std::string> keys;
    for (const NPartCommand* command : commands)
        keys.push_back(command->GetName().GetKey());
    return keys;
}

// The states are written straight into the status values, without running a command. The derived
// statuses are read on the next line with no wait, so they must be updated within SetValue itself.
TEST_F(DrillMachine, CombinedModeShowsOneStateAndMapsItToTheStatuses)
{
    NAuxSpindle_Simulated drill(&mSimulator, mSystem.get(), Group(), false);
    EXPECT_EQ(drill.GetUID(), "DRILL");
    EXPECT_EQ(drill.GetEnglishName(), "Drill");
    EXPECT_EQ(drill.GetRevision(), "Simulated");
    EXPECT_EQ(StatusKeys(drill), (std::vector<std::string>{"REVISION", "IS_ON", "IS_ENGAGED", "IS_RETRACTED",
                                                           "CURRENT_STATE", "REQUESTED_STATE"}));
    EXPECT_EQ(SettingKeys(drill), (std::vector<std::string>{"CAL_X", "CAL_Y", "CAL_G_Y", "CAL_Z", "CAL_C"}));
    EXPECT_EQ(CommandKeys(drill.GetListOfCommands()),
              (std::vector<std::string>{"COMMAND_ENGAGE_AUX_SPINDLE", "COMMAND_PARK_AUX_SPINDLE", "COMMAND_RESET"}));
    // The full list also holds the motor and jog commands that the shown list leaves out in this
    // mode. They still exist as members and can be run, as the simulated command tests do.
    EXPECT_EQ(CommandKeys(drill.GetAllCommands()),
              (std::vector<std::string>{"COMMAND_TURN_AUX_SPINDLE_ON", "COMMAND_TURN_AUX_SPINDLE_OFF",
                                        "COMMAND_ENGAGE_AUX_SPINDLE", "COMMAND_PARK_AUX_SPINDLE", "COMMAND_RESET",
                                        "COMMAND_TURN_AUX_SPINDLE_JOGN", "COMMAND_TURN_AUX_SPINDLE_JOGP"}));
    EXPECT_EQ(drill.mCurrentState.GetValue(), "OFF");
    EXPECT_EQ(drill.mRequestedState.GetValue(), "OFF");

    // state, then (engaged, on); other states leave both as they were.
    struct Step {
        const char* state;
        bool engaged;
        bool on;
    };
    // The order of the steps matters. Both flags are true before each of RETRACTED, ERROR and OFF,
    // so a false afterwards comes from that state and is not left over. JOG_P and READY follow a
    // true pair to show that they don't clear it.
    for (const Step& step : {Step{"EXTENDED", true, true}, Step{"JOG_P", true, true}, Step{"RETRACTED", false, false},
                             Step{"EXTENDED", true, true}, Step{"READY", true, true}, Step{"ERROR", false, false},
                             Step{"EXTENDED", true, true}, Step{"OFF", false, false}}) {
        drill.mCurrentState.SetValue(step.state);
        EXPECT_EQ(drill.mIsEngaged.GetValue(), step.engaged) << step.state;
        EXPECT_EQ(drill.mIsOn.GetValue(), step.on) << step.state;
    }
    // The motor's state of the separate mode means nothing here.
    drill.mSpindleCurrentState.SetValue("ON");
    // The last combined state was OFF, so a motor state that did count here would turn this flag
    // to true.
    EXPECT_FALSE(drill.mIsOn.GetValue());

    // A profile goes to the motion system in the drill's coordinates.
    NMultiAxisPvtProfile profile;
    // The motion system is handed a pointer to this local profile, and GetPvtProfile must return
    // that same object. The fixture's system outlives the test body, so the pointer is taken back
    // at the end, before the profile goes out of scope.
    drill.SetPvtProfile(&profile);
    EXPECT_EQ(mSystem->GetPvtProfile(), &profile);
    EXPECT_EQ(mSystem->GetProfileCoordinateSystem(), &drill.GetAuxSpindleCoordinateSystem());
    EXPECT_EQ(mSystem->GetBoardNames(), "XYZABCD");
    mSystem->SetPvtProfile(nullptr, nullptr, "");
}

TEST_F(DrillMachine, SeparateModeShowsBothObjectsAndTheMotorStateSetsOn)
{
    NAuxSpindle_Simulated drill(&mSimulator, mSystem.get(), Group(), true);
    EXPECT_EQ(StatusKeys(drill),
              (std::vector<std::string>{"REVISION", "IS_ON", "IS_ENGAGED", "IS_RETRACTED", "CURRENT_STATE1",
                                        "REQUESTED_STATE1", "CURRENT_STATE2", "REQUESTED_STATE2"}));
    EXPECT_EQ(SettingKeys(drill),
              (std::vector<std::string>{"EXTEND_STRONG", "EXTEND_WEAK", "RETRACT_STRONG", "RETRACT_WEAK", "CAL_X",
                                        "CAL_Y", "CAL_G_Y", "CAL_Z", "CAL_C"}));
    EXPECT_EQ(CommandKeys(drill.GetListOfCommands()),
              (std::vector<std::string>{"COMMAND_TURN_AUX_SPINDLE_ON", "COMMAND_TURN_AUX_SPINDLE_OFF",
                                        "COMMAND_ENGAGE_AUX_SPINDLE", "COMMAND_PARK_AUX_SPINDLE", "COMMAND_RESET",
                                        "COMMAND_TURN_AUX_SPINDLE_JOGN", "COMMAND_TURN_AUX_SPINDLE_JOGP"}));
    // STARTING comes after ON and must leave the flag true. ON is repeated before OFF because
    // ERROR has already cleared the flag, and OFF could otherwise not be seen to do anything.
    for (auto [state, on] : {std::pair<const char*, bool>{"ON", true}, {"STARTING", true}, {"ERROR", false},
                             {"ON", true}, {"OFF", false}}) {
        drill.mSpindleCurrentState.SetValue(state);
        EXPECT_EQ(drill.mIsOn.GetValue(), on) << state;
    }
    drill.mSpindleCurrentState.SetValue("ON");
    // RETRACTED would clear the on flag in combined mode. The motor is set to ON first so that an
    // unwanted change would be visible.
    drill.mCurrentState.SetValue("RETRACTED");
    EXPECT_TRUE(drill.mIsOn.GetValue()) << "the combined state means nothing here";
    EXPECT_FALSE(drill.mIsEngaged.GetValue());
}

TEST_F(DrillMachine, TheSetupFileKeepsTheCurrentsAndTheCalibrationInBothModes)
{
    // The file is removed at the start of each pass, because the second pass would otherwise load
    // the 70 saved by the first and fail the check for the default 60. The currents are saved in
    // combined mode too, although the settings list doesn't show them there.
    for (bool separate : {false, true}) {
        std::filesystem::remove("setup/aux_spindle.xml");
        {
            // This drill lives in a block of its own. It must still exist when the setup is saved,
            // and be gone before the second drill is built, so that the values read later can only
            // come from the file.
            NAuxSpindle_Simulated drill(&mSimulator, mSystem.get(), Group(), separate);
            EXPECT_DOUBLE_EQ(drill.mExtendWeak.GetValue(), 60.0);
            drill.mExtendWeak.SetValue(70.0);
            drill.GetAuxSpindleCoordinateSystem().mDrillYOffset.SetValue(1.25);
            NSetupSystem::Save(false, NAuxSpindle::SETUP_ADDRESS);
        }
        const std::string text = mFolder.ReadFile("setup/aux_spindle.xml");
        EXPECT_NE(text.find("ExtendWeak"), std::string::npos) << separate;
        EXPECT_NE(text.find("coordinate_system"), std::string::npos) << separate;
        EXPECT_NE(text.find("mToolVerticalOffset"), std::string::npos) << separate;
        EXPECT_EQ(text.find("(none)"), std::string::npos) << "every entry has a name; separate " << separate;

        NAuxSpindle_Simulated drill(&mSimulator, mSystem.get(), Group(), separate);
        EXPECT_DOUBLE_EQ(drill.mExtendWeak.GetValue(), 70.0) << separate;
        EXPECT_DOUBLE_EQ(drill.GetAuxSpindleCoordinateSystem().mDrillYOffset.GetValue(), 1.25) << separate;
    }
}

TEST_F(DrillMachine, TheFactoriesFollowTheRevisionRule)
{
    struct Case {
        bool simulation;
        const char* revision;
        bool hardware;
        bool simulated;
    };
    // The simulation flag outweighs the revision: true with "A" gives the simulated drill only.
    // Without the flag the name "SimulationMode" selects it as well. "B" and the lower-case "a"
    // match neither factory, so the comparison is exact.
    for (const Case& c : {Case{false, "A", true, false}, Case{true, "A", false, true},
                          Case{false, "SimulationMode", false, true}, Case{false, "B", false, false},
                          Case{false, "a", false, false}}) {
        // The factory returns a raw pointer that the caller owns, or null when the revision
        // doesn't match. The hardware drill is released before the other factory runs, so two
        // drills never stand on the same motion system and group at once.
        std::unique_ptr<NAuxSpindle_RevA> hardware(
            NAuxSpindle_RevA::CreateIfRevMatch(c.simulation, c.revision, mSystem.get(), Group(), false));
        EXPECT_EQ(hardware != nullptr, c.hardware) << c.simulation << " " << c.revision;
        hardware.reset();
        std::unique_ptr<NAuxSpindle_Simulated> simulated(NAuxSpindle_Simulated::CreateIfRevMatch(
            c.simulation, c.revision, &mSimulator, mSystem.get(), Group(), false));
        EXPECT_EQ(simulated != nullptr, c.simulated) << c.simulation << " " << c.revision;
    }
}

TEST(DrillTexts, EveryKeyTheDrillShowsOrRaisesHasAnEnglishText)
{
    const NUtils::NWClassID texts = NAuxSpindle_Language().GetClassID();
    for (const char* key :
         {"TITLE", "EXTEND_STRONG", "EXTEND_WEAK", "RETRACT_STRONG", "RETRACT_WEAK", "ERR_NOT_ON", "ERR_NOT_OFF",
          "ERR_NOT_RESET", "ERR_UNABLE_TO_ENGAGE_AUX_SPINDLE", "ERR_UNABLE_TO_PARK_AUX_SPINDLE",
          "ERR_UNABLE_TO_TURN_AUX_SPINDLE_ON", "ERR_UNABLE_TO_TURN_AUX_SPINDLE_OFF", "ERR_UNABLE_TO_RESET",
          "TIMEOUT_TO_RESET", "TIMEOUT_TO_ENGAGE_AUX_SPINDLE", "COMMAND_TURN_AUX_SPINDLE_JOGN"}) {
        const std::string text =
            NUtils::NWTranslator::GetText(NUtils::NWStringID(texts, key), NUtils::NWTranslator::ENGLISH).GetUTF8();
        // A key without a text comes back as a string containing this mark instead of failing, so
        // the test has to search for it.
        EXPECT_EQ(text.find("MSG_ID#"), std::string::npos) << key << ": " << text;
    }
}

// ---------------------------------------------------------------------------
// Simulated drill

TEST_F(DrillMachine, SimulatedCombinedCommandsAllReachTheirGoal)
{
    NAuxSpindle_Simulated drill(&mSimulator, mSystem.get(), Group(), false);

    // In combined mode one request covers slide and motor, so turning on asks for EXTENDED and
    // sets both flags. Do(true) returns once the goal is reached, which is why the states are read
    // without waiting.
    drill.mCommandTurnOn->Do(true);
    EXPECT_EQ(drill.mRequestedState.GetValue(), "EXTENDED");
    EXPECT_EQ(drill.mCurrentState.GetValue(), "EXTENDED");
    EXPECT_TRUE(drill.mIsOn.GetValue());
    EXPECT_TRUE(drill.mIsEngaged.GetValue());

    // Already engaged: nothing is requested.
    drill.mRequestedState.SetValue("MARK");
    drill.mCommandEngage->Do(true);
    // MARK is a value no command requests, so finding it unchanged proves that engage wrote
    // nothing.
    EXPECT_EQ(drill.mRequestedState.GetValue(), "MARK");

    // Park right after engage lands on retracted.
    drill.mCommandTurnOff->Do(true);
    // The drill is turned off first, because an engage that is already done would be skipped and
    // park would not follow a real move.
    drill.mCommandEngage->Do(true);
    drill.mCommandPark->Do(true);
    EXPECT_EQ(drill.mCurrentState.GetValue(), "RETRACTED");
    EXPECT_FALSE(drill.mIsEngaged.GetValue());

    // Reset stands the drill off; the jogs count as done (run only on redo).
    drill.mCommandReset->Do(true);
    EXPECT_EQ(drill.mRequestedState.GetValue(), "READY");
    EXPECT_EQ(drill.mCurrentState.GetValue(), "OFF");
    // A command that counts as done is skipped unless redo is allowed, so each jog needs AllowRedo
    // first. Do(true) then returns without waiting for the move, and the simulated state arrives
    // later; hence the wait below. JOG_N is expected because it is requested last.
    for (NPartCommand* jog : {drill.mCommandJogP, drill.mCommandJogN}) {
        jog->AllowRedo(true);
        jog->Do(true);
    }
    EXPECT_EQ(drill.mRequestedState.GetValue(), "JOG_N");
    ASSERT_TRUE(WaitUntil([&] { return drill.mCurrentState.GetValue() == "JOG_N"; }, 10000));
}

TEST_F(DrillMachine, SimulatedSeparateCommandsMoveTheSlideAndTheMotorApart)
{
    NAuxSpindle_Simulated drill(&mSimulator, mSystem.get(), Group(), true);

    drill.mCommandEngage->Do(true);
    EXPECT_EQ(drill.mPositionRequestedState.GetValue(), "EXTENDED");
    EXPECT_TRUE(drill.mIsEngaged.GetValue());
    // Retracted is a status of its own in this mode, so both ends of the slide are checked after a
    // move.
    EXPECT_FALSE(drill.mIsRetracted.GetValue());
    EXPECT_EQ(drill.mPositionCurrentState.GetValue(), "EXTENDED");
    EXPECT_FALSE(drill.mIsOn.GetValue()) << "the slide does not start the motor";

    drill.mCommandTurnOn->Do(true);
    EXPECT_EQ(drill.mSpindleRequestedState.GetValue(), "ON");
    EXPECT_TRUE(drill.mIsOn.GetValue());
    drill.mCommandTurnOff->Do(true);
    EXPECT_FALSE(drill.mIsOn.GetValue());

    drill.mCommandPark->Do(true);
    EXPECT_TRUE(drill.mIsRetracted.GetValue());
    EXPECT_FALSE(drill.mIsEngaged.GetValue());
    // OFF is the initial value of the combined request; the slide commands write to the position
    // request instead.
    EXPECT_EQ(drill.mRequestedState.GetValue(), "OFF") << "the combined request stays untouched";

    // The motor is started again so that reset has something to stop. Its last request was already
    // OFF, and without this step the checks below would hold even if reset did nothing.
    drill.mCommandTurnOn->Do(true);
    drill.mCommandReset->Do(true);
    EXPECT_EQ(drill.mPositionRequestedState.GetValue(), "OFF");
    EXPECT_EQ(drill.mSpindleRequestedState.GetValue(), "OFF");
    EXPECT_FALSE(drill.mIsOn.GetValue());
}

} // namespace
