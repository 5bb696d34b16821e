/*
 * Asks small outlines with known geometry for points, radii, normals, crossings and spacing, and
 * compares the answers with values worked out by hand. Positions along an outline are fractional
 * indexes: the whole part names a point, the fraction goes along the edge to the next one, and the
 * last point is followed by the first. Most tests build a square or hexagon with the helpers
 * below, then add degenerate outlines (empty, one point, coincident points) to pin down what comes
 * back when no ordinary answer exists.
 */
#include "job/outline/NShape.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using NJob::NShape;
using NJob::NShapePoint;
using jobtest::AddXY;
using jobtest::KeyOf;

namespace {
// Counter-clockwise from angle 0, every corner at radius 10. The edge middles are (±5, ±5), at
// radius 7.071, which many expected values below rely on.
void Square(NShape& s) { AddXY(s, {{10, 0}, {0, 10}, {-10, 0}, {0, -10}}); }
// Points 0 and 3 lie exactly on the X axis, so a query at height 0 meets corners rather than edge
// interiors.
void Hexagon(NShape& s) { AddXY(s, {{10, 0}, {5, 8}, {-5, 8}, {-10, 0}, {-5, -8}, {5, -8}}); }
} // namespace

TEST(NShapeQueries, PointsAtPositions)
{
    NShape s("S", nullptr);
    Square(s);
    // With four points, 4.5 and -3.5 both wrap to 0.5, the middle of the first edge. With unwrap
    // set, the angle also carries the turns: 4.5 gives 45 + 360 = 405, and -0.5 gives -45 - 360 =
    // -405.
    struct Case {
        double pos;
        bool unwrap;
        double x, y, deg;
    } cases[] = {
        {0.5, false, 5, 5, 45},        {4.5, false, 5, 5, 45},   {-3.5, false, 5, 5, 45},
        {4.5, true, 5, 5, 405},        {-0.5, true, 5, -5, -405}, {2.0, false, -10, 0, 180},
        {8.0, true, 10, 0, 720},
    };
    for (const Case& c : cases) {
        const NShapePoint p = s.GetPoint(c.pos, c.unwrap);
        EXPECT_NEAR(p.X.GetValue(), c.x, 1e-9) << c.pos;
        EXPECT_NEAR(p.Y.GetValue(), c.y, 1e-9) << c.pos;
        EXPECT_NEAR(p.A.GetDegrees(), c.deg, 1e-9) << c.pos << " " << c.unwrap;
    }
    // The interpolation runs along the straight edge, so the radius dips to 7.071 between two
    // corners at radius 10.
    EXPECT_NEAR(s.GetPoint(0.5).R.GetValue(), 7.071068, 1e-6);
    NShape one("O", nullptr);
    one.AddPoint(1.0, 1.0, 0.0);
    // One point has no edge, so position, angle and normal queries are all refused with the same
    // key, as is a NaN position.
    EXPECT_EQ(KeyOf([&] { one.GetPoint(0.0); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_EQ(KeyOf([&] { one.GetPointAtAngle(NAngle()); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_EQ(KeyOf([&] { one.GetNormal(0.5); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_EQ(KeyOf([&] { s.GetPoint(NAN); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");

    NShapePoint probe("", nullptr);
    probe.X.SetValue(-9.0);
    probe.Y.SetValue(1.0);
    int index = -1;
    // Compares addresses: the result is the outline's own point, not a copy. (-9, 1) is 1.41 from
    // point 2.
    EXPECT_EQ(s.GetClosestPoint(probe, &index), &s.GetOrigPoint(2));
    EXPECT_EQ(index, 2);
}

TEST(NShapeQueries, PointsAtAngles)
{
    NShape s("S", nullptr);
    Square(s);
    int index = -1;
    // 350 degrees is 10 away from the point at 0 and 80 away from the one at 270, so the search
    // must measure across the wrap.
    const NShapePoint p = s.GetPointAtAngle(NAngle(350, NAngle::DEGREES), &index);
    EXPECT_EQ(index, 0);
    EXPECT_NEAR(p.X.GetValue(), 10.0, 1e-12);

    double pos = -1;
    const NShapePoint q = s.GetInterpolatedPointAtAngle(NAngle(45, NAngle::DEGREES), &pos);
    EXPECT_NEAR(pos, 0.5, 1e-9);
    EXPECT_NEAR(q.X.GetValue(), 5.0, 1e-9);
    // -30 degrees falls on the closing edge from point 3 to point 0, hence a position above 3,
    // about 3.634. The atan2 test shows that the result lies on the asked ray.
    const NShapePoint r = s.GetInterpolatedPointAtAngle(NAngle(-30, NAngle::DEGREES), &pos);
    EXPECT_NEAR(std::atan2(r.Y.GetValue(), r.X.GetValue()) * 180 / NAngle::PI, -30.0, 1e-9);
    EXPECT_GT(pos, 3.0);

    NShape near("N", nullptr);
    AddXY(near, {{10, 0}, {0, 10}, {-10, 0}, {0, -10}});
    near.AddPoint(10.0, NAngle(359, NAngle::DEGREES), 0.0);
    EXPECT_TRUE(near.GetPointsAtAngle(NAngle(1, NAngle::DEGREES), NAngle(5, NAngle::DEGREES)).size() == 1u);

    NShape two("T", nullptr);
    two.AddPoint(10.0, NAngle(0, NAngle::DEGREES), 1.0);
    two.AddPoint(20.0, NAngle(90, NAngle::DEGREES), 3.0);
    double radius = 0, z = 0;
    // Radius and height run linearly with the angle, not along the chord: halfway from 0 to 90
    // degrees gives (10 + 20) / 2 = 15 and (1 + 3) / 2 = 2.
    EXPECT_TRUE(two.Interpolate(NAngle(45, NAngle::DEGREES), &radius, &z));
    EXPECT_NEAR(radius, 15.0, 1e-9);
    EXPECT_NEAR(z, 2.0, 1e-9);
    // The closing arc spans 270 degrees, from 90 round to 360. 180 is a third of the way, so 20 -
    // 10 / 3 = 16.667.
    EXPECT_TRUE(two.Interpolate(NAngle(180, NAngle::DEGREES), &radius));
    EXPECT_NEAR(radius, 16.666667, 1e-6);
    NShape empty("E", nullptr);
    EXPECT_FALSE(empty.Interpolate(NAngle(), &radius));

    // Coincident points give a zero-span arc: no NaN.
    NShape same("C", nullptr);
    same.AddPoint(10.0, NAngle(30, NAngle::DEGREES), 0.0);
    same.AddPoint(12.0, NAngle(30, NAngle::DEGREES), 0.0);
    radius = -1;
    EXPECT_TRUE(same.Interpolate(NAngle(30, NAngle::DEGREES), &radius));
    EXPECT_TRUE(std::isfinite(radius));
    NShape single("1", nullptr);
    single.AddPoint(10.0, NAngle(30, NAngle::DEGREES), 0.0);
    // With the last argument true, a single point answers for other angles as well, with its own
    // radius.
    EXPECT_TRUE(single.Interpolate(NAngle(30, NAngle::DEGREES), &radius, nullptr, true));
    EXPECT_NEAR(radius, 10.0, 1e-12);
    EXPECT_TRUE(single.Interpolate(NAngle(90, NAngle::DEGREES), &radius, nullptr, true));
    EXPECT_NEAR(radius, 10.0, 1e-12);
}

TEST(NShapeQueries, RadiiAndNormals)
{
    NShape s("S", nullptr);
    Square(s);
    NAngle normal;
    double pos = -1;
    EXPECT_NEAR(s.GetLargestRadius(NAngle(0, NAngle::DEGREES), &normal, &pos), 10.0, 1e-9);
    EXPECT_NEAR(pos, 0.0, 1e-9);
    // The ray at 0 degrees hits corner 0, where two edges meet; the normal given is that of the
    // edge leaving it, 45 degrees, not -45 of the closing edge.
    EXPECT_NEAR(normal.GetDegrees(), 45.0, 1e-9);
    EXPECT_NEAR(s.GetSmallestRadius(NAngle(0, NAngle::DEGREES)), 10.0, 1e-9);
    EXPECT_NEAR(s.GetLargestRadius(NAngle(45, NAngle::DEGREES)), std::sqrt(50.0), 1e-9);

    // At a corner the normal lies between those of its two edges, 45 and -45, giving 0. Within an
    // edge it is that edge's own.
    EXPECT_NEAR(s.GetNormal(0).GetDegrees(), 0.0, 1e-9);
    EXPECT_NEAR(s.GetNormal(0.5).GetDegrees(), 45.0, 1e-9);
    // Asking from point 1 back to point 0 reverses the edge, which turns the normal by 180
    // degrees.
    EXPECT_NEAR(s.GetNormal(1, 0).GetDegrees(), 45.0 + 180.0, 1e-9);
    const NShapePoint out = s.GetNormalPoint(0.5, 1.0);
    EXPECT_NEAR(out.X.GetValue(), 5.0 + std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(out.Y.GetValue(), 5.0 + std::sqrt(0.5), 1e-9);

    NShape coincident("C", nullptr);
    AddXY(coincident, {{10, 0}, {10, 0}, {0, 10}});
    // Points 0 and 1 coincide and give the edge no direction, yet the answer must be a definite
    // number.
    EXPECT_NEAR(coincident.GetNormal(0, 1).GetDegrees(), 90.0, 1e-12);
    EXPECT_TRUE(std::isfinite(coincident.GetNormal(0).GetRadians()));

    NShape radii("R", nullptr);
    AddXY(radii, {{5, 0}, {0, 9}, {-9, 0}, {0, -3}});
    EXPECT_NEAR(radii.GetPointWithLargestRadius().R.GetValue(), 9.0, 1e-12);
    // Points 1 and 2 tie at radius 9, and the first index is kept.
    EXPECT_EQ(radii.GetPointIndexWithLargestRadius(), 1);
    EXPECT_NEAR(radii.GetPointWithSmallestRadius().R.GetValue(), 3.0, 1e-12);
    EXPECT_EQ(radii.GetPointIndexWithSmallestRadius(), 3);
    NShape big("B", nullptr);
    big.AddPoint(85.0, NAngle(0, NAngle::DEGREES), 0.0);
    big.AddPoint(85.0, NAngle(90, NAngle::DEGREES), 0.0);
    EXPECT_EQ(big.GetPointIndexWithSmallestRadius(), 0);
    // Corresponding points are compared: the radii differ by 5, 1, 1 and 7.
    EXPECT_NEAR(radii.GetMaxRadiusDiff(s), 7.0, 1e-9);
}

TEST(NShapeQueries, EdgeXAtHeightOnTheHexagon)
{
    NShape h("H", nullptr);
    Hexagon(h);
    // Sides 1 and 2 swap ends when the frame side changes from R to L. At height 4 the edge from
    // (10, 0) to (5, 8) is half climbed, so X = 7.5. A side of 3, or a height of 20 above the
    // outline, gives 0.
    struct Case {
        char frame;
        int side;
        double y, x;
    } cases[] = {
        {'R', 1, 0, 10}, {'R', 2, 0, -10}, {'L', 1, 0, -10}, {'L', 2, 0, 10}, {'R', 3, 0, 0},
        {'R', 1, 4, 7.5}, {'R', 2, -4, -7.5}, {'R', 1, 20, 0},
    };
    for (const Case& c : cases) {
        // The frame side is state of the outline, so it has to be set before each query.
        h.SetFrameSide(c.frame);
        EXPECT_NEAR(h.GetXAtY(c.y, c.side), c.x, 1e-9) << c.frame << c.side << " y " << c.y;
    }
    NShape s("S", nullptr);
    Square(s);
    EXPECT_NEAR(s.GetXAtY(0, 2), 10.0, 1e-9); // the closing edge touches x = 0
    // A horizontal edge at exactly the asked height gives one of its ends, not NaN.
    NShape box("B", nullptr);
    AddXY(box, {{10, -5}, {10, 5}, {-10, 5}, {-10, -5}});
    const double x = box.GetXAtY(5.0, 1);
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_NEAR(x, 10.0, 1e-12);
}

TEST(NShapeQueries, EdgeDistanceCrossingsAndHull)
{
    NShape s("S", nullptr);
    Square(s);
    // The distance is signed: positive inside, negative outside, 0 on an edge. From (20, 0) the
    // nearest place is corner (10, 0), hence -10.
    EXPECT_NEAR(s.GetMinEdgeDistanceFromPoint({0, 0}), 7.071068, 1e-6);
    EXPECT_NEAR(s.GetMinEdgeDistanceFromPoint({20, 0}), -10.0, 1e-9);
    EXPECT_NEAR(s.GetMinEdgeDistanceFromPoint({5, 5}), 0.0, 1e-9);
    NShape empty("E", nullptr);
    EXPECT_EQ(empty.GetMinEdgeDistanceFromPoint({0, 0}), -3.4028234663852886e38);

    std::pair<double, double> crossing{-1, -1};
    EXPECT_TRUE(s.GetIntersectionWithLine({0, 0}, {20, 20}, crossing));
    EXPECT_NEAR(crossing.first, 5.0, 1e-9);
    EXPECT_NEAR(crossing.second, 5.0, 1e-9);
    // Reset so that the failed call can be seen to leave the result alone. (1, 1) ends before the
    // edge, so the line counts as a segment.
    crossing = {-1, -1};
    EXPECT_FALSE(s.GetIntersectionWithLine({0, 0}, {1, 1}, crossing));
    EXPECT_EQ(crossing.first, -1);

    NShape moved("M", nullptr);
    AddXY(moved, {{11, 0}, {0, 11}, {-11, 0}, {0, -11}});
    EXPECT_NEAR(NShape::GetTotalErrorBeweenShapes(s, moved), 4 * 1.0, 1e-9); // each corner 1 mm out

    EXPECT_EQ(s.ComputeAngle(0, 0), 0.0);
    // Angles run from 0 upwards, so straight down is 3π/2 and not -π/2.
    EXPECT_NEAR(s.ComputeAngle(0, -1), 3 * NAngle::PI / 2, 1e-12);

    NShape h("H", nullptr);
    Hexagon(h);
    EXPECT_NEAR(h.Get180Index(), 3.0, 1e-12); // (-10, 0) is followed by (-5, -8)
    NShape cross("X", nullptr);
    AddXY(cross, {{10, 0}, {0, 10}, {-10, 2}, {-10, -2}, {0, -10}});
    // The outline crosses the negative axis midway between points 2 and 3; the result is the whole
    // index 2, not 2.5.
    EXPECT_EQ(cross.Get180Index(), 2.0);
}

TEST(NShapeQueries, SegmentIntersection)
{
    double x = 7, y = 7;
    EXPECT_TRUE(NShape::LinesIntersect(0, 0, 2, 2, 0, 2, 2, 0, x, y));
    EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_NEAR(y, 1.0, 1e-12);
    // The marker 7 tells two failures apart: parallel segments leave x and y untouched, while
    // lines that meet outside a segment, here at (2, 0), set both to 0.
    x = y = 7;
    EXPECT_FALSE(NShape::LinesIntersect(0, 0, 1, 1, 2, 0, 3, 1, x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);
    EXPECT_FALSE(NShape::LinesIntersect(0, 0, 1, 0, 2, -1, 2, 1, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Touching counts as crossing: the first segment ends on the second at (1, 0).
    EXPECT_TRUE(NShape::LinesIntersect(0, 0, 1, 0, 1, -1, 1, 1, x, y));
    EXPECT_NEAR(x, 1.0, 1e-12);
}

TEST(NShapeQueries, SwitchBackAndEvenSpacing)
{
    NShape ccw("C", nullptr);
    jobtest::MakePolygon(ccw, 36, 20.0);
    EXPECT_FALSE(ccw.HasSwitchBack());
    NShape cw("W", nullptr);
    for (int i = 0; i < 36; ++i)
        cw.AddPoint(20.0, NAngle(-10.0 * i, NAngle::DEGREES), 0.0);
    // A steady clockwise run is no switch back; only a change of direction within the outline is.
    EXPECT_FALSE(cw.HasSwitchBack());
    ccw[5].A.SetDegrees(35.0); // steps back behind point 4
    EXPECT_TRUE(ccw.HasSwitchBack());
    NShape empty("E", nullptr);
    EXPECT_FALSE(empty.HasSwitchBack());
    EXPECT_TRUE(empty.IsEvenlySpaced());

    NShape even("V", nullptr);
    for (int i = 0; i < 360; ++i)
        even.AddPoint(20.0, NAngle(i, NAngle::DEGREES), 0.0);
    EXPECT_TRUE(even.IsEvenlySpaced());
    NShape evenCw("VC", nullptr);
    evenCw.AddPoint(20.0, NAngle(0, NAngle::DEGREES), 0.0);
    for (int i = 359; i >= 1; --i)
        evenCw.AddPoint(20.0, NAngle(i, NAngle::DEGREES), 0.0);
    EXPECT_TRUE(evenCw.IsEvenlySpaced());
    NShape shifted("S", nullptr);
    // The same 360 directions as before but starting at 1 degree. Even spacing also requires the
    // first point to be at 0.
    for (int i = 1; i <= 360; ++i)
        shifted.AddPoint(20.0, NAngle(i, NAngle::DEGREES), 0.0);
    EXPECT_FALSE(shifted.IsEvenlySpaced());
    // The flag is a stored value, brought up to date by this call before it is read.
    even.UpdateEvenlySpacedFlag();
    EXPECT_TRUE(even.IsEvenlySpacedFlag.GetValue());
}
