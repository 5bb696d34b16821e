/*
 * Declares a motor driver that is wired either with a PWM enable, which carries the speed, or with
 * a digital enable, which just switches. The choice is made by the constructor and holds for the
 * object's life.
 */
#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/io/AnalogOutput.h"
#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/DriverStateMachine.h"

// DC motor driver with phase, an enable (PWM or digital) and a current
// reference from a DAC.
class A3959 : public DriverStateMachine {
public:
    static const std::string STATE_ON;
    static const std::string STATE_OFF;

    A3959(const std::string& aName, DigitalIO* aIoPhaseIn, PwmOutput* aIoEnablePwmIn, AnalogOutput* aIoRef);
    A3959(const std::string& aName, DigitalIO* aIoPhaseIn, DigitalIO* aIoEnableIn, AnalogOutput* aIoRef);
    ~A3959() override;

    void ExecuteDriverInit() override;
    void ExecuteDriverUpdate() override;

    void SetSpeedPercent(double aSpeed);
    void SetDirectionForward(bool aForwardDirection);
    void SetEnable(bool aEnable);
    void SetMaxCurrrentPercent(double aMaxCurrent);
    double GetSpeedPercent() { return mLoadSpeedPercent.Get(); }
    double GetMaxCurrentPercent() { return mLoadMaxCurrentPercent.Get(); }
    bool IsEnabled() { return mEnable.Get(); }

private:
    // Common target of the two public constructors; one of the two enable pointers is null here.
    A3959(const std::string& aName, DigitalIO* aIoPhaseIn, DigitalIO* aIoEnableIn, PwmOutput* aIoEnablePwmIn,
          AnalogOutput* aIoRef);
    void UpdateIo_On();
    void UpdateIo_Off();

    // Not owned: the points must outlive the driver's last update or setter call.
    DigitalIO* mIoPhaseIn;
    DigitalIO* mIoEnableIn;
    PwmOutput* mIoEnablePwmIn;
    AnalogOutput* mIoRef;
    // Received numbers are held to 0 to 100, so a peer's 150 is stored as 100.
    RangedDouble mLoadSpeedPercent;
    RangedDouble mLoadMaxCurrentPercent;
    DataValueBoolean mEnable;
    DataValueBoolean mDirectionForward;
};
