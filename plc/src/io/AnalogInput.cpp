/*
 * Holds an analog channel as integers together with its sampling mode and trigger, and mirrors it
 * in scaled units through a converter. A new reading enters through SetValue, which also moves the
 * mode on. The converter borrows the input: SyncData first carries remote edits into it and then
 * publishes the input's state again in converted form. The input therefore holds the deciding
 * values, and the converter has to be synchronised after the input changes.
 */
#include "plc/src/io/AnalogInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// These texts are the mode values themselves, published in the data group and compared in
// SetValue, so a changed spelling also changes what a remote side has to send.
const std::string AnalogInput::MODE_OFF = "OFF";
const std::string AnalogInput::MODE_SINGLE = "SINGLE";
const std::string AnalogInput::MODE_CONTINUOUS = "CONTINUOUS";
const std::string AnalogInput::MODE_TRIGGER_HIGH = "TRIGGER_HIGH";
const std::string AnalogInput::MODE_TRIGGER_LOW = "TRIGGER_LOW";

AnalogInput::AnalogInput(const std::string& aName, StateMachine* aParent)
    : DataGroup(aName),
      mMode("mode", MODE_CONTINUOUS),
      mValue("value", 0),
      mMaxValue("max", 255),
      mMinValue("min", 0),
      mTriggerValue("triggerValue", 0),
      mContinuousDelay("continuousDelayMs", 1000),
      mTriggered("triggered", false),
      mParentStateMachine(aParent) {
    // Remote changes are listened to for the mode, the trigger value and the delay; the reading,
    // its limits and the triggered flag are left out.
    mMode.ListenToRemoteChanges(true);
    mTriggerValue.ListenToRemoteChanges(true);
    mContinuousDelay.ListenToRemoteChanges(true);
    AddValue(mMode);
    AddValue(mValue);
    AddValue(mMaxValue);
    AddValue(mMinValue);
    AddValue(mTriggerValue);
    AddValue(mContinuousDelay);
    AddValue(mTriggered);
}

AnalogInput::~AnalogInput() = default;

DataValueString AnalogInput::GetMode() { return mMode; }
std::string AnalogInput::GetModeText() { return mMode.Get(); }
void AnalogInput::SetMode(const std::string& aMode) { mMode.Set(aMode); }
int AnalogInput::GetValue() { return mValue.Get(); }

void AnalogInput::SetValue(int aValue) {
    // The reading is stored in every mode, OFF included; the mode only decides what happens
    // afterwards.
    mValue.Set(aValue);
    // One reading completes a single measurement. The mode is then OFF, so neither trigger branch
    // below applies.
    if (mMode.EqualTo(MODE_SINGLE)) mMode.Set(MODE_OFF);
    if (mMode.EqualTo(MODE_TRIGGER_HIGH)) {
        // The limit itself counts as a hit. With a trigger value of 100, a reading of 99 leaves
        // the mode armed and the flag false, and 100 sets the flag and turns the mode OFF. Later
        // readings then leave the flag alone, so it stays true until it is set otherwise or a
        // trigger mode is chosen again.
        const bool hit = aValue >= mTriggerValue.Get();
        mTriggered.Set(hit);
        if (hit) mMode.Set(MODE_OFF);
    }
    if (mMode.EqualTo(MODE_TRIGGER_LOW)) {
        const bool hit = aValue <= mTriggerValue.Get();
        mTriggered.Set(hit);
        if (hit) mMode.Set(MODE_OFF);
    }
}

int AnalogInput::GetMinValue() { return mMinValue.Get(); }
void AnalogInput::SetMinValue(int aValue) { mMinValue.Set(aValue); }
int AnalogInput::GetMaxValue() { return mMaxValue.Get(); }
void AnalogInput::SetMaxValue(int aValue) { mMaxValue.Set(aValue); }
int AnalogInput::GetTriggerValue() { return mTriggerValue.Get(); }
void AnalogInput::SetTriggerValue(int aValue) { mTriggerValue.Set(aValue); }
int AnalogInput::GetContinuousDelay() { return mContinuousDelay.Get(); }
void AnalogInput::SetContinuousDelay(int aValue) { mContinuousDelay.Set(aValue); }
bool AnalogInput::IsTriggered() { return mTriggered.Get(); }
void AnalogInput::SetTriggered(bool aValue) { mTriggered.Set(aValue); }

AnalogInputConverter::AnalogInputConverter(const std::string& aName, AnalogInput* aInput)
    : DataGroup(aName),
      mAnalogInput(aInput),
      mMode("mode", ""),
      mValue("value", 0.0),
      mMaxValue("max", 0.0),
      mMinValue("min", 0.0),
      mTriggerValue("triggerValue", 0.0),
      mContinuousDelay("continuousDelayMs", 0),
      mTriggered("triggered", false),
      mOffsetIu("offsetIu", 0),
      mRatioFromIu("ratioFromIu", 0.0) {
    mMode.ListenToRemoteChanges(true);
    mTriggerValue.ListenToRemoteChanges(true);
    mTriggerValue.SetNotMaster();
    mContinuousDelay.ListenToRemoteChanges(true);
    AddValue(mMode);
    AddValue(mValue);
    AddValue(mMaxValue);
    AddValue(mMinValue);
    AddValue(mTriggerValue);
    AddValue(mContinuousDelay);
    AddValue(mTriggered);
    AddValue(mOffsetIu);
    AddValue(mRatioFromIu);
    // Reads through aInput at once, so the input must exist before the converter and outlive it.
    // The ratio is still 0 here, so the converted values start at 0.
    SyncLocalChanges();
}

AnalogInputConverter::~AnalogInputConverter() = default;

void AnalogInputConverter::SetOffsetIu(int aOffset) {
    mOffsetIu.Set(aOffset);
    // The converted values depend on the offset, so they are published again right away instead of
    // at the next SyncData.
    SyncLocalChanges();
}

void AnalogInputConverter::SetRatioFromIu(double aRatio) {
    mRatioFromIu.Set(aRatio);
    SyncLocalChanges();
}

int AnalogInputConverter::GetOffsetIu() { return mOffsetIu.Get(); }
double AnalogInputConverter::GetRatioFromIu() { return mRatioFromIu.Get(); }

// The offset is added before scaling: ratio 0.5 and offset -10 turn 50 into 20.
double AnalogInputConverter::ConvertFromIu(int aValue) { return mRatioFromIu.Get() * (aValue + mOffsetIu.Get()); }

int AnalogInputConverter::ConvertToIu(double aValue) {
    // Undoes ConvertFromIu in reverse order: 20 / 0.5 + 10 gives 50 again with ratio 0.5 and
    // offset -10.
    const double iu = aValue / mRatioFromIu.Get() - mOffsetIu.Get();
    // A ratio of 0 (before the chip has set one) gives no usable number;
    // keep the conversion defined instead of casting infinity.
    if (!std::isfinite(iu)) return 0;
    // Clamped first because casting a double outside the int range is undefined. The cast drops
    // the fraction, so 40.6 becomes 40.
    return static_cast<int>(std::clamp(iu, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

void AnalogInputConverter::SyncData() {
    // Remote edits must go first: SyncLocalChanges overwrites the converter's entries with the
    // input's values, and an edit not yet carried over would be lost.
    SyncRemoteChanges();
    SyncLocalChanges();
}

void AnalogInputConverter::SyncRemoteChanges() {
    if (mMode.HasChangeRemotely()) mAnalogInput->SetMode(mMode.Get());
    // The value passes through whole input units, so the published one can differ from the one
    // sent: with ratio 0.5 and offset 0, 20.3 is stored as 40 and comes back as 20.0.
    if (mTriggerValue.HasChangeRemotely()) mAnalogInput->SetTriggerValue(ConvertToIu(mTriggerValue.Get()));
    if (mContinuousDelay.HasChangeRemotely()) mAnalogInput->SetContinuousDelay(mContinuousDelay.Get());
}

void AnalogInputConverter::SyncLocalChanges() {
    // Picks up mode changes the input made by itself, such as going OFF after a single reading or
    // a trigger hit.
    mMode.Set(mAnalogInput->GetModeText());
    mValue.Set(ConvertFromIu(mAnalogInput->GetValue()));
    mMaxValue.Set(ConvertFromIu(mAnalogInput->GetMaxValue()));
    mMinValue.Set(ConvertFromIu(mAnalogInput->GetMinValue()));
    mTriggerValue.Set(ConvertFromIu(mAnalogInput->GetTriggerValue()));
    mContinuousDelay.Set(mAnalogInput->GetContinuousDelay());
    mTriggered.Set(mAnalogInput->IsTriggered());
}
