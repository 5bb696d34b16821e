/*
 * Places the points of a shelving pass in Z, tilt and radius. PreExecute copies the input path,
 * ExecuteTask works over the whole path in one call, and PostExecute applies the chuck limit and
 * fills the transformed points. Pass 0 works out its own tilts, by smoothing alone or from the
 * shelf around each point. Later passes take their tilts from the first pass's transformed points
 * and shift their radii to match, so that pass must be finished before they run. The tilt search
 * of pass 0 likewise needs the transformed points of mSecond as its shelf outline.
 */
#include "toolpath/edge/NFindShelfZPosition.h"

#include "edgeprofile/NLensProfile.h"
#include "job/outline/NShapePoint.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"
#include "toolpath/edge/NEdgeStepMath.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {
constexpr unsigned kZPasses = 20;
constexpr unsigned kTiltPasses = 20;
constexpr unsigned kFollowPasses = 30;
// A neighbour's base point nearer than this to the point's final position
// tells nothing about the slope (mm).
constexpr double kMinNeighbourDistance = 0.02;
// Cuts into the shelf below this depth are left alone (mm).
constexpr double kMinExcess = 0.03;
// The chuck's radius beyond the tool's own (mm) and the margin kept from it.
constexpr double kChuckRadius = 10.0;
constexpr double kChuckMargin = 0.017453292519943295; // one degree
// The shelf depth share of the later passes hinges on the tool's reach.
constexpr double kToolReachAllowance = 0.1;

NJob::NShapePoint ShapePoint(double radius, const NAngle& angle)
{
    NJob::NShapePoint point("", nullptr);
    point.R.SetValue(radius);
    point.A.SetRadians(angle.GetRadians());
    return point;
}
} // namespace

void NFindShelfZPosition_Language::DefineText()
{
    SetText("ERR_RADIUS_NOT_FOUND", "The shelf outline does not cross the angle of a shelving point.");
    SetText("ERR_CHUCK_NOT_CLEARED", "No tilt keeps the shelving tool out of the chuck at point %INT_A%.");
    SetText("ERR_PREVIOUS_PASS_TOO_SHORT", "The first shelving pass has fewer points than this pass.");
}

NFindShelfZPosition::NFindShelfZPosition(NPoint5DTaskProcessor* input, NPoint5DTaskProcessor* second,
                                         NSpiralParameters* parameters, NToolPathCollisionChecker* checker,
                                         int passIndex, NListOfPoint5D* previousPoints, bool smoothTilt)
    : NPoint5DTaskProcessor(parameters), NWLanguage(NFindShelfZPosition_Language().GetClassID()),
      mSmoothTilt(smoothTilt), mInput(input), mSecond(second), mChecker(checker), mPassIndex(passIndex),
      mPreviousPoints(previousPoints)
{
    SetExportData(true);
}

void NFindShelfZPosition::PreExecute()
{
    mListOfPoints->CopyPoints(*mInput->GetListOfPoints());
}

// Z is smoothed before the tilt search, which compares neighbours' Z values. A later pass returns
// early, as its tilts come from the first pass.
void NFindShelfZPosition::ExecuteTask(unsigned long)
{
    FindZPosition();
    if (mPassIndex != 0) {
        AdjustForPreviousPhaseAngles();
        return;
    }
    SmoothZ(kZPasses, 0);
    if (mSmoothTilt)
        SmoothTilt(kTiltPasses, 0);
    else
        AdjustForCollateralDamage();
}

// The chuck check comes after the changes to tilt and radius, as it depends on both, and before
// the copy, so the transformed points hold the limited tilts.
void NFindShelfZPosition::PostExecute()
{
    AdjustTiltForToolCollision();
    mListOfPoints->CopyPointsToTransformed();
    mTaskCount = mListOfPoints->GetNbrOfTransformedPoint();
}

void NFindShelfZPosition::FindZPosition()
{
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    for (NPoint5D& point : points) {
        const double tilt = profile->GetFrontCurveTiltAtPoint(ShapePoint(point.GetFinalRadius(), point.GetAngle()));
        point.SetTilt(NAngle(tilt, NAngle::RADIANS));
    }
    // Largest distance from the shelf to the lens back over the path, at least 0. One value serves
    // the whole path, so a later pass is raised evenly.
    double depth = 0.0;
    for (const NPoint5D& point : points) {
        const NEdgeProfile::NLensProfileReference ref =
            profile->GetRefPoint(NEdgeProfile::PROFILE_SHELF, point.GetFinalRadius(), point.GetFinalAngle());
        depth = std::max(depth, profile->GetBack(ref) - ref.Z.GetValue());
    }
    const double reach = mParameters->GetTool()->GetLength() - kToolReachAllowance;
    for (NPoint5D& point : points) {
        const double e =
            profile->GetRefPoint(NEdgeProfile::PROFILE_SHELF, point.GetBaseRadius(), point.GetBaseAngle()).Z.GetValue();
        // For a depth of 6, pass 2 adds 4; pass 1 adds 2 when reach is 2, as 6 > 4, and 3 when
        // reach is 4. Pass 0 stays on the shelf.
        double offset = e;
        if (mPassIndex == 2)
            offset = e + 2.0 * depth / 3.0;
        else if (mPassIndex == 1)
            offset = depth > 2.0 * reach ? e + depth / 3.0 : e + depth / 2.0;
        // Added to the Z already in the copied input, not put in its place.
        point.SetZ(point.GetZ() + offset);
        const double delta = AngleDelta(point.GetAngle().GetRadians(), point.GetFinalAngle().GetRadians());
        // Takes the final radius along the point's own angle: radius 30, final radius 20 and a
        // delta of 60 degrees give 30 - 10 = 20.
        point.SetShelfOffset(point.GetRadius() - std::cos(delta) * point.GetFinalRadius());
    }
}

// With a Z feed in use, backward-path points neither get a new tilt nor count as neighbours in the
// tilt search.
bool NFindShelfZPosition::SkipsBackwardPath(const NPoint5D& point) const
{
    return point.IsBackwardPath() && mParameters->GetZFeed() != 0.0;
}

// Looks for the place where the shelf rises highest above the tilted tool, first at the outline
// point on the final angle, then at path points within the tool's radius, and takes the new tilt
// from it. Neighbours' tilts are not read, so the order of points has no effect until the
// smoothing.
void NFindShelfZPosition::AdjustForCollateralDamage()
{
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const std::vector<NPoint5D>& outline = mSecond->GetListOfPoints()->GetTransformedPoints();
    const size_t n = points.size();
    std::vector<double> outlineRadius(n), outlineZ(n);
    for (size_t i = 0; i < n; ++i) {
        const NAngle finalAngle = points[i].GetFinalAngle();
        // Searches from the first pair each time; an angle that no pair holds raises
        // ERR_RADIUS_NOT_FOUND and ends the step.
        outlineRadius[i] = Interpolate(outline, finalAngle.GetRadians());
        outlineZ[i] =
            profile->GetRefPoint(NEdgeProfile::PROFILE_SHELF, outlineRadius[i], finalAngle).Z.GetValue();
    }
    const double toolRadius = mParameters->GetTool()->GetRadius();
    const double tiltLimit = profile->Options().Shelf.MaxTiltShelf.GetRadians();
    for (size_t j = 0; j < n; ++j) {
        NPoint5D& point = points[j];
        if (SkipsBackwardPath(point))
            continue;
        const double t = point.GetTilt().GetRadians();
        double best = t;
        double worst = 0.0;
        const double zf = profile
                              ->GetRefPoint(NEdgeProfile::PROFILE_SHELF, point.GetFinalRadius(),
                                            point.GetFinalAngle())
                              .Z.GetValue();
        const double dR = outlineRadius[j] - point.GetFinalRadius();
        // Height the tool's flank gains over dR at tilt t. With t = 0, dR = 2 and the outline 0.5
        // above zf, worst becomes 0.5 and best atan(0.25), about 14 degrees.
        const double m = std::tan(t) * dR;
        if (m < 0.0)
            continue;
        if (outlineZ[j] - zf - m > worst) {
            best = std::atan((outlineZ[j] - zf) / dR);
            worst = outlineZ[j] - zf - m;
        }
        for (size_t k = 0; k < n; ++k) {
            const NPoint5D& other = points[k];
            if (k == j || SkipsBackwardPath(other))
                continue;
            if (std::hypot(point.GetX() - other.GetX(), point.GetY() - other.GetY()) > toolRadius)
                continue;
            const double s = std::hypot(point.GetFinalX() - other.GetBaseX(), point.GetFinalY() - other.GetBaseY());
            if (s < kMinNeighbourDistance)
                continue;
            const double mk = std::tan(t) * s;
            // Measured against the starting tilt t, not against best, so the neighbour with the
            // largest excess decides, not the one with the steepest slope.
            if (mk >= 0.0 && other.GetZ() - zf - mk > worst) {
                best = std::atan((other.GetZ() - zf) / s);
                worst = other.GetZ() - zf - mk;
            }
        }
        best = std::min(best, tiltLimit);
        // The limit reaches only tilts replaced here: a point with less excess than kMinExcess
        // keeps its front-curve tilt until the smoothing.
        if (worst >= kMinExcess)
            point.SetTilt(NAngle(best, NAngle::RADIANS));
    }
    // The first call spreads the new tilts both ways; the second only lowers values, so it takes
    // off peaks and leaves dips.
    SmoothTilt(kTiltPasses, 0);
    SmoothTilt(kTiltPasses, -1);
}

void NFindShelfZPosition::AdjustForPreviousPhaseAngles()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    static const std::vector<NPoint5D> kNone;
    // A null mPreviousPoints counts as an empty list, so the length check below stops the step
    // before previous is indexed without a bounds check.
    const std::vector<NPoint5D>& previous = mPreviousPoints ? mPreviousPoints->GetTransformedPoints() : kNone;
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
              "Adjust Tilt and Radii for 2nd/3rd shelving passes. Num Points %d %d", static_cast<int>(points.size()),
              static_cast<int>(previous.size()));
    // Each point follows the first pass's point of the same index.
    if (previous.size() < points.size())
        throw NUtils::NWException(GetStringID("ERR_PREVIOUS_PASS_TOO_SHORT"));
    std::vector<double> shift(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const NAngle tilt = previous[i].GetTilt();
        points[i].SetTilt(tilt);
        // Follows the tilted wall: at 45 degrees, a point 2 higher than in the first pass moves in
        // by 2.
        shift[i] = std::tan(tilt.GetRadians()) * (points[i].GetZ() - previous[i].GetZ());
    }
    // The shift is smoothed apart from the radius, so the path's own shape is not blurred.
    for (unsigned p = 0; p < kFollowPasses; ++p)
        Smooth(shift, 0);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].SetRadius(points[i].GetRadius() - shift[i]);
}

void NFindShelfZPosition::AdjustTiltForToolCollision()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const double length = mParameters->GetTool()->GetLength();
    const double toolRadius = mParameters->GetTool()->GetRadius();
    for (size_t i = 0; i < points.size(); ++i) {
        NPoint5D& point = points[i];
        // Room between tool and chuck: radius 25 less 10 less a tool radius of 5 leaves 10. A tool
        // of length 20 then reaches too far beyond 30 degrees and is set back to 29.
        const double clearance = point.GetRadius() - kChuckRadius - toolRadius;
        const double reach = length * std::sin(point.GetTilt().GetRadians());
        if (!(reach > clearance))
            continue;
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "PRE - Point %d would cut %0.2f mm into chuck.",
                  static_cast<int>(i), reach - clearance);
        const double ratio = clearance / length;
        // The arcsine has no result outside -1 to 1: a clearance of -25 with length 20 gives -1.25
        // and raises the error. The negated form also catches not-a-number.
        if (!(ratio >= -1.0 && ratio <= 1.0)) {
            NUtils::NWStringVar vars;
            vars.Set("INT_A", static_cast<int>(i));
            throw NUtils::NWException(GetStringID("ERR_CHUCK_NOT_CLEARED"), vars);
        }
        const double tilt = std::asin(ratio) - kChuckMargin;
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Point %d new tilt angle %0.6f.", static_cast<int>(i),
                  tilt);
        point.SetTilt(NAngle(tilt, NAngle::RADIANS));
    }
    // Only logs; a point still reported here does not stop the step.
    for (size_t i = 0; i < points.size(); ++i) {
        const double clearance = points[i].GetRadius() - kChuckRadius - toolRadius;
        const double reach = length * std::sin(points[i].GetTilt().GetRadians());
        if (reach > clearance)
            NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
                      "AFTER - Point %d would cut %0.2f mm into chuck.", static_cast<int>(i), reach - clearance);
    }
}

void NFindShelfZPosition::Smooth(std::vector<double>& values, int mode)
{
    NEdgeStepMath::SmoothPass(values, mode);
}

void NFindShelfZPosition::SmoothZ(unsigned passes, int mode)
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    std::vector<double> z(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        z[i] = points[i].GetZ();
    for (unsigned p = 0; p < passes; ++p)
        Smooth(z, mode);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].SetZ(z[i]);
}

void NFindShelfZPosition::SmoothTilt(unsigned passes, int mode)
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    std::vector<double> tilt(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        tilt[i] = points[i].GetTilt().GetRadians();
    for (unsigned p = 0; p < passes; ++p)
        Smooth(tilt, mode);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].SetTilt(NAngle(tilt[i], NAngle::RADIANS));
}

double NFindShelfZPosition::AngleDelta(double a, double b)
{
    return NAngle::AngleDelta(a, b);
}

double NFindShelfZPosition::Interpolate(const std::vector<NPoint5D>& points, double angle, uint32_t* start) const
{
    return NEdgeStepMath::InterpolateRadius(points, angle, start, false, GetStringID("ERR_RADIUS_NOT_FOUND"));
}

double NFindShelfZPosition::ComputeAngle(double x, double y)
{
    return NAngle::ComputeAngle(x, y);
}

void NFindShelfZPosition::AppendRow(std::string& text, unsigned long row) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetTransformedPoints();
    if (row >= points.size())
        return;
    NCsvRow out(text);
    if (row == 0)
        out << "X,Y,Z,Tilt,BX,BY,FX,FY\n";
    const NPoint5D& p = points[row];
    // Tilt is written in degrees, though the steps above work in radians.
    out << p.GetX() << "," << p.GetY() << "," << p.GetZ() << "," << p.GetTilt().GetDegrees() << "," << p.GetBaseX()
        << "," << p.GetBaseY() << "," << p.GetFinalX() << "," << p.GetFinalY();
}
