/*
 * Switches two solenoids and a pump together on request and publishes the water level. The update
 * compares requested and current state and, on a difference, sends all three outputs through
 * SwitchAll. OFF and STOP differ in the pump: OFF applies its adjustable off settings, STOP forces
 * its duty cycle to 0 through EnterSafeState.
 */
#include "plc/src/system/kv4/logic/WaterSponge.h"

const std::string WaterSponge::STATE_ON = "ON";
const std::string WaterSponge::STATE_OFF = "OFF";

using namespace OutputRange;

namespace {
// At 3 Hz one period lasts about 333 ms, so the default flow of 5 percent opens the solenoid for
// about 17 ms in each.
constexpr int WATER_SOLENOID_HZ = 3;
}

// The PWM pointers must not be null: the pump's frequency limits are read here to bound both
// frequency settings.
WaterSponge::WaterSponge(PwmOutput* aIoChipSolenoid, PwmOutput* aIoWaterSolenoid, PwmOutput* aIoWaterPump,
                         DigitalIO* aIoWaterLevel)
    : LogicStateMachine("waterSponge"),
      mIoChipSolenoid(aIoChipSolenoid),
      mIoWaterSolenoid(aIoWaterSolenoid),
      mIoWaterPump(aIoWaterPump),
      mIoWaterLevel(aIoWaterLevel),
      mWaterLevelLow("waterLevelLow", false),
      mWaterFlowPercent("waterFlowPercent", 5.0, PERCENT_MIN, PERCENT_MAX, "waterSponge/waterFlowPercent"),
      mPumpOnPwmFrequencyHz("pumpOnPwmFrequencyHz", 152, aIoWaterPump->GetMinFrequencyHz(),
                            aIoWaterPump->GetMaxFrequencyHz(), "waterSponge/pumpOnPwmFrequencyHz"),
      mPumpOnPwmDutyCyclePercent("pumpOnPwmDutyCyclePercent", 10, int32_t(PERCENT_MIN), int32_t(PERCENT_MAX),
                                 "waterSponge/pumpOnPwmDutyCyclePercent"),
      mPumpOffPwmFrequencyHz("pumpOffPwmFrequencyHz", 152, aIoWaterPump->GetMinFrequencyHz(),
                             aIoWaterPump->GetMaxFrequencyHz(), "waterSponge/pumpOffPwmFrequencyHz"),
      mPumpOffPwmDutyCyclePercent("pumpOffPwmDutyCyclePercent", 0, int32_t(PERCENT_MIN), int32_t(PERCENT_MAX),
                                  "waterSponge/pumpOffPwmDutyCyclePercent") {
    for (PwmOutput* pwm : {mIoChipSolenoid, mIoWaterSolenoid, mIoWaterPump})
        AddDependency(pwm->GetParentStateMachine());
    // Set from the sensor in each update, so unlike the settings below it is not made to listen
    // for remote changes.
    AddValue(mWaterLevelLow);
    // The element type is spelled out because the list mixes pointers to RangedDouble and
    // RangedInteger, from which no common type is deduced.
    for (DataValue* v : std::initializer_list<DataValue*>{&mWaterFlowPercent, &mPumpOnPwmFrequencyHz,
                                                          &mPumpOnPwmDutyCyclePercent, &mPumpOffPwmFrequencyHz,
                                                          &mPumpOffPwmDutyCyclePercent}) {
        v->ListenToRemoteChanges(true);
        AddValue(*v);
    }
    for (const std::string& s : {STATE_ON, STATE_OFF, STATE_STOP}) AddAllowedRequestedState(s);
}

WaterSponge::~WaterSponge() = default;

void WaterSponge::SetChipSolenoid(bool enabled) { mIoChipSolenoid->SetValuePercent(enabled ? 100.0 : 0.0); }

void WaterSponge::SetWaterSolenoid(bool enabled) {
    mIoWaterSolenoid->SetFrequencyHz(WATER_SOLENOID_HZ);
    mIoWaterSolenoid->SetValuePercent(enabled ? mWaterFlowPercent.Get() : 0.0);
}

// Off means the off settings, not necessarily a still pump: with the off duty cycle at 20, the
// pump output stays at 20 percent.
void WaterSponge::SetWaterPump(bool enabled) {
    mIoWaterPump->SetFrequencyHz(enabled ? mPumpOnPwmFrequencyHz.Get() : mPumpOffPwmFrequencyHz.Get());
    mIoWaterPump->SetValuePercent(enabled ? mPumpOnPwmDutyCyclePercent.Get() : mPumpOffPwmDutyCyclePercent.Get());
}

void WaterSponge::SwitchAll(bool aOn) {
    SetChipSolenoid(aOn);
    SetWaterSolenoid(aOn);
    SetWaterPump(aOn);
}

void WaterSponge::EnterSafeState() {
    SetChipSolenoid(false);
    SetWaterSolenoid(false);
    // Written directly, as SetWaterPump(false) would apply the adjustable off duty cycle.
    mIoWaterPump->SetValuePercent(0.0);
}

void WaterSponge::ExecuteLogicInit() {
    mIoWaterLevel->SetDirection(INPUT);
    SwitchAll(false);
    // Both states are set so that the next update finds nothing to do; the outputs were already
    // switched off above.
    SetRequestedState(STATE_OFF);
    SetCurrentState(STATE_OFF);
}

void WaterSponge::ExecuteLogicUpdate() {
    // Read before the early return, so the published level stays current while no switching is
    // asked for.
    mWaterLevelLow.Set(mIoWaterLevel->Get());
    // A setting changed while ON or OFF is already reached is not written to the outputs here; it
    // takes effect at the next switch.
    if (IsAtRequestedState()) return;
    if (IsRequestedStateIs(STATE_OFF)) {
        SwitchAll(false);
        SetCurrentState(STATE_OFF);
    } else if (IsRequestedStateIs(STATE_ON)) {
        SwitchAll(true);
        SetCurrentState(STATE_ON);
    } else if (IsRequestedStateIs(STATE_STOP)) {
        // Stopping leaves the pump still, whatever its off setting.
        EnterSafeState();
        SetCurrentState(STATE_STOP);
    }
}
