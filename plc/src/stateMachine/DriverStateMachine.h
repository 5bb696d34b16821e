#pragma once

#include "plc/src/stateMachine/StateMachine.h"

// A motor driver built on I/O points: initialised once, then updated at the
// two driver levels in every state.
class DriverStateMachine : public StateMachine {
public:
    explicit DriverStateMachine(const std::string& aName);
    ~DriverStateMachine() override;
    void ExecuteState(int aLevel) override;
    virtual void ExecuteDriverInit() {}
    virtual void ExecuteDriverUpdate() {}
};
