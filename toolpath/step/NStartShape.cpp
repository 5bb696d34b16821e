#include "toolpath/step/NStartShape.h"

#include "job/outline/NSplineFinder.h"

#include <cmath>

namespace {
// Outline points closer than this in the lens plane count as one (mm).
constexpr double kDuplicateDistance = 0.05;
} // namespace

NStartShape::NStartShape(const NJob::NShape& shape, bool smooth) : NPoint5DTaskProcessor(nullptr)
{
    if (smooth) {
        NShapeSpline spline(shape);
        ReadShape(spline.FindSpline());
    } else {
        ReadShape(shape);
    }
    SetExportData(true);
    mColumnMask = COLUMN_X | COLUMN_Y;
}

void NStartShape::ReadShape(const NJob::NShape& shape)
{
    // The outline may be written by another thread meanwhile: its points are
    // read under its lock, all at once.
    const auto lock = shape.LockPoints();
    const int n = shape.GetNumPoints();
    mShapePoints.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const NJob::NShapePoint& p = shape.GetOrigPoint(i);
        mShapePoints.push_back({p.X.GetValue(), p.Y.GetValue(), p.Z.GetValue()});
    }
}

void NStartShape::PreExecute()
{
    mTaskCount = static_cast<uint64_t>(mShapePoints.size());
    mListOfPoints->Reserve(mTaskCount);
}

void NStartShape::ExecuteTask(unsigned long task)
{
    // An outline of fewer than two points has no point positions to hand
    // out: the step fails as reading such an outline does.
    if (mShapePoints.size() < 2)
        NJob::NShape("", nullptr).GetPoint(static_cast<double>(task), false);
    // Positions wrap around the closed outline.
    const std::array<double, 3>& p = mShapePoints[task % mShapePoints.size()];
    NPoint5D point(p[0], p[1], p[2], 0.0, 0.0);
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
