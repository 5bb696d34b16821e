/*
 * Moves the drill between its two end sensors, advancing by one state decision per update pass.
 * ExecuteLogicUpdate publishes the sensors, handles driver errors, OFF and STOP, and leaves the
 * motion to ExtendStep or RetractStep. Both steps share one time-out timer, which works because a
 * motion against the request is ended before the opposite one starts. Motor speed and direction
 * are written only in IoExtendRetract.
 */
#include "plc/src/system/kv4/logic/DrillPosition.h"

const std::string DrillPosition::STATE_OFF = "OFF";
const std::string DrillPosition::STATE_RETRACTING_STRONG = "RETRACTING_STRONG";
const std::string DrillPosition::STATE_RETRACTING_WEAK = "RETRACTING_WEAK";
const std::string DrillPosition::STATE_RETRACTED = "RETRACTED";
const std::string DrillPosition::STATE_EXTENDING_STRONG = "EXTENDING_STRONG";
const std::string DrillPosition::STATE_EXTENDING_WEAK = "EXTENDING_WEAK";
const std::string DrillPosition::STATE_EXTENDED = "EXTENDED";

DrillPosition::DrillPosition(A3959* aDrvMotor, DigitalIO* aIoIsExtended, DigitalIO* aIoIsRetracted,
                             int aExtendTimeoutMs, int aRetractTimeoutMs)
    : LogicStateMachine("drill-position"),
      mDrvMotor(aDrvMotor),
      mIoIsExtended(aIoIsExtended),
      mIoIsRetracted(aIoIsRetracted),
      mExtendStrongCurrentPercent("extendStrongCurrentPercent", 100.0, OutputRange::PERCENT_MIN,
                                  OutputRange::PERCENT_MAX, "drill-position/extendStrongCurrentPercent"),
      mExtendWeakCurrentPercent("extendWeakCurrentPercent", 80.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                                "drill-position/extendWeakCurrentPercent"),
      mExtendTimeoutMs("extendTimeoutMs", 15000),
      mRetractStrongCurrentPercent("retractStrongCurrentPercent", 100.0, OutputRange::PERCENT_MIN,
                                   OutputRange::PERCENT_MAX, "drill-position/retractStrongCurrentPercent"),
      mRetractWeakCurrentPercent("retractWeakCurrentPercent", 60.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                                 "drill-position/retractWeakCurrentPercent"),
      mRetractTimeoutMs("retractTimeoutMs", 15000),
      mDrillRetractedSensor("DrillRetractedSensor", false),
      mDrillExtendedSensor("DrillExtendedSensor", false),
      mExtendTimeout(aExtendTimeoutMs),
      mRetractTimeout(aRetractTimeoutMs) {
    AddDependency(mDrvMotor);
    AddDependency(mIoIsExtended->GetParentStateMachine());
    AddDependency(mIoIsRetracted->GetParentStateMachine());
    // Only the four percentages listen to remote changes; the two time-out values are published
    // below without it.
    for (DataValue* v : std::initializer_list<DataValue*>{&mExtendStrongCurrentPercent, &mExtendWeakCurrentPercent,
                                                          &mRetractStrongCurrentPercent, &mRetractWeakCurrentPercent})
        v->ListenToRemoteChanges(true);
    for (DataValue* v : std::initializer_list<DataValue*>{
             &mExtendStrongCurrentPercent, &mExtendWeakCurrentPercent, &mExtendTimeoutMs,
             &mRetractStrongCurrentPercent, &mRetractWeakCurrentPercent, &mRetractTimeoutMs, &mDrillRetractedSensor,
             &mDrillExtendedSensor})
        AddValue(*v);
    for (const std::string& s : {STATE_EXTENDED, STATE_RETRACTED, STATE_OFF, STATE_STOP}) AddAllowedRequestedState(s);
}

DrillPosition::~DrillPosition() = default;

// The inputs are inverted here, so the rest of the code works with true for pushed: a Get() of
// false means the drill is at that end.
bool DrillPosition::IsDrillExtendedSensorPushed() { return !mIoIsExtended->Get(); }
bool DrillPosition::IsDrillRetractedSensorPushed() { return !mIoIsRetracted->Get(); }

// Forward retracts and backward extends. The percentage sets the motor's speed, while its current
// limit stays at 100, although the settings passed in are named as currents. Below 1.0 the driver
// is requested off, so 0.5 does not run the motor and 80.0 does.
void DrillPosition::IoExtendRetract(bool aForward, double aSpeedPercent) {
    mDrvMotor->SetRequestedState(aSpeedPercent >= 1.0 ? A3959::STATE_ON : A3959::STATE_OFF);
    mDrvMotor->SetMaxCurrrentPercent(100.0);
    mDrvMotor->SetSpeedPercent(aSpeedPercent);
    mDrvMotor->SetDirectionForward(aForward);
}

void DrillPosition::MotorOff() {
    mDrvMotor->SetRequestedState(A3959::STATE_OFF);
    // Clears the speed as well, so no old value is left in the driver for the next start.
    IoExtendRetract(false, 0.0);
}

void DrillPosition::EnterSafeState() { MotorOff(); }

void DrillPosition::ExecuteLogicInit() {
    mIoIsExtended->SetDirection(INPUT);
    mIoIsRetracted->SetDirection(INPUT);
    IoExtendRetract(false, 0.0);
}

void DrillPosition::ExecuteLogicUpdate() {
    const bool retracted = IsDrillRetractedSensorPushed();
    const bool extended = IsDrillExtendedSensorPushed();
    // The last readings and the published values both start as false, so the first pass publishes
    // a sensor only if it is pushed.
    if (retracted != mLastDrillRetracted) {
        mLastDrillRetracted = retracted;
        mDrillRetractedSensor.Set(retracted);
    }
    if (extended != mLastDrillExtended) {
        mLastDrillExtended = extended;
        mDrillExtendedSensor.Set(extended);
    }

    if (IsRequestedStateIs(STATE_READY)) {
        // READY is not a resting place for the drill: it is turned into a request for OFF, which
        // the next pass carries out.
        SetRequestedState(STATE_OFF);
        return;
    }
    if (mDrvMotor->IsCurrentStateIs(STATE_ERROR)) GotoErrorState("Drill Motor driver error");
    // The off request is repeated in each pass until the driver itself reports OFF.
    if (IsCurrentStateIs(STATE_ERROR) && !mDrvMotor->IsCurrentStateIs(A3959::STATE_OFF)) MotorOff();
    // Once the request is met, the sensors are still published but no longer start a motion.
    if (IsAtRequestedState()) return;

    const std::string requested = GetRequestedState();
    const bool extending = IsCurrentStateIs(STATE_EXTENDING_STRONG) || IsCurrentStateIs(STATE_EXTENDING_WEAK);
    // A retraction also serves a STOP request, so the check further down lets it run on; an
    // extension is continued only for EXTENDED.
    const bool retracting = IsCurrentStateIs(STATE_RETRACTING_STRONG) || IsCurrentStateIs(STATE_RETRACTING_WEAK);
    // OFF halts the drill wherever it is, without retracting it, unlike STOP below.
    if (requested == STATE_OFF) {
        mDrvMotor->SetRequestedState(A3959::STATE_OFF);
        SetCurrentState(STATE_OFF);
        IoExtendRetract(false, 0.0);
        return;
    }
    // A motion the request does not continue is stopped first (the drill
    // rests in OFF and the new motion starts on the next pass).
    if ((extending && requested != STATE_EXTENDED) || (retracting && requested == STATE_EXTENDED)) {
        MotorOff();
        SetCurrentState(STATE_OFF);
        return;
    }
    if (requested == STATE_STOP) {
        // Stopping leaves the drill retracted (or, when it cannot get there,
        // with its motor off).
        if (IsCurrentStateIs(STATE_RETRACTED) || IsCurrentStateIs(STATE_ERROR) ||
            (retracted && !retracting)) {
            MotorOff();
            SetCurrentState(STATE_STOP);
            return;
        }
        RetractStep();
        return;
    }
    if (requested == STATE_EXTENDED) ExtendStep();
    else if (requested == STATE_RETRACTED) RetractStep();
}

// Takes one step of the extension. From the retracted end with default settings, the motor runs at
// 100 percent until the retracted sensor releases, then at 80 percent until the extended sensor is
// pushed.
void DrillPosition::ExtendStep() {
    const bool retracted = IsDrillRetractedSensorPushed();
    const bool extended = IsDrillExtendedSensorPushed();
    if (IsCurrentStateIs(STATE_OFF) || IsCurrentStateIs(STATE_RETRACTED)) {
        // Already at the end: the state is corrected without running the motor.
        if (extended) {
            IoExtendRetract(false, 0.0);
            SetCurrentState(STATE_EXTENDED);
            return;
        }
        if (retracted) {
            SetCurrentState(STATE_EXTENDING_STRONG);
            IoExtendRetract(false, mExtendStrongCurrentPercent.Get());
        } else {
            // Starting between the sensors, for example after an interrupted motion, there is no
            // end position to leave, so the strong phase is skipped.
            SetCurrentState(STATE_EXTENDING_WEAK);
            IoExtendRetract(false, mExtendWeakCurrentPercent.Get());
        }
        // Started once per motion and not again at the change to weak, so the limit covers both
        // phases together.
        mTimeoutTimer.ResetTimer(mExtendTimeout);
    } else if (IsCurrentStateIs(STATE_EXTENDING_STRONG) && !retracted) {
        SetCurrentState(STATE_EXTENDING_WEAK);
        IoExtendRetract(false, mExtendWeakCurrentPercent.Get());
    } else if (extended) {
        IoExtendRetract(false, 0.0);
        SetCurrentState(STATE_EXTENDED);
    } else if (mTimeoutTimer.IsTimedOut()) {
        IoExtendRetract(false, 0.0);
        GotoErrorState("Timeout extending the Drill");
    }
}

// The mirror image of ExtendStep: strong until the extended sensor releases, then weak (60 percent
// by default) until the retracted sensor is pushed. It also serves STOP requests.
void DrillPosition::RetractStep() {
    const bool retracted = IsDrillRetractedSensorPushed();
    const bool extended = IsDrillExtendedSensorPushed();
    if (IsCurrentStateIs(STATE_OFF) || IsCurrentStateIs(STATE_EXTENDED)) {
        if (retracted) {
            IoExtendRetract(true, 0.0);
            SetCurrentState(STATE_RETRACTED);
            return;
        }
        if (extended) {
            SetCurrentState(STATE_RETRACTING_STRONG);
            IoExtendRetract(true, mRetractStrongCurrentPercent.Get());
        } else {
            SetCurrentState(STATE_RETRACTING_WEAK);
            IoExtendRetract(true, mRetractWeakCurrentPercent.Get());
        }
        // Restarts the timer shared with ExtendStep, so time spent on an earlier extension does
        // not count against the retraction.
        mTimeoutTimer.ResetTimer(mRetractTimeout);
    } else if (IsCurrentStateIs(STATE_RETRACTING_STRONG) && !extended) {
        SetCurrentState(STATE_RETRACTING_WEAK);
        IoExtendRetract(true, mRetractWeakCurrentPercent.Get());
    } else if (retracted) {
        IoExtendRetract(true, 0.0);
        SetCurrentState(STATE_RETRACTED);
    } else if (mTimeoutTimer.IsTimedOut()) {
        // The motor is stopped before the error is raised, so it does not keep pushing against a
        // blocked drill.
        IoExtendRetract(true, 0.0);
        GotoErrorState("Timeout Retracting the Drill");
    }
}
