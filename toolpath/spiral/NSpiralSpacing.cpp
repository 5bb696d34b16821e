// Re-spacing of the spiral's points so that consecutive points are one time
// step apart at the wanted feed, and the finishing variant that slows the
// whole path down until the X axis's radial speed is within its limit.

#include "toolpath/spiral/NSpiralToolPath.h"

#include "edgeprofile/NLensProfile.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "nutils/text/NWException.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <iostream>

namespace {
constexpr double kTwoPi = 2.0 * NAngle::PI;

double Distance(const NPoint5D& a, const NPoint5D& b)
{
    return std::hypot(a.GetX() - b.GetX(), a.GetY() - b.GetY());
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

void NSpiralToolPath::Space(const std::vector<NPoint5D>& source, std::vector<NPoint5D>& out, double master,
                            bool fullFirst, size_t* w0, size_t* w1) const
{
    out.clear();
    const size_t m = source.size();
    if (m == 0)
        return;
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
    const std::vector<NPoint5D> source = mListOfPoints->GetPoints();
    std::vector<NPoint5D> spaced;
    Space(source, spaced, 1.0, false, nullptr, nullptr);
    ReplacePoints(spaced);
}

void NSpiralToolPath::SpacePointsByTimeFinishingOnly()
{
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Start point spacing for finishing toolpath");
    const double limit = MAX_RADIAL_SPEED;
    const double seconds = GetTimeStep() / 1000.0;
    const std::vector<NPoint5D> source = mListOfPoints->GetPoints();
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
