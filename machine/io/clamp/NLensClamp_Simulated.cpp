/*
 * Plays the lens clamp without hardware by putting timed flag changes on a simulator. A command's
 * ExecuteCommand schedules the old position's flags to fall and the new one's to rise; when they
 * change, the observing command is evaluated again and its CheckIsDone reads them. Open and close
 * also move the force and tell the Z axis, while the soft moves only change flags. The scheduled
 * entries point into the clamp, so its destructor has to cancel them. Changing the force runs the
 * open and close commands one after the other.
 */
#include "machine/io/clamp/NLensClamp_Simulated.h"

#include "machine/part/NSimulator.h"

namespace {
// Open and soft open mark their scheduled changes with OPEN_ID, close and soft close with
// CLOSE_ID.
constexpr const char* OPEN_ID = "OPEN_LENS_CLAMP";
constexpr const char* CLOSE_ID = "CLOSE_LENS_CLAMP";
} // namespace

NLensClamp_Simulated* NLensClamp_Simulated::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                             NSimulator* simulator, NClampOpenFlag* zAxis)
{
    // The caller gets a new object, or null when this is not a simulation, and can then try
    // another kind of clamp.
    if (NPart::IsSimulationRev(simulation, revision))
        return new NLensClamp_Simulated(simulator, zAxis);
    return nullptr;
}

NLensClamp_Simulated::NLensClamp_Simulated(NSimulator* simulator, NClampOpenFlag* zAxis)
    : NLensClamp("Simulated"), mSimulator(simulator), mZAxis(zAxis)
{
    // Set before the commands exist, because the open command's constructor passes this flag on to
    // the Z axis at once.
    mIsOpen.SetValue(true, false, nullptr, true, true);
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
    RegisterSetup();
}

NLensClamp_Simulated::~NLensClamp_Simulated()
{
    // Changes still waiting in the simulator hold pointers to these members and would write into
    // freed memory. The list has to name each parameter that a command schedules, so a new target
    // must be added here too. The simulator must still exist at this point.
    if (mSimulator)
        for (NUtils::NParam* target : std::initializer_list<NUtils::NParam*>{
                 &mIsOpen, &mIsClosed, &mIsSoftClosed, &mIsSoftOpen, &mCurrentForce, &mCurrentState})
            mSimulator->CancelTarget(target);
}

void NLensClamp_Simulated::Schedule(NUtils::NBoolParam& flag, bool value, uint32_t ms, const char* id)
{
    // Without a simulator the change is dropped and the flag keeps its value, so a command waiting
    // for it does not get done.
    if (mSimulator)
        mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(&flag, value, ms, id));
}

// ---------------------------------------------------------------- commands

NLensClamp_Simulated::NCommandOpen::NCommandOpen(NLensClamp_Simulated* clamp)
    : NIoCommand(*clamp, "COMMAND_OPEN", UID, "NLensClamp_Simulated", "ERR_UNABLE_TO_OPEN_LENS_CLAMP",
                 "ERR_TIMEOUT_OPENING_CLAMP"),
      mClamp(clamp)
{
    Observe(mClamp->mIsOpen);
    Observe(mClamp->mIsClosed);
    if (mClamp->mZAxis)
        mClamp->mZAxis->SetClampOpen(mClamp->mIsOpen.GetValue());
    Update();
}

void NLensClamp_Simulated::NCommandOpen::CheckPrecondition() { mClamp->CheckMainPowerLine(); }

void NLensClamp_Simulated::NCommandOpen::ExecuteCommand()
{
    // From closed, the clamp counts as moving between 500 and 3000 ms: the old flags are down and
    // mIsOpen is not up yet.
    mClamp->Schedule(mClamp->mIsClosed, false, 500, OPEN_ID);
    mClamp->Schedule(mClamp->mIsSoftClosed, false, 500, OPEN_ID);
    mClamp->Schedule(mClamp->mIsSoftOpen, false, 500, OPEN_ID);
    mClamp->Schedule(mClamp->mIsOpen, true, 3000, OPEN_ID);
    // Scheduled directly, because the helper takes only boolean flags. The force falls to zero 300
    // ms after the clamp is open.
    if (mClamp->mSimulator)
        mClamp->mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(&mClamp->mCurrentForce, 0.0, 3300, OPEN_ID));
    // Told at once and not after 3000 ms, and also when there is no simulator.
    if (mClamp->mZAxis)
        mClamp->mZAxis->SetClampOpen(true);
}

void NLensClamp_Simulated::NCommandOpen::CheckIsDone()
{
    if (!mClamp->mIsOpen.GetValue())
        Raise("ERR_NOT_OPEN");
}

uint32_t NLensClamp_Simulated::NCommandOpen::GetTimeoutValueMS()
{
    // The open time as it is, without a factor. mIsOpen rises 3000 ms after the command, so a
    // shorter time-out would run out first.
    return static_cast<uint32_t>(mClamp->mOpenTime.GetValue());
}

NLensClamp_Simulated::NCommandClose::NCommandClose(NLensClamp_Simulated* clamp)
    : NIoCommand(*clamp, "COMMAND_CLOSE", UID, "NLensClamp_Simulated", "ERR_UNABLE_TO_CLOSE", "ERR_TIMEOUT_CLOSING"),
      mClamp(clamp)
{
    Observe(mClamp->mIsOpen);
    Observe(mClamp->mIsClosed);
    Update();
}

// The flag is enough here, as no daemon has to answer a close.
bool NLensClamp_Simulated::NCommandClose::IsDone() const { return mClamp->mIsClosed.GetValue(); }

void NLensClamp_Simulated::NCommandClose::CheckPrecondition() { mClamp->CheckMainPowerLine(); }

void NLensClamp_Simulated::NCommandClose::ExecuteCommand()
{
    mClamp->ApplyCloseSpeedForForce();
    // Mirrors opening: the other positions end at 500 ms, mIsClosed rises at 3000 ms and the force
    // follows at 3300 ms.
    mClamp->Schedule(mClamp->mIsOpen, false, 500, CLOSE_ID);
    mClamp->Schedule(mClamp->mIsSoftClosed, false, 500, CLOSE_ID);
    mClamp->Schedule(mClamp->mIsSoftOpen, false, 500, CLOSE_ID);
    mClamp->Schedule(mClamp->mIsClosed, true, 3000, CLOSE_ID);
    // The requested force is read now, not when the 3300 ms are over, so a later request does not
    // change this entry.
    if (mClamp->mSimulator)
        mClamp->mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(
            &mClamp->mCurrentForce, mClamp->mRequestedForce.GetValue(), 3300, CLOSE_ID));
    if (mClamp->mZAxis)
        mClamp->mZAxis->SetClampOpen(false);
}

void NLensClamp_Simulated::NCommandClose::CheckIsDone()
{
    // The force is not tested here: it arrives 300 ms after mIsClosed and would still be the old
    // one when the flag rises.
    if (!mClamp->mIsClosed.GetValue())
        Raise("ERR_NOT_CLOSED");
}

uint32_t NLensClamp_Simulated::NCommandClose::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(mClamp->mCloseTime.GetValue());
}

NLensClamp_Simulated::NCommandChangeForce::NCommandChangeForce(NLensClamp_Simulated* clamp)
    : NIoCommand(*clamp, "COMMAND_CHANGE_FORCE", UID, "NLensClamp_Simulated", "ERR_UNABLE_TO_CHANGE_FORCE",
                 "ERR_TIMEOUT_CHANGING_FORCE"),
      mClamp(clamp)
{
    Observe(mClamp->mIsClosed);
    Observe(mClamp->mRequestedForce);
    // Needed for the end of a change: the force is the last value to arrive, after mIsClosed, and
    // its arrival has to start the done test again.
    Observe(mClamp->mCurrentForce);
    Update();
}

void NLensClamp_Simulated::NCommandChangeForce::CheckPrecondition()
{
    mClamp->CheckMainPowerLine();
    if (!mClamp->mIsClosed.GetValue())
        Raise("ERR_NOT_CLOSED");
}

void NLensClamp_Simulated::NCommandChangeForce::ExecuteCommand()
{
    // Cleared at once, not left to the open command's entry at 500 ms, because the close command
    // takes a true flag as already done.
    mClamp->mIsClosed.SetValue(false, false, nullptr, true, true);
    mClamp->mCommandOpen->Do(true);
    mClamp->mCommandClose->Do(true);
}

void NLensClamp_Simulated::NCommandChangeForce::CheckIsDone()
{
    if (!mClamp->mIsClosed.GetValue()) {
        // The child error adds that the force is unchanged too, so one exception reports both.
        NUtils::NWException error(Key("ERR_NOT_CLOSED"));
        error.AddChildException(NUtils::NWException(Key("ERR_NOT_FORCE_CHANGED")));
        throw error;
    }
    // An exact comparison works, because the close command schedules a copy of the requested
    // force. It differs only while that entry is pending or when the request has changed since.
    if (mClamp->mCurrentForce.GetValue() != mClamp->mRequestedForce.GetValue())
        Raise("ERR_NOT_FORCE_CHANGED");
}

uint32_t NLensClamp_Simulated::NCommandChangeForce::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(mClamp->mChangeForceTimeout.GetValue());
}

NLensClamp_Simulated::NCommandReset::NCommandReset(NLensClamp_Simulated* clamp)
    : NIoCommand(*clamp, "COMMAND_RESET", UID, "NLensClamp_Simulated", "ERR_UNABLE_TO_RESET_LENS_CLAMP",
                 "ERR_TIMEOUT_RESETING_CLAMP"),
      mClamp(clamp)
{
    Observe(mClamp->mCurrentState);
}

void NLensClamp_Simulated::NCommandReset::ExecuteCommand()
{
    mClamp->mLink.Request("READY");
    // Stands in for the daemon's answer: 200 ms later the state becomes OFF, which CheckIsDone
    // looks for.
    if (mClamp->mSimulator)
        mClamp->mSimulator->Schedule(
            new NSimulatorCommand_SET_VALUE(&mClamp->mCurrentState, std::string("OFF"), 200, ""));
}

void NLensClamp_Simulated::NCommandReset::CheckIsDone()
{
    if (!mClamp->mLink.IsState("OFF"))
        Raise("ERR_NOT_RESET");
}

NLensClamp_Simulated::NCommandSoftClose::NCommandSoftClose(NLensClamp_Simulated* clamp)
    : NIoCommand(*clamp, "COMMAND_SOFT_CLOSE", UID, "NLensClamp_Simulated", "ERR_UNABLE_TO_SOFT_CLOSE",
                 "ERR_TIMEOUT_CLOSING"),
      mClamp(clamp)
{
    Observe(mClamp->mIsOpen);
    Observe(mClamp->mIsClosed);
    // Its done test reads this flag: it hears of it at once, not only at its time-out.
    Observe(mClamp->mIsSoftClosed);
    Update();
}

void NLensClamp_Simulated::NCommandSoftClose::CheckPrecondition() { mClamp->CheckMainPowerLine(); }

void NLensClamp_Simulated::NCommandSoftClose::ExecuteCommand()
{
    // All four flags change at the same 500 ms, with no moving phase as in a full close, and the
    // force is left alone.
    mClamp->Schedule(mClamp->mIsSoftOpen, false, 500, CLOSE_ID);
    mClamp->Schedule(mClamp->mIsSoftClosed, true, 500, CLOSE_ID);
    mClamp->Schedule(mClamp->mIsOpen, false, 500, CLOSE_ID);
    mClamp->Schedule(mClamp->mIsClosed, false, 500, CLOSE_ID);
}

void NLensClamp_Simulated::NCommandSoftClose::CheckIsDone()
{
    if (!mClamp->mIsSoftClosed.GetValue())
        Raise("ERR_NOT_SOFT_CLOSED");
}

uint32_t NLensClamp_Simulated::NCommandSoftClose::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(mClamp->mCloseTime.GetValue());
}

NLensClamp_Simulated::NCommandSoftOpen::NCommandSoftOpen(NLensClamp_Simulated* clamp)
    : NIoCommand(*clamp, "COMMAND_SOFT_OPEN", UID, "NLensClamp_Simulated", "ERR_UNABLE_TO_SOFT_OPEN",
                 "ERR_TIMEOUT_CLOSING"),
      mClamp(clamp)
{
    Observe(mClamp->mIsOpen);
    Observe(mClamp->mIsSoftOpen);
    Update();
}

void NLensClamp_Simulated::NCommandSoftOpen::CheckPrecondition() { mClamp->CheckMainPowerLine(); }

void NLensClamp_Simulated::NCommandSoftOpen::ExecuteCommand()
{
    // The same timing as the soft close with the two soft flags exchanged; mIsOpen falls as well,
    // so a softly open clamp does not count as open.
    mClamp->Schedule(mClamp->mIsSoftClosed, false, 500, OPEN_ID);
    mClamp->Schedule(mClamp->mIsSoftOpen, true, 500, OPEN_ID);
    mClamp->Schedule(mClamp->mIsOpen, false, 500, OPEN_ID);
    mClamp->Schedule(mClamp->mIsClosed, false, 500, OPEN_ID);
}

void NLensClamp_Simulated::NCommandSoftOpen::CheckIsDone()
{
    if (!mClamp->mIsSoftOpen.GetValue())
        Raise("ERR_NOT_SOFT_OPEND");
}

uint32_t NLensClamp_Simulated::NCommandSoftOpen::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(mClamp->mSoftOpenTimeout.GetValue());
}
