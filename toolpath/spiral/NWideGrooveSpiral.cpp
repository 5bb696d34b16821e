/*
 * Cuts a groove wider than the tool by repeating the spiral at several height offsets. One task is
 * a whole segment here, not a point: ExecuteTask sets mGrooveOffset, then loops over the base
 * class's point methods, and MarkLastAndShift stamps the offset on the new point and moves on. The
 * last segment also sweeps across the groove width on the final outline. The two-phase class
 * replaces the spiral of a segment by a first cut to a transition path and a skim from there.
 */
#include "toolpath/spiral/NWideGrooveSpiral.h"

#include "nutils/text/NWException.h"
#include "tooling/NTool.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/spiral/NSpiralFeeds.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>

void NWideGrooveSpiral_Language::DefineText()
{
    SetText("ERR_GROOVE_WIDTH", "The groove width and the grooving tool's width must be numbers above 0 mm.");
    SetText("ERR_GROOVE_SEGMENTS", "The groove is too wide for the grooving tool.");
    SetText("ERR_GROOVE_WIDENING_FEED", "The groove widening feed must be above 0 mm per revolution.");
    SetText("ERR_GROOVE_DEPTH", "The groove depth is not a usable number.");
}

namespace {
using NPathMath::kPi;

using NSpiralFeeds::Positive;
using NSpiralFeeds::PhaseFeed;
} // namespace

NWideGrooveSpiral::NWideGrooveSpiral(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                                     NSpiralParameters* parameters)
    : NSpiralToolPath(startStep, finalStep, parameters)
{
    if (mParameters != nullptr && mParameters->GetCycleParams() != nullptr)
        mGrooveWidth = mParameters->GetCycleParams()->GetGrooveWidth();
    if (mParameters != nullptr && mParameters->GetTool() != nullptr)
        mToolWidth = mParameters->GetTool()->GetLength();
}

NWideGrooveSpiral::~NWideGrooveSpiral() = default;

void NWideGrooveSpiral::FailGroove(const std::string& key) const
{
    throw NUtils::NWException(NUtils::NWStringID(NWideGrooveSpiral_Language().GetClassID(), key.c_str()));
}

void NWideGrooveSpiral::PreExecute()
{
    if (!std::isfinite(mGrooveWidth) || mGrooveWidth < 0.0 || !Positive(mToolWidth))
        FailGroove("ERR_GROOVE_WIDTH");
    const double depth = mParameters->GetCycleParams() ? mParameters->GetCycleParams()->GetGrooveDepth() : 0.0;
    if (!std::isfinite(depth))
        FailGroove("ERR_GROOVE_DEPTH");
    // The tool leaves the groove radially by twice its depth plus the run-on
    // distance, over 20 degrees per mm of that distance.
    const double distance = 2.0 * depth + mParameters->GetStartDistance();
    // For depth 0.6 and start distance 1.0 the distance is 2.2 mm and the angle 44 degrees. End
    // distance and angle are only ever raised, and this happens before the base class plans the
    // lift-off.
    const double angle = distance / 0.25 * 5.0;
    if (mParameters->GetEndDistance() < distance)
        mParameters->SetEndDistance(distance);
    // The end angle is kept in degrees; it is compared and replaced in
    // degrees, so the lift-off runs over the whole angle.
    if (angle > mParameters->GetEndAngle())
        mParameters->SetEndAngle(NAngle(angle, NAngle::DEGREES));

    NSpiralToolPath::PreExecute();

    DetermineNbrOfGrooveSegments();
    // The base class has counted the points of one segment. That count is checked against the
    // limit times the segments, in 64 bits so the product cannot wrap, before mNumberOfTasks takes
    // on its new meaning, the number of segments.
    const uint64_t perSegment = mNumberOfTasks;
    if (perSegment * mNbrOfGrooveSegments > MAX_TASKS)
        Fail("ERR_SPIRAL_TOO_LONG");
    mNumberOfTasks = mNbrOfGrooveSegments;
}

void NWideGrooveSpiral::DetermineNbrOfGrooveSegments()
{
    // The 0.1 gives neighbouring segments some overlap: groove 1.1 with tool 0.5 gives 2.3, so 3
    // segments, and an exact ratio of 2 also gives 3. The negated comparison below is true for NaN
    // as well, which keeps it from reaching the cast.
    const double segments = std::ceil(0.1 + mGrooveWidth / mToolWidth);
    if (!(segments <= MAX_GROOVE_SEGMENTS))
        FailGroove("ERR_GROOVE_SEGMENTS");
    mNbrOfGrooveSegments = static_cast<uint32_t>(std::max(segments, 1.0));
}

void NWideGrooveSpiral::DetermineFinalShapeTasks()
{
    const size_t n = FinalPath().size();
    mRevolutionTasks = static_cast<int32_t>(static_cast<double>(n) * mFinalShapeRevolutions);
    const double widening = mGrooveWidth - mToolWidth;
    double revolutions = 0.0;
    if (widening > 0.0) {
        const double feed = mParameters->GetGrooveWideningFeed();
        if (!Positive(feed))
            FailGroove("ERR_GROOVE_WIDENING_FEED");
        // The 0.001 stops a rounding error from adding a revolution: a quotient just above 3 stays
        // 3, while 3.5 becomes 4. The limit is tested in double, before the cast to a 32-bit
        // count.
        revolutions = std::ceil(widening / feed - 0.001);
        if (revolutions * static_cast<double>(n) > static_cast<double>(MAX_TASKS))
            Fail("ERR_SPIRAL_TOO_LONG");
    }
    // A groove no wider than the tool has no sweep to make.
    mWideningTasks += static_cast<int32_t>(static_cast<double>(n) * std::max(revolutions, 0.0));
    mFinalShapeTasks = mWideningTasks + 2 * mRevolutionTasks;
    NLog::Log(&mWideGrooveLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "FinalShape Tasks: %d", mFinalShapeTasks);
}

// The offset comes first because the points of the segment are stamped with it. Segments have to
// run in ascending order, since each offset is worked out from the one before.
void NWideGrooveSpiral::ExecuteTask(unsigned long segment)
{
    const int s = static_cast<int>(segment);
    CalcGrooveHeightOffset(s);
    RunOn(s);
    SpiralIn(s);
    if (segment + 1 == mNbrOfGrooveSegments)
        FinalShape(s);
    LiftOff(s);
}

// Groove 1.1 and tool 0.5 leave a delta of 0.6; three segments then get the offsets 0.3, 0.0 and
// -0.3. The test for more than one segment avoids a division by zero.
void NWideGrooveSpiral::CalcGrooveHeightOffset(int segment)
{
    const double delta = mGrooveWidth - mToolWidth;
    if (segment == 0)
        mGrooveOffset = delta / 2.0;
    else if (mNbrOfGrooveSegments > 1)
        mGrooveOffset -= delta / static_cast<double>(mNbrOfGrooveSegments - 1);
}

// Call it once after each appended point. A second call would skip a point of the outline, and a
// call without a new point would overwrite the offset of the previous one.
void NWideGrooveSpiral::MarkLastAndShift()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    if (!points.empty())
        points.back().SetGrooveOffset(mGrooveOffset);
    ShiftPointIndex();
}

bool NWideGrooveSpiral::RunOn(int)
{
    for (int k = 0; k < mRunOnTasks; ++k) {
        NSpiralToolPath::RunOn(k);
        MarkLastAndShift();
    }
    return true;
}

void NWideGrooveSpiral::SpiralIn(int)
{
    for (int k = 0; k < mSpiralTasks; ++k) {
        // The base method expects task numbers that continue from the run-on, so k alone would be
        // too low.
        NSpiralToolPath::SpiralIn(mRunOnTasks + k);
        MarkLastAndShift();
    }
}

// One pass at the starting offset, the sweep, and one pass at the far side. With a at -0.3 and
// delta 0.6, the middle of the sweep is at 0.0 and its last point just short of 0.3, so the
// closing offset is set outright. Without widening tasks the division is not reached.
void NWideGrooveSpiral::FinalShape(int)
{
    const double delta = mGrooveWidth - mToolWidth;
    const double a = mGrooveOffset;
    for (int k = 0; k < mRevolutionTasks; ++k) {
        NSpiralToolPath::FinalShape(k);
        MarkLastAndShift();
    }
    for (int k = 0; k < mWideningTasks; ++k) {
        NSpiralToolPath::FinalShape(k);
        mGrooveOffset = a + delta * static_cast<double>(k) / static_cast<double>(mWideningTasks);
        MarkLastAndShift();
    }
    mGrooveOffset = a + delta;
    for (int k = 0; k < mRevolutionTasks; ++k) {
        NSpiralToolPath::FinalShape(k);
        MarkLastAndShift();
    }
}

void NWideGrooveSpiral::LiftOff(int)
{
    for (int k = 0; k < mLiftOffTasks; ++k) {
        LiftOffLens(k);
        MarkLastAndShift();
    }
}

void NWideGrooveSpiral::LiftOffLens(int task)
{
    if (mLiftOffTasks == 0)
        return;
    const double end = mParameters->GetEndDistance();
    const double d = std::min(end * static_cast<double>(task) / static_cast<double>(mLiftOffTasks), end);
    NPoint5D out = CurrentPoint();
    out.SetRadius(out.GetRadius() + d);
    // The final position has to be taken before the base radius grows, or it would move outwards
    // with the lift.
    out.SetFinalRA(out.GetBaseRadius(), out.GetBaseAngle());
    out.SetBaseRA(out.GetBaseRadius() + d, out.GetBaseAngle());
    out.SetFeedRate(mParameters->GetEndSpeed());
    mListOfPoints->AddPoint(&out);
}

// Repeats the last point further out, twice, without moving the point index. The second point is
// built from a copy, because AddPoint extends the list it is read from.
void NWideGrooveSpiral::AddResetPoints(int)
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    if (points.empty())
        return;
    NPoint5D out = points.back();
    out.SetRadius(out.GetRadius() + mParameters->GetBladeRadius() + mGrooveWidth);
    mListOfPoints->AddPoint(&out);
    NPoint5D reset = mListOfPoints->GetPoints().back();
    reset.SetGrooveOffset(mGrooveOffset);
    mListOfPoints->AddPoint(&reset);
}

// ---- Two-phase

NTwoPhaseWideGrooveSpiral::NTwoPhaseWideGrooveSpiral(NPoint5DTaskProcessor* startStep,
                                                     NPoint5DTaskProcessor* finalStep, NSpiralParameters* parameters)
    : NWideGrooveSpiral(startStep, finalStep, parameters)
{
}

NTwoPhaseWideGrooveSpiral::~NTwoPhaseWideGrooveSpiral() = default;

bool NTwoPhaseWideGrooveSpiral::FeedsUsable() const
{
    const double feed = mParameters->GetFeed();
    return Positive(PhaseFeed(mParameters->GetPhaseOneFeed(), feed)) &&
           Positive(PhaseFeed(mParameters->GetPhaseTwoFeed(), feed));
}

void NTwoPhaseWideGrooveSpiral::PreExecute()
{
    FindTransitionToolPath();
    SetRunList(&mTransitionPath);
    NWideGrooveSpiral::PreExecute();
}

void NTwoPhaseWideGrooveSpiral::FindTransitionToolPath()
{
    // Only the tool radius grows, along the ray and not along the normal. Count and order stay
    // those of the final path, which SpiralPhaseOne needs to read it by mPointIndex.
    mTransitionPath = FinalPath();
    const double buffer = mParameters->GetFinalShapeBuffer();
    for (NPoint5D& p : mTransitionPath)
        p.SetRadius(p.GetRadius() + buffer);
}

void NTwoPhaseWideGrooveSpiral::DetermineSpiralRevolutions()
{
    const double buffer = mParameters->GetFinalShapeBuffer();
    const double feed = mParameters->GetFeed();
    const double f1 = PhaseFeed(mParameters->GetPhaseOneFeed(), feed);
    const double f2 = PhaseFeed(mParameters->GetPhaseTwoFeed(), feed);
    // The first cut always takes 0.5 mm of depth, less the buffer.
    const double one = std::ceil((0.5 - buffer) / f1 - 0.001);
    const double two = std::ceil(buffer / f2 - 1e-7);
    const double limit = static_cast<double>(MAX_TASKS);
    // Checked while still double, because casting NaN or a value out of range to int32_t is
    // undefined. With buffer 0.1 and feeds 0.2 and 0.05 the results are 2 and 2 whole revolutions.
    if (!std::isfinite(one) || !std::isfinite(two) || std::fabs(one) > limit || std::fabs(two) > limit)
        Fail("ERR_SPIRAL_TOO_LONG");
    mPhaseOneRevolutions = static_cast<int32_t>(one);
    mPhaseTwoRevolutions = static_cast<int32_t>(two);
    mSpiralRevolutions = static_cast<double>(mPhaseOneRevolutions) + static_cast<double>(mPhaseTwoRevolutions);
}

void NTwoPhaseWideGrooveSpiral::DetermineSpiralTasks()
{
    const std::vector<NPoint5D>& path = FinalPath();
    const auto angleBefore = [&]() {
        const size_t b = mPointIndex == 0 ? path.size() - 1 : static_cast<size_t>(mPointIndex) - 1;
        return path[b].GetAngle().GetRadians();
    };
    mPhaseOneTasks = CountSweep(2.0 * kPi * mPhaseOneRevolutions, angleBefore(), false);
    mPhaseTwoTasks = CountSweep(2.0 * kPi * mPhaseTwoRevolutions, angleBefore(), false);
    mSpiralTasks = mPhaseOneTasks + mPhaseTwoTasks;
    NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Spiral Tasks: %d", mSpiralTasks);
}

// Both loops count from 0, unlike the base spiral, so the run-on is not subtracted in the phase
// methods. These divide by their task count, which is above 0 whenever the loop body runs.
void NTwoPhaseWideGrooveSpiral::SpiralIn(int)
{
    for (int k = 0; k < mPhaseOneTasks; ++k) {
        SpiralPhaseOne(k);
        MarkLastAndShift();
    }
    for (int k = 0; k < mPhaseTwoTasks; ++k) {
        SpiralPhaseTwo(k);
        MarkLastAndShift();
    }
}

void NTwoPhaseWideGrooveSpiral::SpiralPhaseOne(int task)
{
    const double t = 1.0 - static_cast<double>(task) / static_cast<double>(mPhaseOneTasks);
    // The transition path is the final path moved out: same numbering.
    const NPoint5D q = mTransitionPath.at(static_cast<size_t>(mPointIndex) % mTransitionPath.size());
    NPoint5D out;
    OffsetPoint(StartShape(), q, t, out);
    out.SetFeedRate(mParameters->GetPhaseOneSpeed());
    mListOfPoints->AddPoint(&out);
}

void NTwoPhaseWideGrooveSpiral::SpiralPhaseTwo(int task)
{
    // Starts at 1, on the transition path where the first cut ended, and with 4 tasks ends at
    // 0.25; the stage after it works on the final outline.
    const double t = 1.0 - static_cast<double>(task) / static_cast<double>(mPhaseTwoTasks);
    NPoint5D out;
    OffsetPoint(mTransitionPath, CurrentPoint(), t, out);
    out.SetFeedRate(mParameters->GetPhaseTwoSpeed());
    mListOfPoints->AddPoint(&out);
}
