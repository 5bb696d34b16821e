/*
 * Supplies the texts and the common set-up of the safety part. The constructor loads the texts,
 * gives the inputs and both state strings their starting values and lists them as status entries.
 * It creates no commands and connects no daemon values; a derived revision does that and raises
 * its errors by the keys defined here.
 */
#include "machine/io/safety/NSafety.h"

void NSafety_Language::DefineText()
{
    SetText("TITLE", "Safety");
    SetText("REVISION", "Rev.");
    SetText("POWER_24V", "24V");
    SetText("E_STOP", "E-Stop");
    SetText("SOFTWARE_SWITCH", "Software Switch");
    SetText("DOOR_SWITCH", "Door Switch");
    SetText("CURRENT_STATE", "Current State");
    SetText("REQUESTED_STATE", "Requested State");
    SetText("LOGIC_ONLY", "Logic only");
    // The line break in this caption and in COMMAND_TURN_ALL_ON splits the text over two lines.
    SetText("COMMAND_TURN_LOGIC_ON", "Logic\nOnly");
    SetText("LOGIC_NOT_ON", "Logic not on.");
    SetText("TIMEOUT_TURNING_LOGIC_ON", "Timeout turning logic on.");
    SetText("UNABLE_TO_TURN_LOGIC_ON", "Unable to turn logic on.");
    SetText("LOGIC_NOT_OFF", "Logic not off.");
    SetText("TIMEOUT_TURNING_LOGIC_OFF", "Timeout turning logic off.");
    SetText("UNABLE_TO_TURN_LOGIC_OFF", "Unable to turn logic off.");
    SetText("COMMAND_RESET", "Reset");
    SetText("ALL_ON", "All on");
    SetText("COMMAND_TURN_ALL_ON", "All\nOn");
    SetText("ALL_NOT_ON", "All not on.");
    SetText("TIMEOUT_TURNING_ALL_ON", "Timeout turning all on.");
    SetText("UNABLE_TO_TURN_ALL_ON", "Unable to turn all on.");
    SetText("ALL_NOT_OFF", "All not off.");
    SetText("TIMEOUT_TURNING_ALL_OFF", "Timeout turning all off.");
    SetText("UNABLE_TO_TURN_ALL_OFF", "Unable to turn all off.");
    SetText("COMMAND_REQUEST_ALL_ON", "Request All On");
    // Keys the commands raise besides those above.
    SetText("SAFETY_NOT_ON", "All not on.");
    // The keys have to match the strings given to the command constructors and to Raise letter for
    // letter. Several keys therefore carry the same wording, as this one and UNABLE_TO_TURN_ALL_ON
    // do.
    SetText("UNABLE_TO_SAFETY_ON", "Unable to turn all on.");
    SetText("TIMEOUT_TURNING_SAFETY_ON", "Timeout turning all on.");
    SetText("UNABLE_TO_LOGIC_ON", "Unable to turn logic on.");
    SetText("SAFETY_NOT_READY", "The safety logic is not reset.");
    SetText("ERR_NOT_RESET", "The safety logic is not reset.");
    SetText("UNABLE_TO_RESET", "Unable to reset the safety logic.");
    SetText("TIMEOUT_RESETTING", "Timeout resetting the safety logic.");
}

// The order of construction matters. NWLanguage is the first base, so GetStringID can already
// supply the title for NPart, and mLink is declared after the two state strings, so both exist
// when it receives them.
NSafety::NSafety(const std::string& revision)
    : NWLanguage(NSafety_Language().GetClassID()),
      NPart(UID, GetStringID("TITLE"), revision, true),
      DataGroup("safety"),
      mLink(mCurrentState, mRequestedState)
{
    mRevision.SetEnabled(false);
    // The list holds pointers, so the loop initialises the members themselves and not copies.
    for (auto [flag, name] : {std::pair{&mSoftwareSwitch, "SoftwareSwitch"}, std::pair{&mEStop, "EStop"},
                              std::pair{&mDoorSwitch, "DoorSwitch"}, std::pair{&m24vOk, "24vOk"}}) {
        flag->Init(false, name);
        flag->SetEnabled(false);
    }
    // "LOGIC_ONLY" is only a starting value, not a reading. Until the daemon reports, the state
    // looks the same as a circuit that has really reached logic only.
    mCurrentState.Init(LOGIC_ONLY, "CurrentState");
    mCurrentState.SetEnabled(false);
    mRequestedState.Init(LOGIC_ONLY, "RequestedState");
    mRequestedState.SetEnabled(false);

    AddStatus(new NPartStatus(GetStringID("REVISION"), &mRevision));
    AddStatus(new NPartStatus(GetStringID("SOFTWARE_SWITCH"), &mSoftwareSwitch));
    AddStatus(new NPartStatus(GetStringID("E_STOP"), &mEStop));
    AddStatus(new NPartStatus(GetStringID("DOOR_SWITCH"), &mDoorSwitch));
    AddStatus(new NPartStatus(GetStringID("POWER_24V"), &m24vOk));
    AddStatus(new NPartStatus(GetStringID("CURRENT_STATE"), &mCurrentState));
    AddStatus(new NPartStatus(GetStringID("REQUESTED_STATE"), &mRequestedState));
}

NSafety::~NSafety() = default;
