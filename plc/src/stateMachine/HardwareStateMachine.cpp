/*
 * Steps a chip through INIT, READY, ERROR and STOP, choosing the hook to run from the level and
 * the current state. A hook that throws leaves ExecuteState before the state change that follows
 * it, so a failed initialisation does not reach READY.
 */
#include "plc/src/stateMachine/HardwareStateMachine.h"

HardwareStateMachine::HardwareStateMachine(const std::string& aName) : StateMachine(aName) {
    AddAllowedRequestedState(STATE_STOP);
    SetCurrentState(STATE_INIT);
}

HardwareStateMachine::~HardwareStateMachine() = default;

void HardwareStateMachine::ExecuteState(int aLevel) {
    const bool stopRequested = IsRequestedStateIs(STATE_STOP);
    if (IsCurrentStateIs(STATE_STOP)) {
        if (!stopRequested) SetCurrentState(STATE_INIT);
        return;
    }
    // Only a READY chip has a final write to wait for.
    if (stopRequested && !IsCurrentStateIs(STATE_READY)) {
        SetCurrentState(STATE_STOP);
        return;
    }

    if (aLevel == LEVEL_STATE_UPD && IsCurrentStateIs(STATE_INIT)) {
        ExecuteHardwareInit();
        UpdateErrorCounter_Success();
        SetCurrentState(STATE_READY);
        SetRequestedState(STATE_READY);
    } else if (aLevel == LEVEL_IO_READ && IsCurrentStateIs(STATE_READY)) {
        ExecuteHardwareRead();
        UpdateErrorCounter_Success();
    } else if (aLevel == LEVEL_STATE_UPD) {
        // This level also runs the update in ERROR, so the return to INIT waits for another level.
        ExecuteHardwareUpdate();
        UpdateErrorCounter_Success();
    } else if (aLevel == LEVEL_IO_WRITE && IsCurrentStateIs(STATE_READY)) {
        ExecuteHardwareWrite();
        UpdateErrorCounter_Success();
        if (stopRequested) SetCurrentState(STATE_STOP);
    } else if (IsCurrentStateIs(STATE_ERROR)) {
        SetCurrentState(STATE_INIT);
    }
}
