/*
 * Handles dry and wet polishing, full or partial, with one sequence of steps. The phase type
 * decides between mister and air, while the raw type marks a partial polish and selects the names.
 * Calculate first checks the tilt along the final outline and then cuts a spiral towards it,
 * feeding that check into the tilt of the cut. Without a tool it takes over the previous phase's
 * shape and paths.
 */
#include "toolpath/phase/cutting/NPolishingPhase.h"

#include "job/tray/NEye.h"
#include "toolpath/edge/NFindTiltAndWrap.h"
#include "toolpath/edge/NFindZPosition.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/step/NCheckTiltStatus.h"
#include "toolpath/step/NConvertToPVT.h"
#include "toolpath/step/NOffsetCustomPoints.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NSpiralParameters.h"

NPolishingPhase::NPolishingPhase(NSpiralParameters* parameters, NJob::NShape* target)
    : NCuttingPhase(parameters, target,
                    parameters && parameters->GetPhaseType() == PHASE_DRY_POLISHING ? "DryPolishing"
                                                                                    : "WetPolishing")
{
    const int32_t raw = RawType();
    mIsPartial = raw == PHASE_PARTIAL_DRY_POLISHING || raw == PHASE_PARTIAL_WET_POLISHING;
    const bool tool = SetUpTool();
    // Applies with or without a tool; a full polish keeps the offset it has.
    if (mIsPartial)
        mOffset = 0.0;
    if (tool) {
        const bool dry = mPhaseType == PHASE_DRY_POLISHING;
        // Exactly one of the two is switched on, and neither is touched when there is no tool.
        mNeedsMister = !dry;
        mNeedsAir = dry;
    }
}

NPolishingPhase::~NPolishingPhase() = default;

int32_t NPolishingPhase::RawType() const
{
    // Without a block the plain phase type stands in, which leads the names below to their default
    // branch.
    return mParameters ? mParameters->GetRawPhaseType() : mPhaseType;
}

std::string NPolishingPhase::GetName() const
{
    switch (RawType()) {
    case PHASE_PARTIAL_DRY_POLISHING:
        return "PartialDryPolishing";
    case PHASE_PARTIAL_WET_POLISHING:
        return "PartialWetPolishing";
    default:
        // The full variants have no case of their own and are told apart by the phase type.
        return mPhaseType == PHASE_DRY_POLISHING ? "DryPolishing" : "WetPolishing";
    }
}

std::string NPolishingPhase::GetDescription() const
{
    switch (RawType()) {
    case PHASE_PARTIAL_DRY_POLISHING:
        return "Partial dry polishing";
    case PHASE_PARTIAL_WET_POLISHING:
        return "Partial wet polishing";
    default:
        return mPhaseType == PHASE_DRY_POLISHING ? "Dry polishing" : "Wet polishing";
    }
}

void NPolishingPhase::Calculate()
{
    if (mTool == nullptr) {
        UsePreviousShapeAndToolPaths();
        return;
    }
    CheckSpiralType();
    // Named after the raw type, so a partial polish exports beside the full one.
    NewSystem(GetName());
    GetShapes();
    // Changes the shared parameter block, so it has to happen before the steps that use it run.
    mParameters->AdjustPolishingParamsForARThick();

    const Chains chains = AddOutlineChains();
    NCyclePhase* reference = GetPreviousPhase(PHASE_FINISHING);
    // Falls back to type 12 and may still end up null, which is then passed on to both tilt steps.
    if (reference == nullptr)
        reference = GetPreviousPhase(12);
    auto* w0 = Add<NFindTiltAndWrap>(chains.finalPath, chains.finalPath, mParameters, reference, mTiltReduction,
                                      nullptr);
    Add<NConvertToPVT>(w0, &mToolPath, mParameters, false);
    auto* check = Add<NCheckTiltStatus>(&mToolPath, mParameters, mCollisionChecker, mTiltReduction);

    std::unique_ptr<NSpiralToolPath> spiral = MakeSpiral(chains);
    // No minimum is left on the removal, and this must be set while the phase still owns the
    // spiral.
    spiral->SetMinRemoval(0.0);
    NSpiralToolPath* cut = AddSpiral(std::move(spiral));
    auto* z = Add<NFindZPosition>(cut, cut, mParameters);
    // Measures against the final path, whereas the groove uses its own Z step for both sources.
    auto* w = Add<NFindTiltAndWrap>(z, chains.finalPath, mParameters, reference, mTiltReduction, check);
    NPoint5DTaskProcessor* last = w;
    if (mIsPartial)
        last = Add<NOffsetCustomPoints>(w, mParameters, mEye ? &mEye->EdgeStyle : nullptr);
    Add<NConvertToPVT>(last, &mToolPath, mParameters, false);

    mCalculationSystem->RunSequentially();
    // Leaves before any result is copied, so an interrupted run adds nothing to the stored paths.
    if (IsTerminating())
        return;
    if (!mToolPath.empty())
        CreateMotionProfile();
    mFinalAngle = LastAngle(cut);
    FillStartToolPath(chains.startPath->GetListOfPoints());
    FillFinalToolPath(chains.finalPath->GetListOfPoints());
    FillCalcToolPath(w->GetListOfPoints());
    FillFinalCutShape(cut->GetFinalCutShape());
    FillSimulatorData(mParameters->GetZOffset());
    // Valid only after the run, because the check works as one of its steps.
    mCollisionStatus = check->GetCollisionStatus();
    mTiltReduction = check->GetTiltReduction();
    mCalculationSystem->ExportTaskData(0);
    LogCreated();
}
