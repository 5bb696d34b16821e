/*
 * Declares a motor driver with one wiring: a digital enable to switch and an analog output for the
 * speed. Callers set values and request a state, and the update method applies both unless the
 * fault input is active.
 */
#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/io/AnalogOutput.h"
#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/DriverStateMachine.h"

// Brushed DC motor driver with digital enable, phase, sleep, fault output
// and an analog speed (current reference) input.
class DRV8840 : public DriverStateMachine {
public:
    static const std::string STATE_ON;
    static const std::string STATE_OFF;
    static const std::string STATE_STOP;

    DRV8840(const std::string& aName, DigitalIO* enableIn, DigitalIO* phaseIn, DigitalIO* sleepIn,
            DigitalIO* faultOut, AnalogOutput* speedIn);
    ~DRV8840() override;

    void ExecuteDriverInit() override;
    void ExecuteDriverUpdate() override;

    void SetSpeedPercent(double aSpeed);
    void SetDirectionForward(bool aForwardDirection);
    void SetEnable(bool aEnable);
    void SetSleep(bool aValue);
    double GetSpeedPercent() { return mSpeedPercent.Get(); }
    bool IsOnError() { return mIsOnError.Get(); }

private:
    // Borrowed points, any of them may be null; they must live as long as the driver uses them.
    DigitalIO* mIoEnableIn;
    DigitalIO* mIoPhaseIn;
    DigitalIO* mIoSleepIn;
    // Active low, so false reports a fault.
    DigitalIO* mIoNotFaultOut;
    AnalogOutput* mIoSpeedIn;
    RangedDouble mSpeedPercent;
    DataValueBoolean mDirectionForward;
    DataValueBoolean mIsOnError;
};
