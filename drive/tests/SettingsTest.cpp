// Board and axis settings: the unit conversions between load units and drive
// internal units, the time conversion of profile points, and copies.

#include "drive/access/NTechnosoftBoardSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds an axis from the three values that the conversions depend on. The period is in seconds,
// so 0.001 means 1 ms samples.
NTechnosoftAxisSettings Axis(double ratio, double lines, double period)
{
    NTechnosoftAxisSettings axis;
    axis.SetLoadRatio(ratio);
    axis.SetEncoderLines(lines);
    axis.SetSamplePeriod(period);
    return axis;
}

TEST(AxisSettingsTest, ConversionTable)
{
    // One row gives a value in load units and the internal value it must become. Speed and
    // acceleration lose their sign on the way to internal units, so the way back can only give the
    // magnitude.
    struct Case {
        double ratio;
        double position;
        long positionIU;
        double speed;
        // Speed counts IU per sample: 10 units/s * 2 rotations * 2000 IU * 0.001 s = 40.
        double speedIU;
        double acceleration;
        // Acceleration takes the period twice: 1000 * 2 * 2000 * 0.001 * 0.001 = 4.
        double accelerationIU;
    };
    // r = +-2 rotations per unit, 500 lines (2000 IU per rotation), 1 ms samples.
    const Case cases[] = {
        {2.0, 1.25, 5000, 10.0, 40.0, 1000.0, 4.0},
        {-2.0, 1.25, -5000, 10.0, 40.0, 1000.0, 4.0},
        {2.0, -1.25, -5000, -10.0, 40.0, -1000.0, 4.0},
        {-2.0, -1.25, 5000, -10.0, 40.0, -1000.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " position " << c.position);
        const NTechnosoftAxisSettings axis = Axis(c.ratio, 500, 0.001);
        EXPECT_EQ(axis.GetIUperRot(), 2000.0);
        // Position keeps its sign, and the sign of the ratio flips it: 1.25 * -2 * 2000 = -5000,
        // while two negatives give 5000 again.
        EXPECT_EQ(axis.POStoIU(c.position), c.positionIU);
        EXPECT_DOUBLE_EQ(axis.IUtoPOS(c.positionIU), c.position);
        EXPECT_DOUBLE_EQ(axis.SPDtoIU(c.speed), c.speedIU);
        EXPECT_DOUBLE_EQ(axis.IUtoSPD(c.speedIU), std::fabs(c.speed));
        EXPECT_DOUBLE_EQ(axis.ACCtoIU(c.acceleration), c.accelerationIU);
        EXPECT_DOUBLE_EQ(axis.IUtoACC(c.accelerationIU), std::fabs(c.acceleration));
    }
}

TEST(AxisSettingsTest, RotationConversionsFollowLinesAndPeriod)
{
    // 250 lines make 1000 IU per rotation. The load ratio of 4 has no part in the rotation
    // conversions; it counts only between load units and rotations, where 2 units become 8
    // rotations.
    const NTechnosoftAxisSettings axis = Axis(4.0, 250, 0.002);
    EXPECT_DOUBLE_EQ(axis.PositionROTtoIU(1.5), 1500.0);
    EXPECT_DOUBLE_EQ(axis.PositionIUtoROT(1500.0), 1.5);
    // 10 rotations/s * 1000 IU * 0.002 s = 20 IU per sample.
    EXPECT_DOUBLE_EQ(axis.SpeedROTtoIU(10.0), 20.0);
    EXPECT_DOUBLE_EQ(axis.SpeedIUtoROT(20.0), 10.0);
    EXPECT_DOUBLE_EQ(axis.AccelerationROTtoIU(1000.0), 4.0);
    EXPECT_DOUBLE_EQ(axis.AccelerationIUtoROT(4.0), 1000.0);
    EXPECT_DOUBLE_EQ(axis.ConvertLoadUnitsToRotations(2.0), 8.0);
    EXPECT_DOUBLE_EQ(axis.ConvertRotationsToLoadUnits(8.0), 2.0);
}

TEST(AxisSettingsTest, PositionsRoundHalvesAwayFromZeroAndSaturate)
{
    // A quarter line times four is one IU per rotation, and the ratio of 1 makes load units and IU
    // equal, so the checks below show the rounding alone.
    const NTechnosoftAxisSettings axis = Axis(1.0, 0.25, 1.0); // one IU per unit
    EXPECT_EQ(axis.POStoIU(2.5), 3);
    EXPECT_EQ(axis.POStoIU(-2.5), -3);
    EXPECT_EQ(axis.POStoIU(2.49), 2);
    // Values beyond the range of long stop at its limits, because converting such a double
    // directly would be undefined behaviour in C++. NaN has no nearest limit and becomes 0.
    EXPECT_EQ(axis.POStoIU(1e300), std::numeric_limits<long>::max());
    EXPECT_EQ(axis.POStoIU(-1e300), std::numeric_limits<long>::min());
    EXPECT_EQ(axis.POStoIU(std::nan("")), 0);
    // The drive takes 32-bit values, so ToInt32 clamps to the nearest limit instead of dropping
    // the high bits, which could turn a large move into one of another size or direction.
    EXPECT_EQ(NTechnosoftAxisSettings::ToInt32(5000000000L), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(NTechnosoftAxisSettings::ToInt32(-5000000000L), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(NTechnosoftAxisSettings::ToInt32(-7), -7);
}

TEST(AxisSettingsTest, MachineAxesConvertMillimetresAndDegrees)
{
    // The X and Z axes: -80 motor turns per inch, 200 lines; C: -1 turn per 360 degrees, 2540 lines.
    const NTechnosoftAxisSettings linear = Axis(-80.0 / 25.4, 200, 0.001);
    const NTechnosoftAxisSettings rotary = Axis(-1.0 / 360.0, 2540, 0.001);
    // 200 lines give 800 IU per turn, so one inch is -80 * 800 = -64000.
    EXPECT_EQ(linear.POStoIU(25.4), -64000);
    EXPECT_EQ(rotary.POStoIU(360.0), -10160);
    EXPECT_EQ(rotary.POStoIU(180.0), -5080);
    // -80 / 25.4 has no exact binary form, so the way back is compared within a tolerance.
    EXPECT_NEAR(linear.IUtoPOS(-64000), 25.4, 1e-12);
}

TEST(AxisSettingsTest, TimesBecomeSamplesWithoutAccumulatedRounding)
{
    // Times are in milliseconds, one per profile point, and each is the duration since the point
    // before.
    struct Case {
        double period;
        std::vector<int> times;
        std::vector<int> samples;
    };
    // Rounding down is applied to the running total, not to each time. Three times 10 ms at 4 ms
    // ends at 2.5, 5 and 7.5 samples, cut to 2, 5 and 7, which gives steps of 2, 3 and 2. Rounding
    // each alone would give 2, 2, 2 and lose a whole sample.
    const Case cases[] = {
        {0.004, {10, 10, 10}, {2, 3, 2}},
        {0.001, {12, 0, 7}, {12, 0, 7}},
        {0.002, {1, 1, 1, 1}, {0, 1, 0, 1}},
        {0.004, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> times = c.times;
        // TimeToIU replaces the values in place, so it works on a copy of the const table row.
        Axis(1.0, 1.0, c.period).TimeToIU(times);
        EXPECT_EQ(times, c.samples) << "period " << c.period;
    }
}

TEST(BoardSettingsTest, StartInGroupOneAndCopyEveryField)
{
    NTechnosoftBoardSettings settings(3, "Y", "technosoft/Y_Axis.t.zip");
    EXPECT_EQ(settings.GetGroups(), std::vector<uint8_t>{1});
    EXPECT_TRUE(settings.GetSoftwareFile().empty());
    EXPECT_TRUE(settings.GetExpectedFirmware().empty());
    // The board is in group 1 already. Adding it again is not filtered out, so the list checked
    // below holds 1 twice.
    settings.AddToGroup(1);
    settings.AddToGroup(2);
    settings.SetSetupIndex(5);
    settings.SetExpectedFirmware("FBCFA");
    settings.SetSoftwareFile("technosoft/Y_Axis.sw");
    settings.GetAxisSettings().SetLoadRatio(-2.0);

    // Every field was moved off its initial value first, so a field left out of the copy would
    // show up.
    const NTechnosoftBoardSettings copy(settings);
    EXPECT_EQ(copy.GetId(), 3);
    EXPECT_EQ(copy.GetName(), "Y");
    EXPECT_EQ(copy.GetSetupFile(), "technosoft/Y_Axis.t.zip");
    EXPECT_EQ(copy.GetGroups(), (std::vector<uint8_t>{1, 1, 2}));
    EXPECT_EQ(copy.GetSetupIndex(), 5);
    EXPECT_EQ(copy.GetExpectedFirmware(), "FBCFA");
    EXPECT_EQ(copy.GetSoftwareFile(), "technosoft/Y_Axis.sw");
    EXPECT_EQ(copy.GetAxisSettings().GetLoadRatio(), -2.0);
}

} // namespace
