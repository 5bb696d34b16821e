/*
 * Pins down a tool profile as an ordered list of points with radius R, height Z and type bits.
 * Profiles are built either with AddToolPoint, which wants a start at Z 0 and heights that never
 * fall, or with the other add method, which takes the falling profiles used for the look-ups.
 * Errors are compared by key; an action that throws nothing yields an empty key, so a missing
 * error fails as well.
 */
#include "tooling/NToolProfile.h"

#include "nutils/text/NWException.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using ToolingTest::KeyOf;

// A falling profile: (R, Z, type) from the top down.
NToolProfile Falling(std::initializer_list<std::tuple<double, double, unsigned>> points)
{
    // These points start above zero and fall, which AddToolPoint would refuse.
    NToolProfile profile;
    for (const auto& [r, z, type] : points)
        profile.NewNToolAddToolPoint(NToolPoint(r, z, type));
    return profile;
}

TEST(NToolProfileTest, RadiusAtHeightInterpolatesStepsAndRefusesOutside)
{
    // At height 5 two points match and the later one, radius 10, wins. Height -2 lies halfway
    // between (10, 0) and (12, -4), which gives 11.
    const NToolProfile p = Falling({{0, 5, 0x100}, {10, 5, 0x100}, {10, 0, 0x10C}, {12, -4, 0x100}});
    struct Case {
        double z;
        double r;
    } cases[] = {{5, 10}, {2.5, 10}, {0, 10}, {-2, 11}, {-4, 12}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(p.GetRadius(c.z), c.r) << c.z;
    // Just 0.01 beyond either end is refused; nothing is extrapolated.
    for (double z : {5.01, -4.01})
        EXPECT_EQ(KeyOf([&] { p.GetRadius(z); }), "ERR_TOOL_POINT_CANNOT_FIND_RADIUS") << z;
    EXPECT_EQ(KeyOf([] { NToolProfile().GetRadius(0.0); }), "ERR_TOOL_POINT_CANNOT_FIND_RADIUS");
    // One point spans no segment, so even its exact height is refused.
    EXPECT_EQ(KeyOf([] { Falling({{1, 0, 0}}).GetRadius(0.0); }), "ERR_TOOL_POINT_CANNOT_FIND_RADIUS");
}

TEST(NToolProfileTest, AddToolPointChecksOrderAndStart)
{
    NToolProfile p;
    EXPECT_EQ(KeyOf([&] { p.AddToolPoint(NToolPoint(1, 0.000001, 0)); }), "ERR_TOOL_POINT_NOT_STARTED_PROPERLY");
    p.AddToolPoint(NToolPoint(1, 0.0, 0));
    // An equal height is allowed, which makes a horizontal step; only a drop, such as 0.5 after
    // 1.0, is out of order.
    p.AddToolPoint(NToolPoint(2, 0.0, 0));
    p.AddToolPoint(NToolPoint(2, 1.0, 0));
    EXPECT_EQ(KeyOf([&] { p.AddToolPoint(NToolPoint(2, 0.5, 0)); }), "ERR_TOOL_POINT_OUT_OF_ORDER");
    // The refused points left nothing behind.
    EXPECT_EQ(p.NumToolPoints.GetValue(), 3);
    EXPECT_EQ(KeyOf([&] { p[-1]; }), "ERR_TOOL_POINT_OUT_OF_RANGE");
    EXPECT_EQ(KeyOf([&] { p[3]; }), "ERR_TOOL_POINT_OUT_OF_RANGE");
    EXPECT_EQ(NToolProfile::NameToolPoint(12), "ToolPoint12");
}

TEST(NToolProfileTest, PositionWidthAngleAndBevelHeights)
{
    const NToolProfile p = Falling({{14, 6, 0x20300}, {14, 2, 0x200}, {12, 1, 0x200}, {10, 0, 0x202},
                                    {14, -2, 0x200}, {14, -10, 0x300}});
    // Starts at a value no result has, so an output that was never written would show.
    double width = 99;
    EXPECT_DOUBLE_EQ(p.GetPosition(TOOL_SEGMENT_BEVEL, &width), 0.0);
    EXPECT_DOUBLE_EQ(width, 0.0);
    EXPECT_DOUBLE_EQ(p.GetPosition(TOOL_SEGMENT_BEVEL_TOOL, &width), 6.0);
    // The width is the last matching height minus the first, -10 - 6 = -16, hence negative for a
    // falling profile.
    EXPECT_DOUBLE_EQ(width, -16.0);
    // A type of 0 matches the first point.
    EXPECT_DOUBLE_EQ(p.GetPosition(static_cast<NToolSegmentType>(0)), 6.0);
    EXPECT_DOUBLE_EQ(p.GetRadius(TOOL_SEGMENT_BEVEL), 10.0);
    EXPECT_DOUBLE_EQ(p.GetBevelHeight(), 4.0);
    EXPECT_DOUBLE_EQ(p.GetFrontBevelHeight(), 4.0);
    // Slope around the apex: 2 mm over 1 mm above, 2 mm over 1 mm below.
    EXPECT_NEAR(p.GetAngle(TOOL_SEGMENT_BEVEL).GetDegrees(), 0.0, 1e-9);
    EXPECT_EQ(KeyOf([&] { p.GetPosition(TOOL_SEGMENT_GROOVE); }), "ERR_TOOL_PROFILE_TYPE_NOT_FOUND");
    EXPECT_EQ(KeyOf([] { Falling({{1, 1, 0x2}, {2, 0, 0}}).GetBevelHeight(); }), "ERR_TOOL_PROFILE_TYPE_NOT_FOUND");
    EXPECT_EQ(KeyOf([] { Falling({{1, 1, 0x2}, {2, 0, 0}}).GetFrontBevelHeight(); }),
              "ERR_TOOL_PROFILE_TYPE_NOT_FOUND");
}

TEST(NToolProfileTest, EditsSelectByAnyBitForRadiusAndAllBitsForZ)
{
    NToolProfile p = Falling({{1, 2, 0x100}, {5, 1, 0x104}, {5, 0, 0x4}});
    // Both 0x100 and 0x104 share a bit with the mask. The first radius would become 1 - 3 = -2 and
    // is held at 0, the second becomes 2.
    p.AdjustRadius(0x100, -3);
    EXPECT_DOUBLE_EQ(p[0].R.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(p[1].R.GetValue(), 2.0);
    p.SetRadius(0x4, 7);
    EXPECT_DOUBLE_EQ(p[1].R.GetValue(), 7.0);
    EXPECT_DOUBLE_EQ(p[2].R.GetValue(), 7.0);
    // Only the second point has both bits of 0x104; the third has just 0x4 and keeps its height.
    p.AdjustZ(0x104, 0.5);
    EXPECT_DOUBLE_EQ(p[1].Z.GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(p[2].Z.GetValue(), 0.0);
}

TEST(NToolProfileTest, CopiesAreDeepAndMergeInsertsShiftedProfile)
{
    NToolProfile a;
    a.AddToolPoint(NToolPoint(5, 0, 0));
    a.AddToolPoint(NToolPoint(5, 10, 0));
    NToolProfile b(a);
    b[0].R.SetValue(9);
    EXPECT_DOUBLE_EQ(a[0].R.GetValue(), 5.0);

    NToolProfile insert;
    insert.AddToolPoint(NToolPoint(3, 0, 0x8));
    insert.AddToolPoint(NToolPoint(3, 2, 0x8));
    // Placed at 4 the insert covers 4 to 6 and fits after point 0; placed at 9 it would reach 11,
    // past the end at 10.
    EXPECT_EQ(a.FindMergeLocation(4, insert), 0);
    EXPECT_EQ(a.FindMergeLocation(9, insert), -1);
    NToolProfile empty;
    empty.MergeProfile(4, insert);
    EXPECT_EQ(empty.NumToolPoints.GetValue(), 2);
    a.MergeProfile(4, NToolProfile());
    EXPECT_EQ(a.NumToolPoints.GetValue(), 2);
    // The insert's heights 0 and 2 become 4 and 6, and the outer radius 5 is repeated at both, so
    // the profile steps in and out at a constant height: 2 + 2 + 2 = 6 points.
    a.MergeProfile(4, insert);
    const double expected[][2] = {{5, 0}, {5, 4}, {3, 4}, {3, 6}, {5, 6}, {5, 10}};
    ASSERT_EQ(a.NumToolPoints.GetValue(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(a[i].R.GetValue(), expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(a[i].Z.GetValue(), expected[i][1]) << i;
    }
}

} // namespace
