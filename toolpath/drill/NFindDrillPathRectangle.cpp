/*
 * Insets the rectangle by the tool radius into a closed outline and hands it to the milling
 * helper, which cuts it once the base cycle has plunged at the centre. The base class's
 * ExecuteTask drives the stages. The outline is built while the feature data is gathered, so it is
 * ready before the first point is emitted. Entry and exit depths come from the surface heights at
 * the rectangle's centre.
 */
#include "toolpath/drill/NFindDrillPathRectangle.h"

#include "job/drill/NDrillFeature.h"
#include "tooling/NDrillToolMaterialSettings.h"

#include <algorithm>
#include <cmath>

namespace {
const char* const kOutlineFile = "temp\\RectShape.csv";
const char* const kSkimFile = "temp\\SkimCutRect.csv";

// A straight run from a point inclusive to another exclusive, in equal steps.
void AddRun(NJob::NShape& outline, double x0, double y0, double x1, double y1, int steps)
{
    for (int i = 0; i < steps; ++i)
        outline.AddPoint(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, 0.0);
}
} // namespace

NFindDrillPathRectangle::NFindDrillPathRectangle(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters,
                                                 NJob::NDrillFeature* feature, NDrillToolMaterialSettings* settings)
    : NFindDrillPath(previous, parameters, feature, settings), mMilling(*this, false, 0.0)
{
}

void NFindDrillPathRectangle::FindFeatureBaseData()
{
    const double startX = mFeature->GetStartXFromCenter();
    const double endX = mFeature->GetEndXFromCenter();
    const double startY = mFeature->StartY.GetValue();
    const double endY = mFeature->EndY.GetValue();
    SetCentre((startX + endX) / 2.0, (startY + endY) / 2.0);
    const double toolRadius = ToolRadius();
    // Taking the larger and smaller coordinate lets the two corners come in either order. X from
    // 10 to 2 with a tool radius of 1 gives right 9 and left 3.
    mRight = std::max(startX, endX) - toolRadius;
    mLeft = std::min(startX, endX) + toolRadius;
    mTop = std::max(startY, endY) - toolRadius;
    mBottom = std::min(startY, endY) + toolRadius;
    DefineRectPath();
}

void NFindDrillPathRectangle::GetNbrOfPullbacks()
{
    WideningPullbacks();
}

void NFindDrillPathRectangle::DefineRect()
{
    NJob::NShape& outline = mMilling.GetToolCentreOutline();
    outline.Clear();
    // The outline starts halfway up the right side, so SetCentre must have set mY. Each run leaves
    // out its end point, which the next run adds, so no corner is doubled; the five runs make 360
    // points, the last one step short of the first.
    AddRun(outline, mRight, mY, mRight, mTop, 45);
    AddRun(outline, mRight, mTop, mLeft, mTop, 90);
    AddRun(outline, mLeft, mTop, mLeft, mBottom, 90);
    AddRun(outline, mLeft, mBottom, mRight, mBottom, 90);
    AddRun(outline, mRight, mBottom, mRight, mY, 45);
}

void NFindDrillPathRectangle::DefineRectPath()
{
    DefineRect();
    mMilling.SetSize(std::hypot(mRight - mLeft, mTop - mBottom));
    mMilling.OutlineBuilt(true);
    try {
        mMilling.GetToolCentreOutline().Export(kOutlineFile);
    } catch (const NUtils::NWException&) {
        // An inspection file that cannot be written does not stop the cut.
    }
}

void NFindDrillPathRectangle::EnterFront()
{
    NLog::Log(&mRectLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Enter");
    NFindDrillPath::EnterFront();
}

void NFindDrillPathRectangle::Drill()
{
    const double rpm = mSettings->mDrill.toolRpm.GetValue();
    if (DrillPullbackOn() && mPullbacks > 0) {
        // Must match the bite in WideningPullbacks, which counted mPullbacks. That count stays 0
        // unless the widening pullback is on, so biting needs both switches. Entry 0.5 and bite
        // 0.5 plunge to 1.0, then 1.5, each followed by a single retract point.
        const double bite = 2.0 * ToolRadius() * mSettings->mWidening.biteDepth.GetValue() * 0.01;
        for (int i = 1; i <= mPullbacks; ++i) {
            const double depth = mEntry + i * bite;
            Emit(depth, mSettings->mWidening.slotEntrySpeed.GetValue(), rpm);
            Emit(depth - mSettings->mDrill.biteDepth.GetValue(), mSettings->mDrill.pullbackSpeed.GetValue(), rpm);
        }
        return;
    }
    NLog::Log(&mRectLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "No pullback");
    Emit(mEnd, mSettings->mDrill.speed.GetValue(), rpm);
}

void NFindDrillPathRectangle::DrillFeature()
{
    mMilling.Mill(mRectLogSource, kSkimFile);
}

void NFindDrillPathRectangle::ExitFront()
{
    // One move takes the tool from the centre to the start, without the base version's stop at the
    // entry depth.
    Emit(mStart, mSettings->mExit.speed.GetValue(), mSettings->mExit.toolRpm.GetValue());
}
