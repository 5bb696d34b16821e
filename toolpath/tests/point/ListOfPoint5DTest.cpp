// The step point list: interpolation at an angle, path dimensions, bisectors,
// offsets, corner arcs, collateral damage, final cut points and smoothing.

#include "toolpath/point/NListOfPoint5D.h"

#include "nutils/text/NWException.h"
#include "toolpath/tests/PathFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {
using pathfixture::Deg;
using pathfixture::kPi;

// The point is built from x and y, so a radius or angle read back may carry rounding from the
// cosine and sine; the tests compare with tolerances.
NPoint5D Polar(double r, double degrees, double z = 0)
{
    return NPoint5D(r * std::cos(Deg(degrees)), r * std::sin(Deg(degrees)), z);
}

void Fill(NListOfPoint5D& list, const std::vector<NPoint5D>& points)
{
    for (const NPoint5D& p : points)
        list.AddPoint(&p);
}

// AddPoint takes a pointer, and the address of a temporary cannot be taken; binding it to a
// reference first lets a test pass a point built in place.
void Add(NListOfPoint5D& list, const NPoint5D& point)
{
    list.AddPoint(&point);
}

// A counter-clockwise square of side 2a centred on the lens centre, with
// perEdge points along each edge (the corner first).
std::vector<NPoint5D> SquarePoints(double a, int perEdge)
{
    std::vector<NPoint5D> points;
    const double corners[4][2] = {{a, -a}, {a, a}, {-a, a}, {-a, -a}};
    for (int e = 0; e < 4; ++e) {
        const double* from = corners[e];
        const double* to = corners[(e + 1) % 4];
        // k stops short of perEdge, so the far corner is left to the next edge and no point comes
        // twice. With a = 10 and perEdge = 4 the first edge gives y = -10, -5, 0 and 5 at x = 10,
        // and the corners sit at indexes 0, 4, 8 and 12.
        for (int k = 0; k < perEdge; ++k) {
            const double t = static_cast<double>(k) / perEdge;
            NPoint5D p(from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]), 0);
            p.SetShapeIndex(e * perEdge + k);
            points.push_back(p);
        }
    }
    return points;
}

// Runs the call and returns the key of the NWException it raises, or an empty string when it
// returns normally. An exception of another type is not caught here and fails the test.
std::string ListErrorKey(const std::function<void()>& call)
{
    try {
        call();
    } catch (const NUtils::NWException& e) {
        return e.GetErrorID().GetID().GetKey();
    }
    return "";
}

TEST(ListInterpolation, FindsOneCrossingOnAClosedOutline)
{
    NListOfPoint5D list;
    Fill(list, {Polar(10, 0), Polar(20, 90), Polar(10, 180), Polar(20, 270)});
    const std::vector<NPoint5D> found = list.GetPoint(NAngle(45, NAngle::DEGREES));
    ASSERT_EQ(found.size(), 1u);
    // The radius runs linearly with the angle: half way from 10 to 20 is 15. The straight chord
    // between the two points would give about 9.43 here.
    EXPECT_NEAR(found[0].GetRadius(), 15, 1e-9);
    EXPECT_NEAR(found[0].GetAngle().GetDegrees(), 45, 1e-9);
    EXPECT_NEAR(found[0].GetBaseAngle().GetDegrees(), 45, 1e-9);
    // The closing segment from 270 degrees back to 0 is part of the path.
    const std::vector<NPoint5D> closing = list.GetPoint(NAngle(300, NAngle::DEGREES));
    ASSERT_EQ(closing.size(), 1u);
    // 300 degrees lies 30 of the 90 degrees past the last point, so the radius has fallen by a
    // third of 10, to about 16.67.
    EXPECT_NEAR(closing[0].GetRadius(), 20 - 10 * 30.0 / 90, 1e-9);
}

TEST(ListInterpolation, AStoredAngleIsFoundTwiceWithTheStoredValues)
{
    NListOfPoint5D list;
    Fill(list, {Polar(10, 0, 1), Polar(20, 90, 2), Polar(10, 180, 3), Polar(20, 270, 4)});
    const std::vector<NPoint5D> found = list.GetPoint(NAngle(90, NAngle::DEGREES));
    // The point at 90 degrees ends one segment and starts the next, and both report it. Callers
    // that expect one answer per crossing must allow for the pair.
    ASSERT_EQ(found.size(), 2u);
    for (const NPoint5D& p : found) {
        EXPECT_NEAR(p.GetRadius(), 20, 1e-9);
        EXPECT_NEAR(p.GetZ(), 2, 1e-9);
    }
}

TEST(ListInterpolation, ASpiralIsCrossedOncePerTurnInPathOrder)
{
    NListOfPoint5D list;
    // Sixteen steps of 45 degrees reach 675, nearly two turns. Polar goes through x and y, so the
    // second turn has the same angles as the first and the order of the points alone tells them
    // apart.
    for (int k = 0; k < 16; ++k) {
        NPoint5D p = Polar(10 + k, 45.0 * k, 0.5 * k);
        p.SetTilt(NAngle(0.01 * k, NAngle::RADIANS));
        list.AddPoint(&p);
    }
    const std::vector<NPoint5D> found = list.GetPoint(NAngle(22.5, NAngle::DEGREES));
    // 22.5 degrees is met half way between points 0 and 1 and again, at 382.5, between points 8
    // and 9. At position 8.5 the radius is 18.5, z is 4.25 and the tilt is 0.085.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0].GetRadius(), 10.5, 1e-9);
    EXPECT_NEAR(found[1].GetRadius(), 18.5, 1e-9);
    EXPECT_NEAR(found[1].GetZ(), 4.25, 1e-9);
    EXPECT_NEAR(found[1].GetTilt().GetRadians(), 0.085, 1e-12);
    // The transformed points are a separate list, still empty because no step has run.
    EXPECT_TRUE(list.GetTransformedPoint(NAngle(22.5, NAngle::DEGREES)).empty());
}

TEST(ListInterpolation, BaseRadiusFollowsTheBaseAnglesOrTheShareOfTheRadius)
{
    // Both points have radius 30, so the radius itself says nothing about the place between them;
    // the base radii 10 and 20 show which share was used.
    NPoint5D a = Polar(30, 0), b = Polar(30, 20);
    a.SetBaseRA(10, NAngle(0, NAngle::DEGREES));
    b.SetBaseRA(20, NAngle(40, NAngle::DEGREES));
    NPoint5D result;
    size_t start = 0;
    // 10 degrees: a quarter of the way along the base angles.
    ASSERT_TRUE(NListOfPoint5D::Interpolate(Deg(10), {a, b}, result, start));
    EXPECT_NEAR(result.GetBaseRadius(), 12.5, 1e-9);
    // The start index is also an output: a hit in the first segment moves it from 0 to 1. It is
    // set back before each further search below.
    EXPECT_EQ(start, 1u);
    // Base angles that do not hold the angle: the radius's share, half way.
    b.SetBaseRA(20, NAngle(-40, NAngle::DEGREES));
    start = 0;
    ASSERT_TRUE(NListOfPoint5D::Interpolate(Deg(10), {a, b}, result, start));
    // The base angles now run from 0 to -40 and miss 10 degrees. The outline angles 0 and 20 put
    // it half way, hence 10 + 0.5 * 10 = 15.
    EXPECT_NEAR(result.GetBaseRadius(), 15, 1e-9);
    // Nothing found: false and the point untouched.
    NPoint5D untouched = Polar(1, 1);
    start = 0;
    EXPECT_FALSE(NListOfPoint5D::Interpolate(Deg(90), {a, b}, untouched, start));
    EXPECT_NEAR(untouched.GetRadius(), 1, 1e-12);
}

TEST(ListDimensions, MeasuresFromTheLensCentre)
{
    NListOfPoint5D list;
    Fill(list, {NPoint5D(10, 0, 0), NPoint5D(14, 0, 0), NPoint5D(14, 3, 4)});
    double width = -1, height = -1, length2D = -1, length3D = -1, diameter = -1;
    list.GetLensDimensions(&width, &height, &length2D, &length3D, &diameter);
    EXPECT_DOUBLE_EQ(width, 14); // the smallest x starts at the centre
    EXPECT_DOUBLE_EQ(height, 3);
    // The lengths include the closing segment. In the plane that is 4, then 3, then 5 from (14, 3)
    // back to (10, 0); in space the second segment grows to 5 and the closing one to the root of
    // 41.
    EXPECT_DOUBLE_EQ(length2D, 4 + 3 + 5);
    EXPECT_DOUBLE_EQ(length3D, 4 + 5 + std::sqrt(9.0 + 16 + 16));
    // Twice the largest distance from the centre, not the largest distance between two points.
    EXPECT_DOUBLE_EQ(diameter, 2 * std::hypot(14, 3));
    // Null outputs are skipped. With no transformed points the others are overwritten with zero,
    // not left at the values from the call before.
    list.GetTransformedLensDimensions(&width, nullptr, nullptr, nullptr, &diameter);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(diameter, 0);
}

TEST(ListGeometry, BisectorsAndIncludedAnglesOfASquare)
{
    NListOfPoint5D list;
    Fill(list, SquarePoints(10, 4));
    const double corners[4] = {-45, 45, 135, -135}; // outward, seen from the corner
    for (int c = 0; c < 4; ++c) {
        double bisector = 0, included = 0;
        list.FindAngles(c * 4, list.GetPoints(), &bisector, &included);
        // The included angle is taken on the outer side of the counter-clockwise outline, so a
        // square's corner measures 270 degrees, not 90.
        EXPECT_NEAR(included, 3 * kPi / 2, 1e-12) << c;
        // The remainder folds the difference into half a turn either way, so directions a full
        // turn apart, such as 135 and -225 degrees, count as equal.
        EXPECT_NEAR(std::remainder(bisector - Deg(corners[c]), 2 * kPi), 0, 1e-12) << c;
        EXPECT_FALSE(list.IsFlat(c * 4));
        EXPECT_TRUE(list.IsFlat(c * 4 + 2));
    }
    // Neighbours wrap round: index -1 is the last point.
    double included = 0;
    // In a list of 16 points, -4 wraps to index 12, the corner at (-10, -10). The bisector output
    // may be null.
    list.FindAngles(-4, list.GetPoints(), nullptr, &included);
    EXPECT_NEAR(included, 3 * kPi / 2, 1e-12);
}

TEST(ListGeometry, OffsetAlongTheNormalWithAndWithoutTheMitre)
{
    NListOfPoint5D list;
    Fill(list, SquarePoints(10, 4));
    // Without the mitre the corner moves 2 along its bisector, which is the root of 2 in x and in
    // y. The base point stays on the outline, and the result list is full although one point was
    // adjusted.
    list.AdjustAlongNormal(0, 2, 0);
    const NPoint5D& plain = list.GetTransformedPoint(0);
    EXPECT_NEAR(plain.GetX(), 10 + std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(plain.GetY(), -10 - std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(plain.GetBaseX(), 10, 1e-9);
    EXPECT_EQ(list.GetNbrOfTransformedPoint(), list.GetNbrOfPoint());
    // The loop starts from the stored points, not from the results above: x becomes 12, not 13.41.
    // The mitre lengthens the move to 2 / sin(135 degrees), about 2.83, so both edges shift by 2.
    list.AdjustAlongNormalLoop(2, 1);
    EXPECT_NEAR(list.GetTransformedPoint(0).GetX(), 12, 1e-9); // mitred: 2 from both edges
    EXPECT_NEAR(list.GetTransformedPoint(0).GetY(), -12, 1e-9);
    EXPECT_NEAR(list.GetTransformedPoint(1).GetX(), 12, 1e-9); // a straight run moves by the distance
    EXPECT_NEAR(list.GetTransformedPoint(1).GetY(), -5, 1e-9);
}

TEST(ListCorners, ARightAngleCornerBecomesAnArcOfOneDegreeSteps)
{
    NListOfPoint5D reference;
    // The reference stays at the original outline because the arcs are centred on its corners,
    // while the path holds the offset points. Both have 16 points, so an index means the same
    // place in either list.
    Fill(reference, SquarePoints(10, 4));
    NListOfPoint5D offset;
    offset.CopyPoints(reference);
    offset.AdjustAlongNormalLoop(2, 1);
    NListOfPoint5D path;
    path.CopyTransformedPoints(offset);
    path.FindAndIncludeCornersLoop(2, reference);
    // 4 corners of 89 points and 12 edge points.
    ASSERT_EQ(path.GetNbrOfTransformedPoint(), 4u * 89 + 12);
    const std::vector<NPoint5D>& out = path.GetTransformedPoints();
    for (size_t k = 0; k < 89; ++k) {
        const NPoint5D& p = out[k];
        EXPECT_TRUE(p.IsCorner());
        // Each arc point lies 2 from the original corner except the middle one, k = 44, which
        // keeps the mitred place at 2.83.
        EXPECT_NEAR(std::hypot(p.GetX() - 10, p.GetY() + 10), k == 44 ? 2 * std::sqrt(2.0) : 2, 1e-9) << k;
        EXPECT_NEAR(p.GetBaseX(), 10, 1e-9);
        EXPECT_NEAR(p.GetBaseY(), -10, 1e-9);
    }
    // The first arc point lies one degree past the start of the 90-degree sweep.
    EXPECT_NEAR(std::atan2(out[0].GetY() + 10, out[0].GetX() - 10), Deg(-90 + 1), 1e-9);
    // The ends of the sweep are left out: the points run from -89 to -1 degrees in steps of one,
    // which makes 89 of them.
    EXPECT_NEAR(std::atan2(out[88].GetY() + 10, out[88].GetX() - 10), Deg(-1), 1e-9);
    // Edge points next to a corner are marked; the middle one is not.
    EXPECT_TRUE(out[89].IsCorner());
    EXPECT_FALSE(out[90].IsCorner());
    EXPECT_TRUE(out[91].IsCorner());
}

TEST(ListCorners, FillCornerPointsCountsFromTheSweep)
{
    // The count is 2n - 1, where n is half the sweep's size plus 0.5, cut to a whole number and at
    // least 1. So 90 gives 45 and 89 points, 2.9 gives 1 and one point, 3.1 gives 2 and three
    // points. A negative sweep counts by its size.
    struct Case {
        double sweepDegrees;
        size_t points;
    };
    for (const Case c : {Case{90, 89}, Case{2.9, 1}, Case{0.5, 1}, Case{3.1, 3}, Case{-90, 89}}) {
        NListOfPoint5D list;
        NListOfPoint5D::NCornerStruct corner;
        corner.mSweep = Deg(c.sweepDegrees);
        corner.mCornerPoint.SetXY(5, 5);
        list.FillCornerPoints(corner, 3);
        ASSERT_EQ(list.GetNbrOfTransformedPoint(), c.points) << c.sweepDegrees;
        // The count is odd, so there is always a middle point, and it sits on mCornerPoint itself.
        const NPoint5D& middle = list.GetTransformedPoint(c.points / 2);
        EXPECT_NEAR(middle.GetX(), 5, 1e-12);
        EXPECT_TRUE(middle.IsCorner());
    }
}

TEST(ListCorners, OnlySharpEnoughCornersOfTheRightSignAreRounded)
{
    // A positive distance rounds corners above 200 degrees and a negative one those below 160.
    // Between these limits the outline counts as flat.
    struct Case {
        double includedDegrees, distance;
        bool rounded;
    };
    for (const Case c : {Case{199, 2, false}, Case{202, 2, true}, Case{202, -2, false}, Case{230, -2, false},
                         Case{130, -2, true}, Case{130, 2, false}, Case{161, -2, false}, Case{158, -2, true}}) {
        // A straight run in, a turn at the origin, a straight run out: only
        // the middle point is a corner, its neighbours are flat.
        const double half = Deg(c.includedDegrees) / 2;
        // The two runs leave the origin half the included angle either side of -90 degrees. For
        // 202 they point to -191 and 11 degrees, and the angle between them is 202.
        const double in = -kPi / 2 - half, out = -kPi / 2 + half;
        NListOfPoint5D reference;
        for (double r : {30, 20, 10})
            Add(reference, NPoint5D(r * std::cos(in), r * std::sin(in), 0));
        Add(reference, NPoint5D(0, 0, 0));
        for (double r : {10, 20, 30})
            Add(reference, NPoint5D(r * std::cos(out), r * std::sin(out), 0));
        double included = 0;
        reference.FindAngles(3, reference.GetPoints(), nullptr, &included);
        ASSERT_NEAR(included, Deg(c.includedDegrees), 1e-9);
        NListOfPoint5D path;
        path.CopyPoints(reference);
        path.FindAndIncludeCorners(3, c.distance, reference);
        // The sweep is how far the included angle is from 180. For 202 it is 22, so n = 11 and the
        // arc has 21 points; a corner that is not rounded stays a single point.
        const size_t n = static_cast<size_t>(std::fabs(c.includedDegrees - 180) * 0.5 + 0.5);
        // The path was not offset, so this checks the number of points and their marks, not their
        // places.
        EXPECT_EQ(path.GetNbrOfTransformedPoint(), c.rounded ? 2 * n - 1 : 1) << c.includedDegrees << " " << c.distance;
        // Outside [160, 200] degrees the point is a corner either way.
        EXPECT_EQ(path.GetTransformedPoint(0).IsCorner(), c.includedDegrees < 160 || c.includedDegrees > 200);
        // A flat neighbour next to it is marked for it.
        path.FindAndIncludeCorners(2, c.distance, reference);
        // Results are appended, so the point just handled is the last one.
        EXPECT_EQ(path.GetTransformedPoints().back().IsCorner(), c.includedDegrees < 160 || c.includedDegrees > 200);
    }
}

TEST(ListDamage, PointsTooCloseToTheReferenceAreDropped)
{
    NListOfPoint5D reference;
    Fill(reference, {NPoint5D(0, 0, 0)});
    struct Case {
        double x, distance;
        bool kept;
    };
    // The reach is the size of the distance less 1e-5, and a point exactly at the reach stays:
    // 49.99999 is kept for 50. At distances of 1e-5 and 0 the reach is zero or below, so even a
    // point on the reference is kept.
    for (const Case c : {Case{49.9, 50, false}, Case{49.99999, 50, true}, Case{50, 50, true}, Case{49.9, -50, false},
                         Case{0, 1e-5, true}, Case{0, 0, true}, Case{0.5, 1, false}}) {
        NListOfPoint5D path;
        Fill(path, {NPoint5D(c.x, 0, 0)});
        path.FindAndRemoveCollateralDamageLoop(c.distance, reference);
        EXPECT_EQ(path.GetNbrOfTransformedPoint(), c.kept ? 1u : 0u) << c.x << " " << c.distance;
    }
}

TEST(ListDamage, FinalCutPointsNeedAClearCircleBeyondThemselves)
{
    NListOfPoint5D list;
    // A closed path with a narrow spike at x = 10: the tool beyond either tip
    // of the spike would reach the other tip; the notch bottom at (5, 0.5)
    // has room along its bisector.
    Fill(list, {NPoint5D(0, -10, 0), NPoint5D(10, 0, 0), NPoint5D(5, 0.5, 0), NPoint5D(10, 1, 0),
                NPoint5D(0, 10, 0), NPoint5D(-10, 0, 0)});
    list.FindFinalCutPointLoop(2);
    ASSERT_EQ(list.GetNbrOfTransformedPoint(), 4u);
    for (const NPoint5D& p : list.GetTransformedPoints())
        EXPECT_GT(std::fabs(p.GetX() - 10), 1e-9);
    NListOfPoint5D keepAll;
    keepAll.CopyPoints(list);
    // With a radius of 0 nothing comes within reach, so all six points stay, the spike's tips
    // included.
    keepAll.FindFinalCutPointLoop(0);
    EXPECT_EQ(keepAll.GetNbrOfTransformedPoint(), 6u);
}

TEST(ListGeometry, EmptyListsAndShortReferencesRaiseKeyedErrors)
{
    NListOfPoint5D empty;
    // An index cannot be wrapped into an empty list, so an error is raised instead of dividing by
    // a count of zero.
    EXPECT_EQ(ListErrorKey([&] { empty.ModIndex(3); }), "ERR_NO_POINTS");
    EXPECT_EQ(ListErrorKey([&] { empty.IsFlat(0); }), "ERR_NO_POINTS");
    NListOfPoint5D path, reference;
    Fill(path, SquarePoints(10, 2));
    Fill(reference, SquarePoints(10, 1));
    // The path has 8 points and the reference 4, so the two cannot be matched index by index.
    EXPECT_EQ(ListErrorKey([&] { path.FindAndIncludeCorners(0, 2, reference); }), "ERR_SEQUENCE_TOO_SHORT");
    // A loop over an empty path has nothing to visit and ends without an error, unlike the single
    // calls above.
    EXPECT_EQ(ListErrorKey([&] { empty.FindAndRemoveCollateralDamageLoop(2, reference); }), "");
}

// ------------------------------------------------------------ smoothing

// The filter applied pass by pass over the closed list, skipping corner
// points (and, for the radius, flat points).
std::vector<double> Reference(NListOfPoint5D& list, uint32_t passes, int type, uint32_t v)
{
    const size_t n = list.GetNbrOfPoint();
    std::vector<double> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = list.GetPoint(i).GetValue(v);
    // An unknown type runs no pass at all and leaves the values as they are, as with type 7 in the
    // cases below.
    for (uint32_t p = 0; p < passes && (type == 0 || type == 1); ++p) {
        // Each pass reads a full copy of the pass before. Reading from values would mix in
        // neighbours already smoothed in this pass.
        const std::vector<double> old = values;
        for (size_t i = 0; i < n; ++i) {
            // A skipped point keeps its value but still counts in its neighbours' averages.
            if (!list.ShouldSmooth(static_cast<uint32_t>(i), v))
                continue;
            // Adding 9n before the remainder keeps the index from going negative: for n = 24, i =
            // 0 and k = -4 it is 212 % 24 = 20.
            auto at = [&](long k) { return old[static_cast<size_t>((static_cast<long>(i) + k + 9 * n) % n)]; };
            if (type == 0) {
                values[i] = (at(-1) + 2 * at(0) + at(1)) / 4;
            } else {
                // The weights add up to 231, so a constant run passes unchanged. They are the
                // nine-point Savitzky-Golay weights, which also keep a cubic run.
                const double w[9] = {-21, 14, 39, 54, 59, 54, 39, 14, -21};
                double sum = 0;
                for (long k = -4; k <= 4; ++k)
                    sum += w[k + 4] * at(k);
                values[i] = sum / 231;
            }
        }
    }
    return values;
}

void FillWavy(NListOfPoint5D& list, size_t n)
{
    // Radius, z and tilt vary by different rules, so smoothing the wrong one shows up. Point 5 is
    // marked as a corner and must come through untouched.
    for (size_t i = 0; i < n; ++i) {
        NPoint5D p = Polar(20 + 2 * std::sin(3.0 * i) + (i % 3), 360.0 * i / n, std::cos(1.7 * i));
        p.SetTilt(NAngle(0.1 * (i % 4), NAngle::RADIANS));
        p.SetCorner(i == 5);
        list.AddPoint(&p);
    }
}

struct SmoothCase {
    // The value is the number handed to GetValue; 1 is z, as the tests of repeated runs read it
    // back.
    uint32_t passes;
    int type;
    uint32_t value;
};

TEST(ListSmoothing, MatchesTheFilterAppliedPassByPass)
{
    // Zero passes must give plain copies. Twelve passes of type 0 reach 12 places each way, right
    // round the 24 points, and the longer runs of type 1 reach even further, so wrapping is tested
    // as well.
    const SmoothCase cases[] = {
        SmoothCase{0, 0, 1},
        SmoothCase{1, 0, 1},
        SmoothCase{3, 0, 0},
        SmoothCase{12, 0, 2},
        SmoothCase{1, 1, 1},
        SmoothCase{4, 1, 0},
        SmoothCase{6, 1, 3},
        SmoothCase{3, 7, 1},
    };
    for (const SmoothCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        NListOfPoint5D list;
        FillWavy(list, 24);
        // This may be computed first because SmoothLoop writes to the transformed points and
        // leaves the stored ones alone.
        const std::vector<double> expected = Reference(list, c.passes, c.type, c.value);
        list.SmoothLoop(c.passes, c.type, c.value);
        ASSERT_EQ(list.GetNbrOfTransformedPoint(), 24u);
        for (size_t i = 0; i < 24; ++i) {
            EXPECT_NEAR(list.GetTransformedPoint(i).GetValue(c.value), expected[i], 1e-12) << i;
            // Only the smoothed value changes.
            for (uint32_t other = 0; other < 4; ++other) {
                if (other != c.value) {
                    EXPECT_EQ(list.GetTransformedPoint(i).GetValue(other), list.GetPoint(i).GetValue(other));
                }
            }
        }
        // The corner point keeps its own value whatever the passes.
        EXPECT_EQ(list.GetTransformedPoint(5).GetValue(c.value), list.GetPoint(5).GetValue(c.value));
    }
}

TEST(ListSmoothingRuns, ALaterRunNeverReusesValuesOfAnEarlierOne)
{
    NListOfPoint5D list;
    FillWavy(list, 20);
    // This run fills the memo for value 0. The next run has the same passes and indexes, so memo
    // entries left over would be found and give radii in place of z.
    list.SmoothLoop(3, 0, 0);
    // Another value, another filter, then changed points: each run is fresh.
    std::vector<double> expected = Reference(list, 3, 0, 1);
    list.SmoothLoop(3, 0, 1);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_NEAR(list.GetTransformedPoint(i).GetZ(), expected[i], 1e-12) << i;
    expected = Reference(list, 3, 1, 1);
    list.SmoothLoop(3, 1, 1);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_NEAR(list.GetTransformedPoint(i).GetZ(), expected[i], 1e-12) << i;
    // The points are changed in place, without a call that tells the list, so the next run has to
    // start with an empty memo by itself.
    for (NPoint5D& p : list.GetPoints())
        p.SetZ(p.GetZ() * 3 + 1);
    expected = Reference(list, 3, 1, 1);
    // Here the index comes first, then passes, type and value. The result replaces entry 7 of the
    // full list left by the loop.
    list.Smooth(7, 3, 1, 1);
    EXPECT_NEAR(list.GetTransformedPoint(7).GetZ(), expected[7], 1e-12);
    // A direct recursive call for another value does not read the memo of the last run.
    const double direct = list.RecursiveWeightedAvg(7, 2, 2);
    EXPECT_NEAR(direct, Reference(list, 2, 0, 2)[7], 1e-12);
}

TEST(ListSmoothingRuns, MemoStoresAndFindsByPassAndIndex)
{
    NListOfPoint5D list;
    double value = 0;
    EXPECT_FALSE(list.FoundInSmoothingMap(1, 2, &value));
    list.StoreInSmoothingMap(1, 2, 3.5);
    // A second store under the same pass and index replaces the first.
    list.StoreInSmoothingMap(1, 2, 4.5);
    ASSERT_TRUE(list.FoundInSmoothingMap(1, 2, &value));
    EXPECT_EQ(value, 4.5);
    // Pass and index are not interchangeable: (1, 2) is stored, (2, 1) is not.
    EXPECT_FALSE(list.FoundInSmoothingMap(2, 1, &value));
}
} // namespace

TEST(ListOfPoint5D, TakingResultsReplacesThePointsAndEmptiesTheResults)
{
    // One step's results become the next step's points; a list may also take
    // its own results as its new points.
    NListOfPoint5D previous;
    Fill(previous, SquarePoints(10, 4));
    previous.CopyPointsToTransformed();
    // Dropping one result leaves 15 against 16 points, so the sizes show which of the two lists
    // was taken.
    previous.GetTransformedPoints().pop_back();
    // A copy, because taking its own results further down empties the list this came from.
    const std::vector<NPoint5D> results = previous.GetTransformedPoints();
    NListOfPoint5D next;
    Fill(next, SquarePoints(5, 2));
    // The receiver starts with 8 points and 8 results of its own; neither may survive the take.
    next.CopyPointsToTransformed();
    next.CopyTransformedPoints(previous);
    ASSERT_EQ(next.GetNbrOfPoint(), results.size());
    EXPECT_EQ(next.GetNbrOfTransformedPoint(), 0u);
    for (size_t k = 0; k < results.size(); ++k) {
        EXPECT_EQ(next.GetPoint(k).GetX(), results[k].GetX()) << k;
        EXPECT_EQ(next.GetPoint(k).GetY(), results[k].GetY()) << k;
    }
    EXPECT_EQ(previous.GetNbrOfTransformedPoint(), results.size()) << "the other list keeps its results";

    // Source and target are the same list here, so the results must reach the points before they
    // are cleared.
    previous.CopyTransformedPoints(previous);
    ASSERT_EQ(previous.GetNbrOfPoint(), results.size());
    EXPECT_EQ(previous.GetNbrOfTransformedPoint(), 0u);
    EXPECT_EQ(previous.GetPoint(results.size() - 1).GetY(), results.back().GetY());
}
