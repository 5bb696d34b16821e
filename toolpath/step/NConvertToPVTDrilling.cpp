/*
 * Turns drill points into machine-axis points and appends those that CalcDrillingVT accepts to the
 * shared tool-path vector. Each is timed from the last one kept, so tasks must run in ascending
 * order. PostExecute adds the velocities and keeps a separate copy for the exported rows.
 */
#include "toolpath/step/NConvertToPVTDrilling.h"

#include "toolpath/point/NCsvRow.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <utility>

namespace {
// Drill-path feeds are in mm/s; the timing takes m/min.
constexpr double kMmPerSecondToMetresPerMinute = 0.06;
} // namespace

NConvertToPVTDrilling::NConvertToPVTDrilling(NPoint5DTaskProcessor* predecessor, std::vector<NToolPathPoint>* toolPath,
                                             NSpiralParameters* parameters, NJob::NDrillFeature* feature)
    : NPoint5DTaskProcessor(parameters), mToolPath(toolPath),
      mFeature(feature), mPredecessor(predecessor)
{
    mToolPath->clear();
    mToolPathCopy.clear();
    SetExportData(true);
}

void NConvertToPVTDrilling::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mPredecessor->GetListOfPoints());
    mTaskCount = mListOfPoints->GetNbrOfPoint();
}

void NConvertToPVTDrilling::ExecuteTask(unsigned long task)
{
    if (mTaskCount == 0)
        return;
    const NPoint5D& point = mListOfPoints->GetPoint(task);
    NToolPathPoint out;
    // C is the negated polar angle, without the half turn of the cutting conversion: a point at
    // (0, 10) gives -90 degrees. The base position is handed on as X and Y, not as a radius.
    out.SetP(std::hypot(point.GetX(), point.GetY()), 0.0, point.GetZ(), 0.0, point.GetTilt().GetRadians(),
             -std::atan2(point.GetY(), point.GetX()), point.GetBaseX(), point.GetBaseY());
    out.SetRotationOffset(0.0, mParameters->GetZOffset() + point.GetDrillOffset());
    // A feed of 10 mm/s becomes 0.6 m/min. The phase's feed, used when the point has none, is
    // taken unscaled.
    double feed = kMmPerSecondToMetresPerMinute * point.GetFeedRate();
    if (feed == 0.0)
        feed = mParameters->GetFeedRate();
    out.SetMotorSpeed(point.GetMotorSpeed() != 0.0 ? point.GetMotorSpeed() : mParameters->GetMotorRPM());
    const NToolPathPoint* previous = mToolPath->empty() ? nullptr : &mToolPath->back();
    if (out.CalcDrillingVT(previous, feed, false))
        mToolPath->push_back(out);
}

void NConvertToPVTDrilling::PostExecute()
{
    // Copied before the velocities are worked out, so the rows can still be read if the shared
    // vector is emptied later or the velocity pass throws on a single point.
    mToolPathCopy = *mToolPath;
    NConvertToPVT::CalcToolPathVelocity(*mToolPath);
    mTaskCount = mToolPath->size();
}

void NConvertToPVTDrilling::AppendRow(std::string& text, unsigned long row) const
{
    if (row >= mToolPathCopy.size())
        return;
    const NToolPathPoint& p = mToolPathCopy[row];
    NCsvRow out(text);
    if (row == 0)
        out << "X,Y,Z,A,B,C,X Rotation,Z Rotation,FeedRate\n";
    out << p.GetX() << "," << p.GetY() << "," << p.GetZ() << "," << p.GetA() << "," << p.GetB() << "," << p.GetC()
        << "," << p.GetXRotationOffset() << "," << p.GetZRotationOffset() << "," << p.GetFeedRate();
}
