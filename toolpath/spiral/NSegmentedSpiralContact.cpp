// The contact (lens) and final-edge points of the segmented spiral's own
// points, and the plain look-ups by angle that go with them.

#include "toolpath/spiral/NSegmentedSpiral.h"

#include "edgeprofile/NLensProfile.h"
#include "nutils/geometry/NInterpolate.h"
#include "nutils/geometry/NMath.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <optional>
#include <functional>

namespace {
using NPathMath::kPi;
// A contact point further than this (mm, in |X| or |Y|) from the last one is
// a jump of the bisector, not a move of the tool.
constexpr double kContactJump = 3.0;

// The value of the last segment that holds the angle, 0 when none does.
double LastBracket(const std::vector<NPoint5D>& points, double angle,
                   const std::function<double(const NPoint5D&)>& value)
{
    const size_t n = points.size();
    double result = 0.0;
    // The index runs to n inclusive and wraps, so the closing segment from the last point to the
    // first is tried and then the first segment once more. An angle exactly on the first point
    // therefore takes its value from the first segment, not from the closing one.
    for (size_t i = 0; n > 0 && i <= n; ++i) {
        const NPoint5D& p = points[i % n];
        const NPoint5D& q = points[(i + 1) % n];
        const double a = p.GetAngle().GetRadians();
        const double b = q.GetAngle().GetRadians();
        const double span = NAngle::AngleDelta(a, b);
        // The segment holds the angle when neither end is farther from it than the ends are from
        // each other. With ends at 10 and 12 degrees, 11 passes both tests, while 13 fails because
        // it is 3 degrees from the first end.
        if (NAngle::AngleDelta(angle, a) <= span && NAngle::AngleDelta(angle, b) <= span)
            result = NUtils::NInterpolate::Interpolate(angle, a, b, value(p), value(q));
    }
    return result;
}
} // namespace

// When no segment gives a radius above 0, baseRadius and baseAngle keep what the caller put in
// them, so the caller must test the result before using them.
double NSegmentedSpiral::InterpolateMaxR(const std::vector<NPoint5D>& points, double angle, double& baseRadius,
                                         double& baseAngle) const
{
    double best = 0.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const NPoint5D& p = points[i];
        const NPoint5D& q = points[i + 1];
        const double a = p.GetAngle().GetRadians();
        const double b = q.GetAngle().GetRadians();
        double r = 0.0;
        // The comparison is strict, so of two segments with the same radius the earlier one
        // supplies the base values.
        if (!InterpolateEx(angle, r, a, b, p.GetRadius(), q.GetRadius()) || !(r > best))
            continue;
        best = r;
        const double pa = p.GetBaseAngle().GetRadians();
        const double qa = q.GetBaseAngle().GetRadians();
        double along = 0.0;
        InterpolateEx(angle, along, a, b, 0.0, NAngle::AngleDelta(pa, qa));
        baseAngle = pa + along;
        // Preset to the segment's first point, because the result of the look-up between the two
        // base angles on the next line is not checked.
        baseRadius = p.GetBaseRadius();
        InterpolateEx(baseAngle, baseRadius, pa, qa, p.GetBaseRadius(), q.GetBaseRadius());
    }
    return best;
}

double NSegmentedSpiral::InterpolateX(const std::vector<NPoint5D>& points, double angle) const
{
    return LastBracket(points, angle, [](const NPoint5D& p) { return p.GetX(); });
}

double NSegmentedSpiral::InterpolateY(const std::vector<NPoint5D>& points, double angle) const
{
    return LastBracket(points, angle, [](const NPoint5D& p) { return p.GetY(); });
}

double NSegmentedSpiral::InterpolateBaseX(const std::vector<NPoint5D>& points, double angle) const
{
    return LastBracket(points, angle, [](const NPoint5D& p) { return p.GetBaseX(); });
}

double NSegmentedSpiral::InterpolateBaseY(const std::vector<NPoint5D>& points, double angle) const
{
    return LastBracket(points, angle, [](const NPoint5D& p) { return p.GetBaseY(); });
}

// ---- Contact points

void NSegmentedSpiral::FindAngles(int32_t index, const std::vector<NPoint5D>& points, double* bisector,
                                  double* opening)
{
    const int64_t n = static_cast<int64_t>(points.size());
    if (n == 0)
        return;
    // Wraps the index in both directions, so neighbours can be asked for across the ends: with 5
    // points, -1 becomes 4 and 5 becomes 0. An empty list has returned above with the outputs
    // untouched.
    const int64_t i = ((static_cast<int64_t>(index) % n) + n) % n;
    NSpiralToolPath::FindAngles(static_cast<unsigned>(i), points, bisector, opening);
}

void NSegmentedSpiral::FindAnglesNew(int32_t index, const std::vector<NPoint5D>& points, double* bisector,
                                     double* opening)
{
    const int64_t n = static_cast<int64_t>(points.size());
    if (n == 0)
        return;
    const int64_t i = ((static_cast<int64_t>(index) % n) + n) % n;
    if (!points[static_cast<size_t>(i)].IsBackwardPath()) {
        FindAngles(index, points, bisector, opening);
        return;
    }
    // The same bisector as for the path run forwards: the neighbours swap.
    const NPoint5D& m = points[static_cast<size_t>(i)];
    const NPoint5D& p = points[static_cast<size_t>((i + 1) % n)];
    const NPoint5D& q = points[static_cast<size_t>((i + n - 1) % n)];
    const double e = NUtils::NMath::Atan2(p.GetY() - m.GetY(), p.GetX() - m.GetX());
    const double g = NUtils::NMath::Atan2(q.GetY() - m.GetY(), q.GetX() - m.GetX());
    // The opening is measured counterclockwise from e to g, and b lies in its middle. With e = 0
    // and g = pi/2, b is pi/4 and the opening pi/2. With the two exchanged, b is -3pi/4 and the
    // opening 3pi/2, so swapping the neighbours turns the bisector round by half a turn.
    const double b = e < g ? e + (g - e) / 2.0 : (e + g) / 2.0 - kPi;
    const double o = e < g ? g - e : 2.0 * kPi - e + g;
    if (bisector != nullptr)
        *bisector = b;
    if (opening != nullptr)
        *opening = o;
}

void NSegmentedSpiral::FindToolContactPoint(int32_t index)
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    double bisector = 0.0;
    FindAngles(index, points, &bisector);
    NPoint5D& p = points.at(static_cast<size_t>(index));
    const double r = mParameters->GetBladeRadius();
    // The contact lies one blade radius from the tool centre, against the bisector: a centre at
    // (50, 0) with bisector 0 and radius 10 touches at (40, 0).
    p.SetBaseXY(p.GetX() - r * std::cos(bisector), p.GetY() - r * std::sin(bisector));
}

void NSegmentedSpiral::FindFinalShapeContactPoint(int32_t index)
{
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    if (profile == nullptr)
        return;
    NPoint5D& p = mListOfPoints->GetPoints().at(static_cast<size_t>(index));
    int type = 4; // rimless
    // The order of the tests matters: in the grooving phase a beveled lens still gets type 2.
    if (mParameters->GetPhaseType() == NSpiralParameters::GROOVING)
        type = 2;
    else if (mParameters->GetBeveledLens())
        type = 1;
    // The reference is looked up by shape index, not by angle, so the point must carry a valid one
    // by now; PassPoint copies it from the final path's segment.
    const NEdgeProfile::NLensProfileReference ref = profile->GetRefPoint(type, p.GetShapeIndex());
    p.SetFinalXY(ref.X.GetValue(), ref.Y.GetValue());
}

void NSegmentedSpiral::InterpolateContactPoint(int32_t index)
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    double bisector = 0.0;
    FindAnglesNew(index, points, &bisector);
    NPoint5D& p = points.at(static_cast<size_t>(index));
    const double r = mParameters->GetBladeRadius();
    const double cx = p.GetX() - r * std::cos(bisector);
    const double cy = p.GetY() - r * std::sin(bisector);
    double px = cx;
    double py = cy;
    // Up to index 2 the contact is compared with itself and so accepted. Later points read the
    // base of the point before, which is why the points must be handled in ascending order.
    if (index > 2) {
        px = points[static_cast<size_t>(index - 1)].GetBaseX();
        py = points[static_cast<size_t>(index - 1)].GetBaseY();
    }
    if (std::fabs(std::fabs(px) - std::fabs(cx)) > kContactJump ||
        std::fabs(std::fabs(py) - std::fabs(cy)) > kContactJump) {
        // On a jump the previous contact is repeated and gamma cleared. From (40, 5) to (44, 5)
        // the change of 4 exceeds 3, so (40, 5) stays, and it is also what the next point is
        // measured against.
        p.SetBaseXY(px, py);
        p.SetGamma(0.0);
    } else {
        p.SetBaseXY(cx, cy);
        p.SetGamma(bisector);
    }
}

void NSegmentedSpiral::InterpolateFinalShapePoint(int32_t index)
{
    NPoint5D& p = mListOfPoints->GetPoints().at(static_cast<size_t>(index));
    // Copies the base point, so InterpolateContactPoint must have run for this index first.
    p.SetFinalXY(p.GetBaseX(), p.GetBaseY());
}

void NSegmentedSpiral::FindContactPoints()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t n = points.size();
    if (n < 2)
        return;
    const bool rough = IsRegionMode();
    // The pass reads the final outline point by point and never changes it.
    std::optional<NEdgeProfile::NLensProfile::FixedOutlinesScope> fixedOutlines;
    if (NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile(); profile && rough)
        fixedOutlines.emplace(profile);
    // The first and last points are left out: the path is open, and FindAngles would wrap round
    // and take a neighbour from its other end.
    for (size_t i = 1; i + 1 < n; ++i) {
        const int32_t k = static_cast<int32_t>(i);
        if (rough) {
            FindToolContactPoint(k);
            FindFinalShapeContactPoint(k);
        } else {
            InterpolateContactPoint(k);
            InterpolateFinalShapePoint(k);
        }
    }
    const auto copyEnds = [](NPoint5D& to, const NPoint5D& from) {
        to.SetBaseXY(from.GetBaseX(), from.GetBaseY());
        to.SetFinalXY(from.GetFinalX(), from.GetFinalY());
    };
    // The ends take over base and final positions from their inner neighbours, but not gamma. This
    // has to follow the loop, which computes those neighbours.
    copyEnds(points[0], points[1]);
    copyEnds(points[n - 1], points[n - 2]);
}
