#include "cycle/states/process/NEdgerCycleProcessStateFactory.h"

#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

NEdgerCycleProcessStateFactory::NEdgerCycleProcessStateFactory(NEdgerCycleStatus* status, NMachine* machine,
                                                               ProcessQueue* processStates)
    : status(status), machine(machine), processStates(processStates)
{
}

NEdgerCycleProcessStateFactory::~NEdgerCycleProcessStateFactory() = default;

void NEdgerCycleProcessStateFactory::AddPrototype(int phaseType, std::unique_ptr<NEdgerCycleProcessState> prototype)
{
    prototypes[phaseType] = std::move(prototype);
}

NEdgerCycleProcessState* NEdgerCycleProcessStateFactory::GetState(int phaseType) const
{
    const auto found = prototypes.find(phaseType);
    if (found == prototypes.end() || found->second == nullptr)
        return nullptr;
    return found->second->Clone();
}

void NEdgerCycleProcessStateFactory::AddCyclePhases() const
{
    if (status->toolPath == nullptr)
        return;
    std::vector<NCyclePhase*> phases;
    for (int i = 0; i < status->toolPath->GetNbrPhases(); ++i)
        phases.push_back(status->toolPath->GetPhaseByIndex(i));
    AddStatesFor(phases);
}

void NEdgerCycleProcessStateFactory::AddStatesFor(const std::vector<NCyclePhase*>& phases) const
{
    if (processStates == nullptr)
        return;
    for (NCyclePhase* phase : phases) {
        if (phase == nullptr)
            continue;
        std::unique_ptr<NEdgerCycleProcessState> state(GetState(phase->GetPhaseType()));
        if (state == nullptr)
            continue;
        state->SetPhase(phase);
        processStates->push_back(state.get());
        state.release();
    }
}
