/*
 * Plays the vacuum without a daemon. Turning on or off writes the request and sets mIsOn in the
 * same call, so these two commands need no simulator. The reset instead waits for a state that the
 * simulator writes later, and its done test reads the state, not the flag.
 */
#include "machine/io/vacuum/NVacuum_Simulated.h"

#include "machine/part/NSimulator.h"

NVacuum_Simulated* NVacuum_Simulated::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                       NSimulator* simulator)
{
    if (NPart::IsSimulationRev(simulation, revision))
        return new NVacuum_Simulated(simulator);
    return nullptr;
}

NVacuum_Simulated::NVacuum_Simulated(NSimulator* simulator) : NVacuum("Simulated"), mSimulator(simulator)
{
    mCommandTurnOn = new NCommandTurnVacuumOn(this);
    AddCommand(mCommandTurnOn, true);
    mCommandTurnOff = new NCommandTurnVacuumOff(this);
    AddCommand(mCommandTurnOff, true);
    mCommandReset = new NCommandReset(this);
    AddCommand(mCommandReset, true);
    // As with the hardware vacuum, turning off is the command that also runs when stopping.
    mCommandTurnOff->ExecuteWhenStopping();
}

// A reset may still have a write to mCurrentState pending. It is cancelled while that base class
// member still exists.
NVacuum_Simulated::~NVacuum_Simulated()
{
    if (mSimulator)
        mSimulator->CancelTarget(&mCurrentState);
}

NVacuum_Simulated::NCommandTurnVacuumOn::NCommandTurnVacuumOn(NVacuum_Simulated* vacuum)
    : NIoCommand(*vacuum, "COMMAND_TURN_VACUUM_ON", UID, "NVacuum_Simulated", "UNABLE_TO_TURN_VACUUM_ON",
                 "TIMEOUT_TURNING_VACUUM_ON"),
      mVacuum(vacuum)
{
    DisablePowerLineCheck();
    // The done test depends on the flag alone, so the flag is all this command observes.
    Observe(mVacuum->mIsOn);
    Update();
}

void NVacuum_Simulated::NCommandTurnVacuumOn::ExecuteCommand()
{
    mVacuum->mLink.Request("ON");
    mVacuum->mIsOn.SetValue(true, false, nullptr, true, true);
}

void NVacuum_Simulated::NCommandTurnVacuumOn::CheckIsDone()
{
    if (!mVacuum->mIsOn.GetValue())
        Raise("VACUUM_NOT_ON");
}

NVacuum_Simulated::NCommandTurnVacuumOff::NCommandTurnVacuumOff(NVacuum_Simulated* vacuum)
    : NIoCommand(*vacuum, "COMMAND_TURN_VACUUM_OFF", UID, "NVacuum_Simulated", "UNABLE_TO_TURN_VACUUM_OFF",
                 "TIMEOUT_TURNING_VACUUM_OFF"),
      mVacuum(vacuum)
{
    DisablePowerLineCheck();
    Observe(mVacuum->mIsOn);
    Update();
}

// The flag is already false when this returns, so the done test that follows passes unless
// something turns the vacuum on again.
void NVacuum_Simulated::NCommandTurnVacuumOff::ExecuteCommand()
{
    mVacuum->mLink.Request("OFF");
    mVacuum->mIsOn.SetValue(false, false, nullptr, true, true);
}

void NVacuum_Simulated::NCommandTurnVacuumOff::CheckIsDone()
{
    if (mVacuum->mIsOn.GetValue())
        Raise("VACUUM_NOT_OFF");
}

NVacuum_Simulated::NCommandReset::NCommandReset(NVacuum_Simulated* vacuum)
    : NIoCommand(*vacuum, "COMMAND_RESET", UID, "NVacuum_Simulated", "UNABLE_TO_RESET",
                 "TIMEOUT_RESETTING_POWER_SUPPLY"),
      mVacuum(vacuum)
{
    DisablePowerLineCheck();
    Observe(mVacuum->mCurrentState);
    Update();
}

void NVacuum_Simulated::NCommandReset::ExecuteCommand()
{
    mVacuum->mLink.Request("READY");
    // The state becomes "OFF" after 200 ms, which leaves 800 ms of the command's time-out. With no
    // simulator nothing is scheduled, and the done test depends on the state already there.
    if (mVacuum->mSimulator)
        mVacuum->mSimulator->Schedule(
            new NSimulatorCommand_SET_VALUE(&mVacuum->mCurrentState, std::string("OFF"), 200, ""));
}

void NVacuum_Simulated::NCommandReset::CheckIsDone()
{
    if (!mVacuum->mLink.IsState("OFF"))
        Raise("ERR_NOT_RESET");
}
