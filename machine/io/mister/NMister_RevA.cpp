/*
 * Runs the water for revision "A" by sending requests over mLink and trusting the state that comes
 * back. A water command publishes the percentages and asks for "ON" or "OFF"; a new daemon state
 * then reaches mStateWatcher, which maps it to mPumpOn and re-evaluates the commands, whose done
 * tests read that flag. No command here writes mPumpOn itself. NCommandTurnOn and NCommandTurnOff
 * are built from the plain water commands and add priming and the prime timer.
 */
#include "machine/io/mister/NMister_RevA.h"

NMister_RevA* NMister_RevA::CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator)
{
    // Revision "B", or "A" on a simulating machine, falls through to nullptr and nothing is built.
    if (!simulation && revision == "A")
        return new NMister_RevA(simulator);
    return nullptr;
}

NMister_RevA::NMister_RevA(NSimulator*)
    : NMister("A"),
      mFlowValue("waterFlowPercent", &mSolenoidPercent),
      mPumpPwmValue("pumpOnPwmDutyCyclePercent", &mPumpPwmPercent),
      mWaterLevelValue("waterLevelLow", &mWaterLevelLow),
      mCurrentValue("_currentState", &mCurrentState),
      mRequestedValue("_requestedState", &mRequestedState),
      mLastError("_lastError", ""),
      mStateWatcher([this] {
          MapState();
          // The daemon answered: a command may be done although no flag moved.
          UpdateAllCommands();
      })
{
    AddValue(mFlowValue);
    AddValue(mPumpPwmValue);
    AddValue(mWaterLevelValue);
    AddValue(mCurrentValue);
    AddValue(mRequestedValue);
    AddValue(mLastError);
    // Only what the daemon reports is listened to. The two percentages and the requested state are
    // written from this side.
    mCurrentValue.ListenToRemoteChanges(true);
    mLastError.ListenToRemoteChanges(true);
    mWaterLevelValue.ListenToRemoteChanges(true);
    mLink.SetRequestValue(&mRequestedValue);
    mLink.SetStateValue(&mCurrentValue);
    // Before the commands: the pump flag follows a new state before a command hears of it.
    mStateWatcher.Watch(mCurrentState);

    mCommandWaterOn = new NCommandWaterOn(this);
    mCommandWaterOff = new NCommandWaterOff(this);
    // The two system commands are not passed to AddCommand. The part owns them here, and the
    // base's plain pointers only refer to them.
    mOwnedTurnOn = std::make_unique<NCommandTurnOn>(this);
    mCommandTurnOn = mOwnedTurnOn.get();
    mOwnedTurnOff = std::make_unique<NCommandTurnOff>(this);
    mCommandTurnOff = mOwnedTurnOff.get();
    mCommandReset = new NCommandReset(this);
    // Water off has to work during a stop as well; its ExecuteCommand then passes the stop on to
    // RequestWater, which skips the settings.
    mCommandWaterOff->ExecuteWhenStopping();
    AddCommand(mCommandWaterOn, true);
    AddCommand(mCommandWaterOff, true);
    AddCommand(mCommandReset, true);
    LoadSetup();
    mLink.StartUnanswered();
}

// Members go in reverse order of declaration, so mStateWatcher, declared last, is destroyed first.
// Its callback uses mMapLock and the owned commands; keep it declared after them.
NMister_RevA::~NMister_RevA() = default;

void NMister_RevA::SetDaemonWatch(NIoDaemonWatch* watch)
{
    mLink.SetDaemonWatch(watch, [this] { UpdateAllCommands(); });
}

void NMister_RevA::UpdateAllCommands()
{
    for (NPartCommand* command : GetAllCommands())
        command->Update();
    // These two were never added to the part's list, so they need their own update beside the
    // loop.
    mOwnedTurnOn->Update();
    mOwnedTurnOff->Update();
}

bool NMister_RevA::GetWaterLevelStatus() const { return mWaterLevelLow.GetValue(); }

bool NMister_RevA::SlowUpdate(bool)
{
    // Repeats the mapping without waiting for a state change, so a pump flag that differs from the
    // daemon's state, such as one loaded from mister.xml, is put right.
    MapState();
    return true;
}

void NMister_RevA::MapState()
{
    // The watcher and SlowUpdate both come here. Reading the state and writing the flag under one
    // lock keeps a caller with an older reading from overwriting a newer one; the lock is
    // recursive, so the same thread may enter again.
    std::lock_guard<std::recursive_mutex> lock(mMapLock);
    // Every state other than "ON" counts as pump off, "ERROR" included.
    mPumpOn.SetValue(mLink.IsState("ON"), false, nullptr, true, true);
}

// Both directions of the water pass through here, so a changed percentage reaches the daemon with
// the next normal on or off request.
void NMister_RevA::RequestWater(const std::string& state, bool stopping)
{
    // A stop turns the water off at once; it needs no settings.
    if (!stopping)
        mLink.PublishSettings({&mFlowValue, &mPumpPwmValue});
    mLink.Request(state, stopping);
}

// ---------------------------------------------------------------- commands

NMister_RevA::NCommandWaterOn::NCommandWaterOn(NMister_RevA* mister)
    : NIoCommand(*mister, "COMMAND_TURN_WATER_ON", UID, "NMister_RevA", "ERR_UNABLE_TO_TURN_WATER_ON",
                 "TIMEOUT_TO_TURN_WATER_ON"),
      mMister(mister)
{
    DisablePowerLineCheck();
    Observe(mMister->mPumpOn);
    Update();
}

void NMister_RevA::NCommandWaterOn::InitIfNeeded()
{
    // An error is cleared before water is requested: the reset asks for "READY" and is done once
    // the state is "OFF".
    if (mMister->mLink.IsState("ERROR"))
        mMister->mCommandReset->Do(true);
}

void NMister_RevA::NCommandWaterOn::CheckPrecondition() { mMister->CheckMainPowerLine(); }

void NMister_RevA::NCommandWaterOn::ExecuteCommand() { mMister->RequestWater("ON"); }

void NMister_RevA::NCommandWaterOn::CheckIsDone()
{
    // The answer is tested before the flag, because right after a request mPumpOn can still show
    // the state from before it.
    mMister->mLink.CheckAnswered(mTexts, "WATER_NOT_ON");
    if (!mMister->mPumpOn.GetValue())
        Raise("WATER_NOT_ON");
}

NMister_RevA::NCommandWaterOff::NCommandWaterOff(NMister_RevA* mister)
    : NIoCommand(*mister, "COMMAND_TURN_WATER_OFF", UID, "NMister_RevA", "ERR_UNABLE_TO_TURN_WATER_OFF",
                 "TIMEOUT_TO_TURN_WATER_OFF"),
      mMister(mister)
{
    AllowRedo(true);
    Observe(mMister->mPumpOn);
    Update();
}

void NMister_RevA::NCommandWaterOff::InitIfNeeded()
{
    if (mMister->mLink.IsState("ERROR"))
        mMister->mCommandReset->Do(true);
}

void NMister_RevA::NCommandWaterOff::CheckPrecondition() { mMister->CheckMainPowerLine(); }

void NMister_RevA::NCommandWaterOff::ExecuteCommand() { mMister->RequestWater("OFF", IsStopRequested()); }

void NMister_RevA::NCommandWaterOff::CheckIsDone()
{
    mMister->mLink.CheckAnswered(mTexts, "WATER_NOT_OFF");
    if (mMister->mPumpOn.GetValue())
        Raise("WATER_NOT_OFF");
}

NMister_RevA::NCommandTurnOn::NCommandTurnOn(NMister_RevA* mister)
    : NIoCommand(*mister, "COMMAND_TURN_SYS_ON", UID, "NMister_RevA", "ERR_UNABLE_TO_TURN_SYS_ON",
                 "TIMEOUT_TO_TURN_SYS_ON"),
      mMister(mister)
{
    DisablePowerLineCheck();
    Observe(mMister->mPumpOn);
    Update();
}

void NMister_RevA::NCommandTurnOn::CheckPrecondition() { mMister->mCommandWaterOn->CheckPrecondition(); }

// Works on the solenoid percentage that RequestWater publishes. With a setting of 40 and a prime
// percentage of 80, a pump that needs priming runs at 80 for the prime duration, is switched off
// with 40 restored, and is then switched on at 40. Without priming only the last step runs. The
// water commands' ExecuteCommand is called directly, so their done tests do not run between the
// steps.
void NMister_RevA::NCommandTurnOn::ExecuteCommand()
{
    NMister_RevA& m = *mMister;
    const double solenoid = m.mSolenoidPercent.GetValue();
    if (m.IsPumpPrimeNeeded()) {
        m.mSolenoidPercent.SetValue(m.mPrimePercent.GetValue(), false, nullptr, true, true);
        m.Sleep(250);
        m.mCommandWaterOn->ExecuteCommand();
        m.DelayForPriming();
        // The timer is reset only after the wait: DelayForPriming waits only while priming is
        // needed, so an earlier reset would cut the priming out.
        m.ResetPrimeTimer();
        m.mSolenoidPercent.SetValue(solenoid, false, nullptr, true, true);
        m.mCommandWaterOff->ExecuteCommand();
    }
    m.mSolenoidPercent.SetValue(solenoid, false, nullptr, true, true);
    m.Sleep(250);
    m.mCommandWaterOn->ExecuteCommand();
}

void NMister_RevA::NCommandTurnOn::CheckIsDone() { mMister->mCommandWaterOn->CheckIsDone(); }

NMister_RevA::NCommandTurnOff::NCommandTurnOff(NMister_RevA* mister)
    : NIoCommand(*mister, "COMMAND_TURN_SYS_OFF", UID, "NMister_RevA", "ERR_UNABLE_TO_TURN_SYS_OFF",
                 "TIMEOUT_TO_TURN_SYS_OFF"),
      mMister(mister)
{
    Observe(mMister->mPumpOn);
    Update();
}

void NMister_RevA::NCommandTurnOff::CheckPrecondition() { mMister->mCommandWaterOff->CheckPrecondition(); }

void NMister_RevA::NCommandTurnOff::ExecuteCommand()
{
    // Switching off a pump that is already off is no use of it; resetting the timer then would
    // make an idle pump look recently run. The flag is read before the request, while it still
    // tells whether the pump was on.
    if (mMister->mPumpOn.GetValue())
        mMister->ResetPrimeTimer();
    mMister->mCommandWaterOff->ExecuteCommand();
}

void NMister_RevA::NCommandTurnOff::CheckIsDone() { mMister->mCommandWaterOff->CheckIsDone(); }

NMister_RevA::NCommandReset::NCommandReset(NMister_RevA* mister)
    : NIoCommand(*mister, "COMMAND_RESET", UID, "NMister_RevA", "ERR_UNABLE_TO_RESET", "TIMEOUT_TO_RESET"),
      mMister(mister)
{
    DisablePowerLineCheck();
    Observe(mMister->mPumpOn);
    // Its done test reads the state: it hears of it at once, not only at its time-out.
    Observe(mMister->mCurrentState);
    Update();
}

void NMister_RevA::NCommandReset::CheckPrecondition() { mMister->CheckMainPowerLine(); }

void NMister_RevA::NCommandReset::ExecuteCommand() { mMister->mLink.Request("READY"); }

// The request says "READY", but the state that proves the reset is "OFF". "ERROR" or "ON" still
// raises MISTER_NOT_RESET.
void NMister_RevA::NCommandReset::CheckIsDone()
{
    mMister->mLink.CheckAnswered(mTexts, "MISTER_NOT_RESET");
    if (!mMister->mLink.IsState("OFF"))
        Raise("MISTER_NOT_RESET");
}
