/*
 * Plays the operator door through timed changes of its sensor flags instead of hardware signals.
 * An open or close command hands the simulator three delayed flag changes, and its done check
 * reads the flags until they show the finished position. Each of the two moves carries an ID, by
 * which a stop drops the changes still to come. Reset works through the link instead and lets the
 * simulator supply the answering state.
 */
#include "machine/io/door/NOperatorDoor_Simulated.h"

#include "machine/io/clamp/NLensClamp.h"
#include "machine/part/NSimulator.h"
#include "nutils/text/NWException.h"

namespace {
constexpr const char* DOOR_OPEN_ID = "OPEN_OPERATOR_DOOR";
constexpr const char* DOOR_CLOSE_ID = "CLOSE_OPERATOR_DOOR";
} // namespace

NOperatorDoor_Simulated* NOperatorDoor_Simulated::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                                   NUtils::NUIBoolParam* power24v,
                                                                   NLensClamp* clamp, NSimulator* simulator)
{
    if (NPart::IsSimulationRev(simulation, revision))
        return new NOperatorDoor_Simulated(power24v, clamp, simulator);
    return nullptr;
}

NOperatorDoor_Simulated::NOperatorDoor_Simulated(NUtils::NUIBoolParam* power24v, NLensClamp* clamp,
                                                 NSimulator* simulator)
    : NOperatorDoor("Simulated", power24v, clamp), mSimulator(simulator)
{
    // Set before the commands are built: their constructors end with Update(), which then already
    // finds the door open.
    mSensorOpen.SetValue(true, false, nullptr, true, true);
    mCommandOpen = new NCommandOpen(this);
    AddCommand(mCommandOpen, true);
    mCommandClose = new NCommandClose(this);
    AddCommand(mCommandClose, true);
    mCommandReset = new NCommandReset(this);
    AddCommand(mCommandReset, true);
}

NOperatorDoor_Simulated::~NOperatorDoor_Simulated()
{
    // Pending changes hold pointers to these parameters, so they are cancelled before the
    // parameters go. Cancelling by target also catches the reset's change of mCurrentState, which
    // carries neither move ID.
    if (mSimulator)
        for (NUtils::NParam* target :
             std::initializer_list<NUtils::NParam*>{&mSensorOpen, &mSensorClose, &mSensorSafetySwitch, &mCurrentState})
            mSimulator->CancelTarget(target);
}

void NOperatorDoor_Simulated::Schedule(NUtils::NBoolParam& flag, bool value, uint32_t ms, const char* id)
{
    if (mSimulator)
        mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(&flag, value, ms, id));
}

void NOperatorDoor_Simulated::RaiseBecause(const char* key, const char* cause) const
{
    // The key gives the main message; the cause, added as a child, names the sensor that held the
    // command back.
    NUtils::NWException error(GetStringID(key));
    error.AddChildException(NUtils::NWException(GetStringID(cause)));
    throw error;
}

// ---------------------------------------------------------------- commands

NOperatorDoor_Simulated::NCommandOpen::NCommandOpen(NOperatorDoor_Simulated* door)
    : NIoCommand(*door, "COMMAND_OPEN", UID, "NOperatorDoor_Simulated", "ERR_UNABLE_TO_OPEN_DOOR",
                 "ERR_TIMEOUT_OPENING_DOOR"),
      mDoor(door)
{
    DisablePowerLineCheck();
    // The simulated moves change the sensors and not mCurrentState, so the sensors are what this
    // command watches.
    Observe(mDoor->mSensorClose);
    Observe(mDoor->mSensorOpen);
    Observe(mDoor->mSensorSafetySwitch);
    Observe(mDoor->mDoorOpenLock);
    Update();
}

void NOperatorDoor_Simulated::NCommandOpen::CheckPrecondition()
{
    if (mDoor->mDoorOpenLock.GetValue())
        Raise("ERR_DOOR_OPEN_LOCKED");
}

void NOperatorDoor_Simulated::NCommandOpen::ExecuteCommand()
{
    NLensClamp* clamp = mDoor->mLensClamp;
    if (clamp && clamp->mIsClosed.GetValue() && clamp->mCommandOpen)
        clamp->mCommandOpen->Do(true);
    // The delays, not the order of these calls, set the sequence: safety switch off at 300 ms,
    // closed sensor off at 500 ms, open sensor on at 3000 ms. At 1000 ms neither position sensor
    // is on, as for a door in mid-travel.
    mDoor->Schedule(mDoor->mSensorOpen, true, 3000, DOOR_OPEN_ID);
    mDoor->Schedule(mDoor->mSensorClose, false, 500, DOOR_OPEN_ID);
    mDoor->Schedule(mDoor->mSensorSafetySwitch, false, 300, DOOR_OPEN_ID);
}

void NOperatorDoor_Simulated::NCommandOpen::CheckIsDone()
{
    if (!mDoor->mSensorOpen.GetValue())
        mDoor->RaiseBecause("ERR_DOOR_NOT_OPEN", "OPEN_SENSOR");
}

uint32_t NOperatorDoor_Simulated::NCommandOpen::GetTimeoutValueMS()
{
    // A setting below 3000 ms would run out before the simulated open sensor comes on.
    return static_cast<uint32_t>(mDoor->mOpenTimeout.GetValue());
}

void NOperatorDoor_Simulated::NCommandOpen::ExecuteStop()
{
    // Changes already made stay: a stop at 1000 ms leaves the safety switch and both position
    // sensors off.
    if (mDoor->mSimulator)
        mDoor->mSimulator->Cancel(DOOR_OPEN_ID);
}

NOperatorDoor_Simulated::NCommandClose::NCommandClose(NOperatorDoor_Simulated* door)
    : NIoCommand(*door, "COMMAND_CLOSE", UID, "NOperatorDoor_Simulated", "ERR_UNABLE_TO_CLOSE_DOOR",
                 "ERR_TIMEOUT_CLOSING_DOOR"),
      mDoor(door)
{
    DisablePowerLineCheck();
    Observe(mDoor->mSensorClose);
    Observe(mDoor->mSensorOpen);
    Observe(mDoor->mSensorSafetySwitch);
    Update();
}

void NOperatorDoor_Simulated::NCommandClose::ExecuteCommand()
{
    // Read only as the move starts; a jam set later does not hold back changes already scheduled.
    if (mDoor->mJammed)
        return;
    mDoor->Schedule(mDoor->mSensorOpen, false, 300, DOOR_CLOSE_ID);
    mDoor->Schedule(mDoor->mSensorClose, true, 300, DOOR_CLOSE_ID);
    // The safety switch follows the closed sensor by 30 ms, so a done check at 310 ms gets past
    // the closed sensor and fails with SAFETY_SWITCH as its cause.
    mDoor->Schedule(mDoor->mSensorSafetySwitch, true, 330, DOOR_CLOSE_ID);
}

void NOperatorDoor_Simulated::NCommandClose::CheckIsDone()
{
    CheckMainPowerLine();
    if (!mDoor->mSensorClose.GetValue())
        mDoor->RaiseBecause("ERR_DOOR_NOT_CLOSED", "CLOSE_SENSOR");
    if (!mDoor->mSensorSafetySwitch.GetValue())
        mDoor->RaiseBecause("ERR_DOOR_NOT_CLOSED", "SAFETY_SWITCH");
}

void NOperatorDoor_Simulated::NCommandClose::PostExecution()
{
    NLensClamp* clamp = mDoor->mLensClamp;
    // A clamp that reports neither soft-closed nor open is left alone.
    if (clamp && clamp->mCommandClose && (clamp->mIsSoftClosed.GetValue() || clamp->mIsOpen.GetValue()))
        clamp->mCommandClose->Do(true);
}

uint32_t NOperatorDoor_Simulated::NCommandClose::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(mDoor->mCloseTimeout.GetValue());
}

void NOperatorDoor_Simulated::NCommandClose::ExecuteStop()
{
    if (mDoor->mSimulator)
        mDoor->mSimulator->Cancel(DOOR_CLOSE_ID);
}

NOperatorDoor_Simulated::NCommandReset::NCommandReset(NOperatorDoor_Simulated* door)
    : NIoCommand(*door, "COMMAND_RESET", UID, "NOperatorDoor_Simulated", "ERR_UNABLE_TO_RESET_DOOR",
                 "ERR_TIMEOUT_RESETING_DOOR"),
      mDoor(door)
{
    DisablePowerLineCheck();
    Observe(mDoor->mCurrentState);
    Update();
}

void NOperatorDoor_Simulated::NCommandReset::ExecuteCommand()
{
    mDoor->mLink.Request("READY");
    // Takes the daemon's part: OFF arrives after 200 ms, well inside the 5000 ms timeout.
    if (mDoor->mSimulator)
        mDoor->mSimulator->Schedule(
            new NSimulatorCommand_SET_VALUE(&mDoor->mCurrentState, std::string("OFF"), 200, ""));
}

void NOperatorDoor_Simulated::NCommandReset::CheckIsDone()
{
    if (!mDoor->mLink.IsState("OFF"))
        Raise("ERR_NOT_RESET");
}
