/*
 * Plays the water system in memory. The on and off commands write mPumpOn directly, so their done
 * tests can pass as soon as ExecuteCommand returns, with no daemon answer to wait for. Reset is
 * the exception: it sends a request and has the simulator write the state that its done test
 * reads. The system commands reuse the water commands and share the prime timer and the solenoid
 * percentage with them.
 */
#include "machine/io/mister/NMister_Simulated.h"

#include "machine/part/NSimulator.h"

NMister_Simulated* NMister_Simulated::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                       NSimulator* simulator)
{
    // Which revisions count as simulated is decided by NPart alone; otherwise the caller gets
    // nullptr.
    if (NPart::IsSimulationRev(simulation, revision))
        return new NMister_Simulated(simulator);
    return nullptr;
}

NMister_Simulated::NMister_Simulated(NSimulator* simulator) : NMister("Simulated"), mSimulator(simulator)
{
    mCommandWaterOn = new NCommandWaterOn(this);
    mCommandWaterOff = new NCommandWaterOff(this);
    // As these two are not handed to AddCommand, the part keeps them alive through its own
    // pointers.
    mOwnedTurnOn = std::make_unique<NCommandTurnOn>(this);
    mCommandTurnOn = mOwnedTurnOn.get();
    mOwnedTurnOff = std::make_unique<NCommandTurnOff>(this);
    mCommandTurnOff = mOwnedTurnOff.get();
    mCommandReset = new NCommandReset(this);
    mCommandWaterOff->ExecuteWhenStopping();
    AddCommand(mCommandWaterOn, true);
    AddCommand(mCommandWaterOff, true);
    AddCommand(mCommandReset, true);
    LoadSetup();
}

NMister_Simulated::~NMister_Simulated()
{
    // A reset may have left a write to mCurrentState scheduled. It is withdrawn while that
    // parameter still exists, or the simulator would write into a destroyed object.
    if (mSimulator)
        mSimulator->CancelTarget(&mCurrentState);
}

NMister_Simulated::NCommandWaterOn::NCommandWaterOn(NMister_Simulated* mister)
    : NIoCommand(*mister, "COMMAND_TURN_WATER_ON", UID, "NMister_Simulated", "ERR_UNABLE_TO_TURN_WATER_ON",
                 "TIMEOUT_TO_TURN_WATER_ON"),
      mMister(mister)
{
    DisablePowerLineCheck();
    Observe(mMister->mPumpOn);
    Update();
}

void NMister_Simulated::NCommandWaterOn::CheckPrecondition() { mMister->CheckMainPowerLine(); }

void NMister_Simulated::NCommandWaterOn::ExecuteCommand()
{
    mMister->mPumpOn.SetValue(true, false, nullptr, true, true);
}

void NMister_Simulated::NCommandWaterOn::CheckIsDone()
{
    if (!mMister->mPumpOn.GetValue())
        Raise("WATER_NOT_ON");
}

NMister_Simulated::NCommandWaterOff::NCommandWaterOff(NMister_Simulated* mister)
    : NIoCommand(*mister, "COMMAND_TURN_WATER_OFF", UID, "NMister_Simulated", "ERR_UNABLE_TO_TURN_WATER_OFF",
                 "TIMEOUT_TO_TURN_WATER_OFF"),
      mMister(mister)
{
    Observe(mMister->mPumpOn);
    Update();
}

void NMister_Simulated::NCommandWaterOff::CheckPrecondition() { mMister->CheckMainPowerLine(); }

// The prime timer is reset here and not in NCommandTurnOff, so a plain water off counts as the end
// of a pump run too. The test has to precede the write: once the flag is false, the run that just
// ended can no longer be seen.
void NMister_Simulated::NCommandWaterOff::ExecuteCommand()
{
    if (mMister->mPumpOn.GetValue())
        mMister->ResetPrimeTimer();
    mMister->mPumpOn.SetValue(false, false, nullptr, true, true);
}

void NMister_Simulated::NCommandWaterOff::CheckIsDone()
{
    if (mMister->mPumpOn.GetValue())
        Raise("WATER_NOT_OFF");
}

NMister_Simulated::NCommandTurnOn::NCommandTurnOn(NMister_Simulated* mister)
    : NIoCommand(*mister, "COMMAND_TURN_SYS_ON", UID, "NMister_Simulated", "ERR_UNABLE_TO_TURN_SYS_ON",
                 "TIMEOUT_TO_TURN_SYS_ON"),
      mMister(mister)
{
    DisablePowerLineCheck();
    Observe(mMister->mPumpOn);
    Update();
}

void NMister_Simulated::NCommandTurnOn::CheckPrecondition() { mMister->mCommandWaterOn->CheckPrecondition(); }

// Priming opens the solenoid to a fixed 100 percent and leaves mPrimePercent unused. With a
// setting of 35 the value goes from 35 to 100, stays there for the prime duration and returns to
// 35 before the water goes off and on again.
void NMister_Simulated::NCommandTurnOn::ExecuteCommand()
{
    NMister_Simulated& m = *mMister;
    const double solenoid = m.mSolenoidPercent.GetValue();
    if (m.IsPumpPrimeNeeded()) {
        m.mSolenoidPercent.SetValue(100.0, false, nullptr, true, true);
        m.mCommandWaterOn->ExecuteCommand();
        m.DelayForPriming();
        // Has to follow the delay, which waits only while the pump still needs priming.
        m.ResetPrimeTimer();
        m.mSolenoidPercent.SetValue(solenoid, false, nullptr, true, true);
        m.mCommandWaterOff->ExecuteCommand();
    }
    m.mCommandWaterOn->ExecuteCommand();
}

void NMister_Simulated::NCommandTurnOn::CheckIsDone() { mMister->mCommandWaterOn->CheckIsDone(); }

NMister_Simulated::NCommandTurnOff::NCommandTurnOff(NMister_Simulated* mister)
    : NIoCommand(*mister, "COMMAND_TURN_SYS_OFF", UID, "NMister_Simulated", "ERR_UNABLE_TO_TURN_SYS_OFF",
                 "TIMEOUT_TO_TURN_SYS_OFF"),
      mMister(mister)
{
    Observe(mMister->mPumpOn);
    Update();
}

void NMister_Simulated::NCommandTurnOff::CheckPrecondition() { mMister->mCommandWaterOff->CheckPrecondition(); }

// Needs no timer handling of its own, since the water off command does it.
void NMister_Simulated::NCommandTurnOff::ExecuteCommand() { mMister->mCommandWaterOff->ExecuteCommand(); }

void NMister_Simulated::NCommandTurnOff::CheckIsDone() { mMister->mCommandWaterOff->CheckIsDone(); }

NMister_Simulated::NCommandReset::NCommandReset(NMister_Simulated* mister)
    : NIoCommand(*mister, "COMMAND_RESET", UID, "NMister_Simulated", "ERR_UNABLE_TO_RESET", "TIMEOUT_TO_RESET"),
      mMister(mister)
{
    DisablePowerLineCheck();
    // Reset does not touch the pump flag; it is the state written by the simulator that can
    // complete it.
    Observe(mMister->mCurrentState);
    Update();
}

void NMister_Simulated::NCommandReset::ExecuteCommand()
{
    mMister->mLink.Request("READY");
    // No daemon answers here, so the simulator is asked to write the "OFF" that CheckIsDone looks
    // for. With a null simulator this method schedules no answer.
    if (mMister->mSimulator)
        mMister->mSimulator->Schedule(
            new NSimulatorCommand_SET_VALUE(&mMister->mCurrentState, std::string("OFF"), 200, ""));
}

void NMister_Simulated::NCommandReset::CheckIsDone()
{
    if (!mMister->mLink.IsState("OFF"))
        Raise("ERR_NOT_RESET");
}
