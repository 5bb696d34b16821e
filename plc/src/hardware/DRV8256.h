/*
 * Declares a motor driver with two wirings, chosen by the type of the enable point passed to the
 * constructor. Callers set speed and direction and request a state; the update method turns these
 * into pin levels and watches the fault input.
 */
#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/io/AnalogOutput.h"
#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/DriverStateMachine.h"

// Brushed DC motor driver on expander pins: enable (digital or PWM), phase,
// sleep, fault output and an optional analog speed input.
class DRV8256 : public DriverStateMachine {
public:
    static const std::string STATE_ON;
    static const std::string STATE_OFF;
    // Inside this class the plain name STATE_STOP means this string.
    static const std::string STATE_STOP;

    DRV8256(const std::string& aName, DigitalIO* enableIn, DigitalIO* phaseIn, DigitalIO* sleepIn,
            DigitalIO* faultOut, AnalogOutput* speedIn);
    DRV8256(const std::string& aName, PwmOutput* enablePwmIn, DigitalIO* phaseIn, DigitalIO* sleepIn,
            DigitalIO* faultOut, AnalogOutput* speedIn);
    ~DRV8256() override;

    void ExecuteDriverInit() override;
    void ExecuteDriverUpdate() override;

    void SetSpeedPercent(double aSpeed);
    void SetDirectionForward(bool aForwardDirection);
    void SetEnable(bool aEnable);
    void SetSleep(bool aValue);
    double GetSpeedPercent() { return mSpeedPercent.Get(); }
    bool IsOnError() { return mIsOnError.Get(); }

private:
    // Takes both enables, one of them null; the public constructors forward to it.
    DRV8256(const std::string& aName, DigitalIO* enableIn, PwmOutput* enablePwmIn, DigitalIO* phaseIn,
            DigitalIO* sleepIn, DigitalIO* faultOut, AnalogOutput* speedIn);
    void SwitchOff();

    DigitalIO* mIoEnableIn;
    PwmOutput* mIoEnablePwmIn;
    DigitalIO* mIoPhaseIn;
    DigitalIO* mIoSleepIn;
    // Active low: false means a fault.
    DigitalIO* mIoNotFaultOut;
    AnalogOutput* mIoSpeedIn;
    // Percent. Received numbers are clamped to 0 to 100; faults and switching off set it to 0.
    RangedDouble mSpeedPercent;
    DataValueBoolean mDirectionForward;
    DataValueBoolean mIsOnError;
};
