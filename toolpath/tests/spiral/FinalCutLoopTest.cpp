// Loop removal of the final cut outline against the plain procedure that
// tests every pair of segments: the outline it leaves must be the same to the
// last bit, whatever the loops, seams, touching or nearly collinear segments,
// except where the plain procedure moved a point off its segments: there the
// point must stay on them.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/spiral/NSpiralToolPath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

using namespace pathfixture;

namespace {

// The plain procedure, every pair of segments tested.
bool PlainCrossing(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   double& px, double& py)
{
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0.0)
        return false;
    const double nt = (x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4);
    if (!(std::fabs(nt) < std::fabs(d)) || nt == 0.0 || (nt > 0.0) != (d > 0.0))
        return false;
    const double t = nt / d;
    const double u = ((x1 - x3) * (y1 - y2) - (y1 - y3) * (x1 - x2)) / d;
    if (!(t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0))
        return false;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    px = (a * (x3 - x4) - (x1 - x2) * b) / d;
    py = (a * (y3 - y4) - (y1 - y2) * b) / d;
    return true;
}

using CrossingTest = bool (*)(double, double, double, double, double, double, double, double, double&, double&);

double DistanceToSegment(double x, double y, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double length = dx * dx + dy * dy;
    const double t = length > 0.0 ? std::clamp(((x - x1) * dx + (y - y1) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}

// Crossings whose point SoundCrossing moved onto the first segment.
size_t gMovedOnto = 0;

// The plain test with its point kept on the segments: a point farther than
// 1e-6 of the coordinate size from both segments (rounding noise of nearly
// collinear segments, or products that overflowed or underflowed) becomes the
// point at t along the first one.
bool SoundCrossing(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   double& px, double& py)
{
    if (!PlainCrossing(x1, y1, x2, y2, x3, y3, x4, y4, px, py))
        return false;
    const double size = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2), std::fabs(x3),
                                  std::fabs(y3), std::fabs(x4), std::fabs(y4)});
    const double s = 1.0 / size;
    const double far1 = DistanceToSegment(px * s, py * s, x1 * s, y1 * s, x2 * s, y2 * s);
    const double far2 = DistanceToSegment(px * s, py * s, x3 * s, y3 * s, x4 * s, y4 * s);
    if (!(far1 <= 1e-6) && !(far2 <= 1e-6)) {
        const double t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) /
                         ((x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4));
        px = x1 + t * (x2 - x1);
        py = y1 + t * (y2 - y1);
        ++gMovedOnto;
    }
    return true;
}

void PlainRemoveBadShapePoints(std::vector<NPoint5D>& points, CrossingTest test = PlainCrossing)
{
    if (points.size() <= 2)
        return;
    std::vector<double> xs;
    std::vector<double> ys;
    const auto plane = [&] {
        xs.resize(points.size());
        ys.resize(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            xs[k] = points[k].GetX();
            ys[k] = points[k].GetY();
        }
    };
    const auto erase = [&](size_t from, size_t to) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(from), points.begin() + static_cast<std::ptrdiff_t>(to));
        xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(from), xs.begin() + static_cast<std::ptrdiff_t>(to));
        ys.erase(ys.begin() + static_cast<std::ptrdiff_t>(from), ys.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const auto crosses = [&xs, &ys, test](size_t i, size_t j, double& px, double& py) {
        return test(xs[i], ys[i], xs[i + 1], ys[i + 1], xs[j], ys[j], xs[j + 1], ys[j + 1], px, py);
    };
    plane();
    {
        const size_t n = points.size();
        const size_t h = n / 2;
        size_t cut = 0;
        for (size_t i = 0; i < h; ++i) {
            for (size_t j = i + 1; j + 1 < n; ++j) {
                double px = 0.0;
                double py = 0.0;
                if (!crosses(i, j, px, py))
                    continue;
                if (j - i > h && cut < i)
                    cut = i + 2;
                else if (j - i < h && i <= cut && cut < j)
                    cut = j + 2;
            }
        }
        if (cut != 0 && cut < n) {
            std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(cut), points.end());
            plane();
        }
    }
    for (size_t i = 0; points.size() >= 2 && i + 2 < points.size();) {
        const size_t n = points.size();
        bool cutHere = false;
        for (size_t j = n - 2; j >= i + 2; --j) {
            double px = 0.0;
            double py = 0.0;
            if (!crosses(i, j, px, py))
                continue;
            erase(i + 2, j + 1);
            if (px != 0.0 || py != 0.0) {
                points[i + 1].SetXY(px, py);
                xs[i + 1] = points[i + 1].GetX();
                ys[i + 1] = points[i + 1].GetY();
            } else {
                erase(i + 1, i + 2);
            }
            cutHere = true;
            break;
        }
        if (!cutHere || i == 0)
            ++i;
    }
    for (size_t k = 0; k < points.size();) {
        const size_t n = points.size();
        const size_t next = (k + 1) % n;
        if (n > 1 && std::hypot(xs[k] - xs[next], ys[k] - ys[next]) < 0.05) {
            erase(next, next + 1);
            if (k > 0)
                --k;
        }
        ++k;
    }
}

std::vector<NPoint5D> PointsFromXY(const std::vector<std::pair<double, double>>& xy)
{
    std::vector<NPoint5D> points;
    for (auto [x, y] : xy)
        points.emplace_back(x, y);
    return points;
}

class FinalCutLoopTest : public testing::Test {
protected:
    FinalCutLoopTest() : params(job.Params(NSpiralParameters::FINISHING)) {}

    // The fast procedure against the plain ones on copies of the outline.
    // It must agree bit for bit with the plain procedure whose crossing
    // points stay on the segments (so its pair search misses no crossing),
    // and with the old plain procedure unless that one put a crossing point
    // off both its segments. Where the old result differs (counted in
    // movedOff), a crossing point must have been replaced, and every point
    // must lie on the outline. Returns how many points the plain one removed.
    size_t ExpectSameAsPlain(const std::vector<NPoint5D>& outline)
    {
        std::vector<NPoint5D> plain = outline;
        PlainRemoveBadShapePoints(plain);
        std::vector<NPoint5D> sound = outline;
        gMovedOnto = 0;
        PlainRemoveBadShapePoints(sound, SoundCrossing);
        std::vector<NPoint5D> fast = outline;
        spiral.RemoveBadShapePoints(fast);
        {
            SCOPED_TRACE("against every pair tested");
            ExpectSamePoints(fast, sound);
        }
        const bool asBefore = fast.size() == plain.size() &&
                              std::equal(fast.begin(), fast.end(), plain.begin(), SameBits);
        if (gMovedOnto == 0 || asBefore) {
            SCOPED_TRACE("against the old procedure");
            ExpectSamePoints(fast, plain);
        } else {
            ++movedOff;
            for (size_t k = 0; k < fast.size(); ++k)
                EXPECT_TRUE(OnOutline(outline, fast[k])) << "point " << k << ": " << fast[k].GetX() << ","
                                                         << fast[k].GetY();
        }
        return outline.size() - plain.size();
    }

    static bool SameBits(const NPoint5D& a, const NPoint5D& b)
    {
        return Bits(a.GetRadius()) == Bits(b.GetRadius()) &&
               Bits(a.GetAngle().GetRadians()) == Bits(b.GetAngle().GetRadians()) &&
               Bits(a.GetX()) == Bits(b.GetX()) && Bits(a.GetY()) == Bits(b.GetY());
    }

    static void ExpectSamePoints(const std::vector<NPoint5D>& fast, const std::vector<NPoint5D>& plain)
    {
        EXPECT_EQ(fast.size(), plain.size());
        const size_t common = std::min(fast.size(), plain.size());
        size_t differing = 0;
        for (size_t k = 0; k < common; ++k) {
            if (!SameBits(fast[k], plain[k]) && differing++ < 5)
                ADD_FAILURE() << "point " << k << ": " << fast[k].GetX() << "," << fast[k].GetY() << " instead of "
                              << plain[k].GetX() << "," << plain[k].GetY();
        }
        EXPECT_EQ(differing, 0u);
    }

    // Whether a point is one of the outline's own or lies within 1e-9 of its
    // size of one of its segments.
    static bool OnOutline(const std::vector<NPoint5D>& outline, const NPoint5D& p)
    {
        double size = 0.0;
        for (const NPoint5D& q : outline) {
            if (Bits(q.GetX()) == Bits(p.GetX()) && Bits(q.GetY()) == Bits(p.GetY()))
                return true;
            if (std::isfinite(q.GetX()) && std::isfinite(q.GetY()))
                size = std::max({size, std::fabs(q.GetX()), std::fabs(q.GetY())});
        }
        const double s = 1.0 / size;
        for (size_t k = 0; k + 1 < outline.size(); ++k) {
            if (DistanceToSegment(p.GetX() * s, p.GetY() * s, outline[k].GetX() * s, outline[k].GetY() * s,
                                  outline[k + 1].GetX() * s, outline[k + 1].GetY() * s) < 1e-9)
                return true;
        }
        return false;
    }

    // The outline a tool of the given radius leaves inside a path, as the
    // final cut builds it before its loops are removed.
    std::vector<NPoint5D> InwardOutline(const std::vector<NPoint5D>& path, double radius)
    {
        NSpiralToolPath offset(&start, &final, params.get());
        std::vector<NPoint5D> out;
        offset.AdjustPathAlongNormal(path, out, -radius, false);
        std::vector<NPoint> plane;
        for (const NPoint5D& p : out) {
            NPoint q;
            q.SetXY(p.GetX(), p.GetY());
            plane.push_back(q);
        }
        offset.IncludeCorners(plane);
        std::vector<NPoint5D> outline;
        for (const NPoint& p : plane)
            outline.emplace_back(p.GetX(), p.GetY());
        return outline;
    }

    Job job;
    std::unique_ptr<NSpiralParameters> params;
    Given start{PointsFromXY({{30, -30}, {30, 30}, {-30, 30}, {-30, -30}})};
    Given final{PointsFromXY({{20, -20}, {20, 20}, {-20, 20}, {-20, -20}})};
    NSpiralToolPath spiral{&start, &final, params.get()};
    // Outlines where the old procedure moved a point off the outline.
    size_t movedOff = 0;
};

// A lens-like path of about 1,500 points with dents: the tool inside it
// leaves many small loops where the path bends tighter than the tool.
std::vector<NPoint5D> DentedLensPath(size_t count, double dents, double depth)
{
    std::vector<NPoint5D> path;
    for (size_t k = 0; k < count; ++k) {
        const double a = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(count);
        const double r = 24.0 + 4.0 * std::cos(2.0 * a) + depth * std::cos(dents * a);
        path.emplace_back(r * std::cos(a) * 1.2, r * std::sin(a));
    }
    return path;
}

TEST_F(FinalCutLoopTest, ToolOutlinesOfLensPathsAreCutAsBefore)
{
    struct Case {
        size_t count;
        double dents, depth, radius;
    } cases[] = {
        {1500, 0, 0, 10},   // smooth: no loop at all
        {1500, 7, 1.5, 10}, // seven dents tighter than the tool
        {1800, 23, 0.8, 12}, {1200, 3, 6, 14}, {2000, 40, 0.3, 8},
    };
    size_t removedSomewhere = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " points, " << c.dents << " dents");
        removedSomewhere += ExpectSameAsPlain(InwardOutline(DentedLensPath(c.count, c.dents, c.depth), c.radius));
    }
    EXPECT_GT(removedSomewhere, 0u);
    EXPECT_EQ(movedOff, 0u);
}

TEST_F(FinalCutLoopTest, HandMadeLoopsAreCutAsBefore)
{
    const struct {
        const char* what;
        std::vector<std::pair<double, double>> xy;
    } cases[] = {
        {"one loop", {{0, -10}, {10, 0}, {10, 10}, {14, 8}, {12, 4}, {0, 10}, {-10, 0}, {-8, -8}}},
        {"two loops",
         {{0, -10}, {10, 0}, {10, 10}, {14, 8}, {12, 4}, {0, 10}, {-10, 0}, {-14, -2}, {-12, 2}, {-8, -8}}},
        {"nested loops", {{0, 0}, {10, 0}, {10, 10}, {2, 10}, {8, -4}, {6, 8}, {4, -2}, {12, 4}, {20, 0}}},
        // The crossing pair lies across the first and the last points.
        {"loop over the seam", {{10, 1}, {10, 10}, {-10, 10}, {-10, -10}, {10, -10}, {10, -1}, {12, 2}, {8, 2}}},
        {"loop over the seam, long way",
         {{8, -2}, {12, 2}, {10, 10}, {-10, 10}, {-10, -10}, {10, -10}, {12, -2}, {8, 3}}},
        {"figure eight", {{0, 0}, {5, 5}, {10, 0}, {5, -5}, {0, 0}, {-5, 5}, {-10, 0}, {-5, -5}, {0, 0}}},
        {"figure eight, open", {{1, 0}, {5, 5}, {10, 0}, {5, -5}, {-1, 0.5}, {-5, 5}, {-10, 0}, {-5, -5}, {0.5, -1}}},
        {"collinear overlap", {{0, 0}, {10, 0}, {20, 0}, {5, 0}, {15, 0}, {15, 5}, {0, 5}}},
        {"collinear slanted", {{0, 0}, {1, 0.1}, {2, 0.2}, {0.5, 0.05}, {3, 0.3}, {3, 3}, {0, 3}}},
        {"touching at a point", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}, {-5, 5}}},
        {"touching an end", {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0}, {0, 10}}},
        {"crossing at an end", {{0, 0}, {10, 0}, {10, 10}, {5, -5}, {0, 10}}},
        {"duplicated points", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, -5}, {0, -5}, {-5, 5}, {-5, 5}}},
        {"all the same point", {{3, 4}, {3, 4}, {3, 4}, {3, 4}, {3, 4}}},
        {"crowded", {{10, 0}, {10.04, 0}, {0.06, 10}, {0, 10}, {-10, 0}, {0, -10}}},
        {"two points", {{0, 0}, {1, 1}}},
        {"three points", {{0, 0}, {1, 1}, {1, 0}}},
        {"four points, crossing", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
        {"four points, crossing at the origin", {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}}},
        {"zero length segments crossing", {{0, 0}, {4, 4}, {4, 4}, {4, 0}, {4, 0}, {0, 4}, {0, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameAsPlain(PointsFromXY(c.xy));
    }
    EXPECT_EQ(movedOff, 0u);
    // Sizes far from millimetres, and a point that is not a number. At
    // 1e120 the formula's products overflow (its point is not a number), at
    // 1e-120 they underflow (its point is (0, 0)): the point on the first
    // segment replaces it.
    for (const double scale : {1e120, 1e-120, 1e-9}) {
        SCOPED_TRACE(testing::Message() << "scaled by " << scale);
        std::vector<std::pair<double, double>> xy = cases[1].xy;
        for (auto& [x, y] : xy) {
            x *= scale;
            y *= scale;
        }
        const size_t before = movedOff;
        ExpectSameAsPlain(PointsFromXY(xy));
        EXPECT_EQ(movedOff - before, scale == 1e-9 ? 0u : 1u);
    }
    std::vector<std::pair<double, double>> broken = cases[1].xy;
    broken[6] = {std::nan(""), 0.0};
    SCOPED_TRACE("not a number");
    const size_t before = movedOff;
    ExpectSameAsPlain(PointsFromXY(broken));
    EXPECT_EQ(movedOff, before);
}

TEST_F(FinalCutLoopTest, RandomTanglesAreCutAsBefore)
{
    // Polylines that cross themselves over and over: many cuts, each one
    // moving a point and shifting those after it.
    std::mt19937_64 random(20261214);
    for (int round = 0; round < 60; ++round) {
        const size_t count = 3 + random() % (round < 30 ? 40 : 400);
        const double spread = round % 3 == 0 ? 1e-3 : (round % 3 == 1 ? 1.0 : 1e3);
        std::uniform_real_distribution<double> coordinate(-spread, spread);
        std::vector<std::pair<double, double>> xy;
        for (size_t k = 0; k < count; ++k) {
            // Some runs on a grid of few values: collinear and shared points.
            if (round % 4 == 3)
                xy.emplace_back(static_cast<double>(random() % 5), static_cast<double>(random() % 5));
            else
                xy.emplace_back(coordinate(random), coordinate(random));
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " points");
        ExpectSameAsPlain(PointsFromXY(xy));
    }
    EXPECT_EQ(movedOff, 0u);
}

TEST_F(FinalCutLoopTest, NearlyCollinearAndNearlyDegenerateSegmentsAreCutAsBefore)
{
    // Straight edges stored in polar form come back with their last bits
    // scattered: the segments of one edge are collinear only up to rounding,
    // and the crossing test can take two of them far apart for crossing.
    for (const double slope : {0.0, 0.1, 1.0, 3.7, 1e6}) {
        std::vector<std::pair<double, double>> xy;
        for (int k = 0; k <= 600; ++k) {
            const double x = -30.0 + 0.1 * k;
            xy.emplace_back(slope == 1e6 ? 7.3 : x, slope == 1e6 ? x : 7.3 + slope * x);
        }
        xy.emplace_back(40, 60);
        xy.emplace_back(-40, 50);
        SCOPED_TRACE(testing::Message() << "slope " << slope);
        ExpectSameAsPlain(PointsFromXY(xy));
    }
    EXPECT_EQ(movedOff, 0u);

    // Points a few units in the last place apart, and segments between them:
    // the formula puts the crossings of such segments millimetres away (the
    // old procedure left points there), and most of these runs have one.
    std::mt19937_64 random(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::pair<double, double>> xy;
        double x = 12.5;
        double y = -3.25;
        for (int k = 0; k < 200; ++k) {
            const int steps = static_cast<int>(random() % 7) - 3;
            for (int s = 0; s < std::abs(steps); ++s)
                x = std::nextafter(x, steps > 0 ? 100.0 : -100.0);
            if (random() % 2)
                y = std::nextafter(y, random() % 2 ? 100.0 : -100.0);
            xy.emplace_back(x, y);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameAsPlain(PointsFromXY(xy));
    }
    EXPECT_GT(movedOff, 10u);
}

// Two segments on almost the same line with a tiny one between them: their
// boxes lie apart, yet the rounded crossing test finds a crossing inside both.
// The old procedure then put the crossing point millimetres beyond both
// segments for some of them.
const std::vector<std::pair<double, double>> kRoundingCrossings[] = {
    {{-24.701861600926946, 0.84476836540859068},
     {-25.7592535236295, -0.048392898023479458},
     {-25.759263677069949, -0.048401474464724648},
     {-26.440339393684454, -0.62369473563277955}},
    {{23.275665204274468, 12.389424584264177},
     {25.698158819242405, 6.7056928820176074},
     {25.698159478470259, 6.7056913353162129},
     {26.326374614819748, 5.2317529669180729}},
    {{0.25228406495715561, 27.974833541952755},
     {-8.2775597621943735, 30.951497287442098},
     {-8.2775833219861124, 30.951505509114071},
     {-12.615346666174966, 32.465256891297521}},
    {{18.903652320314585, -14.105275104787912},
     {25.960540554612393, -19.431413255746907},
     {25.960608749082567, -19.431464725057065},
     {26.041468954153181, -19.492493412039494}},
    {{16.54203196348314, -16.241946928523394},
     {18.812667041673908, -18.522020937151474},
     {18.812721586023279, -18.522075708239313},
     {19.714139752472352, -19.427241030473027}},
};

TEST_F(FinalCutLoopTest, NearlyCollinearSegmentsApartThatRoundingCrossesAreCutAsBefore)
{
    // Every output point stays on the input outline; where the old procedure
    // kept every point on it, the result is the same to the last bit, and
    // where it moved one off, only that point differs.
    for (const auto& run : kRoundingCrossings) {
        SCOPED_TRACE(testing::Message() << run[0].first << "," << run[0].second);
        const std::vector<NPoint5D> points = PointsFromXY(run);
        double px = 0.0;
        double py = 0.0;
        ASSERT_TRUE(PlainCrossing(points[0].GetX(), points[0].GetY(), points[1].GetX(), points[1].GetY(),
                                  points[2].GetX(), points[2].GetY(), points[3].GetX(), points[3].GetY(), px, py));
        const double apart = std::max(std::fabs(points[1].GetX() - points[2].GetX()),
                                      std::fabs(points[1].GetY() - points[2].GetY()));
        ASSERT_GT(apart, 1e-6);
        const size_t before = movedOff;
        ExpectSameAsPlain(points);
        if (movedOff != before) {
            // The cut moved point 1 to the crossing: now it lies on the first
            // segment, to the last bits of its polar form, and the other
            // points are the old ones.
            std::vector<NPoint5D> plain = points;
            PlainRemoveBadShapePoints(plain);
            std::vector<NPoint5D> fast = points;
            spiral.RemoveBadShapePoints(fast);
            ASSERT_EQ(fast.size(), 3u);
            ASSERT_EQ(plain.size(), 3u);
            EXPECT_FALSE(OnOutline(points, plain[1]));
            EXPECT_LT(DistanceToSegment(fast[1].GetX(), fast[1].GetY(), run[0].first, run[0].second, run[1].first,
                                        run[1].second),
                      1e-12);
            EXPECT_TRUE(SameBits(fast[0], plain[0]));
            EXPECT_TRUE(SameBits(fast[2], plain[2]));
        }
        // The same run inside a longer outline, away from its ends.
        std::vector<std::pair<double, double>> outline = {{-40, -40}, {0, -45}, {40, -40}};
        outline.insert(outline.end(), run.begin(), run.end());
        outline.insert(outline.end(), {{40, 40}, {0, 45}, {-40, 40}, {-45, 0}});
        ExpectSameAsPlain(PointsFromXY(outline));
    }
    // The old fault is really among these configurations.
    EXPECT_GT(movedOff, 0u);
}

TEST_F(FinalCutLoopTest, CrossingPointsStayOnTheSegments)
{
    // Ordinary crossings: the point of the determinant formula, to the last
    // bit.
    const struct {
        double x1, y1, x2, y2, x3, y3, x4, y4;
    } crossing[] = {
        {0, 0, 2, 2, 0, 2, 2, 0},
        {0, 0, 2, 0, 1, -1, 1, 1},
        {-24.7, 0.84, -25.76, -0.05, -25.1, -1.3, -25.3, 0.9},
        {10.123456789, -3.3, 14.9, 8.25, 17.5, 1.1, 9.75, 2.6},
        {26.3, 5.23, 23.27, 12.38, 20.1, 8.0, 30.7, 9.9},
        // A narrow angle (about 0.6 degrees), well inside both segments.
        {0, 0, 40, 0.4, 0, 0.2, 40, 0},
        {1e-3, 2e-3, 5e-3, -1e-3, 2e-3, -2e-3, 3e-3, 4e-3},
    };
    for (const auto& c : crossing) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x3 << "," << c.y3);
        double px = 7, py = 7, qx = 7, qy = 7;
        ASSERT_TRUE(PlainCrossing(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, qx, qy));
        EXPECT_TRUE(NSpiralToolPath::LinesIntersect(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, px, py));
        EXPECT_EQ(Bits(px), Bits(qx));
        EXPECT_EQ(Bits(py), Bits(qy));
    }

    // Parallel and collinear segments: no crossing, the outputs left alone.
    for (const auto& c : {std::array<double, 8>{0, 0, 2, 0, 0, 1, 2, 1}, std::array<double, 8>{0, 0, 2, 2, 1, 1, 3, 3},
                          std::array<double, 8>{0, 0, 2, 2, 3, 3, 5, 5}}) {
        double px = 7, py = 7;
        EXPECT_FALSE(NSpiralToolPath::LinesIntersect(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], px, py));
        EXPECT_EQ(px, 7.0);
        EXPECT_EQ(py, 7.0);
    }

    // Nearly collinear segments apart that rounding takes for crossing: the
    // point lies on the first segment, wherever the formula would put it.
    size_t wasOff = 0;
    for (const auto& run : kRoundingCrossings) {
        SCOPED_TRACE(testing::Message() << run[0].first << "," << run[0].second);
        const std::vector<NPoint5D> p = PointsFromXY(run);
        const double x1 = p[0].GetX(), y1 = p[0].GetY(), x2 = p[1].GetX(), y2 = p[1].GetY();
        const double x3 = p[2].GetX(), y3 = p[2].GetY(), x4 = p[3].GetX(), y4 = p[3].GetY();
        double px = 7, py = 7, qx = 7, qy = 7;
        ASSERT_TRUE(PlainCrossing(x1, y1, x2, y2, x3, y3, x4, y4, qx, qy));
        ASSERT_TRUE(NSpiralToolPath::LinesIntersect(x1, y1, x2, y2, x3, y3, x4, y4, px, py));
        const double near = std::min(DistanceToSegment(qx, qy, x1, y1, x2, y2),
                                     DistanceToSegment(qx, qy, x3, y3, x4, y4));
        if (near < 1e-7) {
            EXPECT_EQ(Bits(px), Bits(qx));
            EXPECT_EQ(Bits(py), Bits(qy));
        } else {
            ++wasOff;
            EXPECT_LT(DistanceToSegment(px, py, x1, y1, x2, y2), 1e-12) << px << "," << py;
        }
    }
    EXPECT_GT(wasOff, 0u);
}

} // namespace
