/*
 * Gives every point of a drill path the same tilt. PreExecute copies the input step's points and,
 * unless the feature has a fixed angle, finds the front surface's normal tilt once. ExecuteTask
 * writes the fixed or the stored tilt to one point per task, and PostExecute passes the points on
 * to the transformed list that AppendRow reads.
 */
#include "toolpath/edge/NFindTiltDrilling.h"

#include "edgeprofile/NLensProfile.h"
#include "job/drill/NDrillFeature.h"
#include "job/outline/NShapePoint.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <utility>

NFindTiltDrilling::NFindTiltDrilling(NPoint5DTaskProcessor* input, NSpiralParameters* parameters,
                                     NJob::NDrillFeature* feature)
    : NPoint5DTaskProcessor(parameters), mInput(input), mFeature(feature)
{
    SetExportData(true);
    mColumnMask = COLUMN_X | COLUMN_Y;
}

void NFindTiltDrilling::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mInput->GetListOfPoints());
    mTaskCount = static_cast<uint32_t>(mListOfPoints->GetNbrOfPoint());
    if (mTaskCount != 0 && mFeature->AngleMode.GetId() != NJob::NDrillFeature::ANGLE_ANGLE)
        mNormalTilt = TiltNormalToFront();
}

void NFindTiltDrilling::ExecuteTask(unsigned long task)
{
    // The count is 1 until PreExecute has run and 0 for an empty path, where no point exists to be
    // written.
    if (mTaskCount == 0)
        return;
    if (mFeature->AngleMode.GetId() == NJob::NDrillFeature::ANGLE_ANGLE)
        ApplyFixedTilt(task);
    else
        mListOfPoints->GetPoint(task).SetTilt(NAngle(mNormalTilt, NAngle::RADIANS));
}

void NFindTiltDrilling::ApplyFixedTilt(size_t index)
{
    mListOfPoints->GetPoint(index).SetTilt(NAngle(mFeature->Angle.GetRadians(), NAngle::RADIANS));
}

// Computes the surface tilt anew at each call; ExecuteTask uses the value stored by PreExecute
// instead.
void NFindTiltDrilling::ApplyTiltNormalToFront(size_t index)
{
    mListOfPoints->GetPoint(index).SetTilt(NAngle(TiltNormalToFront(), NAngle::RADIANS));
}

double NFindTiltDrilling::TiltNormalToFront() const
{
    const double x = mFeature->GetStartXFromCenter();
    const double y = mFeature->StartY.GetValue();
    NJob::NShapePoint at("", nullptr);
    at.R.SetValue(std::hypot(x, y));
    at.A.SetRadians(std::atan2(y, x));
    return mParameters->GetLensProfile()->GetFrontCurveTiltAtPoint(at);
}

void NFindTiltDrilling::PostExecute()
{
    mListOfPoints->CopyPointsToTransformed();
    mTaskCount = static_cast<uint32_t>(mListOfPoints->GetNbrOfTransformedPoint());
}

void NFindTiltDrilling::AppendRow(std::string& text, unsigned long row) const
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
