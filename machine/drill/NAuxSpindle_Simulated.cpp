/*
 * Plays the drill without hardware: a command writes its requested state at once and leaves the
 * resulting state to the simulator, which writes it after a delay. The base's statuses follow
 * those states, and CheckIsDone reads them with no check for an answer, since no daemon takes
 * part. Combined mode moves the single mCurrentState, while separate mode moves slide state, motor
 * state and slide sensors one by one. The scheduled writes point at parameters of this object, so
 * the destructor has to cancel them.
 */
#include "machine/drill/NAuxSpindle_Simulated.h"

#include "machine/part/NSimulator.h"

#include <cstdio>

namespace {
constexpr const char* kAuxSimulatedParent = "NAuxSpindle_Simulated";
}

NAuxSpindle_Simulated* NAuxSpindle_Simulated::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                               NSimulator* simulator, NMotionSystem* motionSystem,
                                                               NTechnosoftGroup* group, bool separate)
{
    std::printf("NAuxSpindle_Simulated::CreateIfRevMatch %d %s\n", simulation ? 1 : 0, revision.c_str());
    // NPart decides from the flag and the revision together whether this drill applies; null tells
    // the caller that it does not.
    if (NPart::IsSimulationRev(simulation, revision))
        return new NAuxSpindle_Simulated(simulator, motionSystem, group, separate);
    return nullptr;
}

// The simulator is only borrowed: the part keeps the pointer and never deletes it, so it must
// outlive the part, whose destructor still calls it.
NAuxSpindle_Simulated::NAuxSpindle_Simulated(NSimulator* simulator, NMotionSystem* motionSystem,
                                             NTechnosoftGroup* group, bool separate)
    : NAuxSpindle("Simulated", motionSystem, group, separate), mSimulator(simulator)
{
    std::printf("NAuxSpindle_Simulated\n");
    mCommandTurnOn = new NCommandTurnOn(this);
    mCommandTurnOff = new NCommandTurnOff(this);
    mCommandEngage = new NCommandEngage(this);
    mCommandPark = new NCommandPark(this);
    mCommandReset = new NCommandReset(this);
    mCommandJogP = new NCommandJogP(this);
    mCommandJogN = new NCommandJogN(this);
    // Turning off is the one command marked to run when stopping, and it must exist before it can
    // be marked.
    mCommandTurnOff->ExecuteWhenStopping();
    AddCommand(mCommandTurnOn, separate);
    AddCommand(mCommandTurnOff, separate);
    AddCommand(mCommandEngage, true);
    AddCommand(mCommandPark, true);
    AddCommand(mCommandReset, true);
    AddCommand(mCommandJogN, separate);
    AddCommand(mCommandJogP, separate);
    LoadSetup();
}

// Runs before the base's parameters are destroyed, so their addresses are still valid for the
// cancel calls. The list holds exactly the parameters that commands here schedule; one newly
// passed to ScheduleState or ScheduleFlag must be added to it. Requested states are written
// directly and need no entry.
NAuxSpindle_Simulated::~NAuxSpindle_Simulated()
{
    // No state write may land on a parameter that is gone.
    if (mSimulator)
        for (const NUtils::NParam* param :
             std::initializer_list<const NUtils::NParam*>{&mCurrentState, &mPositionCurrentState, &mSpindleCurrentState,
                                                          &mIsEngaged, &mIsRetracted})
            mSimulator->CancelTarget(param);
}

void NAuxSpindle_Simulated::ScheduleState(NUtils::NStringParam& param, const std::string& value)
{
    // Without a simulator nothing is scheduled: the request is still written, but the state stays
    // as it was, and a command waiting for a change does not reach its goal.
    if (mSimulator)
        mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(&param, value, STATE_DELAY_MS, ""));
}

void NAuxSpindle_Simulated::ScheduleFlag(NUtils::NBoolParam& param, bool value)
{
    // Same delay and same null rule as for the states. The parameter's address is held until the
    // write lands.
    if (mSimulator)
        mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(&param, value, STATE_DELAY_MS, ""));
}

// Request and state are separate arguments because they can differ: a combined reset requests
// "READY" but leads to "OFF".
void NAuxSpindle_Simulated::Simulate(NUtils::NStringParam& requested, const std::string& request,
                                     NUtils::NStringParam& current, const std::string& state)
{
    requested.SetValue(request);
    ScheduleState(current, state);
}

// ---------------------------------------------------------------- commands

NAuxSpindle_Simulated::NCommand::NCommand(NAuxSpindle_Simulated* part, const char* nameKey, const char* doError,
                                          const char* timeoutError)
    : NAuxSpindleCommand(*part, nameKey, kAuxSimulatedParent, doError, timeoutError), mPart(part)
{
}

NAuxSpindle_Simulated::NCommandEngage::NCommandEngage(NAuxSpindle_Simulated* part)
    : NCommand(part, "COMMAND_ENGAGE_AUX_SPINDLE", "ERR_UNABLE_TO_ENGAGE_AUX_SPINDLE", "TIMEOUT_TO_ENGAGE_AUX_SPINDLE")
{
    Observe(part->mCurrentState);
    // The check reads this flag alone, in both modes, so no slide state needs observing.
    Observe(part->mIsEngaged);
    Update();
}

void NAuxSpindle_Simulated::NCommandEngage::ExecuteCommand()
{
    NAuxSpindle_Simulated& p = *mPart;
    if (!p.IsSeparate()) {
        // No sensor is scheduled here; mIsEngaged has to follow from mCurrentState through the
        // base.
        p.Simulate(p.mRequestedState, "EXTENDED", p.mCurrentState, "EXTENDED");
        return;
    }
    // The slide leaves its retracted sensor and reaches the extended one;
    // the sensor the command waits for comes last.
    p.mPositionRequestedState.SetValue("EXTENDED");
    // All three writes carry the same 200 ms delay, so only the order of these calls sets them
    // apart. Were mIsEngaged first, Engage could count as done while the slide state still showed
    // the old position.
    p.ScheduleFlag(p.mIsRetracted, false);
    p.ScheduleState(p.mPositionCurrentState, "EXTENDED");
    p.ScheduleFlag(p.mIsEngaged, true);
}

void NAuxSpindle_Simulated::NCommandEngage::CheckIsDone()
{
    if (!mPart->mIsEngaged.GetValue())
        Raise("ERR_NOT_ON");
}

NAuxSpindle_Simulated::NCommandPark::NCommandPark(NAuxSpindle_Simulated* part)
    : NCommand(part, "COMMAND_PARK_AUX_SPINDLE", "ERR_UNABLE_TO_PARK_AUX_SPINDLE", "TIMEOUT_TO_PARK_AUX_SPINDLE")
{
    Observe(part->mCurrentState);
    Observe(part->mIsEngaged);
    Observe(part->mIsRetracted);
    Update();
}

void NAuxSpindle_Simulated::NCommandPark::ExecuteCommand()
{
    NAuxSpindle_Simulated& p = *mPart;
    if (!p.IsSeparate()) {
        p.Simulate(p.mRequestedState, "RETRACTED", p.mCurrentState, "RETRACTED");
        return;
    }
    p.mPositionRequestedState.SetValue("RETRACTED");
    // The engaged flag is cleared before the retracted one is set, so the slide is not shown at
    // both ends at once. The flag that Park waits for comes last, as in Engage.
    p.ScheduleFlag(p.mIsEngaged, false);
    p.ScheduleState(p.mPositionCurrentState, "RETRACTED");
    p.ScheduleFlag(p.mIsRetracted, true);
}

void NAuxSpindle_Simulated::NCommandPark::CheckIsDone()
{
    // In separate mode the slide's retracted sensor tells, as on the machine.
    const bool parked = mPart->IsSeparate() ? mPart->mIsRetracted.GetValue() : !mPart->mIsEngaged.GetValue();
    // Between the two sensor writes both flags are false. Not being engaged is therefore not
    // enough in separate mode, while combined mode, which schedules no sensors, has only that flag
    // to go by.
    if (!parked)
        Raise("ERR_NOT_OFF");
}

NAuxSpindle_Simulated::NCommandTurnOff::NCommandTurnOff(NAuxSpindle_Simulated* part)
    : NCommand(part, "COMMAND_TURN_AUX_SPINDLE_OFF", "ERR_UNABLE_TO_TURN_AUX_SPINDLE_OFF",
               "TIMEOUT_TO_TURN_AUX_SPINDLE_OFF")
{
    Observe(part->mCurrentState);
    Observe(part->mIsOn);
    Update();
}

// Separate mode stops the motor and leaves the slide alone; combined mode retracts, exactly as
// Park does.
void NAuxSpindle_Simulated::NCommandTurnOff::ExecuteCommand()
{
    NAuxSpindle_Simulated& p = *mPart;
    if (p.IsSeparate())
        p.Simulate(p.mSpindleRequestedState, "OFF", p.mSpindleCurrentState, "OFF");
    else
        p.Simulate(p.mRequestedState, "RETRACTED", p.mCurrentState, "RETRACTED");
}

void NAuxSpindle_Simulated::NCommandTurnOff::CheckIsDone()
{
    // No command here writes mIsOn. It follows the state scheduled above, so the check passes only
    // after the base has taken that state over.
    if (mPart->mIsOn.GetValue())
        Raise("ERR_NOT_OFF");
}

NAuxSpindle_Simulated::NCommandTurnOn::NCommandTurnOn(NAuxSpindle_Simulated* part)
    : NCommand(part, "COMMAND_TURN_AUX_SPINDLE_ON", "ERR_UNABLE_TO_TURN_AUX_SPINDLE_ON",
               "TIMEOUT_TO_TURN_AUX_SPINDLE_ON")
{
    Observe(part->mCurrentState);
    Observe(part->mIsOn);
    Update();
}

// Combined mode has one state for slide and motor, so "EXTENDED" has to bring about both mIsOn
// here and mIsEngaged for Engage.
void NAuxSpindle_Simulated::NCommandTurnOn::ExecuteCommand()
{
    NAuxSpindle_Simulated& p = *mPart;
    if (p.IsSeparate())
        p.Simulate(p.mSpindleRequestedState, "ON", p.mSpindleCurrentState, "ON");
    else
        p.Simulate(p.mRequestedState, "EXTENDED", p.mCurrentState, "EXTENDED");
}

void NAuxSpindle_Simulated::NCommandTurnOn::CheckIsDone()
{
    // Right after the request mIsOn still shows the old status, so from standstill the command
    // stays open for about 200 ms.
    if (!mPart->mIsOn.GetValue())
        Raise("ERR_NOT_ON");
}

NAuxSpindle_Simulated::NCommandReset::NCommandReset(NAuxSpindle_Simulated* part)
    : NCommand(part, "COMMAND_RESET", "ERR_UNABLE_TO_RESET", "TIMEOUT_TO_RESET")
{
    Observe(part->mCurrentState);
    Observe(part->mIsEngaged);
    // The requested states are observed because a later Engage or TurnOn changes them and so ends
    // the reset condition.
    Observe(part->mPositionRequestedState);
    Observe(part->mSpindleRequestedState);
    Observe(part->mSpindleCurrentState);
    Update();
}

void NAuxSpindle_Simulated::NCommandReset::ExecuteCommand()
{
    NAuxSpindle_Simulated& p = *mPart;
    if (!p.IsSeparate()) {
        // The state goes straight to "OFF" and "READY" is never shown as a state, which is why the
        // combined check below looks for "OFF" alone.
        p.Simulate(p.mRequestedState, "READY", p.mCurrentState, "OFF");
        return;
    }
    p.mPositionRequestedState.SetValue("OFF");
    p.ScheduleState(p.mPositionCurrentState, "OFF");
    // The motor's state is scheduled after the slide's, and it is the one the check waits for. The
    // sensors are not touched: a reset moves no slide.
    p.Simulate(p.mSpindleRequestedState, "OFF", p.mSpindleCurrentState, "OFF");
}

void NAuxSpindle_Simulated::NCommandReset::CheckIsDone()
{
    NAuxSpindle_Simulated& p = *mPart;
    // Reset is reached when the drill stands off.
    const bool reset = p.IsSeparate() ? p.mPositionRequestedState.GetValue() == "OFF" &&
                                            p.mSpindleRequestedState.GetValue() == "OFF" &&
                                            p.mSpindleCurrentState.GetValue() == "OFF"
                                      : p.mCurrentState.GetValue() == "OFF";
    if (!reset)
        Raise("ERR_NOT_RESET");
}

NAuxSpindle_Simulated::NCommandJogP::NCommandJogP(NAuxSpindle_Simulated* part)
    : NCommand(part, "COMMAND_TURN_AUX_SPINDLE_JOGP", "ERR_UNABLE_TO_TURN_AUX_SPINDLE_ON",
               "TIMEOUT_TO_TURN_AUX_SPINDLE_ON")
{
    Observe(part->mCurrentState);
    Update();
}

void NAuxSpindle_Simulated::NCommandJogP::ExecuteCommand()
{
    // The command counts as done at once, but the state still turns to "JOG_P" 200 ms later and
    // stays so until another command's write replaces it.
    mPart->Simulate(mPart->mRequestedState, "JOG_P", mPart->mCurrentState, "JOG_P");
}

NAuxSpindle_Simulated::NCommandJogN::NCommandJogN(NAuxSpindle_Simulated* part)
    : NCommand(part, "COMMAND_TURN_AUX_SPINDLE_JOGN", "ERR_UNABLE_TO_TURN_AUX_SPINDLE_ON",
               "TIMEOUT_TO_TURN_AUX_SPINDLE_ON")
{
    Observe(part->mCurrentState);
    Update();
}

// Uses the combined request and state in either mode, as JogP does; the motor's own states are not
// touched.
void NAuxSpindle_Simulated::NCommandJogN::ExecuteCommand()
{
    mPart->Simulate(mPart->mRequestedState, "JOG_N", mPart->mCurrentState, "JOG_N");
}
