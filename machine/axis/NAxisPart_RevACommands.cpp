// The hardware axis's commands.

#include "machine/axis/NAxisPart_RevA.h"

#include "drive/access/NTechnosoftClock.h"
#include "drive/board/NTechnosoftBoard.h"

#include <cmath>

using NUtils::NWException;
using NUtils::NWStringID;

namespace {
// Limits the run of the drive's homing function itself. The command's own time-out is a separate
// value, chosen per kind in the NCommandHome constructor.
constexpr unsigned kHomeFunctionTimeoutMs = 20000;
constexpr unsigned long kModuloSettleMs = 100;
} // namespace

// ---------------------------------------------------------------------------
// Common

NAxisPart_RevA::NAxisCommand::NAxisCommand(NAxisPart_RevA* axis, const char* nameKey)
    : NPartCommand(axis->GetStringID(nameKey), axis->GetUID()), mAxis(axis)
{
}

// The observed parameters hold a pointer to this command, so it has to leave them before it goes.
// They must still exist at this point, which means that commands are deleted before the axis's
// parameters.
NAxisPart_RevA::NAxisCommand::~NAxisCommand()
{
    NAxisCommand::StopObserving();
}

// Emptying the list makes a second call harmless: the destructor calls this again even if someone
// has already stopped the observing.
void NAxisPart_RevA::NAxisCommand::StopObserving()
{
    for (NUtils::NObservable* observable : mObserved)
        observable->RemoveObserver(this);
    mObserved.clear();
    NPartCommand::StopObserving();
}

// Registers and remembers in one step, so that StopObserving can undo exactly what was done here.
void NAxisPart_RevA::NAxisCommand::Observe(NUtils::NObservable& observable)
{
    observable.AddObserver(this);
    mObserved.push_back(&observable);
}

// The texts are kept as pointers and looked up only when an error is asked for, so pass string
// literals or strings that outlive the command.
void NAxisPart_RevA::NAxisCommand::SetErrors(const char* doError, const char* timeoutError, uint32_t timeoutMs)
{
    mDoError = doError;
    mTimeoutError = timeoutError;
    mTimeoutMs = timeoutMs;
}

// Runs before the other commands' work and starts the initialisation only if its done test does
// not hold. The init command overrides this with an empty body, as it would otherwise call itself.
void NAxisPart_RevA::NAxisCommand::InitIfNeeded()
{
    NPartCommand* init = mAxis->GetInitCommand();
    if (init && !init->IsDone())
        init->Do(true);
}

// ---------------------------------------------------------------------------
// Init

NAxisPart_RevA::NCommandInit::NCommandInit(NAxisPart_RevA* axis) : NAxisCommand(axis, "COMMAND_INIT")
{
    NTechnosoftMemory& memory = axis->mBoard->GetMemory();
    Observe(memory.GetRegister_SRH());
    Observe(memory.GetRegister_SRL());
    Observe(memory.GetRegister_MER());
    Observe(axis->mAxisOn);
    // Goes with CheckIsDone, which asks for the axis to be on only while the main power line is
    // on.
    DisablePowerLineCheck();
    SetErrors("ERR_UNABLE_INIT", "ERR_INIT_TIMEOUT", 5000);
    Update();
}

// CheckIsDone is called here only for the exception it throws: its text says in the log why the
// initialisation is needed. The board is initialised whether or not it threw.
void NAxisPart_RevA::NCommandInit::ExecuteCommand()
{
    try {
        CheckIsDone();
    } catch (const NWException& reason) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Init being executed because:\n%s",
                  reason.ToString().c_str());
    }
    // An axis without this parameter gets a forced drive reset.
    const NUtils::NBoolParam* force = mAxis->GetForceDriveReset();
    mAxis->mInitializer.DoProperBoardInitialization(this, force ? force->GetValue() : true);
    // The flag passes through a local variable, and what it holds after UpdatePartFlags is stored
    // back in the part.
    bool reboot = mAxis->NeedsReboot();
    mAxis->mInitializer.UpdatePartFlags(reboot);
    mAxis->SetNeedsReboot(reboot);
}

// Returning normally means done; an exception means not done and carries the reason. An axis that
// is off while the main power line is off still counts as initialised.
void NAxisPart_RevA::NCommandInit::CheckIsDone()
{
    mAxis->mInitializer.CheckBoardInitialization(this);
    if (IsMainPowerLineOn() && !mAxis->mAxisOn.GetValue())
        mAxis->ThrowException("ERR_AXIS_NOT_ON");
}

void NAxisPart_RevA::NCommandInit::PostExecution()
{
    if (IsMainPowerLineOn())
        mAxis->SetErrorCheckEnabled(true);
}

// ---------------------------------------------------------------------------
// Homing

namespace {
const char* HomeName(NAxisPart_RevA::NCommandHome::KIND kind)
{
    switch (kind) {
    case NAxisPart_RevA::NCommandHome::HOME_REPEAT:
        return "COMMAND_HOME_REPEAT";
    case NAxisPart_RevA::NCommandHome::TEST_HOME:
        return "COMMAND_TEST_HOME";
    default:
        return "COMMAND_HOME";
    }
}
} // namespace

NAxisPart_RevA::NCommandHome::NCommandHome(NAxisPart_RevA* axis, KIND kind) : NAxisCommand(axis, HomeName(kind)), mKind(kind)
{
    Observe(axis->mActualPosition);
    Observe(axis->mHasBeenHomed);
    Observe(axis->mAxisOn);
    const bool probe = axis->GetAxisID() == 'P';
    // A 'P' axis gets 20000 ms for a home and 10000 ms for a repeat, the others 25000 ms and 2000
    // ms. A test home keeps the 25000 ms set here on either.
    uint32_t timeout = 25000;
    if (kind == HOME)
        timeout = probe ? 20000 : 25000;
    else if (kind == HOME_REPEAT)
        timeout = probe ? 10000 : 2000;
    if (kind == TEST_HOME)
        AllowRedo(true);
    SetErrors("ERR_UNABLE_TO_HOME", "ERR_TIMEOUT_HOMING", timeout);
    Update();
}

void NAxisPart_RevA::NCommandHome::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
}

// The order matters: the old homing data is cleared first, and the drive is told whether to reset
// its position before the function that uses this starts. Any failure, from a call or from the
// drive's own result, goes through the handler below, which stops the axis and passes the error
// on.
void NAxisPart_RevA::NCommandHome::ExecuteCommand()
{
    try {
        mAxis->ClearHomingData(false);
        mAxis->SetHomingToResetPosition(mKind != TEST_HOME);
        mAxis->mBoard->GetFunction("fctHome").Execute(kHomeFunctionTimeoutMs, true);
        // The drive tells at once when its homing failed; no need to wait
        // out the time-out for it.
        if (mAxis->ReadHomed() < 0)
            mAxis->ThrowException("ERR_NOT_HOMED");
    } catch (NWException& error) {
        // A failing stop is only logged. If it left this handler, it would replace the homing
        // error, which is the one the operator needs.
        try {
            mAxis->mBoard->GetAxis().Stop();
        } catch (const NWException& stopError) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Unable to stop the axis after homing: %s",
                      stopError.ToString().c_str());
        }
        // The exception is caught by reference and passed on with a bare throw, so the child added
        // here travels with it.
        mAxis->AddHomingErrorStatus(error);
        throw;
    }
}

// Tests the part's homed parameter, not the drive's variable; a failure reported by the drive has
// already thrown in ExecuteCommand.
void NAxisPart_RevA::NCommandHome::CheckIsDone()
{
    if (!mAxis->mHasBeenHomed.GetValue())
        mAxis->ThrowException("ERR_NOT_HOMED");
}

// Only a full home refreshes the part's parameters at once; a repeat and a test home leave that to
// the next regular update.
void NAxisPart_RevA::NCommandHome::PostExecution()
{
    if (mKind == HOME)
        mAxis->SlowUpdate(false);
}

// Ends the drive function that ExecuteCommand may still be waiting for.
void NAxisPart_RevA::NCommandHome::ExecuteStop()
{
    mAxis->mBoard->GetFunction("fctHome").Abort();
}

// ---------------------------------------------------------------------------
// Move to

NAxisPart_RevA::NCommandMoveTo::NCommandMoveTo(NAxisPart_RevA* axis) : NAxisCommand(axis, "COMMAND_MOVE_TO")
{
    Observe(axis->mActualPosition);
    Observe(axis->mTargetPosition);
    Observe(axis->mHasBeenHomed);
    Observe(axis->mMotionComplete);
    Observe(axis->mAxisOn);
    SetErrors("ERR_UNABLE_TO_MOVE_TO", "ERR_TIMEOUT_MOVING_TO", 5000);
    Update();
}

// Five seconds on top of the estimated motion time, which is taken as seconds, and one more for
// 'C'. An estimate of 2.5 gives 7500 ms, or 8500 ms on 'C'. The 5000 ms given to SetErrors is not
// used for moves.
uint32_t NAxisPart_RevA::NCommandMoveTo::GetTimeoutValueMS()
{
    const double extra = mAxis->GetAxisID() == 'C' ? 1000.0 : 0.0;
    return static_cast<uint32_t>(5000.0 + 1000.0 * mAxis->GetEstimatedMotionTime() + extra);
}

// CheckIsDone accepts the full tolerance, this test only 0.75 of it. An axis resting at 0.9 of the
// tolerance from its target would pass as done there, but is marked as drifted here, and IsDone
// then returns false.
void NAxisPart_RevA::NCommandMoveTo::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
    mDrifted = !mAxis->IsAtPosition(mAxis->mTargetPosition.GetValue(), mAxis->mActualPosition.GetValue(), 0.75);
}

bool NAxisPart_RevA::NCommandMoveTo::IsDone() const
{
    return NPartCommand::IsDone() && !mDrifted;
}

void NAxisPart_RevA::NCommandMoveTo::ExecuteCommand()
{
    // The open lens clamp would hit the Z axis's ceiling: the real axis is
    // held to it as the simulated one is.
    mAxis->CheckLensClampCeiling();
    const double actual = mAxis->mActualPosition.GetValue();
    const double target = mAxis->mTargetPosition.GetValue();
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Moving from %03f to %03f at %03f", actual, target,
              mAxis->mTargetSpeed.GetValue());
    const uint64_t start = NTechnosoftClock::GetTickMs();
    // Short slow moves are sped up. From 10.0 to 11.5 at speed 2.0 the axis moves at 5.0, while
    // from 10.0 to 12.0 it keeps 2.0, as the distance is not below the limit. The new speed is
    // written to the parameter and stays there after the move.
    if (std::fabs(target - actual) < 2.0 && std::fabs(mAxis->mTargetSpeed.GetValue()) < 5.0)
        mAxis->mTargetSpeed = 5.0;
    const double acceleration = mAxis->mTargetAccel.GetValue();
    mAxis->mBoard->GetAxis().MoveAbsolute(target, mAxis->mTargetSpeed.GetValue(), acceleration, acceleration);
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Calling MoveAbsolute took %d ms",
              static_cast<int>(NTechnosoftClock::GetTickMs() - start));
    // Cleared by hand so that a true left from the previous move cannot satisfy CheckIsDone for
    // this one.
    mAxis->mMotionComplete = false;
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Axis %c motion complete = %d (set by software).",
              mAxis->GetAxisID(), 0);
}

// The two errors tell the cases apart: the axis is away from its target, or it is there but the
// motion has not been reported complete.
void NAxisPart_RevA::NCommandMoveTo::CheckIsDone()
{
    if (!mAxis->IsAtPosition(mAxis->mTargetPosition.GetValue(), mAxis->mActualPosition.GetValue(), 1.0))
        mAxis->ThrowException("ERR_NOT_AT_TARGET");
    if (!mAxis->mMotionComplete.GetValue())
        mAxis->ThrowException("MOTION_INCOMPLETE_ERR_NOT_AT_TARGET");
}

// ---------------------------------------------------------------------------
// Modulo

NAxisPart_RevA::NCommandModulo::NCommandModulo(NAxisPart_RevA* axis) : NAxisCommand(axis, "COMMAND_MODULO")
{
    Observe(axis->mActualPosition);
    Observe(axis->mTargetPosition);
    Observe(axis->mAxisOn);
    AllowRedo(true);
    SetErrors("ERR_UNABLE_TO_SET_MODULO", "ERR_TIMEOUT_SETTING_MODULO", 5000);
    Update();
}

void NAxisPart_RevA::NCommandModulo::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
    if (mAxis->GetAxisID() != 'C')
        mAxis->ThrowException("COMMAND_MODULO_NOT_ALLOWED");
}

void NAxisPart_RevA::NCommandModulo::ExecuteCommand()
{
    const double actual = mAxis->mActualPosition.GetValue();
    const double target = mAxis->mTargetPosition.GetValue();
    // Half a turn plus a margin of 1, the same limit as in CheckIsDone. With the axis at 350 and a
    // target of 10 the distance is 340, so the modulo is run; at 170 the distance is 160 and
    // nothing needs doing.
    if (std::fabs(actual - target) < 181.0) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Skip modulo function call for target %f from %f",
                  target, actual);
        return;
    }
    // The axis is stopped first so that its position is not shifted by whole turns under a running
    // move.
    mAxis->mBoard->GetAxis().Stop();
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Moduling for target %f from %f", target, actual);
    mAxis->mBoard->GetAxis().Modulo(target);
    NTechnosoftClock::Sleep(kModuloSettleMs);
}

void NAxisPart_RevA::NCommandModulo::CheckIsDone()
{
    const double actual = mAxis->mActualPosition.GetValue();
    const double target = mAxis->mTargetPosition.GetValue();
    if (target < actual - 181.0 || target > actual + 181.0)
        mAxis->ThrowException("ERR_NO_MODULO_SET");
}

// Besides returning the usual error, this logs where the axis and its target stood, so each call
// adds a log entry.
NWStringID NAxisPart_RevA::NCommandModulo::GetTimeoutError()
{
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Timeout Moduling for target %f from %f",
              mAxis->mTargetPosition.GetValue(), mAxis->mActualPosition.GetValue());
    return NAxisCommand::GetTimeoutError();
}

// ---------------------------------------------------------------------------
// Reset probe position

NAxisPart_RevA::NCommandResetProbePos::NCommandResetProbePos(NAxisPart_RevA* axis)
    : NAxisCommand(axis, "COMMAND_RESETPOS")
{
    AllowRedo(true);
    DisablePowerLineCheck();
    SetErrors("ERR_UNABLE_RESETPOS", "ERR_RESETPOS_TIMEOUT", 5000);
    Update();
}

// This is all the command does: its execution, done test and precondition are empty.
void NAxisPart_RevA::NCommandResetProbePos::PostExecution()
{
    if (IsMainPowerLineOn())
        mAxis->SetErrorCheckEnabled(true);
}

// ---------------------------------------------------------------------------
// Stop, turn off, turn on

NAxisPart_RevA::NCommandStop::NCommandStop(NAxisPart_RevA* axis) : NAxisCommand(axis, "COMMAND_STOP")
{
    Observe(axis->mAxisOn);
    AllowRedo(true);
    SetErrors("ERR_UNABLE_TO_STOP", "ERR_TIMEOUT_STOPPING", 2000);
}

// An axis that is already off is refused with an error rather than taken as stopped.
void NAxisPart_RevA::NCommandStop::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
    if (!mAxis->mAxisOn.GetValue())
        mAxis->ThrowException("ERR_AXIS_NOT_ON");
}

void NAxisPart_RevA::NCommandStop::ExecuteCommand()
{
    mAxis->mBoard->GetFunction("fctStopAxis").ExecuteUnsafe();
}

// Done means that the axis is off, not merely at rest. The register is asked directly, so the
// answer does not depend on when mAxisOn is next updated.
void NAxisPart_RevA::NCommandStop::CheckIsDone()
{
    if (mAxis->mBoard->GetMemory().GetRegister_SRL().IsAxisOn())
        mAxis->ThrowException("ERR_NOT_STOPPED");
}

NAxisPart_RevA::NCommandTurnOff::NCommandTurnOff(NAxisPart_RevA* axis) : NAxisCommand(axis, "COMMAND_TURN_OFF")
{
    Observe(axis->mAxisOn);
    SetErrors("ERR_UNABLE_TO_TURN_OFF", "ERR_TIMEOUT_TURNING_OFF", 5000);
    Update();
}

void NAxisPart_RevA::NCommandTurnOff::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
}

void NAxisPart_RevA::NCommandTurnOff::ExecuteCommand()
{
    mAxis->mBoard->GetAxis().AxisOff();
}

// AxisOff only sends the request; the command is done when the part's parameter shows the axis
// off.
void NAxisPart_RevA::NCommandTurnOff::CheckIsDone()
{
    if (mAxis->mAxisOn.GetValue())
        mAxis->ThrowException("ERR_NOT_OFF");
}

NAxisPart_RevA::NCommandTurnOn::NCommandTurnOn(NAxisPart_RevA* axis) : NAxisCommand(axis, "COMMAND_TURN_ON")
{
    Observe(axis->mAxisOn);
    SetErrors("ERR_UNABLE_TO_TURN_ON", "ERR_TIMEOUT_TURNING_ON", 5000);
    Update();
}

void NAxisPart_RevA::NCommandTurnOn::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
}

void NAxisPart_RevA::NCommandTurnOn::ExecuteCommand()
{
    NTechnosoftMemory& memory = mAxis->mBoard->GetMemory();
    memory.GetLongVariable("TPOS").Set(memory.GetLongVariable("APOS").Get());
}

void NAxisPart_RevA::NCommandTurnOn::CheckIsDone()
{
    if (!mAxis->mAxisOn.GetValue())
        mAxis->ThrowException("ERR_NOT_ON");
}
