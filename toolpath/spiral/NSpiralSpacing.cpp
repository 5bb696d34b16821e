// Re-spacing of the spiral's points so that consecutive points are one time
// step apart at the wanted feed, and the finishing variant that slows the
// whole path down until the X axis's radial speed is within its limit.

#include "toolpath/spiral/NSpiralToolPath.h"

#include "edgeprofile/NLensProfile.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "job/outline/NSplineShape.h"
#include "nutils/text/NWException.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

namespace {
using NPathMath::kTwoPi;

double Distance(const NPoint5D& a, const NPoint5D& b)
{
    return std::hypot(a.GetX() - b.GetX(), a.GetY() - b.GetY());
}

// The point's angle in degrees within 0 to 360.
double DegreesOf(const NPoint5D& p)
{
    double degrees = p.GetAngle().GetRadians() * 180.0 / NAngle::PI;
    NSpiralToolPath::NormalizeAngle0To360(degrees);
    return degrees;
}

// The degrees of the point on the side of target where the two lie at most
// half a turn apart.
double DegreesNear(double degrees, double target)
{
    if (degrees > target + 180.0)
        return degrees - 360.0;
    if (degrees < target - 180.0)
        return degrees + 360.0;
    return degrees;
}
} // namespace

double NSpiralToolPath::GetTimeStep() const
{
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    return profile ? static_cast<double>(profile->Options().Rimless.TimeBtwPoints.GetValue()) : 20.0;
}

unsigned NSpiralToolPath::GetEndIndexForOneRotation(unsigned start) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t m = points.size();
    size_t e = start;
    double sum = 0.0;
    while (sum < kTwoPi && e + 1 < m) {
        sum += NAngle::AngleDelta(points[e].GetAngle().GetRadians(), points[e + 1].GetAngle().GetRadians());
        ++e;
    }
    return static_cast<unsigned>(e);
}

double NSpiralToolPath::GetSpeedRatio(unsigned start, unsigned end) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    double centre = 0.0;
    double contact = 0.0;
    for (size_t i = start; i < end && i + 1 < points.size(); ++i) {
        centre += Distance(points[i], points[i + 1]);
        contact += std::hypot(points[i].GetBaseX() - points[i + 1].GetBaseX(),
                              points[i].GetBaseY() - points[i + 1].GetBaseY());
    }
    // Where the contact point does not move (or the tool centre stands
    // still) there is no ratio to keep: the tool centre runs at the feed.
    const double ratio = centre / contact;
    return std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0;
}

NPoint5D NSpiralToolPath::GetNextPointHybridCircleDistance(unsigned& cursor, const NPoint5D& previous,
                                                           double step) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t m = points.size();
    NPoint5D result(0.0, 0.0);
    bool placed = false;
    double acc = 0.0;
    for (size_t i = cursor; i + 1 < m; ++i) {
        const NPoint5D& a = i == cursor ? previous : points[i];
        const NPoint5D& b = points[i + 1];
        const double d = Distance(a, b);
        acc += d;
        if (acc < step)
            continue;
        const double r = d - (acc - step);
        acc = 0.0;
        if (d <= 0.0)
            continue;
        // The point r along the segment from A: the crossing of the circle
        // of radius r about A with the segment, taken forwards.
        const double u = r / d;
        result.SetXY(a.GetX() + (b.GetX() - a.GetX()) * u, a.GetY() + (b.GetY() - a.GetY()) * u);
        result.SetShapeIndex(GetInterpolatedShapeIndex(a, b, result));
        result.SetZ(GetInterpolatedZValue(a, b, result));
        cursor = static_cast<unsigned>(i);
        placed = true;
        break;
    }
    if (!placed)
        cursor = m == 0 ? 0 : static_cast<unsigned>(m - 1);
    return result;
}

NPoint5D NSpiralToolPath::FittedPointAt(size_t index, const NPoint5D& a, const NPoint5D& b, double target) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t first = index >= 5 ? index - 5 : 0;
    const size_t end = std::min(points.size(), index + 5);
    std::vector<std::pair<double, double>> samples;
    samples.reserve(end - first);
    for (size_t j = first; j < end; ++j)
        samples.emplace_back(DegreesNear(DegreesOf(points[j]), target), points[j].GetRadius());
    // Too few distinct angles for a curve: the radius along the chord's
    // angles from A to B instead.
    const double fallback =
        InterpolateValue(target, DegreesNear(DegreesOf(a), target), DegreesNear(DegreesOf(b), target), a.GetRadius(),
                         b.GetRadius());
    double radius = fallback;
    try {
        radius = FitQuadraticAt(samples, target, fallback);
    } catch (const NUtils::NWException&) {
        radius = fallback;
    }
    if (!std::isfinite(radius))
        radius = fallback;
    const double radians = target * NAngle::PI / 180.0;
    NPoint5D result(radius * std::cos(radians), radius * std::sin(radians));
    result.SetShapeIndex(GetInterpolatedShapeIndex(a, b, result));
    result.SetZ(GetInterpolatedZValue(a, b, result));
    return result;
}

NPoint5D NSpiralToolPath::GetNextPointInterpolatedByAngle(unsigned& cursor, const NPoint5D& previous,
                                                          double angleStep) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t m = points.size();
    const double a0 = DegreesOf(previous);
    double target = a0 + angleStep;
    NormalizeAngle0To360(target);
    if (std::isfinite(target)) {
        for (size_t i = cursor; i + 1 < m; ++i) {
            const NPoint5D& a = i == cursor ? previous : points[i];
            const NPoint5D& b = points[i + 1];
            const double aB = DegreesOf(b);
            const bool onSegment = target > a0 ? (aB > target || (aB < a0 && aB + 360.0 > target))
                                               : (aB > target && aB < 180.0);
            if (!onSegment)
                continue;
            cursor = static_cast<unsigned>(i);
            return FittedPointAt(i, a, b, target);
        }
    }
    cursor = m == 0 ? 0 : static_cast<unsigned>(m - 1);
    return NPoint5D(0.0, 0.0);
}

NPoint5D NSpiralToolPath::GetNextPointInterpolatedByDistance(unsigned& cursor, const NPoint5D& previous,
                                                             double step) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t m = points.size();
    double acc = 0.0;
    for (size_t i = cursor; i + 1 < m; ++i) {
        const NPoint5D& a = i == cursor ? previous : points[i];
        const NPoint5D& b = points[i + 1];
        const double d = Distance(a, b);
        acc += d;
        if (acc < step)
            continue;
        const double r = d - (acc - step);
        acc = 0.0;
        if (d <= 0.0)
            continue;
        // The angle the same fraction of the way round from A to B, counted
        // forwards (counter-clockwise) across 0 degrees.
        const double u = r / d;
        const double aA = DegreesOf(a);
        const double aB = DegreesOf(b);
        const double target = aB > aA ? aA + (aB - aA) * u : aA + (aB + 360.0 - aA) * u;
        cursor = static_cast<unsigned>(i);
        return FittedPointAt(i, a, b, target);
    }
    cursor = m == 0 ? 0 : static_cast<unsigned>(m - 1);
    return NPoint5D(0.0, 0.0);
}

NPoint5D NSpiralToolPath::GetNextPointInterpolatedSurfaceSpeedDistance(unsigned& cursor, const NPoint5D& previous,
                                                                       double step, double angleStep) const
{
    unsigned k = cursor;
    const NPoint5D byDistance = GetNextPointInterpolatedByDistance(k, previous, step);
    const NPoint5D byAngle = GetNextPointInterpolatedByAngle(k, previous, angleStep);
    cursor = std::max(k, cursor);
    // Where either pick ran off the end of the path there is no point to
    // average: half a radius would be a point deep inside the lens.
    if (byDistance.GetRadius() == 0.0 || byAngle.GetRadius() == 0.0) {
        const size_t m = mListOfPoints->GetPoints().size();
        cursor = m == 0 ? 0 : static_cast<unsigned>(m - 1);
        return NPoint5D(0.0, 0.0);
    }
    // The mean angle along the shorter arc between the two, so that picks on
    // either side of angle 0 stay there instead of averaging to the far side.
    const double a1 = byDistance.GetAngle().GetRadians();
    const double a2 = byAngle.GetAngle().GetRadians();
    const double mean = a1 + std::remainder(a2 - a1, 2.0 * NAngle::PI) / 2.0;
    NPoint5D result((byDistance.GetRadius() + byAngle.GetRadius()) / 2.0, NAngle(mean, NAngle::RADIANS));
    result.SetShapeIndex(GetInterpolatedShapeIndex(byDistance, byAngle, result));
    result.SetZ(GetInterpolatedZValue(byDistance, byAngle, result));
    return result;
}

void NSpiralToolPath::Space(const std::vector<NPoint5D>& source, std::vector<NPoint5D>& out, double master,
                            bool fullFirst, size_t* w0, size_t* w1) const
{
    out.clear();
    const size_t m = source.size();
    if (m == 0)
        return;
    // Spaced points are seldom more than the points they are taken from.
    out.reserve(std::min(m, MAX_SPACED_POINTS) + 1);
    if (fullFirst) {
        out.push_back(source[0]);
    } else {
        NPoint5D first(source[0].GetX(), source[0].GetY(), source[0].GetZ());
        first.SetShapeIndex(source[0].GetShapeIndex());
        first.SetTilt(source[0].GetTilt());
        out.push_back(first);
    }
    const double t = GetTimeStep();
    bool haveW0 = false;
    bool haveW1 = false;
    unsigned i = 0;
    unsigned e = 0;
    do {
        e = GetEndIndexForOneRotation(i);
        const double q = GetSpeedRatio(i, e);
        while (i < e) {
            double f = source[i].GetFeedRate();
            if (f == 0.0)
                f = mParameters->GetFeedRate();
            const double s = t * f / 60.0 * q * master;
            if (!(s > 0.0) || !std::isfinite(s))
                Fail("ERR_SPIRAL_FEED_RATE");
            NPoint5D p = GetNextPointHybridCircleDistance(i, out.back(), s);
            if (w0 != nullptr && !haveW0 && i > static_cast<unsigned>(mRunOnTasks)) {
                *w0 = out.size();
                haveW0 = true;
            }
            if (w1 != nullptr && !haveW1 && static_cast<long>(i) > static_cast<long>(m) - mLiftOffTasks - 1) {
                *w1 = out.size() - 1;
                haveW1 = true;
            }
            p.SetGrooveOffset(source[i].GetGrooveOffset());
            p.SetTilt(source[i].GetTilt());
            if (p.GetRadius() != 0.0)
                out.push_back(p);
            if (out.size() > MAX_SPACED_POINTS)
                Fail("ERR_SPIRAL_TOO_LONG");
        }
    } while (e + 1 < m && i + 1 < m);
}

void NSpiralToolPath::ReplacePoints(const std::vector<NPoint5D>& spaced)
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    points.clear();
    points.reserve(spaced.size());
    for (const NPoint5D& s : spaced) {
        NPoint5D p(s.GetX(), s.GetY(), s.GetZ());
        p.SetShapeIndex(s.GetShapeIndex());
        p.SetGrooveOffset(s.GetGrooveOffset());
        p.SetTilt(s.GetTilt());
        points.push_back(p);
    }
}

void NSpiralToolPath::SpacePointsByTime()
{
    if (mParameters->GetPhaseType() == NSpiralParameters::FINISHING) {
        SpacePointsByTimeFinishingOnly();
        return;
    }
    // The spacing reads the list's points and leaves them alone until the
    // spaced points replace them.
    std::vector<NPoint5D> spaced;
    Space(mListOfPoints->GetPoints(), spaced, 1.0, false, nullptr, nullptr);
    ReplacePoints(spaced);
}

void NSpiralToolPath::SpacePointsByTimeFinishingOnly()
{
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Start point spacing for finishing toolpath");
    const double limit = MAX_RADIAL_SPEED;
    const double seconds = GetTimeStep() / 1000.0;
    const std::vector<NPoint5D>& source = mListOfPoints->GetPoints();
    std::vector<NPoint5D> spaced;
    double master = 1.0;
    double highest = 0.0;
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 1) {
            master = limit / highest;
            std::cout << "SpacePointsByTime resulting in overspeed slowing master ratio to " << master << std::endl;
            if (master < MIN_MASTER_RATIO)
                pass = 2;
        }
        if (pass == 2) {
            master = MIN_MASTER_RATIO;
            std::cout << "SpacePointsByTime resulting in overspeed slowing master ratio to " << master << std::endl;
        }
        size_t w0 = 0;
        size_t w1 = 0;
        Space(source, spaced, master, true, &w0, &w1);
        highest = 0.0;
        for (size_t j = std::max<size_t>(w0, 1); j + 1 <= w1 && j < spaced.size(); ++j)
            highest = std::max(highest, std::fabs(spaced[j - 1].GetRadius() - spaced[j].GetRadius()) / seconds);
        std::cout << "Max Velo found " << highest << " between indexes of " << w0 << " , " << w1 << std::endl;
        if (!(highest > limit + RADIAL_SPEED_TOLERANCE))
            break;
        if (pass == 2) {
            // Cutting it anyway would drive the X axis beyond what it can
            // follow; the phase is refused instead.
            NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_ERR,
                      "Profile still too fast at 0.5 master ratio (%f mm/s)", highest);
            Fail("ERR_SPIRAL_TOO_FAST");
        }
    }
    mMasterRatio = master;
    ReplacePoints(spaced);
}
