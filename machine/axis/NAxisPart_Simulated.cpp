/*
 * Plays a drive axis without hardware: commands change the part's own parameters, either at once
 * or through timed value changes queued in a simulator. A move becomes a row of position values
 * half a second apart, queued under an id built from the axis letter, and stop and turn-off cancel
 * whatever is queued under that id. Homing is a move to zero followed by a delayed homed flag. The
 * done tests for moving, homing and power read the parameters that the simulator writes. Queued
 * changes point straight at these parameters, so they must be cancelled before the part goes.
 * Without a simulator the timed changes do not take place.
 */
#include "machine/axis/NAxisPart_Simulated.h"

#include "machine/axis/NPIDSettings.h"
#include "machine/part/NSimulator.h"

#include <cmath>

using NUtils::NWException;

namespace {

// Must stay below the time-outs of the turn-on (2000 ms) and turn-off (1000 ms) commands, or they
// would expire before mAxisOn changes.
constexpr uint32_t kTurnDelayMs = 500;
constexpr uint32_t kHomedDelayMs = 1000;
// Spacing of the position steps of a move, and also the pause between arriving and reporting the
// motion complete.
constexpr uint32_t kStepMs = 500;

} // namespace

// Returns null when the revision does not call for a simulated axis; otherwise the caller owns the
// new part.
NAxisPart_Simulated* NAxisPart_Simulated::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                           NTechnosoftBoard* board, NSimulator* simulator,
                                                           unsigned char axisId)
{
    if (!NPart::IsSimulationRev(simulation, revision))
        return nullptr;
    return new NAxisPart_Simulated(board, simulator, axisId);
}

NAxisPart_Simulated::NAxisPart_Simulated(NTechnosoftBoard* board, NSimulator* simulator, unsigned char axisId)
    : NAxisPart("Simulated", axisId), mSimulator(simulator), mBoard(board)
{
    auto* init = AddAxisCommand(new NCommandInit(this));
    SetInitCommand(init);
    mStopCommand = AddAxisCommand(new NCommandStop(this));
    // A 'P' axis gets no home, move, power or increment commands, so code using those pointers
    // must allow for this.
    if (mDriveLetter != 'P') {
        mHomeCommand = AddAxisCommand(new NCommandHome(this, "COMMAND_HOME"));
        mTestHomeCommand = AddAxisCommand(new NCommandHome(this, "COMMAND_TEST_HOME"));
        mMoveToCommand = AddAxisCommand(new NCommandMoveTo(this));
        mTurnOnCommand = AddAxisCommand(new NCommandTurnOn(this));
        mTurnOffCommand = AddAxisCommand(new NCommandTurnOff(this));
        mHomeRepeatCommand = AddAxisCommand(new NCommandHome(this, "COMMAND_HOME_REPEAT"));
    }
    if (mDriveLetter == 'C' || mDriveLetter == 'D')
        mModuloCommand = AddAxisCommand(new NCommandModulo(this));
    if (mDriveLetter != 'P') {
        AddCommand(mIncMoveUp, true);
        AddCommand(mIncMoveDown, true);
    }
    mResetProbePosCommand = AddAxisCommand(new NCommandResetProbePos(this), false);
    mStopCommand->ExecuteWhenStopping();
    // Homing has a move command of its own, apart from mMoveToCommand, so its runs do not mix with
    // the state of the move the user starts.
    mHomingMove = AddAxisCommand(new NCommandMoveTo(this), false);

    // The axis starts away from zero and already homed, so it can be moved without homing first.
    mActualPosition = 10.0;
    mHasBeenHomed = true;
    mPIDSettings = std::make_unique<NPIDSettings>(nullptr);
}

NAxisPart_Simulated::~NAxisPart_Simulated()
{
    // Nothing the simulator still holds may reach this part once it goes.
    if (mSimulator) {
        // The list has to cover each parameter that a command hands to the simulator. A newly
        // scheduled parameter must be added here too, or a late change would write to freed
        // memory.
        for (NUtils::NParam* param : std::initializer_list<NUtils::NParam*>{
                 &mActualPosition, &mAxisOn, &mTargetPosition, &mTargetSpeed, &mTargetAccel, &mHasBeenHomed,
                 &mMotionComplete, &mHomingError, &mPhasesAligned})
            mSimulator->CancelTarget(param);
    }
    // The commands' destructors unsubscribe from the parameters they observe, so they have to run
    // while those parameters still exist.
    DeleteAllCommands();
}

// For 'C' this gives "MOVE_TO C". The homing move is the same command class and uses the same id,
// so cancelling by it ends either kind of move.
std::string NAxisPart_Simulated::GetMoveToCommandSimulationID() const
{
    return std::string("MOVE_TO ") + static_cast<char>(mDriveLetter);
}

// ---------------------------------------------------------------------------
// Common

NAxisPart_Simulated::NSimCommand::NSimCommand(NAxisPart_Simulated* axis, const char* nameKey)
    : NPartCommand(axis->GetStringID(nameKey), axis->GetUID()), mAxis(axis)
{
}

NAxisPart_Simulated::NSimCommand::~NSimCommand()
{
    NSimCommand::StopObserving();
}

// Works from the list that Observe fills. The list is emptied so that the later call from the
// destructor finds nothing left to remove.
void NAxisPart_Simulated::NSimCommand::StopObserving()
{
    for (NUtils::NObservable* observable : mObserved)
        observable->RemoveObserver(this);
    mObserved.clear();
    NPartCommand::StopObserving();
}

void NAxisPart_Simulated::NSimCommand::Observe(NUtils::NObservable& observable)
{
    observable.AddObserver(this, NUtils::OBSERVER_NORMAL);
    mObserved.push_back(&observable);
}

// Only the pointers are stored, so the texts must outlive the command; string literals do.
void NAxisPart_Simulated::NSimCommand::SetErrors(const char* doError, const char* timeoutError, uint32_t timeoutMs)
{
    mDoError = doError;
    mTimeoutError = timeoutError;
    mTimeoutMs = timeoutMs;
}

// Calls the init command each time without asking first whether it is done, as the hardware axis
// does.
void NAxisPart_Simulated::NSimCommand::InitIfNeeded()
{
    if (NPartCommand* init = mAxis->GetInitCommand())
        init->Do(true);
}

// ---------------------------------------------------------------------------
// Init, stop

NAxisPart_Simulated::NCommandInit::NCommandInit(NAxisPart_Simulated* axis) : NSimCommand(axis, "COMMAND_INIT")
{
    DisablePowerLineCheck();
    SetErrors("ERR_UNABLE_INIT", "ERR_INIT_TIMEOUT", 5000);
    Update();
}

// Switches the axis on at once instead of through the simulator, so initialisation works without
// one.
void NAxisPart_Simulated::NCommandInit::ExecuteCommand()
{
    mAxis->mAxisOn = true;
}

NAxisPart_Simulated::NCommandStop::NCommandStop(NAxisPart_Simulated* axis) : NSimCommand(axis, "COMMAND_STOP")
{
    Observe(axis->mAxisOn);
    AllowRedo(true);
    SetErrors("ERR_UNABLE_TO_STOP", "ERR_TIMEOUT_STOPPING", 1000);
    Update();
}

void NAxisPart_Simulated::NCommandStop::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
    if (!mAxis->mAxisOn.GetValue())
        mAxis->ThrowException("ERR_AXIS_NOT_ON");
}

// Drops the steps still queued, so the axis stays at the last position written. The queued
// motion-complete change has the same id and goes with them. The axis stays on, whereas the
// hardware stop waits until it is off.
void NAxisPart_Simulated::NCommandStop::ExecuteCommand()
{
    if (mAxis->mSimulator)
        mAxis->mSimulator->Cancel(mAxis->GetMoveToCommandSimulationID());
}

// ---------------------------------------------------------------------------
// Homing

NAxisPart_Simulated::NCommandHome::NCommandHome(NAxisPart_Simulated* axis, const char* nameKey)
    : NSimCommand(axis, nameKey)
{
    Observe(axis->mActualPosition);
    Observe(axis->mHasBeenHomed);
    Observe(axis->mAxisOn);
    SetErrors("ERR_UNABLE_TO_HOME", "ERR_TIMEOUT_HOMING", 15000);
    Update();
}

void NAxisPart_Simulated::NCommandHome::ExecuteCommand()
{
    NAxisPart_Simulated* axis = mAxis;
    axis->mHasBeenHomed = false;
    axis->mTargetPosition = 0.0;
    axis->mTargetSpeed = 30.0;
    axis->mTargetAccel = 1000.0;
    axis->mHomingMove->Do(true);
    // Makes the value differ after each homing, so that observers and displays have a change to
    // show.
    axis->mHomingError = axis->mHomingError.GetValue() + 0.01;
    if (axis->mSimulator)
        axis->mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(&axis->mHasBeenHomed, true, kHomedDelayMs, ""));
}

void NAxisPart_Simulated::NCommandHome::CheckIsDone()
{
    if (!mAxis->mHasBeenHomed.GetValue())
        mAxis->ThrowException("ERR_NOT_HOMED");
}

// ---------------------------------------------------------------------------
// Move to

NAxisPart_Simulated::NCommandMoveTo::NCommandMoveTo(NAxisPart_Simulated* axis) : NSimCommand(axis, "COMMAND_MOVE_TO")
{
    Observe(axis->mActualPosition);
    Observe(axis->mTargetPosition);
    Observe(axis->mHasBeenHomed);
    Observe(axis->mAxisOn);
    Observe(axis->mMotionComplete);
    SetErrors("ERR_UNABLE_TO_MOVE_TO", "ERR_TIMEOUT_MOVING_TO", 5000);
    Update();
}

// An estimated motion time of 3 gives 8000 ms. This replaces the fixed time-out given to
// SetErrors.
uint32_t NAxisPart_Simulated::NCommandMoveTo::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(5000.0 + 1000.0 * mAxis->GetEstimatedMotionTime());
}

void NAxisPart_Simulated::NCommandMoveTo::ExecuteCommand()
{
    NAxisPart_Simulated* axis = mAxis;
    axis->CheckLensClampCeiling();
    const double target = axis->mTargetPosition.GetValue();
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Moving from %03f to %03f",
              axis->mActualPosition.GetValue(), target);
    const double speed = axis->mTargetSpeed.GetValue();
    const double seconds = std::fabs((axis->mActualPosition.GetValue() - target) / speed);
    // From 10.0 to 100.0 at speed 30.0 takes 3 s, so 3000 ms. The cap keeps the value within
    // uint32_t, whose largest value is 4294967295, and leaves room for the kStepMs added to it
    // below.
    const auto duration = static_cast<uint32_t>(std::min(1000.0 * seconds, 4.0e9));
    axis->mMotionComplete = false;
    NSimulator* simulator = axis->mSimulator;
    if (!simulator)
        return;
    const std::string id = axis->GetMoveToCommandSimulationID();
    // Every step starts from where the move started: on a busy machine the
    // simulator may already run the first steps while later ones are being
    // scheduled, and steps taken from the moved position would overshoot.
    const double start = axis->mActualPosition.GetValue();
    const double sign = start > target ? -1.0 : 1.0;
    // For the move from 10.0 to 100.0 at 30.0 this queues 10, 25, 40, 55, 70 and 85 at 0 to 2500
    // ms. The loop stops short of the full duration, because the last position is queued
    // separately.
    for (uint32_t t = 0; t < duration; t += kStepMs)
        simulator->Schedule(
            new NSimulatorCommand_SET_VALUE(&axis->mActualPosition, start + sign * (t / 1000.0) * speed, t, id));
    // The end is written as the target itself, so neither rounding nor a duration that is no
    // multiple of the step leaves the axis beside it. In the example this happens at 3000 ms and
    // the motion is complete at 3500 ms. A move to the present position queues just these two
    // changes.
    simulator->Schedule(new NSimulatorCommand_SET_VALUE(&axis->mActualPosition, target, duration, id));
    simulator->Schedule(new NSimulatorCommand_SET_VALUE(&axis->mMotionComplete, true, duration + kStepMs, id));
}

// Looks at the position alone, so a move counts as done on arrival, before mMotionComplete is
// raised. The hardware axis requires both.
void NAxisPart_Simulated::NCommandMoveTo::CheckIsDone()
{
    if (!mAxis->IsAtPosition(mAxis->mTargetPosition.GetValue(), mAxis->mActualPosition.GetValue(), 1.0))
        mAxis->ThrowException("ERR_NOT_AT_TARGET");
}

// ---------------------------------------------------------------------------
// Turn on and off

NAxisPart_Simulated::NCommandTurnOn::NCommandTurnOn(NAxisPart_Simulated* axis) : NSimCommand(axis, "COMMAND_TURN_ON")
{
    Observe(axis->mAxisOn);
    SetErrors("ERR_UNABLE_TO_TURN_ON", "ERR_TIMEOUT_TURNING_ON", 2000);
    Update();
}

// The change is delayed to act like a real drive; until it comes, CheckIsDone throws.
void NAxisPart_Simulated::NCommandTurnOn::ExecuteCommand()
{
    if (mAxis->mSimulator)
        mAxis->mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(&mAxis->mAxisOn, true, kTurnDelayMs, "TURN ON"));
}

void NAxisPart_Simulated::NCommandTurnOn::CheckIsDone()
{
    if (!mAxis->mAxisOn.GetValue())
        mAxis->ThrowException("ERR_NOT_ON");
}

NAxisPart_Simulated::NCommandTurnOff::NCommandTurnOff(NAxisPart_Simulated* axis)
    : NSimCommand(axis, "COMMAND_TURN_OFF")
{
    Observe(axis->mAxisOn);
    SetErrors("ERR_UNABLE_TO_TURN_OFF", "ERR_TIMEOUT_TURNING_OFF", 1000);
    Update();
}

void NAxisPart_Simulated::NCommandTurnOff::ExecuteCommand()
{
    if (!mAxis->mSimulator)
        return;
    // The move is cancelled first, or its remaining steps would keep changing the position of an
    // axis that is off.
    mAxis->mSimulator->Cancel(mAxis->GetMoveToCommandSimulationID());
    mAxis->mSimulator->Schedule(new NSimulatorCommand_SET_VALUE(&mAxis->mAxisOn, false, kTurnDelayMs, "TURN OFF"));
}

void NAxisPart_Simulated::NCommandTurnOff::CheckIsDone()
{
    if (mAxis->mAxisOn.GetValue())
        mAxis->ThrowException("ERR_NOT_OFF");
}

// ---------------------------------------------------------------------------
// Modulo, reset probe position

NAxisPart_Simulated::NCommandModulo::NCommandModulo(NAxisPart_Simulated* axis) : NSimCommand(axis, "COMMAND_MODULO")
{
    Observe(axis->mActualPosition);
    Observe(axis->mTargetPosition);
    Observe(axis->mAxisOn);
    SetErrors("ERR_UNABLE_TO_SET_MODULO", "ERR_TIMEOUT_SETTING_MODULO", 5000);
    Update();
}

// Accepts the two axes for which the constructor creates this command; the hardware axis accepts
// only 'C'.
void NAxisPart_Simulated::NCommandModulo::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
    if (mAxis->GetAxisID() != 'C' && mAxis->GetAxisID() != 'D')
        mAxis->ThrowException("COMMAND_MODULO_NOT_ALLOWED");
}

void NAxisPart_Simulated::NCommandModulo::ExecuteCommand()
{
    double actual = mAxis->mActualPosition.GetValue();
    const double target = mAxis->mTargetPosition.GetValue();
    // Adding or subtracting 360 never changes an infinite value, so the loops below would not end.
    if (!std::isfinite(actual) || !std::isfinite(target))
        return;
    // Shifts the position by whole turns until the target lies above actual - 180 and at most at
    // actual + 180. From 350 with target 10 it becomes -10; from 0 with target 370 it becomes 360.
    // At exactly half a turn, as from 190 with target 10, it goes down to -170.
    while (actual - 180.0 >= target)
        actual -= 360.0;
    while (target > actual + 180.0)
        actual += 360.0;
    mAxis->mActualPosition = actual;
}

void NAxisPart_Simulated::NCommandModulo::CheckIsDone()
{
    const double actual = mAxis->mActualPosition.GetValue();
    const double target = mAxis->mTargetPosition.GetValue();
    // The same half-open range that ExecuteCommand establishes. It is written as a negated
    // condition so that a NaN, for which each comparison is false, ends in the error as well.
    if (!(target > actual - 180.0 && target <= actual + 180.0))
        mAxis->ThrowException("ERR_NO_MODULO_SET");
}

NAxisPart_Simulated::NCommandResetProbePos::NCommandResetProbePos(NAxisPart_Simulated* axis)
    : NSimCommand(axis, "COMMAND_RESETPOS")
{
    DisablePowerLineCheck();
    SetErrors("ERR_UNABLE_RESETPOS", "ERR_RESETPOS_TIMEOUT", 5000);
    Update();
}

// ---------------------------------------------------------------------------
// Align phases and move to limit (no axis creates them)

NAxisPart_Simulated::NCommandAlignPhases::NCommandAlignPhases(NAxisPart_Simulated* axis)
    : NSimCommand(axis, "COMMAND_ALIGN_PHASES")
{
    Observe(axis->mPhasesAligned);
    SetErrors("ERR_UNABLE_TO_ALIGN_PHASES", "ERR_TIMEOUT_ALIGN_PHASES", 100);
    Update();
}

// Needs the home and move commands, which a 'P' axis does not have. The flag is set as the last
// step of a round, so a round that runs through ends the loop.
void NAxisPart_Simulated::NCommandAlignPhases::ExecuteCommand()
{
    NAxisPart_Simulated* axis = mAxis;
    axis->mPhasesAligned = false;
    for (int round = 0; round < 3 && !axis->mPhasesAligned.GetValue(); ++round) {
        axis->GetInitCommand()->Do(true);
        axis->SetErrorCheckEnabled(false);
        axis->SlowUpdate(false);
        axis->mHomeCommand->Do(true);
        axis->mTargetPosition = 90.0;
        // Set after homing, because the home command writes its own speed and acceleration into
        // the same parameters.
        axis->mTargetSpeed = axis->mTargetSpeed.GetMax();
        axis->mTargetAccel = axis->mTargetAccel.GetMax();
        axis->mMoveToCommand->Do(true);
        axis->mTargetPosition = 0.0;
        axis->mMoveToCommand->Do(true);
        axis->mPhasesAligned = true;
    }
    axis->SetErrorCheckEnabled(true);
}

void NAxisPart_Simulated::NCommandAlignPhases::CheckIsDone()
{
    if (!mAxis->mPhasesAligned.GetValue())
        mAxis->ThrowException("ERR_NOT_ALIGN_PHASES");
}

NAxisPart_Simulated::NCommandMoveToLimit::NCommandMoveToLimit(NAxisPart_Simulated* axis)
    : NSimCommand(axis, "COMMAND_MOVE_TO_LIMIT")
{
    SetErrors("ERR_UNABLE_TO_MOVE_TO_LIMIT", "ERR_TIMEOUT_MOVING_TO_LIMIT", 1000);
    Update();
}

void NAxisPart_Simulated::NCommandMoveToLimit::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
    if (mAxis->GetAxisID() != 'X')
        mAxis->ThrowException("COMMAND_MOVE_TO_LIMIT_NOT_ALLOWED");
}

// Checks the axis letter itself as well, so it does not rely on CheckPrecondition having run. The
// move uses whatever speed and acceleration were set last.
void NAxisPart_Simulated::NCommandMoveToLimit::ExecuteCommand()
{
    if (mAxis->GetAxisID() != 'X')
        mAxis->ThrowException("COMMAND_MOVE_TO_LIMIT_NOT_ALLOWED");
    mAxis->mTargetPosition = 90.0;
    mAxis->mMoveToCommand->Do(true);
}

void NAxisPart_Simulated::NCommandMoveToLimit::CheckIsDone()
{
    // The 90.0 must match the target set in ExecuteCommand. It is compared directly, so a target
    // changed later does not affect the result.
    if (!mAxis->IsAtPosition(90.0, mAxis->mActualPosition.GetValue(), 1.0))
        mAxis->ThrowException("ERR_NOT_AT_LIMIT");
}
