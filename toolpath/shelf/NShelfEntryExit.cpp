/*
 * Completes a copied shelving path with a way in and a way out, choosing between the straight and
 * the turning exit from the start and end settings. The work is done in place on one point list:
 * PreExecute fills it, ExecuteTask edits it and PostExecute publishes it. The raises in Z come
 * before the entry and exit are built, because both take their height from the path's end points
 * and would otherwise start at the old level.
 */
#include "toolpath/shelf/NShelfEntryExit.h"

#include "nutils/geometry/NInterpolate.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <numbers>

namespace {
// Raise of off-shape points on a segmented shelf (mm).
constexpr double kOffShapeRaise = 0.1;
// Clearance of the entry beyond the start distance (mm).
constexpr double kEntryClearance = 0.5;
// Entries and exits are cut into steps of 10 ms, at least this many.
constexpr double kStepsPerSecond = 100.0;
constexpr double kMinEntrySteps = 25.0;
constexpr double kMinExitSteps = 4.0;

using NPathMath::MetresPerMinuteToMmPerSecond;

// Steps for a move of distance at speed, at least the minimum; a speed that
// gives no finite count takes the minimum.
double StepCount(double distance, double speed, double minimum)
{
    // A move of 10 mm at 20 mm/s lasts 0.5 s and gives 50 steps. The count may be fractional. A
    // speed of 0 gives infinity or NaN, which the next check turns into the minimum.
    const double steps = distance / speed * kStepsPerSecond;
    if (!std::isfinite(steps) || steps < minimum)
        return minimum;
    return steps;
}

using NPathMath::MoveOut;
} // namespace

void NShelfEntryExit_Language::DefineText()
{
    SetText("ERR_LIFT_OFF_NOT_REACHED", "The start path does not turn far enough for the shelf's lift-off.");
}

NShelfEntryExit::NShelfEntryExit(NPoint5DTaskProcessor* path, NPoint5DTaskProcessor* startShape,
                                 NPoint5DTaskProcessor* startPath, NSpiralParameters* parameters,
                                 NToolPathCollisionChecker* checker, double previousFinalAngle, bool segmented)
    : NPoint5DTaskProcessor(parameters), NWLanguage(NShelfEntryExit_Language().GetClassID()), mPath(path),
      mStartShape(startShape), mStartPath(startPath), mChecker(checker), mPreviousFinalAngle(previousFinalAngle),
      mSegmented(segmented), mBladeRadius(parameters->GetBladeRadius())
{
    SetExportData(true);
    mColumnMask = COLUMNS_ALL;
}

void NShelfEntryExit::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mPath->GetListOfPoints());
}

void NShelfEntryExit::ExecuteTask(unsigned long)
{
    AddPhaseTwoOffset();
    if (mSegmented) {
        OffsetZ();
        // With the start angle at 0 the condition below holds, so a segmented shelf gets the
        // straight entry. The value is written to the parameter block, where later readers find it
        // too.
        mParameters->SetStartAngle(0.0);
    }
    if (mListOfPoints->GetNbrOfPoint() == 0)
        return; // nothing to enter or leave
    // Start angle and start distance must both be above 0 for the straight entry to be left out;
    // this step then puts nothing in front of the path.
    if (!(mParameters->GetStartAngle() > 0.0 && mParameters->GetStartDistance() > 0.0))
        AddSinglePointEntry();
    if (mSegmented || !(mParameters->GetEndAngle() > 0.0) || !(mParameters->GetEndDistance() > 0.0))
        AddSinglePointExit();
    else
        AddLiftOff();
}

void NShelfEntryExit::PostExecute()
{
    mListOfPoints->CopyPointsToTransformed();
    mTaskCount = mListOfPoints->GetNbrOfTransformedPoint();
}

void NShelfEntryExit::AddPhaseTwoOffset()
{
    // The raises add up: on a segmented shelf, a point marked both phase two and off-shape
    // receives this buffer and the off-shape raise.
    for (NPoint5D& point : mListOfPoints->GetPoints())
        if (point.IsPhaseTwoPoint())
            point.SetZ(point.GetZ() + mParameters->GetFinalShapeZBuffer());
}

void NShelfEntryExit::OffsetZ()
{
    for (NPoint5D& point : mListOfPoints->GetPoints())
        if (point.IsOffShape())
            point.SetZ(point.GetZ() + kOffShapeRaise);
}

void NShelfEntryExit::AddSinglePointEntry()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const double tilt = points.front().GetTilt().GetRadians();
    // The tilted tool reaches further sideways, so its length times the sine of the tilt is added.
    // A start distance of 5 mm, a length of 20 mm and a tilt of 0.1 rad give 5 + 2.0 + 0.5, about
    // 7.5 mm.
    const double distance =
        mParameters->GetStartDistance() + mParameters->GetTool()->GetLength() * std::sin(tilt) + kEntryClearance;
    const double startSpeed = mParameters->GetStartSpeed();
    const double n = StepCount(distance, MetresPerMinuteToMmPerSecond(startSpeed), kMinEntrySteps);
    const double step = distance / n;
    // The count need not be whole: at 30.6 the loop adds 30 points, each distance / 30.6 further
    // out than the last.
    for (int k = 1; k <= n; ++k) {
        NPoint5D outer = points.front();
        MoveOut(outer, step);
        outer.SetShelfOffset(outer.GetShelfOffset() + step);
        points.insert(points.begin(), outer);
        // The start speed goes to the point that is reached from the new one. The outermost point
        // therefore keeps the feed rate copied from the original first point.
        points[1].SetFeedRate(startSpeed);
    }
}

void NShelfEntryExit::AddSinglePointExit()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const double distance = mBladeRadius / 2.0;
    const double n = StepCount(distance, MetresPerMinuteToMmPerSecond(mParameters->GetStartSpeed()), kMinExitSteps);
    const double step = distance / n;
    // The rise is spread evenly over the steps, and a segmented shelf climbs twice the end Z
    // distance.
    const double rise = (mSegmented ? 2.0 : 1.0) * mParameters->GetEndZDistance() / n;
    for (int k = 1; k <= n; ++k) {
        NPoint5D outer = points.back();
        MoveOut(outer, step);
        outer.SetShelfOffset(outer.GetShelfOffset() + step);
        outer.SetZ(outer.GetZ() + rise);
        outer.SetFeedRate(mParameters->GetEndSpeed());
        points.push_back(outer);
    }
}

size_t NShelfEntryExit::FindStartIndex(double angle) const
{
    const std::vector<NPoint5D>& path = mStartPath->GetListOfPoints()->GetTransformedPoints();
    if (angle == 0.0 || path.empty())
        return 0;
    for (size_t k = 1; k < path.size(); ++k) {
        const double previous = path[k - 1].GetAngle().GetRadians();
        const double current = path[k].GetAngle().GetRadians();
        const double step = NAngle::AngleDelta(previous, current);
        // The angle lies between two neighbours when neither is further from it than they are from
        // each other. For neighbours at 10 and 20 degrees, an angle of 15 gives 10 >= 5 twice and
        // returns the index of the second.
        if (step >= NAngle::AngleDelta(angle, current) && step >= NAngle::AngleDelta(angle, previous))
            return k;
    }
    // If no pair encloses the angle, the last point is used.
    return path.size() - 1;
}

size_t NShelfEntryExit::DetermineLiftOffTasks(size_t start) const
{
    const std::vector<NPoint5D>& path = mStartPath->GetListOfPoints()->GetTransformedPoints();
    const size_t n = path.size();
    const double goal = mParameters->GetEndAngle() * std::numbers::pi / 180.0;
    // An empty path has to be refused here, since the indices below are taken modulo its size.
    if (n == 0 || !std::isfinite(goal))
        throw NUtils::NWException(GetStringID("ERR_LIFT_OFF_NOT_REACHED"));
    // The outlines run in positive rotation, so the sum grows by a turn per
    // lap; a path that does not cover the goal within that many laps plus
    // one never will.
    const size_t limit = n * (static_cast<size_t>(goal / (2.0 * std::numbers::pi)) + 2);
    // The sum starts from the point before the start index, wrapping to the last point for index
    // 0, so the step onto the first lift-off point already counts.
    double previous = path[(start + n - 1) % n].GetAngle().GetRadians();
    double sum = 0.0;
    size_t count = 0;
    for (size_t k = start; sum < goal; ++k) {
        // With 100 points and an end angle of 450 degrees, the limit is 100 * (1 + 2), or 300
        // points. Without it, a path that never gathers the angle would loop for ever.
        if (count == limit)
            throw NUtils::NWException(GetStringID("ERR_LIFT_OFF_NOT_REACHED"));
        const double angle = path[k % n].GetAngle().GetRadians();
        NUtils::NInterpolate::AngleDeltaEx(previous, angle, sum);
        previous = angle;
        ++count;
    }
    return count;
}

void NShelfEntryExit::AddLiftOff()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    // This is a copy because adding points below can move the list's storage and would leave a
    // reference dangling.
    const NPoint5D last = points.back();
    const double z0 = last.GetZ();
    const NAngle t0 = last.GetTilt();
    const std::vector<NPoint5D>& path = mStartPath->GetListOfPoints()->GetTransformedPoints();
    size_t s = FindStartIndex(last.GetAngle().GetRadians());
    // The caller enters only with an end angle above 0, so at least one point is counted and the
    // division by m below is valid.
    const size_t m = DetermineLiftOffTasks(s);
    for (size_t i = 0; i < m; ++i) {
        NPoint5D point = path[s];
        // The outward shift starts at 0 and stays one share below the end distance: 4 mm over 8
        // points gives 0, 0.5 and so on up to 3.5 mm.
        MoveOut(point, mParameters->GetEndDistance() * static_cast<double>(i) / static_cast<double>(m));
        point.SetFeedRate(mParameters->GetEndSpeed());
        // Height and tilt come from the last shelf point, not from the start path. The full end Z
        // distance applies from the first lift-off point on.
        point.SetZ(z0 + mParameters->GetEndZDistance());
        point.SetTilt(t0);
        // The offset is measured anew from the base point, as the copied one belongs to the start
        // path before the shift.
        point.SetShelfOffset(std::hypot(point.GetX() - point.GetBaseX(), point.GetY() - point.GetBaseY()));
        points.push_back(point);
        s = (s + 1) % path.size();
    }
}
