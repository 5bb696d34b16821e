/*
 * Runs the spindle's PWM output from a requested state and a speed setting. The output is written
 * again in each pass while ON is requested, so a new speed takes effect on a running spindle.
 */
#include "plc/src/system/kv4/logic/DrillSpindle.h"

#include <algorithm>

const std::string DrillSpindle::STATE_OFF = "OFF";
const std::string DrillSpindle::STATE_ON = "ON";

DrillSpindle::DrillSpindle(PwmOutput* aIoSpindle)
    : LogicStateMachine("drill-spindle"), mSpindleSpeedPercent("spindleSpeedPercent", 100.0, OutputRange::PERCENT_MIN, OutputRange::PERCENT_MAX,
                            "drill-spindle/spindleSpeedPercent"), mIoSpindle(aIoSpindle) {
    AddDependency(mIoSpindle->GetParentStateMachine());
    mSpindleSpeedPercent.ListenToRemoteChanges(true);
    AddValue(mSpindleSpeedPercent);
    for (const std::string& s : {STATE_OFF, STATE_ON, STATE_STOP}) AddAllowedRequestedState(s);
}

DrillSpindle::~DrillSpindle() = default;

void DrillSpindle::ExecuteLogicInit() { mIoSpindle->SetValue(0); }

void DrillSpindle::SetDrillSpeedPercent(int aPercent) { mIoSpindle->SetValuePercent(std::clamp(aPercent, 0, 100)); }

void DrillSpindle::EnterSafeState() { SetDrillSpeedPercent(0); }

void DrillSpindle::ExecuteLogicUpdate() {
    if (IsRequestedStateIs(STATE_READY)) {
        SetRequestedState(STATE_OFF);
        return;
    }
    if (IsCurrentStateIs(STATE_ERROR)) SetDrillSpeedPercent(0);
    if (IsRequestedStateIs(STATE_ON)) {
        // Limiting first keeps the conversion to int in range. The fraction is cut off: 72.9 gives
        // 72, while 150.0 becomes 101 here and 100 in SetDrillSpeedPercent.
        const double speed = std::clamp(mSpindleSpeedPercent.Get(), -1.0, 101.0);
        SetDrillSpeedPercent(static_cast<int>(speed));
        SetCurrentState(STATE_ON);
    }
    // An ON request has just been met and leaves here, so the lines below only switch off.
    if (IsAtRequestedState()) return;
    SetDrillSpeedPercent(0);
    SetCurrentState(GetRequestedState());  // OFF or STOP
}
