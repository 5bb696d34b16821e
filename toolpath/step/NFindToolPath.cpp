/*
 * Shifts each input point by the blade radius along its bisector and writes the result to the same
 * index of the output. Only PostExecute changes the number of points, when the end points are to
 * go.
 */
#include "toolpath/step/NFindToolPath.h"

#include "toolpath/step/NSpiralParameters.h"

#include <cmath>

NFindToolPath::NFindToolPath(NPoint5DTaskProcessor* input, NSpiralParameters* parameters)
    : NPoint5DTaskProcessor(parameters), mInput(input)
{
    SetExportData(true);
    mColumnMask = COLUMN_X | COLUMN_Y;
}

void NFindToolPath::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mInput->GetListOfPoints());
    mTaskCount = static_cast<int32_t>(mListOfPoints->GetNbrOfPoint());
}

void NFindToolPath::ExecuteTask(unsigned long task)
{
    NListOfPoint5D& list = *mListOfPoints;
    if (list.GetNbrOfPoint() == 0)
        return;
    // The output needs its slots before the write by index at the end of this task.
    list.AllocateSpace();
    const NPoint5D& p = list.GetPoint(task);
    double bisector = 0.0;
    list.FindAngles(static_cast<int64_t>(task), list.GetPoints(), &bisector, nullptr);
    const double radius = mParameters->GetBladeRadius();
    // A point at (10, 0) with bisector 0 and radius 50 moves to (60, 0). The outline point itself
    // is kept as both base and final position.
    NPoint5D out(p.GetX() + radius * std::cos(bisector), p.GetY() + radius * std::sin(bisector), 0.0, 0.0, 0.0);
    out.SetBaseXY(p.GetX(), p.GetY());
    out.SetFinalXY(p.GetX(), p.GetY());
    out.SetShapeIndex(p.GetShapeIndex());
    list.GetTransformedPoint(task) = out;
}

void NFindToolPath::PostExecute()
{
    std::vector<NPoint5D>& out = mListOfPoints->GetTransformedPoints();
    // Five points leave three; one or two leave none.
    if (mRemoveEndPoints && !out.empty()) {
        out.erase(out.begin());
        if (!out.empty())
            out.pop_back();
    }
    mTaskCount = static_cast<int32_t>(out.size());
}
