#include "machine/spindle/NSpindle_Simulated.h"

#include "machine/axis/NSpindleSelector.h"
#include "machine/part/NSimulator.h"
#include "nutils/setup/NSetupSystem.h"

#include <algorithm>

namespace {

// The speed below which the spindle counts as not turning (RPM).
constexpr int kMinimumSpeed = 5000;
constexpr uint32_t kTurnMs = 4000;
constexpr uint32_t kSetSpeedMs = 1000;

int Clamped(const NUtils::NIntParam& param)
{
    return std::clamp(param.GetValue(), param.GetMinRange(), param.GetMaxRange());
}

} // namespace

NSpindle_Simulated* NSpindle_Simulated::CreateIfRevMatch(bool simulating, const std::string& revision,
                                                         NSimulator* simulator, NMotionSystem* motionSystem,
                                                         NTechnosoftGroup* group, NSpindleSelector* selector)
{
    if (!NPart::IsSimulationRev(simulating, revision))
        return nullptr;
    return new NSpindle_Simulated(simulator, motionSystem, group, selector);
}

NSpindle_Simulated::NSpindle_Simulated(NSimulator* simulator, NMotionSystem* motionSystem, NTechnosoftGroup* group,
                                       NSpindleSelector* selector)
    : NSpindle("Simulated", motionSystem, group, selector), mSimulator(simulator)
{
    mRequestedSpeed = 10000;
    mCommandedSpeed = 10000;

    mInitCommand = new NCommandInit(this);
    mTurnOnCommand = new NCommandTurnOn(this);
    mTurnOffCommand = new NCommandTurnOff(this);
    mSetSpeedCommand = new NCommandSetSpeed(this);
    mResetCommand = new NCommandReset(this);
    mResetCommand->ExecuteWhenStopping();

    AddCommand(mInitCommand, false);
    SetInitCommand(mInitCommand);
    AddCommand(mTurnOnCommand, true);
    AddCommand(mTurnOffCommand, true);
    AddCommand(mSetSpeedCommand, true);
    AddCommand(mResetCommand, true);

    NSetupSystem::Load(kSetupAddress);
    NSetupSystem::Save(false, kSetupAddress);
}

NSpindle_Simulated::~NSpindle_Simulated()
{
    // Nothing the simulator still holds may reach this part once it goes.
    if (mSimulator)
        mSimulator->CancelTarget(&mActualSpeed);
    DeleteAllCommands();
}

bool NSpindle_Simulated::IsAtSpeed(double target, double actual, bool) const { return actual == target; }

// ---------------------------------------------------------------------------
// Common

NSpindle_Simulated::NSimCommand::NSimCommand(NSpindle_Simulated* spindle, const char* nameKey, const char* doError,
                                             const char* timeoutError)
    : NPartCommand(spindle->GetStringID(nameKey), spindle->GetUID()),
      mSpindle(spindle),
      mDoError(doError),
      mTimeoutError(timeoutError)
{
}

NSpindle_Simulated::NSimCommand::~NSimCommand()
{
    NSimCommand::StopObserving();
}

void NSpindle_Simulated::NSimCommand::StopObserving()
{
    for (NUtils::NObservable* observable : mObserved)
        observable->RemoveObserver(this);
    mObserved.clear();
    NPartCommand::StopObserving();
}

void NSpindle_Simulated::NSimCommand::ObserveSpeeds()
{
    for (NUtils::NObservable* observable : std::initializer_list<NUtils::NObservable*>{
             &mSpindle->mActualSpeed, &mSpindle->mRequestedSpeed, mSpindle->mSpindleSelector}) {
        if (!observable)
            continue;
        observable->AddObserver(this, NUtils::OBSERVER_NORMAL);
        mObserved.push_back(observable);
    }
}

uint32_t NSpindle_Simulated::NSimCommand::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(std::max(0, mSpindle->mSetSpeedTimeout.GetValue()));
}

void NSpindle_Simulated::NSimCommand::InitIfNeeded()
{
    if (NPartCommand* init = mSpindle->GetInitCommand())
        init->Do(true);
}

void NSpindle_Simulated::NSimCommand::CheckCanRun() const
{
    if (mSpindle->mSpindleSelector)
        mSpindle->mSpindleSelector->CheckCanUseSpindle();
    mSpindle->CheckMainPowerLine();
}

void NSpindle_Simulated::NSimCommand::ThrowNotAtSpeed() const
{
    NUtils::NWStringVar vars;
    vars.Set("ASPD", mSpindle->mActualSpeed.GetValue());
    vars.Set("TSPD", mSpindle->mRequestedSpeed.GetValue());
    throw NUtils::NWException(mSpindle->GetStringID("SPINDLE_NOT_AT_SPEED"), vars);
}

void NSpindle_Simulated::NSimCommand::Schedule(int speed, uint32_t ms, const char* id)
{
    if (mSpindle->mSimulator)
        mSpindle->mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(&mSpindle->mActualSpeed, speed, ms, id));
}

// ---------------------------------------------------------------------------
// Init, reset

NSpindle_Simulated::NCommandInit::NCommandInit(NSpindle_Simulated* spindle)
    : NSimCommand(spindle, "COMMAND_INIT", "ERR_UNABLE_TO_INIT_SPINDLE", "ERR_INIT_TIMEOUT")
{
    DisablePowerLineCheck();
    AllowRedo(true);
    Update();
}

NSpindle_Simulated::NCommandReset::NCommandReset(NSpindle_Simulated* spindle)
    : NSimCommand(spindle, "COMMAND_RESET", "ERR_UNABLE_TO_RESET_SPINDLE", "ERR_RESET_TIMEOUT")
{
    DisablePowerLineCheck();
    AllowRedo(true);
    Update();
}

void NSpindle_Simulated::NCommandReset::ExecuteCommand()
{
    NSpindle_Simulated* spindle = mSpindle;
    if (spindle->mSpindleSelector)
        spindle->mSpindleSelector->SelectSpindle();
    spindle->mMonitoredSpeed = 0;
    spindle->mRequestedSpeed = 0;
    spindle->mCommandedSpeed = static_cast<const NUtils::NIntParam&>(spindle->mRequestedSpeed);
    Schedule(0, kTurnMs, "SPINDLE_TURN_OFF");
    // A reset ends the spindle's use: after a stop the drill must be able to
    // take the auxiliary spindle.
    if (spindle->mSpindleSelector)
        spindle->mSpindleSelector->UnSelectSpindle();
}

// ---------------------------------------------------------------------------
// Turn on, turn off, set speed

NSpindle_Simulated::NCommandTurnOn::NCommandTurnOn(NSpindle_Simulated* spindle)
    : NSimCommand(spindle, "COMMAND_TURN_ON", "ERR_UNABLE_TO_TURN_ON", "ERR_TURN_ON_TIMEOUT")
{
    ObserveSpeeds();
    Update();
}

void NSpindle_Simulated::NCommandTurnOn::CheckPrecondition()
{
    CheckCanRun();
    if (mSpindle->mActualSpeed.GetValue() != 0)
        throw NUtils::NWException(mSpindle->GetStringID("SPINDLE_NOT_OFF"));
}

void NSpindle_Simulated::NCommandTurnOn::ExecuteCommand()
{
    NSpindle_Simulated* spindle = mSpindle;
    if (spindle->mSpindleSelector)
        spindle->mSpindleSelector->SelectSpindle();
    spindle->mMonitoredSpeed = 0;
    spindle->mRequestedSpeed = kMinimumSpeed;
    spindle->mCommandedSpeed = static_cast<const NUtils::NIntParam&>(spindle->mRequestedSpeed);
    Schedule(Clamped(spindle->mRequestedSpeed), kTurnMs, "SPINDLE_TURN_ON");
}

void NSpindle_Simulated::NCommandTurnOn::CheckIsDone()
{
    if (mSpindle->mActualSpeed.GetValue() < kMinimumSpeed)
        ThrowNotAtSpeed();
}

void NSpindle_Simulated::NCommandTurnOn::PostExecution()
{
    mSpindle->mMonitoredSpeed = Clamped(mSpindle->mRequestedSpeed);
}

NSpindle_Simulated::NCommandTurnOff::NCommandTurnOff(NSpindle_Simulated* spindle)
    : NSimCommand(spindle, "COMMAND_TURN_OFF", "ERR_UNABLE_TO_TURN_OFF", "ERR_TURN_OFF_TIMEOUT")
{
    ObserveSpeeds();
    Update();
}

void NSpindle_Simulated::NCommandTurnOff::ExecuteCommand()
{
    NSpindle_Simulated* spindle = mSpindle;
    if (spindle->mSpindleSelector)
        spindle->mSpindleSelector->SelectSpindle();
    spindle->mMonitoredSpeed = 0;
    spindle->mRequestedSpeed = 0;
    spindle->mCommandedSpeed = static_cast<const NUtils::NIntParam&>(spindle->mRequestedSpeed);
    Schedule(0, kTurnMs, "SPINDLE_TURN_OFF");
}

void NSpindle_Simulated::NCommandTurnOff::CheckIsDone()
{
    if (mSpindle->mActualSpeed.GetValue() != 0)
        throw NUtils::NWException(mSpindle->GetStringID("SPINDLE_NOT_OFF"));
}

void NSpindle_Simulated::NCommandTurnOff::PostExecution()
{
    mSpindle->mMonitoredSpeed = 0;
    if (mSpindle->mSpindleSelector)
        mSpindle->mSpindleSelector->UnSelectSpindle();
}

NSpindle_Simulated::NCommandSetSpeed::NCommandSetSpeed(NSpindle_Simulated* spindle)
    : NSimCommand(spindle, "COMMAND_SET_SPEED", "ERR_UNABLE_TO_SET_SPEED", "ERR_SET_SPEED_TIMEOUT")
{
    ObserveSpeeds();
    Update();
}

void NSpindle_Simulated::NCommandSetSpeed::CheckPrecondition()
{
    CheckCanRun();
    if (mSpindle->mActualSpeed.GetValue() < kMinimumSpeed)
        throw NUtils::NWException(mSpindle->GetStringID("SPINDLE_NOT_ON"));
    if (mSpindle->mRequestedSpeed.GetValue() < kMinimumSpeed)
        throw NUtils::NWException(mSpindle->GetStringID("REQUESTED_SPEED_LOWER_THAN_5000RPM"));
}

void NSpindle_Simulated::NCommandSetSpeed::ExecuteCommand()
{
    NSpindle_Simulated* spindle = mSpindle;
    if (spindle->mSpindleSelector)
        spindle->mSpindleSelector->SelectSpindle();
    spindle->mMonitoredSpeed = 0;
    spindle->mCommandedSpeed = static_cast<const NUtils::NIntParam&>(spindle->mRequestedSpeed);
    Schedule(spindle->mRequestedSpeed.GetValue(), kSetSpeedMs, "SPINDLE_SET_SPEED");
}

void NSpindle_Simulated::NCommandSetSpeed::CheckIsDone()
{
    if (mSpindle->mActualSpeed.GetValue() != mSpindle->mRequestedSpeed.GetValue())
        ThrowNotAtSpeed();
}

void NSpindle_Simulated::NCommandSetSpeed::PostExecution()
{
    mSpindle->mMonitoredSpeed = mSpindle->mRequestedSpeed.GetValue();
}
