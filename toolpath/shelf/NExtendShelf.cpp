/*
 * Copies the points of a path step, adds straight runs of points before the first and after the
 * last, and hands the result on as transformed points. The directions come from the outline, while
 * the new points continue the path. PreExecute has to run first because it fills both lists, and
 * PostExecute publishes the outcome.
 */
#include "toolpath/shelf/NExtendShelf.h"

#include "nutils/text/NWException.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <numbers>

namespace {
using NPathMath::kTwoPi;
// Length of one extension step (mm).
constexpr double kStep = 0.5;

double Direction(const NPoint5D& from, const NPoint5D& to)
{
    // The angle points from the second argument towards the first. Callers pass the outer point
    // first, so the direction leads out of the outline: from (0,0) to (1,0) gives pi.
    return std::atan2(from.GetY() - to.GetY(), from.GetX() - to.GetX());
}

NPoint5D Extended(const NPoint5D& end, double dx, double dy)
{
    // The copy keeps the other properties of the end point. Position and base move by the same
    // amount, so the distance between them stays as it was.
    NPoint5D point = end;
    point.SetXY(end.GetX() + dx, end.GetY() + dy);
    point.SetBaseXY(end.GetBaseX() + dx, end.GetBaseY() + dy);
    point.SetShelfOffset(end.GetShelfOffset() + kStep);
    point.SetOffShape(true);
    return point;
}
} // namespace

void NExtendShelf_Language::DefineText()
{
    SetText("ERR_OUTLINE_TOO_SHORT", "The shelf outline has too few points to extend the shelf.");
}

NExtendShelf::NExtendShelf(NPoint5DTaskProcessor* path, NPoint5DTaskProcessor* outline, NSpiralParameters* parameters)
    : NPoint5DTaskProcessor(parameters), NWLanguage(NExtendShelf_Language().GetClassID()), mPath(path),
      mOutline(outline)
{
    SetExportData(true);
    mColumnMask = COLUMNS_ALL;
}

void NExtendShelf::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mPath->GetListOfPoints());
    mOutlinePoints = mOutline->GetListOfPoints()->GetTransformedPoints();
}

void NExtendShelf::ExecuteTask(unsigned long)
{
    if (mParameters->GetShelfEndExtension() > 0.0)
        ExtendShelf();
}

void NExtendShelf::PostExecute()
{
    mListOfPoints->CopyPointsToTransformed();
    mTaskCount = mListOfPoints->GetNbrOfTransformedPoint();
}

double NExtendShelf::AverageAngles(double a, double b)
{
    if (a < 0.0)
        a += kTwoPi;
    if (b < 0.0)
        b += kTwoPi;
    // For 0.1 and 6.2 the gap exceeds pi, so 0.1 becomes 6.383. The mean of 6.292 is then reduced
    // to 0.008, where a plain mean would point the opposite way at 3.15.
    if (std::fabs(a - b) > std::numbers::pi) {
        if (a < std::numbers::pi)
            a += kTwoPi;
        else if (b < std::numbers::pi)
            b += kTwoPi;
    }
    double mean = (a + b) / 2.0;
    if (mean > kTwoPi)
        mean -= kTwoPi;
    return mean;
}

void NExtendShelf::ExtendShelf()
{
    const size_t q = mOutlinePoints.size();
    if (q < 3)
        throw NUtils::NWException(GetStringID("ERR_OUTLINE_TOO_SHORT"));
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    if (points.empty())
        return;
    // The count is cut down to whole steps: 1.3 mm gives two steps, or 1.0 mm, and less than 0.5
    // mm adds nothing.
    const int steps = static_cast<int>(mParameters->GetShelfEndExtension() / kStep);
    const double start = AverageAngles(Direction(mOutlinePoints[0], mOutlinePoints[1]),
                                       Direction(mOutlinePoints[1], mOutlinePoints[2]));
    const double end = AverageAngles(Direction(mOutlinePoints[q - 1], mOutlinePoints[q - 2]),
                                     Direction(mOutlinePoints[q - 2], mOutlinePoints[q - 3]));
    // Each new point is built from the one just put in front, so the steps chain outward and the
    // farthest ends up first.
    for (int k = 0; k < steps; ++k)
        points.insert(points.begin(), Extended(points.front(), kStep * std::cos(start), kStep * std::sin(start)));
    for (int k = 0; k < steps; ++k)
        points.push_back(Extended(points.back(), kStep * std::cos(end), kStep * std::sin(end)));
}
