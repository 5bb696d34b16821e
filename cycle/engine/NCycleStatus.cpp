/*
 * Gives the shared parameters their names and starting values, and guards the accessors with one
 * recursive mutex. The boolean accessors run through GetFlag and SetFlag; text and number
 * accessors take the lock themselves. A request set by one thread is therefore seen by a waiting
 * state at its next poll, such as the exit and stop checks in NCycleState::WaitOn.
 */
#include "cycle/engine/NCycleStatus.h"

#include "nutils/thread/NThread.h"

using namespace NUtils;

namespace {
constexpr int kIntMax = 2147483647;
} // namespace

NCycleStatus::NCycleStatus()
{
    // No lock is taken here, because no other thread can hold the object before its constructor
    // returns.
    CycleState.Init("", "CycleState");
    StateInfo.Init("", "StateInfo");
    EstimatedCycleTime.Init(0, 0, kIntMax, "EstimatedCycleTime");
    LastEstimate.Init(0, 0, kIntMax, "LastEstimate");
    ElapsedTime.Init(0, 0, kIntMax, "ElapsedTime");
    CanBeStopped.Init(false, "CanBeStopped");
    CanBeResumed.Init(true, "CanBeResumed");
    CanBeStarted.Init(true, "CanBeStarted");
    PauseModeActive.Init(false, "PauseModeActive");
    ShowPauseBtn.Init(false, "ShowPauseBtn");
    CycleControlErrorText.Init("", "CycleControlErrorText");
    ExitRequested.Init(false, "ExitRequested");
    StopRequested.Init(false, "StopRequested");
    ResumeRequested.Init(false, "ResumeRequested");
    CycleRunning.Init(false, "CycleRunning");

    // Seven of the fifteen parameters join the group, after Init, so each already has its name and
    // starting value. The rest, such as ElapsedTime, stay outside it.
    mGroup.Add(CycleState);
    mGroup.Add(ExitRequested);
    mGroup.Add(StopRequested);
    mGroup.Add(ResumeRequested);
    mGroup.Add(CycleRunning);
    mGroup.Add(StateInfo);
    mGroup.Add(EstimatedCycleTime);
}

NCycleStatus::~NCycleStatus() = default;

void NCycleStatus::MonitorThreads()
{
    // Needs no lock: the stored errors are kept by NThread, not in this record.
    NThread::RethrowStoredError();
}

bool NCycleStatus::GetFlag(const NBoolParam& flag) const
{
    // The mutex is recursive, so a thread that already holds Lock(), or an observer called from
    // SetValue, can use these accessors without blocking itself.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return flag.GetValue();
}

void NCycleStatus::SetFlag(NBoolParam& flag, bool value)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    flag.SetValue(value);
}

std::string NCycleStatus::GetCycleState() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // The returned copy is made before the guard releases the mutex, so the caller's text can't
    // change under it.
    return CycleState.GetValue();
}

void NCycleStatus::SetCycleState(const std::string& stateId)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    CycleState.SetValue(stateId);
}

void NCycleStatus::ClearCycleStateUpdater()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    CycleState.ClearLastUpdater();
}

bool NCycleStatus::IsInState(const std::string& stateId) const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // The answer holds only for the moment of the call; the state may change once the lock is
    // released.
    return CycleState.GetValue() == stateId;
}

std::string NCycleStatus::GetStateInfo() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return StateInfo.GetValue();
}

void NCycleStatus::SetStateInfo(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    StateInfo.SetValue(text);
}

// Each call locks on its own, so two flags read in a row may come from different moments. Code
// that needs a consistent pair holds Lock() around both calls.
bool NCycleStatus::IsStopRequested() const { return GetFlag(StopRequested); }
void NCycleStatus::SetStopRequested(bool requested) { SetFlag(StopRequested, requested); }
bool NCycleStatus::IsExitRequested() const { return GetFlag(ExitRequested); }
void NCycleStatus::SetExitRequested(bool requested) { SetFlag(ExitRequested, requested); }
bool NCycleStatus::IsResumeRequested() const { return GetFlag(ResumeRequested); }
void NCycleStatus::SetResumeRequested(bool requested) { SetFlag(ResumeRequested, requested); }
bool NCycleStatus::IsPauseModeActive() const { return GetFlag(PauseModeActive); }
void NCycleStatus::SetPauseModeActive(bool active) { SetFlag(PauseModeActive, active); }
bool NCycleStatus::IsCycleRunning() const { return GetFlag(CycleRunning); }
void NCycleStatus::SetCycleRunning(bool running) { SetFlag(CycleRunning, running); }
bool NCycleStatus::IsShowPauseButton() const { return GetFlag(ShowPauseBtn); }
void NCycleStatus::SetShowPauseButton(bool show) { SetFlag(ShowPauseBtn, show); }

int NCycleStatus::GetEstimatedCycleTime() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return EstimatedCycleTime.GetValue();
}

void NCycleStatus::SetEstimatedCycleTime(int seconds)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    EstimatedCycleTime.SetValue(seconds);
}
