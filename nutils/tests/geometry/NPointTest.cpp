/*
 * Checks points that hold a cartesian and a polar form at once, and plain two-component vectors,
 * against values worked out by hand. The point tests change one form through a setter and read the
 * other, so a setter that updates just one side fails. Interpolation tests pin both the result and
 * the accepted range, with std::out_of_range expected outside it. The tests share no state and can
 * run in any order. Angles are compared unwrapped, so -90 and 270 degrees count as different
 * results.
 */
#include "nutils/geometry/NPoint2D.h"
#include "nutils/geometry/NPoint3D.h"
#include "nutils/geometry/NVec2.h"
#include "nutils/tests/AngleSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <type_traits>

using NUtils::NAngle;
using NUtils::NPoint2D;
using NUtils::NPoint3D;
using NUtils::NVec2;

namespace {

using AngleSupport::Deg;
using AngleSupport::kPi;

void ExpectXY(const NPoint2D& p, double x, double y, double eps = 1e-12) {
    EXPECT_NEAR(p.GetX(), x, eps);
    EXPECT_NEAR(p.GetY(), y, eps);
}

} // namespace

// No virtual functions and no padding: a vector is exactly its two doubles. A virtual destructor
// or a third field would stop the build here.
static_assert(!std::is_polymorphic_v<NVec2>);
static_assert(sizeof(NVec2) == 2 * sizeof(double));

TEST(NPoint2D, CartesianToPolar) {
    struct Case { double x, y, radius, angle; };
    const Case cases[] = {
        {0, 0, 0, 1.0},         // origin: angle 1 radian
        {-1, 0, 1, kPi},
        {0, -1, 1, -kPi / 2},   // not wrapped
        {3, 4, 5, std::atan2(4.0, 3.0)},
        {-2, -2, std::sqrt(8.0), -3 * kPi / 4},
    };
    for (const Case& c : cases) {
        const NPoint2D p(c.x, c.y);
        EXPECT_NEAR(p.GetRadius(), c.radius, 1e-12) << c.x << ", " << c.y;
        EXPECT_NEAR(p.GetAngle().GetRadians(), c.angle, 1e-12) << c.x << ", " << c.y;
        EXPECT_EQ(p.GetTag(), 0u);
    }
}

TEST(NPoint2D, SettersKeepBothFormsInStep) {
    NPoint2D p;
    p.SetXY(0, 0);
    EXPECT_EQ(p.GetRadius(), 0.0);
    EXPECT_EQ(p.GetAngle().GetRadians(), 1.0);
    // At the origin the radius is 0 but the angle is still 1 radian, so growing the radius moves
    // the point out in that direction, to about (1.08, 1.68).
    p.SetRadius(2);
    ExpectXY(p, 2 * std::cos(1.0), 2 * std::sin(1.0));

    p.SetXY(0, -1);
    EXPECT_NEAR(p.GetAngle().GetRadians(), -kPi / 2, 1e-15);
    // Normalizing adds a full turn to the negative angle, -pi/2 + 2pi = 3pi/2, and leaves x and y
    // where they were.
    p.NormalizeAngle();
    EXPECT_NEAR(p.GetAngle().GetRadians(), 3 * kPi / 2, 1e-15);
    ExpectXY(p, 0, -1);

    // Each cartesian setter keeps the other coordinate: (3, -1) has radius sqrt(10), then (3, 4)
    // has radius 5. SetAngle in turn keeps that radius, so the next two positions lie on the axes
    // at distance 5.
    p.SetX(3);
    EXPECT_NEAR(p.GetRadius(), std::sqrt(10.0), 1e-12);
    p.SetY(4);
    EXPECT_NEAR(p.GetRadius(), 5, 1e-12);
    p.SetAngle(kPi / 2);
    ExpectXY(p, 0, 5);
    p.SetAngle(Deg(180));
    ExpectXY(p, -5, 0);
    p.SetRA(2, Deg(-90));
    ExpectXY(p, 0, -2);
    EXPECT_NEAR(p.GetAngle().GetDegrees(), -90, 1e-12);

    const NPoint2D polar(2, Deg(30));
    ExpectXY(polar, std::sqrt(3.0), 1.0);
}

TEST(NPoint2D, MovesScalesAndRotates) {
    NPoint2D p(1, 2);
    p.Add(NPoint2D(2, 2));
    ExpectXY(p, 3, 4);
    EXPECT_NEAR(p.GetRadius(), 5, 1e-12);
    p.Subtract(NPoint2D(3, 0));
    ExpectXY(p, 0, 4);
    EXPECT_NEAR(p.GetAngle().GetDegrees(), 90, 1e-12);
    p.Move(-1, -1);
    ExpectXY(p, -1, 3);

    NPoint2D s(3, 4);
    // A negative factor goes into the radius and leaves the angle alone, so code that reads the
    // radius must expect values below 0. Here -5 along the direction of (3, 4) gives (-3, -4).
    s.Scale(-1);
    EXPECT_NEAR(s.GetRadius(), -5, 1e-12);
    EXPECT_NEAR(s.GetAngle().GetRadians(), std::atan2(4.0, 3.0), 1e-15);
    ExpectXY(s, -3, -4);

    NPoint2D r(2, 0);
    // The offset from the centre turns, not the point itself: (2, 0) - (1, 0) = (1, 0) becomes (0,
    // 1), and adding the centre back gives (1, 1).
    r.Rotate(Deg(90), NPoint2D(1, 0));
    ExpectXY(r, 1, 1);
    NPoint2D r2(1, 0);
    r2.Rotate(Deg(450), NPoint2D(0, 0));
    ExpectXY(r2, 0, 1);
}

TEST(NPoint2D, CopyKeepsTag) {
    NPoint2D p(1, 1);
    p.SetTag(42);
    NPoint2D q;
    q = p;
    EXPECT_EQ(q.GetTag(), 42u);
    ExpectXY(q, 1, 1);
    EXPECT_EQ(NPoint2D(p).GetTag(), 42u);
}

TEST(NPoint2D, Differences) {
    const NPoint2D a(1, Deg(350));
    const NPoint2D b(3, Deg(10));
    // The angle difference runs counterclockwise from this point to the argument and comes out
    // non-negative: 10 - 350 = -340, plus 360 is 20. Swapping the points gives the rest of the
    // turn, 340. The radius difference is signed instead, argument minus this.
    EXPECT_NEAR(a.GetADiff(b).GetDegrees(), 20, 1e-9);
    EXPECT_NEAR(b.GetADiff(a).GetDegrees(), 340, 1e-9);
    EXPECT_NEAR(a.GetRDiff(b), 2, 1e-12);
    EXPECT_NEAR(b.GetRDiff(a), -2, 1e-12);

    const NPoint2D c(1, 5), d(4, 1);
    EXPECT_NEAR(c.GetDistance(d), 5, 1e-12);
    EXPECT_NEAR(c.GetXDiff(d), 3, 1e-12);
    EXPECT_NEAR(d.GetYDiff(c), 4, 1e-12);
}

TEST(NPoint2D, LinearInterpolation) {
    const NPoint2D a(0, 0), b(10, 20);
    struct Case { double percentage, x, y; };
    // Both ends of the range, 0 and 100, are accepted and give the end points themselves.
    for (const Case& c : {Case{0, 0, 0}, Case{25, 2.5, 5}, Case{100, 10, 20}}) {
        ExpectXY(a.GetPercentageLinearInterpolation(b, c.percentage), c.x, c.y);
    }
    EXPECT_THROW(a.GetPercentageLinearInterpolation(b, 100.5), std::out_of_range);
    EXPECT_THROW(a.GetPercentageLinearInterpolation(b, -0.1), std::out_of_range);
    try {
        a.GetPercentageLinearInterpolation(b, 101);
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "");
    }

    const NPoint2D c(0, 0), d(3, 4);
    // The distance is measured from this point along a segment of length 5, so 2.5 is half way.
    // The full length is still accepted, and 5.001 is not.
    ExpectXY(c.GetDistanceLinearInterpolation(d, 2.5), 1.5, 2);
    ExpectXY(c.GetDistanceLinearInterpolation(d, 5), 3, 4);
    EXPECT_THROW(c.GetDistanceLinearInterpolation(d, 5.001), std::out_of_range);
    EXPECT_THROW(c.GetDistanceLinearInterpolation(d, -1), std::out_of_range);
    // Coinciding points: distance 0 gives the point itself, not NaN.
    ExpectXY(d.GetDistanceLinearInterpolation(d, 0), 3, 4);
    EXPECT_THROW(d.GetDistanceLinearInterpolation(d, 0.1), std::out_of_range);
}

TEST(NPoint2D, RadiusInterpolationFollowsCounterClockwiseSweep) {
    const NPoint2D a(10, Deg(350));
    const NPoint2D b(20, Deg(10));
    struct Case { double percentage, radius, degrees; };
    // Radius and angle advance together over the 20 degree sweep from 350 to 10. The angle keeps
    // counting past a full turn: half way is 360, not 0, and the end is 370, not 10.
    const Case forward[] = {{0, 10, 350}, {50, 15, 360}, {100, 20, 370}};
    for (const Case& c : forward) {
        const NPoint2D p = a.GetRadiusInterpolation(b, c.percentage);
        EXPECT_NEAR(p.GetRadius(), c.radius, 1e-12) << c.percentage;
        EXPECT_NEAR(p.GetAngle().GetDegrees(), c.degrees, 1e-9) << c.percentage;
    }
    // The other way round sweeps 340 degrees, through 180.
    const NPoint2D back = b.GetRadiusInterpolation(a, 50.0);
    // Half of the 340 degree sweep is 170, and 10 + 170 = 180.
    EXPECT_NEAR(back.GetAngle().GetDegrees(), 180, 1e-9);
    EXPECT_NEAR(back.GetRadius(), 15, 1e-12);

    // Passing an angle instead of a double picks the overload that takes an offset from the start.
    // 5 of 20 degrees is a quarter of the sweep, so the radius is 10 + 0.25 * 10 = 12.5.
    const NPoint2D byAngle = a.GetRadiusInterpolation(b, Deg(5));
    EXPECT_NEAR(byAngle.GetRadius(), 12.5, 1e-9);
    EXPECT_NEAR(byAngle.GetAngle().GetDegrees(), 355, 1e-9);
    EXPECT_THROW(a.GetRadiusInterpolation(b, Deg(21)), std::out_of_range);
    EXPECT_THROW(a.GetRadiusInterpolation(b, 100.01), std::out_of_range);
    EXPECT_THROW(a.GetRadiusInterpolation(b, -1.0), std::out_of_range);

    // Same angle: only offset 0 is accepted and it gives this point.
    const NPoint2D c(5, Deg(40));
    const NPoint2D same = c.GetRadiusInterpolation(NPoint2D(9, Deg(40)), Deg(0));
    EXPECT_NEAR(same.GetRadius(), 5, 1e-12);
    EXPECT_NEAR(same.GetAngle().GetDegrees(), 40, 1e-9);
    EXPECT_THROW(c.GetRadiusInterpolation(NPoint2D(9, Deg(40)), Deg(1)), std::out_of_range);
}

TEST(NPoint3D, ConstructionCopyAndDistance) {
    NPoint2D flat(3, 4);
    flat.SetTag(7);
    // Lifting a 2D point takes over its tag as well as its position.
    const NPoint3D lifted(flat, 2.5);
    EXPECT_EQ(lifted.GetTag(), 7u);
    EXPECT_EQ(lifted.GetZ(), 2.5);
    ExpectXY(lifted, 3, 4);

    NPoint3D src(1, 2, 3);
    src.SetTag(9);
    const NPoint3D copy(src);
    EXPECT_EQ(copy.GetTag(), 9u);
    EXPECT_EQ(copy.GetZ(), 3);
    ExpectXY(copy, 1, 2);

    NPoint3D assigned;
    assigned = src;
    EXPECT_EQ(assigned.GetTag(), 9u);
    EXPECT_EQ(assigned.GetX(), 1);
    EXPECT_EQ(assigned.GetZ(), 3);

    const NPoint3D polar(2, Deg(90), -1);
    ExpectXY(polar, 0, 2);
    EXPECT_EQ(polar.GetZ(), -1);

    // The distance includes z: sqrt(4 + 9 + 36) = 7.
    EXPECT_NEAR(NPoint3D(0, 0, 0).GetDistance(NPoint3D(2, 3, 6)), 7, 1e-12);
    EXPECT_EQ(NPoint3D().GetZ(), 0);
}

TEST(NPoint3D, EqualityWithinATenth) {
    struct Case { double dz; bool equal; };
    // Equality has a tolerance, so it is not transitive: z values 1, 1.09 and 1.18 match as
    // neighbours but not end to end. In doubles 1 + 0.1 - 1 lies slightly above 0.1, so the third
    // row does not tell whether the limit itself is included.
    for (const Case& c : {Case{0, true}, Case{0.09, true}, Case{0.1, false}, Case{-0.2, false}}) {
        EXPECT_EQ(NPoint3D(1, 1, 1) == NPoint3D(1, 1, 1 + c.dz), c.equal) << c.dz;
        EXPECT_EQ(NPoint3D(1, 1, 1) != NPoint3D(1, 1, 1 + c.dz), !c.equal) << c.dz;
    }
}

TEST(NPoint3D, Interpolation) {
    const NPoint3D a(0, 0, 0), b(2, 3, 6);
    const NPoint3D half = a.GetPercentageLinearInterpolation(b, 50);
    ExpectXY(half, 1, 1.5);
    EXPECT_NEAR(half.GetZ(), 3, 1e-12);
    const NPoint3D at = a.GetDistanceLinearInterpolation(b, 3.5);
    ExpectXY(at, 1, 1.5);
    EXPECT_NEAR(at.GetZ(), 3, 1e-12);
    EXPECT_THROW(a.GetDistanceLinearInterpolation(b, 7.01), std::out_of_range);
    EXPECT_THROW(a.GetDistanceLinearInterpolation(b, -0.01), std::out_of_range);
}

TEST(NVec2, Algebra) {
    NVec2 a(3, 4), b(1, -2);
    EXPECT_EQ(a + b, NVec2(4, 2));
    EXPECT_EQ(a - b, NVec2(2, 6));
    EXPECT_EQ(a * 2.0, NVec2(6, 8));
    // Multiplying two vectors gives the dot product, a number, while multiplying by a double
    // scales. Cross is the z component of the cross product and changes sign when the operands are
    // swapped.
    EXPECT_EQ(a * b, 3 - 8);
    EXPECT_EQ(a.Cross(b), 3 * -2 - 4 * 1);
    EXPECT_EQ(a.Length(), 5);
    EXPECT_EQ(a.DistTo(NVec2(0, 0)), 5);
    NVec2 c = a;
    c += b;
    EXPECT_EQ(c, NVec2(4, 2));
    c -= b;
    EXPECT_EQ(c, a);
    c *= 0.5;
    EXPECT_EQ(c, NVec2(1.5, 2));
    EXPECT_NE(c, a);
    // SetLength keeps the direction: (1.5, 2) has length 2.5, so both parts grow by a factor of 4.
    c.SetLength(10);
    EXPECT_NEAR(c.x, 6, 1e-12);
    EXPECT_NEAR(c.y, 8, 1e-12);
    NVec2 zero;
    // A zero vector has no direction, and Normalize reports that through NaN in both parts, not by
    // throwing.
    zero.Normalize();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y));
}

TEST(NVec2, Angles) {
    EXPECT_NEAR(NVec2(0, -1).GetAngle().GetRadians(), -kPi / 2, 1e-15);
    EXPECT_NEAR(NVec2(-1, 0).GetAngle().GetRadians(), kPi, 1e-15);
    struct Case { NVec2 from, to; double degrees; };
    const Case cases[] = {
        {{1, 0}, {0, 1}, 90},
        {{0, 1}, {1, 0}, -90},
        {{1, 0}, {-1, 0}, 180},
        {{1, 1}, {2, 2}, 0},
        {{1, 0}, {1, -1}, -45},
    };
    // The turn is signed, counterclockwise positive, and length plays no part. Opposite vectors
    // give +180, not -180.
    for (const Case& c : cases) {
        EXPECT_NEAR(c.from.GetAngleTo(c.to).GetDegrees(), c.degrees, 1e-9);
    }
}

TEST(NVec2, LineIntersection) {
    // The first two arguments are points on one line and the last two on the other: x = 1 meets y
    // = 2.
    const NVec2 p = NVec2::GetIntersection({1, 0}, {1, 2}, {0, 2}, {3, 2});
    EXPECT_NEAR(p.x, 1, 1e-12);
    EXPECT_NEAR(p.y, 2, 1e-12);
    // Infinite lines: the crossing may lie outside both segments.
    const NVec2 outside = NVec2::GetIntersection({1, 0}, {1, 0.5}, {5, 2}, {6, 2});
    EXPECT_NEAR(outside.x, 1, 1e-12);
    EXPECT_NEAR(outside.y, 2, 1e-12);
    const NVec2 skew = NVec2::GetIntersection({0, 0}, {2, 2}, {0, 2}, {2, 0});
    EXPECT_NEAR(skew.x, 1, 1e-12);
    EXPECT_NEAR(skew.y, 1, 1e-12);
    // Both lines have slope 1 and never meet, which comes back as NaN in both parts, so a caller
    // has to test for it.
    const NVec2 parallel = NVec2::GetIntersection({0, 0}, {1, 1}, {0, 1}, {1, 2});
    EXPECT_TRUE(std::isnan(parallel.x) && std::isnan(parallel.y));
}
