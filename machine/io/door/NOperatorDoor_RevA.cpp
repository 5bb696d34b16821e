#include "machine/io/door/NOperatorDoor_RevA.h"

#include "machine/io/clamp/NLensClamp.h"
#include "nutils/thread/NThread.h"

NOperatorDoor_RevA* NOperatorDoor_RevA::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                         NUtils::NUIBoolParam* power24v, NLensClamp* clamp)
{
    if (!simulation && revision == "A")
        return new NOperatorDoor_RevA(power24v, clamp);
    return nullptr;
}

NOperatorDoor_RevA::NOperatorDoor_RevA(NUtils::NUIBoolParam* power24v, NLensClamp* clamp)
    : NOperatorDoor("A", power24v, clamp),
      mOpenSpeedValue("openSpeedPercent", &mOpenSpeedPercent),
      mOpenTimeoutValue("openTimeoutMs", &mOpenTimeout),
      mOpenOffDelayValue("openOffDelayMs", &mOpenOffDelayMs),
      mCloseSpeedValue("closeSpeedPercent", &mCloseSpeedPercent),
      mCloseTimeoutValue("closeTimeoutMs", &mCloseTimeout),
      mCloseOffDelayValue("closeOffDelayMs", &mCloseOffDelayMs),
      mCurrentValue("_currentState", &mCurrentState),
      mRequestedValue("_requestedState", &mRequestedState),
      mLastError("_lastError", ""),
      // A sensor reading that cannot be read, or none of late, counts as a
      // door that is not shut.
      mOpenSensorValue("doorOpenSensor", &mSensorOpen, true),
      mClosedSensorValue("doorClosedSensor", &mSensorClose, false),
      mStateWatcher([this] {
          MapState();
          // The daemon answered: a command may be done although no flag moved.
          UpdateAllCommands();
      }),
      mSafetyWatcher([this] { UpdateSafetySwitch(); })
{
    for (DataValue* value : std::initializer_list<DataValue*>{
             &mOpenSpeedValue, &mOpenTimeoutValue, &mOpenOffDelayValue, &mCloseSpeedValue, &mCloseTimeoutValue,
             &mCloseOffDelayValue, &mCurrentValue, &mRequestedValue, &mLastError, &mOpenSensorValue,
             &mClosedSensorValue})
        AddValue(value);
    for (DataValue* value :
         std::initializer_list<DataValue*>{&mCurrentValue, &mLastError, &mOpenSensorValue, &mClosedSensorValue})
        value->ListenToRemoteChanges(true);
    // The door's state explains its sensors (a guard that opens while the
    // state says "OPENING" is the door doing as asked, not a door forced
    // open): it travels with them, ahead of every other value, so a sensor
    // reading never overtakes the state the daemon published before it.
    mCurrentValue.SetTimeCritical(true);
    mLink.SetRequestValue(&mRequestedValue);
    mLink.SetStateValue(&mCurrentValue);
    // While the daemon takes the application for gone it holds the door off.
    mLink.SetDaemonOffState("operator door", "OFF");
    mLink.StartUnanswered();
    // Before the commands: the flags follow a new state before a command hears of it.
    mStateWatcher.Watch(mCurrentState);

    mCommandOpen = new NCommandOpen(this);
    AddCommand(mCommandOpen, true);
    mCommandClose = new NCommandClose(this);
    AddCommand(mCommandClose, true);
    mCommandReset = new NCommandReset(this);
    AddCommand(mCommandReset, true);

    mSafetyWatcher.Watch(mSensorClose);
    UpdateSafetySwitch();
}

NOperatorDoor_RevA::~NOperatorDoor_RevA() = default;

void NOperatorDoor_RevA::SetDaemonWatch(NIoDaemonWatch* watch)
{
    mOpenSensorValue.SetDaemonWatch(watch);
    mClosedSensorValue.SetDaemonWatch(watch);
    // The watch shows the sensors unsafe while the daemon cannot be heard.
    mLink.SetDaemonWatch(watch, [this] {
        UpdateSafetySwitch();
        UpdateAllCommands();
    });
    UpdateSafetySwitch();
}

void NOperatorDoor_RevA::ConnectDoorSwitch(NUtils::NBoolParam* doorSwitch)
{
    mDoorSwitch = doorSwitch;
    if (doorSwitch)
        mSafetyWatcher.Watch(*doorSwitch);
    UpdateSafetySwitch();
}

void NOperatorDoor_RevA::UpdateAllCommands()
{
    for (NPartCommand* command : GetAllCommands())
        command->Update();
}

void NOperatorDoor_RevA::UpdateSafetySwitch()
{
    // Set under the lock, told after it (see MapState): the safety readings'
    // delivery never waits behind a stop that another reading set off.
    // Several threads tell (the readings', the watch's, the link's): each
    // looks again after telling, so the switch ends on the latest inputs.
    for (;;) {
        bool shut = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mMapLock);
            shut = SafetySwitchShut();
            mSensorSafetySwitch.SetValue(shut, false, nullptr, false, true);
        }
        mSensorSafetySwitch.NotifyObservers();
        if (SafetySwitchShut() == shut)
            return;
    }
}

bool NOperatorDoor_RevA::SafetySwitchShut() const
{
    const NUtils::NBoolParam* doorSwitch = mDoorSwitch.load();
    return mSensorClose.GetValue() && !(doorSwitch && doorSwitch->GetValue()) && !mLink.IsDaemonGone();
}

bool NOperatorDoor_RevA::SlowUpdate(bool)
{
    MapState();
    return true;
}

bool NOperatorDoor_RevA::ResetInitFlagsIfNeeded(bool) { return false; }

void NOperatorDoor_RevA::MapState()
{
    // The flags' observers (the machine's door handling, which may stop or
    // clear the machine) are told once the lock is let go: the link's
    // delivery and the parts' update, which map the state too, never wait
    // for a machine stop behind it.
    std::vector<NUtils::NBoolParam*> changed;
    {
        std::lock_guard<std::recursive_mutex> lock(mMapLock);
        const std::string state = mLink.GetState();
        if (state == "OFF" || state == "CLOSING" || state == "ERROR")
            changed = SetFlagsQuietly({{&mDoorOpenFinished, false}, {&mDoorOpening, false}});
        else if (state == "OPEN")
            changed = SetFlagsQuietly({{&mDoorOpenFinished, true}, {&mDoorOpening, false}});
        else if (state == "OPENING")
            changed = SetFlagsQuietly({{&mDoorOpening, true}});
        else if (state == "OPENED")
            changed = SetFlagsQuietly(
                {{&mDoorOpenFinished, true}, {&mDoorOpening, false}, {&mSensorOpen, true}, {&mSensorLidOpen, true}});
        else if (state == "CLOSED")
            changed = SetFlagsQuietly(
                {{&mDoorOpenFinished, false}, {&mDoorOpening, false}, {&mSensorOpen, false}, {&mSensorLidOpen, false}});
    }
    TellFlags(changed);
}

void NOperatorDoor_RevA::ResetIfInError()
{
    if (mLink.IsState("ERROR"))
        mCommandReset->Do(true);
}

void NOperatorDoor_RevA::RequestMove(const std::string& state, const std::vector<DataValue*>& settings)
{
    mLink.PublishSettings(settings);
    mLink.Request(state);
}

// ---------------------------------------------------------------- commands

NOperatorDoor_RevA::NCommandOpen::NCommandOpen(NOperatorDoor_RevA* door)
    : NIoCommand(*door, "COMMAND_OPEN", UID, "NOperatorDoor_RevA", "ERR_UNABLE_TO_OPEN_DOOR",
                 "ERR_TIMEOUT_OPENING_DOOR"),
      mDoor(door)
{
    DisablePowerLineCheck();
    AllowRedo(true);
    Observe(mDoor->mCurrentState);
    Observe(mDoor->mDoorOpenLock);
    Update();
}

void NOperatorDoor_RevA::NCommandOpen::InitIfNeeded() { mDoor->ResetIfInError(); }

void NOperatorDoor_RevA::NCommandOpen::CheckPrecondition()
{
    // The spindle turns: the door stays shut.
    if (mDoor->mDoorOpenLock.GetValue())
        Raise("ERR_DOOR_OPEN_LOCKED");
}

void NOperatorDoor_RevA::NCommandOpen::ExecuteCommand()
{
    NLensClamp* clamp = mDoor->mLensClamp;
    if (clamp && clamp->mIsClosed.GetValue() && clamp->mCommandOpen)
        clamp->mCommandOpen->Do(true);
    mDoor->RequestMove("OPEN", {&mDoor->mOpenSpeedValue, &mDoor->mOpenTimeoutValue, &mDoor->mOpenOffDelayValue});
}

void NOperatorDoor_RevA::NCommandOpen::CheckIsDone()
{
    mDoor->mLink.CheckAnswered(mTexts, "ERR_DOOR_SAFETY_SWITCH");
    if (!mDoor->mLink.IsState("OPEN"))
        Raise("ERR_DOOR_SAFETY_SWITCH");
}

void NOperatorDoor_RevA::NCommandOpen::ExecuteStop() { mDoor->mLink.Request("OFF", true); }

NOperatorDoor_RevA::NCommandClose::NCommandClose(NOperatorDoor_RevA* door)
    : NIoCommand(*door, "COMMAND_CLOSE", UID, "NOperatorDoor_RevA", "ERR_UNABLE_TO_CLOSE_DOOR",
                 "ERR_TIMEOUT_CLOSING_DOOR"),
      mDoor(door)
{
    DisablePowerLineCheck();
    AllowRedo(true);
    Observe(mDoor->mCurrentState);
    Observe(mDoor->mSensorSafetySwitch);
    Update();
}

void NOperatorDoor_RevA::NCommandClose::InitIfNeeded() { mDoor->ResetIfInError(); }

void NOperatorDoor_RevA::NCommandClose::ExecuteCommand()
{
    mDoor->RequestMove("CLOSE",
                       {&mDoor->mCloseSpeedValue, &mDoor->mCloseTimeoutValue, &mDoor->mCloseOffDelayValue});
}

void NOperatorDoor_RevA::NCommandClose::CheckIsDone()
{
    mDoor->mLink.CheckAnswered(mTexts, "ERR_DOOR_SAFETY_SWITCH_ON");
    if (!mDoor->mLink.IsState("CLOSE"))
        Raise("ERR_DOOR_SAFETY_SWITCH_ON");
    // The daemon reports the state before the closed sensor: the door is
    // shut once the guard's switch reads closed too. Until then the machine
    // sees a door still closing, not a guard opened at an idle door.
    if (!mDoor->mSensorSafetySwitch.GetValue())
        Raise("ERR_DOOR_SAFETY_SWITCH_ON");
    CheckMainPowerLine();
}

void NOperatorDoor_RevA::NCommandClose::PostExecution()
{
    NLensClamp* clamp = mDoor->mLensClamp;
    if (!clamp || !clamp->mCommandClose)
        return;
    if (clamp->mIsSoftClosed.GetValue() || clamp->mIsOpen.GetValue()) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Autoclosing clamp in door::postexecution");
        NThread::Sleep(100);
        clamp->mCommandClose->Do(true);
    }
}

void NOperatorDoor_RevA::NCommandClose::ExecuteStop() { mDoor->mLink.Request("OFF", true); }

NOperatorDoor_RevA::NCommandReset::NCommandReset(NOperatorDoor_RevA* door)
    : NIoCommand(*door, "COMMAND_RESET", UID, "NOperatorDoor_RevA", "ERR_UNABLE_TO_RESET_DOOR",
                 "ERR_TIMEOUT_RESETING_DOOR"),
      mDoor(door)
{
    DisablePowerLineCheck();
    Observe(mDoor->mCurrentState);
    Update();
}

void NOperatorDoor_RevA::NCommandReset::ExecuteCommand() { mDoor->mLink.Request("READY"); }

void NOperatorDoor_RevA::NCommandReset::CheckIsDone()
{
    mDoor->mLink.CheckAnswered(mTexts, "ERR_DOOR_NOT_RESET");
    if (!mDoor->mLink.IsState("OFF"))
        Raise("ERR_DOOR_NOT_RESET");
}
