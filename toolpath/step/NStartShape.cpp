#include "toolpath/step/NStartShape.h"

#include "job/outline/NSplineFinder.h"

#include <cmath>

namespace {
// Outline points closer than this in the lens plane count as one (mm).
constexpr double kDuplicateDistance = 0.05;
} // namespace

NStartShape::NStartShape(const NJob::NShape& shape, bool smooth) : NPoint5DTaskProcessor(nullptr), mShape(shape)
{
    if (smooth) {
        NShapeSpline spline(shape);
        mShape = spline.FindSpline();
    }
    SetExportData(true);
    mColumnMask = COLUMN_X | COLUMN_Y;
}

void NStartShape::PreExecute()
{
    mTaskCount = static_cast<uint64_t>(mShape.GetNumPoints());
    mListOfPoints->Reserve(mTaskCount);
}

void NStartShape::ExecuteTask(unsigned long task)
{
    const NJob::NShapePoint p = mShape.GetPoint(static_cast<double>(task), false);
    NPoint5D point(p.X.GetValue(), p.Y.GetValue(), p.Z.GetValue(), 0.0, 0.0);
    point.SetShapeIndex(static_cast<double>(task));
    mListOfPoints->AddPoint(&point);
}

void NStartShape::PostExecute()
{
    RemoveDuplicates();
    mListOfPoints->CopyPointsToTransformed();
    mTaskCount = mListOfPoints->GetNbrOfTransformedPoint();
}

void NStartShape::RemoveDuplicates()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    std::vector<NPoint5D> kept;
    kept.reserve(points.size());
    // Each point is compared with the last one kept, as erasing it would
    // leave that one to meet its new successor.
    for (const NPoint5D& point : points)
        if (kept.empty() || point.GetDistance2D(kept.back()) >= kDuplicateDistance)
            kept.push_back(point);
    points = std::move(kept);
}
