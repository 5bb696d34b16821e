/*
 * Places the plunge at one end of the slot and turns the milling stage into two straight runs, out
 * to the far end and back. Entry, drilling and exit strokes are the base class's and use the
 * plunge position. The depth stays constant along the runs, while each point's Z follows the front
 * surface.
 */
#include "toolpath/drill/NFindDrillPathSlot.h"

#include "job/drill/NDrillFeature.h"
#include "tooling/NDrillToolMaterialSettings.h"

#include <climits>
#include <cmath>
#include <utility>

NFindDrillPathSlot::NFindDrillPathSlot(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters,
                                       NJob::NDrillFeature* feature, NDrillToolMaterialSettings* settings)
    : NFindDrillPath(previous, parameters, feature, settings)
{
}

void NFindDrillPathSlot::FindFeatureBaseData()
{
    // The drill plunges at the slot's end and runs to its start.
    SetCentre(mFeature->GetEndXFromCenter(), mFeature->EndY.GetValue());
    mFarX = mFeature->GetStartXFromCenter();
    mFarY = mFeature->StartY.GetValue();
}

void NFindDrillPathSlot::GetNbrOfPullbacks()
{
    WideningPullbacks();
}

double NFindDrillPathSlot::GetPointsForDistance(double distance, double speed) const
{
    return (distance / speed) / PointPeriod();
}

void NFindDrillPathSlot::SwapPointsIfNeeded(double& x1, double& y1, double& x2, double& y2)
{
    if (x1 < x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
}

void NFindDrillPathSlot::Run(double fromX, double fromY, double toX, double toY, double depth)
{
    const double speed = mSettings->mWidening.slotEntrySpeed.GetValue();
    const double rpm = mSettings->mEntry.toolRpm.GetValue();
    const double periods = GetPointsForDistance(std::hypot(toX - fromX, toY - fromY), speed);
    // No run for coinciding points or a speed of 0.
    const int n =
        std::isfinite(periods) && periods >= 1.0 ? (periods >= INT_MAX ? INT_MAX : static_cast<int>(periods)) : 0;
    // The count is rounded down and the distance split evenly, so the last point lands on the
    // target. A distance of 5 at speed 10 with a period of 0.01 gives 50 points, 0.1 apart.
    for (int i = 1; i <= n; ++i) {
        const double x = fromX + (toX - fromX) * i / n;
        const double y = fromY + (toY - fromY) * i / n;
        Emit(x, y, FrontAt(x, y), depth, speed, rpm);
    }
}

void NFindDrillPathSlot::MoveToEndPoint(double depth)
{
    Run(mX, mY, mFarX, mFarY, depth);
}

void NFindDrillPathSlot::MoveToStartPoint(double depth)
{
    Run(mFarX, mFarY, mX, mY, depth);
}

void NFindDrillPathSlot::DrillFeature()
{
    const double depth = MillingDepth();
    MoveToEndPoint(depth);
    // The return run matters because ExitFront emits its points at the plunge position; without it
    // the tool would cross the slot while lifting.
    MoveToStartPoint(depth);
}
