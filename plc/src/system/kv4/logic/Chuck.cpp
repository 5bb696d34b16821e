/*
 * Drives a clamp with two motors, a main one run by time and a soft one moved to a position, as a
 * state machine that advances a step at a time. A request names a resting state; each update
 * compares it with the current state, ends a motion that no longer fits and calls the matching Do
 * method, which returns without waiting. The current state and the timers carry a motion from one
 * pass to the next. OFF and STOP cut into a motion, and a soft move that takes too long ends in
 * ERROR.
 */
#include "plc/src/system/kv4/logic/Chuck.h"

using namespace OutputRange;

const std::string Chuck::STATE_OFF = "OFF";
const std::string Chuck::STATE_BOOST_OPENING = "BOOST_OPENING";
const std::string Chuck::STATE_OPENING = "OPENING";
const std::string Chuck::STATE_OPEN = "OPEN";
const std::string Chuck::STATE_BOOST_CLOSING = "BOOST_CLOSING";
const std::string Chuck::STATE_CLOSING = "CLOSING";
const std::string Chuck::STATE_CLOSE = "CLOSE";
const std::string Chuck::STATE_SOFT_OPENING = "SOFT_OPENING";
const std::string Chuck::STATE_SOFT_OPEN = "SOFT_OPEN";
const std::string Chuck::STATE_SOFT_CLOSING = "SOFT_CLOSING";
const std::string Chuck::STATE_SOFT_CLOSE = "SOFT_CLOSE";

Chuck::Chuck(DRV8256* aMotor, TMC2226* aSoftMotor)
    : LogicStateMachine("chuck"),
      mMotor(aMotor),
      mSoftMotor(aSoftMotor),
      mOpenSpeedPercent("openSpeedPercent", 50.0, PERCENT_MIN, PERCENT_MAX, "chuck/openSpeedPercent"),
      mOpenBoostSpeedPercent("openBoostSpeedPercent", 100.0, PERCENT_MIN, PERCENT_MAX, "chuck/openBoostSpeedPercent"),
      mOpenBoostTimeMS("openBoostTimeMs", 200, 0, MOTION_TIME_MAX_MS, "chuck/openBoostTimeMs"),
      mCloseSpeedPercent("closeSpeedPercent", 50.0, PERCENT_MIN, PERCENT_MAX, "chuck/closeSpeedPercent"),
      mCloseBoostSpeedPercent("closeBoostSpeedPercent", 100.0, PERCENT_MIN, PERCENT_MAX,
                              "chuck/closeBoostSpeedPercent"),
      mCloseBoostTimeMS("closeBoostTimeMs", 200, 0, MOTION_TIME_MAX_MS, "chuck/closeBoostTimeMs"),
      mOpenTimeMs("openTimeMs", 2500, 0, MOTION_TIME_MAX_MS, "chuck/openTimeMs"),
      mCloseTimeMs("closeTimeMs", 2500, 0, MOTION_TIME_MAX_MS, "chuck/closeTimeMs"),
      mSoftOpenSpeed("softOpenSpeed", 150, 0, TMC2226::TARGET_SPEED_MAX, "chuck/softOpenSpeed"),
      mSoftCloseSpeed("softCloseSpeed", 150, 0, TMC2226::TARGET_SPEED_MAX, "chuck/softCloseSpeed"),
      mSoftOpenTargetPosition("softOpenTargetPosition", 100, -TMC2226::TARGET_POS_MAX, TMC2226::TARGET_POS_MAX,
                              "chuck/softOpenTargetPosition"),
      mSoftCloseTargetPosition("softCloseTargetPosition", -100, -TMC2226::TARGET_POS_MAX, TMC2226::TARGET_POS_MAX,
                               "chuck/softCloseTargetPosition"),
      mSoftOpenTimeoutMs("softOpenTimeoutMs", 5000, 0, MOTION_TIME_MAX_MS, "chuck/softOpenTimeoutMs"),
      mSoftCloseTimeoutMs("softCloseTimeoutMs", 5000, 0, MOTION_TIME_MAX_MS, "chuck/softCloseTimeoutMs") {
    AddDependency(mMotor);
    AddDependency(mSoftMotor);
    for (DataValue* v : std::initializer_list<DataValue*>{
             &mOpenSpeedPercent, &mOpenBoostSpeedPercent, &mOpenBoostTimeMS, &mCloseSpeedPercent,
             &mCloseBoostSpeedPercent, &mCloseBoostTimeMS, &mOpenTimeMs, &mCloseTimeMs, &mSoftOpenSpeed,
             &mSoftCloseSpeed, &mSoftOpenTargetPosition, &mSoftCloseTargetPosition, &mSoftOpenTimeoutMs,
             &mSoftCloseTimeoutMs}) {
        // The settings can be changed from outside at run time. Each is read as its phase starts:
        // a new openSpeedPercent sent during the boost applies to the OPENING that follows, one
        // sent during OPENING waits for the next motion.
        v->ListenToRemoteChanges(true);
        AddValue(*v);
    }
    // Only resting states and STOP are added; the phases in between are set by the machine itself.
    for (const std::string& s : {STATE_OPEN, STATE_SOFT_OPEN, STATE_CLOSE, STATE_SOFT_CLOSE, STATE_OFF, STATE_STOP})
        AddAllowedRequestedState(s);
}

Chuck::~Chuck() = default;

void Chuck::ExecuteLogicInit() { mMotor->SetRequestedState(DRV8256::STATE_OFF); }

// Switches off both motors, so callers need not know which motion they interrupt.
void Chuck::MotorsOff() {
    mMotor->SetRequestedState(DRV8256::STATE_OFF);
    mSoftMotor->mCtrlMode.Set(TMC2226::CTRL_OFF);
}

void Chuck::EnterSafeState() { MotorsOff(); }

// Lists the phases in which a motor may be running. A new phase must be added here, or a changed
// request would not end it.
bool Chuck::IsMoving() {
    const std::string current = GetCurrentState();
    return current == STATE_BOOST_OPENING || current == STATE_OPENING || current == STATE_BOOST_CLOSING ||
           current == STATE_CLOSING || current == STATE_SOFT_OPENING || current == STATE_SOFT_CLOSING;
}

void Chuck::ExecuteLogicUpdate() {
    // READY has no motion of its own: it is turned into OFF, which a later pass carries out.
    if (IsRequestedStateIs(STATE_READY)) {
        SetRequestedState(STATE_OFF);
        return;
    }
    // Stands before the check below, so the main motor is asked off on each pass spent in ERROR.
    // No Do method starts from ERROR; the way out in this update is a request for OFF or STOP.
    if (IsCurrentStateIs(STATE_ERROR)) mMotor->SetRequestedState(DRV8256::STATE_OFF);
    if (IsAtRequestedState()) return;

    const std::string requested = GetRequestedState();
    // Handled ahead of the motion rules, so it takes effect in the same pass, also from ERROR,
    // without waiting for the motors to report.
    if (requested == STATE_OFF || requested == STATE_STOP) {
        MotorsOff();
        SetCurrentState(requested);
        return;
    }

    // A motion that the new request does not continue is ended first: the
    // motors go off and the clamp rests in OFF, from which the new request
    // starts on the next pass.
    const std::string current = GetCurrentState();
    // SOFT_OPEN counts the main motor's opening phases as its own, because from CLOSE it runs them
    // first. Changing OPEN to SOFT_OPEN during OPENING therefore keeps the motor running.
    const bool continues =
        (requested == STATE_OPEN && (current == STATE_BOOST_OPENING || current == STATE_OPENING)) ||
        (requested == STATE_CLOSE && (current == STATE_BOOST_CLOSING || current == STATE_CLOSING)) ||
        (requested == STATE_SOFT_OPEN &&
         (current == STATE_BOOST_OPENING || current == STATE_OPENING || current == STATE_SOFT_OPENING)) ||
        (requested == STATE_SOFT_CLOSE && current == STATE_SOFT_CLOSING);
    if (IsMoving() && !continues) {
        MotorsOff();
        SetCurrentState(STATE_OFF);
        return;
    }

    if (requested == STATE_SOFT_OPEN) {
        // DoSoftOpen has no step for the main motor's phases and does nothing until the state is
        // OPEN. The test uses the state read earlier in this pass, so the pass that ends OPENING
        // can go straight on to the soft move.
        if (current == STATE_CLOSE || current == STATE_BOOST_OPENING || current == STATE_OPENING) DoOpen();
        DoSoftOpen();
    } else if (requested == STATE_SOFT_CLOSE) {
        DoSoftClose();
    } else if (requested == STATE_OPEN) {
        DoOpen();
    } else if (requested == STATE_CLOSE) {
        DoClose();
    }
}

// Makes at most one step per call and starts only from OFF or CLOSE; in another resting state it
// changes nothing. With the defaults the motor runs at 100 % for 200 ms, then at 50 % for 2500 ms,
// about 2.7 s in all.
void Chuck::DoOpen() {
    if (IsCurrentStateIs(STATE_OFF) || IsCurrentStateIs(STATE_CLOSE)) {
        SetCurrentState(STATE_BOOST_OPENING);
        mMotor->SetSpeedPercent(mOpenBoostSpeedPercent.Get());
        mMotor->SetDirectionForward(false);
        mMotor->SetRequestedState(DRV8256::STATE_ON);
        mChuckBoostTimer.ResetTimer(mOpenBoostTimeMS.Get());
    } else if (IsCurrentStateIs(STATE_BOOST_OPENING) && mChuckBoostTimer.IsTimedOut()) {
        SetCurrentState(STATE_OPENING);
        mMotor->SetSpeedPercent(mOpenSpeedPercent.Get());
        mMotor->SetDirectionForward(false);
        mMotor->SetRequestedState(DRV8256::STATE_ON);
        mChuckTimer.ResetTimer(mOpenTimeMs.Get());
    } else if (IsCurrentStateIs(STATE_OPENING) && mChuckTimer.IsTimedOut()) {
        // Time alone ends the motion: OPEN says that the opening time has run, not that a position
        // was measured.
        mMotor->SetRequestedState(DRV8256::STATE_OFF);
        SetCurrentState(STATE_OPEN);
    }
}

// Takes the same three steps as DoOpen, with the direction forward and the closing settings.
void Chuck::DoClose() {
    // From any resting state but closed: soft open is where the clamp rests
    // after an unclamp.
    if (IsCurrentStateIs(STATE_OFF) || IsCurrentStateIs(STATE_SOFT_CLOSE) || IsCurrentStateIs(STATE_OPEN) ||
        IsCurrentStateIs(STATE_SOFT_OPEN)) {
        SetCurrentState(STATE_BOOST_CLOSING);
        mMotor->SetSpeedPercent(mCloseBoostSpeedPercent.Get());
        mMotor->SetDirectionForward(true);
        mMotor->SetRequestedState(DRV8256::STATE_ON);
        mChuckBoostTimer.ResetTimer(mCloseBoostTimeMS.Get());
    } else if (IsCurrentStateIs(STATE_BOOST_CLOSING) && mChuckBoostTimer.IsTimedOut()) {
        SetCurrentState(STATE_CLOSING);
        mMotor->SetSpeedPercent(mCloseSpeedPercent.Get());
        mMotor->SetDirectionForward(true);
        mMotor->SetRequestedState(DRV8256::STATE_ON);
        mChuckTimer.ResetTimer(mCloseTimeMs.Get());
    } else if (IsCurrentStateIs(STATE_CLOSING) && mChuckTimer.IsTimedOut()) {
        mMotor->SetRequestedState(DRV8256::STATE_OFF);
        SetCurrentState(STATE_CLOSE);
    }
}

void Chuck::DoSoftOpen() {
    if (IsCurrentStateIs(STATE_OFF) || IsCurrentStateIs(STATE_SOFT_CLOSE) || IsCurrentStateIs(STATE_OPEN)) {
        SetCurrentState(STATE_SOFT_OPENING);
        // Speed and target are set before the mode that asks for the move, so that mode is not set
        // while the previous move's values still stand.
        mSoftMotor->mTargetSpeed.Set(mSoftOpenSpeed.Get());
        mSoftMotor->mTargetPos.Set(mSoftOpenTargetPosition.Get());
        mSoftMotor->mCtrlMode.Set(TMC2226::CTRL_ABS_POS_MOVE);
        mSoftChuckTimer.ResetTimer(mSoftOpenTimeoutMs.Get());
    } else if (IsCurrentStateIs(STATE_SOFT_OPENING)) {
        if (mSoftMotor->mCtrlState.EqualTo(TMC2226::CTRL_MOTION_COMPLETE)) {
            mSoftMotor->mCtrlMode.Set(TMC2226::CTRL_OFF);
            SetCurrentState(STATE_SOFT_OPEN);
        }
        // The limit counts from the start of the move, by default 5000 ms. The motor is switched
        // off before the error is raised.
        if (mSoftChuckTimer.IsTimedOut()) {
            mSoftMotor->mCtrlMode.Set(TMC2226::CTRL_OFF);
            GotoErrorState("Unable to open the softchuck");
        }
    }
}

// Starts only from OFF or SOFT_OPEN; in OPEN or CLOSE a call changes nothing. The targets are
// absolute, by default 100 for open and -100 for close, so repeated moves do not add up.
void Chuck::DoSoftClose() {
    if (IsCurrentStateIs(STATE_OFF) || IsCurrentStateIs(STATE_SOFT_OPEN)) {
        SetCurrentState(STATE_SOFT_CLOSING);
        mSoftMotor->mTargetSpeed.Set(mSoftCloseSpeed.Get());
        mSoftMotor->mTargetPos.Set(mSoftCloseTargetPosition.Get());
        mSoftMotor->mCtrlMode.Set(TMC2226::CTRL_ABS_POS_MOVE);
        mSoftChuckTimer.ResetTimer(mSoftCloseTimeoutMs.Get());
    } else if (IsCurrentStateIs(STATE_SOFT_CLOSING)) {
        if (mSoftMotor->mCtrlState.EqualTo(TMC2226::CTRL_MOTION_COMPLETE)) {
            mSoftMotor->mCtrlMode.Set(TMC2226::CTRL_OFF);
            SetCurrentState(STATE_SOFT_CLOSE);
        }
        if (mSoftChuckTimer.IsTimedOut()) {
            mSoftMotor->mCtrlMode.Set(TMC2226::CTRL_OFF);
            GotoErrorState("Unable to close the softchuck");
        }
    }
}
