/*
 * Connects the safety part of revision "A" to the daemon and adds its commands. Requests leave
 * through mLink; the reported state arrives in mCurrentState, whose observer call makes all
 * commands evaluate themselves again. A command is done when the daemon has answered and the state
 * is the expected one. The inputs are only mirrored into the part's flags; no command here reads
 * them.
 */
#include "machine/io/safety/NSafety_RevA.h"

NSafety_RevA* NSafety_RevA::CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator)
{
    if (!simulation && revision == "A")
        return new NSafety_RevA(simulator);
    return nullptr;
}

NSafety_RevA::NSafety_RevA(NSimulator*)
    : NSafety("A"),
      // A reading that cannot be read, or none of late, is the unsafe case.
      mEStopValue("eStopPressed", &mEStop, true),
      mDoorSwitchValue("operatorDoorOpen", &mDoorSwitch, true),
      mSoftwareSwitchValue("softwareDisable", &mSoftwareSwitch),
      m24vOkValue("24vOk", &m24vOk, false),
      mCurrentValue("_currentState", &mCurrentState),
      mRequestedValue("_requestedState", &mRequestedState),
      mLastError("_lastError", "")
{
    // Pointers to the common base let one loop register values of different types.
    for (DataValue* value : std::initializer_list<DataValue*>{&mEStopValue, &mDoorSwitchValue, &mSoftwareSwitchValue,
                                                              &m24vOkValue, &mCurrentValue, &mRequestedValue,
                                                              &mLastError}) {
        AddValue(value);
        // The requested state is written from this side, so it is the one value not listened to.
        if (value != &mRequestedValue)
            value->ListenToRemoteChanges(true);
    }
    mLink.SetRequestValue(&mRequestedValue);
    mLink.SetStateValue(&mCurrentValue);
    mLink.StartUnanswered();
    mCurrentState.AddObserver(this);

    mCommandTurnLogicOn = new NCommandTurnLogicOn(this);
    AddCommand(mCommandTurnLogicOn, true);
    mCommandTurnAllOn = new NCommandTurnAllOn(this);
    AddCommand(mCommandTurnAllOn, true);
    mCommandReset = new NCommandReset(this);
    AddCommand(mCommandReset, true);
    mCommandRequestAllOn = new NCommandRequestAllOn(this);
    AddCommand(mCommandRequestAllOn, false);
}

NSafety_RevA::~NSafety_RevA()
{
    // mCurrentState belongs to the base class and outlives this part of the object; left
    // registered, it could still call an observer that is already destroyed.
    mCurrentState.RemoveObserver(this);
}

void NSafety_RevA::SetDaemonWatch(NIoDaemonWatch* watch)
{
    // These are the inputs built with a fallback: true for the emergency stop and the door, false
    // for the 24 V. An emergency stop that cannot be read thus shows as pressed, and an unreadable
    // supply as off. The software switch has no fallback and gets no watch.
    for (NSafetyInput* input : {&mEStopValue, &mDoorSwitchValue, &m24vOkValue})
        input->SetDaemonWatch(watch);
    // The watch shows the inputs unsafe while the daemon cannot be heard.
    mLink.SetDaemonWatch(watch, [this] { UpdateAllCommands(); });
}

void NSafety_RevA::UpdateAllCommands()
{
    for (NPartCommand* command : GetAllCommands())
        command->Update();
}

void NSafety_RevA::UpdateObserver(NUtils::NObservable* source, void*)
{
    // The cast yields the address of the parameter's NObservable part, which is the type that
    // source has.
    if (source == static_cast<NUtils::NObservable*>(&mCurrentState))
        UpdateAllCommands(); // the daemon answered: a command may be done
}

// ---------------------------------------------------------------- commands

NSafety_RevA::NCommandTurnLogicOn::NCommandTurnLogicOn(NSafety_RevA* safety)
    : NIoCommand(*safety, "COMMAND_TURN_LOGIC_ON", UID, "NSafety_RevA", "UNABLE_TO_LOGIC_ON",
                 "TIMEOUT_TURNING_LOGIC_ON"),
      mSafety(safety)
{
    // None of the four safety commands keeps this check, and none adds a power line test in a
    // CheckPrecondition of its own.
    DisablePowerLineCheck();
    Observe(mSafety->mCurrentState);
    Update();
}

void NSafety_RevA::NCommandTurnLogicOn::ExecuteCommand() { mSafety->mLink.Request(LOGIC_ONLY); }

void NSafety_RevA::NCommandTurnLogicOn::CheckIsDone()
{
    // Has to come first: the state starts out as "LOGIC_ONLY", so the comparison alone could pass
    // before the daemon has said anything.
    mSafety->mLink.CheckAnswered(mTexts, "LOGIC_NOT_ON");
    if (!mSafety->mLink.IsState(LOGIC_ONLY))
        Raise("LOGIC_NOT_ON");
}

NSafety_RevA::NCommandTurnAllOn::NCommandTurnAllOn(NSafety_RevA* safety)
    : NIoCommand(*safety, "COMMAND_TURN_ALL_ON", UID, "NSafety_RevA", "UNABLE_TO_SAFETY_ON",
                 "TIMEOUT_TURNING_SAFETY_ON"),
      mSafety(safety)
{
    DisablePowerLineCheck();
    Observe(mSafety->mCurrentState);
    Update();
}

void NSafety_RevA::NCommandTurnAllOn::ExecuteCommand() { mSafety->mLink.Request(ALL_ON); }

void NSafety_RevA::NCommandTurnAllOn::CheckIsDone()
{
    mSafety->mLink.CheckAnswered(mTexts, "SAFETY_NOT_ON");
    if (!mSafety->mLink.IsState(ALL_ON))
        Raise("SAFETY_NOT_ON");
}

// Sends the same request as NCommandTurnAllOn but overrides no CheckIsDone, so this class neither
// checks for an answer nor compares the state with "ALL_ON".
NSafety_RevA::NCommandRequestAllOn::NCommandRequestAllOn(NSafety_RevA* safety)
    : NIoCommand(*safety, "COMMAND_REQUEST_ALL_ON", UID, "NSafety_RevA", "UNABLE_TO_SAFETY_ON",
                 "TIMEOUT_TURNING_SAFETY_ON"),
      mSafety(safety)
{
    DisablePowerLineCheck();
    AllowRedo(true);
    Observe(mSafety->mCurrentState);
    Update();
}

void NSafety_RevA::NCommandRequestAllOn::ExecuteCommand() { mSafety->mLink.Request(ALL_ON); }

NSafety_RevA::NCommandReset::NCommandReset(NSafety_RevA* safety)
    : NIoCommand(*safety, "COMMAND_RESET", UID, "NSafety_RevA", "UNABLE_TO_RESET", "TIMEOUT_RESETTING"),
      mSafety(safety)
{
    DisablePowerLineCheck();
    Observe(mSafety->mCurrentState);
    Update();
}

void NSafety_RevA::NCommandReset::ExecuteCommand() { mSafety->mLink.Request("READY"); }

// "READY" is what is requested, "LOGIC_ONLY" is what proves it. As that is also the starting
// value, the answer test must stay ahead of the comparison; a state of "ALL_ON" raises
// SAFETY_NOT_READY.
void NSafety_RevA::NCommandReset::CheckIsDone()
{
    mSafety->mLink.CheckAnswered(mTexts, "SAFETY_NOT_READY");
    if (!mSafety->mLink.IsState(LOGIC_ONLY))
        Raise("SAFETY_NOT_READY");
}
