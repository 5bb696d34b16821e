/*
 * Turns probe moves and readings into timed points appended to mToolPath, for derived phases to
 * build their paths from. Each move starts at the last point of the path, so the order of calls
 * shapes the result. Distances over speeds give times in seconds, while dwell arguments come in
 * milliseconds. mTriggerAxis selects between two styles: readings taken while standing still at Z
 * 0, or readings triggered by a small Z stroke. GetSmallProbeRadius stands apart and finds how
 * close to the centre the probe may go.
 */
#include "toolpath/phase/probe/NProbePhaseBase.h"

#include "job/outline/NShapePoint.h"
#include "nutils/geometry/NAngle.h"
#include "tooling/NChuckStore.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/point/NPathMath.h"

#include <algorithm>
#include <cmath>

namespace {
using NPathMath::kPi;
using NPathMath::kTwoPi;
using NPathMath::kDegreesPerRadian;
// Z of the Z-trigger sequence below the surface contact (mm).
constexpr double kZTriggerDepth = -0.1;
// A bound on the speed reductions of one move; 0.75^200 is far below any
// speed that still moves.
constexpr int kMaxSpeedReductions = 200;
} // namespace

NProbePhaseBase::NProbePhaseBase(NSpiralParameters* parameters, int triggerAxis)
    : NCyclePhase(parameters), mTriggerAxis(triggerAxis)
{
}

NProbePhaseBase::~NProbePhaseBase() = default;

// The pointer leads into the vector's storage, so adding a further point can invalidate it. It is
// null for an empty path.
NToolPathPoint* NProbePhaseBase::GetLastToolPathPoint()
{
    return mToolPath.empty() ? nullptr : &mToolPath.back();
}

NToolPathPoint NProbePhaseBase::MakePoint(double x, double c, double z, double time, bool measure)
{
    NProbePathPoint point;
    point.SetP(x, 0.0, z, 0.0, 0.0, c, x, 0.0);
    point.SetTime(time);
    point.SetMeasurePoint(measure);
    return point;
}

// The negated test also catches a NaN speed. Zero, negative and NaN speeds and non-finite results
// all give 0, so that no infinite or undefined time enters the path.
double NProbePhaseBase::MoveTime(double distance, double speed)
{
    if (!(speed > 0.0))
        return 0.0;
    const double time = distance / speed;
    return std::isfinite(time) ? time : 0.0;
}

// On an empty path the target itself stands in as the start, which makes the first move one of no
// length. It returns a copy, so callers may add points while still using it.
NToolPathPoint NProbePhaseBase::LastOr(double x, double c) const
{
    return mToolPath.empty() ? MakePoint(x, c, 0.0, 0.0, false) : mToolPath.back();
}

// Four points share the duration equally but not the distance: 10, 40, 40 and 10 percent, which
// gives a soft start and stop. A 200 ms segment has steps of 0.05 s. Only the halfway point can
// carry the measure flag, so a segment yields one reading at most.
void NProbePhaseBase::AddSegment(double x0, double c0, double z0, double x1, double c1, double z1, double durationMs,
                                 bool measure)
{
    const double fractions[] = {0.1, 0.5, 0.9, 1.0};
    const double time = 0.25 * durationMs / 1000.0;
    for (double f : fractions) {
        const bool flagged = measure && f == 0.5;
        mToolPath.push_back(
            MakePoint(x0 + f * (x1 - x0), c0 + f * (c1 - c0), z0 + f * (z1 - z0), time, flagged));
    }
}

// Stands still for three equal steps and flags the middle one, so the reading has rest on both
// sides: 75 ms gives three steps of 0.025 s. With the Z trigger, dwellMs and measure are ignored
// and the stroke brings its own reading.
void NProbePhaseBase::AddProbePoint(double x, double c, double dwellMs, bool measure)
{
    if (mTriggerAxis == kTriggerAxisZ) {
        AddZTriggerProbePoint(x, c);
        return;
    }
    const double time = dwellMs / 3.0 / 1000.0;
    mToolPath.push_back(MakePoint(x, c, 0.0, time, false));
    mToolPath.push_back(MakePoint(x, c, 0.0, time, measure));
    mToolPath.push_back(MakePoint(x, c, 0.0, time, false));
}

void NProbePhaseBase::AddProbePoint(const NJob::NShapePoint& point)
{
    AddProbePoint(point.R.GetValue(), point.A.GetRadians(), 75.0, true);
}

// Goes to the trigger depth, rests there, rises to Z 0 and takes its reading halfway through the
// final rest. The first segment is left out when the path already ends at that depth. The whole
// sequence lasts 450 ms, or 250 ms without it.
void NProbePhaseBase::AddZTriggerProbePoint(double x, double c)
{
    const NToolPathPoint last = LastOr(x, c);
    if (last.GetZ() != kZTriggerDepth)
        AddSegment(last.GetX(), last.GetC(), last.GetZ(), x, c, kZTriggerDepth, 200.0, false);
    AddSegment(x, c, kZTriggerDepth, x, c, kZTriggerDepth, 100.0, false);
    AddSegment(x, c, kZTriggerDepth, x, c, 0.0, 50.0, false);
    AddSegment(x, c, 0.0, x, c, 0.0, 100.0, true);
}

void NProbePhaseBase::AddMoveToPoint(double x, double c, double speed, bool normal)
{
    if (mTriggerAxis == kTriggerAxisZ) {
        AddMoveToZTriggerPoint(x, c, speed);
        return;
    }
    const NToolPathPoint target = MakePoint(x, c, 0.0, 0.0, false);
    const NToolPathPoint last = LastOr(x, c);
    const double time = MoveTime(last.GetDistanceTo(target), speed);
    // The normal move is a single point with c taken as given, and it is dropped when it would
    // take no longer than kMinMoveTime.
    if (normal) {
        if (time > kMinMoveTime)
            mToolPath.push_back(MakePoint(x, c, 0.0, time, false));
        return;
    }
    const double dX = x - last.GetX();
    // From 350 to 10 degrees, dC = -340 becomes +20. A backward turn of at most half a revolution,
    // such as -90, stays backward. One revolution is corrected at most.
    double dC = c - last.GetC();
    // A turn of up to one full revolution is made in the positive direction.
    if (dC < -kPi)
        dC += kTwoPi;
    if (dC > kTwoPi)
        dC -= kTwoPi;
    // The steps reach 63, 86, 95, 98 and 99 percent of the way, each with the time of the whole
    // move, so the probe slows down towards the target. The exact target is not among them; a
    // probe point added next supplies it.
    for (int i = 0; i < 5; ++i) {
        const double f = 1.0 - std::exp(-(i + 1.0));
        mToolPath.push_back(MakePoint(last.GetX() + f * dX, last.GetC() + f * dC, 0.0, time, false));
    }
}

void NProbePhaseBase::AddMoveToPoint(const NJob::NShapePoint& point, double speed)
{
    AddMoveToPoint(point.R.GetValue(), point.A.GetRadians(), speed, false);
}

void NProbePhaseBase::AddMoveToPointNormal(const NJob::NShapePoint& point, double speed)
{
    AddMoveToPoint(point.R.GetValue(), point.A.GetRadians(), speed, true);
}

void NProbePhaseBase::AddSingleMoveToPoint(double x, double c, double speed, bool measure)
{
    if (mTriggerAxis == kTriggerAxisZ) {
        AddMoveToZTriggerPoint(x, c, speed);
        return;
    }
    const NToolPathPoint target = MakePoint(x, c, 0.0, 0.0, measure);
    // The slowdown stretches the time of the whole move, so X and C still arrive together.
    const double modifier = GetFeedModifierForPoint(target, speed);
    const double time = MoveTime(LastOr(x, c).GetDistanceTo(target), speed * modifier);
    mToolPath.push_back(MakePoint(x, c, 0.0, time, measure));
}

void NProbePhaseBase::AddSingleMoveToPoint(const NJob::NShapePoint& point, double speed, bool measure)
{
    AddSingleMoveToPoint(point.R.GetValue(), point.A.GetRadians(), speed, measure);
}

void NProbePhaseBase::AddMoveToZTriggerPoint(double x, double c, double speed)
{
    const NToolPathPoint target = MakePoint(x, c, 0.0, 0.0, false);
    const double time = MoveTime(LastOr(x, c).GetDistanceTo(target), speed);
    // Drops very short moves, including the one of no length that an empty path gives; the stroke
    // added afterwards sets the exact position itself.
    if (time < kMinMoveTime)
        return;
    mToolPath.push_back(MakePoint(x, c, 0.0, time, false));
}

void NProbePhaseBase::AddMoveToPointReversed(double x, double c, double speed)
{
    const NToolPathPoint target = MakePoint(x, c, 0.0, 0.0, false);
    const NToolPathPoint last = LastOr(x, c);
    const double time = MoveTime(last.GetDistanceTo(target), speed);
    const double dX = x - last.GetX();
    double dC = c - last.GetC();
    if (dC < -kPi)
        dC += kTwoPi;
    if (dC > kTwoPi)
        dC -= kTwoPi;
    // The mirror image of AddMoveToPoint: the steps reach 2, 5, 14, 37 and 100 percent, so the
    // move starts gently and the last step, e^0 = 1, lands exactly on the target.
    for (int i = 4; i >= 0; --i) {
        const double f = std::exp(-static_cast<double>(i));
        mToolPath.push_back(MakePoint(last.GetX() + f * dX, last.GetC() + f * dC, 0.0, time, false));
    }
}

void NProbePhaseBase::AddMoveToPointReversed(const NJob::NShapePoint& point, double speed)
{
    AddMoveToPointReversed(point.R.GetValue(), point.A.GetRadians(), speed);
}

// The first dwell of 100 ms lets the probe settle at the exact point, the second one measures.
// With the Z trigger the first call has already measured, and a second would read the same place
// twice.
void NProbePhaseBase::AddMoveToAndProbePoint(double x, double c, double speed)
{
    AddMoveToPoint(x, c, speed, false);
    AddProbePoint(x, c, 100.0, false);
    if (mTriggerAxis != kTriggerAxisZ)
        AddProbePoint(x, c, 200.0, true);
}

double NProbePhaseBase::GetFeedModifierForPoint(const NToolPathPoint& point, double speed)
{
    const NToolPathPoint last = LastOr(point.GetX(), point.GetC());
    const double distance = last.GetDistanceTo(point);
    // Takes the shorter way round, so 350 to 10 degrees counts as 20 and not 340.
    const double dC = std::remainder(last.GetC() - point.GetC(), kTwoPi);
    const double dX = last.GetX() - point.GetX();
    double modifier = 1.0;
    // A move of no length (or no usable speed) has no axis speed to limit.
    if (!(distance > 0.0) || !(speed > 0.0) || !std::isfinite(speed))
        return modifier;
    // Cuts the speed by a quarter until both axes are within their limits. A move that asks twice
    // the permitted C speed needs three cuts: 0.75, 0.5625, 0.42.
    for (int i = 0; i < kMaxSpeedReductions; ++i) {
        const double time = distance / (speed * modifier);
        if (std::fabs(dX / time) > kMaxXSpeed || std::fabs(dC * kDegreesPerRadian / time) > kMaxCSpeed)
            modifier *= 0.75;
        else
            break;
    }
    return modifier;
}

double NProbePhaseBase::GetSmallProbeRadius(double angle, double minimum) const
{
    const NAngle at(angle, NAngle::RADIANS);
    // -1 marks that neither chuck nor clamp is known; it then loses every comparison below.
    double chuck = -1.0;
    if (mChuck != nullptr)
        chuck = mChuck->GetRadiusAtAngle(at);
    if (mTopSideClamp != nullptr)
        chuck = std::max(chuck, mTopSideClamp->GetRadiusAtAngle(at));

    double radius = minimum;
    if (chuck > 0.0 && chuck > radius)
        radius = chuck;
    const double block = mCycleParams != nullptr ? mCycleParams->GetBlockWidth() : 0.0;
    if (block / 2.0 > radius)
        radius = block / 2.0;
    // The limit is never below the chuck radius or half the block, so it can only cut back the
    // caller's minimum. With a minimum of 20, chuck 12 and block 18, the radius drops from 20 to
    // max(12, 5 + 9) = 14.
    if (mPhaseType == PHASE_INITIAL_PROBING && mCycleParams != nullptr && mCycleParams->GetCanInitialProbeInsideShape()) {
        const double limit = std::max(chuck, 5.0 + block / 2.0);
        if (radius > limit)
            radius = limit;
    }
    return radius;
}
