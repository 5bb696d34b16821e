/*
 * Supplies the operator door's texts and builds the part: its parameters get their starting
 * values, those that only display something are locked, and the status entries are registered. The
 * states "CurrentState" and "RequestedState" are shared with mLink, which observes the first and
 * writes requests to the second. The constructor's order matters, because the link is attached
 * before the states are initialised and the 24 V flag must be checked before it is used.
 */
#include "machine/io/door/NOperatorDoor.h"

#include "nutils/text/NWException.h"

// Code refers to these texts by key string, so renaming a key here means changing each lookup of
// it. Texts that end in a colon read as headings for a reason placed below them, the way
// NIoPartLink::CheckAnswered adds a child exception.
void NOperatorDoor_Language::DefineText()
{
    SetText("TITLE", "Operator Door");
    SetText("REVISION", "Rev.");
    SetText("COMMAND_OPEN", "Open");
    SetText("COMMAND_CLOSE", "Close");
    SetText("COMMAND_INIT", "Init");
    SetText("COMMAND_RESET", "Reset");
    SetText("CURRENT_STATE", "Current State");
    SetText("REQUESTED_STATE", "Requested State");
    SetText("OPEN_SENSOR", "Door open sensor");
    SetText("CLOSE_SENSOR", "Door close sensor");
    SetText("LID_OPEN_SENSOR", "Lid open sensor");
    SetText("SAFETY_SWITCH", "Safety switches");
    SetText("SAFETY_SWITCH_TYPE", "Safety switches type");
    SetText("CAN_OPERATE", "Machine can operate");
    SetText("ERR_UNABLE_TO_OPEN_DOOR", "Unable to open the operator door.");
    SetText("ERR_UNABLE_TO_CLOSE_DOOR", "Unable to close the operator door.");
    SetText("ERR_UNABLE_TO_INIT_DOOR", "Unable to initialize the operator door.");
    SetText("ERR_UNABLE_TO_READ_OPEN_DOOR_SENSOR", "Unable to read operator door open switch status.");
    SetText("ERR_UNABLE_TO_READ_CLOSE_DOOR_SENSOR", "Unable to read operator door closed switch status.");
    SetText("ERR_UNABLE_TO_READ_SAFETY_SENSOR", "Unable to read safety switch status.");
    SetText("ERR_TIMEOUT_OPENING_DOOR", "Timeout opening operator door.");
    SetText("ERR_TIMEOUT_CLOSING_DOOR", "Timeout closing operator door.");
    SetText("ERR_TIMEOUT_INIT_DOOR", "Timeout initializing operator door.");
    SetText("ERR_DOOR_NOT_CLOSED", "The operator door is not closed because of:");
    SetText("ERR_DOOR_NOT_OPEN", "The operator door is not open because of:");
    SetText("ERR_DOOR_NOT_INIT", "The operator door need to be resetted.");
    SetText("ERR_DOOR_ALREADY_OPEN", "The operator door is already opened.");
    SetText("ERR_DOOR_ALREADY_CLOSED", "The operator door is already closed.");
    SetText("ERR_DOOR_SAFETY_SWITCH_ON", "Safety switch already on.");
    SetText("ERR_DOOR_SAFETY_SWITCH", "Issue with Safety switches.");
    SetText("ERR_SYS_NOT_SAFE", "The sytem is not safe because of:");
    SetText("ERR_BASE_INIT_FAILED",
            "The operator door was not able to complete its minimal initialization because:");
    SetText("ERR_FULL_INIT_FAILED", "The operator door was not able to complete its full initialization because:");
    SetText("ERR_DOOR_OPEN_LOCKED", "Operator door locked. Please turn off spindle first.");
    SetText("24V", "24v Status");
    // Keys of the reset.
    SetText("ERR_DOOR_NOT_RESET", "The operator door logic is not reset.");
    SetText("ERR_NOT_RESET", "The operator door logic is not reset.");
    SetText("ERR_UNABLE_TO_RESET_DOOR", "Unable to reset the operator door.");
    SetText("ERR_TIMEOUT_RESETING_DOOR", "Timeout resetting the operator door.");
}

// GetStringID works only once the NWLanguage base exists, and mLink reads mCurrentState as it is
// built. Bases and members are initialised in the order the class declares them, not the order
// written here, so NWLanguage must be declared before NPart and both states before mLink.
NOperatorDoor::NOperatorDoor(const std::string& revision, NUtils::NUIBoolParam* power24v, NLensClamp* clamp)
    : NWLanguage(NOperatorDoor_Language().GetClassID()),
      NPart(UID, GetStringID("TITLE"), revision, true),
      DataGroup("operatorDoor"),
      m24vOk(power24v),
      mLensClamp(clamp),
      mLink(mCurrentState, mRequestedState)
{
    // Checked before the loop and the status list below use the pointer. A throw here skips the
    // door's destructor, but the members already built are destroyed, so mLink still removes
    // itself from mCurrentState.
    if (!m24vOk)
        throw NUtils::NWException("The operator door needs the safety circuit's 24 V flag.");
    mRevision.SetEnabled(false);
    // The arguments are the starting value, the lower and upper limit and the name: the delay
    // below starts at 1000 within 0 to 5000. A new starting value has to lie inside its limits.
    mOpenSpeedPercent.Init(100.0, 0.0, 100.0, "OpenSpeedPercent");
    mOpenOffDelayMs.Init(1000, 0, 5000, "OpenOffDelayMs");
    mCloseSpeedPercent.Init(100.0, 0.0, 100.0, "CloseSpeedPercent");
    mCloseOffDelayMs.Init(1000, 0, 5000, "CloseOffDelayMs");
    // mLink already observes this parameter and copied the value it held before this call.
    // NIoPartLink::StartUnanswered takes the initial state over as the part's own, so it belongs
    // after this line.
    mCurrentState.Init("OFF", "CurrentState");
    mRequestedState.Init("OFF", "RequestedState");
    mSensorOpen.Init(false, "SensorOpen");
    mSensorClose.Init(false, "SensorClose");
    mSensorLidOpen.Init(false, "SensorLidOpen");
    mSensorSafetySwitch.Init(false, "SensorSafetySwitch");
    mDoorOpenLock.Init(false, "DoorOpenLock");
    mDoorOpening.Init(true, "DoorOpening");
    mDoorOpenFinished.Init(false, "DoorOpenFinished");
    mOpenTimeout.Init(5000, 0, 10000, "OpenTimeout");
    mCloseTimeout.Init(5000, 0, 10000, "CloseTimeout");
    // Speeds, delays and timeouts are left out and stay enabled. m24vOk is passed in from outside,
    // so disabling it here holds for everyone who uses the same parameter.
    for (NUtils::NUIParam* locked : std::initializer_list<NUtils::NUIParam*>{
             &mCurrentState, &mRequestedState, &mSensorOpen, &mSensorClose, &mSensorLidOpen, &mSensorSafetySwitch,
             &mRevision, m24vOk})
        locked->SetEnabled(false);

    // Each status keeps no copy from this side: it is given the address of a member, or the
    // outside 24 V flag, and so must not be used once that parameter is gone. The objects are
    // handed to AddStatus and not deleted in this code.
    AddStatus(new NPartStatus(GetStringID("REVISION"), &mRevision));
    AddStatus(new NPartStatus(GetStringID("OPEN_SENSOR"), &mSensorOpen));
    AddStatus(new NPartStatus(GetStringID("CLOSE_SENSOR"), &mSensorClose));
    AddStatus(new NPartStatus(GetStringID("SAFETY_SWITCH"), &mSensorSafetySwitch));
    AddStatus(new NPartStatus(GetStringID("CURRENT_STATE"), &mCurrentState));
    AddStatus(new NPartStatus(GetStringID("REQUESTED_STATE"), &mRequestedState));
    AddStatus(new NPartStatus(GetStringID("24V"), m24vOk));
}

// Members are destroyed in reverse order of declaration, so mLink goes while mCurrentState, from
// which it must remove its observer, still exists.
NOperatorDoor::~NOperatorDoor() = default;
