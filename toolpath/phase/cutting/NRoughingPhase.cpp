/*
 * Builds one roughing calculation as a row of steps, from outline chains to a spiral, from the
 * spiral to Z positions and from those to mToolPath, then runs them together. The angle, outlines
 * and simulator data are taken out only after that run. Without a tool the phase hands on the
 * previous shape and tool paths instead.
 */
#include "toolpath/phase/cutting/NRoughingPhase.h"

#include "toolpath/edge/NFindZPosition.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/step/NConvertToPVT.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NSpiralParameters.h"

NRoughingPhase::NRoughingPhase(NSpiralParameters* parameters, NJob::NShape* target)
    : NCuttingPhase(parameters, target, "RoughingPhase")
{
    if (SetUpTool())
        mIsCuttingPhase = true;
}

NRoughingPhase::~NRoughingPhase() = default;

void NRoughingPhase::Calculate()
{
    if (mTool == nullptr) {
        // Nothing is cut: the next phase starts from the outline as it is.
        UsePreviousShapeAndToolPaths();
        return;
    }
    CheckSpiralType();
    NewSystem("Roughing");
    GetShapes();
    mParameters->AdjustRoughingParamsForARThick();

    const Chains chains = AddOutlineChains();
    NSpiralToolPath* spiral = AddSpiral(MakeSpiral(chains));
    auto* z = Add<NFindZPosition>(spiral, chains.finalPath, mParameters);
    Add<NConvertToPVT>(z, &mToolPath, mParameters, false);

    mCalculationSystem->RunSequentially();
    // A terminated run leaves here, before mFinalAngle and the output outlines are filled.
    if (IsTerminating())
        return;
    if (!mToolPath.empty())
        CreateMotionProfile();
    FillStartToolPath(chains.startPath->GetListOfPoints());
    FillFinalToolPath(chains.finalPath->GetListOfPoints());
    FillSimulatorData(mParameters->GetZOffset());
    mFinalAngle = LastAngle(spiral);
    mCalculationSystem->ExportTaskData(0);
    LogCreated();
}
