/*
 * Checks offsetting, rolling, respacing and repair of closed outlines against geometry worked out
 * separately in plain doubles. Points copies an outline into a vector, and the distance and
 * crossing helpers judge that copy without using the outline's own angles. The operations rewrite
 * an outline in place, so reference points are taken before the call or the call runs on a copy.
 * Regular polygons and squares have exact expected positions; the star and the knot are judged by
 * distance, crossings and point counts.
 */
#include "job/outline/NShape.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

using NJob::NShape;
using jobtest::AddXY;
using jobtest::KeyOf;

namespace {
struct V {
    double x, y;
};

// Projects p onto the line through a and b, then clamps t so that a point past an end is measured
// to that end. For a = (0, 0), b = (10, 0), p = (13, 4), t is 1.3, clamped to 1, and the distance
// is 5. Coincident ends keep t at 0, which avoids a division by zero.
double SegmentDistance(V p, V a, V b)
{
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double len2 = ex * ex + ey * ey;
    double t = len2 > 0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * ex), p.y - (a.y + t * ey));
}

// Distance from a point to a closed polygon's edges.
double PolygonDistance(V p, const std::vector<V>& poly)
{
    // An empty polygon leaves this at infinity, which would pass any greater-than check made by a
    // caller.
    double best = INFINITY;
    for (size_t i = 0; i < poly.size(); ++i)
        best = std::min(best, SegmentDistance(p, poly[i], poly[(i + 1) % poly.size()]));
    return best;
}

std::vector<V> Points(const NShape& s)
{
    std::vector<V> out;
    for (int i = 0; i < s.GetNumPoints(); ++i)
        out.push_back({s.GetOrigPoint(i).X.GetValue(), s.GetOrigPoint(i).Y.GetValue()});
    return out;
}

// Compares pairs of edges that share no vertex, at a cost quadratic in the point count. Edges
// cross when the ends of each lie strictly on opposite sides of the other, so edges that merely
// touch or overlap are not reported.
bool SelfCrossing(const std::vector<V>& p)
{
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            // The last edge ends at point 0, where edge 0 begins, so these two are neighbours as
            // well.
            if (i == 0 && j == n - 1)
                continue;
            const V a = p[i], b = p[(i + 1) % n], c = p[j], d = p[(j + 1) % n];
            const double d1 = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            const double d2 = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
            const double d3 = (d.x - c.x) * (a.y - c.y) - (d.y - c.y) * (a.x - c.x);
            const double d4 = (d.x - c.x) * (b.y - c.y) - (d.y - c.y) * (b.x - c.x);
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
                return true;
        }
    return false;
}
} // namespace

// Each offset vertex against the vertex moved along the sum of the unit
// normals of its two edges, computed here without the outline's angles.
TEST(NShapeOffset, TwentyMillimetrePolygonOutAndIn)
{
    for (double d : {1.0, -1.0}) {
        NShape s("S", nullptr);
        jobtest::MakePolygon(s, 24, 20.0, 3.0);
        const std::vector<V> before = Points(s);
        s.AdjustAlongNormal(d, false, true);
        const std::vector<V> after = Points(s);
        ASSERT_EQ(after.size(), before.size()) << d;
        const size_t n = before.size();
        std::vector<V> expect;
        for (size_t i = 0; i < n; ++i) {
            const V p = before[i], a = before[(i + n - 1) % n], b = before[(i + 1) % n];
            const V e1{p.x - a.x, p.y - a.y}, e2{b.x - p.x, b.y - p.y};
            const double l1 = std::hypot(e1.x, e1.y), l2 = std::hypot(e2.x, e2.y);
            // Turning an edge (x, y) into (y, -x) points outwards on a counter-clockwise outline.
            // The sum is scaled to unit length below, so the vertex itself moves by d, not by the
            // longer mitre distance.
            V nsum{e1.y / l1 + e2.y / l2, -e1.x / l1 - e2.x / l2};
            const double ln = std::hypot(nsum.x, nsum.y);
            expect.push_back({p.x + d * nsum.x / ln, p.y + d * nsum.y / ln});
        }
        for (const V& q : after) {
            EXPECT_NEAR(std::hypot(q.x, q.y), 20.0 + d, 1e-9);
            double best = INFINITY;
            for (const V& e : expect)
                best = std::min(best, std::hypot(q.x - e.x, q.y - e.y));
            EXPECT_LT(best, 1e-9);
        }
        for (int i = 0; i < s.GetNumPoints(); ++i) {
            EXPECT_EQ(s[i].Z.GetValue(), 0.0);
            EXPECT_FALSE(s[i].IsACorner());
        }
    }
}

// The second argument drops the first and last points: 10 points become 8, and the point at index
// 3 is found at index 2. A zero distance must change nothing even with that flag set, and a
// refused triangle keeps its three points.
TEST(NShapeOffset, PlainOffsetsAndEnds)
{
    NShape s("S", nullptr);
    jobtest::MakePolygon(s, 10, 20.0);
    s[3].Z.SetValue(2.0);
    NShape same(s);
    same.AdjustAlongNormal(0.0, true, true);
    EXPECT_TRUE(same.IsIdenticalShape(s));
    NShape ends(s);
    ends.AdjustAlongNormal(1.0, true, false);
    ASSERT_EQ(ends.GetNumPoints(), 8);
    EXPECT_EQ(ends[2].Z.GetValue(), 2.0); // kept without overlap removal
    NShape three("T", nullptr);
    jobtest::MakePolygon(three, 3, 20.0);
    EXPECT_EQ(KeyOf([&] { three.AdjustAlongNormal(1.0, true, true); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_EQ(three.GetNumPoints(), 3);
}

// A concave star offset outwards: the loops in the notches are cut away and
// no point comes closer to the star than the offset.
TEST(NShapeOffset, ConcaveOutlineLoopsAreRemoved)
{
    NShape star("S", nullptr);
    for (int i = 0; i < 120; ++i) {
        const double a = i * NAngle::TWO_PI / 120;
        const double r = 20.0 + 3.0 * std::cos(6.0 * a);
        star.AddPoint(r * std::cos(a), r * std::sin(a), 0.0);
    }
    const std::vector<V> poly = Points(star);
    NShape rolled(star);
    rolled.CalculateRollCurve(2.0);
    const std::vector<V> out = Points(rolled);
    // The loop over the points would pass on an empty result, so size is checked first.
    ASSERT_GT(out.size(), 100u);
    EXPECT_FALSE(SelfCrossing(out));
    for (const V& q : out)
        EXPECT_GT(PolygonDistance(q, poly), 2.0 - 1e-6);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_GT(std::hypot(out[i].x - out[(i + 1) % out.size()].x, out[i].y - out[(i + 1) % out.size()].y), 1e-4);
}

// Each corner turns through 90 degrees in 45 steps of 2 degrees, which makes 46 points: two ends
// level with the edges, such as (6, 5) and (5, 6), and 44 between them. Only those 44 have both
// coordinates beyond 5.
TEST(NShapeOffset, RolledCornersOfASquare)
{
    NShape sq("S", nullptr);
    AddXY(sq, {{5, -5}, {5, 5}, {-5, 5}, {-5, -5}});
    const std::vector<V> poly = Points(sq);
    sq.CalculateRollCurve(1.0);
    const std::vector<V> out = Points(sq);
    ASSERT_EQ(out.size(), 4u * (2 + 44));
    int arc = 0;
    for (const V& q : out) {
        EXPECT_NEAR(PolygonDistance(q, poly), 1.0, 1e-9);
        if (std::fabs(q.x) > 5.0 + 1e-9 && std::fabs(q.y) > 5.0 + 1e-9) {
            ++arc;
            const double cx = q.x > 0 ? 5 : -5, cy = q.y > 0 ? 5 : -5;
            EXPECT_NEAR(std::hypot(q.x - cx, q.y - cy), 1.0, 1e-9);
        }
    }
    EXPECT_EQ(arc, 4 * 44);
    // Neighbouring arc points are 2 degrees apart on the unit circle.
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (std::fabs(out[i].x) > 5 + 1e-9 && std::fabs(out[i].y) > 5 + 1e-9 && std::fabs(out[i + 1].x) > 5 + 1e-9 &&
            std::fabs(out[i + 1].y) > 5 + 1e-9) {
            EXPECT_NEAR(std::hypot(out[i].x - out[i + 1].x, out[i].y - out[i + 1].y), 2 * std::sin(NAngle::PI / 180),
                        1e-9);
        }
    }

    NShape dup("D", nullptr);
    AddXY(dup, {{1, 1}, {1, 1}, {1, 1}});
    dup.CalculateRollCurve(1.0);
    EXPECT_EQ(dup.GetNumPoints(), 0);
}

// Steps of 3 are measured along the perimeter of 40, starting at the first point. The step at 12
// passes the corner at 10 and lands on (10, 2). The last point is at 36, leaving a closing gap of
// 4, and a corner survives only where a step falls on it, as at 30.
TEST(NShapeOffset, EqualPerimeterSpacing)
{
    NShape sq("S", nullptr);
    AddXY(sq, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    sq.LiniarDistributedOnPerimeter([](double) { return 3.0; });
    ASSERT_EQ(sq.GetNumPoints(), 13);
    const double expect[13][2] = {{0, 0}, {3, 0},  {6, 0},  {9, 0}, {10, 2}, {10, 5}, {10, 8},
                                  {9, 10}, {6, 10}, {3, 10}, {0, 10}, {0, 7}, {0, 4}};
    for (int i = 0; i < 13; ++i) {
        EXPECT_NEAR(sq[i].X.GetValue(), expect[i][0], 1e-9) << i;
        EXPECT_NEAR(sq[i].Y.GetValue(), expect[i][1], 1e-9) << i;
    }
    NShape one("O", nullptr);
    one.AddPoint(1.0, 1.0, 0.0);
    EXPECT_EQ(KeyOf([&] { one.LiniarDistributedOnPerimeter([](double) { return 1.0; }); }),
              "ERR_SHAPE_POINT_OUT_OF_RANGE");
    NShape zero("Z", nullptr);
    AddXY(zero, {{0, 0}, {10, 0}, {10, 10}});
    zero.LiniarDistributedOnPerimeter([](double) { return 0.0; }); // no spacing: unchanged
    EXPECT_EQ(zero.GetNumPoints(), 3);
}

namespace {
// A circle of 36 points whose points k+1 and k+2 are swapped: the edges
// (k, k+2) and (k+1, k+3) cross in a small knot.
void KnottedCircle(NShape& s, int k, int start)
{
    std::vector<double> deg;
    for (int i = 0; i < 36; ++i)
        deg.push_back(10.0 * i);
    // With k = 10 the angles now run 100, 120, 110, 130. Swapping before rotating keeps the knot
    // at the same angles for any start; start = 12 puts 110 first and 120 last, so the knot spans
    // the list's end.
    std::swap(deg[static_cast<size_t>(k + 1)], deg[static_cast<size_t>(k + 2)]);
    std::rotate(deg.begin(), deg.begin() + start, deg.end());
    for (double d : deg)
        s.AddPoint(20.0 * std::cos(jobtest::Deg(d)), 20.0 * std::sin(jobtest::Deg(d)), 0.0);
}
} // namespace

TEST(NShapeOffset, KnotRepair)
{
    for (int start : {0, 12}) { // 12: the list starts inside the knot
        const int k = 10;
        NShape s("S", nullptr);
        KnottedCircle(s, k, start);
        ASSERT_TRUE(SelfCrossing(Points(s))) << start;
        s.FixBadShapePoints();
        const std::vector<V> out = Points(s);
        EXPECT_FALSE(SelfCrossing(out)) << start;
        EXPECT_EQ(out.size(), 35u) << start; // the knot's two points became one crossing point
        // The chords from 100 to 120 and from 110 to 130 degrees meet at 115 degrees, at a radius
        // of about 19.77, clearly off the circle.
        int crossings = 0;
        for (const V& q : out)
            if (std::fabs(std::hypot(q.x, q.y) - 20.0) > 1e-6)
                ++crossings;
        EXPECT_EQ(crossings, 1) << start;
        EXPECT_FALSE(s.HasSwitchBack());
        // The repaired list begins at angle 0 even when the input began at 110 degrees.
        EXPECT_NEAR(s[0].A.GetDegrees(), 0.0, 1e-6);
    }

    NShape close("C", nullptr);
    AddXY(close, {{20, 0}, {20, 0.02}, {20, 0.04}, {0, 20}, {-20, 0}, {0, -20}});
    close.FixBadShapePoints();
    // The second point goes; the third is then compared with the one after it.
    EXPECT_EQ(close.GetNumPoints(), 5);
}

TEST(NShapeOffset, RepairAgainstAnIdealOutline)
{
    NShape ideal("I", nullptr);
    jobtest::MakePolygon(ideal, 36, 20.0);
    NShape spiky("S", nullptr);
    jobtest::MakePolygon(spiky, 36, 19.0);
    // The two spikes lie 3.0 and 2.5 inside the ideal, the other points 1.0.
    spiky[1].R.SetValue(17.0); // a spike away from the diagonals
    spiky[19].R.SetValue(17.5);
    spiky.FixBadShapePointsWithIdealShape(ideal);
    EXPECT_EQ(spiky.GetNumPoints(), 35); // only the largest spike goes

    NShape wide("W", nullptr);
    jobtest::MakePolygon(wide, 36, 21.0);
    wide.FixBadShapePointsWithIdealShape(ideal);
    ASSERT_EQ(wide.GetNumPoints(), 36);
    for (int i = 0; i < 36; ++i)
        EXPECT_NEAR(wide[i].R.GetValue(), 20.0, 1e-9); // farther than 0.5 mm: the ideal's point
}

TEST(NShapeOffset, CoincidentPointsStayFinite)
{
    // Points 0 and 1 coincide, as do 3 and 4, so some edges have no length and normalising them
    // would divide by zero. The operations run on copies, which keeps the duplicates in s for the
    // next one.
    NShape s("S", nullptr);
    AddXY(s, {{20, 0}, {20, 0}, {0, 20}, {-20, 0}, {-20, 0}, {0, -20}});
    for (bool removeOverlaps : {false, true}) {
        NShape o(s);
        o.AdjustAlongNormal(1.0, false, removeOverlaps);
        ASSERT_GT(o.GetNumPoints(), 0);
        for (int i = 0; i < o.GetNumPoints(); ++i)
            EXPECT_TRUE(std::isfinite(o[i].X.GetValue()) && std::isfinite(o[i].Y.GetValue()));
    }
    NShape r(s);
    r.CalculateRollCurve(1.0);
    for (int i = 0; i < r.GetNumPoints(); ++i)
        EXPECT_TRUE(std::isfinite(r[i].X.GetValue()) && std::isfinite(r[i].Y.GetValue()));
    NShape l(s);
    l.LiniarDistributedOnPerimeter([](double) { return 2.0; });
    for (int i = 0; i < l.GetNumPoints(); ++i)
        EXPECT_TRUE(std::isfinite(l[i].X.GetValue()) && std::isfinite(l[i].Y.GetValue()));
    NShape c(s);
    c.DetectCorners(30.0, 5.0);
    EXPECT_TRUE(std::isfinite(c.AnalyzeShape()));
    for (const auto& sr : NShape(s).GetSpeedRatioForEffectivePointDelta())
        EXPECT_TRUE(std::isfinite(sr.second));
}
