// Plane geometry of a phase's paths: look-ups at a polar angle, angle
// arithmetic, the offset along the normals with rounded joins, and the radius
// smoothing passes.

#include "toolpath/phase/NCyclePhase.h"

#include "nutils/geometry/NAngle.h"
#include "nutils/geometry/NInterpolate.h"
#include "toolpath/point/NPathMath.h"

#include <cmath>
#include <cstdint>

namespace {

using NPathMath::kPi;
using NPathMath::kTwoPi;
// Joins are rounded in steps of one degree.
constexpr double kArcStep = 0.017453292519943295;
// A join is made where the directions to the neighbours open wider than 200
// degrees on an outward offset, or narrower than 160 on an inward one.
constexpr double kWideGap = 3.490658503988659;
constexpr double kNarrowGap = 2.792526803190927;
// Neighbours this close in X (or in Y) form a straight stretch.
constexpr double kStraightTolerance = 0.001;

// In C++ the remainder of a negative index is negative, so the size is added back: with n = 10,
// index -1 becomes 9 and 11 becomes 1. n must not be zero.
size_t Wrap(int64_t index, size_t n)
{
    const int64_t size = static_cast<int64_t>(n);
    int64_t wrapped = index % size;
    if (wrapped < 0)
        wrapped += size;
    return static_cast<size_t>(wrapped);
}

bool Within(double a, double b, double c)
{
    // The outer two are compared as well because small steps add up: 0, 0.0008 and 0.0016 pass
    // both neighbour checks, but the ends are 0.0016 apart and fail.
    return std::fabs(a - b) <= kStraightTolerance && std::fabs(b - c) <= kStraightTolerance &&
           std::fabs(a - c) <= kStraightTolerance;
}

// Three neighbours on a vertical or horizontal line.
bool Straight(const NPoint& p, const NPoint& i, const NPoint& q)
{
    return Within(p.GetX(), i.GetX(), q.GetX()) || Within(p.GetY(), i.GetY(), q.GetY());
}

bool AtOrigin(const NPoint& p)
{
    return p.GetX() == 0.0 && p.GetY() == 0.0;
}

// Sets the point again at a radius along its own angle.
void SetRadius(NPoint& point, double radius, const NPoint& original)
{
    // The smoothing passes hand in the untouched copy of the same point as original, so a point
    // moves only along its own ray.
    point.SetRA(radius, original.GetAngle());
}

// The search of the closed-path look-ups: the first segment, from the start
// index on, that holds the angle. Segment s runs from point s mod n to (s + 1) mod n.
template <typename Angle, typename Value>
double Search(const std::vector<NPoint>& points, double angle, unsigned* startIndex, Angle angleOf, Value valueOf,
              size_t* found)
{
    const size_t n = points.size();
    if (n == 0)
        return NCyclePhase::NOT_FOUND;
    size_t first = 0;
    size_t last = n;
    if (startIndex != nullptr && *startIndex != NCyclePhase::NO_START_INDEX) {
        first = *startIndex;
        // Going on to 2n gives a start anywhere in the path a full turn: with n = 5 and a start of
        // 3 the segments tried are 3, 4, 0, 1, 2 and then 3, 4, 0 again.
        last = 2 * n;
    }
    for (size_t s = first; s <= last; ++s) {
        const NPoint& p = points[s % n];
        const NPoint& q = points[(s + 1) % n];
        double value = 0.0;
        if (NCyclePhase::InterpolateEx(angle, value, angleOf(p), angleOf(q), valueOf(p), valueOf(q))) {
            // The next look-up with the same variable resumes at this segment; a NO_START_INDEX
            // passed in is replaced here too. After a miss the variable keeps its value.
            if (startIndex != nullptr)
                *startIndex = static_cast<unsigned>(s % n);
            if (found != nullptr)
                *found = s % n;
            return value;
        }
    }
    return NCyclePhase::NOT_FOUND;
}

// The base radius and base angle at the place of an angle on segment p-q.
void BaseAt(double angle, const NPoint& p, const NPoint& q, double& baseRadius, double& baseAngle)
{
    const double a0 = p.GetBaseA();
    const double a1 = q.GetBaseA();
    double advance = 0.0;
    // The callers have already found the angle on this segment, so the result is not checked. The
    // base angle advances in proportion to the path angle: a quarter of the way along a base delta
    // of 0.2 adds 0.05.
    NCyclePhase::InterpolateEx(angle, advance, p.GetAngle(), q.GetAngle(), 0.0, NCyclePhase::AngleDelta(a0, a1));
    baseAngle = a0 + advance;
    baseRadius = NUtils::NInterpolate::Interpolate(baseAngle, a0, a1, p.GetBaseR(), q.GetBaseR());
}

double AngleOf(const NPoint& p)
{
    return p.GetAngle();
}
double RadiusOf(const NPoint& p)
{
    return p.GetRadius();
}

} // namespace

// Decides whether x lies between a and b by distances alone: it does when it is no farther from
// either end than the ends are from each other. Both ends count as inside, so a point shared by
// two segments is found on either. value is written only when the answer is true.
bool NCyclePhase::InterpolateEx(double x, double& value, double a, double b, double valueA, double valueB)
{
    const double d0 = AngleDelta(x, a);
    const double d = AngleDelta(a, b);
    const double d1 = AngleDelta(x, b);
    if (d >= d0 && d >= d1) {
        // Deltas d0 = 5 and d = 10 with values 40 and 44 give 42. Ends that practically coincide
        // take valueA, which avoids dividing by a delta near zero.
        value = d < 1e-6 ? valueA : valueA + d0 * (valueB - valueA) / d;
        return true;
    }
    return false;
}

double NCyclePhase::Interpolate(const std::vector<NPoint>& points, double angle, unsigned* startIndex)
{
    return Search(points, angle, startIndex, AngleOf, RadiusOf, nullptr);
}

double NCyclePhase::InterpolateBase(const std::vector<NPoint>& points, double baseAngle, unsigned* startIndex)
{
    // The same search runs over the base points, so the angle has to be a base angle and the start
    // index refers to a segment found by base angle.
    return Search(
        points, baseAngle, startIndex, [](const NPoint& p) { return p.GetBaseA(); },
        [](const NPoint& p) { return p.GetBaseR(); }, nullptr);
}

double NCyclePhase::Interpolate(const std::vector<NPoint>& points, double angle, unsigned* startIndex,
                                double& baseRadius, double& baseAngle)
{
    size_t segment = 0;
    const double radius = Search(points, angle, startIndex, AngleOf, RadiusOf, &segment);
    // When no segment holds the angle, baseRadius and baseAngle are left as the caller set them.
    if (radius != NOT_FOUND) {
        const size_t n = points.size();
        BaseAt(angle, points[segment], points[(segment + 1) % n], baseRadius, baseAngle);
    }
    return radius;
}

double NCyclePhase::InterpolateMaxR(const std::vector<NPoint>& points, double angle, double* baseRadius,
                                    double* baseAngle) const
{
    // Unlike the searches that stop at the first hit, this one visits the whole path and keeps the
    // largest radius, which matters where a ray crosses the path more than once. Zero, not
    // NOT_FOUND, means that nothing was hit.
    double result = 0.0;
    const size_t n = points.size();
    if (n == 0)
        return result;
    for (size_t s = 0; s <= n; ++s) {
        // A segmented shelf is an open path: its closing segment is no edge.
        if (mPhaseType == PHASE_SEGMENTED_SHELVING && s + 1 >= n)
            continue;
        const NPoint& p = points[s % n];
        const NPoint& q = points[(s + 1) % n];
        double radius = 0.0;
        if (InterpolateEx(angle, radius, p.GetAngle(), q.GetAngle(), p.GetRadius(), q.GetRadius()) &&
            radius > result) {
            result = radius;
            // Both pointers are needed to get either value. They are rewritten at each larger hit,
            // so they end up describing the segment that won.
            if (baseRadius != nullptr && baseAngle != nullptr)
                BaseAt(angle, p, q, *baseRadius, *baseAngle);
        }
    }
    return result;
}

double NCyclePhase::Interpolate(const NJob::NShape* shape, double angle)
{
    if (shape == nullptr)
        return NOT_FOUND;
    const int count = shape->GetNumPoints();
    for (int i = 0; i < count; ++i) {
        const NJob::NShapePoint& p = shape->GetOrigPoint(i);
        // The modulo joins the last point to the first, so the shape is searched as a closed
        // outline.
        const NJob::NShapePoint& q = shape->GetOrigPoint((i + 1) % count);
        double radius = 0.0;
        if (InterpolateEx(angle, radius, p.A.GetRadians(), q.A.GetRadians(), p.R.GetValue(), q.R.GetValue()))
            return radius;
    }
    return NOT_FOUND;
}

double NCyclePhase::AngleDelta(double a, double b)
{
    return NUtils::NAngle::AngleDelta(a, b);
}

void NCyclePhase::AngleDeltaEx(double a, double b, double& sum)
{
    double d = AngleDelta(a, b);
    if (a > b && a - b < kPi)
        d = -d;
    // Adds to sum rather than setting it, so the caller provides the starting value and can total
    // a turn over many points. Going from 0.5 to 0.3 subtracts the delta, from 0.3 to 0.5 adds it.
    sum += d;
}

double NCyclePhase::ComputeAngle(double dx, double dy)
{
    return NUtils::NAngle::ComputeAngle(dx, dy);
}

void NCyclePhase::FillCornerPoints(CornerStruct& corner, double distance) const
{
    corner.mArcBefore.clear();
    corner.mArcAfter.clear();
    // n is half the span in degrees, rounded: a span of 30 degrees gives n = 15, steps of exactly
    // one degree and 14 points on each side. A span below one degree gives no points.
    const int n = static_cast<int>(std::floor(0.5 + std::fabs(corner.mSpan / kArcStep) * 0.5));
    if (n <= 0) {
        corner.mFillCount = 0;
        return;
    }
    // The step keeps the sign of the span, so on an inward offset, where the span is negative, the
    // arc runs backwards.
    const double step = corner.mSpan / (2.0 * n);
    corner.mFillCount = 2 * (n - 1);
    const double cx = corner.mCornerPoint.GetX();
    const double cy = corner.mCornerPoint.GetY();
    const double a0 = corner.mStartAngle;
    const double a1 = corner.mStartAngle + corner.mSpan;
    auto arcPoint = [&](double angle) {
        NPoint point;
        point.SetXY(cx + distance * std::cos(angle), cy + distance * std::sin(angle));
        // The whole arc shares the corner as its base point, since it is swung around that single
        // input point.
        point.SetBaseXY(cx, cy);
        point.SetIndex(corner.mIndex);
        point.ClearCollateralDamageCount();
        return point;
    };
    // The arc's two ends and its middle are left out; the middle is the corner's offset point. For
    // 30 degrees the first list holds 1 to 14 degrees from the start, the second 16 to 29.
    for (int k = 1; k <= n - 1; ++k) {
        corner.mArcBefore.push_back(arcPoint(a0 + k * step));
        corner.mArcAfter.push_back(arcPoint(a1 - (n - k) * step));
    }
}

void NCyclePhase::AdjustPathAlongNormal(const std::vector<NPoint>& input, std::vector<NPoint>& output,
                                        double distance, bool open)
{
    mCorners.clear();
    // Cleared before the input is read, so input and output must be different vectors. mCorners
    // likewise describes the latest call only.
    output.clear();
    const size_t n = input.size();
    if (n == 0)
        return;
    // The ends of an open path lack a neighbour on one side and are dropped, so the output is two
    // points shorter than the input.
    const int64_t first = open ? 1 : 0;
    const int64_t end = open ? static_cast<int64_t>(n) - 1 : static_cast<int64_t>(n);
    for (int64_t i = first; i < end; ++i) {
        const NPoint& p = input[Wrap(i, n)];
        const NPoint& pp = input[Wrap(i - 1, n)];
        const NPoint& pn = input[Wrap(i + 1, n)];
        const NPoint& ppp = input[Wrap(i - 2, n)];
        const NPoint& pnn = input[Wrap(i + 2, n)];

        const double aPrev = ComputeAngle(pp.GetX() - p.GetX(), pp.GetY() - p.GetY());
        const double aNext = ComputeAngle(pn.GetX() - p.GetX(), pn.GetY() - p.GetY());
        const bool ascending = aNext > aPrev;
        double gap = 0.0;
        double bisector = 0.0;
        // gap is the turn from the direction of the previous point to that of the next. When it
        // passes through zero it is put together from two parts: 300 and 100 degrees give a gap of
        // 160 and a bisector of 20. Equal directions count as a full turn.
        if (ascending) {
            gap = aNext - aPrev;
            bisector = aPrev + gap / 2.0;
        } else {
            bisector = (aPrev + aNext) / 2.0 - kPi;
            gap = kTwoPi - aPrev + aNext;
        }
        const double qx = p.GetX() + distance * std::cos(bisector);
        const double qy = p.GetY() + distance * std::sin(bisector);

        const double aPrev2 = ComputeAngle(ppp.GetX() - pp.GetX(), ppp.GetY() - pp.GetY());
        const double aNext2 = ComputeAngle(pnn.GetX() - pn.GetX(), pnn.GetY() - pn.GetY());
        const double gap2 = ascending ? aNext2 - aPrev2 : kTwoPi - aPrev2 + aNext2;

        // The opening one point further out must differ from a straight line too: with outer
        // directions of 270 and 90 degrees in the descending case gap2 is 180, and no join is made
        // however wide gap is.
        const bool corner = ((gap > kWideGap && distance > 0.0) || (gap < kNarrowGap && distance < 0.0)) &&
                            (gap2 > kWideGap || gap2 < kNarrowGap);
        if (corner) {
            CornerStruct record;
            record.mIndex = static_cast<int32_t>(i - first);
            record.mCornerPoint.SetXY(p.GetX(), p.GetY());
            record.mOffsetPoint.SetXY(qx, qy);
            // The arc lies evenly about the bisector. A gap of 270 degrees gives a span of 90,
            // from 45 before the bisector to 45 after it; a gap of 90 gives -90, starting 45 after
            // it.
            record.mSpan = gap - kPi;
            record.mStartAngle = bisector - (gap - kPi) / 2.0;
            FillCornerPoints(record, distance);
            mCorners.push_back(std::move(record));
        }

        // A corner still yields exactly one output point, so its index equals its position in the
        // output; the arc points stay in mCorners. The corner flag is carried over because the
        // smoothing passes skip flagged points.
        NPoint out;
        out.SetXY(qx, qy);
        out.SetBaseXY(p.GetX(), p.GetY());
        out.SetIndex(static_cast<int32_t>(i - first));
        out.ClearCollateralDamageCount();
        if (p.IsACorner())
            out.SetCorner();
        output.push_back(out);
    }
}

void NCyclePhase::Smooth(std::vector<NPoint>& points, bool open) const
{
    const size_t n = points.size();
    if (n < 3)
        return;
    // Averages are taken from the copy, so a point already smoothed does not influence the next
    // one.
    const std::vector<NPoint> copy = points;
    const size_t first = open ? 1 : 0;
    const size_t last = open ? n - 2 : n - 1;
    for (size_t i = first; i <= last; ++i) {
        const NPoint& c = copy[i];
        if (c.IsACorner())
            continue;
        const NPoint& p = copy[(i + n - 1) % n];
        const NPoint& q = copy[(i + 1) % n];
        // Averaging radii along a straight edge would bend it, since the radius varies along the
        // edge while X or Y does not.
        if (AtOrigin(p) || AtOrigin(q) || Straight(p, c, q))
            SetRadius(points[i], c.GetRadius(), c);
        else
            SetRadius(points[i], (p.GetRadius() + 2.0 * c.GetRadius() + q.GetRadius()) / 4.0, c);
    }
}

void NCyclePhase::Smooth(std::vector<double>& values, int direction)
{
    const size_t n = values.size();
    if (n < 3)
        return;
    const std::vector<double> copy = values;
    for (size_t i = 1; i + 1 < n; ++i) {
        const double average = (copy[i - 1] + 2.0 * copy[i] + copy[i + 1]) / 4.0;
        // A positive direction only raises values and a negative one only lowers them: 10, 14, 10
        // averages to 12, so the middle drops to 12 for 0 or -1 but stays 14 for 1.
        if (direction == 0 || (direction > 0 && values[i] < average) || (direction < 0 && values[i] > average))
            values[i] = average;
    }
}

void NCyclePhase::SmoothToolPath(std::vector<NPoint>& points, bool) const
{
    // Savitzky-Golay weights over nine points; they add up to 231, the divisor below, so a
    // constant radius is unchanged.
    static constexpr double kWeights[9] = {-21, 14, 39, 54, 59, 54, 39, 14, -21};
    const size_t n = points.size();
    if (n < 9)
        return;
    const std::vector<NPoint> copy = points;
    // The first and last four points lack a full window and keep their radius, whether the path is
    // closed or not.
    for (size_t i = 4; i + 4 < n; ++i) {
        const NPoint& c = copy[i];
        if (Straight(copy[i - 1], c, copy[i + 1]) || c.IsACorner())
            continue;
        double sum = 0.0;
        for (int k = -4; k <= 4; ++k)
            sum += kWeights[k + 4] * copy[Wrap(static_cast<int64_t>(i) + k, n)].GetRadius();
        SetRadius(points[i], sum / 231.0, c);
    }
}

// Treats the outline as closed and, unlike Smooth, averages straight stretches as well; only
// flagged corners keep their radius.
void NCyclePhase::SmoothShape(std::vector<NPoint>& points)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    const std::vector<NPoint> copy = points;
    for (size_t i = 0; i < n; ++i) {
        const NPoint& c = copy[i];
        if (c.IsACorner())
            continue;
        const double radius =
            (copy[(i + n - 1) % n].GetRadius() + 2.0 * c.GetRadius() + copy[(i + 1) % n].GetRadius()) / 4.0;
        SetRadius(points[i], radius, c);
    }
}
