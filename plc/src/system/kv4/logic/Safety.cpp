#include "plc/src/system/kv4/logic/Safety.h"

const std::string Safety::STATE_LOGIC_ONLY = "LOGIC_ONLY";
const std::string Safety::STATE_ALL_ON = "ALL_ON";

Safety::Safety(DigitalIO* aSwOut, DigitalIO* aGet24vIn, DigitalIO* aSoftSafetyIn, DigitalIO* aOperatorDoorSwitchIn,
               DigitalIO* aEStopSwitchIn)
    : LogicStateMachine("safety"),
      mSwOut(aSwOut),
      mSoftSafetyIn(aSoftSafetyIn),
      mGet24vIn(aGet24vIn),
      mOperatorDoorSwitchIn(aOperatorDoorSwitchIn),
      mEStopSwitchIn(aEStopSwitchIn),
      mEStopSwitch("eStopPressed", false),
      mOperatorDoorSwitch("operatorDoorOpen", false),
      mSoftwareSwitch("softwareDisable", false),
      m24vOk("24vOk", false) {
    for (DigitalIO* io : {mSwOut, mSoftSafetyIn, mGet24vIn, mOperatorDoorSwitchIn, mEStopSwitchIn})
        AddDependency(io->GetParentStateMachine());
    AddValue(mEStopSwitch);
    AddValue(mOperatorDoorSwitch);
    AddValue(mSoftwareSwitch);
    AddValue(m24vOk);
    for (const std::string& s : {STATE_LOGIC_ONLY, STATE_ALL_ON, STATE_STOP}) AddAllowedRequestedState(s);
}

Safety::~Safety() = default;

void Safety::ExecuteLogicInit() {
    mSwOut->SetDirection(OUTPUT);
    mSwOut->Set(false);
    for (DigitalIO* io : {mSoftSafetyIn, mGet24vIn, mOperatorDoorSwitchIn, mEStopSwitchIn}) io->SetDirection(INPUT);
    SyncStatus();
}

void Safety::SyncStatus() {
    // The safety readings are published again every period, changed or not.
    const bool again = mReadingsAgain.IsTimedOut();
    if (again) mReadingsAgain.ResetTimer(SAFETY_READING_PERIOD_MS);
    mSoftwareSwitch.Set(mSoftSafetyIn->Get());
    const bool has24v = !mGet24vIn->Get();
    m24vOk.Set(has24v, again);
    mOperatorDoorSwitch.Set(mOperatorDoorSwitchIn->Get(), again);
    if (mEStopSwitchIn->Get()) mEStopHeld.ResetTimer(ESTOP_HELD_MS);
    mEStopSwitch.Set(mEStopSwitchIn->Get() || !mEStopHeld.IsTimedOut(), again);
    SetCurrentState(has24v ? STATE_ALL_ON : STATE_LOGIC_ONLY);
}

void Safety::EnterSafeState() { mSwOut->Set(false); }

void Safety::ExecuteLogicUpdate() {
    if (IsRequestedStateIs(STATE_READY)) SetRequestedState(STATE_LOGIC_ONLY);
    // An e-stop pressed latches: while it reads pressed the circuit is
    // requested to logic power only, so its release does not switch the 24 V
    // back on. So does a 24 V supply lost while the circuit was on: it does
    // not come back by itself. Only the application's next request for
    // ALL_ON (its reset) switches it on again.
    const bool supplyLost = IsCurrentStateIs(STATE_ALL_ON) && mGet24vIn->Get();
    if ((mEStopSwitchIn->Get() || supplyLost) && IsRequestedStateIs(STATE_ALL_ON)) {
        SetRequestedState(STATE_LOGIC_ONLY);
        mSwOut->Set(false);
    }
    if (IsRequestedStateIs(STATE_STOP)) {
        // Back to logic power only, then stopped.
        mSwOut->Set(false);
        SetCurrentState(STATE_STOP);
        return;
    }
    SyncStatus();
    if (IsAtRequestedState()) return;
    if (IsRequestedStateIs(STATE_ALL_ON)) mSwOut->Set(true);
    else if (IsRequestedStateIs(STATE_LOGIC_ONLY)) mSwOut->Set(false);
}
