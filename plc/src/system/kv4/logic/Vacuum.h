/*
 * Declares the state machine that turns ON, OFF and STOP requests into the level of one relay
 * output.
 */
#pragma once

#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/LogicStateMachine.h"

// The vacuum relay (its output is active low).
class Vacuum : public LogicStateMachine {
public:
    static const std::string STATE_ON;
    static const std::string STATE_OFF;

    explicit Vacuum(DigitalIO* aVacRelayOut);
    ~Vacuum() override;

    void ExecuteLogicInit() override;
    void ExecuteLogicUpdate() override;

protected:
    void EnterSafeState() override;

private:
    // Borrowed, and dereferenced in the constructor: must not be null.
    DigitalIO* mVacRelayOut;
};
