/*
 * Drives the door motor until the end sensor of the requested side is pushed or a time-out ends
 * the motion in an error. Each update pass first publishes the sensors, then handles driver errors
 * and the OFF and STOP requests, and only then starts or supervises a motion. The state records
 * which motion is running, and one timer serves both directions because a reversal goes through
 * OFF first.
 */
#include "plc/src/system/kv4/logic/OperatorDoor.h"

const std::string OperatorDoor::STATE_OFF = "OFF";
const std::string OperatorDoor::STATE_OPENING = "OPENING";
const std::string OperatorDoor::STATE_OPEN = "OPEN";
const std::string OperatorDoor::STATE_CLOSING = "CLOSING";
const std::string OperatorDoor::STATE_CLOSE = "CLOSE";
// This hides the inherited constant of the same name within the class, so the motor's state is
// compared with this text too.
const std::string OperatorDoor::STATE_ERROR = "ERROR";

OperatorDoor::OperatorDoor(A3959* aMotor, DigitalIO* aIoIsOpen, DigitalIO* aIoIsClose, int aOpenTimeoutMs,
                           int aCloseTimeoutMs)
    : LogicStateMachine("operatorDoor"),
      mMotor(aMotor),
      mIoIsOpen(aIoIsOpen),
      mIoIsClose(aIoIsClose),
      mOpenSpeedPercent("openSpeedPercent", 100.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                        "operatorDoor/openSpeedPercent"),
      mOpenTimeoutMs("openTimeoutMs", 10000),
      mOpenOffDelayMs("openOffDelayMs", 10),
      mCloseSpeedPercent("closeSpeedPercent", 100.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                         "operatorDoor/closeSpeedPercent"),
      mCloseTimeoutMs("closeTimeoutMs", 20000),
      mCloseOffDelayMs("closeOffDelayMs", 10),
      mDoorClosedSensor("doorClosedSensor", false),
      mDoorOpenSensor("doorOpenSensor", false),
      mOpenTimeout(aOpenTimeoutMs),
      mCloseTimeout(aCloseTimeoutMs) {
    AddDependency(mMotor);
    AddDependency(mIoIsOpen->GetParentStateMachine());
    AddDependency(mIoIsClose->GetParentStateMachine());
    mOpenSpeedPercent.ListenToRemoteChanges(true);
    mCloseSpeedPercent.ListenToRemoteChanges(true);
    for (DataValue* v : std::initializer_list<DataValue*>{&mOpenSpeedPercent, &mOpenTimeoutMs, &mOpenOffDelayMs,
                                                          &mCloseSpeedPercent, &mCloseTimeoutMs, &mCloseOffDelayMs,
                                                          &mDoorClosedSensor, &mDoorOpenSensor})
        AddValue(*v);
    // OPENING and CLOSING cannot be requested; they are only passed through on the way to an end
    // state.
    for (const std::string& s : {STATE_OPEN, STATE_CLOSE, STATE_OFF, STATE_STOP}) AddAllowedRequestedState(s);
}

OperatorDoor::~OperatorDoor() = default;

// A low input means pushed. The inversion is done here so that the update logic can use true for a
// door at that end.
bool OperatorDoor::IsDoorOpenSensorPushed() { return !mIoIsOpen->Get(); }
bool OperatorDoor::IsDoorClosedSensorPushed() { return !mIoIsClose->Get(); }

void OperatorDoor::ExecuteLogicInit() {
    mIoIsOpen->SetDirection(INPUT);
    mIoIsClose->SetDirection(INPUT);
}

void OperatorDoor::EnterSafeState() { mMotor->SetRequestedState(A3959::STATE_OFF); }

void OperatorDoor::ExecuteLogicUpdate() {
    const bool closed = IsDoorClosedSensorPushed();
    const bool open = IsDoorOpenSensorPushed();
    // The sensors are safety inputs: published on a change and again every period.
    const bool again = mReadingsAgain.IsTimedOut();
    // The period restarts only when it has run out, so a change published in between does not
    // delay the regular repeat.
    if (again) mReadingsAgain.ResetTimer(SAFETY_READING_PERIOD_MS);
    if (closed != mLastDoorClosed || again) {
        mLastDoorClosed = closed;
        mDoorClosedSensor.Set(closed, again);
    }
    if (open != mLastDoorOpen || again) {
        mLastDoorOpen = open;
        mDoorOpenSensor.Set(open, again);
    }

    if (IsRequestedStateIs(STATE_READY)) {
        SetRequestedState(STATE_OFF);
        return;
    }
    // The pass goes on after this, so the motor is requested off right below.
    if (mMotor->IsCurrentStateIs(STATE_ERROR)) GotoErrorState("Motor driver error");
    if (IsCurrentStateIs(STATE_ERROR)) mMotor->SetRequestedState(A3959::STATE_OFF);
    // The sensors are handled above this return because they must keep being published while the
    // door is at rest.
    if (IsAtRequestedState()) return;

    const std::string requested = GetRequestedState();
    // The door stays where it is: neither OFF nor STOP moves it to an end position. This is also
    // the way out of ERROR, from which the OPEN and CLOSE branches below start nothing.
    if (requested == STATE_OFF || requested == STATE_STOP) {
        mMotor->SetRequestedState(A3959::STATE_OFF);
        SetCurrentState(requested);
        return;
    }
    // A motion the request does not continue is stopped first; the new
    // motion starts from OFF on the next pass.
    if ((IsCurrentStateIs(STATE_OPENING) && requested != STATE_OPEN) ||
        (IsCurrentStateIs(STATE_CLOSING) && requested != STATE_CLOSE)) {
        mMotor->SetRequestedState(A3959::STATE_OFF);
        SetCurrentState(STATE_OFF);
        return;
    }

    if (requested == STATE_OPEN) {
        if (IsCurrentStateIs(STATE_OFF) || IsCurrentStateIs(STATE_CLOSE)) {
            // When the sensor already shows the door open, the state becomes OPEN without running
            // the motor.
            if (!open) {
                SetCurrentState(STATE_OPENING);
                // The speed setting is applied as the motor's current limit. Limit and direction
                // are set before the motor is requested on, so it does not start with those of the
                // previous motion.
                mMotor->SetMaxCurrrentPercent(mOpenSpeedPercent.Get());
                mMotor->SetDirectionForward(false);
                mMotor->SetRequestedState(A3959::STATE_ON);
                // One time-out covers the whole motion: with the default of 10000 ms, a door that
                // has not reached its sensor 10 seconds after the start goes to ERROR.
                mTimeoutTimer.ResetTimer(mOpenTimeout);
                return;
            }
            SetCurrentState(STATE_OPEN);
        } else if (IsCurrentStateIs(STATE_OPENING)) {
            if (open) {
                SetCurrentState(STATE_OPEN);
                mMotor->SetRequestedState(A3959::STATE_OFF);
                return;
            }
            // Reached only while the open sensor is not pushed, so arriving in time wins over the
            // timer here too.
            if (mTimeoutTimer.IsTimedOut()) {
                mMotor->SetRequestedState(A3959::STATE_OFF);
                GotoErrorState("Timeout opening the operator door");
            }
        }
    } else if (requested == STATE_CLOSE) {
        if (IsCurrentStateIs(STATE_OFF) || IsCurrentStateIs(STATE_OPEN)) {
            if (!closed) {
                SetCurrentState(STATE_CLOSING);
                mMotor->SetMaxCurrrentPercent(mCloseSpeedPercent.Get());
                // Forward closes the door, backward opens it.
                mMotor->SetDirectionForward(true);
                mMotor->SetRequestedState(A3959::STATE_ON);
                // Closing has its own limit, 20000 ms by default, twice that of opening.
                mTimeoutTimer.ResetTimer(mCloseTimeout);
                return;
            }
            SetCurrentState(STATE_CLOSE);
        } else if (IsCurrentStateIs(STATE_CLOSING)) {
            // The sensor ends the motion even when the time-out runs out in
            // the same pass: the door did close.
            if (closed) {
                SetCurrentState(STATE_CLOSE);
                mMotor->SetRequestedState(A3959::STATE_OFF);
                return;
            }
            if (mTimeoutTimer.IsTimedOut()) {
                // The motor is requested off before the error is raised, so a blocked door is not
                // pushed any further.
                mMotor->SetRequestedState(A3959::STATE_OFF);
                GotoErrorState("Timeout closing the operator door");
            }
        }
    }
}
