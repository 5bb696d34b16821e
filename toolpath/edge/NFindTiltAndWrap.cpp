/*
 * Gives the points of a path their tilt and smooths it along the path. PreExecute copies the input
 * step's points, notes whether the second step's list is already tilted and, for groove and bevel
 * paths, reads the profile's tilts into a table. ExecuteTask then sets one point per task, from
 * the table or by the rule for the phase. PostExecute limits the finishing tilts, smooths, and
 * only then overwrites the second step's list, because the rimless rule still reads that list
 * while the tasks run. A tool without four axes skips the rules and the limits but not the
 * smoothing.
 */
#include "toolpath/edge/NFindTiltAndWrap.h"

#include "edgeprofile/NLensProfile.h"
#include "job/outline/NShapePoint.h"
#include "nutils/geometry/NInterpolate.h"
#include "toolpath/edge/NEdgeStepMath.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/step/NCheckTiltStatus.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {
using NEdgeStepMath::kSmoothingPasses;
// The finishing mill's tilt floor: 1 degree at this base radius (mm),
// one more for every kFloorSlope mm nearer the chuck.
constexpr double kFloorRadius = 18.398;
constexpr double kFloorSlope = -0.3335;
constexpr double kMaxFinishingTilt = 0.5235987755982988; // 30 degrees
} // namespace

// InterpolateBase looks this text up by its identifier, so the two have to stay the same.
void NFindTiltAndWrap_Language::DefineText()
{
    SetText("ERR_RADIUS_NOT_FOUND", "The tool path does not cross the angle that was looked up.");
}

NFindTiltAndWrap::NFindTiltAndWrap(NPoint5DTaskProcessor* input, NPoint5DTaskProcessor* second,
                                   NSpiralParameters* parameters, NCyclePhase* phase, double tiltReduction,
                                   NCheckTiltStatus* tiltStatus)
    : NPoint5DTaskProcessor(parameters), NWLanguage(NFindTiltAndWrap_Language().GetClassID()), mInput(input),
      mSecond(second), mPhase(phase), mTiltReduction(tiltReduction), mTiltStatus(tiltStatus),
      mLens(parameters->GetLens())
{
    SetExportData(true);
    mColumnMask = COLUMN_X | COLUMN_Y;
}

void NFindTiltAndWrap::PreExecute()
{
    // Read when the step runs, so a value the status step arrives at after this object was built
    // still counts.
    if (mTiltStatus)
        mTiltReduction = mTiltStatus->GetTiltReduction();
    mListOfPoints->CopyTransformedPoints(*mInput->GetListOfPoints());
    mTaskCount = static_cast<uint32_t>(mListOfPoints->GetNbrOfPoint());
    // One tilted point is enough to mark the whole list as tilted. The scan has to happen here,
    // since PostExecute replaces the second step's points with this step's.
    for (const NPoint5D& point : mSecond->GetListOfPoints()->GetPoints()) {
        if (point.GetTilt().GetRadians() != 0.0) {
            mSecondStepTilted = true;
            break;
        }
    }
    FindProfileTilts();
}

// Entry i belongs to point i and holds the profile's tilt before the reduction. An early return
// leaves the table empty, and ExecuteTask then chooses a rule for each point.
void NFindTiltAndWrap::FindProfileTilts()
{
    mProfileTilts.clear();
    if (mTaskCount == 0 || !mParameters->ToolHasFourAxes())
        return;
    const int32_t type = mParameters->GetPhaseType();
    int profileType = 0;
    if (type == NSpiralParameters::GROOVING)
        profileType = NEdgeProfile::PROFILE_GROOVE;
    else if (type != NSpiralParameters::SHELVING && mParameters->GetBeveledLens())
        profileType = NEdgeProfile::PROFILE_BEVEL;
    else
        return;
    // One pass over the outline, which nothing changes while the tasks run.
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    if (profile == nullptr)
        return;
    // Has to be a named object: it then lives until the function returns and spans every lookup of
    // the loop.
    const NEdgeProfile::NLensProfile::FixedOutlinesScope fixedOutlines(profile);
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    mProfileTilts.reserve(points.size());
    for (const NPoint5D& point : points)
        mProfileTilts.push_back(profile->GetRefValues(profileType, point.GetShapeIndex()).Tilt());
}

void NFindTiltAndWrap::ExecuteTask(unsigned long task)
{
    if (mTaskCount == 0 || !mParameters->ToolHasFourAxes())
        return; // a tool that cannot lean keeps the tilts it was given
    // The reduction comes off here and not in the table: a profile tilt of 0.20 with a reduction
    // of 0.05 gives 0.15 radians, the same as FindGrooveTilt or FindBevelTilt would set.
    if (task < mProfileTilts.size()) {
        NPoint5D& point = mListOfPoints->GetPoint(task);
        point.SetTilt(NAngle(mProfileTilts[task] - mTiltReduction, NAngle::RADIANS));
        return;
    }
    // Grooving and shelving are tested before the bevel, so a beveled lens in one of these phases
    // does not get the bevel's tilt.
    const int32_t type = mParameters->GetPhaseType();
    if (type == NSpiralParameters::GROOVING)
        FindGrooveTilt(task);
    else if (type == NSpiralParameters::SHELVING)
        FindShelfTilt(task);
    else if (mParameters->GetBeveledLens())
        FindBevelTilt(task);
    else
        FindRimlessTilt(task);
}

void NFindTiltAndWrap::FindGrooveTilt(size_t index)
{
    NPoint5D& point = mListOfPoints->GetPoint(index);
    const NEdgeProfile::NLensProfileRefValues ref =
        mParameters->GetLensProfile()->GetRefValues(NEdgeProfile::PROFILE_GROOVE, point.GetShapeIndex());
    point.SetTilt(NAngle(ref.Tilt() - mTiltReduction, NAngle::RADIANS));
}

void NFindTiltAndWrap::FindBevelTilt(size_t index)
{
    NPoint5D& point = mListOfPoints->GetPoint(index);
    const NEdgeProfile::NLensProfileRefValues ref =
        mParameters->GetLensProfile()->GetRefValues(NEdgeProfile::PROFILE_BEVEL, point.GetShapeIndex());
    point.SetTilt(NAngle(ref.Tilt() - mTiltReduction, NAngle::RADIANS));
}

// Takes the front surface's tilt as it is; unlike the groove, bevel and rimless rules it subtracts
// no tilt reduction.
void NFindTiltAndWrap::FindShelfTilt(size_t index)
{
    NPoint5D& point = mListOfPoints->GetPoint(index);
    NJob::NShapePoint at("", nullptr);
    at.R.SetValue(point.GetFinalRadius());
    at.A.SetRadians(point.GetAngle().GetRadians());
    point.SetTilt(NAngle(mParameters->GetLensProfile()->GetFrontCurveTiltAtPoint(at), NAngle::RADIANS));
}

// Looks the edge up by base radius and base angle, where the groove and bevel rules go by the
// shape index. With an untilted second step the reduced edge tilt is the result; otherwise the
// tilt the point already carries is scaled.
void NFindTiltAndWrap::FindRimlessTilt(size_t index)
{
    NPoint5D& point = mListOfPoints->GetPoint(index);
    const NEdgeProfile::NLensProfileRefValues ref = mParameters->GetLensProfile()->GetRefValues(
        NEdgeProfile::PROFILE_RIMLESS, point.GetBaseRadius(), point.GetBaseAngle());
    const double tilt = ref.Tilt() - mTiltReduction;
    if (!mSecondStepTilted) {
        point.SetTilt(NAngle(tilt, NAngle::RADIANS));
        return;
    }
    // The final shape is tilted already: scale this point's tilt by how the
    // edge leans here against how the final shape leans at this angle.
    const std::vector<NPoint5D> crossings = mSecond->GetListOfPoints()->GetPoint(point.GetBaseAngle());
    double nearest = std::numeric_limits<double>::max();
    double referenceTilt = 0.0;
    // The final shape may be crossed more than once at this angle. The crossing nearest in base
    // radius counts, and of two equally near ones the first.
    for (const NPoint5D& crossing : crossings) {
        const double distance = std::fabs(crossing.GetBaseRadius() - point.GetBaseRadius());
        if (distance < nearest) {
            nearest = distance;
            referenceTilt = crossing.GetTilt().GetRadians();
        }
    }
    // The ratio is 0 when there is no crossing or the nearest one is upright, which avoids a
    // division by zero and sets the point's tilt to 0. Example: an edge tilt of 0.10 against a
    // reference of 0.20 gives 0.5, so a carried tilt of 0.30 becomes 0.15.
    const double ratio = referenceTilt == 0.0 ? 0.0 : tilt / referenceTilt;
    point.SetTilt(NAngle(point.GetTilt().GetRadians() * ratio, NAngle::RADIANS));
}

void NFindTiltAndWrap::PostExecute()
{
    mProfileTilts.clear();
    if (mParameters->GetPhaseType() == NSpiralParameters::FINISHING && mParameters->ToolHasFourAxes())
        AdjustTiltForMillCollision();
    // Smoothing has to come before the copies below, or the transformed points and the second step
    // would get the unsmoothed tilts.
    SmoothTilt();
    mListOfPoints->CopyPointsToTransformed();
    // The second step may be this step itself, whose list needs no copy from itself.
    if (mSecond != this) {
        NListOfPoint5D* second = mSecond->GetListOfPoints();
        second->CopyTransformedPoints(*mListOfPoints);
        second->CopyPointsToTransformed();
    }
    mTaskCount = static_cast<uint32_t>(mListOfPoints->GetNbrOfTransformedPoint());
}

void NFindTiltAndWrap::AdjustTiltForMillCollision()
{
    for (NPoint5D& point : mListOfPoints->GetPoints()) {
        double degrees = point.GetTilt().GetDegrees();
        // At a base radius of 15.063 the floor is 1 + (-3.335 / -0.3335) = 11 degrees. Beyond
        // about 18.73 mm it is negative, so small negative tilts may stay there.
        const double floor = 1.0 + (point.GetBaseRadius() - kFloorRadius) / kFloorSlope;
        if (floor > degrees)
            degrees = floor;
        NAngle tilt(degrees, NAngle::DEGREES);
        // The cap is applied after the floor and wins over it: below a base radius of about 8.73
        // mm the floor passes 30 degrees and the tilt stays at 30.
        if (tilt.GetRadians() > kMaxFinishingTilt)
            tilt.SetRadians(kMaxFinishingTilt);
        point.SetTilt(tilt);
    }
}

void NFindTiltAndWrap::Smooth(std::vector<double>& values)
{
    NEdgeStepMath::SmoothPass(values, 0);
}

// Smooths a separate array of radians, each pass working on the result of the one before; the
// points are written once at the end.
void NFindTiltAndWrap::SmoothTilt()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    std::vector<double> tilt(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        tilt[i] = points[i].GetTilt().GetRadians();
    for (unsigned p = 0; p < kSmoothingPasses; ++p)
        Smooth(tilt);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].SetTilt(NAngle(tilt[i], NAngle::RADIANS));
}

// Tests each pair of neighbouring points, but not the last point with the first. The search starts
// from 0, so an angle held only by negative tilts also gives 0.
double NFindTiltAndWrap::GetTiltAtAngle(double angle) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    double largest = 0.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        double tilt = 0.0;
        if (InterpolateEx(angle, tilt, points[i].GetAngle().GetRadians(), points[i + 1].GetAngle().GetRadians(),
                          points[i].GetTilt().GetRadians(), points[i + 1].GetTilt().GetRadians()))
            largest = std::max(largest, tilt);
    }
    return largest;
}

double NFindTiltAndWrap::InterpolateBase(const std::vector<NPoint5D>& points, double angle, uint32_t* start) const
{
    return NEdgeStepMath::InterpolateRadius(points, angle, start, true, GetStringID("ERR_RADIUS_NOT_FOUND"));
}

bool NFindTiltAndWrap::InterpolateEx(double angle, double& result, double a1, double a2, double r1, double r2)
{
    return NUtils::NInterpolate::InterpolateEx(angle, result, a1, a2, r1, r2);
}

// The header goes out together with row 0, so an empty path writes neither.
void NFindTiltAndWrap::AppendRow(std::string& text, unsigned long row) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetTransformedPoints();
    if (row >= points.size())
        return;
    NCsvRow out(text);
    if (row == 0)
        out << "X,Y,Z,Tilt,Wrap\n";
    const NPoint5D& p = points[row];
    out << p.GetX() << "," << p.GetY() << "," << p.GetZ() << "," << p.GetTilt().GetRadians() << ","
        << p.GetWrap().GetRadians();
}
