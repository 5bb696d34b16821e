#pragma once

#include "plc/src/stateMachine/StateMachine.h"

#include <cstdint>

// A machine function: initialised, then updated at the state-update level.
class LogicStateMachine : public StateMachine {
public:
    // A broker drops messages to a reader that falls behind (the newest
    // first): the safety inputs' readings (e-stop, 24 V, door switch, door
    // sensors) are published again every period, changed or not, so that
    // the application's view of them is never older than one period once
    // the next arrives. The application takes a reading it has not had for
    // 2 s (eight periods) for the unsafe case.
    static constexpr int64_t SAFETY_READING_PERIOD_MS = 250;

    explicit LogicStateMachine(const std::string& aName);
    ~LogicStateMachine() override;
    void ExecuteState(int aLevel) override;
    virtual void ExecuteLogicInit() {}
    virtual void ExecuteLogicUpdate() {}
};
