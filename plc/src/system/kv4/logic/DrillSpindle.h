#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/io/AnalogOutput.h"
#include "plc/src/stateMachine/LogicStateMachine.h"

// The drill spindle on a PWM output: on at a speed in percent, or off.
class DrillSpindle : public LogicStateMachine {
public:
    static const std::string STATE_OFF;
    static const std::string STATE_ON;

    explicit DrillSpindle(PwmOutput* aIoSpindle);
    ~DrillSpindle() override;

    void ExecuteLogicInit() override;
    void ExecuteLogicUpdate() override;
    void SetDrillSpeedPercent(int aPercent);
    void SetSpindleSpeedPercent(double aPercent) { mSpindleSpeedPercent.Set(aPercent); }

protected:
    void EnterSafeState() override;

private:
    RangedDouble mSpindleSpeedPercent;
    PwmOutput* mIoSpindle;
};
