// The arithmetic of the set-up calibrations against hand-worked values: the
// probe disk's circle geometry and dead band, rough cutter Z, the spindle's X
// position and Y offset, the drill touch, and the radius series of the
// test-cut loops.

#include "cycle/states/calib/setup/CalibSetupMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace NCalibSetup;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(CalibSetupMath, DiskTipOffsetsIntersectTheTwoCircles) {
    struct Case {
        double outer, inner;
        bool ok;
        double x, y;
    };
    // d = 16 and d = 30 both give a = 23, so y = sqrt(29^2 - 23^2) = sqrt(312)
    const Case cases[] = {
        {-40.0, -24.0, true, -17.0, 17.663521732655695},
        {-40.0, -10.0, true, -17.0, 17.663521732655695},
        {0.0, 20.0, true, 22.0, 18.894443627691185}, // a = 22
        {0.0, 10.0, true, 29.0, 0.0},                // circles touch: a = 29
        {-40.0, -40.0, false, 0, 0},               // edges coincide
        {-40.0, 60.0, false, 0, 0},                // circles do not meet
        {-40.0, -39.0, false, 0, 0},               // too close: no intersection
        {kNaN, -24.0, false, 0, 0},
        {-40.0, std::numeric_limits<double>::infinity(), false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto t = DiskTipOffsets(c.outer, c.inner);
        ASSERT_EQ(t.has_value(), c.ok) << "outer " << c.outer << " inner " << c.inner;
        if (!c.ok)
            continue;
        EXPECT_NEAR(t->xOffset, c.x, 1e-9) << "outer " << c.outer << " inner " << c.inner;
        EXPECT_NEAR(t->yOffset, c.y, 1e-9) << "outer " << c.outer << " inner " << c.inner;
        // the tip lies on the outer circle
        EXPECT_NEAR(std::hypot(t->xOffset - c.outer, t->yOffset), kDiskOuterRadius, 1e-9);
    }
    EXPECT_DOUBLE_EQ(FirstTipXOffset(-40.0), -11.0);
    EXPECT_DOUBLE_EQ(AverageEdge(-40.0, -41.0), -40.5);
}

TEST(CalibSetupMath, DeadbandOfEachTip) {
    struct Case {
        bool lower;
        double z0, r0, z1, r1;
        double zTarget, travel, change, deadbandZ;
    };
    const Case cases[] = {
        // lower tip: Z moves up by |r0| + 1
        {true, -24.0, 0.5, -22.5, 0.1, -22.5, 0.5, 0.4, -22.6},
        {true, -24.0, -0.5, -22.5, 0.1, -22.5, 0.5, 0.4, -22.6},
        // upper tip: Z moves down by |r0| + 1
        {false, 32.0, -0.4, 30.6, -0.1, 30.6, 0.4, 0.3, 30.7},
        {false, 32.0, 0.0, 31.0, 0.0, 31.0, 0.0, 0.0, 31.0},
    };
    for (const auto& c : cases) {
        const DeadbandResult d = Deadband(c.lower, c.z0, c.r0, c.z1, c.r1);
        const std::string what = std::string(c.lower ? "lower" : "upper") + " z0 " + std::to_string(c.z0);
        EXPECT_TRUE(d.valid) << what;
        EXPECT_NEAR(d.zTarget, c.zTarget, 1e-12) << what;
        EXPECT_NEAR(d.travel, c.travel, 1e-12) << what;
        EXPECT_NEAR(d.change, c.change, 1e-12) << what;
        EXPECT_DOUBLE_EQ(d.deadband, c.r1) << what;
        EXPECT_NEAR(d.deadbandZ, c.deadbandZ, 1e-12) << what;
    }
    EXPECT_FALSE(Deadband(true, -24.0, 0.5, kNaN, 0.1).valid) << "a NaN position must not give a dead band";
    EXPECT_FALSE(Deadband(false, 32.0, 0.5, 31.0, kNaN).valid) << "a NaN reading must not give a dead band";
}

TEST(CalibSetupMath, RoughCutterZAddsDiskAndMainSpindleAssembly) {
    const RoughZResult r = RoughCutterZ(10.0, 50.0);
    EXPECT_DOUBLE_EQ(r.zAtBottomOfTool, 14.0);
    EXPECT_DOUBLE_EQ(r.calibrationValue, 64.0);
    EXPECT_DOUBLE_EQ(RoughCutterZ(10.0, 0.0).calibrationValue, 14.0);

    EXPECT_DOUBLE_EQ(MainSpindleAssemblyLength({}), 0.0);
    EXPECT_DOUBLE_EQ(MainSpindleAssemblyLength({{"AUX SPINDLE", 30.0}}), 0.0);
    EXPECT_DOUBLE_EQ(MainSpindleAssemblyLength({{"MAIN SPINDLE", 40.0}, {"AUX SPINDLE", 30.0},
                                                {"MAIN SPINDLE", 50.0}}),
                     50.0)
        << "the last assembly at the main spindle counts";
}

TEST(CalibSetupMath, XPositionAndYOffsetWorkedValues) {
    XYResult r = XPositionAndYOffset(37.5, 0.0, 0.0, 0.0);
    EXPECT_TRUE(r.valid);
    EXPECT_DOUBLE_EQ(r.ya, 0.0);
    EXPECT_DOUBLE_EQ(r.x1, 50.0);
    EXPECT_DOUBLE_EQ(r.xFixture, 37.5);
    EXPECT_DOUBLE_EQ(r.xCalibration, 37.5);

    r = XPositionAndYOffset(37.5, 0.0, -0.03, 0.06);
    EXPECT_TRUE(r.valid);
    EXPECT_NEAR(r.ya, 0.06, 1e-12);
    EXPECT_NEAR(r.x1, 49.99996399998704, 1e-9);
    EXPECT_NEAR(r.xFixture, 37.49995199996928, 1e-9);
    EXPECT_NEAR(r.xCalibration, 37.49995199996928, 1e-9);

    r = XPositionAndYOffset(36.0, 12.5, 0.0, 0.0);
    EXPECT_TRUE(r.valid);
    EXPECT_DOUBLE_EQ(r.xCalibration, 23.5);

    // Ya beyond the Y offset's range (readings at the ends of their entry)
    r = XPositionAndYOffset(37.5, 0.0, -10.0, 10.0);
    EXPECT_FALSE(r.valid) << "Ya " << r.ya << " is outside the Y offset range and must not be written";
    // X calibration beyond the X offset's range
    EXPECT_FALSE(XPositionAndYOffset(37.5, -80.0, 0.0, 0.0).valid);
    EXPECT_FALSE(XPositionAndYOffset(kNaN, 0.0, 0.0, 0.0).valid);
}

TEST(CalibSetupMath, XYCancelContinuesWithTheCleanUpSteps) {
    const std::pair<unsigned, unsigned> table[] = {
        {1, 0},   {2, 25},  {3, 24},  {4, 24},  {5, 22},  {6, 22},  {7, 21},  {8, 21},  {9, 20},
        {12, 20}, {19, 20}, {20, 0},  {21, 0},  {24, 0},  {25, 0},
    };
    for (const auto& [step, next] : table)
        EXPECT_EQ(XYCancelContinuation(step), next) << "cancel at step " << step;
}

TEST(CalibSetupMath, DrillTouchWorkedValues) {
    const DrillTouchResult r = DrillTouch(60.0, 20.0, 37.0, 30.0);
    EXPECT_TRUE(r.valid);
    EXPECT_NEAR(r.xBevel, -8.344232590366243, 1e-9);
    EXPECT_NEAR(r.ySize, 17.79055466999209, 1e-9);
    const DrillTouchResult zero = DrillTouch(37.0, 0.0, 37.0, 0.0);
    EXPECT_NEAR(zero.xBevel, 1.2, 1e-12);
    EXPECT_NEAR(zero.ySize, 0.0, 1e-12);
    EXPECT_FALSE(DrillTouch(kNaN, 20.0, 37.0, 30.0).valid);
}

TEST(CalibSetupMath, StartSizeAndLoopSeries) {
    struct StartCase {
        double diameter;
        bool tooSmall;
        double radius;
    };
    const StartCase starts[] = {
        {80.0, false, 37.0}, {70.0, false, 32.0}, {50.0, false, 22.0}, {49.98, true, 21.99}, {kNaN, true, kNaN},
    };
    for (const auto& s : starts) {
        const StartSize r = TestCutStartRadius(s.diameter);
        EXPECT_EQ(r.tooSmall, s.tooSmall) << "diameter " << s.diameter;
        if (std::isfinite(s.radius)) {
            EXPECT_NEAR(r.radius, s.radius, 1e-12) << "diameter " << s.diameter;
        }
    }

    using V = std::vector<double>;
    // rimless cutter from 80 mm, rimless polish from 70 mm
    EXPECT_EQ(RimlessCutSeries(37.0), (V{74, 70, 66, 62, 58, 54, 50, 46, 42}));
    EXPECT_EQ(RimlessCutSeries(32.0), (V{64, 60, 56, 52, 48, 44}));
    EXPECT_EQ(RimlessCutSeries(22.0), (V{44})) << "r 22 -> 20 is not above 20: a new lens";
    // fine drill from 80 mm
    EXPECT_EQ(FineDrillSeries(37.0), (V{74, 66, 58, 50, 42}));
    // rough drill: roughing at 2R, drilling one radius smaller, then 11 mm steps
    EXPECT_EQ(RoughDrillSeries(37.0), (V{72, 61, 50}));
    EXPECT_EQ(RoughDrillSeries(22.0), (V{42}));

    NextCut n = NextTestCut(25.0, kRoughDrillShrink);
    EXPECT_DOUBLE_EQ(n.radius, 19.5);
    EXPECT_FALSE(n.sameLens);
    n = NextTestCut(21.0, 1.0);
    EXPECT_FALSE(n.sameLens) << "radius exactly 20 asks for a new lens";
}

TEST(CalibSetupMath, CorrectionsStopOnEntryToleranceNotExactEquality) {
    // 2r built from a start size with two decimals need not equal the entry bit for bit
    const double r = 79.98 / 2.0 - 3.0;
    EXPECT_DOUBLE_EQ(RimlessRadiusCorrection(r, 73.98), 0.0) << "the target entry needs no correction";
    EXPECT_DOUBLE_EQ(RimlessRadiusCorrection(37.0, 74.0), 0.0);
    EXPECT_NEAR(RimlessRadiusCorrection(37.0, 73.5), 0.25, 1e-12);
    EXPECT_NEAR(RimlessRadiusCorrection(37.0, 74.01), -0.005, 1e-12) << "one hundredth is a real difference";

    EXPECT_DOUBLE_EQ(FineDrillCorrection(2.0), 0.0);
    EXPECT_DOUBLE_EQ(FineDrillCorrection(1.1 + 0.9), 0.0);
    EXPECT_NEAR(FineDrillCorrection(2.35), 0.35, 1e-12);
    EXPECT_NEAR(FineDrillCorrection(1.5), -0.5, 1e-12);
    EXPECT_TRUE(SameEntry(0.5, 0.1 + 0.4));
    EXPECT_FALSE(SameEntry(0.5, 0.51));
}

TEST(CalibSetupMath, RefinementCorrectionOfBothTips) {
    // front width 0.6 at radius 35 with bevel height 1
    const double m = RefinementMeasurement(0.6);
    EXPECT_NEAR(m, 0.4, 1e-12);
    auto k = RefinementCorrection(true, m, 35.0, 1.0);
    ASSERT_TRUE(k.has_value());
    EXPECT_NEAR(*k, 0.16723536912125112, 1e-9);
    // the same width on the back side corrects the upper tip the other way
    k = RefinementCorrection(false, m, 35.0, 1.0);
    ASSERT_TRUE(k.has_value());
    EXPECT_NEAR(*k, -0.16723536912125112, 1e-9);
    // a bevel height that leaves no angle: no finite correction
    EXPECT_FALSE(RefinementCorrection(true, m, 35.0, 35.0).has_value());
    EXPECT_FALSE(RefinementCorrection(true, m, 35.0, -40.0).has_value()) << "asin beyond 1";
}
