// The passes of the segmented spiral: forward, backward, transition and
// final-shape passes over the shelf, and the run-on, travel, sections and
// run-off of advanced roughing.

#include "toolpath/spiral/NSegmentedSpiral.h"

#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>

namespace {
using NPathMath::kPi;

// Regions and run-on angles are kept in degrees, while PassPoint expects radians.
double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// Region angles are cut at whole degrees, the fraction dropped. Angles come
// back from radians a hair off a whole degree (41 as 40.99999999999999);
// that hair is not a degree less.
int64_t WholeDegree(double degrees)
{
    return static_cast<int64_t>(std::trunc(degrees + (degrees < 0.0 ? -1e-9 : 1e-9)));
}
} // namespace

// The extra is added before OffsetPoint moves the point, so the move starts from the raised
// radius. On false, out is left untouched and the callers skip that angle.
bool NSegmentedSpiral::PassPoint(double theta, double fraction, double speed, double extra, double z,
                                 NPoint5D& out) const
{
    const std::vector<NPoint5D>& path = FinalPath();
    double baseRadius = 0.0;
    double baseAngle = 0.0;
    uint32_t index = 0;
    const double r = Interpolate(path, NAngle(theta, NAngle::RADIANS), baseRadius, baseAngle, index);
    // Where the final path has no segment there is nothing to cut towards:
    // no point rather than one at a radius the path never gave.
    if (r == NOT_FOUND)
        return false;
    NPoint5D p(0.0, 0.0, 0.0, 0.0, 0.0);
    p.SetRA(r + extra, NAngle(theta, NAngle::RADIANS));
    p.SetBaseRA(baseRadius + extra, NAngle(baseAngle, NAngle::RADIANS));
    p.SetFinalRA(baseRadius + extra, NAngle(baseAngle, NAngle::RADIANS));
    p.SetZ(z);
    OffsetPoint(StartShape(), p, fraction, out);
    // The shape index comes from the start of the segment that held theta, which ties the new
    // point to the outline; FindFinalShapeContactPoint looks it up later.
    out.SetShapeIndex(path[index % path.size()].GetShapeIndex());
    out.SetFeedRate(speed);
    return true;
}

void NSegmentedSpiral::Append(const NPoint5D& point)
{
    // Tested before the push, so the list cannot grow past MAX_POINTS here. Fail does not return.
    if (mListOfPoints->GetNbrOfPoint() >= MAX_POINTS)
        Fail("ERR_SEGMENTED_TOO_LONG");
    mListOfPoints->GetPoints().push_back(point);
}

std::vector<double> NSegmentedSpiral::ShelfSweep() const
{
    std::vector<double> angles;
    double theta = mShelfStartAngle;
    // The end angle itself is left out, and a shelf whose end is not above its start gives an
    // empty list. The step must be positive or the loop would not end. For a shelf from 0 to 10
    // degrees with a step of 1, the angles advance by 0.2 up to 2, by 1 up to 8 and by 0.2 again
    // after that.
    while (theta < mShelfEndAngle) {
        angles.push_back(theta);
        const bool nearEnd =
            theta < mShelfStartAngle + 2.0 * mAngleStep || theta >= mShelfEndAngle - 2.0 * mAngleStep;
        theta += nearEnd ? mAngleStep / 5.0 : mAngleStep;
    }
    return angles;
}

double NSegmentedSpiral::ForwardFraction(int32_t pass) const
{
    const double n = static_cast<double>(mNbrOfPasses);
    if (mBackwardFeed <= 0.0)
        return 1.0 - static_cast<double>(pass) / n;
    // The two-phase shelf needs no pass feed of its own; without one the
    // forward pass takes the whole step.
    const double share = mPassFeed > 0.0 ? mForwardFeed / mPassFeed : 1.0;
    // With 4 passes, a forward feed of 0.3 and a pass feed of 0.5, the share is 0.6: pass 1 runs
    // at 1 - 0.6/4 = 0.85 and pass 2 at 0.6. The backward pass between them takes the rest of the
    // step, to 0.75.
    return 1.0 - (static_cast<double>(pass - 1) + share) / n;
}

// ---- Shelving passes

void NSegmentedSpiral::ForwardPath(int64_t)
{
    // Kept in the member because BackwardPath and TransitionPath start from it, so the forward
    // pass has to run before them.
    mPassFraction = ForwardFraction(mCurrentPass);
    const double speed = mParameters->GetForwardSpeed();
    for (double theta : ShelfSweep()) {
        NPoint5D q;
        if (!PassPoint(theta, mPassFraction, speed, 0.0, 0.0, q))
            continue;
        // The angles are recorded in the first pass and reused by the backward passes, which so
        // run back over the same places. Recording in later passes would enter them twice.
        if (mCurrentPass == 1)
            mPassAngles.push_back(q.GetAngle().GetRadians());
        Append(q);
    }
}

void NSegmentedSpiral::BackwardPath(int64_t)
{
    // With a positive backward feed the pass completes the current step. Otherwise it backs off
    // towards the start shape by at most 0.125: from 0.75 with feeds -0.1 and 0.5 the ratio 0.2 is
    // capped, giving 0.875.
    const double b = mBackwardFeed > 0.0
                         ? 1.0 - static_cast<double>(mCurrentPass) / static_cast<double>(mNbrOfPasses)
                         : mPassFraction + std::min(0.125, std::fabs(mBackwardFeed) / mPassFeed);
    const double zFeed = mParameters->GetZFeed();
    const double speed = mParameters->GetBackwardSpeed();
    for (size_t k = mPassAngles.size(); k-- > 0;) {
        NPoint5D q;
        if (!PassPoint(mPassAngles[k], b, speed, 0.0, 0.0, q))
            continue;
        q.SetBackwardPath(true);
        if (mBackwardFeed < 0.0) {
            if (k + 1 == mPassAngles.size()) {
                // At the shelf end the tool moves down to the backward pass's
                // height in ten steps before it runs back.
                for (int j = 1; j <= 10; ++j) {
                    q.SetZ(-zFeed * j / 10.0);
                    Append(q);
                }
                // The tenth step already stands at the full -zFeed, so the point is not appended
                // again.
                continue;
            }
            q.SetZ(-zFeed);
        }
        Append(q);
    }
}

void NSegmentedSpiral::TransitionPath(int64_t)
{
    // mCurrentPass must already name the coming pass; with the old number delta would be 0 and the
    // tool would move in height alone.
    const double target = std::max(0.0, ForwardFraction(mCurrentPass));
    const double delta = mPassFraction - target;
    const double zFeed = mParameters->GetZFeed();
    for (int s = 0; s < 10; ++s) {
        // Depth and height change together. Going from 0.85 to 0.6, the first point is at 0.825
        // and -0.9 zFeed, the tenth at 0.6 and height 0, which is where ForwardPath begins that
        // pass.
        const double g = (s + 1) / 10.0;
        NPoint5D q;
        if (PassPoint(mShelfStartAngle, mPassFraction - delta * g, mParameters->GetForwardSpeed(), 0.0,
                      -zFeed * (1.0 - g), q))
            Append(q);
    }
}

void NSegmentedSpiral::FinalShape(int64_t)
{
    for (double theta : ShelfSweep()) {
        NPoint5D q;
        // Fraction 0 puts the points on the final path itself; mPassFraction is not changed.
        if (!PassPoint(theta, 0.0, mParameters->GetForwardSpeed(), 0.0, 0.0, q))
            continue;
        if (mCurrentPass == 1)
            mPassAngles.push_back(q.GetAngle().GetRadians());
        Append(q);
    }
}

// ---- Advanced roughing

void NSegmentedSpiral::SpiralToNextStart(uint32_t region)
{
    const double e = region == 0 ? 0.0 : static_cast<double>(WholeDegree(mRegions[region - 1].second));
    const int64_t s = WholeDegree(mRegions[region].first);
    const double speed = mParameters->GetForwardSpeed();
    NPoint5D q;
    if (region == 0) {
        const double distance = std::fabs(mParameters->GetStartDistance());
        const double angle = std::fabs(mParameters->GetStartAngle());
        // Gives the run-on between 1 and 360 points; a larger angle is covered with wider steps,
        // for example 720 degrees in steps of 2.
        int64_t n = WholeDegree(std::min(angle, 360.0));
        if (n == 0)
            n = 1;
        const double step = angle == 0.0 ? 0.0 : angle / static_cast<double>(n);
        for (int64_t i = 0; i < n; ++i) {
            // The run-on ends exactly at e while the extra shrinks. For 30 degrees and a distance
            // of 6 it goes from -29 degrees with 6 to 0 degrees with 0.2.
            const double theta = e - (angle - static_cast<double>(i + 1) * step);
            const double d = distance - static_cast<double>(i) / static_cast<double>(n) * distance;
            if (PassPoint(Radians(theta), 1.0, speed, d, 0.0, q))
                Append(q);
        }
    }
    const int64_t from = WholeDegree(e);
    // Travel may go either way, and it stops one degree short of s because the first forward
    // section begins there. If both angles are equal no point is added.
    if (from < s) {
        for (int64_t j = from; j < s; ++j)
            if (PassPoint(Radians(static_cast<double>(j)), 1.0, speed, 0.0, 0.0, q))
                Append(q);
    } else {
        for (int64_t j = from; j > s; --j)
            if (PassPoint(Radians(static_cast<double>(j)), 1.0, speed, 0.0, 0.0, q))
                Append(q);
    }
}

void NSegmentedSpiral::SpiralSection(uint32_t region)
{
    const double a = mRegions[region].first;
    const double b = mRegions[region].second;
    // A region without any final-path point has nothing to remove.
    const double removal = std::max(0.0, GetMaxRemovalBetweenAngle(a, b));
    const double forward = mParameters->GetForwardFeed();
    const double backward = mParameters->GetBackwardFeed();
    const double sum = forward + backward;
    // The sum is a divisor below, so it is checked first.
    CheckPositive(sum);
    // Rounded up, so no section pair goes deeper than the two feeds together
    // and no forward section deeper than the forward feed.
    const double pairs = std::ceil(std::fabs(removal / sum));
    // Infinity and NaN must be caught before the cast to an integer, where they would be undefined
    // behaviour.
    if (!std::isfinite(pairs) || pairs > static_cast<double>(MAX_PASSES))
        Fail("ERR_SEGMENTED_TOO_LONG");
    const double u = forward / sum;
    const double v = 1.0 - u;
    // The pairs share the whole way evenly. A removal of 2.3 with feeds 0.6 and 0.4 needs 3 pairs,
    // and the fractions run 0.8, 0.667, 0.467, 0.333, 0.133, 0.
    const double w = pairs > 0.0 ? 1.0 / pairs : 0.0;
    double f = 1.0;
    for (int64_t k = 0; k < static_cast<int64_t>(pairs); ++k) {
        f -= u * w;
        // Rounding can carry the repeated subtraction slightly below 0, which would lie beyond the
        // final path.
        if (f <= 0.0)
            f = 0.0;
        SpiralSectionForward(region, f, mParameters->GetForwardSpeed());
        f -= v * w;
        if (f <= 0.0)
            f = 0.0;
        SpiralSectionBackward(region, f, mParameters->GetBackwardSpeed());
    }
    // Closes the region on the final path; with no stock to remove this is its one section.
    SpiralSectionForward(region, 0.0, mParameters->GetForwardSpeed());

    if (region + 1 != mRegions.size())
        return;
    const double distance = std::fabs(mParameters->GetEndDistance());
    const double angle = std::fabs(mParameters->GetEndAngle());
    int64_t n = WholeDegree(std::min(angle, 360.0));
    if (n == 0)
        n = 1;
    for (int64_t j = 0; j < n; ++j) {
        // The share starts at 0 and stops at (n - 1)/n, so a run-off of 30 degrees and distance 6
        // ends at 29 degrees with an extra of 5.8.
        const double share = static_cast<double>(j) / static_cast<double>(n);
        NPoint5D q;
        if (PassPoint(Radians(b + share * angle), 1.0, mParameters->GetForwardSpeed(), share * distance, 0.0, q))
            Append(q);
    }
}

void NSegmentedSpiral::SpiralSectionForward(uint32_t region, double fraction, double speed)
{
    const int64_t s = WholeDegree(mRegions[region].first);
    const int64_t e = WholeDegree(mRegions[region].second);
    // The end degree is left to the backward section, which includes both ends. For a region from
    // 10 to 14, forward gives 10 to 13 and backward 14 down to 10, so the turning point appears
    // once.
    for (int64_t j = s; j < e; ++j) {
        NPoint5D q;
        if (PassPoint(Radians(static_cast<double>(j)), fraction, speed, 0.0, 0.0, q))
            Append(q);
    }
}

void NSegmentedSpiral::SpiralSectionBackward(uint32_t region, double fraction, double speed)
{
    const int64_t s = WholeDegree(mRegions[region].first);
    const int64_t e = WholeDegree(mRegions[region].second);
    for (int64_t j = e; j >= s; --j) {
        NPoint5D q;
        if (!PassPoint(Radians(static_cast<double>(j)), fraction, speed, 0.0, 0.0, q))
            continue;
        // FindAnglesNew and IsDirectionSwitchSoon rely on this flag to tell which way the path
        // runs.
        q.SetBackwardPath(true);
        Append(q);
    }
}

bool NSegmentedSpiral::IsDirectionSwitchSoon(int32_t index) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const int64_t i = index;
    const int64_t n = static_cast<int64_t>(points.size());
    // Two points are needed on both sides, so the first two and last two indices answer false, as
    // does a negative index.
    if (i <= 1 || i + 1 >= n - 1)
        return false;
    const bool backward = points[static_cast<size_t>(i)].IsBackwardPath();
    for (int64_t k : {i - 2, i - 1, i + 1, i + 2})
        if (k < n && points[static_cast<size_t>(k)].IsBackwardPath() != backward)
            return true;
    return false;
}
