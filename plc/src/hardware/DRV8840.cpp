/*
 * Drives a motor whose speed goes out on an analog point while a digital enable switches it. An
 * update first judges the fault input and stops there on a fault; otherwise it refreshes direction
 * and speed and then carries out a pending ON, OFF or STOP. The setters write the same stored
 * values and points directly, so the next update repeats what they set.
 */
#include "plc/src/hardware/DRV8840.h"

const std::string DRV8840::STATE_ON = "ON";
const std::string DRV8840::STATE_OFF = "OFF";
const std::string DRV8840::STATE_STOP = "STOP";

DRV8840::DRV8840(const std::string& aName, DigitalIO* enableIn, DigitalIO* phaseIn, DigitalIO* sleepIn,
                 DigitalIO* faultOut, AnalogOutput* speedIn)
    : DriverStateMachine("drv8840@" + aName),
      mIoEnableIn(enableIn),
      mIoPhaseIn(phaseIn),
      mIoSleepIn(sleepIn),
      mIoNotFaultOut(faultOut),
      mIoSpeedIn(speedIn),
      mSpeedPercent("speedPercent", 100.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                    GetStateMachineName() + "/speedPercent"),
      mDirectionForward("directionForward", true),
      mIsOnError("isOnError", false) {
    // Any point may be missing: null entries are skipped here and tested again wherever a point is
    // used.
    for (DigitalIO* io : {mIoEnableIn, mIoPhaseIn, mIoSleepIn, mIoNotFaultOut})
        if (io) AddDependency(io->GetParentStateMachine());
    if (mIoSpeedIn) AddDependency(mIoSpeedIn->GetParentStateMachine());
    AddAllowedRequestedState(STATE_ON);
    AddAllowedRequestedState(STATE_OFF);
    AddAllowedRequestedState(STATE_STOP);
    mSpeedPercent.ListenToRemoteChanges(true);
    mDirectionForward.ListenToRemoteChanges(true);
    AddValue(mSpeedPercent);
    AddValue(mDirectionForward);
    AddValue(mIsOnError);
}

DRV8840::~DRV8840() {
    // The driver does not own its points, so they are not deleted.
    mIoEnableIn = nullptr;
    mIoPhaseIn = nullptr;
    mIoSleepIn = nullptr;
    mIoNotFaultOut = nullptr;
    mIoSpeedIn = nullptr;
}

void DRV8840::SetSpeedPercent(double aSpeed) {
    mSpeedPercent.Set(aSpeed);
    if (mIoSpeedIn) mIoSpeedIn->SetValuePercent(aSpeed);
}

void DRV8840::SetDirectionForward(bool aForwardDirection) {
    mDirectionForward.Set(aForwardDirection);
    if (mIoPhaseIn) mIoPhaseIn->Set(aForwardDirection);
}

void DRV8840::SetEnable(bool aEnable) {
    if (mIoEnableIn) mIoEnableIn->Set(aEnable);
}

void DRV8840::SetSleep(bool aValue) {
    if (mIoSleepIn) mIoSleepIn->Set(aValue);
}

void DRV8840::ExecuteDriverInit() {
    if (mIoEnableIn) mIoEnableIn->SetDirection(OUTPUT);
    if (mIoSleepIn) mIoSleepIn->SetDirection(OUTPUT);
    if (mIoPhaseIn) {
        mIoPhaseIn->SetDirection(OUTPUT);
        mIoPhaseIn->Set(mDirectionForward.Get());
    }
    if (mIoNotFaultOut) mIoNotFaultOut->SetDirection(INPUT);
    // No speed is put out during init, though the stored speed keeps its value; the first update
    // without a fault sends that one.
    if (mIoSpeedIn) mIoSpeedIn->SetValue(0);
    SetEnable(false);
    SetSleep(false);
}

void DRV8840::ExecuteDriverUpdate() {
    // The fault input counts once its chip has read it (see DRV8256).
    const bool fault = mIoNotFaultOut && mIoNotFaultOut->HasHardwareState() && !mIoNotFaultOut->Get();
    // Updated on healthy passes too, so the flag clears when the input does.
    if (mIoNotFaultOut) mIsOnError.Set(fault);
    if (IsRequestedStateIs(STATE_READY)) SetRequestedState(STATE_OFF);
    if (fault) {
        GotoErrorState("DRV8840: Motor fault detected!");
        // Without this the stored speed would go out again on the first pass after the fault.
        SetSpeedPercent(0.0);
        SetEnable(false);
        return;
    }
    if (mIoPhaseIn) mIoPhaseIn->Set(mDirectionForward.Get());
    // Runs in OFF as well; there it is the enable pin that holds the motor off.
    if (mIoSpeedIn) mIoSpeedIn->SetValuePercent(mSpeedPercent.Get());
    if (IsAtRequestedState()) return;
    if (IsRequestedStateIs(STATE_ON)) {
        SetSleep(false);
        SetEnable(true);
        SetCurrentState(STATE_ON);
    } else if (IsRequestedStateIs(STATE_OFF)) {
        SetSleep(false);
        // OFF keeps the stored speed and STOP clears it: with 70 stored, ON after OFF runs at 70,
        // ON after STOP at 0 until a speed is set.
        SetEnable(false);
        SetCurrentState(STATE_OFF);
    } else if (IsRequestedStateIs(STATE_STOP)) {
        SetSleep(false);
        SetEnable(false);
        SetSpeedPercent(0.0);
        SetCurrentState(STATE_STOP);
    }
}
