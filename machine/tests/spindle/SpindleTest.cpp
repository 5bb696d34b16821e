// The main spindle: its coordinate system (calibration offsets and the
// conversions of a spindle phase), the spindle base (settings file, warm-up
// rule, speed monitor, profiles in its coordinate system) and the simulated
// spindle's commands on a simulated machine.

#include "drive/board/NTechnosoftMotionSystem.h"
#include "sim/drives/NTmlSimulation.h"
#include "machine/axis/NAxisPart_Simulated.h"
#include "machine/axis/NSpindleSelector.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/part/NSimulator.h"
#include "machine/spindle/NSpindle_Simulated.h"
#include "machine/tests/MachineTestSupport.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/thread/NSystemTime.h"
#include "tooling/NChuckStore.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "nutils/testing/ErrorKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ArvexTest::ErrorOf;
using ArvexTest::KeyChain;
using ArvexTest::KeyOf;

using MachineTestSupport::KeysOf;

// ---------------------------------------------------------------------------
// Coordinate system

TEST(SpindleCoordinateSystemTest, CalibrationKeepsCWithinOneTurnAndRefusesValuesOutOfRange)
{
    struct Case {
        double stored, dc, expected;
    };
    // Worked rows: 350 + 20 = 370 wraps to 10, 10 - 20 = -10 wraps to 350, and 90 - 1080.5 =
    // -990.5 comes up to 89.5 after three full turns are added. The infinite and NaN rows expect
    // the stored 10 back, so a change that is not a finite number has to leave the offset alone.
    for (const Case& c : std::vector<Case>{{350.0, 20.0, 10.0},
                                           {10.0, -20.0, 350.0},
                                           {0.0, 720.0, 0.0},
                                           {90.0, -1080.5, 89.5},
                                           {10.0, 1.0e12, std::fmod(10.0 + 1.0e12, 360.0)},
                                           {10.0, std::numeric_limits<double>::infinity(), 10.0},
                                           {10.0, std::numeric_limits<double>::quiet_NaN(), 10.0}}) {
        // A new system for each row, so that no offset carries over from the row before.
        NSpindleCoordinateSystem system;
        system.GetCOffset().SetDegrees(c.stored);
        system.CalibrateC(c.dc);
        // The comparison is on plain numbers, not on angles: in the 0 + 720 row a result of 360
        // would fail although it is the same direction as 0.
        EXPECT_NEAR(system.GetCOffset().GetDegrees(), c.expected, 1e-6) << c.stored << " + " << c.dc;
    }

    NSpindleCoordinateSystem system;
    system.CalibrateZ(100.0);
    // The change is added to the offset in force: 100 - 0.5 = 99.5. CalibrateZ, in contrast,
    // replaces it.
    system.OffsetZCalibration(-0.5);
    EXPECT_DOUBLE_EQ(system.GetZOffset().GetValue(), 99.5);
    system.CalibrateXY(12.5, -2.0);
    EXPECT_DOUBLE_EQ(system.GetXOffset().GetValue(), 12.5);
    EXPECT_DOUBLE_EQ(system.GetYOffset().GetValue(), -2.0);
    // Outside their ranges the offsets read as their defaults.
    system.CalibrateXY(150.0, 11.0);
    system.CalibrateZ(-200.0);
    // The values accepted before, 12.5, -2 and 99.5, are not kept. A refused calibration falls
    // back to 45.356, 0 and 102.5, which are positions of their own, so a caller can't take a
    // refused value for "nothing changed".
    EXPECT_DOUBLE_EQ(system.GetXOffset().GetValue(), 45.356);
    EXPECT_DOUBLE_EQ(system.GetYOffset().GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(system.GetZOffset().GetValue(), 102.5);
    // Nothing has calibrated C on this system, so 340 is the offset it starts with.
    EXPECT_NEAR(system.GetCOffset().GetDegrees(), 340.0, 1e-9);
    // A parameter added to or taken from these settings has to change this count.
    EXPECT_EQ(system.GetSettings()->GetNumberOfParam(), 4u);
}

TEST(SpindleCoordinateSystemTest, ConversionsFollowTheBladeAndTheVerticalOffset)
{
    NSpindleCoordinateSystem system;
    system.CalibrateXY(40.0, 3.0);
    system.CalibrateZ(100.0);
    system.GetCOffset().SetDegrees(20.0);
    // The rough offset is added to the converted Z and taken out again on extraction, so its sign
    // differs between the two expectations below.
    system.GetRoughZOffset() = -2.0;

    // Without a blade the vertical offset plays no part.
    EXPECT_DOUBLE_EQ(system.ConvertX(5.0, 0, 0, 0, 0, 0, 0), 5.0 - 40.0);
    // The angle is the fifth argument and the radius the first. With no blade the radius has no
    // effect on C, and the result is 90 - 20 = 70.
    EXPECT_DOUBLE_EQ(system.ConvertC(5.0, 0, 0, 0, 90.0), 90.0 - 20.0);
    EXPECT_DOUBLE_EQ(system.ExtractX(-35.0, 0, 0, 0, 0, 0, 0), 5.0);
    // Z changes direction between the two systems: 100 - 30 - 2 = 68. Feeding 68 to ExtractZ gives
    // 100 - 68 + 2 = 30 again.
    EXPECT_DOUBLE_EQ(system.ConvertZ(0, 0, 30.0, 0, 0, 0, 0), 100.0 - 30.0 - 2.0);
    EXPECT_DOUBLE_EQ(system.ExtractZ(0, 0, 68.0, 0, 0, 0, 0), 100.0 - 68.0 + 2.0);

    // With a blade radius set, the Y offset of 3 counts as a height. The radius becomes the long
    // side of a right triangle and X its horizontal side. A radius of 5 is first raised to 10.5,
    // so X is sqrt(110.25 - 9) - 40, about -29.94.
    system.SetBladeRadius(50.0);
    // Too close to the centre: raised to the smallest radius first.
    EXPECT_DOUBLE_EQ(system.ConvertX(5.0, 0, 0, 0, 0, 0, 0), std::sqrt(10.5 * 10.5 - 9.0) - 40.0);
    // The maximum blade radius is added to the smallest radius: 10.5 + 2 = 12.5. A radius of 12,
    // which was far enough out before, is now raised as well.
    system.mMaximumBladeRadius = 2.0;
    EXPECT_DOUBLE_EQ(system.ConvertX(12.0, 0, 0, 0, 0, 0, 0), std::sqrt(12.5 * 12.5 - 9.0) - 40.0);
    // The height of 3 at radius 30 turns the contact point by asin(0.1), about 5.74 degrees. C
    // therefore becomes 90 - 5.74 - 20, about 64.26.
    const double delta = std::asin(3.0 / 30.0) * 180.0 / 3.141592653589793;
    EXPECT_DOUBLE_EQ(system.ConvertC(30.0, 0, 0, 0, 90.0), 90.0 - delta - 20.0);
    // Extract undoes Convert away from the centre.
    const double x = system.ConvertX(30.0, 0, 0, 0, 0, 0, 0);
    // The round trip uses 30 because it lies outside the smallest radius. A radius that was raised
    // on the way in can't be recovered from its X.
    EXPECT_NEAR(system.ExtractX(x, 0, 0, 0, 0, 0, 0), 30.0, 1e-9);
    // ExtractC needs the same radius that ConvertC was given, since the correction angle depends
    // on it.
    EXPECT_NEAR(system.ExtractC(30.0, 0, 0, 0, system.ConvertC(30.0, 0, 0, 0, 90.0), 0, 0), 90.0, 1e-9);

    // A clamp larger than the smallest radius keeps the blade further out.
    NTopSideClamp clamp("clamp", 1, 60, 60);
    // The system is given the address of a local object, which has to stay alive for the
    // conversion below.
    system.SetCurrentClamp(&clamp);
    // The expected limit is the larger of 10.5 and the clamp's radius at angle 0. The blade's 2 is
    // added on top of it, as it was without a clamp.
    const double r = std::max(10.5, clamp.GetRadiusAtAngle(NAngle(0.0, NAngle::DEGREES)));
    // Guards the test itself: with a clamp of 10.5 or less the next expectation would hold even if
    // the clamp were ignored.
    ASSERT_GT(r, 10.5);
    EXPECT_DOUBLE_EQ(system.ConvertX(5.0, 0, 0, 0, 0, 0, 0), std::sqrt((r + 2.0) * (r + 2.0) - 9.0) - 40.0);
}

TEST(SpindleCoordinateSystemTest, CalibrationZOffsetsApplyToTheirPhaseAndArcOnly)
{
    NSpindleCoordinateSystem system;
    system.CalibrateZ(100.0);
    // Offsets are stored with a phase type, and a lookup considers those whose type equals this
    // one.
    system.mPhaseType = 3;
    const NAngle zero(0.0, NAngle::DEGREES), quarter(90.0, NAngle::DEGREES), half(180.0, NAngle::DEGREES);
    // Added first and covering the same arc as a later entry, so a lookup that ignored the phase
    // type would return 9 in the expectations that follow.
    system.AddOffset(4, zero, half, 9.0);
    EXPECT_DOUBLE_EQ(system.GetZOffsetWhenCalibrating(-45.0), 0.0) << "another phase type";
    system.AddOffset(3, zero, quarter, 0.25);
    system.AddOffset(3, zero, half, 0.5);
    // The arc holds the angle -c: c = -45 lies in both, the first added wins.
    EXPECT_DOUBLE_EQ(system.GetZOffsetWhenCalibrating(-45.0), 0.25);
    // c = -135 stands for the angle 135, which is outside the quarter but inside the half turn, so
    // the second entry applies.
    EXPECT_DOUBLE_EQ(system.GetZOffsetWhenCalibrating(-135.0), 0.5);
    // c = 45 stands for -45, which is 315 degrees and lies in neither arc. No match gives 0, not
    // an error.
    EXPECT_DOUBLE_EQ(system.GetZOffsetWhenCalibrating(45.0), 0.0);
    // The calibration offset is added: 100 - 10 + 0.25 = 90.25.
    EXPECT_DOUBLE_EQ(system.ConvertZ(0, 0, 10.0, 0, -45.0, 0, 0), 90.25);
    // Convert and Extract are therefore not inverses while an offset applies: extracting 90.25
    // here would give 9.75 and not 10.
    EXPECT_DOUBLE_EQ(system.ExtractZ(0, 0, 90.0, 0, -45.0, 0, 0), 10.0) << "extract has no calibration offset";
    // Clearing drops the entries of every phase type, including the one stored for type 4, which
    // is why the count goes to 0.
    system.ClearCalibrationZOffset();
    EXPECT_EQ(system.GetCalibrationZOffsetCount(), 0u);
    EXPECT_DOUBLE_EQ(system.GetZOffsetWhenCalibrating(-45.0), 0.0);
}

// ---------------------------------------------------------------------------
// Spindle parts on a simulated machine

using MachineTestSupport::SimulatedMachine;

// The spindle base alone: its speed test is decided by the test.
class BareSpindle : public NSpindle {
public:
    BareSpindle(NMotionSystem* system, NTechnosoftGroup* group, NSpindleSelector* selector)
        : NSpindle("A", system, group, selector)
    {
    }
    // The limit is inclusive and the last argument is ignored. Against a target of 8000, an actual
    // speed of 7950 is at speed and 3100 is not.
    bool IsAtSpeed(double target, double actual, bool) const override { return std::fabs(target - actual) <= 100.0; }
    // Sets the watched speed directly, since the tests of this class run no command that would do
    // it. Zero means that nothing is watched.
    void SetMonitoredSpeed(int speed) { mMonitoredSpeed = speed; }
};

// Builds the hardware, three axes and the motion system for each test, but no spindle. A test
// creates its own, so it can first write a settings file or choose to run without a simulator.
class SpindleTest : public testing::Test {
protected:
    SpindleTest()
    {
        // The simulation is one shared instance for the whole process, so it is reset both before
        // and after a test to keep boards and state from leaking into the next one.
        NTmlSimulation::Instance().Reset();
        // These paths are relative to the working folder. mFolder is a member and so already
        // exists when this body runs.
        std::filesystem::create_directories("setup");
        std::filesystem::create_directories("temp");
        // Has to come before a spindle is constructed, because the simulated spindle reads its
        // settings at construction.
        NSetupSystem::SetPath("./setup/");
        mHardware = std::make_unique<NMachineHardwareInterface>();
        mHardware->SetSimulationMode(true);
        // Each pair is an axis id and its board, and the two names differ: axis X is on board Y
        // and axis Z on board X. The order of the pairs fixes the indexes used for the motion
        // system below: 0 is X, 1 is Z, 2 is C.
        for (auto [id, board] : {std::pair<unsigned char, const char*>{'X', "Y"}, {'Z', "X"}, {'C', "C"}})
            mAxes.emplace_back(
                NAxisPart_Simulated::CreateIfRevMatch(true, "A", mHardware->GetBoard(board), &mSimulator, id));
        // Takes the axes as plain pointers. mAxes keeps the ownership, so it must not be cleared
        // while the motion system exists.
        mSystem = std::make_unique<NMotionSystem>(Group(), mHardware->GetMotionSystem()->GetMultiAxisMotionProfile(),
                                                  mAxes[0].get(), mAxes[1].get(), mAxes[2].get(), false);
    }
    ~SpindleTest() override
    {
        // As the machine does: no simulated change may reach a part that goes.
        mSimulator.Stop();
        // From here the parts go in the reverse order of their creation. The spindle was built on
        // the motion system, that on the axes, and they on the boards of the hardware.
        mSpindle.reset();
        mSystem.reset();
        mAxes.clear();
        mHardware.reset();
        NTmlSimulation::Instance().Reset();
    }
    // Names the boards in the order of the axes X, Z and C, which are boards Y, X and C.
    NTechnosoftGroup* Group() { return mHardware->GetMotionSystem()->GetGroup("YXC"); }
    // Replaces the spindle of an earlier call, so a reference obtained before is no longer valid.
    // With a null simulator nothing writes the actual speed, which the timeout test relies on.
    NSpindle_Simulated& Simulated(NSimulator* simulator)
    {
        // The simulating flag is what lets revision "A" through. The factory returns null for a
        // revision it refuses, and the next line would then have nothing to refer to.
        mSpindle.reset(NSpindle_Simulated::CreateIfRevMatch(true, "A", simulator, mSystem.get(), Group(), &mSelector));
        return *mSpindle;
    }

    // Declared first and therefore destroyed last, after everything that may still use files in
    // it.
    WorkingFolder mFolder;
    SimulatedMachine mMachine;
    // Holds a pointer to mMachine, so it has to stay declared after it.
    NSimulator mSimulator{&mMachine};
    // Shared between the spindle and the test, which uses it to play the part of the drill.
    NSpindleSelector mSelector;
    // True means that the power is on. A test that wants it to count has to connect it to the
    // spindle.
    NUtils::NBoolParam mPowerLine{true};
    std::unique_ptr<NMachineHardwareInterface> mHardware;
    std::vector<std::unique_ptr<NAxisPart_Simulated>> mAxes;
    std::unique_ptr<NMotionSystem> mSystem;
    std::unique_ptr<NSpindle_Simulated> mSpindle;
};

TEST_F(SpindleTest, TheBaseShowsItsEntriesAndKeepsItsCalibrationInItsSettingsFile)
{
    {
        // Lives in an inner block, so it is gone before the simulated spindle below is built from
        // the same settings file.
        BareSpindle spindle(mSystem.get(), Group(), &mSelector);
        EXPECT_EQ(spindle.GetUID(), "SPINDLE");
        EXPECT_EQ(spindle.GetEnglishName(), "Spindle");
        EXPECT_EQ(spindle.GetRequestedSpeed().GetValue(), 15000);
        EXPECT_EQ(spindle.GetActualSpeed().GetValue(), 0);
        EXPECT_EQ(spindle.GetSetSpeedTimeout().GetValue(), 10000);
        EXPECT_EQ(spindle.GetLastWarmUpDay().GetValue(), 0);
        EXPECT_EQ(spindle.GetMonitoredSpeed(), 0);
        std::vector<std::string> statuses, settings;
        for (const NPartStatus* status : spindle.GetListOfStatus())
            statuses.push_back(status->GetName().GetKey());
        for (const NPartSetting* setting : spindle.GetListOfSettings())
            settings.push_back(setting->GetName().GetKey());
        // The comparison covers the order as well as the names, so a new entry has to be put into
        // these lists at its own position.
        EXPECT_EQ(statuses, (std::vector<std::string>{"REVISION", "CURRENT_SPEED", "ON_ERROR", "CTRL_ENABLED",
                                                      "CTRL_POWERED", "CTRL_ERROR"}));
        EXPECT_EQ(settings, (std::vector<std::string>{"REQUESTED_SPEED", "CAL_X", "CAL_Y", "CAL_Z", "CAL_C",
                                                      "MIN_PROFILE_TIME", "MAX_PROFILE_TIME", "MAX_PROFILE_X",
                                                      "MAX_PROFILE_Y", "MAX_PROFILE_C"}));
        // Index 9 is MAX_PROFILE_C. Comparing addresses shows that the entry is the motion
        // system's own parameter and not a copy, so a change through either one is seen by both.
        EXPECT_EQ(spindle.GetListOfSettings()[9]->Get(), &mSystem->GetMaxCVel());

        // A profile goes to the motion system in the spindle's coordinates.
        NMultiAxisPvtProfile profile;
        spindle.SetPvtProfile(&profile);
        EXPECT_EQ(mSystem->GetPvtProfile(), &profile);
        EXPECT_EQ(mSystem->GetProfileCoordinateSystem(), &spindle.GetSpindleCoordinateSystem());
        EXPECT_EQ(mSystem->GetBoardNames(), "XYZABCD");
        // The profile is a local object and the motion system outlives it, so it is taken off
        // again before the block ends.
        mSystem->SetPvtProfile(nullptr, nullptr, "");

        spindle.GetSpindleCoordinateSystem().CalibrateXY(12.25, 1.5);
        spindle.GetSetSpeedTimeout() = 4000;
        // Differs from both start values, 15000 for the base and 10000 for the simulated spindle,
        // so it would show if it came back from the file.
        spindle.GetRequestedSpeed() = 7000;
        NSetupSystem::Save(false, NSpindle::kSetupAddress);
    }
    const std::string text = mFolder.ReadFile("setup/spindle.xml");
    EXPECT_NE(text.find("XOffset"), std::string::npos);
    EXPECT_NE(text.find("setSpeedTimeout"), std::string::npos);
    // The motion system's limit is written to the spindle's file along with the spindle's own
    // settings.
    EXPECT_NE(text.find("MaxCVel"), std::string::npos);
    EXPECT_EQ(text.find("RequestedSpeed"), std::string::npos) << "the requested speed is not kept";

    // The simulated spindle loads the file at construction.
    NSpindle_Simulated& spindle = Simulated(&mSimulator);
    EXPECT_DOUBLE_EQ(spindle.GetSpindleCoordinateSystem().GetXOffset().GetValue(), 12.25);
    EXPECT_DOUBLE_EQ(spindle.GetSpindleCoordinateSystem().GetYOffset().GetValue(), 1.5);
    EXPECT_EQ(spindle.GetSetSpeedTimeout().GetValue(), 4000);
    // This is the simulated spindle's own start value: neither the 7000 set before the save nor
    // the base's 15000.
    EXPECT_EQ(spindle.GetRequestedSpeed().GetValue(), 10000);
}

TEST_F(SpindleTest, AWarmUpIsDueOncePerDayUnlessAvoided)
{
    BareSpindle spindle(mSystem.get(), Group(), &mSelector);
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    const int today = static_cast<int>(now->GetDayOfYear());
    // Picks a day that is not today. On day 1 the day before would be 0, so 2 is used.
    spindle.GetLastWarmUpDay() = today == 1 ? 2 : today - 1;
    EXPECT_TRUE(spindle.NeedWarmUp());
    spindle.SetWarmUpDone();
    EXPECT_EQ(spindle.GetLastWarmUpDay().GetValue(), today);
    EXPECT_FALSE(spindle.NeedWarmUp());
    // Day 0 equals no day of the year, so without the next call a warm-up would be due.
    spindle.GetLastWarmUpDay() = 0;
    spindle.AvoidWarmUp();
    EXPECT_FALSE(spindle.NeedWarmUp()) << "avoided whatever the day";
    // The last day of a leap year is stored as it is, not as the default.
    spindle.GetLastWarmUpDay() = 366;
    EXPECT_EQ(spindle.GetLastWarmUpDay().GetValue(), 366);
}

TEST_F(SpindleTest, TheSpeedMonitorRaisesAPartErrorOnlyWhileASpeedIsWatched)
{
    BareSpindle spindle(mSystem.get(), Group(), &mSelector);
    spindle.GetCommandedSpeed() = 8000;
    spindle.GetActualSpeed() = 3000;
    EXPECT_FALSE(spindle.HasError()) << "nothing watched";
    // Now a speed is watched, but the commanded speed of 0 set next still holds the error back. An
    // error needs a watched speed, a commanded speed other than 0 and an actual speed that is out
    // of tolerance.
    spindle.SetMonitoredSpeed(8000);
    spindle.GetCommandedSpeed() = 0;
    spindle.GetActualSpeed() = 3100;
    EXPECT_FALSE(spindle.HasError()) << "commanded to stand still";
    spindle.GetCommandedSpeed() = 8000;
    ASSERT_TRUE(spindle.HasError());
    const NUtils::NWException error = spindle.GetError();
    EXPECT_EQ(KeyOf(error), "SPINDLE_NOT_AT_SPEED");
    EXPECT_NE(error.ToString().find("3100"), std::string::npos) << error.ToString();
    EXPECT_NE(error.ToString().find("8000"), std::string::npos) << error.ToString();
    // The error just read is cleared first, so that the next answer depends on the new speed
    // alone.
    spindle.ClearError();
    spindle.GetActualSpeed() = 7950;
    EXPECT_FALSE(spindle.HasError()) << "within the spindle's own tolerance";
}

TEST_F(SpindleTest, ASimulatedSpindleFactoryFollowsTheRevisionRule)
{
    struct Case {
        bool simulating;
        const char* revision;
        bool built;
    };
    // While simulating, revision "A" is accepted. Without the flag "Sim" still gives a spindle,
    // whereas "A" and "B" give null.
    for (const Case& c : std::vector<Case>{{true, "A", true}, {false, "Sim", true}, {false, "A", false},
                                           {false, "B", false}}) {
        std::unique_ptr<NSpindle_Simulated> spindle(NSpindle_Simulated::CreateIfRevMatch(
            c.simulating, c.revision, &mSimulator, mSystem.get(), Group(), &mSelector));
        EXPECT_EQ(spindle != nullptr, c.built) << c.simulating << " " << c.revision;
    }
}

TEST_F(SpindleTest, ASimulatedSpindleTurnsOnSetsItsSpeedAndTurnsOff)
{
    NSpindle_Simulated& spindle = Simulated(&mSimulator);
    spindle.ConnectPowerLine(&mPowerLine);
    EXPECT_EQ(spindle.GetRevision(), "Simulated");
    EXPECT_EQ(spindle.GetRequestedSpeed().GetValue(), 10000);
    EXPECT_EQ(spindle.GetCommandedSpeed().GetValue(), 10000);
    EXPECT_EQ(spindle.GetActualSpeed().GetValue(), 0);
    EXPECT_EQ(KeysOf(spindle.GetListOfCommands()),
              (std::vector<std::string>{"COMMAND_TURN_ON", "COMMAND_TURN_OFF", "COMMAND_SET_SPEED", "COMMAND_RESET"}));
    // One more than the four listed above: the init command can be reached through its getter but
    // is not in the displayed list.
    EXPECT_EQ(spindle.GetAllCommands().size(), 5u);
    EXPECT_TRUE(spindle.GetResetCommand()->ShouldBeExecutedWhenStopping());

    // Not turning: set speed and turn off's opposite are refused.
    EXPECT_EQ(KeyChain(ErrorOf([&] { spindle.GetSetSpeedCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_SET_SPEED", "SPINDLE_NOT_ON"}));

    // A turn-on runs to 5000 and overwrites the requested 10000 with it. A higher speed has to be
    // requested after the turn-on and sent with the set speed command.
    spindle.GetTurnOnCommand()->Do(true);
    EXPECT_EQ(spindle.GetActualSpeed().GetValue(), 5000);
    EXPECT_EQ(spindle.GetRequestedSpeed().GetValue(), 5000);
    EXPECT_EQ(spindle.GetMonitoredSpeed(), 5000);
    EXPECT_TRUE(spindle.IsSelected());
    EXPECT_EQ(KeyOf(ErrorOf([&] { mSelector.SelectAuxSpindle(); })), "SPINDLE_IN_USE");
    // The keys run from the outermost error to its cause: first the command that failed, then the
    // reason.
    EXPECT_EQ(KeyChain(ErrorOf([&] { spindle.GetTurnOnCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_TURN_ON", "SPINDLE_NOT_OFF"}));

    // One below the lowest speed that is accepted. The refusal comes before anything is sent, and
    // the spindle keeps turning at 5000.
    spindle.GetRequestedSpeed() = 4999;
    EXPECT_EQ(KeyChain(ErrorOf([&] { spindle.GetSetSpeedCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_SET_SPEED", "REQUESTED_SPEED_LOWER_THAN_5000RPM"}));
    spindle.GetRequestedSpeed() = 12000;
    spindle.GetSetSpeedCommand()->Do(true);
    EXPECT_EQ(spindle.GetActualSpeed().GetValue(), 12000);
    EXPECT_EQ(spindle.GetCommandedSpeed().GetValue(), 12000);
    EXPECT_EQ(spindle.GetMonitoredSpeed(), 12000);
    EXPECT_FALSE(spindle.HasError());

    // Watched: any other speed is a part error.
    spindle.GetActualSpeed() = 11999;
    // One revolution off is already an error here, unlike the tolerance of 100 in BareSpindle.
    ASSERT_TRUE(spindle.HasError());
    EXPECT_EQ(KeyOf(spindle.GetError()), "SPINDLE_NOT_AT_SPEED");
    spindle.ClearError();

    // The watch has to end with the turn-off. Otherwise the drop to 0 would be reported as a
    // spindle that is not at speed.
    spindle.GetTurnOffCommand()->Do(true);
    EXPECT_EQ(spindle.GetActualSpeed().GetValue(), 0);
    EXPECT_EQ(spindle.GetMonitoredSpeed(), 0);
    EXPECT_FALSE(spindle.IsSelected());
    EXPECT_FALSE(spindle.HasError());
    // Disconnects the parameter, which belongs to the fixture, before the teardown begins.
    spindle.ConnectPowerLine(nullptr);
}

TEST_F(SpindleTest, ASimulatedSpindleRefusesWhileTheDrillOrThePowerSaysNo)
{
    NSpindle_Simulated& spindle = Simulated(&mSimulator);
    spindle.ConnectPowerLine(&mPowerLine);
    mSelector.SelectAuxSpindle();
    EXPECT_EQ(KeyChain(ErrorOf([&] { spindle.GetTurnOnCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_TURN_ON", "AUX_SPINDLE_IN_USE"}));
    // The turn-off is refused too, since the selection belongs to the drill at this point.
    EXPECT_EQ(KeyChain(ErrorOf([&] { spindle.GetTurnOffCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_TURN_OFF", "AUX_SPINDLE_IN_USE"}));
    // Released first, so that the next refusal can come from the power line alone.
    mSelector.UnSelectAuxSpindle();
    mPowerLine = false;
    EXPECT_EQ(KeyChain(ErrorOf([&] { spindle.GetTurnOnCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_TURN_ON", "MAIN_POWER_OFF"}));
    EXPECT_EQ(spindle.GetActualSpeed().GetValue(), 0);
    EXPECT_FALSE(spindle.IsSelected());
    // Reset and init need no power and are done at once.
    spindle.GetResetCommand()->Do(true);
    spindle.GetInitCommand()->Do(true);
    EXPECT_TRUE(spindle.GetResetCommand()->IsDone());
    spindle.ConnectPowerLine(nullptr);
}

TEST_F(SpindleTest, AStopRunsTheSimulatedSpindleDownAndFreesItForTheDrill)
{
    NSpindle_Simulated& spindle = Simulated(&mSimulator);
    // No power line is connected in this test, and the turn-on works without one.
    spindle.GetTurnOnCommand()->Do(true);
    ASSERT_TRUE(spindle.IsSelected());
    // The requested speed, the watch and the selection change within this call, while the actual
    // speed falls afterwards in the simulator. That is why only the speed is waited for below.
    spindle.StopHardware();
    EXPECT_EQ(spindle.GetRequestedSpeed().GetValue(), 0);
    EXPECT_EQ(spindle.GetMonitoredSpeed(), 0);
    EXPECT_FALSE(spindle.IsSelected());
    EXPECT_NO_THROW(mSelector.SelectAuxSpindle()) << "the drill can take over after a stop";
    mSelector.UnSelectAuxSpindle();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return spindle.GetActualSpeed().GetValue() == 0; }));
    EXPECT_FALSE(spindle.HasError());
}

TEST_F(SpindleTest, ASpeedThatNeverArrivesTimesOut)
{
    NSpindle_Simulated& spindle = Simulated(nullptr); // nothing ever writes the speed
    // Replaces the default of 10000, so that the three failing commands below end quickly.
    spindle.GetSetSpeedTimeout() = 30;
    EXPECT_EQ(KeyChain(ErrorOf([&] { spindle.GetTurnOnCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_TURN_ON", "ERR_TURN_ON_TIMEOUT", "SPINDLE_NOT_AT_SPEED"}));
    EXPECT_EQ(spindle.GetMonitoredSpeed(), 0) << "nothing is watched after a failed turn-on";
    // Written by hand to pass for a turning spindle. At 0 the set speed command would be refused
    // with SPINDLE_NOT_ON before it came to its wait.
    spindle.GetActualSpeed() = 5000;
    spindle.GetRequestedSpeed() = 9000;
    EXPECT_EQ(KeyChain(ErrorOf([&] { spindle.GetSetSpeedCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_SET_SPEED", "ERR_SET_SPEED_TIMEOUT", "SPINDLE_NOT_AT_SPEED"}));
    EXPECT_EQ(KeyChain(ErrorOf([&] { spindle.GetTurnOffCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_TURN_OFF", "ERR_TURN_OFF_TIMEOUT", "SPINDLE_NOT_OFF"}));
    // The selection is given up only once the spindle is known to stand still, so the drill stays
    // locked out while it may be turning.
    EXPECT_TRUE(spindle.IsSelected()) << "a failed turn-off keeps the spindle";
}

} // namespace
