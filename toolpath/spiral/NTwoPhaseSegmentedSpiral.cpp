/*
 * Plans a path whose passes are shared between a bulk phase and a last layer, each with its own
 * depth and speed. In region mode SpiralSection builds the sweeps of one region by itself.
 * Otherwise PreExecute pushes a copy of the final path out by the buffer and counts the passes
 * against it. ForwardPath and BackwardPath then choose the phase by comparing mCurrentPass with
 * mPhaseOnePasses, and ShelfPoint works out the points of both phases. The first forward pass
 * records its angles in mPassAngles and the backward passes walk back over that list, so a forward
 * pass has to come first.
 */
#include "toolpath/spiral/NTwoPhaseSegmentedSpiral.h"

#include "toolpath/spiral/NTwoPhaseShelvingSpiral.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>

NTwoPhaseSegmentedSpiral::NTwoPhaseSegmentedSpiral(NPoint5DTaskProcessor* startStep,
                                                   NPoint5DTaskProcessor* finalStep, NSpiralParameters* parameters)
    : NSegmentedSpiral(startStep, finalStep, parameters)
{
}

NTwoPhaseSegmentedSpiral::~NTwoPhaseSegmentedSpiral() = default;

// Zero counts as unset and takes the general feed. The callers divide by the result, so it goes
// through CheckPositive whichever source it came from.
double NTwoPhaseSegmentedSpiral::PhaseFeed(double feed) const
{
    const double value = feed == 0.0 ? mParameters->GetFeed() : feed;
    CheckPositive(value);
    return value;
}

void NTwoPhaseSegmentedSpiral::PreExecute()
{
    // Opened first, so that the angle look-ups of the planning below can already use the buckets.
    BeginLookups();
    CheckPaths();
    if (IsRegionMode()) {
        mNumberOfTasks = DetermineSegmentedRegions();
        return;
    }
    // The order matters: the passes are counted from the transition path, so it has to exist
    // first. After SetRunList it must stay unchanged until the run ends, because look-ups may then
    // use buckets built from it.
    FindTransitionToolPath();
    SetRunList(&mTransitionPath);
    DetermineSpiralPasses();
    SetupShelfBoundaries();
    mNumberOfTasks = 1;
}

// ---- Regions

void NTwoPhaseSegmentedSpiral::SpiralSection(uint32_t region)
{
    const double removal = std::max(0.0, GetMaxRemovalBetweenAngle(mRegions[region].first, mRegions[region].second));
    const double f1 = PhaseFeed(mParameters->GetPhaseOneFeed());
    const double f2 = PhaseFeed(mParameters->GetPhaseTwoFeed());
    double buffer = mParameters->GetFinalShapeBuffer();
    // Tested before the clamp below, because std::max(0.0, NaN) yields 0 and would hide a bad
    // buffer.
    if (!std::isfinite(buffer))
        Fail("ERR_SEGMENTED_FEED");
    buffer = std::max(0.0, buffer);
    const double bulk = std::max(0.0, removal - buffer);
    // Counts rounded up: no pass goes deeper than the feed of its phase.
    const double a = std::ceil(bulk / f1);
    const double b = std::ceil(buffer / f2);
    // The sum is tested as a double, before the casts, since casting an infinite or oversized
    // value to an integer is undefined.
    if (!std::isfinite(a + b) || a + b > static_cast<double>(MAX_PASSES))
        Fail("ERR_SEGMENTED_TOO_LONG");
    const int64_t phaseOne = static_cast<int64_t>(a);
    const int64_t phaseTwo = static_cast<int64_t>(b);
    // Share of the region's stock that phase two leaves to itself.
    const double layer = removal > buffer ? buffer / removal : 1.0;

    struct Sweep {
        // Share of the region's stock left standing by the sweep: 1 is the start shape, 0 the
        // final path.
        double fraction;
        double speed;
    };
    std::vector<Sweep> sweeps;
    const double speedOne = mParameters->GetPhaseOneSpeed();
    const double speedTwo = mParameters->GetPhaseTwoSpeed();
    if (phaseOne + phaseTwo > 0) {
        // The first sweep runs on the start shape, where the travel left the
        // tool; every later one goes one step deeper.
        sweeps.push_back({1.0, speedOne});
        // With 5 mm of stock, a 1 mm buffer and feeds of 2 and 0.5 mm, a and b are both 2 and
        // layer is 0.2. The phase-one fractions are then 0.6 and 0.2, which leave 3 mm and 1 mm.
        for (int64_t k = 1; k <= phaseOne; ++k)
            sweeps.push_back({1.0 - (1.0 - layer) * static_cast<double>(k) / a, speedOne});
        // Continues from layer down to 0: in the same example 0.1 and 0, which leave 0.5 mm and
        // nothing. The clamp keeps rounding from pushing the last fraction below the final path.
        for (int64_t k = 1; k <= phaseTwo; ++k)
            sweeps.push_back({std::max(0.0, layer * (1.0 - static_cast<double>(k) / b)), speedTwo});
        // Sweeps go in forward/backward pairs, so the last one ends at the
        // region's start where the last forward sweep begins.
        if (sweeps.size() % 2 != 0)
            sweeps.push_back(sweeps.back());
    }
    for (size_t k = 0; k < sweeps.size(); ++k) {
        if (k % 2 == 0)
            SpiralSectionForward(region, sweeps[k].fraction, sweeps[k].speed);
        else
            SpiralSectionBackward(region, sweeps[k].fraction, sweeps[k].speed);
    }
    // Runs even when the list is empty, so a region without stock still gets one sweep along the
    // final path.
    SpiralSectionForward(region, 0.0, speedTwo);
}

// ---- Shelf

void NTwoPhaseSegmentedSpiral::FindTransitionToolPath()
{
    // Works on a copy, as the final path itself is still needed for the phase-two passes and the
    // final shape. Only the radius grows; each point keeps its angle.
    mTransitionPath = FinalPath();
    const double buffer = mParameters->GetFinalShapeBuffer();
    for (NPoint5D& p : mTransitionPath)
        p.SetRA(p.GetRadius() + buffer, p.GetAngle());
    ExportShape(mTransitionPath, "C:\\Temp\\Transition.csv");
}

void NTwoPhaseSegmentedSpiral::ExportShape(std::vector<NPoint5D> points, const std::string& fileName)
{
    NTwoPhaseShelvingSpiral::ExportShape(std::move(points), fileName);
}

void NTwoPhaseSegmentedSpiral::DetermineSpiralPasses()
{
    const double f1 = PhaseFeed(mParameters->GetPhaseOneFeed());
    const double f2 = PhaseFeed(mParameters->GetPhaseTwoFeed());
    double removal = 0.0;
    double tilt = 0.0;
    double height = 0.0;
    for (const NPoint5D& q : mTransitionPath) {
        const double r = Interpolate(StartShape(), q.GetAngle());
        // NOT_FOUND is a huge number and would win the search for the largest gap.
        if (r == NOT_FOUND)
            continue;
        const double gap = r - q.GetRadius();
        if (!(gap > removal))
            continue;
        // Tilt and height are taken from the point with the largest gap so far, so the allowance
        // below belongs to that one spot and is not a maximum of its own.
        removal = gap;
        tilt = q.GetTilt().GetRadians();
        height = TiltHeight(q, height);
    }
    // The tilted tool reaches tan(tilt) * height further out, which adds to the depth phase one
    // has to cover.
    const double box = std::tan(tilt) * height + removal;
    const bool fourAxisFinish =
        mParameters->GetPhaseType() == NSpiralParameters::FINISHING && mParameters->ToolHasFourAxes();
    // Only the tilt share is added, since the start outline already contains the removal. Shares
    // up to 0.025 mm are ignored, and four-axis finishing leaves the outline as it is.
    if (!fourAxisFinish && box - removal > 0.025)
        EnlargeStartShape(box - removal);
    const double buffer = mParameters->GetFinalShapeBuffer();
    // The 0.001 keeps a tiny excess from costing a whole pass: 4.001 mm at a feed of 2 mm gives
    // 2.0005, which becomes 2 passes instead of 3.
    const double one = std::max(0.0, std::ceil(box / f1 - 0.001));
    const double two = std::max(0.0, std::ceil(buffer / f2 - 0.001));
    if (!std::isfinite(one + two) || one + two > static_cast<double>(MAX_PASSES))
        Fail("ERR_SEGMENTED_TOO_LONG");
    mPhaseOnePasses = static_cast<int32_t>(one);
    mPhaseTwoPasses = static_cast<int32_t>(two);
    // Nothing to remove in either phase: one pass on the final path, which
    // the phase-two fraction needs a count for.
    if (mPhaseOnePasses + mPhaseTwoPasses == 0)
        mPhaseTwoPasses = 1;
    mNbrOfPasses = mPhaseOnePasses + mPhaseTwoPasses;
    mMaxRemoval = removal;
    NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Max Material to remove in phase 1: %0.2f",
              removal);
    NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Max Material to remove in phase 2: %0.2f",
              buffer);
    NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Phase One Passes: %d", mPhaseOnePasses);
    NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Phase Two Passes: %d", mPhaseTwoPasses);
}

// Passes count from 1. With 2 phase-one passes, pass 2 is still phase one and pass 3 is the first
// of phase two. With none, pass 1 already goes to phase two, so the phase-one fraction never
// divides by zero.
void NTwoPhaseSegmentedSpiral::ForwardPath(int64_t task)
{
    if (mCurrentPass > mPhaseOnePasses)
        SpiralPhaseTwoForward(task);
    else
        SpiralPhaseOneForward(task);
}

void NTwoPhaseSegmentedSpiral::BackwardPath(int64_t task)
{
    if (mCurrentPass > mPhaseOnePasses)
        SpiralPhaseTwoBackward(task);
    else
        SpiralPhaseOneBackward(task);
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    // After the last phase-one pass its end point is repeated in place as a forward phase-two
    // point, so the change of phase falls on a point where the tool does not move.
    if (mCurrentPass == mPhaseOnePasses && !points.empty()) {
        NPoint5D last = points.back();
        last.SetPhaseTwoPoint(true);
        last.SetBackwardPath(false);
        Append(last);
    }
}

bool NTwoPhaseSegmentedSpiral::ShelfPoint(double theta, bool fromTransition, const std::vector<NPoint5D>& target,
                                          double fraction, NPoint5D& out) const
{
    const NAngle angle(theta, NAngle::RADIANS);
    double finalBase = 0.0;
    double finalBaseAngle = 0.0;
    uint32_t index = 0;
    // Looked up even for a point on the transition path, because each shelf point also carries the
    // base position of the final path at its angle.
    const double finalRadius = Interpolate(FinalPath(), angle, finalBase, finalBaseAngle, index);
    if (finalRadius == NOT_FOUND)
        return false;
    NPoint5D p(0.0, 0.0, 0.0, 0.0, 0.0);
    if (fromTransition) {
        double base = 0.0;
        double baseAngle = 0.0;
        uint32_t unused = 0;
        const double radius = Interpolate(mTransitionPath, angle, base, baseAngle, unused);
        if (radius == NOT_FOUND)
            return false;
        p.SetRA(radius, angle);
        p.SetBaseRA(base, NAngle(baseAngle, NAngle::RADIANS));
    } else {
        p.SetRA(finalRadius, angle);
        p.SetBaseRA(finalBase, NAngle(finalBaseAngle, NAngle::RADIANS));
    }
    p.SetFinalRA(finalBase, NAngle(finalBaseAngle, NAngle::RADIANS));
    // A fraction of 0 leaves the point on the chosen path, and 1 puts it on target.
    OffsetPoint(target, p, fraction, out);
    return true;
}

void NTwoPhaseSegmentedSpiral::SpiralPhaseOneForward(int64_t)
{
    // Pass 1 already cuts: with 4 passes the fractions are 0.75, 0.5, 0.25 and 0, so the last pass
    // lies on the transition path.
    const double t = 1.0 - static_cast<double>(mCurrentPass) / static_cast<double>(mPhaseOnePasses);
    for (double theta = mShelfStartAngle; theta < mShelfEndAngle; theta += mAngleStep) {
        NPoint5D q;
        if (!ShelfPoint(theta, true, StartShape(), t, q))
            continue;
        q.SetFeedRate(mParameters->GetPhaseOneSpeed());
        // Only angles that gave a point are recorded, and only once, so every backward pass
        // retraces the first pass.
        if (mCurrentPass == 1)
            mPassAngles.push_back(q.GetAngle().GetRadians());
        Append(q);
    }
}

void NTwoPhaseSegmentedSpiral::SpiralPhaseOneBackward(int64_t)
{
    const double t = 1.0 - static_cast<double>(mCurrentPass) / static_cast<double>(mPhaseOnePasses);
    // From the second-to-last recorded angle down to the second.
    for (size_t k = mPassAngles.size() < 2 ? 0 : mPassAngles.size() - 1; k-- > 1;) {
        NPoint5D q;
        if (!ShelfPoint(mPassAngles[k], true, StartShape(), t, q))
            continue;
        q.SetBackwardPath(true);
        q.SetFeedRate(mParameters->GetBackwardSpeed());
        Append(q);
    }
}

void NTwoPhaseSegmentedSpiral::SpiralPhaseTwoForward(int64_t)
{
    // Counted from the end of phase one: with 2 passes in each phase, pass 3 gets 0.5 and pass 4
    // gets 0, measured from the final path out to the transition path.
    const double t =
        1.0 - static_cast<double>(mCurrentPass - mPhaseOnePasses) / static_cast<double>(mPhaseTwoPasses);
    for (double theta = mShelfStartAngle; theta < mShelfEndAngle; theta += mAngleStep) {
        NPoint5D q;
        if (!ShelfPoint(theta, false, mTransitionPath, t, q))
            continue;
        q.SetPhaseTwoPoint(true);
        q.SetFeedRate(mParameters->GetPhaseTwoSpeed());
        // Without phase-one passes the first pass is this one, and the
        // backward passes walk back over its angles.
        if (mCurrentPass == 1)
            mPassAngles.push_back(q.GetAngle().GetRadians());
        Append(q);
    }
}

void NTwoPhaseSegmentedSpiral::SpiralPhaseTwoBackward(int64_t)
{
    const double t =
        1.0 - static_cast<double>(mCurrentPass - mPhaseOnePasses) / static_cast<double>(mPhaseTwoPasses);
    // Same walk as in phase one, over the angles of pass 1, whichever phase that pass belonged to.
    for (size_t k = mPassAngles.size() < 2 ? 0 : mPassAngles.size() - 1; k-- > 1;) {
        NPoint5D q;
        if (!ShelfPoint(mPassAngles[k], false, mTransitionPath, t, q))
            continue;
        q.SetPhaseTwoPoint(true);
        q.SetBackwardPath(true);
        q.SetFeedRate(mParameters->GetBackwardSpeed());
        Append(q);
    }
}

void NTwoPhaseSegmentedSpiral::FinalShape(int64_t)
{
    // Takes the points of the final path as they are, over the whole outline and not just between
    // the shelf angles, at the forward speed instead of the phase-two speed.
    for (const NPoint5D& p : FinalPath()) {
        NPoint5D q = p;
        q.SetZ(0.0);
        q.SetPhaseTwoPoint(true);
        q.SetFeedRate(mParameters->GetForwardSpeed());
        Append(q);
    }
}
