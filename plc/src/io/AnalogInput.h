/*
 * Declares a chip's analog input in raw integer counts, together with a converter that presents
 * the same input as doubles in engineering units. The converter points to the raw input and holds
 * its own mode, value, limits, trigger and delay, so each of these exists twice and the two sets
 * can differ until they are synchronised. Its offset is an integer in raw counts and its ratio a
 * double.
 */
#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"

#include <string>

class StateMachine;

// An analog input of a chip in the chip's raw counts, with its sampling mode
// and trigger.
class AnalogInput : public DataGroup {
public:
    static const std::string MODE_OFF;
    static const std::string MODE_SINGLE;
    static const std::string MODE_CONTINUOUS;
    static const std::string MODE_TRIGGER_HIGH;
    static const std::string MODE_TRIGGER_LOW;

    AnalogInput(const std::string& aName, StateMachine* aParent);
    ~AnalogInput() override;

    using DataGroup::GetValue;
    DataValueString GetMode();
    std::string GetModeText();
    void SetMode(const std::string& aMode);
    // Declaring this name would hide the inherited GetValue overloads; the using-declaration above
    // keeps them callable on an AnalogInput.
    int GetValue();
    void SetValue(int aValue);
    int GetMinValue();
    void SetMinValue(int aValue);
    int GetMaxValue();
    void SetMaxValue(int aValue);
    int GetTriggerValue();
    void SetTriggerValue(int aValue);
    int GetContinuousDelay();
    void SetContinuousDelay(int aValue);
    bool IsTriggered();
    void SetTriggered(bool aValue);
    StateMachine* GetParentStateMachine() const { return mParentStateMachine; }

private:
    DataValueString mMode;
    DataValueInteger mValue;
    DataValueInteger mMaxValue;
    DataValueInteger mMinValue;
    DataValueInteger mTriggerValue;
    DataValueInteger mContinuousDelay;
    DataValueBoolean mTriggered;
    StateMachine* mParentStateMachine;
};

// The same input in engineering units: value = ratio x (raw + offset).
class AnalogInputConverter : public DataGroup {
public:
    AnalogInputConverter(const std::string& aName, AnalogInput* aInput);
    ~AnalogInputConverter() override;

    void SetOffsetIu(int aOffset);
    void SetRatioFromIu(double aRatio);
    int GetOffsetIu();
    double GetRatioFromIu();
    // With offset -12 and ratio 0.5, a raw 512 becomes 0.5 x (512 - 12) = 250.
    double ConvertFromIu(int aValue);
    int ConvertToIu(double aValue);
    void SyncData();
    void SyncRemoteChanges();
    void SyncLocalChanges();

private:
    AnalogInput* mAnalogInput;
    DataValueString mMode;
    DataValueDouble mValue;
    DataValueDouble mMaxValue;
    DataValueDouble mMinValue;
    DataValueDouble mTriggerValue;
    DataValueInteger mContinuousDelay;
    DataValueBoolean mTriggered;
    DataValueInteger mOffsetIu;
    DataValueDouble mRatioFromIu;
};
