/*
 * Tests the geometric analysis of point outlines: rough points, corners, places where the angle
 * runs backwards, slowdown regions and a roughness figure. Outlines are generated from simple
 * formulas, so expected indices and angles can be worked out by hand. Corner detection leaves
 * marks on the points, and the interpolation step relies on them, so it has to run after detection
 * on the same shape.
 */
#include "job/outline/NShape.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using NJob::NShape;
using jobtest::AddXY;
using jobtest::KeyOf;

namespace {
void MakeCircle(NShape& s, int n, double r)
{
    for (int i = 0; i < n; ++i)
        s.AddPoint(r, NAngle(360.0 * i / n, NAngle::DEGREES), 0.0);
}

// A square of side 20 mm by 40 points 2 mm apart, starting at a corner.
void SquareOf40(NShape& s)
{
    const double corners[4][2] = {{10, -10}, {10, 10}, {-10, 10}, {-10, -10}};
    for (int side = 0; side < 4; ++side) {
        const double* a = corners[side];
        const double* b = corners[(side + 1) % 4];
        // Stops at k = 9 because the next side adds the shared corner itself. Corners therefore
        // fall on indices 0, 10, 20 and 30.
        for (int k = 0; k < 10; ++k)
            s.AddPoint(a[0] + (b[0] - a[0]) * k / 10.0, a[1] + (b[1] - a[1]) * k / 10.0, 0.0);
    }
}
} // namespace

TEST(NShapeAnalysis, RoughPoints)
{
    NShape c36("C", nullptr);
    MakeCircle(c36, 36, 20.0);
    // Points are 10 degrees apart, so 9 and 27 stand at 90 and 270 degrees.
    EXPECT_EQ(c36.GetRoughPoints(), (std::vector<int>{9, 27}));
    NShape c360("D", nullptr);
    MakeCircle(c360, 360, 20.0);
    EXPECT_EQ(c360.GetRoughPoints(), (std::vector<int>{90, 270}));
    NShape sq("S", nullptr);
    AddXY(sq, {{10, -10}, {10, 10}, {-10, 10}, {-10, -10}});
    EXPECT_EQ(sq.GetRoughPoints(), (std::vector<int>{0, 1, 2, 3}));
    NShape empty("E", nullptr);
    EXPECT_TRUE(empty.GetRoughPoints().empty());
}

TEST(NShapeAnalysis, Corners)
{
    NShape sq("S", nullptr);
    SquareOf40(sq);
    EXPECT_EQ(sq.DetectCorners(30.0, 0.0), 4);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(sq[i].IsACorner(), i % 10 == 0) << i;
    // A tight radius limit adds no point on the straight runs.
    NShape again("A", nullptr);
    SquareOf40(again);
    EXPECT_EQ(again.DetectCorners(30.0, 0.5), 4);

    NShape one("O", nullptr);
    one.AddPoint(1.0, 1.0, 0.0);
    // A single point is an error, while an empty outline just reports no corners.
    EXPECT_EQ(KeyOf([&] { one.DetectCorners(30.0, 0.0); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    NShape empty("E", nullptr);
    EXPECT_EQ(empty.DetectCorners(30.0, 0.0), 0);

    sq.InterpolatePointsNearCorners(0);
    // Each of the 4 corners gains a point on either side: 40 + 8 = 48. The new points are marked
    // too, making 4 + 8 = 12.
    ASSERT_EQ(sq.GetNumPoints(), 48);
    int marked = 0;
    for (int i = 0; i < sq.GetNumPoints(); ++i)
        marked += sq[i].IsACorner() ? 1 : 0;
    EXPECT_EQ(marked, 12);
    // The first corner is now flanked: point 0 is the new one between the last
    // point and the corner, point 1 the corner, point 2 the new one after it.
    EXPECT_TRUE(sq[0].IsACorner());
    EXPECT_NEAR(sq[1].X.GetValue(), 10.0, 1e-9);
    EXPECT_NEAR(sq[1].Y.GetValue(), -10.0, 1e-9);
    EXPECT_TRUE(sq[2].IsACorner());
    EXPECT_FALSE(sq[3].IsACorner());
}

TEST(NShapeAnalysis, SwitchBackBoundsAndSpeedRatios)
{
    NShape s("S", nullptr);
    // The angle steps back from 20 to 15 before going on to 30. The reported bounds, 10 to 20,
    // enclose that step.
    for (double d : {0.0, 10.0, 20.0, 15.0, 30.0})
        s.AddPoint(20.0, NAngle(d, NAngle::DEGREES), 0.0);
    const auto bounds = s.GetSwitchBackBounds();
    ASSERT_EQ(bounds.size(), 1u);
    EXPECT_NEAR(bounds[0].first.GetDegrees(), 10.0, 1e-9);
    EXPECT_NEAR(bounds[0].second.GetDegrees(), 20.0, 1e-9);

    NShape even("E", nullptr);
    MakeCircle(even, 360, 20.0);
    const auto ratios = even.GetSpeedRatioForEffectivePointDelta();
    ASSERT_EQ(ratios.size(), 2u);
    // Evenly spaced points need no speed change, so the ratios are zero.
    EXPECT_EQ(ratios[0].second, 0.0);
    EXPECT_EQ(ratios[1].second, 0.0);

    NShape uneven("U", nullptr);
    for (double d : {0.0, 10.0, 15.0, 30.0, 90.0, 180.0, 270.0})
        uneven.AddPoint(20.0, NAngle(d, NAngle::DEGREES), 0.0);
    // Steps here range from 5 to 90 degrees; only the limits of the ratio are checked, not its
    // exact value.
    for (const auto& r : uneven.GetSpeedRatioForEffectivePointDelta()) {
        EXPECT_TRUE(std::isfinite(r.second));
        EXPECT_GE(r.second, 0.0);
        EXPECT_LE(r.second, 1.0);
    }
}

TEST(NShapeAnalysis, SlowdownRegions)
{
    NShape circle("C", nullptr);
    MakeCircle(circle, 72, 20.0);
    EXPECT_TRUE(circle.GetRadiusDecreaseSlowdownBounds(0, 0).empty());

    // The regions are found on the copy mirrored about 90 degrees, whose point
    // j lies at 5j degrees: its radius climbs by 0.1 mm from point 9 to 20.
    std::vector<double> radius(72, 20.0);
    // Eleven steps of 0.1 take the radius from 20 to 21.1. Each entry builds on the previous one,
    // so the loop must run upwards.
    for (int j = 10; j <= 20; ++j)
        radius[static_cast<size_t>(j)] = radius[static_cast<size_t>(j - 1)] + 0.1;
    for (int j = 21; j < 72; ++j)
        radius[static_cast<size_t>(j)] = radius[20];
    // The copy's point j takes the radius of the original point at 180 - 5j.
    NShape shaped("S", nullptr);
    for (int i = 0; i < 72; ++i) {
        const double a = 5.0 * i;
        // This is 180 - a brought into 0 to 360. Starting from 540 keeps the argument positive for
        // every a up to 355. For a = 130 it gives 410, then 50, which is the copy's point 10.
        double mirrored = std::fmod(540.0 - a, 360.0);
        const int j = static_cast<int>(std::lround(mirrored / 5.0)) % 72;
        shaped.AddPoint(radius[static_cast<size_t>(j)], NAngle(a, NAngle::DEGREES), 0.0);
    }
    const auto regions = shaped.GetRadiusDecreaseSlowdownBounds(0, 0);
    ASSERT_GE(regions.size(), 1u);
    EXPECT_NEAR(regions[0].first.GetDegrees(), 50.0, 1e-6);  // the copy's point 10
    EXPECT_NEAR(regions[0].second.GetDegrees(), 100.0, 1e-6); // its point 20

    const auto widened = shaped.GetRadiusDecreaseSlowdownBounds(10, 20);
    ASSERT_GE(widened.size(), 1u);
    // The arguments widen the region in degrees: 50 - 10 = 40 at the start and 100 + 20 = 120 at
    // the end.
    EXPECT_NEAR(widened[0].first.GetDegrees(), 40.0, 1e-6);
    EXPECT_NEAR(widened[0].second.GetDegrees(), 120.0, 1e-6);
}

TEST(NShapeAnalysis, Roughness)
{
    NShape small("S", nullptr);
    MakeCircle(small, 99, 20.0);
    // With 99 points the result is zero even for a proper circle, so the shapes compared below use
    // 360.
    EXPECT_EQ(small.AnalyzeShape(), 0.0);
    NShape circle("C", nullptr);
    MakeCircle(circle, 360, 20.0);
    const double smooth = circle.AnalyzeShape();
    NShape rough("R", nullptr);
    // Every second point sticks out by 0.3 mm, giving a zigzag on the same mean course.
    for (int i = 0; i < 360; ++i)
        rough.AddPoint(20.0 + ((i % 2) ? 0.3 : 0.0), NAngle(i, NAngle::DEGREES), 0.0);
    EXPECT_GT(rough.AnalyzeShape(), smooth);
    // PI / 360 is half of the one degree step in radians, about 0.00873. Divided by 0.33 and taken
    // as a percentage it gives about 2.64, so even a perfect circle does not score zero.
    EXPECT_NEAR(smooth, (NAngle::PI / 360.0) / 0.33 * 100.0, 1e-6);
}
