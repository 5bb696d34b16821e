/*
 * Rounds the sharp corners of a tool path by appending, for each path point, either a run of arc
 * points or a marked copy of that point. The path step supplies the points to work on and the
 * shape step the angles and arc centres, so both must have finished before PreExecute. Tasks
 * append to one output list and must run in ascending order. PostExecute then sets the task count
 * to the output size.
 */
#include "toolpath/step/NAddCorners.h"

#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <numbers>

namespace {
using NPathMath::kConvexCorner;
using NPathMath::kConcaveCorner;
} // namespace

NAddCorners::NAddCorners(NPoint5DTaskProcessor* path, NPoint5DTaskProcessor* shape, NSpiralParameters* parameters)
    : NPoint5DTaskProcessor(parameters), mPath(path), mShape(shape)
{
    SetExportData(true);
    mColumnMask = COLUMNS_ALL;
}

void NAddCorners::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mPath->GetListOfPoints());
    mReferencePoints = &mShape->GetListOfPoints()->GetTransformedPoints();
    mTaskCount = mListOfPoints->GetNbrOfPoint();
    mIncluded.assign(mTaskCount, 0.0);
    mIncludedKnown.assign(mTaskCount, false);
}

const std::vector<NPoint5D>& NAddCorners::Reference() const
{
    static const std::vector<NPoint5D> none;
    return mReferencePoints != nullptr ? *mReferencePoints : none;
}

double NAddCorners::IncludedAngle(int64_t index)
{
    NListOfPoint5D& list = *mListOfPoints;
    const size_t at = list.ModIndex(index);
    if (at >= mIncluded.size()) {
        mIncluded.resize(list.GetNbrOfPoint(), 0.0);
        mIncludedKnown.resize(list.GetNbrOfPoint(), false);
    }
    // The index may be -1 or one past the end, as ExecuteTask asks for both neighbours; ModIndex
    // turns it into a list position.
    if (!mIncludedKnown[at]) {
        list.FindAngles(index, Reference(), nullptr, &mIncluded[at]);
        mIncludedKnown[at] = true;
    }
    return mIncluded[at];
}

void NAddCorners::ExecuteTask(unsigned long task)
{
    NListOfPoint5D& list = *mListOfPoints;
    if (list.GetNbrOfPoint() == 0)
        return;
    const int64_t i = static_cast<int64_t>(task);
    const double distance = mParameters->GetBladeRadius();
    double bisector = 0.0, included = 0.0;
    list.FindAngles(i, Reference(), &bisector, &included);
    const size_t at = list.ModIndex(i);
    // Keeps this point's angle so that the neighbouring tasks need not work it out again.
    if (at < mIncluded.size()) {
        mIncluded[at] = included;
        mIncludedKnown[at] = true;
    }
    const NPoint5D& point = list.GetPoint(task);
    // The arc is needed where the turn opens away from the tool's side: convex for a positive
    // radius, concave for a negative one. Other sharp points keep their single point and are only
    // marked below.
    if ((included > kConvexCorner && distance > 0.0) || (included < kConcaveCorner && distance < 0.0)) {
        NCornerStruct corner;
        corner.mShapeIndex = static_cast<int32_t>(point.GetShapeIndex());
        const NPoint5D& centre = Reference()[list.ModIndex(i)];
        corner.mCentre.SetXY(centre.GetX(), centre.GetY());
        corner.mCentre.SetShapeIndex(corner.mShapeIndex);
        corner.mCornerPoint.SetXY(point.GetX(), point.GetY());
        corner.mCornerPoint.SetShapeIndex(corner.mShapeIndex);
        // The arc lies evenly about the bisector: an included angle of 270 degrees with the
        // bisector at 90 gives a sweep of 90 that starts at 45 and ends at 135. At a concave
        // corner the sweep is negative.
        corner.mSweep = included - std::numbers::pi;
        corner.mStartAngle = bisector - corner.mSweep / 2.0;
        list.FillCornerPoints(corner, distance);
        return;
    }
    NPoint5D copy = point;
    // A point counts as a corner if its own angle or that of either neighbour is sharp.
    for (int64_t k = i - 1; k <= i + 1; ++k) {
        const double around = IncludedAngle(k);
        if (around < kConcaveCorner || around > kConvexCorner)
            copy.SetCorner(true);
    }
    list.GetTransformedPoints().push_back(copy);
}

void NAddCorners::PostExecute()
{
    mTaskCount = mListOfPoints->GetNbrOfTransformedPoint();
}
