/*
 * Brings segment times and speeds within limits by splitting long segments and stretching short or
 * fast ones. Each check looks at one axis at a time, collects the indices that break its limit,
 * and applies the change at those indices on X, Z, C and B before it looks again. Splitting adds
 * points and so shifts the indices behind them, while stretching keeps the count. The acceleration
 * check works the same way but makes a single pass per axis.
 */
#include "drive/profile/NMotionProfileFilter.h"

#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The most a time is lengthened in one pass, before rounding. A point at 50 with a limit of 20
// would need 2.5, so it gets 2 now and the rest in the next pass.
constexpr double kFactorCap = 2.0;
constexpr int kMaxTimeMs = 511;
// Each pass at least doubles what it corrects until the factor cap stops
// binding, so real profiles settle within a few dozen passes; the bound only
// stops non-finite points from holding the filter forever.
constexpr int kMaxPasses = 256;

// A time as the stretch steps take it: at least 1 ms, so that a factor
// always lengthens it.
double StretchBase(int32_t time)
{
    return time < 1 ? 1.0 : static_cast<double>(time);
}

int32_t StretchedTime(int32_t time, double factor)
{
    // Rounds up so that a factor above 1 adds at least 1 ms: 7 ms times 1.3 is 9.1 and becomes 10.
    // Rounding down could return the old time and leave a pass without progress.
    const double stretched = std::ceil(StretchBase(time) * std::fabs(factor));
    // Written as a negated comparison so that NaN takes this branch too; converting NaN or a value
    // beyond int32_t would be undefined.
    if (!(stretched < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(stretched);
}

// Marks come from one axis and are applied to others, which may be missing or shorter, so each
// index is tested against the axis being changed.
bool HasPoint(const NPvtProfile* axis, size_t index)
{
    return axis != nullptr && index < axis->GetNbrOfPoints();
}

} // namespace

NMotionProfileFilter::NMotionProfileFilter(NMultiAxisPvtProfile* profile) : mProfile(profile)
{
}

int NMotionProfileFilter::GetMaxTimeMs() const
{
    // The drives take a point's time in 9 bits: 511 ms is the longest
    // segment they run, whatever the motion system's own maximum says.
    return kMaxTimeMs;
}

void NMotionProfileFilter::FilterAll()
{
    if (!mProfile)
        return;
    CheckAndLimitOverTimePoints();
    CheckAndLimitOverSpeedPoints();
    CheckAndLimitUnderTimePoints();
}

std::vector<NPvtProfile*> NMotionProfileFilter::ChangedAxes() const
{
    std::vector<NPvtProfile*> axes;
    // Y is not in this list, so its points are neither split nor stretched.
    for (uint8_t id : {'X', 'Z', 'C', 'B'})
        if (NPvtProfile* axis = mProfile->GetProfile(id))
            axes.push_back(axis);
    return axes;
}

template <typename Factor>
NMotionProfileFilter::Marks NMotionProfileFilter::Mark(const NPvtProfile* axis, Factor factor) const
{
    Marks marks;
    if (!axis)
        return marks;
    // Starts at 1 because a segment is described by its end point and the one before it; callers
    // rely on this when they read i - 1. A factor of NaN fails the comparison below and leaves the
    // point unmarked.
    for (size_t i = 1; i < axis->GetNbrOfPoints(); ++i) {
        const double f = factor(i);
        if (f > 1.0)
            marks.emplace_back(i, f);
    }
    return marks;
}

// ---------------------------------------------------------------------------
// Over-time

void NMotionProfileFilter::CheckAndLimitOverTimePoints()
{
    if (!mProfile)
        return;
    const int limit = GetMaxTimeMs();
    bool found = true;
    for (int pass = 0; found && pass < kMaxPasses; ++pass) {
        found = false;
        // The marks of one axis are split on all axes before the next axis is searched, so Z is
        // measured with the times that the X step left. A segment of 1200 ms becomes two of 600
        // and then four of 300.
        for (uint8_t id : {'X', 'Z', 'C'}) {
            const NPvtProfile* axis = mProfile->GetProfile(id);
            if (!axis)
                continue;
            std::vector<size_t> marks;
            for (size_t i = 1; i < axis->GetNbrOfPoints(); ++i) {
                const int32_t time = axis->GetPoint(i)->GetTime();
                if (time > limit) {
                    marks.push_back(i);
                    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Point #%d exceeds time limit (%d ms)",
                              static_cast<int>(i), static_cast<int>(time));
                }
            }
            if (marks.empty())
                continue;
            found = true;
            for (NPvtProfile* changed : ChangedAxes())
                Split(changed, marks);
        }
    }
}

void NMotionProfileFilter::Split(NPvtProfile* axis, const std::vector<size_t>& marks) const
{
    // Works in three steps: midpoints from the untouched points, then halved times, then the
    // insertions. Inserting first would move the points that the later marks refer to.
    std::vector<std::pair<size_t, NPvt*>> inserts;
    for (size_t m : marks) {
        if (!HasPoint(axis, m))
            continue;
        const NPvt* p = axis->GetPoint(m - 1);
        const NPvt* q = axis->GetPoint(m);
        // The new point lies halfway, has velocity 0 and takes half the time: between 10 and 20 it
        // sits at 15. Halving is integer division, so 601 ms gives 300 and 300.
        inserts.emplace_back(m, new NPvt(q->GetPosition() + (p->GetPosition() - q->GetPosition()) / 2.0, 0.0,
                                         q->GetTime() / 2,
                                         (q->GetXRotationOffset() + p->GetXRotationOffset()) / 2.0,
                                         (q->GetZRotationOffset() + p->GetZRotationOffset()) / 2.0));
    }
    for (const auto& insert : inserts) {
        NPvt* q = axis->GetPoint(insert.first);
        q->SetTime(q->GetTime() / 2);
    }
    size_t done = 0;
    // The marks ascend, and each insertion pushes the later ones back by one: marks 3 and 5 are
    // inserted at 3 and 6.
    for (const auto& [index, point] : inserts)
        axis->InsertPVT(point, index + done++);
}

// ---------------------------------------------------------------------------
// Over-speed and under-time

void NMotionProfileFilter::Stretch(NPvtProfile* axis, const Marks& marks, bool keepSign) const
{
    for (const auto& [i, factor] : marks) {
        if (!HasPoint(axis, i))
            continue;
        NPvt* point = axis->GetPoint(i);
        const double oldVelocity = point->GetVelocity();
        const int32_t time = StretchedTime(point->GetTime(), factor);
        // Speed is recomputed from the distance rather than scaled. With a limit of 20, a move of
        // 10 in 200 ms (speed 50) is stretched by 2 to 400 ms and 25, then by 1.25 to 500 ms and
        // 20, where the marking stops. Division by 1000 turns milliseconds into seconds.
        double velocity = (point->GetPosition() - axis->GetPoint(i - 1)->GetPosition()) / (time / 1000.0);
        if (keepSign && ((oldVelocity < 0.0 && velocity > 0.0) || (oldVelocity > 0.0 && velocity < 0.0)))
            velocity = -velocity;
        point->SetVelocity(velocity);
        point->SetTime(time);
    }
}

void NMotionProfileFilter::CheckAndLimitOverSpeedPoints()
{
    if (!mProfile)
        return;
    LimitSpeedOn('X', mLimits.mMaxXSpeed);
    LimitSpeedOn('Z', mLimits.mMaxZSpeed);
    LimitSpeedOn('C', mLimits.mMaxCSpeed);
}

void NMotionProfileFilter::LimitSpeedOn(uint8_t axisId, double limit)
{
    const NPvtProfile* axis = mProfile->GetProfile(axisId);
    // Without a usable limit nothing can be measured against it.
    if (!axis || !std::isfinite(limit) || limit <= 0.0)
        return;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // The axis is measured afresh in each pass, since Stretch has replaced both velocity and
        // time of the marked points.
        const Marks marks = Mark(axis, [&](size_t i) {
            return std::min(std::fabs(axis->GetPoint(i)->GetVelocity()) / limit, kFactorCap);
        });
        if (marks.empty())
            return;
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Detected %d overspeed points ",
                  static_cast<int>(marks.size()));
        for (NPvtProfile* changed : ChangedAxes())
            Stretch(changed, marks, true);
    }
}

void NMotionProfileFilter::CheckAndLimitUnderTimePoints()
{
    if (!mProfile)
        return;
    const double minimum = mLimits.mMinTimePerPoint;
    // Fractions are cut off, so 8.9 becomes 8. A minimum that is not finite or not positive
    // becomes 0, which switches the check off, and the cap keeps the conversion within int.
    const int minimumMs = std::isfinite(minimum) && minimum > 0.0 ? static_cast<int>(std::min(minimum, 1.0e6)) : 0;
    LimitUnderTimeOn('X', minimumMs);
    LimitUnderTimeOn('Z', minimumMs);
    LimitUnderTimeOn('C', minimumMs);
}

void NMotionProfileFilter::LimitUnderTimeOn(uint8_t axisId, int minimum)
{
    const NPvtProfile* axis = mProfile->GetProfile(axisId);
    if (!axis || minimum <= 0)
        return;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const Marks marks = Mark(axis, [&](size_t i) {
            const int32_t time = axis->GetPoint(i)->GetTime();
            // A point of 0 ms counts as far too short.
            if (time == 0)
                return kFactorCap;
            // With a minimum of 8, a point of 3 ms is first doubled to 6 because 8 / 3 exceeds the
            // cap; the next factor of 1.33 then takes it to at least 8.
            return std::min(minimum / std::fabs(static_cast<double>(time)), kFactorCap);
        });
        if (marks.empty())
            return;
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Detected %d under time points ",
                  static_cast<int>(marks.size()));
        // Without keepSign the velocity takes the sign of the position change, even where the old
        // velocity pointed the other way.
        for (NPvtProfile* changed : ChangedAxes())
            Stretch(changed, marks, false);
    }
}

// ---------------------------------------------------------------------------
// Acceleration

void NMotionProfileFilter::CheckAndLimitOverAccPoints()
{
    if (!mProfile)
        return;
    // These limits are fixed here and do not come from MotionProfileLimits.
    LimitAccelerationOn('X', 200.0);
    LimitAccelerationOn('Z', 200.0);
    LimitAccelerationOn('C', 720.0);
}

void NMotionProfileFilter::LimitAccelerationOn(uint8_t axisId, double limit)
{
    const NPvtProfile* axis = mProfile->GetProfile(axisId);
    if (!axis)
        return;
    const Marks marks = Mark(axis, [&](size_t i) {
        const double velocity = axis->GetPoint(i)->GetVelocity();
        const double previous = axis->GetPoint(i - 1)->GetVelocity();
        // A change from or to standstill is not judged, so starts and stops are never stretched by
        // this check.
        if (velocity == 0.0 || previous == 0.0)
            return 0.0;
        const double acceleration =
            std::fabs(velocity - previous) / (StretchBase(axis->GetPoint(i)->GetTime()) / 1000.0);
        return acceleration > limit ? std::min(acceleration / limit, kFactorCap) : 0.0;
    });
    if (marks.empty())
        return;
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Detected %d over acceleration points ",
              static_cast<int>(marks.size()));
    for (NPvtProfile* changed : ChangedAxes()) {
        for (const auto& [i, factor] : marks) {
            if (!HasPoint(changed, i))
                continue;
            NPvt* point = changed->GetPoint(i);
            const double oldTime = StretchBase(point->GetTime());
            const int32_t time = StretchedTime(point->GetTime(), factor);
            // Divides by the ratio after rounding, not by the factor: 10 ms with 1.25 becomes 13
            // ms and the velocity is divided by 1.3. StretchBase makes the old time at least 1,
            // which keeps the division valid for a point of 0 ms.
            point->SetVelocity(point->GetVelocity() / (time / oldTime));
            point->SetTime(time);
        }
    }
}
