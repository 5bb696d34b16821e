/*
 * Turns a wide slot into tool moves: a plunge midway between its two end points, then milling
 * along a closed outline for the tool centre. FindFeatureBaseData has to run before the cutting
 * steps, since it sets the centre and fills the outlines and the size held by mMilling. Drill
 * plunges in bites with retracts or in one move, and DrillFeature hands the sideways cutting to
 * mMilling.
 */
#include "toolpath/drill/NFindDrillPathSlotWide.h"

#include "job/drill/NDrillFeature.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "toolpath/point/NPathMath.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
using NPathMath::kDegree;
// Arc points every 1.5 degrees; straight runs in 60 steps.
constexpr double kSlotArcStep = 1.5;
constexpr int kRunSteps = 60;

// Angles are in degrees on top of theta, which is in radians. The end angle is left out for the
// next piece to start from: 0 to 90 gives 60 points, the last at 88.5.
void AddArc(NJob::NShape& outline, double cx, double cy, double r, double theta, double from, double to)
{
    for (double a = from; a < to; a += kSlotArcStep)
        outline.AddPoint(cx + r * std::cos(theta + a * kDegree), cy + r * std::sin(theta + a * kDegree), 0.0);
}

// A straight run from the outline's last point inclusive to a point exclusive.
void AddRunTo(NJob::NShape& outline, double x1, double y1)
{
    // Needs an outline that already has a point. The first point added repeats this one, and the
    // end point is left for the following arc.
    const NJob::NShapePoint last = outline[outline.GetNumPoints() - 1];
    const double x0 = last.X.GetValue();
    const double y0 = last.Y.GetValue();
    for (int i = 0; i < kRunSteps; ++i)
        outline.AddPoint(x0 + (x1 - x0) * i / kRunSteps, y0 + (y1 - y0) * i / kRunSteps, 0.0);
}

using NDrillMillingMath::MaxDrillRadius;
} // namespace

NFindDrillPathSlotWide::NFindDrillPathSlotWide(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters,
                                               NJob::NDrillFeature* feature, NDrillToolMaterialSettings* settings)
    : NFindDrillPathSlot(previous, parameters, feature, settings),
      mMilling(*this, true, MaxDrillRadius(feature, ToolRadius()))
{
    NLog::Log(&mSlotWideLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "MaxDrillRadius: %0.6f",
              mMilling.GetMaxRadius());
}

// Theta points from the second point to the first, so the arc about the second is the half turn
// facing away from the first. The pieces give 60 + 60 + 120 + 60 + 60 = 360 points, and their
// order keeps the outline running one way round.
void NFindDrillPathSlotWide::DefineSlot(NJob::NShape& outline, double x1, double y1, double x2, double y2, double r)
{
    SwapPointsIfNeeded(x1, y1, x2, y2);
    const double theta = std::atan2(y1 - y2, x1 - x2);
    outline.Clear();
    AddArc(outline, x1, y1, r, theta, 0.0, 90.0);
    AddRunTo(outline, x2 + r * std::cos(theta + 90 * kDegree), y2 + r * std::sin(theta + 90 * kDegree));
    AddArc(outline, x2, y2, r, theta, 90.0, 270.0);
    AddRunTo(outline, x1 + r * std::cos(theta + 270 * kDegree), y1 + r * std::sin(theta + 270 * kDegree));
    AddArc(outline, x1, y1, r, theta, 270.0, 360.0);
}

void NFindDrillPathSlotWide::DefineSlotPath(double x1, double y1, double x2, double y2)
{
    const double rm = mMilling.GetMaxRadius();
    DefineSlot(mMilling.GetToolCentreOutline(), x1, y1, x2, y2, rm);
    mMilling.SetSize(std::hypot(x1 - x2, y1 - y2) + 2.0 * rm);
    mMilling.OutlineBuilt(false);
    if (mMilling.CanSkimCut())
        DefineSlot(mMilling.GetSkimOutline(), x1, y1, x2, y2, rm - mSettings->mWidening.skimCutTakeOffX.GetValue());
}

void NFindDrillPathSlotWide::FindFeatureBaseData()
{
    const double endX = mFeature->GetEndXFromCenter();
    const double endY = mFeature->EndY.GetValue();
    const double startX = mFeature->GetStartXFromCenter();
    const double startY = mFeature->StartY.GetValue();
    DefineSlotPath(endX, endY, startX, startY);
    // The plunge and both slot points meet in the middle.
    SetCentre((endX + startX) / 2.0, (endY + startY) / 2.0);
    mFarX = mX;
    mFarY = mY;
}

void NFindDrillPathSlotWide::EnterFront()
{
    NLog::Log(&mSlotWideLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Enter");
    NFindDrillPath::EnterFront();
}

void NFindDrillPathSlotWide::Drill()
{
    if (WideningPullbackOn() && mPullbacks > 0)
        DrillPullback();
    else
        DrillThrough();
}

void NFindDrillPathSlotWide::DrillThrough()
{
    NLog::Log(&mSlotWideLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Drill Through");
    Emit(mExit, mSettings->mWidening.slotEntrySpeed.GetValue(), mSettings->mDrill.toolRpm.GetValue());
}

void NFindDrillPathSlotWide::DrillPullback()
{
    NLog::Log(&mSlotWideLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Drill Pullback");
    const double bite = 2.0 * ToolRadius() * mSettings->mWidening.biteDepth.GetValue() * 0.01;
    const double speed = mSettings->mWidening.slotEntrySpeed.GetValue();
    const double rpm = mSettings->mDrill.toolRpm.GetValue();
    const double pullbackSpeed = mSettings->mWidening.pullbackSpeed.GetValue();
    // Point periods that a retract of one bite takes at the pullback speed. A zero speed gives
    // infinity or not-a-number, and then no retract points are made.
    const double steps = (bite / pullbackSpeed) / PointPeriod();
    const int retractPoints =
        std::isfinite(steps) && steps > 0.0 ? (steps >= INT_MAX ? INT_MAX : static_cast<int>(steps)) : 0;
    double depth = mEntry;
    for (int i = 1; i <= mPullbacks; ++i) {
        // With entry 0, exit 2, a bite of 0.6 and two pullbacks, the bites end at 0.6 and 1.2, and
        // the check after the loop drills on to 2.
        depth = std::min(mEntry + i * bite, mExit);
        Emit(depth, speed, rpm);
        // Dividing by the unrounded step count keeps the spacing true to the pullback speed: 5.5
        // steps give 5 points, each 1/5.5 of the bite.
        for (int j = 1; j <= retractPoints; ++j)
            Emit(depth - j * bite / steps, pullbackSpeed, rpm);
    }
    if (mExit > depth)
        DrillThrough();
}

void NFindDrillPathSlotWide::ExitBack()
{
    NLog::Log(&mSlotWideLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Exit");
    NFindDrillPath::ExitBack();
}

void NFindDrillPathSlotWide::DrillFeature()
{
    mMilling.Mill(mSlotWideLogSource, nullptr);
}

void NFindDrillPathSlotWide::ExitFront()
{
    NLog::Log(&mSlotWideLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Exit");
    NFindDrillPath::ExitFront();
}
