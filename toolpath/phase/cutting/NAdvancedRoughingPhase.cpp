/*
 * Works as a builder of calculation steps: both outlines become tool-centre paths, a segmented
 * spiral runs between them, its points get a Z, and the last step converts them into mToolPath.
 * Calculate wires the steps, runs them in one go and only then reads their results, so the raw
 * step pointers must stay valid until it ends. An empty result switches the phase off.
 */
#include "toolpath/phase/cutting/NAdvancedRoughingPhase.h"

#include "toolpath/edge/NFindZPosition.h"
#include "toolpath/spiral/NSegmentedSpiral.h"
#include "toolpath/spiral/NTwoPhaseSegmentedSpiral.h"
#include "toolpath/step/NConvertToPVT.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NSpiralParameters.h"

NAdvancedRoughingPhase::NAdvancedRoughingPhase(NSpiralParameters* parameters, NJob::NShape* target)
    : NCuttingPhase(parameters, target, "AdvancedRoughingPhase")
{
    // Holds only until Calculate, which assigns mOffset again before it asks for the shapes.
    SetOffset(0.0);
    if (SetUpTool())
        mIsCuttingPhase = true;
}

NAdvancedRoughingPhase::~NAdvancedRoughingPhase() = default;

void NAdvancedRoughingPhase::GetShapes()
{
    FindStartShape();
    FindFinalShape();
}

void NAdvancedRoughingPhase::Calculate()
{
    if (mTool == nullptr) {
        // Nothing is cut: the next phase starts from the outline as it is.
        UsePreviousShapeAndToolPaths();
        return;
    }
    CheckSpiralType();
    NewSystem("AdvancedRoughing");
    // The finish always gets exactly the rough differential to take.
    mOffset = mParameters->GetRoughDifferential();
    // Must follow the assignment of mOffset, since the final shape is derived with that offset.
    GetShapes();

    const Chains chains = AddOutlineChains();
    NSegmentedSpiral* spiral = nullptr;
    if (mParameters->GetSpiralType() == NSpiralParameters::SPIRAL_TWO_PHASE)
        spiral = Add<NTwoPhaseSegmentedSpiral>(chains.startPath, chains.finalPath, mParameters);
    else
        spiral = Add<NSegmentedSpiral>(chains.startPath, chains.finalPath, mParameters);
    auto* z = Add<NFindZPosition>(spiral, spiral, mParameters);
    Add<NConvertToPVT>(z, &mToolPath, mParameters, false);

    mCalculationSystem->RunSequentially();
    // A stopped run may leave the steps half filled, so nothing is copied from them.
    if (IsTerminating())
        return;
    if (mToolPath.empty()) {
        // No region carries stock: the cycle skips the phase.
        SetNeedToExecute(false);
    } else {
        CreateMotionProfile();
        // Taken from the spiral itself, before Z and conversion.
        mFinalAngle = LastAngle(spiral);
        FillStartToolPath(chains.startPath->GetListOfPoints());
        FillFinalToolPath(chains.finalPath->GetListOfPoints());
        FillSimulatorData(mParameters->GetZOffset());
        mCalculationSystem->ExportTaskData(0);
    }
    LogCreated();
}
