/*
 * Moves a lens clamp by exchanging state names with an I/O daemon. A command's ExecuteCommand goes
 * through RequestMove, which hands the settings and then the wanted state to mLink. The daemon's
 * reply arrives in mCurrentState, whose observer turns it into flags with MapState and then
 * updates the commands, so that their done tests read fresh flags. The reset command stands apart:
 * it requests a state without settings and is judged by the state itself. Changing the force is no
 * request of its own but an open followed by a close.
 */
#include "machine/io/clamp/NLensClamp_RevA.h"

NLensClamp_RevA* NLensClamp_RevA::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                   NClampOpenFlag* zAxis)
{
    if (!simulation && revision == "A")
        return new NLensClamp_RevA(zAxis);
    return nullptr;
}

NLensClamp_RevA::NLensClamp_RevA(NClampOpenFlag* zAxis)
    : NLensClamp("A"),
      mZAxis(zAxis),
      mCloseSpeedValue("closeSpeedPercent", &mCloseSpeed),
      mCloseTimeValue("closeTimeMs", &mCloseTime),
      mOpenSpeedValue("openSpeedPercent", &mOpenSpeed),
      mOpenTimeValue("openTimeMs", &mOpenTime),
      mCloseBoostSpeedValue("closeBoostSpeedPercent", &mCloseBoostSpeed),
      mCloseBoostTimeValue("closeBoostTimeMs", &mCloseBoostTime),
      mOpenBoostSpeedValue("openBoostSpeedPercent", &mOpenBoostSpeed),
      mOpenBoostTimeValue("openBoostTimeMs", &mOpenBoostTime),
      mSoftCloseSpeedValue("softCloseSpeed", &mSoftCloseSpeed),
      mSoftClosePositionValue("softCloseTargetPosition", &mSoftClosePosition),
      mSoftCloseTimeoutValue("softCloseTimeoutMs", &mSoftCloseTimeout),
      mSoftOpenSpeedValue("softOpenSpeed", &mSoftOpenSpeed),
      mSoftOpenPositionValue("softOpenTargetPosition", &mSoftOpenPosition),
      mSoftOpenTimeoutValue("softOpenTimeoutMs", &mSoftOpenTimeout),
      mCurrentValue("_currentState", &mCurrentState),
      mRequestedValue("_requestedState", &mRequestedState),
      mLastError("_lastError", "")
{
    // Before the commands: the flags follow a new state before a command hears of it.
    mCurrentState.AddObserver(this);
    mCommandOpen = new NCommandOpen(this);
    AddCommand(mCommandOpen, true);
    mCommandClose = new NCommandClose(this);
    AddCommand(mCommandClose, true);
    mCommandChangeForce = new NCommandChangeForce(this);
    AddCommand(mCommandChangeForce, true);
    mCommandReset = new NCommandReset(this);
    AddCommand(mCommandReset, true);
    mCommandSoftClose = new NCommandSoftClose(this);
    AddCommand(mCommandSoftClose, true);
    mCommandSoftOpen = new NCommandSoftOpen(this);
    AddCommand(mCommandSoftOpen, true);

    // The list decides what RequestMove and ForceUpdate send. The state, the request and the last
    // error stay out of it, so sending the settings again never repeats a move request.
    mSettingValues = {&mCloseSpeedValue,      &mCloseTimeValue,         &mOpenSpeedValue,
                      &mOpenTimeValue,        &mCloseBoostSpeedValue,   &mCloseBoostTimeValue,
                      &mOpenBoostSpeedValue,  &mOpenBoostTimeValue,     &mSoftCloseSpeedValue,
                      &mSoftClosePositionValue, &mSoftCloseTimeoutValue, &mSoftOpenSpeedValue,
                      &mSoftOpenPositionValue, &mSoftOpenTimeoutValue};
    for (DataValue* value : mSettingValues) {
        value->SetMaster(true);
        AddValue(value);
    }
    AddValue(mCurrentValue);
    AddValue(mRequestedValue);
    AddValue(mLastError);
    mCurrentValue.ListenToRemoteChanges(true);
    mLastError.ListenToRemoteChanges(true);
    // Of the settings, the close speed alone also listens to remote changes here.
    mCloseSpeedValue.ListenToRemoteChanges(true);
    mLink.SetRequestValue(&mRequestedValue);
    mLink.SetStateValue(&mCurrentValue);
    // While the daemon takes the application for gone it holds the chuck off.
    mLink.SetDaemonOffState("lens clamp", "OFF");
    mLink.StartUnanswered();
    RegisterSetup();
}

// mCurrentState belongs to the base class and outlives this part of the object, so the observer
// has to go first, or a late change would call into a destroyed clamp.
NLensClamp_RevA::~NLensClamp_RevA() { mCurrentState.RemoveObserver(this); }

void NLensClamp_RevA::SetDaemonWatch(NIoDaemonWatch* watch)
{
    // The callback keeps a plain pointer to this clamp, so it must not be called once the clamp is
    // gone.
    mLink.SetDaemonWatch(watch, [this] {
        for (NPartCommand* command : GetAllCommands())
            command->Update();
    });
}

void NLensClamp_RevA::UpdateObserver(NUtils::NObservable* source, void*)
{
    // The cast brings both pointers to the same base type before they are compared. A notice from
    // another source changes nothing.
    if (source != static_cast<NUtils::NObservable*>(&mCurrentState))
        return;
    // The flags come before the updates below, because the commands' done tests read them.
    MapState();
    // The daemon answered: a command may be done although no flag moved.
    for (NPartCommand* command : GetAllCommands())
        command->Update();
}

bool NLensClamp_RevA::SlowUpdate(bool)
{
    // Maps the state without waiting for a change notice. The same state gives the same flags
    // again.
    MapState();
    return true;
}

bool NLensClamp_RevA::ResetInitFlagsIfNeeded(bool) { return false; }

void NLensClamp_RevA::ForceUpdate()
{
    for (DataValue* value : mSettingValues)
        value->ForceUpdate();
}

void NLensClamp_RevA::MapState()
{
    // Taken before the state is read, so that a thread holding an older state cannot write its
    // flags over those of a newer one. It is recursive, so the same thread may enter again while
    // it sets flags.
    std::lock_guard<std::recursive_mutex> lock(mMapLock);
    const std::string state = mLink.GetState();
    NUtils::NBoolParam& error = GetErrorFlag();
    if (state == "OPENING" || state == "CLOSING") {
        // mIsOpen and mIsClosed keep their old values during a move. Going from OPEN over CLOSING
        // to CLOSE, mIsOpen stays true until CLOSE arrives. The done tests therefore cannot rely
        // on these flags alone.
        SetFlagsTogether({{&mIsSoftClosed, false}, {&mIsSoftOpen, false}, {&error, false}});
    } else if (state == "OPEN" || state == "CLOSE" || state == "SOFT_CLOSE" || state == "SOFT_OPEN") {
        // One end state makes exactly one of the four position flags true: SOFT_CLOSE sets
        // mIsSoftClosed and clears mIsOpen, mIsClosed and mIsSoftOpen.
        SetFlagsTogether({{&mIsOpen, state == "OPEN"},
                          {&mIsClosed, state == "CLOSE"},
                          {&mIsSoftClosed, state == "SOFT_CLOSE"},
                          {&mIsSoftOpen, state == "SOFT_OPEN"},
                          {&error, false}});
    } else if (state == "ERROR") {
        // The position flags keep their last values in an error. A state not named in this chain,
        // such as the OFF that follows a reset, changes no flag here.
        SetFlagsTogether({{&error, true}});
    }
}

void NLensClamp_RevA::ResetIfInError()
{
    // The reset command does not override InitIfNeeded to call this method, so running it from
    // here does not lead back here.
    if (mLink.IsState("ERROR"))
        mCommandReset->Do(true);
}

void NLensClamp_RevA::RequestMove(const std::string& state)
{
    // All fourteen settings are handed over whatever the move, including those of the other moves.
    mLink.PublishSettings(mSettingValues);
    mLink.Request(state);
}

// ---------------------------------------------------------------- commands

NLensClamp_RevA::NCommandOpen::NCommandOpen(NLensClamp_RevA* clamp)
    : NIoCommand(*clamp, "COMMAND_OPEN", UID, "NLensClamp_RevA", "ERR_UNABLE_TO_OPEN_LENS_CLAMP",
                 "ERR_TIMEOUT_OPENING_CLAMP"),
      mClamp(clamp)
{
    Observe(mClamp->mIsOpen);
    Observe(mClamp->mIsClosed);
    // Gives the Z axis its starting value, before any flag has changed. There may be no Z axis,
    // hence the null test.
    if (mClamp->mZAxis)
        mClamp->mZAxis->SetClampOpen(mClamp->mIsOpen.GetValue());
    Update();
}

void NLensClamp_RevA::NCommandOpen::InitIfNeeded() { mClamp->ResetIfInError(); }

void NLensClamp_RevA::NCommandOpen::CheckPrecondition()
{
    // Keeps the Z axis's flag with the clamp's: this runs before each run and
    // whenever the open or closed flag changes.
    if (mClamp->mZAxis)
        mClamp->mZAxis->SetClampOpen(mClamp->mIsOpen.GetValue());
    // Comes after the Z axis's flag, so that a failing power check does not keep that flag from
    // being brought up to date.
    mClamp->CheckMainPowerLine();
}

void NLensClamp_RevA::NCommandOpen::ExecuteCommand() { mClamp->RequestMove("OPEN"); }

void NLensClamp_RevA::NCommandOpen::CheckIsDone()
{
    // Asked before the flag, since mIsOpen can still be true from before this request while the
    // state is OPENING.
    mClamp->mLink.CheckAnswered(mTexts, "ERR_NOT_OPEN");
    if (!mClamp->mIsOpen.GetValue())
        Raise("ERR_NOT_OPEN");
}

uint32_t NLensClamp_RevA::NCommandOpen::GetTimeoutValueMS()
{
    // Twice the configured time: an open time of 1500 gives 3000 ms. The time must not be
    // negative, as the cast to unsigned would turn it into a huge value.
    return 2u * static_cast<uint32_t>(mClamp->mOpenTime.GetValue());
}

NLensClamp_RevA::NCommandClose::NCommandClose(NLensClamp_RevA* clamp)
    : NIoCommand(*clamp, "COMMAND_CLOSE", UID, "NLensClamp_RevA", "ERR_UNABLE_TO_CLOSE", "ERR_TIMEOUT_CLOSING"),
      mClamp(clamp)
{
    Observe(mClamp->mIsOpen);
    Observe(mClamp->mIsClosed);
    Update();
}

void NLensClamp_RevA::NCommandClose::InitIfNeeded() { mClamp->ResetIfInError(); }

bool NLensClamp_RevA::NCommandClose::IsDone() const
{
    // The flag alone would not do: after an open request that is still unanswered, mIsClosed can
    // be true from before, and the close would be skipped.
    return mClamp->mIsClosed.GetValue() && mClamp->mLink.IsAnswered();
}

void NLensClamp_RevA::NCommandClose::CheckPrecondition() { mClamp->CheckMainPowerLine(); }

void NLensClamp_RevA::NCommandClose::ExecuteCommand()
{
    // Must come before RequestMove, which publishes the settings: a close speed changed later
    // would miss this request.
    mClamp->ApplyCloseSpeedForForce();
    mClamp->RequestMove("CLOSE");
    // The force is noted when the close is requested; it is not read back from the daemon.
    // CheckIsDone compares it with the requested one.
    mClamp->mCurrentForce.SetValue(mClamp->mRequestedForce.GetValue(), false, nullptr, true, true);
}

void NLensClamp_RevA::NCommandClose::CheckIsDone()
{
    mClamp->mLink.CheckAnswered(mTexts, "ERR_NOT_CLOSED");
    if (!mClamp->mIsClosed.GetValue())
        Raise("ERR_NOT_CLOSED");
    // Fails when another force was asked for after ExecuteCommand noted the current one.
    if (!IsAtForce(mClamp->mRequestedForce.GetValue(), mClamp->mCurrentForce.GetValue()))
        Raise("ERR_NOT_FORCE_CHANGED");
}

uint32_t NLensClamp_RevA::NCommandClose::GetTimeoutValueMS()
{
    return 2u * static_cast<uint32_t>(mClamp->mCloseTime.GetValue());
}

NLensClamp_RevA::NCommandChangeForce::NCommandChangeForce(NLensClamp_RevA* clamp)
    : NIoCommand(*clamp, "COMMAND_CHANGE_FORCE", UID, "NLensClamp_RevA", "ERR_UNABLE_TO_CHANGE_FORCE",
                 "ERR_TIMEOUT_CHANGING_FORCE"),
      mClamp(clamp)
{
    Observe(mClamp->mIsClosed);
    // Both forces are observed as well as the flag, because the done test compares them and has to
    // run again when either changes.
    Observe(mClamp->mRequestedForce);
    Observe(mClamp->mCurrentForce);
    Update();
}

void NLensClamp_RevA::NCommandChangeForce::InitIfNeeded() { mClamp->ResetIfInError(); }

void NLensClamp_RevA::NCommandChangeForce::CheckPrecondition()
{
    mClamp->CheckMainPowerLine();
    // Only a closed clamp holds with a force that can be changed; from any other position the
    // close command applies the requested force itself.
    if (!mClamp->mIsClosed.GetValue())
        Raise("ERR_NOT_CLOSED");
}

void NLensClamp_RevA::NCommandChangeForce::ExecuteCommand()
{
    // Opening and closing again lets the new close speed take effect.
    mClamp->mIsClosed.SetValue(false, false, nullptr, true, true);
    // mIsClosed was cleared above because the close command counts as done while that flag is true
    // and the link is answered; it would then do nothing.
    mClamp->mCommandOpen->Do(true);
    // This step carries the change: it applies the close speed for the requested force and notes
    // that force as the current one.
    mClamp->mCommandClose->Do(true);
}

void NLensClamp_RevA::NCommandChangeForce::CheckIsDone()
{
    mClamp->mLink.CheckAnswered(mTexts, "ERR_NOT_CLOSED");
    if (!mClamp->mIsClosed.GetValue()) {
        // Not being closed is the main error and the unchanged force its child, so the report
        // names both.
        NUtils::NWException error(Key("ERR_NOT_CLOSED"));
        error.AddChildException(NUtils::NWException(Key("ERR_NOT_FORCE_CHANGED")));
        throw error;
    }
    if (!IsAtForce(mClamp->mRequestedForce.GetValue(), mClamp->mCurrentForce.GetValue()))
        Raise("ERR_NOT_FORCE_CHANGED");
}

uint32_t NLensClamp_RevA::NCommandChangeForce::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(mClamp->mChangeForceTimeout.GetValue());
}

NLensClamp_RevA::NCommandReset::NCommandReset(NLensClamp_RevA* clamp)
    : NIoCommand(*clamp, "COMMAND_RESET", UID, "NLensClamp_RevA", "ERR_UNABLE_TO_RESET_LENS_CLAMP",
                 "ERR_TIMEOUT_RESETING_CLAMP"),
      mClamp(clamp)
{
    // Watches the state and not a flag, because success here is the state OFF, which MapState
    // turns into no flag.
    Observe(mClamp->mCurrentState);
    Update();
}

void NLensClamp_RevA::NCommandReset::CheckPrecondition() { mClamp->CheckMainPowerLine(); }

// The request and the expected result have different names: READY is asked for and CheckIsDone
// waits for OFF. No settings are sent, as nothing moves.
void NLensClamp_RevA::NCommandReset::ExecuteCommand() { mClamp->mLink.Request("READY"); }

void NLensClamp_RevA::NCommandReset::CheckIsDone()
{
    mClamp->mLink.CheckAnswered(mTexts, "ERR_NOT_RESET");
    if (!mClamp->mLink.IsState("OFF"))
        Raise("ERR_NOT_RESET");
}

NLensClamp_RevA::NCommandSoftClose::NCommandSoftClose(NLensClamp_RevA* clamp)
    : NIoCommand(*clamp, "COMMAND_SOFT_CLOSE", UID, "NLensClamp_RevA", "ERR_UNABLE_TO_SOFT_CLOSE",
                 "ERR_TIMEOUT_CLOSING"),
      mClamp(clamp)
{
    Observe(mClamp->mIsOpen);
    Observe(mClamp->mIsSoftClosed);
    Observe(mClamp->mIsClosed);
    Update();
}

void NLensClamp_RevA::NCommandSoftClose::InitIfNeeded() { mClamp->ResetIfInError(); }

void NLensClamp_RevA::NCommandSoftClose::CheckPrecondition() { mClamp->CheckMainPowerLine(); }

// Uses neither the close speed for the force nor mCurrentForce, unlike the full close.
void NLensClamp_RevA::NCommandSoftClose::ExecuteCommand() { mClamp->RequestMove("SOFT_CLOSE"); }

void NLensClamp_RevA::NCommandSoftClose::CheckIsDone()
{
    mClamp->mLink.CheckAnswered(mTexts, "ERR_NOT_SOFT_CLOSED");
    // A fully closed clamp does not pass: the state CLOSE clears mIsSoftClosed.
    if (!mClamp->mIsSoftClosed.GetValue())
        Raise("ERR_NOT_SOFT_CLOSED");
}

uint32_t NLensClamp_RevA::NCommandSoftClose::GetTimeoutValueMS()
{
    return 2u * static_cast<uint32_t>(mClamp->mSoftCloseTimeout.GetValue());
}

NLensClamp_RevA::NCommandSoftOpen::NCommandSoftOpen(NLensClamp_RevA* clamp)
    : NIoCommand(*clamp, "COMMAND_SOFT_OPEN", UID, "NLensClamp_RevA", "ERR_UNABLE_TO_SOFT_OPEN",
                 "ERR_TIMEOUT_SOFT_OPEN"),
      mClamp(clamp)
{
    Observe(mClamp->mIsOpen);
    Observe(mClamp->mIsSoftOpen);
    Update();
}

void NLensClamp_RevA::NCommandSoftOpen::InitIfNeeded() { mClamp->ResetIfInError(); }

void NLensClamp_RevA::NCommandSoftOpen::CheckPrecondition() { mClamp->CheckMainPowerLine(); }

void NLensClamp_RevA::NCommandSoftOpen::ExecuteCommand() { mClamp->RequestMove("SOFT_OPEN"); }

void NLensClamp_RevA::NCommandSoftOpen::CheckIsDone()
{
    mClamp->mLink.CheckAnswered(mTexts, "ERR_NOT_SOFT_OPEN");
    if (!mClamp->mIsSoftOpen.GetValue())
        Raise("ERR_NOT_SOFT_OPEN");
}

uint32_t NLensClamp_RevA::NCommandSoftOpen::GetTimeoutValueMS()
{
    // Three times the configured value, where the other moves take twice theirs: 2000 gives 6000
    // ms.
    return 3u * static_cast<uint32_t>(mClamp->mSoftOpenTimeout.GetValue());
}
