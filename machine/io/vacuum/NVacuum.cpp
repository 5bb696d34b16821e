/*
 * Provides what the hardware and the simulated vacuum share: the texts, the on flag, the two state
 * parameters and the link over them. The commands stay null here; the constructors of the derived
 * classes create them.
 */
#include "machine/io/vacuum/NVacuum.h"

void NVacuum_Language::DefineText()
{
    // Commands name these keys as plain strings, so a key renamed here must be renamed there too.
    SetText("TITLE", "Vacuum");
    SetText("REVISION", "Rev.");
    SetText("CURRENT_STATE", "Current State");
    SetText("REQUESTED_STATE", "Requested State");
    SetText("COMMAND_RESET", "Reset");
    SetText("TIMEOUT_RESET", "Timeout Resetting");
    SetText("VACUUM_ON", "Vacuum on");
    SetText("COMMAND_TURN_VACUUM_ON", "Vacuum\nOn");
    SetText("COMMAND_TURN_VACUUM_OFF", "Vacuum\nOff");
    SetText("VACUUM_NOT_ON", "Vacuum not on.");
    SetText("TIMEOUT_TURNING_VACUUM_ON", "Timeout turning vacuum on.");
    SetText("UNABLE_TO_TURN_VACUUM_ON", "Unable to turn vacuum on.");
    SetText("VACUUM_NOT_OFF", "Vacuum not off.");
    SetText("TIMEOUT_TURNING_VACUUM_OFF", "Timeout turning vacuum off.");
    SetText("UNABLE_TO_TURN_VACUUM_OFF", "Unable to turn vacuum off.");
    // Keys of the reset.
    SetText("POWER_SUPPLY_NOT_READY", "The vacuum logic is not reset.");
    // The simulated reset raises this key, the hardware reset "POWER_SUPPLY_NOT_READY"; both show
    // the same sentence.
    SetText("ERR_NOT_RESET", "The vacuum logic is not reset.");
    SetText("UNABLE_TO_RESET", "Unable to reset the vacuum logic.");
    SetText("TIMEOUT_RESETTING_POWER_SUPPLY", "Timeout resetting the vacuum logic.");
}

// mLink refers to the two state parameters, which are declared before it and so are already
// constructed.
NVacuum::NVacuum(const std::string& revision)
    : NWLanguage(NVacuum_Language().GetClassID()),
      NPart(UID, GetStringID("TITLE"), revision, true),
      DataGroup("vacuum"),
      mLink(mCurrentState, mRequestedState)
{
    mRevision.SetEnabled(false);
    // Flag and states start out in agreement: not on, and "OFF" in both.
    mIsOn.Init(false, "VacuumOn");
    mIsOn.SetEnabled(false);
    mCurrentState.Init("OFF", "CurrentState");
    mCurrentState.SetEnabled(false);
    mRequestedState.Init("OFF", "RequestedState");
    mRequestedState.SetEnabled(false);
    AddStatus(new NPartStatus(GetStringID("REVISION"), &mRevision));
    AddStatus(new NPartStatus(GetStringID("VACUUM_ON"), &mIsOn));
    AddStatus(new NPartStatus(GetStringID("CURRENT_STATE"), &mCurrentState));
    AddStatus(new NPartStatus(GetStringID("REQUESTED_STATE"), &mRequestedState));
}

NVacuum::~NVacuum() = default;
