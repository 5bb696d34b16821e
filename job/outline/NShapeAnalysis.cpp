// Judging the shape of an outline: rough points, switch-back bounds,
// slow-down regions, speed ratios, corners and a roughness figure.

#include "job/outline/NShape.h"
#include "job/outline/NDegrees.h"

#include "nutils/geometry/NCircle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>

namespace NJob {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// One turn is added at most, so -30 reads as 330, while an angle of 360 or more passes through
// unchanged.
double PositiveDegrees(const NShapePoint& p)
{
    double a = p.A.GetDegrees();
    if (a < 0.0)
        a += 360.0;
    return a;
}

// The angle value of a point as an outline copy's point holds it: the value
// it was given, read back as the angle parameter does (its default while the
// value lies outside the parameter's range).
class PointAngleValue {
public:
    // What a point's angle parameter stores when given v in radians.
    static double Store(double v) { return NAngle(v, NAngle::RADIANS).GetRadians(); }
    // A NaN fails both comparisons and so also reads as 0. The bounds themselves are accepted.
    static double Read(double v)
    {
        static const double minimum = NAngle(-720.0, NAngle::DEGREES).GetRadians();
        static const double maximum = NAngle(720.0, NAngle::DEGREES).GetRadians();
        return minimum <= v && v <= maximum ? v : 0.0;
    }
};

// The positive point angles in degrees that mirroring a copy of the points
// about axis (FlipPoints) leaves, in the mirrored list's order: the same
// steps on the stored angle values, so the numbers are the same to the bit.
std::vector<double> MirroredPointDegrees(const std::vector<std::unique_ptr<NShapePoint>>& points, const NAngle& axis)
{
    using V = PointAngleValue;
    // The list must hold at least one point, because a.back() is read below; the caller returns
    // early for an empty outline.
    const size_t n = points.size();
    std::vector<double> a(n);
    // The copy, turned by minus the axis and mirrored about 0.
    const double turn = NAngle(-axis.GetRadians(), NAngle::RADIANS).GetRadians();
    // With the axis at 90 degrees, a point at 30 is turned to 120 and mirrored to 240; the loop
    // further down takes the 90 off again and leaves 150, the mirror image of 30.
    for (size_t i = 0; i < n; ++i) {
        double v = points[i]->A.GetAngle().GetRadians();
        v = V::Store(V::Read(v) - turn);
        v = V::Store(NAngle::TWO_PI - V::Read(v));
        a[i] = v;
    }
    // Mirroring turns the direction of rotation round, so the list is reversed to run the same way
    // as before.
    std::reverse(a.begin(), a.end());
    // Turned back by the axis, each angle brought into one turn.
    const double back = axis.GetRadians();
    for (double& v : a) {
        v = V::Store(V::Read(v) - back);
        NAngle wrapped(v, NAngle::RADIANS);
        wrapped.Normalize();
        v = wrapped.GetRadians();
    }
    // Put in positive rotation, starting at the smallest angle.
    int positive = 0;
    // Starting from the last point counts the closing step from the end of the list to its start
    // along with the others.
    double previous = V::Read(a.back());
    for (double v : a) {
        double delta = V::Read(v) - previous;
        // A step across the zero angle is brought to the short way round: from 350 to 10 degrees
        // the raw difference of -340 becomes 20.
        if (delta > NAngle::PI)
            delta -= NAngle::TWO_PI;
        else if (delta < -NAngle::PI)
            delta += NAngle::TWO_PI;
        previous = V::Read(v);
        if (delta >= 0.0)
            ++positive;
    }
    // The half is an integer division and a zero step counts as positive: five points are reversed
    // only when fewer than two steps are positive.
    if (positive < static_cast<int>(n) / 2)
        std::reverse(a.begin(), a.end());
    size_t first = 0;
    // The strict comparison keeps the earliest of several points that share the smallest angle as
    // the start of the list.
    for (size_t i = 1; i < n; ++i)
        if (V::Read(a[i]) < V::Read(a[first]))
            first = i;
    std::rotate(a.begin(), a.begin() + static_cast<long>(first), a.end());
    for (double& v : a) {
        v = NAngle(V::Read(v), NAngle::RADIANS).GetDegrees();
        if (v < 0.0)
            v += 360.0;
    }
    return a;
}
} // namespace

// Compares the directions from each point to its two neighbours after folding negative ones by
// half a turn. On a straight run the directions are opposite, so folding makes them agree: 2.0 and
// -1.14 radians become 2.0 and 2.0. A difference above 1 radian, about 57 degrees, reports the
// point's index.
std::vector<int> NShape::GetRoughPoints()
{
    Lock lock(mLock);
    std::vector<int> out;
    const int n = GetNumPoints();
    for (int i = 0; i < n; ++i) {
        const NShapePoint& p = *mPoints[static_cast<size_t>(i)];
        const NShapePoint& pp = *mPoints[static_cast<size_t>((n + i - 1) % n)];
        const NShapePoint& pn = *mPoints[static_cast<size_t>((i + 1) % n)];
        double a1 = std::atan2(pp.Y.GetValue() - p.Y.GetValue(), pp.X.GetValue() - p.X.GetValue());
        double a2 = std::atan2(pn.Y.GetValue() - p.Y.GetValue(), pn.X.GetValue() - p.X.GetValue());
        if (a1 < 0.0)
            a1 += NAngle::PI;
        if (a2 < 0.0)
            a2 += NAngle::PI;
        if (std::fabs(a1 - a2) > 1.0)
            out.push_back(i);
    }
    return out;
}

// A switch-back is a point whose angle is lower than that of the point before it. Angles of 40 and
// then 38 give the window 33 to 43. The closing step from last to first is not tested, so the list
// is expected to start at its smallest angle; otherwise the passage through 360 counts as a fall
// too. Windows that overlap are returned separately.
std::vector<std::pair<NAngle, NAngle>> NShape::GetSwitchBackBounds() const
{
    Lock lock(mLock);
    std::vector<std::pair<NAngle, NAngle>> out;
    for (int j = 1; j < GetNumPoints(); ++j) {
        const double prev = PositiveDegrees(*mPoints[static_cast<size_t>(j - 1)]);
        const double cur = PositiveDegrees(*mPoints[static_cast<size_t>(j)]);
        if (prev > cur)
            out.emplace_back(Degrees(cur - 5.0), Degrees(cur + 5.0));
    }
    return out;
}

// Finds the stretches where the radius changes by more than 0.05 from one point to the next,
// whether it rises or falls. The bounds are angles of the outline mirrored about 90 degrees, not
// of this one. The margins before and after are in degrees.
std::vector<std::pair<NAngle, NAngle>> NShape::GetRadiusDecreaseSlowdownBounds(int before, int after) const
{
    Lock lock(mLock);
    std::vector<std::pair<NAngle, NAngle>> out;
    const int n = GetNumPoints();
    if (n == 0)
        return out;
    // FlipPoints changes the points it works on, so it runs on a private copy and this outline
    // stays as it is.
    NShape copy(*this);
    copy.FlipPoints(Degrees(90.0));
    std::vector<std::pair<double, double>> regions;
    auto angle = [&copy](int j) { return PositiveDegrees(*copy.mPoints[static_cast<size_t>(j)]); };
    auto radius = [&copy](int j) { return copy.mPoints[static_cast<size_t>(j)]->R.GetValue(); };
    bool inside = false;
    int start = 0;
    for (int j = 1; j < copy.GetNumPoints(); ++j) {
        // A step of exactly 0.05 neither opens nor closes a region. Radii 30, 30, 30.2, 30.4, 30.4
        // give one region, from the third point to the fourth.
        const double step = std::fabs(radius(j) - radius(j - 1));
        if (!inside && step > 0.05) {
            inside = true;
            start = j;
        } else if (inside && step < 0.05) {
            regions.emplace_back(angle(start), angle(j - 1));
            inside = false;
        }
    }
    // A region still open at the end of the list is closed at the first point, so its end angle
    // can be smaller than its start.
    if (inside)
        regions.emplace_back(angle(start), angle(0));
    // Only widened regions are merged. With margins of 5 and 5, 40 to 50 and 58 to 70 become 35 to
    // 55 and 53 to 75, which join as 35 to 75. Widened bounds are not wrapped and may fall below 0
    // or exceed 360.
    if (before != 0 || after != 0) {
        for (auto& r : regions) {
            r.first -= before;
            r.second += after;
        }
        for (size_t l = 0; l < regions.size(); ++l) {
            size_t m = l + 1;
            while (m < regions.size()) {
                if (regions[m].first < regions[l].second) {
                    regions[l].second = regions[m].second;
                    // After the erase the next region sits at index m, so m is not advanced and
                    // that region is tested against the enlarged one.
                    regions.erase(regions.begin() + static_cast<long>(m));
                } else {
                    ++m;
                }
            }
        }
    }
    for (const auto& r : regions) {
        std::cout << "Slowdown regions (+ " << before << " , " << after << " ) = \33[33m [ " << r.first << " to "
                  << r.second << " ] \33[0m" << std::endl;
        out.emplace_back(Degrees(r.first), Degrees(r.second));
    }
    return out;
}

// Rates each point by how closely it follows its predecessor in angle: 0 at or above the mean
// step, rising to 1 at the smallest. Steps of 60, 80, 100 and 120 degrees have a mean of 90 and
// give 1, 0.33, 0 and 0.
std::vector<std::pair<NAngle, double>> NShape::GetSpeedRatioForEffectivePointDelta()
{
    Lock lock(mLock);
    std::vector<std::pair<NAngle, double>> out;
    const int n = GetNumPoints();
    if (n == 0)
        return out;
    // The point angles of the outline mirrored about the 90 degree axis, in
    // the mirrored outline's order; read as plain numbers rather than by
    // mirroring a copy of the whole outline. The mirroring still reports
    // itself on standard output, as mirroring an outline does.
    std::cout << "Flip Shape Points " << std::endl;
    const std::vector<double> angle = MirroredPointDegrees(mPoints, Degrees(90.0));
    const int m = n;
    std::vector<double> d(static_cast<size_t>(m));
    double sum = 0.0;
    double maximum = 0.0;
    double minimum = 3.4028234663852886e38;
    for (int j = 0; j < m; ++j) {
        double step = angle[static_cast<size_t>(j)] - angle[static_cast<size_t>((j + m - 1) % m)];
        // The step across the zero angle is shortened here: from 355 to 5 the difference of -350
        // becomes 10.
        if (std::fabs(step) > 180.0)
            step += step < 0.0 ? 360.0 : -360.0;
        d[static_cast<size_t>(j)] = step;
        sum += std::fabs(step);
        maximum = std::max(maximum, step);
        minimum = std::min(minimum, step);
    }
    const double mean = sum / m;
    const double spread = maximum - minimum;
    std::vector<double> ratio(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) {
        const double step = d[static_cast<size_t>(k)];
        double r = 0.0;
        // Nearly equal steps, with a spread below 0.01 degrees, all rate 0; the second test keeps
        // the division below from dividing by zero.
        if (!(step > mean || spread < 0.01) && mean - minimum != 0.0)
            r = (mean - std::fabs(step)) / (mean - minimum);
        out.emplace_back(Degrees(angle[static_cast<size_t>(k)]), r);
    }
    // Thins runs of zero ratios to their two ends, so 0, 0, 0, 0, 1 becomes 0, 0, 1. The index
    // stays put after an erase to test the point that moved up. The size check comes first because
    // size() - 1 is unsigned and the list shrinks.
    size_t i = 1;
    while (out.size() >= 3 && i < out.size() - 1) {
        if (out[i - 1].second == 0.0 && out[i].second == 0.0 && out[i + 1].second == 0.0)
            out.erase(out.begin() + static_cast<long>(i));
        else
            ++i;
    }
    return out;
}

// Marks a point as a corner when one of three tests holds: both turns of the normal next to it
// exceed angleLimit (degrees), the normal turns by more than 45 degrees from the previous point to
// the next, or the circle through the three points is smaller than radiusLimit. A radiusLimit of 0
// switches the last test off. Existing corner marks are not cleared, and the count includes points
// that already had one.
int NShape::DetectCorners(double angleLimit, double radiusLimit)
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    if (n == 0)
        return 0;
    const double limit = angleLimit * NAngle::PI / 180.0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int prev = (n + i - 1) % n;
        const int next = (i + 1) % n;
        // The casts select the GetNormal overload that takes a position; a plain int would call a
        // different one.
        const double np = GetNormal(static_cast<double>(prev)).GetRadians();
        const double ni = GetNormal(static_cast<double>(i)).GetRadians();
        const double nn = GetNormal(static_cast<double>(next)).GetRadians();
        const bool sharp = NAngle::AngleDelta(np, ni) > limit && NAngle::AngleDelta(ni, nn) > limit;
        const bool wide = NAngle::AngleDelta(np, nn) > NAngle::PI / 4.0;
        bool tight = false;
        if (radiusLimit != 0.0) {
            const NShapePoint& a = *mPoints[static_cast<size_t>(i)];
            const NShapePoint& b = *mPoints[static_cast<size_t>(next)];
            const NShapePoint& c = *mPoints[static_cast<size_t>(prev)];
            const double cross = (b.X.GetValue() - a.X.GetValue()) * (c.Y.GetValue() - a.Y.GetValue()) -
                                 (b.Y.GetValue() - a.Y.GetValue()) * (c.X.GetValue() - a.X.GetValue());
            // Three points on a line lie on no circle: a straight run is not tight.
            if (cross != 0.0) {
                const NCircle circle(a.X.GetValue(), a.Y.GetValue(), b.X.GetValue(), b.Y.GetValue(), c.X.GetValue(),
                                     c.Y.GetValue());
                tight = circle.GetRadius() < radiusLimit;
            }
        }
        if (sharp || wide || tight) {
            mPoints[static_cast<size_t>(i)]->SetCorner(true);
            ++count;
        }
    }
    return count;
}

// Puts one interpolated point on each side of every corner and marks both as corners.
void NShape::InterpolatePointsNearCorners(int)
{
    Lock lock(mLock);
    int c = 0;
    while (c < GetNumPoints()) {
        const int n = GetNumPoints();
        // The list owns its points through pointers, so corner, next and prev stay valid while the
        // insertions shift the indices.
        NShapePoint* corner = mPoints[static_cast<size_t>(c)].get();
        if (!corner->IsACorner()) {
            ++c;
            continue;
        }
        NShapePoint* next = mPoints[static_cast<size_t>((c + 1) % n)].get();
        NShapePoint* prev = mPoints[static_cast<size_t>(c == 0 ? n - 1 : c - 1)].get();
        // The point after the corner goes in first, which leaves the corner at c. The second
        // insertion then moves it to c + 1, between its new neighbours.
        InterpolateAngular(static_cast<unsigned>(c + 1), *corner, *next, 1);
        mPoints[static_cast<size_t>(c + 1)]->SetCorner(true);
        InterpolateAngular(static_cast<unsigned>(c), *prev, *corner, 1);
        mPoints[static_cast<size_t>(c)]->SetCorner(true);
        // Steps over the corner and both new points; they carry the corner mark and would
        // otherwise be given neighbours of their own, without end.
        c += 3;
    }
}

// Appends to first the angle between the directions to the two points before this one, and to
// second the same for the two after. Both are near 0 on a straight run. The outline must not be
// empty.
void NShape::AnalyzeShapePoint(int i, std::vector<double>& first, std::vector<double>& second) const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    const NShapePoint& p = *mPoints[static_cast<size_t>(i)];
    auto dir = [&](int k) {
        // The remainder of a negative index is negative, hence the added n: for i = 0, k = -2 and
        // n = 100 the result is 98.
        const NShapePoint& q = *mPoints[static_cast<size_t>(((i + k) % n + n) % n)];
        return NAngle::ComputeAngle(q.X.GetValue() - p.X.GetValue(), q.Y.GetValue() - p.Y.GetValue());
    };
    first.push_back(NAngle::AngleDelta(dir(-2), dir(-1)));
    second.push_back(NAngle::AngleDelta(dir(1), dir(2)));
}

double NShape::AnalyzeShape() const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    if (n <= 99)
        return 0.0;
    std::vector<double> first, second;
    for (int i = 0; i < n; ++i)
        AnalyzeShapePoint(i, first, second);
    double m1 = 0.0, m2 = 0.0;
    for (double v : first)
        m1 += v;
    for (double v : second)
        m2 += v;
    m1 /= static_cast<double>(first.size());
    m2 /= static_cast<double>(second.size());
    return ((m1 + m2) / 2.0) / 0.33 * 100.0;
}

} // namespace NJob
