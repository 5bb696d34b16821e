// What both probes share: internal units, the tips' coordinate conversions,
// turning a reading into a point (offsets, normalisation, deadband, jump),
// the readings, probe.xml, the profile hand-over and the edge result.

#include "machine/tests/probe/ProbeTestSupport.h"

#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <cmath>
#include <limits>
#include <utility>

using namespace ProbeTest;

namespace {

constexpr double kRadToDeg = 180.0 / 3.141592653589793;

using ProbeUnitsTest = ProbeMachine;
using ProbeConversionTest = ProbeMachine;
using ProbePointTest = ProbeMachine;
using ProbeSetupTest = ProbeMachine;
using ProbeHandOverTest = ProbeMachine;

TEST_F(ProbeUnitsTest, MillimetresAndInternalUnitsAtBothResolutions)
{
    struct Case {
        bool highResolution;
        double millimetres;
        long iu;
    };
    const Case toIU[] = {
        {false, 1.0, 79},      {true, 1.0, 315},     {false, 0.127, 10},   {false, -0.5, -39},
        {false, 0.5, 39},      {false, 0.0, 0},      {true, -0.5, -157},   {false, 25.4, 2000},
        // Values a drive cannot hold are bounded, never undefined.
        {false, 1e12, 2147483647}, {false, -1e12, -2147483648L},
        {false, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (bool high : {false, true}) {
        NProbe& probe = Simulated(high);
        for (const Case& c : toIU) {
            if (c.highResolution != high)
                continue;
            SCOPED_TRACE(c.millimetres);
            EXPECT_EQ(probe.ConvertToIU(c.millimetres), c.iu);
        }
        EXPECT_NEAR(probe.ConvertFromIU(2000), high ? 6.35 : 25.4, 1e-12);
        EXPECT_NEAR(probe.ConvertFromIU(-79), high ? -0.250825 : -1.0033, 1e-4);
    }
}

TEST_F(ProbeConversionTest, TipCoordinateSystemsBetweenLensAndAxes)
{
    NProbe& probe = Simulated();
    NProbeCoordinateSystem& upper = probe.GetUpperTip().GetProbeCoordinateSystem();
    NProbeCoordinateSystem& lower = probe.GetLowerTip().GetProbeCoordinateSystem();
    EXPECT_EQ(upper.mZOffset.GetValue(), 32.0);
    EXPECT_EQ(lower.mZOffset.GetValue(), -15.0);
    EXPECT_EQ(upper.GetSettings()->GetName(), "UpperProbeTip");

    // Upper tip at its defaults: X 22.5 is 30 mm from the tip's line, 2 mm beside it.
    const double radius = std::sqrt(30.0 * 30.0 + 4.0);
    EXPECT_NEAR(upper.ExtractX(22.5, 0, 0, 0, 0, 0, 0), radius, 1e-9);
    EXPECT_NEAR(upper.ExtractC(22.5, 0, 0, 0, 10.0, 0, 0), 10.0 + std::asin(2.0 / radius) * kRadToDeg, 1e-9);
    EXPECT_NEAR(upper.ExtractC(22.5, 0, 0, 0, 10.0, 0, 0), 13.814, 1e-3);
    EXPECT_EQ(upper.ExtractZ(0, 0, 2.0, 0, 0, 0, 0), 30.0);
    EXPECT_EQ(upper.ConvertZ(0, 0, 30.0, 0, 0, 0, 0), 2.0);

    // Lens to axes and back, with the spindle's C offset in the angle.
    mCOffset.SetDegrees(1.5);
    for (double r : {12.0, 30.067, 45.0}) {
        SCOPED_TRACE(r);
        const double x = lower.ConvertX(r, 0, 0, 0, 20.0, 0, 0);
        EXPECT_NEAR(lower.ExtractX(x, 0, 0, 0, 0, 0, 0), r, 1e-9);
        const double c = lower.ConvertC(r, 0, 0, 0, 20.0);
        EXPECT_NEAR(lower.ExtractC(x, 0, 0, 0, c, 0, 0), 20.0, 1e-9);
    }
    // The refinement moves only the way back from the axes.
    lower.mXOffsetRefinement.SetValue(0.25);
    EXPECT_NEAR(lower.ConvertX(30.0, 0, 0, 0, 0, 0, 0), 52.5 - std::sqrt(900.0 - 4.0), 1e-9);
    EXPECT_NEAR(lower.ExtractX(52.5 - 20.0, 0, 0, 0, 0, 0, 0), std::sqrt(19.75 * 19.75 + 4.0), 1e-9);

    // Without a chuck no radius goes below 10.5 mm; a Y offset larger than that is the floor.
    EXPECT_NEAR(upper.ConvertX(3.0, 0, 0, 0, 0, 0, 0), 52.5 - std::sqrt(10.5 * 10.5 - 4.0), 1e-9);
    upper.mYOffset.SetValue(12.0);
    EXPECT_NEAR(upper.ConvertX(3.0, 0, 0, 0, 0, 0, 0), 52.5, 1e-9);
    EXPECT_NEAR(upper.ConvertC(3.0, 0, 0, 0, 100.0), 100.0 - 90.0 - 1.5, 1e-9);

    // Without a Y offset everything is linear and the angle only carries the C offset.
    upper.mYOffset.SetValue(0.0);
    EXPECT_EQ(upper.ExtractX(22.5, 0, 0, 0, 0, 0, 0), 30.0);
    EXPECT_EQ(upper.ConvertX(30.0, 0, 0, 0, 0, 0, 0), 22.5);
    EXPECT_EQ(upper.ExtractC(22.5, 0, 0, 0, 10.0, 0, 0), 11.5);
    EXPECT_EQ(upper.ConvertC(30.0, 0, 0, 0, 10.0), 8.5);
}

TEST_F(ProbeConversionTest, AnAngleConversionBeforeTheSpindleIsConnectedIsAnError)
{
    NProbe& probe = Simulated();
    probe.SetSpindleCOffset(nullptr);
    const NProbeCoordinateSystem& lower = probe.GetLowerTip().GetProbeCoordinateSystem();
    EXPECT_EQ(KeyOf(ErrorOf([&] { lower.ExtractC(20.0, 0, 0, 0, 0, 0, 0); })), "ERR_NO_C_OFFSET");
    EXPECT_EQ(KeyOf(ErrorOf([&] { lower.ConvertC(20.0, 0, 0, 0, 0); })), "ERR_NO_C_OFFSET");
    EXPECT_NO_THROW(lower.ConvertX(20.0, 0, 0, 0, 0, 0, 0));
}

TEST_F(ProbePointTest, AReadingBecomesAPointOfTheSelectedTip)
{
    NProbe& probe = Simulated();
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
    EXPECT_FALSE(probe.IsLowerProbeActive());
    probe.mUpperProbeReadingOffset.SetValue(0.5);

    // Upper tip at its defaults: radius 30.067, lens angle 13.814 stored as 166.186.
    probe.AddProbeReading(22.5, 30.0, NAngle(10.0, NAngle::DEGREES), 1.25, false);
    ASSERT_EQ(probe.mUpperProbeData.GetNbrPoints(), 1u);
    EXPECT_EQ(probe.mLowerProbeData.GetNbrPoints(), 0u);
    const NEdgeProfile::NProbePoint& point = *probe.mUpperProbeData.GetLastPoint();
    EXPECT_NEAR(point.GetRadius(), 30.0666, 1e-4);
    EXPECT_NEAR(point.GetAngle().GetDegrees(), 166.186, 1e-3);
    // Height: offset + value, seen from the Z axis (32 - 30).
    EXPECT_NEAR(point.GetPosition(), 0.5 + 1.25 + 2.0, 1e-12);
    EXPECT_EQ(point.GetOffset(), 0.0);
    EXPECT_TRUE(point.IsValid());

    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
    probe.AddProbeReading(22.5, -15.0, NAngle(0.0, NAngle::DEGREES), -1.0, false);
    ASSERT_EQ(probe.mLowerProbeData.GetNbrPoints(), 1u);
    EXPECT_NEAR(probe.mLowerProbeData.GetLastPoint()->GetPosition(), -1.0, 1e-12);
}

TEST_F(ProbePointTest, DeadbandAndJumpMarkPointsInvalid)
{
    NProbe& probe = Simulated();
    struct Case {
        const char* name;
        bool lower;
        double deadband;
        double p;
        bool valid;
    };
    // The lower tip is on the lens below its deadband, the upper above it.
    const Case cases[] = {
        {"lower at its deadband", true, 0.0, 0.0, false}, {"lower below", true, 0.0, -0.001, true},
        {"lower above", true, -1.0, -0.5, false},         {"upper at its deadband", false, 0.0, 0.0, true},
        {"upper below", false, 0.0, -0.001, false},       {"upper above", false, 1.0, 1.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.SetCoordinateSystem(c.lower ? NProbe::PROBE_COORD_SYSTEM_LOWER : NProbe::PROBE_COORD_SYSTEM_UPPER);
        (c.lower ? probe.GetLowerTip() : probe.GetUpperTip()).GetProbeCoordinateSystem().mDeadband.SetValue(c.deadband);
        probe.AddProbeReading(20.0, 0.0, NAngle(0.0, NAngle::DEGREES), c.p, false);
        const auto& list = c.lower ? probe.mLowerProbeData : probe.mUpperProbeData;
        EXPECT_EQ(list.GetLastPoint()->IsValid(), c.valid);
    }

    // Jump check against the tip's last point: 3 mm is still a surface, more is not.
    probe.mUpperProbeData.ClearPoints();
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
    probe.GetUpperTip().GetProbeCoordinateSystem().mDeadband.SetValue(0.0);
    EXPECT_NE(ErrorOf([&] { probe.AddProbeReading(20.0, 32.0, NAngle(), 1.0, true); }).ToString().find("Invalid Point"),
              std::string::npos)
        << "a jump needs a point to jump from";
    EXPECT_EQ(probe.mUpperProbeData.GetNbrPoints(), 0u);
    probe.AddProbeReading(20.0, 32.0, NAngle(), 1.0, false);
    probe.AddProbeReading(20.0, 32.0, NAngle(), 4.0, true);
    EXPECT_TRUE(probe.mUpperProbeData.GetLastPoint()->IsValid());
    probe.AddProbeReading(20.0, 32.0, NAngle(), 7.001, true);
    EXPECT_FALSE(probe.mUpperProbeData.GetLastPoint()->IsValid());
    probe.AddProbeReading(20.0, 32.0, NAngle(), 10.001, false);
    EXPECT_TRUE(probe.mUpperProbeData.GetLastPoint()->IsValid()) << "without the check";
}

// A pass's start moves Z once by the tip's reading less its target (its
// ideal reading beyond its dead band): a tip that touches then reads its
// target; one resting off the surface (reading 0) or held at the arm's stop
// (8 mm from rest) moves only as far as from its target to there, so the
// surface gives it what it gave at the path's height less that move. A move
// above 8 mm goes in halves, the tip read between them. The lower tip
// follows the front between its arm's stop and its dead band, the upper tip
// the back between its dead band and its stop; each tip has its own
// settings.
TEST_F(ProbePointTest, APassStartMovesByTheReadingLessItsTargetAndATipFollowsBetweenItsStopAndItsDeadBand)
{
    NProbe& probe = Simulated();
    struct Case {
        const char* what;
        bool lower;
        double ideal, deadband;
        double atPathHeight; // what the surface gives the tip where the path starts
        double started;      // ... and after the start's move
    };
    const Case cases[] = {
        {"lower tip touching", true, -4.0, 0.0, -2.0, -4.0},
        {"lower tip pressed nearly to its stop", true, -4.0, 0.0, -7.5, -4.0},
        {"front 3.74 mm out of reach", true, -4.0, 0.0, 3.74, -0.26},
        {"front 5.2 mm out of reach: still off it", true, -4.0, 0.0, 5.2, 1.2},
        {"front pressing 2 mm beyond the stop", true, -4.0, 0.0, -10.0, -6.0},
        {"a dead band moves the target", true, -4.0, -0.5, -1.0, -4.5},
        {"a large move in halves", true, -6.0, -2.5, 3.0, -8.5},
        {"upper tip touching", false, 4.0, 0.0, 2.0, 4.0},
        {"back 3 mm out of reach", false, 4.0, 0.0, -3.0, 1.0},
        {"upper tip with a dead band", false, 4.0, 0.5, 6.0, 4.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe.mIdealLowerReading.SetValue(c.lower ? c.ideal : -4.0);
        probe.mIdealUpperReading.SetValue(c.lower ? 4.0 : c.ideal);
        probe.GetLowerTip().GetProbeCoordinateSystem().mDeadband.SetValue(c.lower ? c.deadband : 3.0);
        probe.GetUpperTip().GetProbeCoordinateSystem().mDeadband.SetValue(c.lower ? -3.0 : c.deadband);
        EXPECT_DOUBLE_EQ(probe.PassTarget(c.lower), c.ideal + c.deadband);
        EXPECT_NEAR(probe.PassStart(c.lower, c.atPathHeight), c.started, 1e-12);
        const NProbe::Window window = probe.FollowWindow(c.lower);
        EXPECT_DOUBLE_EQ(window.lowest, c.lower ? -NProbe::kArmTravel : c.deadband);
        EXPECT_DOUBLE_EQ(window.highest, c.lower ? c.deadband : NProbe::kArmTravel);
    }
    probe.GetLowerTip().GetProbeCoordinateSystem().mDeadband.SetValue(0.0);
    const NProbe::Window lower = probe.FollowWindow(true);
    for (const auto& [reading, held] : {std::pair{-8.0, false}, std::pair{-7.99, true}, std::pair{-0.01, true},
                                        std::pair{0.0, false}, std::pair{1.2, false}})
        EXPECT_EQ(lower.Holds(reading), held) << reading;
}

TEST_F(ProbePointTest, ReadingsFollowTheRawValueAndTheOffsets)
{
    NProbe& probe = Simulated();
    EXPECT_EQ(probe.mProbeReading.GetValue(), 0.0) << "recomputed from the raw value at creation";
    probe.mUpperProbeReadingOffset.SetValue(1.0);
    probe.mLowerProbeReadingOffset.SetValue(-2.0);
    probe.mProbeRawValue.SetValue(0.5);
    EXPECT_EQ(probe.mProbeReading.GetValue(), 0.5);
    EXPECT_EQ(probe.mUpperProbeReading.GetValue(), 1.5);
    EXPECT_EQ(probe.mLowerProbeReading.GetValue(), -1.5);
    EXPECT_EQ(probe.mThickness.GetValue(), 3.0);

    // Calibration: the tip reads the given value at the present probe reading.
    probe.SetUpperProbeReading(4.0);
    probe.SetLowerProbeReading(-4.0);
    EXPECT_EQ(probe.mUpperProbeReadingOffset.GetValue(), 3.5);
    EXPECT_EQ(probe.mLowerProbeReadingOffset.GetValue(), -4.5);
    EXPECT_EQ(probe.mUpperProbeReading.GetValue(), 4.0);
    EXPECT_EQ(probe.mLowerProbeReading.GetValue(), -4.0);
    probe.UpdateThickness();
    EXPECT_EQ(probe.mThickness.GetValue(), 8.0);
}

TEST_F(ProbeSetupTest, ProbeXmlKeepsTheSettingsAndPinsTheHysteresis)
{
    {
        NProbe& probe = Simulated();
        EXPECT_EQ(probe.GetUID(), "PROBE");
        EXPECT_EQ(probe.GetRevision(), "Simulated");
        EXPECT_EQ(probe.GetListOfStatus().size(), 7u);
        ASSERT_EQ(probe.GetListOfSettings().size(), 17u);
        probe.mProbeSpeed.SetValue(2.5);
        probe.GetLowerTip().GetProbeCoordinateSystem().mZOffset.SetValue(-14.0);
        probe.mHasBeenCalibrated.SetValue(true);
        NSetupSystem::Save(false, NProbe::SETUP_ADDRESS);
        mProbe.reset();
    }
    std::string text = mFolder.ReadFile("setup/probe.xml");
    // The values in the order registered; the tips' groups follow them.
    const std::vector<std::string> order = {"upperProbeReadingOffset", "lowerProbeReadingOffset", "IntialProbeSpeed",
                                            "ProbeSpeed", "ProbeHysteresis", "probeTipsRadius",
                                            "InitialProbeTriggerAxis", "NumAvoidLensFlexPts", "NeedsFullCalibration",
                                            "IdealLowerReading", "IdealUpperReading", "UpperProbeTip>\n\t\t<XOffset ",
                                            "XOffsetRefinement", "YOffset", "ZOffset", "Deadband", "LowerProbeTip"};
    size_t at = 0;
    for (const std::string& key : order) {
        SCOPED_TRACE(key);
        const size_t found = text.find("<" + key, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
    EXPECT_EQ(text.find("hasBeenCalibrated"), std::string::npos) << "not stored";
    EXPECT_EQ(text.find("threshold"), std::string::npos) << "not stored";

    // A hysteresis other than 0.01 in the file still reads as 0.01.
    const size_t open = text.find('>', text.find("<ProbeHysteresis")) + 1;
    text.replace(open, text.find("</ProbeHysteresis>") - open, "0.05");
    mFolder.WriteFile("setup/probe.xml", text);
    NProbe& probe = Drives();
    EXPECT_EQ(probe.mProbeHysteresis.GetValue(), 0.01);
    EXPECT_EQ(probe.mProbeSpeed.GetValue(), 2.5);
    EXPECT_EQ(probe.GetLowerTip().GetProbeCoordinateSystem().mZOffset.GetValue(), -14.0);
    EXPECT_FALSE(probe.mHasBeenCalibrated.GetValue());
}

TEST_F(ProbeSetupTest, InitialProbeTriggerAxisIsZOnlyForAnExactZ)
{
    NProbe& probe = Simulated();
    for (auto [value, axis] : {std::pair<const char*, int>{"X", 1}, {"x", 1}, {"z", 1}, {"", 1}, {"Z", 2}, {"Z ", 1}}) {
        SCOPED_TRACE(value);
        probe.mInitialProbeTriggerAxis = value;
        EXPECT_EQ(probe.GetInitialProbeTriggerAxis(), axis);
    }
}

TEST_F(ProbeHandOverTest, AProfileGoesToTheMotionSystemWithTheSelectedTip)
{
    NProbe& probe = Simulated();
    NMultiAxisPvtProfile profile;
    EXPECT_FALSE(probe.mFallOffWatch);
    for (bool lower : {true, false, true}) {
        SCOPED_TRACE(lower);
        probe.SetCoordinateSystem(lower ? NProbe::PROBE_COORD_SYSTEM_LOWER : NProbe::PROBE_COORD_SYSTEM_UPPER);
        probe.mFallOffWatch = false;
        probe.SetPvtProfile(&profile);
        EXPECT_TRUE(probe.mFallOffWatch);
        EXPECT_EQ(mSystem->mLowerProbeInUse.load(), lower);
        EXPECT_EQ(mSystem->mUpperProbeInUse.load(), !lower);
        EXPECT_EQ(probe.GetCoordinateSystem(),
                  &(lower ? probe.GetLowerTip() : probe.GetUpperTip()).GetProbeCoordinateSystem());
    }
    // A tip on its own neither converts nor runs profiles.
    EXPECT_EQ(KeyOf(ErrorOf([&] { probe.GetUpperTip().GetCoordinateSystem(); })), "ERR_PART_LEVEL");
    EXPECT_EQ(KeyOf(ErrorOf([&] { probe.GetLowerTip().SetPvtProfile(&profile); })), "ERR_PART_LEVEL");
}

TEST_F(ProbeHandOverTest, AnEdgeResultIsAbsentUntilMeasured)
{
    NProbe& probe = Drives();
    EXPECT_FALSE(probe.IsFindEdgeResultPresent());
    probe.mEdgeUpperProbeX.SetValue(3.0);
    EXPECT_TRUE(probe.IsFindEdgeResultPresent());
    probe.mEdgeLowerProbeC.SetValue(5.0);
    probe.mEdgeLowerProbeValue.SetValue(-1.0);
    probe.ResetEdgeResult();
    EXPECT_FALSE(probe.IsFindEdgeResultPresent());
    for (NUtils::NUIDoubleParam* value : {&probe.mEdgeUpperProbeX, &probe.mEdgeUpperProbeC, &probe.mEdgeUpperProbeValue,
                                          &probe.mEdgeLowerProbeX, &probe.mEdgeLowerProbeC, &probe.mEdgeLowerProbeValue})
        EXPECT_EQ(value->GetValue(), 0.0);
}

} // namespace
