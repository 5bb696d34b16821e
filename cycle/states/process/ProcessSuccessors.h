#pragma once
// The process states that the run's states hand over to: the phase
// selection and the finish. Each returns a new state owned by the caller
// (the finish, which is queued, as a unique_ptr).
// PROCESS_STATE_NOT_AVAILABLE stands in, inside a queue, for a process
// state that a build lacks: it fails at once with the keyed error
// ERR_STATE_NOT_AVAILABLE naming it, so the run ends through the error
// handling instead of leaving the cycle without a successor.

#include "cycle/states/NEdgerCycleProcessState.h"
#include "nutils/text/NWLanguage.h"

#include <memory>
#include <string>

namespace NEdgerCycleStates {

// Stands in, inside the queue, for a process state this build does not have.
class PROCESS_STATE_NOT_AVAILABLE : public NEdgerCycleProcessState, public NUtils::NWLanguage {
public:
    PROCESS_STATE_NOT_AVAILABLE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates,
                                std::string missingState);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    const std::string& GetMissingState() const { return missingState; }

private:
    std::string missingState;
};

NEdgerCycleState* MakeSelectNextPhase(NEdgerCycleStatus* status, NMachine* machine);
std::unique_ptr<NEdgerCycleProcessState> MakeFinishProcess(NEdgerCycleStatus* status, NMachine* machine,
                                                           NEdgerCycleProcessState::ProcessQueue* processStates);
// The state ID of a queued state; a stand-in answers with the state it stands for.
std::string ProcessStateId(const NEdgerCycleProcessState& state);

} // namespace NEdgerCycleStates
