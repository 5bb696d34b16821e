/*
 * Moves the points outside the wanted edge styles clear of the lens and inserts ramps where
 * cutting and clearing meet. The phase type selects the styles, and a single task handles the
 * whole list, because each point has to be compared with the next. The output is longer than the
 * input wherever ramps were added, so PostExecute takes the task count from it.
 */
#include "toolpath/step/NOffsetCustomPoints.h"

#include "job/lens/NEdgeStyle.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <numbers>

namespace {
// Clearance of the parts of the circumference the pass must not cut (mm).
constexpr double kClearance = 2.0;
// Ramps between cutting and clearing: this many points, this far apart (mm).
constexpr int kRampPoints = 19;
// 19 steps of 0.1 reach 1.9, one step short of the 2.0 clearance, so the path point after the ramp
// completes it. Change the three constants together.
constexpr double kRampStep = 0.1;

using NPathMath::MoveOut;
} // namespace

NOffsetCustomPoints::NOffsetCustomPoints(NPoint5DTaskProcessor* predecessor, NSpiralParameters* parameters,
                                         NJob::NEdgeStyle* edgeStyle)
    : NPoint5DTaskProcessor(parameters), mPredecessor(predecessor), mEdgeStyle(edgeStyle)
{
    SetExportData(true);
    mColumnMask = COLUMNS_ALL;
}

void NOffsetCustomPoints::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mPredecessor->GetListOfPoints());
}

void NOffsetCustomPoints::ExecuteTask(unsigned long)
{
    OffsetPoints();
}

void NOffsetCustomPoints::PostExecute()
{
    mTaskCount = mListOfPoints->GetNbrOfTransformedPoint();
}

void NOffsetCustomPoints::OffsetPoints()
{
    switch (mParameters->GetPhaseType()) {
    case NSpiralParameters::GROOVING:
        OffsetCustomGroovingPoints();
        break;
    case NSpiralParameters::BACK_SAFETY_BEVELING:
    case NSpiralParameters::FRONT_SAFETY_BEVELING:
        OffsetSBPoints();
        break;
    default:
        OffsetCustomPoints();
        break;
    }
}

void NOffsetCustomPoints::OffsetCustomGroovingPoints()
{
    Offset({NJob::FRAME_GROOVE});
}

void NOffsetCustomPoints::OffsetSBPoints()
{
    // Either safety bevel phase cuts wherever one of the two bevel styles is set.
    Offset({NJob::FRAME_BACK_SAFETY_BEVEL, NJob::FRAME_FRONT_SAFETY_BEVEL});
}

void NOffsetCustomPoints::OffsetCustomPoints()
{
    Offset({NJob::FRAME_PLASTIC, NJob::FRAME_METAL});
}

bool NOffsetCustomPoints::InStyle(const NPoint5D& point, std::initializer_list<int> styles) const
{
    // The edge style is laid out as the frame sees the lens: mirrored.
    double angle = std::numbers::pi - point.GetAngle().GetRadians();
    // Brings the mirrored angle back to zero or above: a point at 270 degrees gives -90 and then
    // 270, while one at 0 gives 180.
    if (angle < 0.0)
        angle += 2.0 * std::numbers::pi;
    const NAngle at(angle, NAngle::RADIANS);
    for (int style : styles)
        if (mEdgeStyle->HasStyleAtAngle(static_cast<NJob::NFrameType>(style), at))
            return true;
    return false;
}

void NOffsetCustomPoints::Offset(std::initializer_list<int> styles)
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    std::vector<NPoint5D>& out = mListOfPoints->GetTransformedPoints();
    out.clear();
    const size_t n = points.size();
    if (n == 0)
        return;
    // Worked out beforehand, since the loop below looks at each point and its successor.
    std::vector<bool> inStyle(n);
    for (size_t i = 0; i < n; ++i)
        inStyle[i] = InStyle(points[i], styles);
    for (size_t i = 0; i < n; ++i) {
        // The outline is closed: the last point is compared with the first, and a ramp between
        // them goes at the end of the list. A single point is its own successor and gets no ramp.
        const size_t j = i + 1 < n ? i + 1 : 0;
        out.push_back(points[i]);
        if (!inStyle[i])
            MoveOut(out.back(), kClearance);
        if (inStyle[i] == inStyle[j])
            continue;
        // Ramp out towards the clearance, or back in towards the cut.
        const double step = inStyle[i] ? kRampStep : -kRampStep;
        // Each ramp point starts from a copy of the one before, so the steps add up. Leaving a
        // cut, the offsets run 0.1, 0.2 up to 1.9 before the next point at 2.0; returning, they
        // run 1.9 down to 0.1 before the next point at 0.
        for (int k = 0; k < kRampPoints; ++k) {
            NPoint5D next = out.back();
            MoveOut(next, step);
            out.push_back(next);
        }
    }
}
