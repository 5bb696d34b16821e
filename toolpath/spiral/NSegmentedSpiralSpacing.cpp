// The angular look-ups of the segmented spiral, the offset of a point
// towards the start shape, and the re-spacing of an advanced-roughing path so
// that consecutive points are one time step apart at the programmed speed.

#include "toolpath/spiral/NSegmentedSpiral.h"

#include "edgeprofile/NLensProfile.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "nutils/geometry/NInterpolate.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>

namespace {
using NPathMath::kTwoPi;

double PlaneDistance(double ax, double ay, double bx, double by)
{
    return std::hypot(ax - bx, ay - by);
}
} // namespace

bool NSegmentedSpiral::InterpolateEx(double x, double& value, double a, double b, double valueA, double valueB)
{
    return NUtils::NInterpolate::InterpolateEx(x, value, a, b, valueA, valueB);
}

double NSegmentedSpiral::Interpolate(const std::vector<NPoint5D>& points, const NAngle& angle, double& baseRadius,
                                     double& baseAngle, uint32_t& index) const
{
    const size_t n = points.size();
    double result = NOT_FOUND;
    const double x = angle.GetRadians();
    // The walk below starts at the first segment that can hold the angle
    // (the first candidate that does) and then goes on as before.
    size_t from = 0;
    if (const NSpiralAngleIndex* buckets = n > 0 ? AngleIndexFor(points) : nullptr) {
        const long s = FirstHit(buckets->Candidates(x), 0, [&](size_t k) {
            const NPoint5D& p = points[k];
            const NPoint5D& q = points[(k + 1) % n];
            double r = 0.0;
            return InterpolateEx(x, r, p.GetAngle().GetRadians(), q.GetAngle().GetRadians(), p.GetRadius(),
                                 q.GetRadius());
        });
        if (s < 0)
            return result;
        from = static_cast<size_t>(s);
    }
    for (size_t i = from; n > 0 && i <= n; ++i) {
        const NPoint5D& p = points[i % n];
        const NPoint5D& q = points[(i + 1) % n];
        const double a = p.GetAngle().GetRadians();
        const double b = q.GetAngle().GetRadians();
        if (!InterpolateEx(x, result, a, b, p.GetRadius(), q.GetRadius()))
            continue;
        const double pa = p.GetBaseAngle().GetRadians();
        const double qa = q.GetBaseAngle().GetRadians();
        double along = 0.0;
        InterpolateEx(x, along, a, b, 0.0, NAngle::AngleDelta(pa, qa));
        baseAngle = pa + along;
        // A base angle outside the segment's base angles keeps the base
        // radius of the segment's first point.
        baseRadius = p.GetBaseRadius();
        InterpolateEx(baseAngle, baseRadius, pa, qa, p.GetBaseRadius(), q.GetBaseRadius());
        index = static_cast<uint32_t>(i % n);
        break;
    }
    return result;
}

double NSegmentedSpiral::Interpolate(const std::vector<NPoint5D>& points, const NAngle& angle) const
{
    double baseRadius = 0.0;
    double baseAngle = 0.0;
    uint32_t index = 0;
    return Interpolate(points, angle, baseRadius, baseAngle, index);
}

double NSegmentedSpiral::InterpolateBase(const std::vector<NPoint5D>& points, const NAngle& angle,
                                         uint32_t* startIndex) const
{
    const size_t n = points.size();
    double result = NOT_FOUND;
    if (n == 0)
        return result;
    size_t first = 0;
    size_t last = n;
    if (startIndex != nullptr && *startIndex != NO_START_INDEX) {
        first = *startIndex;
        last = 2 * n;
    }
    const double x = angle.GetRadians();
    // Segments are found by the cutting angles, so are their buckets.
    if (const NSpiralAngleIndex* buckets = first < n ? AngleIndexFor(points) : nullptr) {
        const long s = FirstHit(buckets->Candidates(x), first, [&](size_t k) {
            const NPoint5D& p = points[k];
            const NPoint5D& q = points[(k + 1) % n];
            return InterpolateEx(x, result, p.GetAngle().GetRadians(), q.GetAngle().GetRadians(),
                                 p.GetBaseRadius(), q.GetBaseRadius());
        });
        if (s >= 0 && startIndex != nullptr)
            *startIndex = static_cast<uint32_t>(s);
        return result;
    }
    for (size_t i = first; i <= last; ++i) {
        const NPoint5D& p = points[i % n];
        const NPoint5D& q = points[(i + 1) % n];
        if (InterpolateEx(x, result, p.GetAngle().GetRadians(), q.GetAngle().GetRadians(), p.GetBaseRadius(),
                          q.GetBaseRadius())) {
            if (startIndex != nullptr)
                *startIndex = static_cast<uint32_t>(i % n);
            break;
        }
    }
    return result;
}

void NSegmentedSpiral::OffsetPoint(const std::vector<NPoint5D>& startShape, NPoint5D p, double fraction,
                                   NPoint5D& out) const
{
    const double rs = Interpolate(startShape, p.GetAngle());
    out = p;
    out.SetFinalXY(p.GetBaseX(), p.GetBaseY());
    // Without a start-shape segment on P's ray there is no stock to move
    // towards: the point stays where it is.
    if (rs == NOT_FOUND || !(rs > p.GetRadius()))
        return;
    const double a = p.GetAngle().GetRadians();
    const double dx = (std::cos(a) * rs - p.GetX()) * fraction;
    const double dy = (std::sin(a) * rs - p.GetY()) * fraction;
    out.SetBaseXY(p.GetBaseX() + dx, p.GetBaseY() + dy);
    // The move runs along P's ray: the point keeps its angle exactly, so the
    // backward passes find the final path again at the angles the forward
    // pass recorded.
    out.SetRA(p.GetRadius() + (rs - p.GetRadius()) * fraction, p.GetAngle());
}

// ---- Spacing by time

uint32_t NSegmentedSpiral::GetEndIndexForOneRotation(uint32_t start) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t n = points.size();
    size_t i = start;
    double sum = 0.0;
    while (sum < kTwoPi && i + 1 < n) {
        sum += NAngle::AngleDelta(points[i].GetAngle().GetRadians(), points[i + 1].GetAngle().GetRadians());
        ++i;
    }
    return static_cast<uint32_t>(i);
}

double NSegmentedSpiral::GetSpeedRatio(uint32_t start, uint32_t end) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    double tool = 0.0;
    double contact = 0.0;
    for (size_t k = start; k < end && k + 1 < points.size(); ++k) {
        tool += PlaneDistance(points[k].GetX(), points[k].GetY(), points[k + 1].GetX(), points[k + 1].GetY());
        contact += PlaneDistance(points[k].GetBaseX(), points[k].GetBaseY(), points[k + 1].GetBaseX(),
                                 points[k + 1].GetBaseY());
    }
    // Where the contact point stands still (the travel along the start
    // shape repeats one lens point) there is no ratio to keep.
    const double ratio = tool / contact;
    return std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0;
}

void NSegmentedSpiral::GetInterpolatedBaseXY(const NPoint5D& a, const NPoint5D& b, const NPoint5D& p, double& x,
                                             double& y)
{
    const double length = PlaneDistance(a.GetX(), a.GetY(), b.GetX(), b.GetY());
    const double along = PlaneDistance(a.GetX(), a.GetY(), p.GetX(), p.GetY());
    x = NSpiralToolPath::InterpolateValue(along, 0.0, length, a.GetBaseX(), b.GetBaseX());
    y = NSpiralToolPath::InterpolateValue(along, 0.0, length, a.GetBaseY(), b.GetBaseY());
}

void NSegmentedSpiral::GetInterpolatedFinalXY(const NPoint5D& a, const NPoint5D& b, const NPoint5D& p, double& x,
                                              double& y)
{
    const double length = PlaneDistance(a.GetX(), a.GetY(), b.GetX(), b.GetY());
    const double along = PlaneDistance(a.GetX(), a.GetY(), p.GetX(), p.GetY());
    x = NSpiralToolPath::InterpolateValue(along, 0.0, length, a.GetFinalX(), b.GetFinalX());
    y = NSpiralToolPath::InterpolateValue(along, 0.0, length, a.GetFinalY(), b.GetFinalY());
}

NPoint5D NSegmentedSpiral::GetNextPointHybridCircleDistance(uint32_t& index, const NPoint5D& previous,
                                                            double distance) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t n = points.size();
    NPoint5D result;
    bool placed = false;
    double running = 0.0;
    for (size_t k = index; k + 1 < n; ++k) {
        const NPoint5D& a = k == index ? previous : points[k];
        const NPoint5D& b = points[k + 1];
        const double l = PlaneDistance(a.GetX(), a.GetY(), b.GetX(), b.GetY());
        running += l;
        if (running < distance)
            continue;
        const double rho = l - (running - distance);
        running = 0.0;
        if (!(l > 0.0))
            continue;
        // The crossing of the circle of radius rho about A with the segment
        // towards B.
        const double u = rho / l;
        result.SetXY(a.GetX() + (b.GetX() - a.GetX()) * u, a.GetY() + (b.GetY() - a.GetY()) * u);
        double x = 0.0;
        double y = 0.0;
        GetInterpolatedBaseXY(a, b, result, x, y);
        result.SetBaseXY(x, y);
        GetInterpolatedFinalXY(a, b, result, x, y);
        result.SetFinalXY(x, y);
        result.SetShapeIndex(NSpiralToolPath::GetInterpolatedShapeIndex(a, b, result));
        result.SetZ(NSpiralToolPath::GetInterpolatedZValue(a, b, result));
        index = static_cast<uint32_t>(k);
        placed = true;
        break;
    }
    if (!placed)
        index = n == 0 ? 0 : static_cast<uint32_t>(n - 1);
    return result;
}

void NSegmentedSpiral::SpacePointsByTime()
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t n = points.size();
    if (n == 0)
        return;
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    const double t = profile ? static_cast<double>(profile->Options().Rimless.TimeBtwPoints.GetValue()) : 20.0;
    std::vector<NPoint5D> spaced;
    {
        const NPoint5D& p0 = points[0];
        NPoint5D first(p0.GetX(), p0.GetY(), p0.GetZ());
        first.SetBaseXY(p0.GetBaseX(), p0.GetBaseY());
        first.SetFinalXY(p0.GetFinalX(), p0.GetFinalY());
        first.SetShapeIndex(p0.GetShapeIndex());
        first.SetTilt(p0.GetTilt());
        spaced.push_back(first);
    }
    // The walk goes on from the last point placed, also when that point was
    // dropped, so a drop never makes it place the same point again.
    NPoint5D previous = spaced.back();
    uint32_t i = 0;
    uint32_t e = 0;
    do {
        e = GetEndIndexForOneRotation(i);
        const double ratio = GetSpeedRatio(i, e);
        while (i < e) {
            double v = points[i].GetFeedRate();
            if (v == 0.0)
                v = mParameters->GetFeedRate();
            const double distance = t * (v / 60.0) * ratio;
            // A step of 0 would place points without ever moving on.
            if (!std::isfinite(distance) || !(distance > 0.0))
                Fail("ERR_SEGMENTED_FEED_RATE");
            NPoint5D next = GetNextPointHybridCircleDistance(i, previous, distance);
            next.SetGrooveOffset(points[i].GetGrooveOffset());
            next.SetTilt(points[i].GetTilt());
            next.SetBackwardPath(points[i].IsBackwardPath());
            previous = next;
            if (next.GetRadius() != 0.0)
                spaced.push_back(next);
            if (spaced.size() > MAX_POINTS)
                Fail("ERR_SEGMENTED_TOO_LONG");
        }
    } while (e + 1 < n && i + 1 < n);

    // The backward flag of the point each spaced point was taken from is
    // kept; the rebuilt points have no feed rate of their own.
    std::vector<NPoint5D> rebuilt;
    rebuilt.reserve(spaced.size());
    for (const NPoint5D& s : spaced) {
        NPoint5D p(s.GetX(), s.GetY(), s.GetZ());
        p.SetBaseXY(s.GetBaseX(), s.GetBaseY());
        p.SetFinalXY(s.GetFinalX(), s.GetFinalY());
        p.SetShapeIndex(s.GetShapeIndex());
        p.SetGrooveOffset(s.GetGrooveOffset());
        p.SetTilt(s.GetTilt());
        p.SetBackwardPath(s.IsBackwardPath());
        rebuilt.push_back(p);
    }
    mListOfPoints->GetPoints() = std::move(rebuilt);
}
