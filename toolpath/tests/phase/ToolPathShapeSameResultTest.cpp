// The outline smoothing gives the very same bits as the plain procedure it
// was sped up from: the arc search that tries a circle for every pair of
// points and the radial smoothing that fits two circles per point and pass,
// both kept here in their plain form, run side by side with the outline's
// own on traced-like, cornered, arc-built and duplicate-laden outlines.

#include "toolpath/tests/PathFixture.h"

#include "nutils/geometry/NCircle.h"
#include "toolpath/phase/cutting/NToolPathShape.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <omp.h>

using namespace pathfixture;
using NJob::NToolPathShape;
using ShapePoints = NToolPathShape::Points;
using ShapePoint = NToolPathShape::Point;

namespace {

// Every comparison with these four is strict, so a value exactly on a limit fails the test. They
// act on different things: the arc tolerance on a point's distance from a circle, the agreement
// and the radial limit on distances from the outline's origin, the duplicate limit on x and y
// separately.
constexpr double kArcTolerance = 0.005;
constexpr double kCircleAgreement = 0.018;
constexpr double kRadialLimit = 0.01;
constexpr double kDuplicate = 0.0001;

int Wrap(int index, int count)
{
    // The remainder takes the sign of the dividend in C++, so stepping back over the start gives a
    // negative value: index -1 with count 300 leaves m = -1 and becomes 299. The count must not be
    // zero.
    const int m = index % count;
    return m < 0 ? m + count : m;
}

// Moves p along the straight line through the outline's origin (0, 0) and p onto the circle. The
// result is p itself when the radius is zero, when that line misses the circle, or when p lies on
// the origin and gives no direction.
void PlainNearest(const NCircle& circle, const ShapePoint& p, double& x, double& y)
{
    x = p.x;
    y = p.y;
    if (circle.GetRadius() == 0.0)
        return;
    // The crossing nearer p by the two exact distances.
    const double ox = circle.GetXOrigin(), oy = circle.GetYOrigin(), r = circle.GetRadius();
    // Works in coordinates centred on the circle: the first point of the line is the outline's
    // origin, the second is p. For a circle of radius 5 around (0, 0) and p = (6, 0), dr2 = 36, d
    // = 0 and disc = 900, so root = 30 and the crossings are x = 180 / 36 = 5 and x = -5; the
    // first is nearer p.
    const double x1 = -ox, y1 = -oy, x2 = p.x - ox, y2 = p.y - oy;
    const double dx = x2 - x1, dy = y2 - y1;
    const double dr = std::hypot(dx, dy);
    const double dr2 = dr * dr;
    const double d = x1 * y2 - x2 * y1;
    const double disc = r * r * dr2 - d * d;
    if (disc < 0.0 || dr2 == 0.0)
        return;
    // A dy of zero has to count as positive. With a sign of 0 the dx * root term would vanish and
    // both crossings of a horizontal line would fall on one point.
    const double sgn = dy >= 0.0 ? 1.0 : -1.0;
    const double root = std::sqrt(disc);
    const double ax = (d * dy + sgn * dx * root) / dr2 + ox;
    const double ay = (-d * dx + std::fabs(dy) * root) / dr2 + oy;
    const double bx = (d * dy - sgn * dx * root) / dr2 + ox;
    const double by = (-d * dx - std::fabs(dy) * root) / dr2 + oy;
    const double da = std::hypot(ax - x, ay - y);
    const double db = std::hypot(bx - x, by - y);
    // On equal distances the second crossing is taken; swapping the comparison would change which
    // point comes out of a tie.
    if (da < db) {
        x = ax;
        y = ay;
    } else {
        x = bx;
        y = by;
    }
}

// Takes one arc per pass, the circle with the longest unbroken run of free points, until no run is
// long enough. A pass that takes an arc takes at least one point that was still free, since the
// run counts free points only, so the loop ends.
void PlainFindArcs(ShapePoints& shape)
{
    const int n = static_cast<int>(shape.size());
    if (n < NToolPathShape::MIN_POINTS)
        return;
    // A run must be longer than this, not equal to it: 240 points give 7.2, cut to 7, so an arc
    // needs a run of at least 8.
    const int shortest = static_cast<int>(std::floor(0.03 * n));
    // Moved positions go into the copy while the circles and the fit test go on reading the shape.
    // Writing them straight into the shape would make later passes depend on what earlier arcs had
    // moved.
    ShapePoints copy = shape;
    std::vector<bool> taken(static_cast<size_t>(n), false);
    // Holds the number of the pass that last took the point. Passes count from 1, so 0 means the
    // point lies on no arc.
    std::vector<int> arc(static_cast<size_t>(n), 0);
    auto fits = [&](int i, double cx, double cy, double r) {
        const ShapePoint& p = shape[static_cast<size_t>(i)];
        return std::fabs(std::hypot(p.x - cx, p.y - cy) - r) < kArcTolerance;
    };
    int pass = 0;
    int best = 0;
    do {
        ++pass;
        best = 0;
        double bestX = 0.0, bestY = 0.0, bestR = 1.0;
        // Once a run reaches n nothing longer is looked for. A run can exceed n, as the forward
        // walk counts up to n points and the backward walk up to n - 1: on a full circle of 360
        // points it is 360 + 359 = 719.
        for (int j = 0; j < n && best < n; ++j) {
            if (taken[static_cast<size_t>(j)])
                continue;
            // The end point starts two places on, which leaves room for a middle point between the
            // two.
            for (int l = j + 2; l < n && best < n; ++l) {
                if (taken[static_cast<size_t>(l)])
                    continue;
                // The third point lies halfway along the shorter way round. With n = 300, j = 10
                // and l = 290 the way over the start is 20 against 280, so m = (10 + 300 + 290) /
                // 2 % 300 = 0; with l = 50 it is simply 30.
                const int m = (j + n - l) < (l - j) ? ((j + n + l) / 2) % n : (j + l) / 2;
                if (taken[static_cast<size_t>(m)])
                    continue;
                const ShapePoint& a = shape[static_cast<size_t>(j)];
                const ShapePoint& b = shape[static_cast<size_t>(m)];
                const ShapePoint& c = shape[static_cast<size_t>(l)];
                const NCircle circle(a.x, a.y, b.x, b.y, c.x, c.y);
                const double cx = circle.GetXOrigin(), cy = circle.GetYOrigin(), r = circle.GetRadius();
                int run = 0;
                // The walk starts at j itself and stops at the first point that is taken or off
                // the circle, so one outlier ends the run even if points beyond it fit again.
                for (int k = 0; k < n; ++k) {
                    const int i = Wrap(j + k, n);
                    if (taken[static_cast<size_t>(i)] || !fits(i, cx, cy, r))
                        break;
                    ++run;
                }
                // The same walk backwards from j - 1. It has one step fewer, so that it never
                // comes round to j again.
                for (int k = 0; k < n - 1; ++k) {
                    const int i = Wrap(j - 1 - k, n);
                    if (taken[static_cast<size_t>(i)] || !fits(i, cx, cy, r))
                        break;
                    ++run;
                }
                // Only a longer run replaces the best, so among equal runs the first pair in the
                // order of j and l wins. A faster search must keep this tie rule, or another
                // circle with other bits is taken.
                if (run > best) {
                    best = run;
                    bestX = cx;
                    bestY = cy;
                    bestR = r;
                }
            }
        }
        if (best > shortest) {
            const NCircle circle(bestX, bestY, bestR);
            // Goes over the whole outline, not just the run: points elsewhere that happen to lie
            // on the circle are taken too, and a point of an earlier arc that also fits is
            // renumbered and moved onto the newer circle.
            for (int i = 0; i < n; ++i) {
                if (!fits(i, bestX, bestY, bestR))
                    continue;
                taken[static_cast<size_t>(i)] = true;
                arc[static_cast<size_t>(i)] = pass;
                PlainNearest(circle, shape[static_cast<size_t>(i)], copy[static_cast<size_t>(i)].x,
                             copy[static_cast<size_t>(i)].y);
            }
        }
    } while (best > shortest);
    for (int k = 0; k < n; ++k) {
        const int number = arc[static_cast<size_t>(k)];
        if (number == 0)
            continue;
        // Only points with two neighbours of the same arc on either side become corners, which the
        // radial smoothing leaves alone. On an arc over points 20 to 30 these are 22 to 28; the
        // two at each end stay free to blend into what follows. Corners marked before the search
        // are kept.
        bool inner = true;
        for (int d : {-2, -1, 1, 2})
            inner = inner && arc[static_cast<size_t>(Wrap(k + d, n))] == number;
        if (inner)
            copy[static_cast<size_t>(k)].corner = true;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        shape[i].x = copy[i].x;
        shape[i].y = copy[i].y;
        shape[i].corner = copy[i].corner;
    }
}

// Expects three outlines of the same length and indexing, with work and result equal at the start.
// Within a pass only work is read and only result is written, so the order of the points makes no
// difference, and the passes can be split among threads without changing a bit.
void PlainSmooth(ShapePoints& work, ShapePoints& result, const ShapePoints& original)
{
    const int n = static_cast<int>(result.size());
    for (int pass = 0; pass < NToolPathShape::RADIAL_PASSES; ++pass) {
        bool moved = false;
        for (int m = 0; m < n; ++m) {
            // A corner is never moved, but it still serves its neighbours as a point of their
            // circles.
            if (work[static_cast<size_t>(m)].corner)
                continue;
            auto at = [&](int d) -> const ShapePoint& { return work[static_cast<size_t>(Wrap(m + d, n))]; };
            const ShapePoint& p = at(0);
            // Both circles leave out point m: one leans on two points before and one after, the
            // other on one before and two after. Where each meets the line from the origin through
            // m tells how far out the neighbours place it.
            const NCircle one(at(-2).x, at(-2).y, at(-1).x, at(-1).y, at(1).x, at(1).y);
            const NCircle two(at(-1).x, at(-1).y, at(1).x, at(1).y, at(2).x, at(2).y);
            double x1, y1, x2, y2;
            PlainNearest(one, p, x1, y1);
            PlainNearest(two, p, x2, y2);
            const double r1 = std::hypot(x1, y1);
            const double r2 = std::hypot(x2, y2);
            const double r0 = std::hypot(p.x, p.y);
            const ShapePoint& o = original[static_cast<size_t>(m)];
            // The band is measured against the untouched outline with the radius from before the
            // step, so the last step may end slightly outside it. From then on the point stays
            // put, because neither radius changes any more.
            if (std::fabs(r1 - r2) < kCircleAgreement && std::fabs(std::hypot(o.x, o.y) - r0) < kRadialLimit &&
                r0 > 0.0) {
                // The point's own radius weighs as much as both circles together: r1 = 25.008, r0
                // = 25 and r2 = 25.004 give 100.012 / 4 = 25.003.
                const double r = (r1 + 2.0 * r0 + r2) / 4.0;
                ShapePoint& q = result[static_cast<size_t>(m)];
                // Scaling both coordinates by one factor changes the distance from the origin and
                // keeps the direction.
                const double scale = r / std::hypot(q.x, q.y);
                if (std::isfinite(scale) && scale != 1.0) {
                    q.x *= scale;
                    q.y *= scale;
                    moved = true;
                }
            }
        }
        work = result;
        // After a pass without a move the next one would read the same points and again do
        // nothing, so stopping early cannot alter the result.
        if (!moved)
            break;
    }
}

double PlainCircumference(const ShapePoints& points)
{
    double c = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const ShapePoint& p = points[i];
        // The index wraps, so the closing edge from the last point to the first is counted: (0,
        // 0), (3, 0), (3, 4) give 3 + 4 + 5 = 12.
        const ShapePoint& q = points[(i + 1) % points.size()];
        c += std::hypot(q.x - p.x, q.y - p.y);
    }
    return c;
}

// The whole procedure in its plain form; false where it refuses the size.
bool PlainSmoothAndResize(ShapePoints own, int passes, const std::vector<int>& rough, ShapePoints& out)
{
    // The input stays unchanged to the end, as both the radial limit and the final size are
    // measured against it.
    const int n = static_cast<int>(own.size());
    ShapePoints work = own;
    NToolPathShape::FindCorners(work);
    int central = 0;
    for (const ShapePoint& p : work)
        central += p.central ? 1 : 0;
    // The division is a whole-number one: with 300 points the arc search runs only while fewer
    // than 60 are marked central.
    if (central < n / 5)
        PlainFindArcs(work);
    // Each coordinate is smoothed as a list of its own, x before y, and the rough sections come
    // after the general smoothing. The x values are already back in the points when the round for
    // y begins.
    for (bool x : {true, false}) {
        std::vector<double> values;
        for (const ShapePoint& p : work)
            values.push_back(x ? p.x : p.y);
        NToolPathShape::StandardSmooth(static_cast<unsigned>(passes), values, work);
        for (const auto& [first, last] : NToolPathShape::RoughSections(rough))
            NToolPathShape::SmoothSection(100, static_cast<unsigned>(first), static_cast<unsigned>(last), values,
                                          work);
        for (size_t i = 0; i < work.size(); ++i)
            (x ? work[i].x : work[i].y) = values[i];
    }
    ShapePoints result = work;
    PlainSmooth(work, result, own);
    // On a refusal the output is left as it was, and the caller must look at the returned value
    // before using it.
    if (!NToolPathShape::CorrectSize(result, PlainCircumference(own)))
        return false;
    for (size_t k = 1; k <= result.size() && result.size() > 1; ++k) {
        // The last step compares the first point with the last, since the outline is closed: with
        // 10 points, k = 10 looks at points 0 and 9 and would erase point 0.
        const size_t compared = k == result.size() ? 0 : k;
        if (std::fabs(result[compared].x - result[k - 1].x) < kDuplicate &&
            std::fabs(result[compared].y - result[k - 1].y) < kDuplicate)
            result.erase(result.begin() + static_cast<long>(compared));
    }
    out = result;
    return true;
}

// A small fixed random sequence in [-1, 1).
struct Noise {
    uint64_t state;
    double operator()()
    {
        // Unsigned arithmetic wraps at 64 bits by definition, so a seed gives the same sequence on
        // every machine, which the standard library's distributions do not promise.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper 53 bits fit a double exactly. Divided by 2^52 they lie in [0, 2), and the
        // subtraction shifts that to [-1, 1): a state of 2^63 gives 1 - 1 = 0.
        return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 52) - 1.0;
    }
};

// A case that gives neither passes nor rough points gets no general smoothing passes and no rough
// sections.
struct OutlineCase {
    const char* name;
    ShapePoints points;
    int passes = 0;
    std::vector<int> rough;
};

ShapePoints FromXY(const std::vector<std::pair<double, double>>& xy)
{
    ShapePoints points;
    for (const auto& [x, y] : xy) {
        ShapePoint p;
        p.x = x;
        p.y = y;
        points.push_back(p);
    }
    return points;
}

// Outlines of the kinds the planner meets and the awkward ones.
std::vector<OutlineCase> OutlineCases()
{
    std::vector<OutlineCase> all;
    // One generator serves several of the cases in turn, so adding, removing or reordering draws
    // changes the points of every later case that uses it.
    Noise noise{7};
    {
        // A traced oval: radius noise of a few microns on 300 points, and
        // a rough stretch.
        std::vector<std::pair<double, double>> xy;
        for (int i = 0; i < 300; ++i) {
            const double t = 2 * kPi * i / 300;
            const double x = 26 * std::cos(t), y = 17 * std::sin(t) + 1.5 * std::sin(2 * t);
            const double r = std::hypot(x, y), bump = 0.003 * noise();
            xy.emplace_back(x * (r + bump) / r, y * (r + bump) / r);
        }
        all.push_back({"traced oval", FromXY(xy), 0, {}});
        all.push_back({"traced oval, rough section", FromXY(xy), 3, {120, 125, 132, 150}});
    }
    {
        // Rounded rectangle: four exact quarter circles joined by straight
        // edges, so the arc search takes whole arcs and sees collinear
        // triples on the edges.
        std::vector<std::pair<double, double>> xy;
        const double hw = 22, hh = 14, rc = 6;
        const double cx[] = {hw - rc, -(hw - rc), -(hw - rc), hw - rc};
        const double cy[] = {hh - rc, hh - rc, -(hh - rc), -(hh - rc)};
        for (int q = 0; q < 4; ++q) {
            // The quarter stops short of its end point, which the straight edge supplies as its
            // first; the edge likewise leaves its end to the next quarter. No joint appears twice,
            // and the outline has 4 * (40 + 30) = 280 points.
            for (int k = 0; k < 40; ++k) {
                const double t = kPi / 2 * q + kPi / 2 * k / 40;
                xy.emplace_back(cx[q] + rc * std::cos(t), cy[q] + rc * std::sin(t));
            }
            const double t1 = kPi / 2 * (q + 1);
            const double sx = cx[q] + rc * std::cos(t1), sy = cy[q] + rc * std::sin(t1);
            const int nq = (q + 1) % 4;
            const double ex = cx[nq] + rc * std::cos(t1), ey = cy[nq] + rc * std::sin(t1);
            for (int k = 0; k < 30; ++k)
                xy.emplace_back(sx + (ex - sx) * k / 30, sy + (ey - sy) * k / 30);
        }
        all.push_back({"rounded rectangle", FromXY(xy), 0, {}});
    }
    {
        // A D: half a circle closed by a straight chord, sharp where they meet.
        std::vector<std::pair<double, double>> xy;
        for (int k = 0; k <= 120; ++k)
            xy.emplace_back(20 * std::cos(-kPi / 2 + kPi * k / 120), 20 * std::sin(-kPi / 2 + kPi * k / 120));
        // Both ends of the chord are already there from the half circle. The chord passes through
        // the origin: k = 30 gives exactly (0, 0), a point without a radial direction.
        for (int k = 1; k < 60; ++k)
            xy.emplace_back(0.0, 20 - 40.0 * k / 60);
        all.push_back({"D", FromXY(xy), 2, {}});
    }
    {
        // A circle traced twice over in places: exact duplicate neighbours
        // and near-duplicates, with a little noise.
        std::vector<std::pair<double, double>> xy;
        for (int i = 0; i < 200; ++i) {
            const double t = 2 * kPi * i / 200;
            const double r = 25 + 0.002 * noise();
            xy.emplace_back(r * std::cos(t), r * std::sin(t));
            // At i = 0 this and the next condition both hold, so the outline starts with two
            // identical points and a third 0.00003 away, inside the duplicate limit of 0.0001.
            if (i % 17 == 0)
                xy.push_back(xy.back());
            if (i % 23 == 0)
                xy.emplace_back(xy.back().first + 0.00003, xy.back().second);
        }
        all.push_back({"duplicates", FromXY(xy), 0, {}});
    }
    {
        // Arcs of several radii meeting at soft kinks (a bean).
        std::vector<std::pair<double, double>> xy;
        for (int i = 0; i < 300; ++i) {
            const double t = 2 * kPi * i / 300;
            // All three arcs are centred on the origin, so the radius steps by 3 at point 100, by
            // 2 at point 180 and by 1 where the outline closes.
            const double r = i < 100 ? 24.0 : i < 180 ? 21.0 + 0.0005 * noise() : 23.0;
            xy.emplace_back(r * std::cos(t), r * std::sin(t));
        }
        all.push_back({"bean", FromXY(xy), 1, {}});
    }
    {
        // A square, mostly corners, and a rippled oval.
        ShapePoints square;
        const NJob::NShape s = Square(30, 20);
        for (int i = 0; i < s.GetNumPoints(); ++i) {
            ShapePoint p;
            p.x = s[i].X.GetValue();
            p.y = s[i].Y.GetValue();
            square.push_back(p);
        }
        all.push_back({"square", square, 0, {}});
        std::vector<std::pair<double, double>> xy;
        for (int i = 0; i < 240; ++i) {
            const double t = 2 * kPi * i / 240;
            const double x = 30 * std::cos(t), y = 22 * std::sin(t);
            // The sign alternates from point to point, so neighbours differ by 0.008 in radius; as
            // 240 is even, the pattern also holds across the closing edge.
            const double r = std::hypot(x, y), bump = 0.004 * ((i % 2) ? 1.0 : -1.0);
            xy.emplace_back(x * (r + bump) / r, y * (r + bump) / r);
        }
        all.push_back({"rippled oval", FromXY(xy), 5, {}});
    }
    {
        // The planner's kind of outline: a rounded rectangle as a
        // superellipse, resampled finer; its smoothing runs every pass.
        std::vector<std::pair<double, double>> xy;
        for (int i = 0; i < 448; ++i) {
            const double t = 2 * kPi * i / 448;
            const double c = std::cos(t), s = std::sin(t);
            // The power is taken of the absolute value and the sign put back afterwards, because a
            // negative number to the power 0.5 is not a number.
            xy.emplace_back(26.0 * std::copysign(std::pow(std::fabs(c), 0.5), c),
                            18.0 * std::copysign(std::pow(std::fabs(s), 0.5), s));
        }
        // The busy-machine test looks this case up by its exact name; renaming it makes that test
        // fail.
        all.push_back({"superellipse", FromXY(xy), 0, {}});
        all.push_back({"superellipse, smoothed first", FromXY(xy), 4, {40, 44, 50}});
    }
    {
        // An exact circle, and a coarse uneven one whose axis points have
        // exact zero coordinates.
        std::vector<std::pair<double, double>> xy;
        for (int i = 0; i < 360; ++i)
            xy.emplace_back(25 * std::cos(2 * kPi * i / 360), 25 * std::sin(2 * kPi * i / 360));
        all.push_back({"circle", FromXY(xy), 0, {}});
        xy.clear();
        for (int i = 0; i < 24; ++i) {
            const double r = 20 + ((i % 3) ? 0.04 * noise() : 0.0);
            // The cosine of a computed quarter turn is a tiny number rather than zero, so the axis
            // points are set by hand. At i = 12 the negative sign turns the zero into -0.0, which
            // equals 0.0 but has other bits.
            const double c = (i % 6 == 0) ? (i % 12 ? 0.0 : 1.0) : std::cos(2 * kPi * i / 24);
            const double s = (i % 6 == 0) ? (i % 12 ? 1.0 : 0.0) : std::sin(2 * kPi * i / 24);
            const double sign = (i >= 12 && i % 6 == 0) ? -1.0 : 1.0;
            xy.emplace_back(sign * r * c, sign * r * s);
        }
        all.push_back({"coarse circle on the axes", FromXY(xy), 0, {}});
    }
    {
        // The fewest points the procedure takes, and one more: every point
        // is a corner there, so only the size is looked at.
        all.push_back({"five points", FromXY({{20, 0.1}, {6, 19}, {-16.5, 11.8}, {-16, -12}, {6.3, -19}}), 0, {}});
        all.push_back({"six points",
                       FromXY({{20, 0}, {10, 17.4}, {-10.2, 17.3}, {-20, 0.05}, {-10, -17.3}, {10, -17.2}}), 0, {}});
    }
    {
        // An oval with two spikes: corners the smoothing must leave alone
        // while their neighbours move.
        std::vector<std::pair<double, double>> xy;
        for (int i = 0; i < 320; ++i) {
            const double t = 2 * kPi * i / 320;
            const double spike = (i == 40 || i == 200) ? 1.5 : 0.0;
            const double bump = 0.002 * noise();
            xy.emplace_back((27 + spike + bump) * std::cos(t), (19 + spike + bump) * std::sin(t));
        }
        all.push_back({"spiked oval", FromXY(xy), 0, {}});
    }
    {
        // Seeded noise about the size of the radial band and of the circle
        // agreement: some points leave the band, some circle pairs disagree,
        // so points stop while their neighbours still move.
        for (uint64_t seed : {11ULL, 12ULL, 13ULL}) {
            // Each of these ovals has its own generator, so the seeds can be changed without
            // disturbing the shared sequence.
            Noise seeded{seed};
            std::vector<std::pair<double, double>> xy;
            for (int i = 0; i < 260; ++i) {
                const double t = 2 * kPi * i / 260;
                const double r = 24 + 0.012 * seeded() + ((i % 37 == 0) ? 0.03 * seeded() : 0.0);
                xy.emplace_back(r * 1.1 * std::cos(t), r * std::sin(t));
            }
            all.push_back({"noisy oval", FromXY(xy), 0, {}});
        }
    }
    return all;
}

// Compares bits because == would accept 0.0 for -0.0. A failed assertion leaves only this
// function; the calling test goes on.
void ExpectSameBits(const ShapePoints& expected, const ShapePoints& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(Bits(expected[i].x), Bits(actual[i].x)) << i;
        ASSERT_EQ(Bits(expected[i].y), Bits(actual[i].y)) << i;
        ASSERT_EQ(expected[i].corner, actual[i].corner) << i;
    }
}

TEST(ToolPathShapeSameResultTest, ArcSearchMatchesThePlainSearch)
{
    int arcsFound = 0;
    for (const OutlineCase& outline : OutlineCases()) {
        SCOPED_TRACE(outline.name);
        ShapePoints plain = outline.points, fast = outline.points;
        NToolPathShape::FindCorners(plain);
        NToolPathShape::FindCorners(fast);
        PlainFindArcs(plain);
        NToolPathShape::FindArcs(fast);
        ExpectSameBits(plain, fast);
        // Counts points whose x differs from the input, summed over all outlines.
        for (size_t i = 0; i < plain.size(); ++i)
            arcsFound += (plain[i].x != outline.points[i].x) ? 1 : 0;
    }
    // The cases do exercise arcs being taken, not only the empty search.
    EXPECT_GT(arcsFound, 100);
}

// The radial smoothing shares each pass's points among threads: the outline
// must come out the same whatever their number, one thread (as on a small
// machine) or an odd number that splits the points unevenly.
TEST(ToolPathShapeSameResultTest, SmoothedOutlineMatchesThePlainProcedure)
{
    const int defaultThreads = omp_get_max_threads();
    for (const OutlineCase& outline : OutlineCases()) {
        SCOPED_TRACE(outline.name);
        ShapePoints expected;
        const bool sized = PlainSmoothAndResize(outline.points, outline.passes, outline.rough, expected);
        for (int threads : {defaultThreads, 1, 3, 8}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            omp_set_num_threads(threads);
            // A new shape for every thread number, since smoothing changes the shape's own points
            // and a second run would start from a smoothed outline.
            NToolPathShape shape("", nullptr);
            for (const ShapePoint& p : outline.points)
                shape.AddPoint(p.x, p.y, 0.0);
            shape.SetSmoothingPasses(outline.passes);
            shape.SetRoughPoints(outline.rough);
            if (!sized) {
                // Where the plain procedure refuses the size, the shape must refuse as well, and
                // there are no points left to compare.
                EXPECT_EQ(KeyOf([&] { shape.SmoothAndResize(); }), "ERR_TOOLPATH_SHAPE_SIZE");
                continue;
            }
            shape.SmoothAndResize();
            ASSERT_EQ(shape.GetNumPoints(), static_cast<int>(expected.size()));
            for (int i = 0; i < shape.GetNumPoints(); ++i) {
                ASSERT_EQ(Bits(shape[i].X.GetRawValue()), Bits(expected[static_cast<size_t>(i)].x)) << i;
                ASSERT_EQ(Bits(shape[i].Y.GetRawValue()), Bits(expected[static_cast<size_t>(i)].y)) << i;
            }
            // The kept result copy is the same outline.
            const NJob::NShape* result = shape.GetResultShape();
            ASSERT_NE(result, nullptr);
            ASSERT_EQ(result->GetNumPoints(), shape.GetNumPoints());
            for (int i = 0; i < shape.GetNumPoints(); ++i)
                ASSERT_EQ(Bits((*result)[i].X.GetRawValue()), Bits(shape[i].X.GetRawValue())) << i;
        }
        omp_set_num_threads(defaultThreads);
    }
}

// With more busy threads than the machine has cores, the smoothing's threads
// seldom get to run together: the team leaves the rest of the passes to the
// planner's thread, and the outline is still the same bit for bit.
TEST(ToolPathShapeSameResultTest, SmoothedOutlineIsTheSameOnABusyMachine)
{
    // The list must outlive the reference taken to one of its elements below.
    std::vector<OutlineCase> outlines = OutlineCases();
    const auto found = std::find_if(outlines.begin(), outlines.end(),
                                    [](const OutlineCase& o) { return std::string_view(o.name) == "superellipse"; });
    ASSERT_NE(found, outlines.end());
    const OutlineCase& outline = *found;
    ShapePoints expected;
    ASSERT_TRUE(PlainSmoothAndResize(outline.points, outline.passes, outline.rough, expected));

    const int defaultThreads = omp_get_max_threads();
    omp_set_num_threads(8);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    // The library may report 0 when it cannot tell the number of cores; at least two busy threads
    // are started even then.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned k = 0; k < 2 * cores; ++k)
        busy.emplace_back([&stop] {
            // The flag carries no other data, so relaxed order is enough, but it must be atomic
            // for the spinning threads to see the change.
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    NToolPathShape shape("", nullptr);
    for (const ShapePoint& p : outline.points)
        shape.AddPoint(p.x, p.y, 0.0);
    shape.SmoothAndResize();
    // The flag has to be set before the joins, which would otherwise never return; a thread
    // destroyed without being joined would end the program.
    stop = true;
    for (std::thread& t : busy)
        t.join();
    // Put back before the assertions, so that a failing comparison does not leave eight threads
    // set for the tests that follow.
    omp_set_num_threads(defaultThreads);

    ASSERT_EQ(shape.GetNumPoints(), static_cast<int>(expected.size()));
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        ASSERT_EQ(Bits(shape[i].X.GetRawValue()), Bits(expected[static_cast<size_t>(i)].x)) << i;
        ASSERT_EQ(Bits(shape[i].Y.GetRawValue()), Bits(expected[static_cast<size_t>(i)].y)) << i;
    }
}

} // namespace
