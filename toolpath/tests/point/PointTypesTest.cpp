// Path point types: the stored path point (both forms kept in step) and the
// 5-D point of the step lists, and the per-lens cycle record.

#include "toolpath/point/NCycleParams.h"
#include "toolpath/point/NPoint.h"
#include "toolpath/point/NPoint5D.h"
#include "toolpath/tests/PathFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using pathfixture::kPi;

// One polar input and the values expected back. The stored angle lies above -pi and up to and
// including pi, so an input of -pi is expected back as +pi.
struct RACase {
    double radius, angle;
    double storedAngle, x, y;
};

TEST(PointSetRA, NormalisesTheAngleAndKeepsTheCartesianFormInStep)
{
    // Traced: 3pi/2 less one turn is -pi/2, and radius 2 in that direction is (0, -2). 5pi less
    // two turns is pi, and -7pi/2 plus two turns is pi/2.
    const RACase cases[] = {
        RACase{2, 3 * kPi / 2, -kPi / 2, 0, -2},
        RACase{1, -kPi, kPi, -1, 0},
        RACase{1, kPi, kPi, -1, 0},
        RACase{3, 5 * kPi, kPi, -3, 0},
        RACase{1, -7 * kPi / 2, kPi / 2, 0, 1},
        RACase{0, 0, 0, 0, 0},
    };
    for (const RACase& c : cases) {
        // The case number is the distance between two addresses, so c must stay a reference into
        // the array; a copy would give a meaningless number.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        NPoint p;
        p.SetRA(c.radius, c.angle);
        EXPECT_NEAR(p.GetAngle(), c.storedAngle, 1e-12);
        EXPECT_NEAR(p.GetX(), c.x, 1e-12);
        EXPECT_NEAR(p.GetY(), c.y, 1e-12);
        // The radius is compared exactly because it is stored as given, while angle, x and y go
        // through rounding.
        EXPECT_EQ(p.GetRadius(), c.radius);
        // The base and final forms follow the same rule.
        p.SetBaseRA(c.radius, c.angle);
        p.SetFinalRA(c.radius, c.angle);
        EXPECT_NEAR(p.GetBaseA(), c.storedAngle, 1e-12);
        EXPECT_NEAR(p.GetFinalY(), c.y, 1e-12);
    }
}

TEST(Point, CartesianSettersComputeThePolarFormAndTouchNothingElse)
{
    NPoint p;
    // Z and tilt get non-zero values first, so a Cartesian setter that cleared them would be
    // noticed at the end.
    p.SetZ(4);
    p.SetTilt(0.1);
    p.SetXY(0, 0);
    EXPECT_EQ(p.GetRadius(), 0);
    // The origin has no direction of its own; its angle is fixed at 0.
    EXPECT_EQ(p.GetAngle(), 0);
    p.SetXY(-1, 0);
    // The negative x axis gives +pi, the same end of the range that SetRA settles on.
    EXPECT_DOUBLE_EQ(p.GetAngle(), kPi);
    p.SetBaseXY(3, 4);
    EXPECT_DOUBLE_EQ(p.GetBaseR(), 5);
    EXPECT_EQ(p.GetZ(), 4);
    EXPECT_EQ(p.GetTilt(), 0.1);
    EXPECT_EQ(p.GetX(), -1); // the base setter left the current position alone
}

TEST(Point, EqualityLooksAtXAndYOnly)
{
    NPoint a, b;
    a.SetXY(1, 2);
    b.SetXY(1, 2);
    // Height and corner mark now differ between the two points, and they must still compare equal.
    b.SetZ(9);
    b.SetCorner();
    EXPECT_TRUE(a == b);
    // A difference of 1e-7 in y is enough to make the points unequal, so code that needs a
    // tolerance has to bring its own.
    b.SetXY(1, 2.0000001);
    EXPECT_TRUE(a != b);
}

TEST(Point, CountersAndMarks)
{
    NPoint p;
    p.SetIndex(5);
    p.IncIndex();
    p.IncCollateralDamageCount();
    p.IncCollateralDamageCount();
    EXPECT_EQ(p.GetIndex(), 6);
    EXPECT_EQ(p.GetCollateralDamageCount(), 2);
    p.ClearIndex();
    p.ClearCollateralDamageCount();
    EXPECT_EQ(p.GetIndex(), 0);
    EXPECT_EQ(p.GetCollateralDamageCount(), 0);
    p.SetCorner();
    p.SetCentralCorner();
    // The corner mark and the central corner mark are separate: clearing the first must leave the
    // second set.
    p.ClearCorner();
    EXPECT_FALSE(p.IsACorner());
    EXPECT_TRUE(p.IsCentralCorner());
}

TEST(Point5D, CartesianConstructorClearsEverythingElse)
{
    // The arguments are x, y, z, tilt and wrap. The point stores radius and angle, here 5 and
    // atan2(4, 3).
    NPoint5D p(3, 4, 1, 0, 0);
    EXPECT_DOUBLE_EQ(p.GetRadius(), 5);
    EXPECT_DOUBLE_EQ(p.GetAngle().GetRadians(), std::atan2(4, 3));
    EXPECT_EQ(p.GetZ(), 1);
    EXPECT_EQ(p.GetBaseRadius(), 0);
    EXPECT_EQ(p.GetFinalRadius(), 0);
    EXPECT_EQ(p.GetShapeIndex(), 0);
    EXPECT_EQ(p.GetGamma(), 0);
    EXPECT_EQ(p.GetRotation(), 0);
    EXPECT_EQ(p.GetFeedRate(), 0);
    EXPECT_EQ(p.GetDrillOffset(), 0);
    EXPECT_FALSE(p.IsCorner() || p.IsBackwardPath() || p.IsOffShape() || p.IsPhaseTwoPoint());
    // x and y are worked out again from radius and angle, so 3 and 4 return with a rounding error.
    EXPECT_NEAR(p.GetX(), 3, 1e-12);
    EXPECT_NEAR(p.GetY(), 4, 1e-12);
}

TEST(Point5D, PolarConstructorKeepsTheAngleAsGiven)
{
    // 450 degrees is one turn plus 90, so the point lies at (0, 2) while the angle still reads
    // 450. Unlike NPoint::SetRA, this constructor keeps whole turns until NormalizeAngle is
    // called.
    NPoint5D p(2.0, NAngle(450, NAngle::DEGREES), 1.5, 0.2, 0.3);
    EXPECT_DOUBLE_EQ(p.GetAngle().GetDegrees(), 450);
    EXPECT_NEAR(p.GetX(), 0, 1e-12);
    EXPECT_NEAR(p.GetY(), 2, 1e-12);
    EXPECT_EQ(p.GetTilt().GetRadians(), 0.2);
    EXPECT_EQ(p.GetWrap().GetRadians(), 0.3);
    p.NormalizeAngle();
    EXPECT_NEAR(p.GetAngle().GetDegrees(), 90, 1e-9);
}

TEST(Point5D, SetXYGivesAnAngleInMinusPiToPiUntilNormalised)
{
    NPoint5D p;
    p.SetXY(0, -1);
    EXPECT_DOUBLE_EQ(p.GetAngle().GetRadians(), -kPi / 2);
    p.NormalizeAngle();
    // Normalising lifts the negative angle by one turn, from -pi/2 to 3pi/2. NPoint would keep
    // -pi/2 for the same direction, so angles of the two point types can't be compared directly.
    EXPECT_DOUBLE_EQ(p.GetAngle().GetRadians(), 3 * kPi / 2);
    p.SetXY(0, 0);
    EXPECT_EQ(p.GetAngle().GetRadians(), 0);
}

TEST(Point5D, DrillOffsetIsStoredNegatedAndEveryCopyKeepsIt)
{
    NPoint5D p;
    p.SetDrillOffset(2);
    p.SetGamma(7);
    p.SetRotation(3);
    // The setter flips the sign, so 2 reads back as -2. A copy that passed the getter's value
    // through the setter would flip it again and give +2, which is why the ways of copying are
    // checked below.
    EXPECT_EQ(p.GetDrillOffset(), -2);
    const NPoint5D byPointer(&p);
    const NPoint5D byCopy(p);
    NPoint5D byAssignment;
    byAssignment = p;
    NPoint5D moved(std::move(byAssignment));
    // The cast gives the three addresses one type, which the braced list needs, since moved is not
    // const.
    for (const NPoint5D* q : {&byPointer, &byCopy, static_cast<const NPoint5D*>(&moved)}) {
        EXPECT_EQ(q->GetDrillOffset(), -2);
        EXPECT_EQ(q->GetGamma(), 7);
        EXPECT_EQ(q->GetRotation(), 3);
    }
}

TEST(Point5D, ValuesByNumber)
{
    // Value numbers: 0 is the radius, 1 is z, 2 the tilt and 3 the wrap. With y at 0 the radius
    // equals x, here 3.
    NPoint5D p(3, 0, 1.5, 0.25, 0.5);
    const NPoint5D before(p);
    EXPECT_EQ(p.GetValue(0), 3);
    EXPECT_EQ(p.GetValue(1), 1.5);
    EXPECT_EQ(p.GetValue(2), 0.25);
    EXPECT_EQ(p.GetValue(3), 0.5);
    EXPECT_EQ(p.GetValue(7), 0);
    // An unknown number reads as 0, and writing to it must leave the four real values as they
    // were.
    p.SetValue(7, 5);
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(p.GetValue(v), before.GetValue(v));
    p.SetValue(2, 0.1);
    EXPECT_EQ(p.GetTilt().GetRadians(), 0.1);
    p.SetValue(0, 6);
    // A new radius has to move x too: at angle 0, radius 6 means x is 6.
    EXPECT_NEAR(p.GetX(), 6, 1e-12);
}

TEST(Point5D, RotateAddAndDistances)
{
    NPoint5D p(1, 0, 0);
    p.Rotate(NAngle(2 * kPi, NAngle::RADIANS));
    EXPECT_DOUBLE_EQ(p.GetAngle().GetRadians(), 2 * kPi); // not wrapped
    // Add sums the Cartesian coordinates, not radius and angle: (1, 0) plus (0, 2) is (1, 2).
    p.Add(NPoint5D(0, 2, 0));
    EXPECT_NEAR(p.GetX(), 1, 1e-12);
    EXPECT_NEAR(p.GetY(), 2, 1e-12);
    const NPoint5D a(0, 0, 0), b(3, 4, 12);
    EXPECT_DOUBLE_EQ(a.GetDistance2D(b), 5);
    // The plane distance of 3 and 4 is 5; with the height of 12 it becomes 13.
    EXPECT_DOUBLE_EQ(a.GetDistance3D(b), 13);
}

TEST(CycleParams, DefaultsAndStoredValues)
{
    NCycleParams params;
    EXPECT_EQ(params.GetProbeOrder(), 0);
    EXPECT_EQ(params.GetInitialProbeTriggerAxis(), 1);
    EXPECT_EQ(params.GetSide(), 82);
    EXPECT_TRUE(params.GetCanShelveBeforeFinish());
    // The flags are joined with "or", so a single one that starts as true fails the check.
    EXPECT_FALSE(params.GetSimulatedProbing() || params.GetCanCleanGroove() || params.AllowSlowdown() ||
                 params.GetSBBeforePolish() || params.GetProbeBlankOffset() || params.GetProbeBlankSize() ||
                 params.GetDontSafetyBevelSmallB() || params.GetCanInitialProbeInsideShape());
    EXPECT_EQ(params.GetGrooveDepth() + params.GetBlockWidth() + params.GetEdgeSizeAdjustment() +
                  params.GetProbeSpeed() + params.GetAvoidLensFlexNumPts(),
              0);

    // 2.5 has an exact single-precision form and survives unchanged. 0.1 has none, so the next
    // speed comes back as the nearest float widened to double.
    params.SetProbeSpeed(2.5f);
    EXPECT_EQ(params.GetProbeSpeed(), 2.5);
    params.SetInitialProbeSpeed(static_cast<float>(0.1));
    EXPECT_EQ(params.GetInitialProbeSpeed(), static_cast<double>(0.1f)); // single precision
    EXPECT_NE(params.GetInitialProbeSpeed(), 0.1);
    params.SetBlockDimensions(30, 20);
    EXPECT_EQ(params.GetBlockWidth(), 30);
    EXPECT_EQ(params.GetBlockHeight(), 20);
    params.SetTraceSizeAdjustments(0.2, -0.1);
    EXPECT_EQ(params.GetEdgeSizeAdjustment(), 0.2);
    EXPECT_EQ(params.GetShelfSizeAdjustment(), -0.1);
}
} // namespace
