/*
 * Carries an output level between the logical value and the hardware value of a chip, mirrored
 * against the maximum when reverse is set. SetValue and SetValuePercent go from logical to
 * hardware, Hardware_SetValue goes the other way, and each stores both values in one call. The PWM
 * class adds a frequency clamped between two stored limits.
 */
#include "plc/src/io/AnalogOutput.h"

#include "plc/src/stateMachine/StateMachine.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Without a parent the path starts at the output's own name, as in "fan/value-logical"; a parent
// named "chip" makes it "chip/fan/value-logical".
AnalogOutput::AnalogOutput(const std::string& aName, StateMachine* aParent)
    : DataGroup(aName),
      mLogicalValue("value-logical", 0, 0, 255,
                    (aParent ? aParent->GetStateMachineName() + "/" : std::string()) + aName + "/value-logical"),
      mHardwareValue("value-hardware", 0),
      mMaxValue("max", 255),
      mMinValue("min", 0),
      mIsReverse("isReverse", false),
      mParentStateMachine(aParent) {
    mLogicalValue.ListenToRemoteChanges(true);
    AddValue(mLogicalValue);
    AddValue(mHardwareValue);
    AddValue(mMaxValue);
    AddValue(mMinValue);
    AddValue(mIsReverse);
}

AnalogOutput::~AnalogOutput() = default;

int AnalogOutput::GetValue() { return mLogicalValue.Get(); }

void AnalogOutput::SetValue(int aValue) {
    mLogicalValue.Set(aValue);
    // With max 255, a logical 55 gives 200 when reversed and 55 otherwise.
    mHardwareValue.Set(mIsReverse.Get() ? mMaxValue.Get() - aValue : aValue);
}

void AnalogOutput::SetReverse(bool aReverse) {
    mIsReverse.Set(aReverse);
    // The logical value stays; storing it again recomputes the hardware value under the new flag.
    SetValue(mLogicalValue.Get());
}

bool AnalogOutput::IsReverse() { return mIsReverse.Get(); }
int AnalogOutput::GetMinValue() { return mMinValue.Get(); }
void AnalogOutput::SetMinValue(int aValue) {
    mMinValue.Set(aValue);
    // The range takes both ends at once, so each limit setter passes the other stored limit along.
    mLogicalValue.SetRange(aValue, mMaxValue.Get());
}
int AnalogOutput::GetMaxValue() { return mMaxValue.Get(); }
void AnalogOutput::SetMaxValue(int aValue) {
    mMaxValue.Set(aValue);
    mLogicalValue.SetRange(mMinValue.Get(), aValue);
}

void AnalogOutput::SetValuePercent(double aPercent) {
    // The value is not range-checked here, but it must exist: a percentage
    // that is not a finite number changes nothing, and the product is kept
    // within what an int holds (casting anything else is undefined).
    const double value = mMaxValue.Get() * aPercent / 100.0;
    // Infinity and NaN stop here. Otherwise 50 % of 255 is 127.5, which the cast truncates to 127.
    if (!std::isfinite(value)) return;
    SetValue(static_cast<int>(std::clamp(value, double(INT_MIN), double(INT_MAX))));
}

double AnalogOutput::GetValuePercent() {
    return static_cast<double>(mLogicalValue.Get()) * 100.0 / mMaxValue.Get();
}

void AnalogOutput::Hardware_SetValue(int aValue) {
    mHardwareValue.Set(aValue);
    // Subtracting from max is its own inverse, so a hardware 200 turns back into logical 55.
    mLogicalValue.Set(mIsReverse.Get() ? mMaxValue.Get() - aValue : aValue);
}

int AnalogOutput::Hardware_GetValue() { return mHardwareValue.Get(); }

PwmOutput::PwmOutput(const std::string& aName, StateMachine* aParent, int aMinFrequencyHz, int aMaxFrequencyHz,
                     int aFrequencyHz)
    : AnalogOutput(aName, aParent),
      mMinFrequencyHz("minFrequencyHz", aMinFrequencyHz),
      mMaxFrequencyHz("maxFrequencyHz", aMaxFrequencyHz),
      mFrequencyHz("frequencyHz", aFrequencyHz) {
    AddValue(mMinFrequencyHz);
    AddValue(mMaxFrequencyHz);
    AddValue(mFrequencyHz);
}

PwmOutput::~PwmOutput() = default;

int PwmOutput::GetFrequencyHz() { return mFrequencyHz.Get(); }

void PwmOutput::SetFrequencyHz(int aFrequencyHz) {
    const int low = mMinFrequencyHz.Get();
    const int high = mMaxFrequencyHz.Get();
    mFrequencyHz.Set(aFrequencyHz < low ? low : aFrequencyHz > high ? high : aFrequencyHz);
}
