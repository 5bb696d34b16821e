/*
 * Initialises a machine function at the state-update level, then runs its update at that level
 * while the requested state is allowed; the other levels do no more than check the request.
 */
#include "plc/src/stateMachine/LogicStateMachine.h"

LogicStateMachine::LogicStateMachine(const std::string& aName) : StateMachine(aName) { SetCurrentState(STATE_INIT); }

LogicStateMachine::~LogicStateMachine() = default;

void LogicStateMachine::ExecuteState(int aLevel) {
    if (aLevel == LEVEL_STATE_UPD && IsCurrentStateIs(STATE_INIT)) {
        ExecuteLogicInit();
        SetCurrentState(STATE_READY);
        SetRequestedState(STATE_READY);
    } else if (!IsRequestedStateValid()) {
        GotoErrorState(GetAllowStateErrorMessage());
    } else if (aLevel == LEVEL_STATE_UPD) {
        ExecuteLogicUpdate();
    }
}
