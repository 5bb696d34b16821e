// Axis timing of tool-path points: which moves count, their times and the
// axis velocities, for probing, drilling, cutting and shelving moves.

#include "toolpath/point/NPoint5D.h"
#include "toolpath/point/NToolPathPoint.h"
#include "toolpath/tests/PathFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using pathfixture::kPi;

// Makes a point from its plane position, height and C angle, with the X, Y, A and B axes left at
// 0. The timing therefore has to come from the plane position and not from the X and Y axes.
NToolPathPoint At(double planeX, double planeY, double z, double c, double zRotation = 0.0)
{
    NToolPathPoint p;
    p.SetP(0, 0, z, 0, 0, c, planeX, planeY);
    p.SetRotationOffset(0, zRotation);
    return p;
}

// Two neighbouring points and the timing expected between them. The feed is in metres per minute,
// the time in seconds, the linear velocities in millimetres per second and velC in turns per
// minute.
struct PlaneCase {
    const char* name;
    NToolPathPoint previous, current;
    double feed;
    bool force, drilling;
    bool moves;
    double time, velX, velY, velZ, velC;
};

const double kRotationArc = kPi / 2 * 10; // quarter turn at radius 10

TEST(PlaneTiming, TimeAndVelocities)
{
    // Feed 6 is 6000 / 60 = 100 mm/s. DiagonalWithZ travels sqrt(9 + 16 + 144) = 13 mm, hence 0.13
    // s, and its velY is positive although y falls: velocities are magnitudes. The short way from
    // 0.1 to 2pi - 0.1 is 0.2 rad, an arc of 2 mm at radius 10. A forced point at the same place
    // counts as a move but takes no time, so its velocities must stay 0.
    const PlaneCase cases[] = {
        PlaneCase{"OneMillimetreInX", At(0, 0, 0, 0), At(1, 0, 0, 0), 6, false, false, true, 0.01, 100, 0, 0, 0},
        PlaneCase{"PureRotation", At(10, 0, 0, 0), At(10, 0, 0, kPi / 2), 6, false, false, true, kRotationArc / 100, 0,
                  0, 0, 95.493},
        PlaneCase{"RotationTheShortWayRound", At(10, 0, 0, 0.1), At(10, 0, 0, 2 * kPi - 0.1), 6, false, false, true,
                  0.2 * 10 / 100, 0, 0, 0, 0.2 / (0.02) * 60 / (2 * kPi)},
        PlaneCase{"DiagonalWithZ", At(0, 0, 0, 0), At(3, -4, 12, 0), 6, false, false, true, 0.13, 3 / 0.13, 4 / 0.13,
                  12 / 0.13, 0},
        PlaneCase{"SamePointDoesNotMove", At(5, 5, 1, 1), At(5, 5, 1, 1), 6, false, false, false, 0, 0, 0, 0, 0},
        PlaneCase{"SamePointForced", At(5, 5, 1, 1), At(5, 5, 1, 1), 6, true, false, true, 0, 0, 0, 0, 0},
        PlaneCase{"BelowTheMinimumMove", At(5, 5, 1, 1), At(5 + 5e-6, 5, 1, 1), 6, false, false, false, 0, 0, 0, 0, 0},
        PlaneCase{"FeedZeroMovesWithoutTime", At(0, 0, 0, 0), At(1, 0, 0, 0), 0, false, false, true, 0, 0, 0, 0, 0},
        PlaneCase{"DrillingCountsTheZOffset", At(0, 0, 0, 0, 0.5), At(0, 0, 0, 0, 1.5), 6, false, true, true, 0.01, 0,
                  0, 100, 0},
        PlaneCase{"ProbingIgnoresTheZOffset", At(0, 0, 0, 0, 0.5), At(0, 0, 0, 0, 1.5), 6, false, false, false, 0, 0, 0,
                  0, 0},
    };
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The calculation writes its results into the point, and the case is const, so it works on
        // a copy.
        NToolPathPoint point = c.current;
        const bool moves = c.drilling ? point.CalcDrillingVT(&c.previous, c.feed, c.force)
                                      : point.CalcVT(&c.previous, c.feed, c.force);
        EXPECT_EQ(moves, c.moves);
        // These two calls store the feed in mm/s even when the point doesn't count as a move.
        EXPECT_DOUBLE_EQ(point.GetFeedRate(), 1000 * c.feed / 60);
        EXPECT_NEAR(point.GetTime(), c.time, 1e-9);
        EXPECT_NEAR(point.GetVelX(), c.velX, 1e-6);
        EXPECT_NEAR(point.GetVelY(), c.velY, 1e-6);
        EXPECT_NEAR(point.GetVelZ(), c.velZ, 1e-6);
        // The tolerance is wider here because 95.493 in the table is rounded to three decimals: 10
        // rad/s times 60 / 2pi.
        EXPECT_NEAR(point.GetVelC(), c.velC, 1e-3);
        EXPECT_EQ(point.GetVelA(), 0);
        EXPECT_EQ(point.GetVelB(), 0);
    }
}

TEST(ToolPathTiming, FirstPointHasNoTimeAndKeepsZeroVelocities)
{
    NToolPathPoint probe = At(1, 0, 0, 0);
    // Without a previous point there is no distance to measure, yet the first point must count as
    // a move so that it isn't dropped from the path.
    EXPECT_TRUE(probe.CalcVT(nullptr, 6, false));
    EXPECT_EQ(probe.GetTime(), 0);
    EXPECT_EQ(probe.GetFeedRate(), 100);
    EXPECT_EQ(probe.GetVelX(), 0);

    NToolPathPoint cut = At(1, 0, 0, 0);
    const NPoint5D p(1, 0, 0);
    // Both positions are the same here, but the missing previous point decides and the result is
    // still true.
    EXPECT_TRUE(cut.CalcToolPathVT(nullptr, 6, p, p));
    EXPECT_EQ(cut.GetTime(), 0);
    EXPECT_EQ(cut.GetFeedRate(), 0); // the feed is stored only for a real move
    EXPECT_EQ(cut.GetVelX(), 0);
}

// Makes a point whose base position differs from its current one, so a test can tell which of the
// two a timing was measured from.
NPoint5D WithBase(double x, double y, double baseX, double baseY)
{
    NPoint5D p(x, y, 0);
    p.SetBaseXY(baseX, baseY);
    return p;
}

TEST(ToolPathTiming, CuttingMovesMeasureTheBaseTravelUnlessItIsTooShort)
{
    const NToolPathPoint previous = At(0, 0, 0, 0);
    // Base positions 3 mm apart: the travel of the outline counts.
    NToolPathPoint farBases = At(0, 0, 0, 0);
    // The bases are 3 mm apart and the positions 2 mm. The time of 3 / 100 = 0.03 s shows that the
    // bases were measured.
    ASSERT_TRUE(farBases.CalcToolPathVT(&previous, 6, WithBase(2, 0, 3, 0), WithBase(0, 0, 0, 0)));
    EXPECT_NEAR(farBases.GetTime(), 0.03, 1e-12);
    EXPECT_NEAR(farBases.GetVelX(), 100, 1e-9); // the path speed, not the X-axis speed
    EXPECT_EQ(farBases.GetVelY(), 0);
    // Base positions 0.04 mm apart, positions 2 mm apart: the positions count.
    NToolPathPoint nearBases = At(0, 0, 0, 0);
    ASSERT_TRUE(nearBases.CalcToolPathVT(&previous, 6, WithBase(2, 0, 0.04, 0), WithBase(0, 0, 0, 0)));
    // 2 mm at 100 mm/s. The base travel of 0.04 mm would have given 0.0004 s.
    EXPECT_NEAR(nearBases.GetTime(), 0.02, 1e-12);
    // Shelving always takes the positions.
    NToolPathPoint shelving = At(0, 0, 0, 0);
    ASSERT_TRUE(shelving.CalcShelvingVT(&previous, 6, WithBase(2, 0, 3, 0), WithBase(0, 0, 0, 0)));
    // These are the same points as in the first cutting move, which took 0.03 s; shelving gives
    // 0.02 s from the 2 mm between the positions.
    EXPECT_NEAR(shelving.GetTime(), 0.02, 1e-12);
    // Z counts with the plane travel; standing still is not a move.
    NToolPathPoint lift = At(0, 0, 4, 0);
    ASSERT_TRUE(lift.CalcToolPathVT(&previous, 6, WithBase(3, 0, 3, 0), WithBase(0, 0, 0, 0)));
    // 3 mm in the plane and 4 mm in height make 5 mm, so 0.05 s; the 4 mm of height in that time
    // are 80 mm/s.
    EXPECT_NEAR(lift.GetTime(), 0.05, 1e-12);
    EXPECT_NEAR(lift.GetVelZ(), 80, 1e-9);
    NToolPathPoint still = At(0, 0, 0, 0);
    EXPECT_FALSE(still.CalcToolPathVT(&previous, 6, WithBase(1, 0, 0, 0), WithBase(1, 0, 0, 0)));
    // The bases are 9 mm apart but the positions are equal, so shelving sees no move.
    EXPECT_FALSE(still.CalcShelvingVT(&previous, 6, WithBase(1, 0, 0, 0), WithBase(1, 0, 9, 0)));
}

TEST(ToolPathTiming, ShelvingTurnsByThePlainDifferenceOfC)
{
    // C passes from 6.2 to 0.1. The plain difference is 6.1 rad, while the short way across the
    // full turn is 2pi - 6.1, about 0.183 rad. Cutting takes the short way and shelving the plain
    // difference.
    const NToolPathPoint previous = At(0, 0, 0, 6.2);
    NToolPathPoint cutting = At(0, 0, 0, 0.1);
    NToolPathPoint shelving = At(0, 0, 0, 0.1);
    const NPoint5D from = WithBase(0, 0, 0, 0), to = WithBase(1, 0, 1, 0);
    ASSERT_TRUE(cutting.CalcToolPathVT(&previous, 6, to, from));
    ASSERT_TRUE(shelving.CalcShelvingVT(&previous, 6, to, from));
    // Turns per minute for one radian turned during this move: 1 mm at 100 mm/s lasts 0.01 s, so
    // one radian is 100 rad/s, about 955 turns per minute.
    const double perRadian = 1 / 0.01 * 60 / (2 * kPi);
    EXPECT_NEAR(shelving.GetVelC(), 6.1 * perRadian, 1e-6);
    EXPECT_NEAR(cutting.GetVelC(), (2 * kPi - 6.1) * perRadian, 1e-6);
}

TEST(ToolPathTiming, FeedZeroOnCuttingMovesGivesNoTimeAndNoVelocity)
{
    const NToolPathPoint previous = At(0, 0, 0, 0);
    // Height and C both change, so velocities would show up if the zero feed were not handled
    // apart. The move still counts, but with no time there is nothing to divide by.
    NToolPathPoint point = At(0, 0, 1, 1);
    ASSERT_TRUE(point.CalcToolPathVT(&previous, 0, WithBase(1, 0, 1, 0), WithBase(0, 0, 0, 0)));
    EXPECT_EQ(point.GetTime(), 0);
    EXPECT_EQ(point.GetVelX() + point.GetVelZ() + point.GetVelC(), 0);
}

TEST(ToolPathPoint, DistanceReadsXAsARadiusAndCAsItsAngle)
{
    NToolPathPoint a, b;
    a.SetP(10, 0, 5, 0, 0, 0, 0, 0);
    b.SetP(10, 0, -5, 0, 0, kPi / 2, 0, 0);
    // X and C are read as polar coordinates: (10, 0) and (0, 10) in the plane, 10 times the root
    // of 2 apart. The heights 5 and -5 don't count; with them the distance would be the root of
    // 300.
    EXPECT_NEAR(a.GetDistanceTo(b), 10 * std::sqrt(2.0), 1e-12);
}

TEST(ToolPathPoint, ProbePointSetsAxesAndProbePositionOnly)
{
    const NProbePathPoint p(1, 2, 3, 4, 5, 6, 7);
    // The six axis values 1 to 6 add up to 21; the seventh argument is the probe position and
    // stays out of the sum.
    EXPECT_EQ(p.GetX() + p.GetY() + p.GetZ() + p.GetA() + p.GetB() + p.GetC(), 21);
    EXPECT_EQ(p.GetProbePosition(), 7);
    EXPECT_EQ(p.GetPlaneX(), 0);
    EXPECT_EQ(p.GetTime(), 0);
    EXPECT_FALSE(p.GetMeasurePoint());
    // p is const, so the measure mark is set and cleared on a copy of the plain tool-path point
    // type.
    NToolPathPoint copy = p;
    copy.SetMeasurePoint(true);
    EXPECT_TRUE(copy.GetMeasurePoint());
    copy.ClearMeasurePoint();
    EXPECT_FALSE(copy.GetMeasurePoint());
}
} // namespace
