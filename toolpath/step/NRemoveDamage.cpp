/*
 * Filters a predecessor's path against the final shape and completes the points that remain.
 * Preparation copies the path and builds the damage reference once, each task then checks one
 * index against it, and the closing step works on the points left over. The parameters must not be
 * null here, and the blade radius has to be set before the tasks run.
 */
#include "toolpath/step/NRemoveDamage.h"

#include "toolpath/step/NSpiralParameters.h"

#include <cmath>

namespace {
// Base radii further apart than this belong to different outline runs (mm).
constexpr double kBaseJump = 1.0;

// Shifts the base by the same radius and angle difference as the path itself: from base radius 25
// at radius 30, a neighbour at radius 29.5 gets base radius 24.5.
void CarryBase(NPoint5D& to, const NPoint5D& from)
{
    const double radius = from.GetBaseRadius() + (to.GetRadius() - from.GetRadius());
    const double angle = from.GetBaseAngle().GetRadians() + (to.GetAngle().GetRadians() - from.GetAngle().GetRadians());
    to.SetBaseRA(radius, NAngle(angle, NAngle::RADIANS));
}
} // namespace

NRemoveDamage::NRemoveDamage(NPoint5DTaskProcessor* path, NPoint5DTaskProcessor* finalShape,
                             NSpiralParameters* parameters, std::vector<NPoint>* toolPath)
    : NPoint5DTaskProcessor(parameters), mPath(path), mFinalShape(finalShape), mToolPath(toolPath)
{
    SetExportData(true);
    mColumnMask = COLUMNS_ALL;
}

void NRemoveDamage::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mPath->GetListOfPoints());
    mReferencePoints = NListOfPoint5D::NDamageReference(mFinalShape->GetListOfPoints()->GetTransformedPoints());
    mTaskCount = mListOfPoints->GetNbrOfPoint();
}

void NRemoveDamage::ExecuteTask(unsigned long task)
{
    if (mListOfPoints->GetNbrOfPoint() == 0)
        return;
    mListOfPoints->FindAndRemoveCollateralDamage(static_cast<int64_t>(task), mParameters->GetBladeRadius(),
                                                 mReferencePoints);
}

void NRemoveDamage::RepairBase()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetTransformedPoints();
    const size_t n = points.size();
    const size_t middle = n / 2;
    // Each comparison sees the neighbour as already repaired, so a correction can spread outward.
    // With base radii 20, 20.2, 25, 25.1 the middle is index 2: index 1 is rebuilt from it, then
    // index 0 is measured against the new index 1.
    for (size_t k = middle; k >= 1 && k < n; --k)
        if (std::fabs(points[k].GetBaseRadius() - points[k - 1].GetBaseRadius()) > kBaseJump)
            CarryBase(points[k - 1], points[k]);
    for (size_t k = middle; k + 1 < n; ++k)
        if (std::fabs(points[k].GetBaseRadius() - points[k + 1].GetBaseRadius()) > kBaseJump)
            CarryBase(points[k + 1], points[k]);
}

void NRemoveDamage::PostExecute()
{
    // Must come before the loop below, which copies the base positions into the final ones.
    if (mParameters->GetPhaseType() == NSpiralParameters::SEGMENTED_SHELVING)
        RepairBase();
    std::vector<NPoint5D>& points = mListOfPoints->GetTransformedPoints();
    mTaskCount = points.size();
    for (NPoint5D& point : points)
        point.SetFinalRA(point.GetBaseRadius(), point.GetBaseAngle());
    if (mToolPath) {
        mToolPath->reserve(mToolPath->size() + points.size());
        for (const NPoint5D& point : points) {
            NPoint plain;
            plain.SetXY(point.GetX(), point.GetY());
            mToolPath->push_back(plain);
        }
    }
}
