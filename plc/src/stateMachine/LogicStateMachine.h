#pragma once

#include "plc/src/stateMachine/StateMachine.h"

// A machine function: initialised, then updated at the state-update level.
class LogicStateMachine : public StateMachine {
public:
    explicit LogicStateMachine(const std::string& aName);
    ~LogicStateMachine() override;
    void ExecuteState(int aLevel) override;
    virtual void ExecuteLogicInit() {}
    virtual void ExecuteLogicUpdate() {}
};
