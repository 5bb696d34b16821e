/*
 * Checks hull, smallest-rectangle and diameter results against hand-worked shapes and against slow
 * computations written here. The random test feeds the same points to both sides: JarvisHull
 * confirms the hull, BruteMinArea then measures that confirmed hull, and an all-pairs scan
 * confirms the diameter. The helpers still borrow cross and dist from RotatingCalipers, so those
 * two are shared by both sides of the comparison. The last test reaches the hull through NShape
 * instead.
 */
#include "job/outline/RotatingCalipers.h"
#include "job/outline/NShape.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

using NJob::MinAreaRect;
using NJob::Point;
using NJob::RotatingCalipers;

namespace {
// Gift wrapping, counter-clockwise, without collinear points: an independent hull.
std::set<std::pair<double, double>> JarvisHull(const std::vector<Point>& p)
{
    // A set drops the visiting order, so callers can compare vertices but not their direction. The
    // input must hold at least one point, because p[start] is read on the first pass.
    std::set<std::pair<double, double>> out;
    size_t start = 0;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] < p[start])
            start = i;
    size_t cur = start;
    do {
        out.insert({p[cur].x, p[cur].y});
        // Starting from the next index keeps the candidate different from the current point
        // whenever there are two or more points.
        size_t cand = (cur + 1) % p.size();
        for (size_t i = 0; i < p.size(); ++i) {
            const double c = RotatingCalipers::cross(p[cur], p[cand], p[i]);
            const double dc = std::hypot(p[cand].x - p[cur].x, p[cand].y - p[cur].y);
            const double di = std::hypot(p[i].x - p[cur].x, p[i].y - p[cur].y);
            // A negative cross product means p[i] lies to the right of the line to the candidate,
            // so the candidate cannot be the next counter-clockwise vertex. On a tie the farther
            // point wins, which skips collinear points: from (0,0), (4,0) replaces (2,0).
            if (c < 0 || (c == 0 && di > dc))
                cand = i;
        }
        cur = cand;
    } while (cur != start && out.size() <= p.size());
    return out;
}

// Smallest area over the boxes aligned with each hull edge.
double BruteMinArea(const std::vector<Point>& hull)
{
    double best = INFINITY;
    for (size_t i = 0; i < hull.size(); ++i) {
        const Point& a = hull[i];
        const Point& b = hull[(i + 1) % hull.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
        double lo1 = INFINITY, hi1 = -INFINITY, lo2 = INFINITY, hi2 = -INFINITY;
        for (const Point& p : hull) {
            const double s = p.x * ux + p.y * uy;
            // Projection on the edge direction turned by 90 degrees, which gives the box its
            // second side.
            const double t = -p.x * uy + p.y * ux;
            lo1 = std::min(lo1, s);
            hi1 = std::max(hi1, s);
            lo2 = std::min(lo2, t);
            hi2 = std::max(hi2, t);
        }
        best = std::min(best, (hi1 - lo1) * (hi2 - lo2));
    }
    return best;
}
} // namespace

TEST(RotatingCalipers, WorkedHullsAndDiameters)
{
    // The last two points must vanish: (2,1) is inside and (2,0) lies on the bottom edge.
    const std::vector<Point> rect{{0, 0}, {4, 0}, {4, 2}, {0, 2}, {2, 1}, {2, 0}};
    const auto hull = RotatingCalipers::convexHull(rect);
    ASSERT_EQ(hull.size(), 4u);
    const double expect[4][2] = {{0, 0}, {4, 0}, {4, 2}, {0, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(hull[static_cast<size_t>(i)].x, expect[i][0]);
        EXPECT_EQ(hull[static_cast<size_t>(i)].y, expect[i][1]);
    }
    const std::vector<Point> cw{{0, 0}, {0, 1}, {1, 0}};
    const auto three = RotatingCalipers::convexHull(cw);
    // A counter-clockwise reordering would put (1,0) second and give 0 here.
    EXPECT_EQ(three[1].y, 1.0); // as given, even clockwise
    EXPECT_NEAR(RotatingCalipers::diameter(rect), std::sqrt(20.0), 1e-12);
    EXPECT_NEAR(RotatingCalipers::diameter({{0, 0}, {3, 4}}), 5.0, 1e-12);
    EXPECT_EQ(RotatingCalipers::diameter({{1, 1}}), 0.0);
}

TEST(RotatingCalipers, WorkedRectangles)
{
    // Edges of both lengths give area 8, so these values also pin which box is reported: it starts
    // at (4,0) and runs up the right-hand edge. The centre is the corner plus half of each vector,
    // (4 - 2, 0 + 1).
    const MinAreaRect r = RotatingCalipers::minAreaRect({{0, 0}, {4, 0}, {4, 2}, {0, 2}});
    EXPECT_NEAR(r.width, 2.0, 1e-12);
    EXPECT_NEAR(r.height, 4.0, 1e-12);
    EXPECT_NEAR(r.corner.x, 4.0, 1e-12);
    EXPECT_NEAR(r.corner.y, 0.0, 1e-12);
    EXPECT_NEAR(r.vectorWidth.x, 0.0, 1e-12);
    EXPECT_NEAR(r.vectorWidth.y, 2.0, 1e-12);
    EXPECT_NEAR(r.vectorHeight.x, -4.0, 1e-12);
    EXPECT_NEAR(r.vectorHeight.y, 0.0, 1e-12);
    EXPECT_NEAR(r.center.x, 2.0, 1e-12);
    EXPECT_NEAR(r.center.y, 1.0, 1e-12);
    ASSERT_EQ(r.rect.size(), 4u);
    EXPECT_NEAR(r.rect[1].y, 2.0, 1e-12);
    EXPECT_NEAR(r.rect[3].x, 0.0, 1e-12);
    EXPECT_NEAR(r.angleWidth, NAngle::PI / 2, 1e-12);
    EXPECT_NEAR(r.angleHeight, NAngle::PI, 1e-12);

    const MinAreaRect rh = RotatingCalipers::minAreaRect({{0, -2}, {3, 0}, {0, 2}, {-3, 0}});
    // Worked from the edge (0,-2) to (3,0), of length sqrt(13): the sides are 12/sqrt(13) and
    // 18/sqrt(13), the area 216/13. Min and max leave open which side is called the width.
    EXPECT_NEAR(std::min(rh.width, rh.height), 3.3282, 1e-4);
    EXPECT_NEAR(std::max(rh.width, rh.height), 4.9923, 1e-4);
    EXPECT_NEAR(rh.width * rh.height, 16.615, 1e-3);
    EXPECT_NEAR(rh.center.x, 0.0, 1e-9);
    EXPECT_NEAR(rh.center.y, 0.0, 1e-9);

    std::vector<Point> turned;
    for (const Point& p : std::vector<Point>{{0, 0}, {4, 0}, {4, 2}, {0, 2}}) {
        const double c = std::cos(0.5), s = std::sin(0.5);
        turned.emplace_back(p.x * c - p.y * s, p.x * s + p.y * c);
    }
    const MinAreaRect rt = RotatingCalipers::minAreaRect(turned);
    // Here the width is the long side, unlike the upright case above, so callers cannot assume
    // width <= height.
    EXPECT_NEAR(rt.width, 4.0, 1e-9);
    EXPECT_NEAR(rt.height, 2.0, 1e-9);
    EXPECT_NEAR(rt.corner.x, 0.0, 1e-9);
    EXPECT_NEAR(rt.corner.y, 0.0, 1e-9);
    EXPECT_NEAR(rt.angleWidth, 0.5, 1e-9);
}

TEST(RotatingCalipers, RandomSetsAgainstIndependentComputation)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(-30.0, 30.0);
    for (int round = 0; round < 60; ++round) {
        std::vector<Point> pts;
        // Sizes run from 5 to 182 points, and the y factor cycles from 0.3 to 1.1 to vary flat and
        // tall clouds.
        const int n = 5 + round * 3;
        for (int i = 0; i < n; ++i)
            pts.emplace_back(u(rng), u(rng) * (0.3 + (round % 5) * 0.2));
        const auto hull = RotatingCalipers::convexHull(pts);
        std::set<std::pair<double, double>> got;
        for (const Point& p : hull)
            got.insert({p.x, p.y});
        // Exact comparison of doubles works only while the hull returns input coordinates
        // unchanged.
        EXPECT_EQ(got, JarvisHull(pts)) << round;
        for (size_t i = 0; i < hull.size(); ++i) // counter-clockwise turns
            EXPECT_GT(RotatingCalipers::cross(hull[i], hull[(i + 1) % hull.size()], hull[(i + 2) % hull.size()]), 0);

        const MinAreaRect r = RotatingCalipers::minAreaRect(pts);
        const double brute = BruteMinArea(hull);
        // The tolerance scales with the area, as rounding error does.
        EXPECT_NEAR(r.width * r.height, brute, 1e-9 * brute) << round;
        // Every point lies inside the rectangle.
        const double wx = r.vectorWidth.x / r.width, wy = r.vectorWidth.y / r.width;
        const double hx = r.vectorHeight.x / r.height, hy = r.vectorHeight.y / r.height;
        for (const Point& p : pts) {
            // Distances from the corner along the unit side vectors, so an inside point has s in
            // [0, width] and t in [0, height].
            const double s = (p.x - r.corner.x) * wx + (p.y - r.corner.y) * wy;
            const double t = (p.x - r.corner.x) * hx + (p.y - r.corner.y) * hy;
            EXPECT_GE(s, -1e-9);
            EXPECT_LE(s, r.width + 1e-9);
            EXPECT_GE(t, -1e-9);
            EXPECT_LE(t, r.height + 1e-9);
        }
        double brutal = 0;
        for (const Point& a : pts)
            for (const Point& b : pts)
                brutal = std::max(brutal, RotatingCalipers::dist(a, b));
        EXPECT_NEAR(RotatingCalipers::diameter(pts), brutal, 1e-9) << round;
    }
}

TEST(RotatingCalipers, HullOutlineOfAnOutline)
{
    NJob::NShape s("S", nullptr);
    // (2,2) is the dent: it lies inside the line from (10,0) to (0,10), where x + y is 10, so four
    // points remain.
    jobtest::AddXY(s, {{10, 0}, {2, 2}, {0, 10}, {-10, 0}, {0, -10}});
    auto hull = s.GetHullShape();
    ASSERT_EQ(hull->GetNumPoints(), 4);
    EXPECT_EQ(hull->GetGroup()->GetName(), "");
    EXPECT_NEAR((*hull)[0].X.GetValue(), -10.0, 1e-12);
}
