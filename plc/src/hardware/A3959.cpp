/*
 * Drives a motor through up to four I/O points: phase, a digital or a PWM enable, and an analog
 * current reference. ExecuteDriverUpdate carries out a requested ON, OFF or STOP by writing the
 * points and then reports that state as reached. The setters take a second path: they store a
 * value and hand it to its point at once. Both paths share the stored values, which
 * ExecuteDriverInit brings to zero speed, zero current and forward.
 */
#include "plc/src/hardware/A3959.h"

const std::string A3959::STATE_ON = "ON";
const std::string A3959::STATE_OFF = "OFF";

A3959::A3959(const std::string& aName, DigitalIO* aIoPhaseIn, PwmOutput* aIoEnablePwmIn, AnalogOutput* aIoRef)
    : A3959(aName, aIoPhaseIn, nullptr, aIoEnablePwmIn, aIoRef) {}

A3959::A3959(const std::string& aName, DigitalIO* aIoPhaseIn, DigitalIO* aIoEnableIn, AnalogOutput* aIoRef)
    : A3959(aName, aIoPhaseIn, aIoEnableIn, nullptr, aIoRef) {}

// Both public constructors end here with nullptr for the enable they lack, so the methods test a
// point for null before they use it.
A3959::A3959(const std::string& aName, DigitalIO* aIoPhaseIn, DigitalIO* aIoEnableIn, PwmOutput* aIoEnablePwmIn,
             AnalogOutput* aIoRef)
    : DriverStateMachine("A3959@" + aName),
      mIoPhaseIn(aIoPhaseIn),
      mIoEnableIn(aIoEnableIn),
      mIoEnablePwmIn(aIoEnablePwmIn),
      mIoRef(aIoRef),
      mLoadSpeedPercent("speedPercent", 100.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                        GetStateMachineName() + "/speedPercent"),
      mLoadMaxCurrentPercent("maxCurrentPercent", 25.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                             GetStateMachineName() + "/maxCurrentPercent"),
      mEnable("enable", false),
      mDirectionForward("directionForward", true) {
    if (mIoPhaseIn) AddDependency(mIoPhaseIn->GetParentStateMachine());
    if (mIoEnableIn) AddDependency(mIoEnableIn->GetParentStateMachine());
    if (mIoEnablePwmIn) AddDependency(mIoEnablePwmIn->GetParentStateMachine());
    if (mIoRef) AddDependency(mIoRef->GetParentStateMachine());
    AddAllowedRequestedState(STATE_ON);
    AddAllowedRequestedState(STATE_OFF);
    AddAllowedRequestedState(STATE_STOP);
    // With a PWM enable a peer sets a speed, without one the plain enable flag; the value that
    // does not fit the wiring is not registered.
    if (mIoEnablePwmIn) {
        mLoadSpeedPercent.ListenToRemoteChanges(true);
        AddValue(mLoadSpeedPercent);
    } else {
        mEnable.ListenToRemoteChanges(true);
        AddValue(mEnable);
    }
    mLoadMaxCurrentPercent.ListenToRemoteChanges(true);
    mDirectionForward.ListenToRemoteChanges(true);
    AddValue(mLoadMaxCurrentPercent);
    AddValue(mDirectionForward);
}

A3959::~A3959() {
    // The points belong to the chips that provide them: the pointers are dropped and nothing is
    // deleted.
    mIoPhaseIn = nullptr;
    mIoEnableIn = nullptr;
    mIoEnablePwmIn = nullptr;
    mIoRef = nullptr;
}

void A3959::SetSpeedPercent(double aSpeed) {
    mLoadSpeedPercent.Set(aSpeed);
    // Speeds up to 0.01 percent count as off: 0.005 gives false, 30 gives true.
    mEnable.Set(aSpeed > 0.01);
    if (mIoEnablePwmIn) mIoEnablePwmIn->SetValuePercent(aSpeed);
    if (mIoEnableIn) mIoEnableIn->Set(mEnable.Get());
}

void A3959::SetDirectionForward(bool aForwardDirection) {
    mDirectionForward.Set(aForwardDirection);
    if (mIoPhaseIn) mIoPhaseIn->Set(aForwardDirection);
}

void A3959::SetEnable(bool aEnable) {
    mEnable.Set(aEnable);
    if (mIoEnableIn) mIoEnableIn->Set(aEnable);
}

void A3959::SetMaxCurrrentPercent(double aMaxCurrent) {
    mLoadMaxCurrentPercent.Set(aMaxCurrent);
    if (mIoRef) mIoRef->SetValuePercent(aMaxCurrent);
}

void A3959::ExecuteDriverInit() {
    if (mIoPhaseIn) {
        mIoPhaseIn->SetDirection(OUTPUT);
        mIoPhaseIn->Set(mDirectionForward.Get());
    }
    if (mIoEnableIn) {
        mIoEnableIn->SetDirection(OUTPUT);
        mIoEnableIn->Set(mEnable.Get());
    }
    // Ends the constructor's defaults of 100 percent speed and 25 percent current: both stay zero
    // until a setter or a peer writes them.
    SetSpeedPercent(0.0);
    SetMaxCurrrentPercent(0.0);
    SetDirectionForward(true);
}

void A3959::UpdateIo_On() {
    if (mIoPhaseIn) mIoPhaseIn->Set(mDirectionForward.Get());
    if (mIoEnablePwmIn) mIoEnablePwmIn->SetValuePercent(mLoadSpeedPercent.Get());
    if (mIoRef) mIoRef->SetValuePercent(mLoadMaxCurrentPercent.Get());
    // The enable comes last, when direction and current reference already hold their values.
    if (mIoEnableIn) mIoEnableIn->Set(true);
}

// Zeroes the outputs but keeps the stored values: with a stored speed of 60, OFF puts out 0 and
// the next ON 60 again.
void A3959::UpdateIo_Off() {
    if (mIoPhaseIn) mIoPhaseIn->Set(mDirectionForward.Get());
    if (mIoEnablePwmIn) mIoEnablePwmIn->SetValuePercent(0.0);
    if (mIoRef) mIoRef->SetValuePercent(0.0);
    if (mIoEnableIn) mIoEnableIn->Set(false);
}

void A3959::ExecuteDriverUpdate() {
    // READY as a target is turned into OFF, so the driver settles with its outputs off.
    if (IsRequestedStateIs(STATE_READY)) SetRequestedState(STATE_OFF);
    if (IsAtRequestedState()) return;
    if (IsRequestedStateIs(STATE_ON)) {
        UpdateIo_On();
        SetCurrentState(STATE_ON);
    } else if (IsRequestedStateIs(STATE_OFF)) {
        UpdateIo_Off();
        SetCurrentState(STATE_OFF);
    } else if (IsRequestedStateIs(STATE_STOP)) {
        // Stopping switches the motor off like OFF and reports STOP, so the
        // daemon's stop protocol can end.
        UpdateIo_Off();
        SetCurrentState(STATE_STOP);
    }
}
