/*
 * Declares the state machine for the three wet-side outputs, with its remotely adjustable flow and
 * pump settings.
 */
#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/io/AnalogOutput.h"
#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/LogicStateMachine.h"

// The wet side: chip-chute solenoid, water solenoid, water pump (all PWM)
// switched together, and the water-level sensor.
class WaterSponge : public LogicStateMachine {
public:
    static const std::string STATE_ON;
    static const std::string STATE_OFF;

    WaterSponge(PwmOutput* aIoChipSolenoid, PwmOutput* aIoWaterSolenoid, PwmOutput* aIoWaterPump,
                DigitalIO* aIoWaterLevel);
    ~WaterSponge() override;

    void ExecuteLogicInit() override;
    void ExecuteLogicUpdate() override;
    // These three setters write their output at once and leave the state alone, so an update that
    // is already at its request does not undo them.
    void SetChipSolenoid(bool enabled);
    void SetWaterSolenoid(bool enabled);
    void SetWaterPump(bool enabled);

protected:
    void EnterSafeState() override;

private:
    void SwitchAll(bool aOn);

    PwmOutput* mIoChipSolenoid;
    PwmOutput* mIoWaterSolenoid;
    PwmOutput* mIoWaterPump;
    DigitalIO* mIoWaterLevel;
    DataValueBoolean mWaterLevelLow;
    RangedDouble mWaterFlowPercent;
    RangedInteger mPumpOnPwmFrequencyHz;
    RangedInteger mPumpOnPwmDutyCyclePercent;
    // Used by SwitchAll(false); the safe state ignores the off duty cycle.
    RangedInteger mPumpOffPwmFrequencyHz;
    RangedInteger mPumpOffPwmDutyCyclePercent;
};
