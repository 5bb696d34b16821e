/*
 * Drives the vacuum through the I/O daemon. A command sends its request over mLink; the daemon's
 * answer arrives in mCurrentState, whose observer call maps it to mIsOn and then re-evaluates the
 * commands. Their done tests read the link and that flag, so the mapping has to come first.
 */
#include "machine/io/vacuum/NVacuum_RevA.h"

NVacuum_RevA* NVacuum_RevA::CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator)
{
    // The match is exact: "A" without simulation gives an object, while "a" or a simulating
    // machine gives null.
    if (!simulation && revision == "A")
        return new NVacuum_RevA(simulator);
    return nullptr;
}

NVacuum_RevA::NVacuum_RevA(NSimulator*)
    : NVacuum("A"),
      mCurrentValue("_currentState", &mCurrentState),
      mRequestedValue("_requestedState", &mRequestedState),
      mLastError("_lastError", "")
{
    AddValue(mCurrentValue);
    AddValue(mRequestedValue);
    AddValue(mLastError);
    mCurrentValue.ListenToRemoteChanges(true);
    mLastError.ListenToRemoteChanges(true);
    mLink.SetRequestValue(&mRequestedValue);
    mLink.SetStateValue(&mCurrentValue);
    mLink.StartUnanswered();
    // Paired with RemoveObserver in the destructor, so that mCurrentState holds no observer that
    // is already gone.
    mCurrentState.AddObserver(this);

    mCommandTurnOn = new NCommandTurnVacuumOn(this);
    AddCommand(mCommandTurnOn, true);
    mCommandTurnOff = new NCommandTurnVacuumOff(this);
    AddCommand(mCommandTurnOff, true);
    mCommandReset = new NCommandReset(this);
    AddCommand(mCommandReset, true);
    mCommandTurnOff->ExecuteWhenStopping();
}

NVacuum_RevA::~NVacuum_RevA() { mCurrentState.RemoveObserver(this); }

void NVacuum_RevA::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source != static_cast<NUtils::NObservable*>(&mCurrentState))
        return;
    MapState();
    // The daemon answered: a command may be done although no flag moved.
    for (NPartCommand* command : GetAllCommands())
        command->Update();
}

void NVacuum_RevA::SetDaemonWatch(NIoDaemonWatch* watch)
{
    mLink.SetDaemonWatch(watch, [this] {
        for (NPartCommand* command : GetAllCommands())
            command->Update();
    });
}

// Repeats the mapping on each call, so the flag does not depend on the observer call alone.
bool NVacuum_RevA::SlowUpdate(bool)
{
    MapState();
    return true;
}

void NVacuum_RevA::MapState()
{
    // The lock covers both reading the state and writing the flag, so an older state cannot
    // overwrite a newer one when two threads map at once. It is recursive, so a reaction to mIsOn
    // may enter again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(mMapLock);
    const std::string state = mLink.GetState();
    // "ON" sets the flag; "OFF", "FALSE" and "ERROR" clear it. Any other text, such as "READY",
    // leaves the flag as it was.
    if (state == "ON")
        mIsOn.SetValue(true, false, nullptr, true, true);
    else if (state == "FALSE" || state == "ERROR" || state == "OFF")
        mIsOn.SetValue(false, false, nullptr, true, true);
}

// ---------------------------------------------------------------- commands

NVacuum_RevA::NCommandTurnVacuumOn::NCommandTurnVacuumOn(NVacuum_RevA* vacuum)
    : NIoCommand(*vacuum, "COMMAND_TURN_VACUUM_ON", UID, "NVacuum_RevA", "UNABLE_TO_TURN_VACUUM_ON",
                 "TIMEOUT_TURNING_VACUUM_ON"),
      mVacuum(vacuum)
{
    DisablePowerLineCheck();
    Observe(mVacuum->mIsOn);
    Update();
}

// A circuit in "ERROR" is reset before the request goes out. mCommandReset is created after this
// command, so this must not run before the vacuum's constructor has ended.
void NVacuum_RevA::NCommandTurnVacuumOn::InitIfNeeded()
{
    if (mVacuum->mLink.IsState("ERROR"))
        mVacuum->mCommandReset->Do(true);
}

void NVacuum_RevA::NCommandTurnVacuumOn::ExecuteCommand() { mVacuum->mLink.Request("ON"); }

void NVacuum_RevA::NCommandTurnVacuumOn::CheckIsDone()
{
    // The answer is checked before the flag, because the flag alone cannot tell a fresh answer
    // from an earlier one.
    mVacuum->mLink.CheckAnswered(mTexts, "VACUUM_NOT_ON");
    if (!mVacuum->mIsOn.GetValue())
        Raise("VACUUM_NOT_ON");
}

NVacuum_RevA::NCommandTurnVacuumOff::NCommandTurnVacuumOff(NVacuum_RevA* vacuum)
    : NIoCommand(*vacuum, "COMMAND_TURN_VACUUM_OFF", UID, "NVacuum_RevA", "UNABLE_TO_TURN_VACUUM_OFF",
                 "TIMEOUT_TURNING_VACUUM_OFF"),
      mVacuum(vacuum)
{
    DisablePowerLineCheck();
    AllowRedo(true);
    Observe(mVacuum->mIsOn);
    Update();
}

void NVacuum_RevA::NCommandTurnVacuumOff::InitIfNeeded()
{
    if (mVacuum->mLink.IsState("ERROR"))
        mVacuum->mCommandReset->Do(true);
}

// This command also runs when stopping, so the link is told whether a stop is requested.
void NVacuum_RevA::NCommandTurnVacuumOff::ExecuteCommand() { mVacuum->mLink.Request("OFF", IsStopRequested()); }

void NVacuum_RevA::NCommandTurnVacuumOff::CheckIsDone()
{
    // mIsOn starts as false, so the flag alone would pass before the daemon has sent any state.
    mVacuum->mLink.CheckAnswered(mTexts, "VACUUM_NOT_OFF");
    if (mVacuum->mIsOn.GetValue())
        Raise("VACUUM_NOT_OFF");
}

NVacuum_RevA::NCommandReset::NCommandReset(NVacuum_RevA* vacuum)
    : NIoCommand(*vacuum, "COMMAND_RESET", UID, "NVacuum_RevA", "UNABLE_TO_RESET", "TIMEOUT_RESETTING_POWER_SUPPLY"),
      mVacuum(vacuum)
{
    DisablePowerLineCheck();
    Observe(mVacuum->mIsOn);
    // Its done test reads the state: it hears of it at once, not only at its time-out.
    Observe(mVacuum->mCurrentState);
    Update();
}

void NVacuum_RevA::NCommandReset::ExecuteCommand() { mVacuum->mLink.Request("READY"); }

// The request is "READY" but the reset ends at "OFF". The state text decides, because "ERROR"
// clears the on flag just as "OFF" does.
void NVacuum_RevA::NCommandReset::CheckIsDone()
{
    mVacuum->mLink.CheckAnswered(mTexts, "POWER_SUPPLY_NOT_READY");
    if (!mVacuum->mLink.IsState("OFF"))
        Raise("POWER_SUPPLY_NOT_READY");
}
