/*
 * Runs a driver's initialisation at whichever level comes first while it is in INIT, then its
 * update at the two driver levels.
 */
#include "plc/src/stateMachine/DriverStateMachine.h"

DriverStateMachine::DriverStateMachine(const std::string& aName) : StateMachine(aName) { SetCurrentState(STATE_INIT); }

DriverStateMachine::~DriverStateMachine() = default;

void DriverStateMachine::ExecuteState(int aLevel) {
    if (IsCurrentStateIs(STATE_INIT)) {
        ClearErrors();
        ExecuteDriverInit();
        UpdateErrorCounter_Success();
        SetCurrentState(STATE_READY);
        SetRequestedState(STATE_READY);
        return;
    }
    // The state is not checked here, so a driver in ERROR still gets its updates.
    if (aLevel == LEVEL_IO_AFTER_READ || aLevel == LEVEL_IO_BEFORE_WRITE) {
        ExecuteDriverUpdate();
        UpdateErrorCounter_Success();
    }
}
