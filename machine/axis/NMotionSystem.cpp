/*
 * Moves the three axes together and takes a PVT profile through a shared profile worker.
 * SetPvtProfile stores the profile and takes an identifier from the worker, init hands both over
 * with the limits and the mode, and start runs the result; this order is required, as the
 * preconditions refuse a start without an init. A done test returns normally when its command is
 * done and throws otherwise, so the same exceptions mean "not yet" during a wait and carry the
 * real failure at its end. Fields that the worker's thread may read while a command runs are
 * atomic or guarded by a mutex.
 */
#include "machine/axis/NMotionSystem.h"

#include "drive/profile/NCoordinateSystem.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using NUtils::NWException;
using NUtils::NWStringID;
using Worker = NTechnosoftMultiAxisMotionProfile;

// The commands refer to these texts by key, as plain strings passed to Throw or to their
// constructors. The compiler cannot check a key, so one renamed here must be renamed at its uses
// as well.
void NXzcAxes_Language::DefineText()
{
    SetText("TITLE", "XZC Axes");
    SetText("COMMAND_INIT_MOTION_PROFILE", "Init. motion profile");
    SetText("COMMAND_START_MOTION_PROFILE", "Start motion profile");
    SetText("COMMAND_STOP_MOTION_PROFILE", "Stop motion profile");
    SetText("MOTION_COMPLETE", "Motion complete");
    SetText("COMMAND_MOVE_XZC", "Move XZC");
    SetText("ERR_UNABLE_TO_MOVE_XZC", "Unable to move XZC axis.");
    SetText("ERR_TIMEOUT_MOVING_XZC", "Timeout while moving XZC axis.");
    SetText("ERR_NO_COORDINATE_SYSTEM", "No coordinate system defined.");
    SetText("ERR_NO_COORDINATE_SYSTEM_SELECTED", "No coordinate system selected.");
    SetText("ERR_COORDINATE_SYSTEM_DOESNT_EXIST", "The coordinate system selected doesn't exist.");
    SetText("ERR_NO_PROFILE", "No motion profile selected.");
    SetText("ERR_NOT_READY", "The machine is not ready to run a new motion profile.");
    SetText("ERR_DIFF_PROFILE_RUNNING", "A different motion profile is running.");
    SetText("ERR_UNABLE_INIT_MOTION_PROFILE", "Unable to initialize the motion profile.");
    SetText("ERR_TIMEOUT_INIT_MOTION_PROFILE", "Timeout to initialize the motion profile.");
    SetText("ERR_PROFILE_TOO_LONG", "The profile to execute is too long. Please adjust process settings.");
    SetText("ERR_PROFILE_HAS_ERROR", "The motion profile is on error.");
    SetText("ERR_NOT_INIT", "The motion profile has not been initialized.");
    SetText("ERR_UNABLE_START_MOTION_PROFILE", "Unable to run the motion profile.");
    SetText("ERR_TIMEOUT_START_MOTION_PROFILE", "Timeout to run the motion profile.");
    SetText("ERR_UNABLE_TO_INIT", "Unable to initialize the motion profile.");
    SetText("ERR_UNABLE_STOP_MOTION_PROFILE", "Unable to stop the motion profile.");
    SetText("ERR_TIMEOUT_STOP_MOTION_PROFILE", "Timeout to stop the motion profile.");
}

namespace {

// Lowest C speed of a synchronised move. It also keeps the C target speed above zero when C has no
// distance to cover.
constexpr double kMinimumSyncCSpeed = 45.0;

void InitLimit(NUtils::NUIDoubleParam& param, double value, double minimum, double maximum, const char* name,
               const char* label)
{
    param.Init(value, minimum, maximum, name);
    param.SetUILabel(label);
}

} // namespace

NUtils::NIntParam& NMotionSystem::CurrentPvtProfileId()
{
    // Created at the first call, so it exists whenever a command's constructor registers on it.
    static NUtils::NIntParam id(0, true);
    return id;
}

NMotionSystem::NMotionSystem(NTechnosoftGroup* group, NTechnosoftMultiAxisMotionProfile* profile, NAxisPart* x,
                             NAxisPart* z, NAxisPart* c, bool shownInDiagnostics)
    : NPart("NMotionSystem", NWStringID(NXzcAxes_Language().GetClassID(), "TITLE"),
            x && x->IsInSimulation() ? "Sim" : "A", shownInDiagnostics),
      mX(x),
      mZ(z),
      mC(c),
      mTexts(NXzcAxes_Language().GetClassID()),
      mGroup(group),
      mMotionProfile(profile)
{
    InitLimit(mMinTimePerPoint, 10.0, 8.0, 50.0, "MinTimePerPoint", "Min Time Pvt");
    // Value, minimum and maximum are the same, so the range allows 500 alone.
    InitLimit(mMaxTimePerPoint, 500.0, 500.0, 500.0, "MaxTimePerPoint", "Max Time Pvt");
    InitLimit(mMaxXVel, 20.0, 10.0, 30.0, "MaxXVel", "Max X Vel");
    InitLimit(mMaxYVel, 20.0, 10.0, 30.0, "MaxYVel", "Max Y Vel");
    InitLimit(mMaxCVel, 90.0, 45.0, 100.0, "MaxCVel", "Max C Vel");
    mPvt.Init(true, "PVT");
    mPvt.SetDefaultValue(true);
    CurrentPvtProfileId().SetValue(0);

    // Created last, because each constructor already uses the system: it registers on the axes,
    // the profile identifier or the worker, and calls Update.
    mMoveToCommand = new NCommandMoveTo(this);
    mInitProfileCommand = new NCommandInitProfile(this);
    mStartProfileCommand = new NCommandStartProfile(this);
    mStopProfileCommand = new NCommandStopProfile(this);
    AddCommand(mMoveToCommand, false);
    AddCommand(mInitProfileCommand, false);
    AddCommand(mStartProfileCommand, false);
    AddCommand(mStopProfileCommand, false);
    mStopProfileCommand->ExecuteWhenStopping();
}

NMotionSystem::~NMotionSystem()
{
    // The list is copied first, so that the loop does not walk a container that DeleteCommand may
    // change.
    const std::vector<NPartCommand*> commands = GetAllCommands();
    for (NPartCommand* command : commands)
        DeleteCommand(command);
}

void NMotionSystem::SetPvtProfile(NMultiAxisPvtProfile* profile, NCoordinateSystem* system,
                                  const std::string& boardNames)
{
    {
        std::lock_guard<std::mutex> lock(mBoardNamesMutex);
        mBoardNames = boardNames;
    }
    mLowerProbeInUse = false;
    mUpperProbeInUse = false;
    mProfile = profile;
    // The duration of the X axis stands for the whole profile. A missing profile, a missing X axis
    // or a negative sum gives 0, which leaves the start command with its fixed margin alone.
    const NPvtProfile* xAxis = profile ? profile->GetProfile('X') : nullptr;
    const int64_t duration = xAxis ? xAxis->GetSumOfTime() : 0;
    mExpectedDuration = duration > 0 ? static_cast<uint64_t>(duration) : 0;
    // The profile commands observe this identifier. As long as it differs from the worker's last
    // one, the done tests of init and start throw ERR_DIFF_PROFILE_RUNNING, so the end of an
    // earlier profile cannot pass for the end of this one.
    if (mMotionProfile)
        CurrentPvtProfileId().SetValue(mMotionProfile->GetNextProfileId());
    mCoordinateSystem = system;
}

std::string NMotionSystem::GetBoardNames() const
{
    std::lock_guard<std::mutex> lock(mBoardNamesMutex);
    return mBoardNames;
}

NMultiAxisPvtProfile* NMotionSystem::GetConvertedProfile()
{
    if (mMotionProfile)
        mMotionProfile->AdjustData();
    return mProfile.load();
}

MotionProfileLimits NMotionSystem::GetLimits() const
{
    MotionProfileLimits limits;
    limits.mMaxCSpeed = mMaxCVel.GetValue();
    limits.mMaxZSpeed = mMaxXVel.GetValue();
    limits.mMaxXSpeed = mMaxYVel.GetValue();
    limits.mMinTimePerPoint = mMinTimePerPoint.GetValue();
    limits.mMaxTimePerPoint = mMaxTimePerPoint.GetValue();
    return limits;
}

// ---------------------------------------------------------------------------
// Common

NMotionSystem::NMotionCommand::NMotionCommand(NMotionSystem* system, const char* nameKey, const char* logSource,
                                              const char* doError, const char* timeoutError)
    : NPartCommand(system->mTexts.GetStringID(nameKey), logSource),
      mSystem(system),
      mDoError(doError),
      mTimeoutError(timeoutError)
{
}

NMotionSystem::NMotionCommand::~NMotionCommand()
{
    // The observed parameters can outlive the command and would otherwise call back into a
    // destroyed object.
    NMotionCommand::StopObserving();
}

void NMotionSystem::NMotionCommand::StopObserving()
{
    // May run more than once, for instance explicitly and then from the destructor: the flag in
    // ObserveWorker and the cleared list leave nothing to remove the second time.
    ObserveWorker(false);
    for (NUtils::NObservable* observable : mObserved)
        observable->RemoveObserver(this);
    mObserved.clear();
    NPartCommand::StopObserving();
}

NWStringID NMotionSystem::NMotionCommand::GetDoError()
{
    return mSystem->mTexts.GetStringID(mDoError);
}

NWStringID NMotionSystem::NMotionCommand::GetTimeoutError()
{
    return mSystem->mTexts.GetStringID(mTimeoutError);
}

void NMotionSystem::NMotionCommand::Observe(NUtils::NObservable& observable)
{
    observable.AddObserver(this);
    mObserved.push_back(&observable);
}

void NMotionSystem::NMotionCommand::ObserveWorker(bool observe)
{
    Worker* worker = mSystem->mMotionProfile;
    // The flag pairs each registration with one removal, so a repeated call changes nothing.
    // Without a worker the flag stays false.
    if (!worker || observe == mObservingWorker)
        return;
    mObservingWorker = observe;
    if (observe)
        worker->AddStateObserver(this);
    else
        worker->RemoveStateObserver(this);
}

void NMotionSystem::NMotionCommand::Throw(const char* key) const
{
    throw NWException(mSystem->mTexts.GetStringID(key));
}

void NMotionSystem::NMotionCommand::EndWithWorkerError(const NWException& error)
{
    // Meant for done tests that check IsErrorSuppressed early: once the error is suppressed, their
    // next pass returns there and does not fire it again.
    mSystem->FireError(error);
    SuppressError(error);
    throw error;
}

// ---------------------------------------------------------------------------
// Synchronised move

NMotionSystem::NCommandMoveTo::NCommandMoveTo(NMotionSystem* system)
    : NMotionCommand(system, "COMMAND_MOVE_XZC", "NCOMMANDMOVETO", "ERR_UNABLE_TO_MOVE_XZC", "ERR_TIMEOUT_MOVING_XZC")
{
    // A change of any of these nine parameters can complete the move. All three axes must exist by
    // now.
    for (NAxisPart* axis : {system->mX, system->mZ, system->mC}) {
        Observe(axis->GetMotionComplete());
        Observe(axis->GetTargetPosition());
        Observe(axis->GetActualPosition());
    }
    Update();
}

void NMotionSystem::NCommandMoveTo::InitIfNeeded()
{
    for (NAxisPart* axis : {mSystem->mX, mSystem->mZ, mSystem->mC})
        if (NPartCommand* move = axis->GetMoveToCommand())
            move->InitIfNeeded();
}

void NMotionSystem::NCommandMoveTo::ExecuteCommand()
{
    // Slows the quicker axes so that all arrive with the slowest. With distances of 100, 50 and 90
    // and target speeds of 50, 50 and 30, the axes need 2, 1 and 3 s. The longest is 3 s, so the
    // speeds become 33.3, 16.7 and 30, and the floor then raises C to 45: it arrives after 2 s,
    // ahead of X and Z. Acceleration is left out of the calculation.
    NAxisPart* axes[] = {mSystem->mX, mSystem->mZ, mSystem->mC};
    double distance[3];
    double longest = 0.0;
    for (int i = 0; i < 3; ++i) {
        // Must come before the speeds and accelerations are overwritten below, since PostExecution
        // restores what is saved here.
        axes[i]->StoreCurrentSpeedAndAcc();
        distance[i] = std::fabs(axes[i]->GetActualPosition().GetValue() - axes[i]->GetTargetPosition().GetValue());
        // With a target speed of zero, a distance to cover gives infinity, which takes the early
        // return below. No distance gives NaN, which std::max drops here because its comparison is
        // false.
        longest = std::max(longest, distance[i] / axes[i]->GetTargetSpeed().GetValue());
    }
    // Every axis already stands at its target: nothing to move.
    if (!(longest > 0.0) || !std::isfinite(longest)) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "No distance to cover for XZBC moveto");
        return;
    }
    double speed[3];
    for (int i = 0; i < 3; ++i)
        speed[i] = distance[i] / longest;
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Setting speeds to  %f %f %f to sync XZBC moveto", speed[0],
              speed[1], speed[2]);
    axes[0]->GetTargetSpeed() = speed[0];
    axes[1]->GetTargetSpeed() = speed[1];
    axes[2]->GetTargetSpeed() = std::max(speed[2], kMinimumSyncCSpeed);
    axes[0]->GetTargetAccel() = 200.0;
    axes[1]->GetTargetAccel() = 200.0;
    axes[2]->GetTargetAccel() = 720.0;
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Timeout for XZBC moveto %f", longest);
    // A separate loop, so that every speed and acceleration is set before the first axis starts.
    for (NAxisPart* axis : axes)
        if (NPartCommand* move = axis->GetMoveToCommand())
            move->Do(false);
}

void NMotionSystem::NCommandMoveTo::CheckIsDone()
{
    // The first axis whose test throws ends the loop, so the move is done only when all three axes
    // are.
    for (NAxisPart* axis : {mSystem->mX, mSystem->mZ, mSystem->mC})
        if (NPartCommand* move = axis->GetMoveToCommand())
            move->CheckIsDone();
}

void NMotionSystem::NCommandMoveTo::PostExecution()
{
    // The axes are at their targets: their own moves end here, before the
    // caller can set new targets. Otherwise a move told of its arrival only
    // after that would stay running and refuse the next move.
    for (NAxisPart* axis : {mSystem->mX, mSystem->mZ, mSystem->mC}) {
        if (NPartCommand* move = axis->GetMoveToCommand())
            move->Update();
        // Outside the condition above, because the speed of an axis without a move command was
        // saved and overwritten too.
        axis->RestoreSpeedAndAcc();
    }
}

uint32_t NMotionSystem::NCommandMoveTo::GetTimeoutValueMS()
{
    // The axes move at the same time, so the longest time-out counts, not the sum: 4000, 6000 and
    // 3000 ms give 8000 ms.
    uint32_t longest = 0;
    for (NAxisPart* axis : {mSystem->mX, mSystem->mZ, mSystem->mC})
        if (NPartCommand* move = axis->GetMoveToCommand())
            longest = std::max(longest, move->GetTimeoutValueMS());
    return longest + 2000;
}

// ---------------------------------------------------------------------------
// Init profile

NMotionSystem::NCommandInitProfile::NCommandInitProfile(NMotionSystem* system)
    : NMotionCommand(system, "COMMAND_INIT_MOTION_PROFILE", "NMotionSystem", "ERR_UNABLE_INIT_MOTION_PROFILE",
                     "ERR_TIMEOUT_INIT_MOTION_PROFILE")
{
    Observe(CurrentPvtProfileId());
    Update();
}

void NMotionSystem::NCommandInitProfile::CheckPrecondition()
{
    Worker* worker = mSystem->mMotionProfile;
    if (!mSystem->mProfile.load() || !worker)
        Throw("ERR_NO_PROFILE");
    // Tested before readiness, so that a worker in error is reported as such and not merely as
    // busy.
    if (worker->HasErrorFlag())
        Throw("ERR_PROFILE_HAS_ERROR");
    if (!worker->IsReady())
        Throw("ERR_NOT_READY");
}

void NMotionSystem::NCommandInitProfile::ExecuteCommand()
{
    Worker* worker = mSystem->mMotionProfile;
    // Registered before Init, so that no state change of the worker is missed, however early it
    // comes.
    ObserveWorker(true);
    Worker::PROFILE_MODE mode = Worker::PROFILE_MODE_SIMULATED;
    // Simulation takes precedence; the PVT setting chooses between the two real modes only.
    if (!mSystem->IsInSimulation())
        mode = mSystem->mPvt.GetValue() ? Worker::PROFILE_MODE_PVT : Worker::PROFILE_MODE_PT;
    NCoordinateSystem* system = mSystem->mCoordinateSystem.load();
    // The backlash and the limits are set before Init, which starts work on them. The coordinate
    // system may be null and is then passed on as such.
    if (system)
        system->SetCAxisBacklash(mSystem->mC->GetBacklashCompensation().GetValue());
    worker->SetLimits(mSystem->GetLimits());
    worker->Init(mSystem->mProfile.load(), mSystem->mGroup, system, CurrentPvtProfileId().GetValue(), mode,
                 mSystem->GetBoardNames());
}

void NMotionSystem::NCommandInitProfile::CheckIsDone()
{
    Worker* worker = mSystem->mMotionProfile;
    if (!worker || CurrentPvtProfileId().GetValue() != worker->GetLastProfileId())
        Throw("ERR_DIFF_PROFILE_RUNNING");
    // The failure of this run has already been reported. Returning normally lets the final done
    // test pass, so the stored error is what the caller gets.
    if (IsErrorSuppressed())
        return;
    // The worker has cleaned up after a failed preload: its error is the
    // command's, at once.
    if (worker->IsReady() && worker->GetEndStatus() == Worker::END_FAILED) {
        // Told once, to the run it ended; a clear of the machine does not
        // bring it back.
        if (!IsRunning())
            throw worker->GetLastError();
        EndWithWorkerError(worker->GetLastError());
    }
    // The usual outcome while the preload is still under way: the test fails now and runs again at
    // the worker's next change.
    if (!worker->IsInitDone())
        Throw("ERR_UNABLE_TO_INIT");
    // Unlike EndWithWorkerError, this does not suppress the error, so the test goes on failing
    // while the flag is set.
    if (worker->HasErrorFlag()) {
        const NWException error = worker->GetLastError();
        mSystem->FireError(error);
        throw error;
    }
}

void NMotionSystem::NCommandInitProfile::PostExecution()
{
    // The worker matters to this command only during a run; the next ExecuteCommand registers
    // again.
    ObserveWorker(false);
}

void NMotionSystem::NCommandInitProfile::ExecuteStop()
{
    if (mSystem->mMotionProfile)
        mSystem->mMotionProfile->Stop();
}

// ---------------------------------------------------------------------------
// Start profile

NMotionSystem::NCommandStartProfile::NCommandStartProfile(NMotionSystem* system)
    : NMotionCommand(system, "COMMAND_START_MOTION_PROFILE", "NMotionSystem", "ERR_UNABLE_START_MOTION_PROFILE",
                     "ERR_TIMEOUT_START_MOTION_PROFILE")
{
    Observe(CurrentPvtProfileId());
    Update();
}

void NMotionSystem::NCommandStartProfile::CheckPrecondition()
{
    Worker* worker = mSystem->mMotionProfile;
    if (!mSystem->mProfile.load() || !worker)
        Throw("ERR_NO_PROFILE");
    if (!worker->IsInitDone())
        Throw("ERR_NOT_INIT");
}

void NMotionSystem::NCommandStartProfile::ExecuteCommand()
{
    // As for init, registered first so that even an immediate end of the profile is noticed.
    ObserveWorker(true);
    mSystem->mMotionProfile->Start();
}

void NMotionSystem::NCommandStartProfile::CheckIsDone()
{
    Worker* worker = mSystem->mMotionProfile;
    if (!worker || CurrentPvtProfileId().GetValue() != worker->GetLastProfileId())
        Throw("ERR_DIFF_PROFILE_RUNNING");
    if (IsErrorSuppressed())
        return;
    if (worker->HasErrorFlag()) {
        std::printf("Need to Stop Machine and Stop Profile!!!, some sort of machine stop trigger from part command\n");
        // A copy, taken before the flag is cleared below. The error is also suppressed before
        // that, so if clearing the flag runs this test again, it returns at the check above.
        const NWException error = worker->GetLastError();
        SuppressError(error);
        mSystem->FireError(error);
        worker->SetErrorFlag(false);
        throw error;
    }
    if (worker->IsReady()) {
        // Only a profile run to its end is a success. A profile cut short by
        // a stop is not done, but it is no fault of the part: the stop is
        // what its caller sees, and nothing of it outlives the clear. Once
        // the command no longer runs (its run stopped, the stop cleared) an
        // old end is no news at all.
        if (worker->GetEndStatus() == Worker::END_FAILED) {
            if (!IsRunning())
                throw worker->GetLastError();
            EndWithWorkerError(worker->GetLastError());
        }
        if (worker->GetEndStatus() == Worker::END_STOPPED) {
            // When the stop was requested through this command, its own stop handling ends the
            // wait, so nothing is suppressed.
            const NWException stopped(worker, "STOP_REQUESTED");
            if (IsRunning() && !IsStopRequested())
                SuppressError(stopped); // stopped by another hand: the waiter ends now
            throw stopped;
        }
    }
    // A ready worker gets here only if its profile neither failed nor was stopped, and that counts
    // as done whatever IsStartDone says. A worker still busy is not done until IsStartDone holds.
    if (!worker->IsStartDone() && !worker->IsReady())
        Throw("ERR_UNABLE_START_MOTION_PROFILE");
}

void NMotionSystem::NCommandStartProfile::PostExecution()
{
    ObserveWorker(false);
    mSystem->mC->SlowUpdate(false);
}

void NMotionSystem::NCommandStartProfile::ExecuteStop()
{
    if (mSystem->mMotionProfile)
        mSystem->mMotionProfile->Stop();
}

uint32_t NMotionSystem::NCommandStartProfile::GetTimeoutValueMS()
{
    // The expected run time plus 10 s: a profile of 12000 ms may take 22000 ms.
    return static_cast<uint32_t>(mSystem->mExpectedDuration.load() + 10000);
}

// ---------------------------------------------------------------------------
// Stop profile

NMotionSystem::NCommandStopProfile::NCommandStopProfile(NMotionSystem* system)
    : NMotionCommand(system, "COMMAND_STOP_MOTION_PROFILE", "NMotionSystem", "ERR_UNABLE_STOP_MOTION_PROFILE",
                     "ERR_TIMEOUT_STOP_MOTION_PROFILE")
{
    Observe(CurrentPvtProfileId());
    // Registered for the command's whole life, unlike init and start, which watch the worker only
    // during their runs.
    ObserveWorker(true);
    Update();
}

void NMotionSystem::NCommandStopProfile::ExecuteCommand()
{
    if (mSystem->mMotionProfile)
        mSystem->mMotionProfile->Stop();
}

void NMotionSystem::NCommandStopProfile::CheckIsDone()
{
    Worker* worker = mSystem->mMotionProfile;
    // Compares no identifier and no end status: a stop is done once the worker is ready again,
    // whichever profile was running and however it ended.
    if (!worker || !worker->IsReady())
        Throw("ERR_NOT_READY");
}
