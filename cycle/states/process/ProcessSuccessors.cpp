#include "cycle/states/process/ProcessSuccessors.h"

#include "cycle/states/mode/NEdgerModeStateMaker.h"

namespace NEdgerCycleStates {

NEdgerCycleState* MakeSelectNextPhase(NEdgerCycleStatus* status, NMachine* machine)
{
    return new STATE_NOT_AVAILABLE(status, machine, "SELECT_NEXT_PHASE");
}

} // namespace NEdgerCycleStates
