/*
 * Drives a motor through enable, phase, sleep, fault and speed points, with the enable either
 * digital or PWM. On an update the fault input is judged first and ends the pass if active; then
 * direction and speed are refreshed, and last a pending ON, OFF or STOP is carried out. The stored
 * speed links the setters, the peer's writes and the update. With a PWM enable the PWM carries the
 * speed, and the analog input is held at 100 percent.
 */
#include "plc/src/hardware/DRV8256.h"

const std::string DRV8256::STATE_ON = "ON";
const std::string DRV8256::STATE_OFF = "OFF";
const std::string DRV8256::STATE_STOP = "STOP";

DRV8256::DRV8256(const std::string& aName, DigitalIO* enableIn, DigitalIO* phaseIn, DigitalIO* sleepIn,
                 DigitalIO* faultOut, AnalogOutput* speedIn)
    : DRV8256(aName, enableIn, nullptr, phaseIn, sleepIn, faultOut, speedIn) {}

DRV8256::DRV8256(const std::string& aName, PwmOutput* enablePwmIn, DigitalIO* phaseIn, DigitalIO* sleepIn,
                 DigitalIO* faultOut, AnalogOutput* speedIn)
    : DRV8256(aName, nullptr, enablePwmIn, phaseIn, sleepIn, faultOut, speedIn) {}

// Both public constructors arrive here, with nullptr for the enable that is not wired. The other
// points may be null as well; what they would do is then skipped.
DRV8256::DRV8256(const std::string& aName, DigitalIO* enableIn, PwmOutput* enablePwmIn, DigitalIO* phaseIn,
                 DigitalIO* sleepIn, DigitalIO* faultOut, AnalogOutput* speedIn)
    : DriverStateMachine("drv8256@" + aName),
      mIoEnableIn(enableIn),
      mIoEnablePwmIn(enablePwmIn),
      mIoPhaseIn(phaseIn),
      mIoSleepIn(sleepIn),
      mIoNotFaultOut(faultOut),
      mIoSpeedIn(speedIn),
      mSpeedPercent("speedPercent", 100.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                    GetStateMachineName() + "/speedPercent"),
      mDirectionForward("directionForward", true),
      mIsOnError("isOnError", false) {
    if (mIoEnableIn) AddDependency(mIoEnableIn->GetParentStateMachine());
    if (mIoEnablePwmIn) AddDependency(mIoEnablePwmIn->GetParentStateMachine());
    if (mIoPhaseIn) AddDependency(mIoPhaseIn->GetParentStateMachine());
    if (mIoSleepIn) AddDependency(mIoSleepIn->GetParentStateMachine());
    if (mIoNotFaultOut) AddDependency(mIoNotFaultOut->GetParentStateMachine());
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

DRV8256::~DRV8256() {
    // The points are not owned, so nothing is deleted here.
    mIoEnableIn = nullptr;
    mIoEnablePwmIn = nullptr;
    mIoPhaseIn = nullptr;
    mIoSleepIn = nullptr;
    mIoNotFaultOut = nullptr;
    mIoSpeedIn = nullptr;
}

void DRV8256::SetSpeedPercent(double aSpeed) {
    mSpeedPercent.Set(aSpeed);
    if (mIoEnablePwmIn) {
        mIoEnablePwmIn->SetValuePercent(aSpeed);
        if (mIoSpeedIn) mIoSpeedIn->SetValuePercent(100.0);
    } else if (mIoSpeedIn) {
        mIoSpeedIn->SetValuePercent(aSpeed);
    }
}

void DRV8256::SetDirectionForward(bool aForwardDirection) {
    mDirectionForward.Set(aForwardDirection);
    if (mIoPhaseIn) mIoPhaseIn->Set(aForwardDirection);
}

// Switches without changing the stored speed. With a PWM enable and a stored speed of 40, true
// puts out 40 percent and false 0.
void DRV8256::SetEnable(bool aEnable) {
    if (mIoEnableIn) mIoEnableIn->Set(aEnable);
    if (mIoEnablePwmIn) {
        if (mIoSpeedIn) mIoSpeedIn->SetValuePercent(100.0);
        mIoEnablePwmIn->SetValuePercent(aEnable ? mSpeedPercent.Get() : 0.0);
    }
}

void DRV8256::SetSleep(bool aValue) {
    // The pin is inverted: it is high while the chip is awake, so SetSleep(false) writes true.
    if (mIoSleepIn) mIoSleepIn->Set(!aValue);
}

void DRV8256::ExecuteDriverInit() {
    if (mIoEnableIn) mIoEnableIn->SetDirection(OUTPUT);
    if (mIoSleepIn) mIoSleepIn->SetDirection(OUTPUT);
    if (mIoPhaseIn) {
        mIoPhaseIn->SetDirection(OUTPUT);
        mIoPhaseIn->Set(mDirectionForward.Get());
    }
    if (mIoNotFaultOut) mIoNotFaultOut->SetDirection(INPUT);
    if (mIoSpeedIn) mIoSpeedIn->SetValue(0);
    SetEnable(false);
    SetSleep(false);
}

// Also clears the stored speed, so an ON after OFF or STOP runs at 0 until a new speed is set.
void DRV8256::SwitchOff() {
    SetSleep(false);
    SetEnable(false);
    SetSpeedPercent(0.0);
}

void DRV8256::ExecuteDriverUpdate() {
    // The fault input counts once its chip has read it: before the chip's
    // first read the point holds its initial false, which is no fault.
    const bool fault = mIoNotFaultOut && mIoNotFaultOut->HasHardwareState() && !mIoNotFaultOut->Get();
    // Set before the fault branch, so the published flag goes back to false once the input
    // recovers.
    if (mIoNotFaultOut) mIsOnError.Set(fault);
    if (IsRequestedStateIs(STATE_READY)) SetRequestedState(STATE_OFF);
    if (fault) {
        GotoErrorState("DRV8256: Motor fault detected!");
        // The stored speed is lost too: after a fault the motor needs a new speed as well as a new
        // ON.
        SetSpeedPercent(0.0);
        SetEnable(false);
        SetSleep(true);
        return;
    }
    // From here to the state check the code runs on each pass without a fault, so a peer's new
    // direction or speed takes effect while the state stays the same.
    if (mIoPhaseIn) mIoPhaseIn->Set(mDirectionForward.Get());
    const double speed = mSpeedPercent.Get();
    if (mIoEnablePwmIn) {
        // The PWM is the chip's enable: it carries the speed only while the
        // motor is on, so a speed set while OFF does not start the motor.
        mIoEnablePwmIn->SetValuePercent(IsCurrentStateIs(STATE_ON) ? speed : 0.0);
        if (mIoSpeedIn) mIoSpeedIn->SetValuePercent(100.0);
    } else if (mIoSpeedIn) {
        // With a digital enable the speed may stand here while OFF, as the enable pin holds the
        // motor off.
        mIoSpeedIn->SetValuePercent(speed);
    }
    if (IsAtRequestedState()) return;
    if (IsRequestedStateIs(STATE_ON)) {
        SetSleep(false);
        // With a PWM enable this starts the motor: the state was not yet ON above, so that line
        // put out 0, and the stored speed follows here.
        SetEnable(true);
        SetCurrentState(STATE_ON);
    } else if (IsRequestedStateIs(STATE_OFF)) {
        SwitchOff();
        SetCurrentState(STATE_OFF);
    } else if (IsRequestedStateIs(STATE_STOP)) {
        SwitchOff();
        SetCurrentState(STATE_STOP);
    }
}
