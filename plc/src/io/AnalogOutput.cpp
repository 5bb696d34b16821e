#include "plc/src/io/AnalogOutput.h"

AnalogOutput::AnalogOutput(const std::string& aName, StateMachine* aParent)
    : DataGroup(aName),
      mLogicalValue("value-logical", 0),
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
    mHardwareValue.Set(mIsReverse.Get() ? mMaxValue.Get() - aValue : aValue);
}

void AnalogOutput::SetReverse(bool aReverse) {
    mIsReverse.Set(aReverse);
    SetValue(mLogicalValue.Get());
}

bool AnalogOutput::IsReverse() { return mIsReverse.Get(); }
int AnalogOutput::GetMinValue() { return mMinValue.Get(); }
void AnalogOutput::SetMinValue(int aValue) { mMinValue.Set(aValue); }
int AnalogOutput::GetMaxValue() { return mMaxValue.Get(); }
void AnalogOutput::SetMaxValue(int aValue) { mMaxValue.Set(aValue); }

void AnalogOutput::SetValuePercent(double aPercent) {
    SetValue(static_cast<int>(mMaxValue.Get() * aPercent / 100.0));
}

double AnalogOutput::GetValuePercent() {
    return static_cast<double>(mLogicalValue.Get()) * 100.0 / mMaxValue.Get();
}

void AnalogOutput::Hardware_SetValue(int aValue) {
    mHardwareValue.Set(aValue);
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
