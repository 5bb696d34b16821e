#pragma once

#include "plc/src/stateMachine/StateMachine.h"

// An I2C chip: initialised at the state-update level while in INIT, read at
// the first and written at the last level while READY. A chip that failed
// goes back to INIT by itself and initialises again.
//
// A chip also accepts "STOP": it performs the write of the pass in which the
// stop is seen (so outputs the drivers switched off reach the pins) and then
// stays in STOP without bus traffic. Requesting "READY" again initialises it.
class HardwareStateMachine : public StateMachine {
public:
    explicit HardwareStateMachine(const std::string& aName);
    ~HardwareStateMachine() override;
    void ExecuteState(int aLevel) override;
    virtual void ExecuteHardwareInit() {}
    virtual void ExecuteHardwareRead() {}
    virtual void ExecuteHardwareUpdate() {}
    virtual void ExecuteHardwareWrite() {}
};
