// The planner's preparation steps: the outlines, the start phase, the phase
// list and the phases' outline offsets.

#include "toolpath/planner/NToolPath.h"

#include "toolpath/phase/NBlankPhase.h"
#include "toolpath/point/NCycleParams.h"

void NToolPath::DefineFinalShape() {}

void NToolPath::DefineShelfShape() {}

std::unique_ptr<NCyclePhase> NToolPath::GetStartPhase()
{
    const int32_t side = mCycleParams ? mCycleParams->GetSide() : int32_t{'R'};
    auto blank = std::make_unique<NBlankPhase>(&mBlankShape, mLens.get(), side);
    blank->DefineBlank();
    // A preset recut start shape is the blank's source; it is replaced by the
    // blank's outline here.
    NJob::NShape outline("", nullptr);
    blank->GetFinalShape(outline);
    mBlankShape = outline;
    return blank;
}

void NToolPath::DetermineCyclePhases(std::unique_ptr<NCyclePhase> startPhase)
{
    NCyclePhase* link = nullptr;
    AddPhase(std::move(startPhase), &link);
}

void NToolPath::UpdatePhaseShapeOffsets()
{
    double running = 0.0;
    for (auto phase = mPhases.rbegin(); phase != mPhases.rend(); ++phase) {
        running = (*phase)->UpdateOffset(running);
        (*phase)->SetCycleParams(mCycleParams);
    }
}
