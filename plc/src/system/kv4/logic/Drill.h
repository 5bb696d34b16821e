/*
 * Declares the state machine that coordinates DrillPosition and DrillSpindle and has no outputs of
 * its own.
 */
#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/stateMachine/LogicStateMachine.h"
#include "plc/src/system/kv4/logic/DrillPosition.h"
#include "plc/src/system/kv4/logic/DrillSpindle.h"

// The combined drill: "EXTENDED" is extended with the spindle running,
// "RETRACTED" retracted with the spindle stopped.
class Drill : public LogicStateMachine {
public:
    static const std::string STATE_OFF;
    static const std::string STATE_RETRACTING_STRONG;
    static const std::string STATE_RETRACTING_WEAK;
    static const std::string STATE_RETRACTED;
    static const std::string STATE_EXTENDING_STRONG;
    static const std::string STATE_EXTENDING_WEAK;
    static const std::string STATE_EXTENDED;

    Drill(DrillPosition* aDrillPosition, DrillSpindle* aDrillSpindle);
    ~Drill() override;

    // Nothing to set up here, since the two parts initialise their own inputs and outputs.
    void ExecuteLogicInit() override {}
    void ExecuteLogicUpdate() override;

private:
    // Both parts are borrowed: the destructor does not delete them, so they must outlive this
    // object.
    DrillPosition* mDrillPosition;
    DrillSpindle* mDrillSpindle;
    RangedDouble mSpindleSpeedPercent;
    DataValueBoolean mDrillRetractedSensor;
    DataValueBoolean mDrillExtendedSensor;
};
