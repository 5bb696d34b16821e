/*
 * Combines the drill's position and its spindle into one state machine that drives no hardware
 * itself. Each update pass publishes the end sensors, derives the combined state from the states
 * of the two parts, and sends them new requests while the wanted state is not reached. The spindle
 * is started only once the extended sensor is pushed.
 */
#include "plc/src/system/kv4/logic/Drill.h"

const std::string Drill::STATE_OFF = "OFF";
const std::string Drill::STATE_RETRACTING_STRONG = "RETRACTING_STRONG";
const std::string Drill::STATE_RETRACTING_WEAK = "RETRACTING_WEAK";
const std::string Drill::STATE_RETRACTED = "RETRACTED";
const std::string Drill::STATE_EXTENDING_STRONG = "EXTENDING_STRONG";
const std::string Drill::STATE_EXTENDING_WEAK = "EXTENDING_WEAK";
const std::string Drill::STATE_EXTENDED = "EXTENDED";

Drill::Drill(DrillPosition* aDrillPosition, DrillSpindle* aDrillSpindle)
    : LogicStateMachine("drill"),
      mDrillPosition(aDrillPosition),
      mDrillSpindle(aDrillSpindle),
      mSpindleSpeedPercent("spindleSpeedPercent", 100.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                           "drill/spindleSpeedPercent"),
      mDrillRetractedSensor("drillRetractedSensor", false),
      mDrillExtendedSensor("drillExtendedSensor", false) {
    AddDependency(mDrillPosition);
    AddDependency(mDrillSpindle);
    mSpindleSpeedPercent.ListenToRemoteChanges(true);
    AddValue(mSpindleSpeedPercent);
    AddValue(mDrillRetractedSensor);
    AddValue(mDrillExtendedSensor);
    // The moving states cannot be requested; they are only reported on the way.
    for (const std::string& s : {STATE_EXTENDED, STATE_RETRACTED, STATE_OFF, STATE_STOP}) AddAllowedRequestedState(s);
}

Drill::~Drill() = default;

void Drill::ExecuteLogicUpdate() {
    const bool retracted = mDrillPosition->IsDrillRetractedSensorPushed();
    const bool extended = mDrillPosition->IsDrillExtendedSensorPushed();
    mDrillRetractedSensor.Set(retracted);
    mDrillExtendedSensor.Set(extended);

    if (IsRequestedStateIs(STATE_STOP) || IsRequestedStateIs(STATE_OFF)) {
        // Off and stopped both mean: spindle off, drill retracted. Its parts
        // are stopped after it, so stopping hands the retraction to them.
        if (IsAtRequestedState()) return;
        if (IsRequestedStateIs(STATE_STOP)) {
            SetCurrentState(STATE_STOP);
            return;
        }
        // Both requests go out in the same pass, so the retraction does not wait for the spindle
        // to report OFF. They are repeated until both parts have arrived.
        mDrillSpindle->SetRequestedState(DrillSpindle::STATE_OFF);
        mDrillPosition->SetRequestedState(DrillPosition::STATE_RETRACTED);
        if (mDrillPosition->IsCurrentStateIs(DrillPosition::STATE_RETRACTED) &&
            mDrillSpindle->IsCurrentStateIs(DrillSpindle::STATE_OFF))
            SetCurrentState(STATE_OFF);
        return;
    }

    // This runs before the request is looked at. With EXTENDED requested from rest, the state is
    // set to RETRACTED here and to EXTENDING_STRONG further down in the same pass.
    if (mDrillPosition->IsCurrentStateIs(DrillPosition::STATE_RETRACTED) &&
        mDrillSpindle->IsCurrentStateIs(DrillSpindle::STATE_OFF))
        SetCurrentState(STATE_RETRACTED);
    if (mDrillPosition->IsCurrentStateIs(DrillPosition::STATE_EXTENDED) &&
        mDrillSpindle->IsCurrentStateIs(DrillSpindle::STATE_ON))
        SetCurrentState(STATE_EXTENDED);
    if (IsAtRequestedState()) return;

    if (IsRequestedStateIs(STATE_EXTENDED)) {
        if (extended) {
            // The speed is handed over only until EXTENDED is reached, because the return above
            // then ends the pass.
            mDrillSpindle->SetSpindleSpeedPercent(mSpindleSpeedPercent.Get());
            mDrillSpindle->SetRequestedState(DrillSpindle::STATE_ON);
        } else {
            mDrillPosition->SetRequestedState(DrillPosition::STATE_EXTENDED);
            // EXTENDING_STRONG is reported for the whole way out, also after DrillPosition has
            // changed to its weak setting.
            SetCurrentState(STATE_EXTENDING_STRONG);
        }
    } else if (IsRequestedStateIs(STATE_RETRACTED)) {
        // With the sensor pushed nothing more is requested; the check above sets RETRACTED when
        // both parts report their end states.
        if (!retracted) {
            mDrillSpindle->SetRequestedState(DrillSpindle::STATE_OFF);
            mDrillPosition->SetRequestedState(DrillPosition::STATE_RETRACTED);
            SetCurrentState(STATE_RETRACTING_STRONG);
        }
    }
}
