#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "plc/src/data/RangedValue.h"

#include <string>

class StateMachine;

// An analog output of a chip (0..max): the logical value and the hardware
// value the chip writes; with reverse, hardware = max - logical. A logical
// value written by a peer is kept within [min, max].
class AnalogOutput : public DataGroup {
public:
    AnalogOutput(const std::string& aName, StateMachine* aParent);
    ~AnalogOutput() override;

    using DataGroup::GetValue;
    bool IsReady() const { return true; }
    int GetValue();
    void SetValue(int aValue);
    void SetReverse(bool aReverse);
    bool IsReverse();
    int GetMinValue();
    void SetMinValue(int aValue);
    int GetMaxValue();
    void SetMaxValue(int aValue);
    void SetValuePercent(double aPercent);
    double GetValuePercent();
    void Hardware_SetValue(int aValue);
    int Hardware_GetValue();
    StateMachine* GetParentStateMachine() const { return mParentStateMachine; }

private:
    RangedInteger mLogicalValue;
    DataValueInteger mHardwareValue;
    DataValueInteger mMaxValue;
    DataValueInteger mMinValue;
    DataValueBoolean mIsReverse;
    StateMachine* mParentStateMachine;
};

// A PWM channel: an analog output (the duty cycle, 0..max) with a frequency
// kept within its limits.
class PwmOutput : public AnalogOutput {
public:
    PwmOutput(const std::string& aName, StateMachine* aParent, int aMinFrequencyHz, int aMaxFrequencyHz,
              int aFrequencyHz);
    ~PwmOutput() override;

    int GetFrequencyHz();
    void SetFrequencyHz(int aFrequencyHz);
    int GetMinFrequencyHz() { return mMinFrequencyHz.Get(); }
    int GetMaxFrequencyHz() { return mMaxFrequencyHz.Get(); }

private:
    DataValueInteger mMinFrequencyHz;
    DataValueInteger mMaxFrequencyHz;
    DataValueInteger mFrequencyHz;
};
