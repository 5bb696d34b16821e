/*
 * Mills a round hole wider than the drill: FindFeatureBaseData lays a circle for the tool centre
 * into mMilling, and DrillSpiral later has mMilling cut along it, so the outline must be built
 * first.
 */
#include "toolpath/drill/NFindDrillPathWide.h"

#include "job/drill/NDrillFeature.h"

#include <cmath>
#include <numbers>

namespace {
using NDrillMillingMath::MaxDrillRadius;
} // namespace

NFindDrillPathWide::NFindDrillPathWide(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters,
                                       NJob::NDrillFeature* feature, NDrillToolMaterialSettings* settings)
    : NFindDrillPath(previous, parameters, feature, settings),
      mMilling(*this, true, MaxDrillRadius(feature, ToolRadius()))
{
    NLog::Log(&mWideLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "MaxDrillRadius: %0.6f", mMilling.GetMaxRadius());
}

void NFindDrillPathWide::FindFeatureBaseData()
{
    // Runs first because DefineHole centres the circle on mX and mY.
    NFindDrillPath::FindFeatureBaseData();
    DefineHolePath();
}

void NFindDrillPathWide::GetNbrOfPullbacks()
{
    WideningPullbacks();
}

void NFindDrillPathWide::DefineHole()
{
    NJob::NShape& outline = mMilling.GetToolCentreOutline();
    outline.Clear();
    const double rm = mMilling.GetMaxRadius();
    for (int k = 0; k < 360; ++k) {
        const double a = k * std::numbers::pi / 180.0;
        // One point per degree, without repeating the first at the end: k = 90 gives mX, mY + rm.
        outline.AddPoint(mX + rm * std::cos(a), mY + rm * std::sin(a), 0.0);
    }
}

void NFindDrillPathWide::DefineHolePath()
{
    DefineHole();
    // The size is the diameter of the hole itself, not the width of the tool-centre circle.
    mMilling.SetSize(mFeature->Diameter.GetValue());
    mMilling.OutlineBuilt(true);
}

void NFindDrillPathWide::DrillSpiral()
{
    mMilling.Mill(mWideLogSource, nullptr);
}
