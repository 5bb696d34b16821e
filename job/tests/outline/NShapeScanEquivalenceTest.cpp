// The loop removal, the roll curve and the repair find crossings through box
// trees instead of scanning every pair of edges. These tests run the plain
// scans (kept here as the reference) on outlines with loops, knots,
// duplicates and coincident stretches, about the origin and away from it,
// and require the very same points in the very same order.

#include "job/outline/NShape.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using NJob::NShape;
using NJob::NShapePoint;

namespace {

// Both sides are compared exactly, so changing one of these limits here alone can alter which
// points the reference keeps.
constexpr double kTolerance = 1e-7;
constexpr double kDuplicate = 1e-4;
// Two degrees, the nominal spacing of points on a roll curve's arcs.
constexpr double kArcStep = NAngle::PI / 90.0;
constexpr double kClose = 0.05;

// Takes the bounds in either order. The tolerance matters for horizontal and vertical edges, whose
// range has no width: a crossing worked out as 5 + 1e-12 still lies on an edge at height 5.
bool Between(double v, double a, double b)
{
    return v >= std::min(a, b) - kTolerance && v <= std::max(a, b) + kTolerance;
}

// Angle from a to b as seen from the origin, positive counter-clockwise, from -π to π.
double SignedAngle(const NVec2& a, const NVec2& b) { return std::atan2(a.Cross(b), a * b); }

// The plain loop removal: from every edge, scan forward edge by edge.
std::vector<NVec2> PlainLoopRemoval(std::vector<NVec2> p, double d)
{
    const size_t m = p.size();
    if (m == 0)
        return p;
    // The start decides which part of a crossing outline counts as the loop. Outward offsets start
    // at the largest x, the others at the point nearest the origin; on a tie the first point wins.
    size_t s0 = 0;
    if (d > 0.0) {
        for (size_t i = 1; i < m; ++i)
            if (p[i].x > p[s0].x)
                s0 = i;
    } else {
        double best = DBL_MAX;
        for (size_t i = 0; i < m; ++i)
            if (p[i].Length() < best) {
                best = p[i].Length();
                s0 = i;
            }
    }
    // Visits each edge at most once, starting from s0. s keeps counting past m and only i wraps,
    // so the end test stays simple.
    for (size_t s = s0; s < s0 + m; ++s) {
        const size_t i = s % m;
        const NVec2 a = p[i];
        const NVec2 b = p[(i + 1) % m];
        bool found = false;
        size_t best = 0;
        NVec2 bestPoint;
        double bestDist = DBL_MAX;
        // Starts at i + 2 because edge i + 1 shares point b with this one. With two points that is
        // i itself, and the scan is empty.
        for (size_t j = (i + 2) % m; j != i; j = (j + 1) % m) {
            const NVec2 c = p[j];
            const NVec2 e = p[(j + 1) % m];
            // Ends the scan, rather than skipping one edge, once c is more than a quarter turn
            // ahead of b about the origin. Edges beyond that are not looked at even if the outline
            // comes back, which is why outlines away from the origin are tested too.
            if (SignedAngle(b, c) > NAngle::PI / 2.0)
                break;
            const NVec2 x = NVec2::GetIntersection(a, b, c, e);
            // Parallel edges may have no finite intersection, and NaN or infinity must not reach
            // the comparisons.
            if (!std::isfinite(x.x) || !std::isfinite(x.y))
                continue;
            // The intersection is that of the lines through the edges, so it must also lie within
            // both edges. A meeting at an end point is not a loop.
            const bool accepted = Between(x.x, a.x, b.x) && Between(x.x, c.x, e.x) && Between(x.y, a.y, b.y) &&
                                  Between(x.y, c.y, e.y) && x != a && x != b && x != c && x != e;
            // Keeps the crossing nearest to a, the first one met along the edge; at equal distance
            // the earlier edge stays.
            if (accepted && a.DistTo(x) < bestDist) {
                found = true;
                best = j;
                bestPoint = x;
                bestDist = a.DistTo(x);
            }
        }
        if (found) {
            // Collapses the loop by moving its points onto the crossing instead of erasing them,
            // so indexes and m stay valid. With i = 3 and best = 7, points 4 to 7 become the
            // crossing.
            for (size_t k = (i + 1) % m;; k = (k + 1) % m) {
                p[k] = bestPoint;
                if (k == best)
                    break;
            }
            // Skips the collapsed edges: for i = 3 and best = 7 this adds 3, and the loop's own
            // step leads to edge 7, which now starts at the crossing.
            s += (best + m - i - 1) % m;
        }
    }
    // Flattens steps that go clockwise about the origin. The order matters: an overwritten point
    // is the one the next step is measured from, so a whole backward run collapses onto its first
    // point.
    for (size_t k = 0; k < m; ++k)
        if (SignedAngle(p[k], p[(k + 1) % m]) < 0.0)
            p[(k + 1) % m] = p[k];
    // Each point is compared with its successor, so the last of a run of duplicates survives. If
    // all points coincide, the result is empty.
    std::vector<NVec2> out;
    for (size_t l = 0; l < m; ++l)
        if (p[l].DistTo(p[(l + 1) % m]) > kDuplicate)
            out.push_back(p[l]);
    return out;
}

// The offset list of the roll curve, as the outline builds it.
std::vector<NVec2> RollCurveList(const NShape& s, double d)
{
    const int n = s.GetNumPoints();
    std::vector<NVec2> p;
    // Drops a point only when it equals its successor exactly, so that no edge of zero length is
    // left between neighbours.
    for (int i = 0; i < n; ++i) {
        const NShapePoint& a = s.GetOrigPoint(i);
        const NShapePoint& b = s.GetOrigPoint((i + 1) % n);
        if (a.X.GetValue() != b.X.GetValue() || a.Y.GetValue() != b.Y.GetValue())
            p.emplace_back(a.X.GetValue(), a.Y.GetValue());
    }
    const size_t m = p.size();
    std::vector<NVec2> normals(m);
    for (size_t k = 0; k < m; ++k) {
        // The edge that ends at point k. Turning it clockwise gives the outward side of a
        // counter-clockwise outline: e = (0, 2) with d = 2.5 gives (2.5, 0). A zero length would
        // divide by zero, so it gets a zero normal.
        const NVec2 e = p[k] - p[(k + m - 1) % m];
        normals[k] = e.Length() > 0.0 ? NVec2(e.y, -e.x) * (d / e.Length()) : NVec2(0.0, 0.0);
    }
    std::vector<NVec2> result;
    for (size_t k = 0; k < m; ++k) {
        const NVec2& nk = normals[k];
        const NVec2& nn = normals[(k + 1) % m];
        result.push_back(p[(k + m - 1) % m] + nk);
        result.push_back(p[k] + nk);
        // The turn from this edge's normal to the next. A negative d flips both normals, which
        // leaves the turn unchanged.
        const double phi = std::atan2(nk.Cross(nn), nk * nn);
        // Only corners where the two shifted edges part need an arc: left turns when going
        // outward, right turns when going inward. At the others the shifted edges cross, and loop
        // removal deals with that.
        if ((phi > 0.0 && d >= 0.0) || (phi <= 0.0 && d < 0.0)) {
            // Rounds toward zero and keeps the sign. A turn of 7 degrees gives t = 3, a step of
            // 2.33 degrees and two points in between; the arc's ends are already the ends of the
            // shifted edges. Below 2 degrees t is 0 and no arc is added.
            const int t = static_cast<int>(phi / kArcStep);
            if (t == 0)
                continue;
            double step = phi / t;
            double start = std::atan2(nk.y, nk.x);
            // The points are multiplied by d below, and a negative d mirrors them. Half a turn on
            // the start cancels that, and the negated step makes the arc run clockwise like the
            // corner.
            if (d < 0.0) {
                start += NAngle::PI;
                step = -step;
            }
            for (int l = 1; l < std::abs(t); ++l)
                result.push_back(p[k] + NVec2(std::cos(start + l * step), std::sin(start + l * step)) * d);
        }
    }
    return result;
}

// Exposes the list rotation the plain repair needs.
class Repairable : public NShape {
public:
    Repairable() : NShape("S", nullptr) {}
    using NShape::operator=;
    void RotateStart(int count) { RotateListStart(count); }
};

// The plain repair: every pair of edges, then the point-by-point deletion walk.
void PlainRepair(Repairable& s)
{
    // Unsigned, so the early return for fewer than two points also keeps n - 1 and n - 2 from
    // wrapping round.
    const unsigned n = static_cast<unsigned>(s.GetNumPoints());
    if (n < 2)
        return;
    // One counter runs through every pair, so the order of the pairs is part of the reference.
    // Neighbouring edges share a point and are left out.
    unsigned c = 0;
    for (unsigned i = 0; i < n / 2; ++i)
        for (unsigned j = i + 2; j < n - 1; ++j)
            s.AdjustRotateCount(i, j, c);
    // A multiple of n would bring the list back to where it was. The rotation has to come before
    // the removal, which works on the new indexes.
    if (c % n != 0) {
        s.RotateStart(static_cast<int>(c % n));
        s.UpdateNumPoints(true);
    }
    // For each edge i the farthest edge is tried first, so an enclosing loop comes before the
    // smaller ones inside it.
    for (unsigned i = 0; i + 2 < n; ++i)
        for (unsigned j = n - 2; i + 1 < j; --j)
            s.RemoveBadPoints(i, j);
    int idx = 0;
    // The count is read again on every pass because points are deleted. A lone point would be its
    // own neighbour at distance 0, so the walk stops at one.
    while (idx < s.GetNumPoints() && s.GetNumPoints() > 1) {
        const int count = s.GetNumPoints();
        const NShapePoint& a = s.GetOrigPoint(idx);
        const NShapePoint& b = s.GetOrigPoint((idx + 1) % count);
        if (std::hypot(a.X.GetValue() - b.X.GetValue(), a.Y.GetValue() - b.Y.GetValue()) < kClose) {
            s.DeletePoint((idx + 1) % count);
            // Together with the step below, this stays on the same point and tests it against its
            // new neighbour. At index 0 there is no step back and the walk goes on to 1.
            if (idx > 0)
                --idx;
        }
        ++idx;
    }
    s.NormalizePoints();
}

std::vector<NVec2> XY(const NShape& s)
{
    std::vector<NVec2> out;
    for (int i = 0; i < s.GetNumPoints(); ++i)
        out.emplace_back(s.GetOrigPoint(i).X.GetValue(), s.GetOrigPoint(i).Y.GetValue());
    return out;
}

// Exact equality: the same doubles, not merely close ones.
void ExpectSamePoints(const std::vector<NVec2>& got, const std::vector<NVec2>& want)
{
    // A size mismatch ends the check here, before an index could run past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].x, want[i].x) << "point " << i;
        ASSERT_EQ(got[i].y, want[i].y) << "point " << i;
    }
}

void ExpectSameOutline(const NShape& got, const NShape& want)
{
    ASSERT_EQ(got.GetNumPoints(), want.GetNumPoints());
    // The stored count is compared besides the list's own length, since the two are held apart.
    ASSERT_EQ(got.NumPoints.GetValue(), want.NumPoints.GetValue());
    for (int i = 0; i < got.GetNumPoints(); ++i) {
        const NShapePoint& p = got.GetOrigPoint(i);
        const NShapePoint& q = want.GetOrigPoint(i);
        ASSERT_EQ(p.X.GetValue(), q.X.GetValue()) << "point " << i;
        ASSERT_EQ(p.Y.GetValue(), q.Y.GetValue()) << "point " << i;
        // The raw radius is compared because an out-of-range value can read back as a default,
        // which would hide a difference.
        ASSERT_EQ(p.R.GetRawValue(), q.R.GetRawValue()) << "point " << i;
        ASSERT_EQ(p.A.GetRadians(), q.A.GetRadians()) << "point " << i;
        ASSERT_EQ(p.GetGroup()->GetName(), q.GetGroup()->GetName());
        // Group i must belong to point i: a rotation or deletion has to reorder the setup groups
        // along with the points.
        ASSERT_EQ(got.GetGroup()->GetGroup(static_cast<unsigned>(i)), p.GetGroup());
    }
}

// Outlines that give the scans work: lobed outlines (loops when offset
// outwards or inwards), knots cut into a circle, runs of coinciding and
// nearly coinciding points, and outlines that do not surround the origin.
struct Family {
    const char* name;
    std::function<void(NShape&, int, std::mt19937&)> make;
};

void Lobed(NShape& s, int n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> lobes(3.0, 7.0);
    // A whole number from 3 to 6, so that the wave closes on itself at the full turn. Radii stay
    // between 17 and 27.
    const double k = std::floor(lobes(rng));
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double r = 22.0 + 4.0 * std::cos(k * a) + 1.0 * std::sin(2.0 * a);
        s.AddPoint(r * std::cos(a), r * std::sin(a), 0.0);
    }
}

void Knotted(NShape& s, int n, std::mt19937& rng)
{
    std::vector<NVec2> pts;
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        pts.emplace_back(20.0 * std::cos(a), 20.0 * std::sin(a));
    }
    // Swapping two nearby points ties a small knot; do it a few times.
    std::uniform_int_distribution<int> at(0, n - 4);
    // Swapping i and i + 2 makes the path double back and cross itself. The upper bound n - 4
    // keeps i + 2 inside the list and needs n of at least 4. A repeated draw of the same i undoes
    // the first swap.
    for (int k = 0; k < 4; ++k) {
        const int i = at(rng);
        std::swap(pts[static_cast<size_t>(i)], pts[static_cast<size_t>(i + 2)]);
    }
    for (const NVec2& p : pts)
        s.AddPoint(p.x, p.y, 0.0);
}

void Jittered(NShape& s, int n, std::mt19937& rng)
{
    std::normal_distribution<double> jitter(0.0, 0.3);
    std::uniform_int_distribution<int> repeat(0, 9);
    double x = 0.0, y = 0.0;
    for (int i = 0; i < n; ++i) {
        // About nine points in ten are new. The first always is, as there is no earlier point to
        // repeat.
        if (repeat(rng) != 0 || i == 0) {
            const double a = i * NAngle::TWO_PI / n;
            x = (18.0 + jitter(rng)) * std::cos(a);
            y = (18.0 + jitter(rng)) * std::sin(a);
        } else if (repeat(rng) < 5) {
            // 0.01 lies between the two limits: loop removal keeps such a point as distinct, while
            // the repair treats it as too close.
            x += 0.01; // a point closer than the close-point limit
        }
        s.AddPoint(x, y, 0.0); // otherwise the same point again
    }
}

void AwayFromOrigin(NShape& s, int n, std::mt19937& rng)
{
    NShape lobed("", nullptr);
    Lobed(lobed, n, rng);
    // The halved outline reaches at most 13.5 from its centre (35, 10), which is 36.4 from the
    // origin. Seen from there, angles rise and fall along the outline.
    for (int i = 0; i < lobed.GetNumPoints(); ++i)
        s.AddPoint(lobed.GetOrigPoint(i).X.GetValue() * 0.5 + 35.0, lobed.GetOrigPoint(i).Y.GetValue() * 0.5 + 10.0,
                   0.0);
}

const std::vector<Family>& Families()
{
    static const std::vector<Family> families = {
        {"lobed", Lobed}, {"knotted", Knotted}, {"jittered", Jittered}, {"away from origin", AwayFromOrigin}};
    return families;
}

} // namespace

TEST(NShapeScanEquivalence, LoopRemovalOfOffsetsAndRollCurves)
{
    // One seeded generator serves all cases in turn, so runs repeat exactly, but adding or
    // reordering a case changes the outlines of those after it.
    std::mt19937 rng(1234);
    for (const Family& family : Families()) {
        for (int n : {7, 60, 180}) {
            for (double d : {2.5, -2.5, 0.7, -6.0}) {
                SCOPED_TRACE(std::string(family.name) + " n=" + std::to_string(n) + " d=" + std::to_string(d));
                NShape source("", nullptr);
                family.make(source, n, rng);

                // Offset along the normal with loop removal.
                NShape offset(source);
                NShape plain(source);
                // The offset itself comes from the outline on both sides; only the loop removal is
                // replaced by the plain scan.
                plain.AdjustAlongNormal(d, false, false); // the offset points, loops and all
                offset.AdjustAlongNormal(d, false, true);
                ExpectSamePoints(XY(offset), PlainLoopRemoval(XY(plain), d));

                // Roll curve.
                NShape rolled(source);
                rolled.CalculateRollCurve(d);
                ExpectSamePoints(XY(rolled), PlainLoopRemoval(RollCurveList(source, d), d));
            }
        }
    }
}

TEST(NShapeScanEquivalence, RepairOfKnotsLoopsAndClosePoints)
{
    std::mt19937 rng(99);
    for (const Family& family : Families()) {
        for (int n : {5, 40, 300}) {
            for (double d : {0.0, 2.0, -3.0}) {
                SCOPED_TRACE(std::string(family.name) + " n=" + std::to_string(n) + " d=" + std::to_string(d));
                Repairable fast;
                family.make(fast, n, rng);
                if (d != 0.0)
                    fast.AdjustAlongNormal(d, false, false); // crossings where the outline bends
                Repairable plain;
                // Copied before the repair, so both sides start from the same points, crossings
                // included.
                plain = fast;
                fast.FixBadShapePoints();
                PlainRepair(plain);
                ExpectSameOutline(fast, plain);
            }
        }
    }
}

// The start of the list inside a knot, the knot across the list's end, and
// a walk of close points that wraps to the first point.
TEST(NShapeScanEquivalence, RepairEdgeCases)
{
    // In order: a square with nothing to repair; close points that also meet across the list's
    // end; a knot around the start; four equal points; and edges running 1e-7 apart.
    const std::vector<std::vector<std::pair<double, double>>> cases = {
        {{10, 0}, {0, 10}, {-10, 0}, {0, -10}},
        {{10, 0}, {10.01, 0}, {10.02, 0}, {0, 10}, {-10, 0}, {0, -10}, {9.99, 0}},
        {{0, -10}, {10, 1}, {10, -1}, {0, 10}, {-10, 0}, {-1, -10}, {1, -10}},
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}},
        {{10, 0}, {-10, 0}, {10, 0.0000001}, {-10, 0.0000001}, {0, 10}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        Repairable fast;
        for (const auto& p : cases[k])
            fast.AddPoint(p.first, p.second, 0.0);
        Repairable plain;
        plain = fast;
        fast.FixBadShapePoints();
        PlainRepair(plain);
        ExpectSameOutline(fast, plain);
    }
}
