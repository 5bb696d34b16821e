/*
 * Drives the spindle through a serial motor controller. Init opens the link, which turn on, set
 * speed and turn off require; reset can also close and reopen it. The commands share three speeds:
 * the requested one, the commanded one last given to the drive, and the monitored one, which arms
 * the base class's speed check. A command that changes the speed clears the monitored speed first,
 * and turn on and set speed arm it again after success. SlowUpdate polls the drive and writes the
 * actual speed, which the commands' done tests wait for.
 */
#include "machine/spindle/NSpindle_RevA.h"

#include "machine/axis/NSpindleSelector.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/thread/NLog.h"

#include <algorithm>
#include <cmath>

using NUtils::NWException;

// Returns null while simulating or for another revision, so a caller can try one variant after the
// other.
NSpindle_RevA* NSpindle_RevA::CreateIfRevMatch(bool simulating, const std::string& revision,
                                               const std::string& device, NMotionSystem* motionSystem,
                                               NTechnosoftGroup* group, NSpindleSelector* selector,
                                               AMC_Controller_Instance* link)
{
    if (simulating || revision != kRevision)
        return nullptr;
    return new NSpindle_RevA(device, motionSystem, group, selector, link);
}

// The controller is built before the commands because they observe its link parameter as soon as
// they are constructed.
NSpindle_RevA::NSpindle_RevA(const std::string& device, NMotionSystem* motionSystem, NTechnosoftGroup* group,
                             NSpindleSelector* selector, AMC_Controller_Instance* link)
    : NSpindle(kRevision, motionSystem, group, selector),
      mController(std::make_unique<NControllerInterface>(device, link))
{
    mInitCommand = new NCommandInit(this);
    mTurnOnCommand = new NCommandTurnOn(this);
    mTurnOffCommand = new NCommandTurnOff(this);
    mSetSpeedCommand = new NCommandSetSpeed(this);
    mResetCommand = new NCommandReset(this);
    mResetCommand->ExecuteWhenStopping();

    AddCommand(mInitCommand, true);
    SetInitCommand(mInitCommand);
    AddCommand(mTurnOnCommand, true);
    AddCommand(mTurnOffCommand, true);
    AddCommand(mSetSpeedCommand, true);
    AddCommand(mResetCommand, true);

    // The drive reports none of these: they show a healthy drive.
    mDriveEnabled.Init(true, "(none)");
    mDrivePowered.Init(true, "(none)");
    mDriveError.Init(false, "(none)");

    // Loading comes after the base class has registered the saved parameters, and saving straight
    // after it writes the set back.
    NSetupSystem::Load(kSetupAddress);
    NSetupSystem::Save(false, kSetupAddress);

    // The base class starts the requested speed at 15000. With all three speeds at 0, SlowUpdate
    // leaves the drive alone until a speed is requested or commanded.
    mRequestedSpeed = 0;
    mMonitoredSpeed = 0;
    mCommandedSpeed = 0;
    mReadErrors = 0;
}

NSpindle_RevA::~NSpindle_RevA()
{
    // The commands observe the controller's link parameter: they go first.
    DeleteAllCommands();
}

// A running spindle just has to turn when it should, so a drop under load raises no error.
// Otherwise the speed must exceed two thirds or so of the target: for 15000 the limit is 15000 -
// 4950 = 10050, so 10050 fails and 10051 passes. There is no upper limit.
bool NSpindle_RevA::IsAtSpeed(double target, double actual, bool running) const
{
    if (running)
        return target > 0 ? actual > 0 : actual == 0;
    return actual > target - target * 33 / 100;
}

// Sends whatever the requested speed holds at that moment, so callers set it first.
void NSpindle_RevA::SetCSPD()
{
    mController->SetJogSpeed(mRequestedSpeed.GetValue());
    mController->SetMaxAcceleration(300);
}

// The port must be set up before the queries, which talk over it. An exception passes to the
// calling command, which refreshes the link state before rethrowing.
void NSpindle_RevA::OpenLink()
{
    mController->SetupSerial();
    mController->GetFirmware();
    mController->GetKI();
    mController->GetDriveStatus();
}

void NSpindle_RevA::RefreshLinkState()
{
    // Tells the commands waiting on the link; only from a command's own run.
    mController->IsConnectionOpened();
}

// Returns true when the drive was polled. Writing the actual speed notifies the speed check and
// the commands that observe it.
bool NSpindle_RevA::SlowUpdate(bool)
{
    // At rest the 0 is written without asking the drive. Turn off and reset clear all three speeds
    // and then rely on this branch to satisfy their done tests.
    if (mRequestedSpeed.GetValue() == 0 && mCommandedSpeed.GetValue() == 0 && mMonitoredSpeed.load() == 0) {
        mActualSpeed = 0;
        return false;
    }
    // A speed was requested but none is commanded yet: the last actual speed stays as it is.
    if (mCommandedSpeed.GetValue() == 0)
        return false;

    try {
        const double speed = mController->GetCurrentSpeed(mReadErrors.load() <= 1);
        if (mActualSpeed.GetValue() != speed)
            NLog::Log(&GetLogSource(), NLog::LOG_THROUGHPUT, NLog::LEVEL_SWD2, "Spindle speed change to %f", speed);
        // A spindle dragged backwards turns all the same: its speed is the
        // magnitude, never a negative value the speed parameter would refuse.
        const double magnitude = std::fabs(speed);
        // The fraction is dropped, so -1234.7 is stored as 1234. A reading that is not finite or
        // too high is ignored: it neither changes the speed nor counts as an error, and it doesn't
        // clear the error count either.
        if (std::isfinite(magnitude) && magnitude < kImplausibleSpeed) {
            mActualSpeed = static_cast<int>(magnitude);
            mReadErrors = 0;
        }
    } catch (const std::exception&) {
        // A failed read is counted and logged but tolerated, and the last speed stays in place.
        // One plausible reading sets the count back to 0.
        const unsigned count = ++mReadErrors;
        NLog::Log(&GetLogSource(), NLog::LOG_THROUGHPUT, NLog::LEVEL_SWD2, "Spindle Speed Read Error #%d",
                  static_cast<int>(count));
    }
    // The first throw comes at error kMaxReadErrors + 1. The count is kept, so later polls throw
    // too until a plausible reading arrives.
    if (mReadErrors.load() > kMaxReadErrors)
        throw NWException("Unable to communicate with spindle controller");
    return true;
}

// ---------------------------------------------------------------------------
// Common

NSpindle_RevA::NCommand::NCommand(NSpindle_RevA* spindle, const char* nameKey, const char* doError,
                                  const char* timeoutError)
    : NPartCommand(spindle->GetStringID(nameKey), spindle->GetUID()),
      mSpindle(spindle),
      mDoError(doError),
      mTimeoutError(timeoutError)
{
}

// The spindle's parameters would otherwise keep a pointer to a deleted command.
NSpindle_RevA::NCommand::~NCommand()
{
    NCommand::StopObserving();
}

void NSpindle_RevA::NCommand::StopObserving()
{
    for (NUtils::NObservable* observable : mObserved)
        observable->RemoveObserver(this);
    // Emptying the list lets this run twice, once on request and again from the destructor,
    // without removing an observer a second time.
    mObserved.clear();
    NPartCommand::StopObserving();
}

// Null entries are skipped because a spindle may have no selector. Calls add up, so a command can
// observe a common set and then extra values.
void NSpindle_RevA::NCommand::Observe(const std::vector<NUtils::NObservable*>& observables)
{
    for (NUtils::NObservable* observable : observables) {
        if (!observable)
            continue;
        observable->AddObserver(this, NUtils::OBSERVER_NORMAL);
        mObserved.push_back(observable);
    }
}

// These are the values the preconditions and done tests read, so a change of one of them can
// change their outcome.
void NSpindle_RevA::NCommand::ObserveSpeedsAndLink()
{
    Observe({&mSpindle->mActualSpeed, &mSpindle->mRequestedSpeed, mSpindle->mSpindleSelector,
             &mSpindle->mController->GetLinkNeedsSetupParam()});
}

// One setting serves all commands here. The lower bound matters for the cast: -1 would become
// 4294967295 ms, a wait of about 49 days.
uint32_t NSpindle_RevA::NCommand::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(std::max(0, mSpindle->mSetSpeedTimeout.GetValue()));
}

void NSpindle_RevA::NCommand::InitIfNeeded()
{
    NPartCommand* init = mSpindle->GetInitCommand();
    if (init && !init->IsDone())
        init->Do(true);
}

void NSpindle_RevA::NCommand::CheckCanUseSpindle() const
{
    if (mSpindle->mSpindleSelector)
        mSpindle->mSpindleSelector->CheckCanUseSpindle();
}

void NSpindle_RevA::NCommand::CheckLink() const
{
    if (!mSpindle->LinkOpened())
        throw NWException("INIT_SPINDLE_NEEDED");
}

void NSpindle_RevA::NCommand::ThrowKey(const char* key) const { throw NWException(mSpindle, key); }

// Names the requested speed as the target, where the base class's monitor names the commanded one.
void NSpindle_RevA::NCommand::ThrowNotAtSpeed() const
{
    NUtils::NWStringVar vars;
    vars.Set("ASPD", static_cast<double>(mSpindle->mActualSpeed.GetValue()));
    vars.Set("TSPD", static_cast<double>(mSpindle->mRequestedSpeed.GetValue()));
    throw NWException(mSpindle->GetStringID("SPINDLE_NOT_AT_SPEED"), vars);
}

// ---------------------------------------------------------------------------
// Init, reset

NSpindle_RevA::NCommandInit::NCommandInit(NSpindle_RevA* spindle)
    : NCommand(spindle, "COMMAND_INIT", "ERR_UNABLE_TO_INIT_SPINDLE", "ERR_INIT_TIMEOUT")
{
    DisablePowerLineCheck();
    AllowRedo(true);
    Update();
}

// Repeating init on an open link does no more than refresh its state. The refresh also runs on
// failure, so that commands observing the link learn of it before the exception leaves.
void NSpindle_RevA::NCommandInit::ExecuteCommand()
{
    try {
        if (!mSpindle->LinkOpened())
            mSpindle->OpenLink();
    } catch (...) {
        mSpindle->RefreshLinkState();
        throw;
    }
    mSpindle->RefreshLinkState();
}

// An open link is not enough: a part error keeps init undone.
void NSpindle_RevA::NCommandInit::CheckIsDone()
{
    if (mSpindle->HasError())
        ThrowKey("ON_ERROR");
    if (!mSpindle->LinkOpened())
        ThrowKey("SERIAL_COMM_NOT_OPENED");
}

// Turn off disables the error check; init, reset and turn on enable it again.
void NSpindle_RevA::NCommandInit::PostExecution() { mSpindle->SetErrorCheckEnabled(true); }

NSpindle_RevA::NCommandReset::NCommandReset(NSpindle_RevA* spindle)
    : NCommand(spindle, "COMMAND_RESET", "ERR_UNABLE_TO_RESET_SPINDLE", "ERR_RESET_TIMEOUT")
{
    DisablePowerLineCheck();
    AllowRedo(true);
    // Its done test waits for the measured speed and the link: it wakes
    // when they change instead of sitting out its time-out.
    Observe({&mSpindle->mActualSpeed, &mSpindle->mController->GetLinkNeedsSetupParam()});
    Update();
}

void NSpindle_RevA::NCommandReset::ExecuteCommand()
{
    NSpindle_RevA* spindle = mSpindle;
    NControllerInterface& controller = *spindle->mController;
    // Closing the connection here makes the test below find the link closed and open it afresh. A
    // healthy link is kept.
    if (spindle->LinkOpened() && controller.ReconnectNeeeded()) {
        spindle->ClearError();
        controller.CloseConnection();
    }
    try {
        if (!spindle->LinkOpened())
            spindle->OpenLink();
    } catch (...) {
        spindle->RefreshLinkState();
        throw;
    }
    spindle->RefreshLinkState();
    if (spindle->LinkOpened()) {
        // The monitored speed goes first: with it at 0, the changes that follow notify the speed
        // check without raising an error.
        spindle->mMonitoredSpeed = 0;
        spindle->mRequestedSpeed = 0;
        spindle->mCommandedSpeed = 0;
        controller.EndJog();
    }
}

void NSpindle_RevA::NCommandReset::CheckIsDone()
{
    if (!mSpindle->LinkOpened())
        ThrowKey("SERIAL_COMM_NOT_OPENED");
    if (mSpindle->mActualSpeed.GetValue() != 0)
        ThrowKey("SPINDLE_NOT_OFF");
}

void NSpindle_RevA::NCommandReset::PostExecution() { mSpindle->SetErrorCheckEnabled(true); }

// ---------------------------------------------------------------------------
// Turn on

NSpindle_RevA::NCommandTurnOn::NCommandTurnOn(NSpindle_RevA* spindle)
    : NCommand(spindle, "COMMAND_TURN_ON", "ERR_UNABLE_TO_TURN_ON", "ERR_TURN_ON_TIMEOUT")
{
    ObserveSpeedsAndLink();
    Update();
}

// Needs a spindle at rest, the selector's consent and an open link, in that order; the first one
// missing is reported.
void NSpindle_RevA::NCommandTurnOn::CheckPrecondition()
{
    if (mSpindle->mActualSpeed.GetValue() != 0)
        ThrowKey("SPINDLE_NOT_OFF");
    CheckCanUseSpindle();
    CheckLink();
}

void NSpindle_RevA::NCommandTurnOn::ExecuteCommand()
{
    NSpindle_RevA* spindle = mSpindle;
    // Selecting comes before the drive is started, so a selector that throws leaves the motor
    // still.
    if (spindle->mSpindleSelector)
        spindle->mSpindleSelector->SelectSpindle();
    spindle->mMonitoredSpeed = 0;
    // The parameters follow the drive call: if it throws, they keep their former values. The
    // non-zero commanded speed then makes SlowUpdate poll the drive.
    spindle->mController->StartJog(kJogSpeed);
    spindle->mRequestedSpeed = kJogSpeed;
    spindle->mCommandedSpeed = kJogSpeed;
    // The drive needs a moment before its first speed reading means anything.
    Wait(kSpinUpMs);
}

void NSpindle_RevA::NCommandTurnOn::CheckIsDone()
{
    if (mSpindle->mActualSpeed.GetValue() < kTurningSpeed)
        ThrowNotAtSpeed();
}

// The check is armed once the spindle is known to turn; armed earlier, the spin-up from 0 would
// raise an error.
void NSpindle_RevA::NCommandTurnOn::PostExecution()
{
    mSpindle->mMonitoredSpeed = mSpindle->mRequestedSpeed.GetValue();
    mSpindle->SetErrorCheckEnabled(true);
}

// The order matters: SetCSPD sends the requested speed, so the reverse order would send the old
// one. The commanded speed stays, which keeps SlowUpdate reading while the spindle slows down.
void NSpindle_RevA::NCommandTurnOn::ExecuteStop()
{
    mSpindle->mRequestedSpeed = 0;
    mSpindle->SetCSPD();
}

// ---------------------------------------------------------------------------
// Turn off

NSpindle_RevA::NCommandTurnOff::NCommandTurnOff(NSpindle_RevA* spindle)
    : NCommand(spindle, "COMMAND_TURN_OFF", "ERR_UNABLE_TO_TURN_OFF", "ERR_TURN_OFF_TIMEOUT")
{
    ObserveSpeedsAndLink();
    Update();
}

// A spindle at rest is accepted too; its ramp is skipped and the jog is just ended.
void NSpindle_RevA::NCommandTurnOff::CheckPrecondition()
{
    CheckCanUseSpindle();
    CheckLink();
}

void NSpindle_RevA::NCommandTurnOff::ExecuteCommand()
{
    NSpindle_RevA* spindle = mSpindle;
    NControllerInterface& controller = *spindle->mController;
    // Ramp down in two steps before the brake takes the rest.
    if (spindle->mRequestedSpeed.GetValue() > kJogSpeed) {
        spindle->mRequestedSpeed = kJogSpeed;
        controller.StartJog(kJogSpeed);
        spindle->mCommandedSpeed = kJogSpeed;
    }
    // After the first step the requested speed is kJogSpeed, so a fast spindle passes through both
    // steps. One requested at kJogSpeed or below takes this step alone.
    if (spindle->mRequestedSpeed.GetValue() != 0) {
        spindle->mRequestedSpeed = kRampDownSpeed;
        controller.StartJog(kRampDownSpeed);
        spindle->mCommandedSpeed = kRampDownSpeed;
    }
    spindle->mMonitoredSpeed = 0;
    spindle->mRequestedSpeed = 0;
    spindle->mCommandedSpeed = 0;
    controller.EndJog();
}

void NSpindle_RevA::NCommandTurnOff::CheckIsDone()
{
    if (mSpindle->mActualSpeed.GetValue() != 0)
        ThrowKey("SPINDLE_NOT_OFF");
}

// Gives back the selection made by turn on. The error check stays off while the spindle is at
// rest.
void NSpindle_RevA::NCommandTurnOff::PostExecution()
{
    mSpindle->SetErrorCheckEnabled(false);
    mSpindle->mMonitoredSpeed = 0;
    if (mSpindle->mSpindleSelector)
        mSpindle->mSpindleSelector->UnSelectSpindle();
}

// ---------------------------------------------------------------------------
// Set speed

NSpindle_RevA::NCommandSetSpeed::NCommandSetSpeed(NSpindle_RevA* spindle)
    : NCommand(spindle, "COMMAND_SET_SPEED", "ERR_UNABLE_TO_SET_SPEED", "ERR_SET_SPEED_TIMEOUT")
{
    ObserveSpeedsAndLink();
    // The done test also compares the commanded speed, which the common set leaves out.
    Observe({&mSpindle->mCommandedSpeed});
    Update();
}

void NSpindle_RevA::NCommandSetSpeed::CheckPrecondition()
{
    CheckCanUseSpindle();
    if (mSpindle->mActualSpeed.GetValue() < kTurningSpeed)
        ThrowKey("SPINDLE_NOT_ON");
    // For whole numbers this refuses values below kJogSpeed. Exactly kJogSpeed passes and is
    // raised by one in ExecuteCommand.
    if (mSpindle->mRequestedSpeed.GetValue() <= kJogSpeed - 1)
        ThrowKey("REQUESTED_SPEED_LOWER_THAN_5000RPM");
    CheckLink();
}

void NSpindle_RevA::NCommandSetSpeed::ExecuteCommand()
{
    NSpindle_RevA* spindle = mSpindle;
    // Pauses the speed check during the change; PostExecution arms it with the new speed.
    spindle->mMonitoredSpeed = 0;
    // A set speed is always above the turn-on speed.
    if (spindle->mRequestedSpeed.GetValue() <= kJogSpeed)
        spindle->mRequestedSpeed = kJogSpeed + 1;
    spindle->mController->StartJog(spindle->mRequestedSpeed.GetValue());
    // Written after the drive has taken the speed, so the done test can't pass on a request that
    // was never sent.
    spindle->mCommandedSpeed = spindle->mRequestedSpeed.GetValue();
}

void NSpindle_RevA::NCommandSetSpeed::CheckIsDone()
{
    // Until the drive is given the requested speed it keeps the one it had:
    // a spindle still turning at the previous speed, within a third of the
    // new one, has not been set to it.
    if (mSpindle->mCommandedSpeed.GetValue() != mSpindle->mRequestedSpeed.GetValue())
        ThrowNotAtSpeed();
    // Slowing from 20000 to 15000 passes at once, as the actual speed is already above 10050;
    // speeding up from 8000 has to wait until it exceeds that limit.
    if (!mSpindle->IsAtSpeed(mSpindle->mRequestedSpeed.GetValue(), mSpindle->mActualSpeed.GetValue(), false))
        ThrowNotAtSpeed();
}

void NSpindle_RevA::NCommandSetSpeed::PostExecution()
{
    mSpindle->mMonitoredSpeed = mSpindle->mRequestedSpeed.GetValue();
}

// Stopping a speed change brings the spindle to rest instead of back to its previous speed.
void NSpindle_RevA::NCommandSetSpeed::ExecuteStop()
{
    mSpindle->mRequestedSpeed = 0;
    mSpindle->SetCSPD();
}
