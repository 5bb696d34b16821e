#include "cycle/states/process/ProcessSuccessors.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/process/FINISH_PROCESS.h"
#include "cycle/states/process/SELECT_NEXT_PHASE.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "nutils/text/NWException.h"

#include <utility>

using namespace NUtils;

namespace NEdgerCycleStates {

PROCESS_STATE_NOT_AVAILABLE::PROCESS_STATE_NOT_AVAILABLE(NEdgerCycleStatus* status, NMachine* machine,
                                                         ProcessQueue* processStates, std::string missingState)
    : NEdgerCycleProcessState(status, machine, processStates),
      NWLanguage(STATE_NOT_AVAILABLE_Language().GetClassID()),
      missingState(std::move(missingState))
{
}

void PROCESS_STATE_NOT_AVAILABLE::ExecuteState()
{
    throw NWException(this, "ERR_STATE_NOT_AVAILABLE", NWStringVar("STRING_A", missingState));
}

NCycleState* PROCESS_STATE_NOT_AVAILABLE::GetNextState(NCycleCommand* command)
{
    // Never reached: the execution always fails.
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // The override still has to return a state; this one waits for a reset, so no further phase
    // would be started from here.
    return Maker().WaitForReset(status, machine, nullptr);
}

NEdgerCycleState* MakeSelectNextPhase(NEdgerCycleStatus* status, NMachine* machine)
{
    return new SELECT_NEXT_PHASE(status, machine, status->processStates);
}

std::unique_ptr<NEdgerCycleProcessState> MakeFinishProcess(NEdgerCycleStatus* status, NMachine* machine,
                                                           NEdgerCycleProcessState::ProcessQueue* processStates)
{
    return std::make_unique<FINISH_PROCESS>(status, machine, processStates);
}

std::string ProcessStateId(const NEdgerCycleProcessState& state)
{
    if (const auto* standIn = dynamic_cast<const PROCESS_STATE_NOT_AVAILABLE*>(&state))
        return standIn->GetMissingState();
    return state.GetStateID();
}

} // namespace NEdgerCycleStates
