#pragma once
// The status record that the cycle engine, its states and the HMI share: the
// state being executed, the operator's stop, resume and pause requests, the
// application's exit request and the values of the HMI's cycle control.
//
// The cycle thread and the HMI threads read and write these parameters. Every
// access from the engine and the states goes through the locked accessors
// below; code that reads or writes the parameters directly (the HMI binding)
// holds Lock() while it does, so that no thread ever reads a text while
// another writes it. Observers of a parameter are told on the writing thread
// with the lock held.

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NStringParam.h"

#include <mutex>
#include <string>

class NCycleStatus {
public:
    NCycleStatus();
    virtual ~NCycleStatus();
    NCycleStatus(const NCycleStatus&) = delete;
    NCycleStatus& operator=(const NCycleStatus&) = delete;

    // The group "status": CycleState, ExitRequested, StopRequested,
    // ResumeRequested, CycleRunning, StateInfo, EstimatedCycleTime.
    NUtils::NParamGroup& GetParamsGroup() { return mGroup; }

    // Re-throws on the calling thread the first error stored by any thread of
    // the process (its flag is cleared); the others stay for later calls.
    void MonitorThreads();

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(mMutex); }

    // ---- Locked accessors

    std::string GetCycleState() const;
    void SetCycleState(const std::string& stateId);
    // Forgets who changed "CycleState" last (before each state starts).
    void ClearCycleStateUpdater();
    bool IsInState(const std::string& stateId) const;

    std::string GetStateInfo() const;
    void SetStateInfo(const std::string& text);

    bool IsStopRequested() const;
    void SetStopRequested(bool requested);
    bool IsExitRequested() const;
    void SetExitRequested(bool requested);
    bool IsResumeRequested() const;
    void SetResumeRequested(bool requested);
    bool IsPauseModeActive() const;
    void SetPauseModeActive(bool active);
    bool IsCycleRunning() const;
    void SetCycleRunning(bool running);
    bool IsShowPauseButton() const;
    void SetShowPauseButton(bool show);
    int GetEstimatedCycleTime() const;
    void SetEstimatedCycleTime(int seconds);

private:
    // Declared before the parameters, so that the group outlives the
    // parameters that report to it.
    mutable std::recursive_mutex mMutex;
    NUtils::NParamGroup mGroup{"status"};

    bool GetFlag(const NUtils::NBoolParam& flag) const;
    void SetFlag(NUtils::NBoolParam& flag, bool value);

public:
    // ---- Parameters (see the note at the top on locking)
    NUtils::NStringParam CycleState;
    NUtils::NStringParam StateInfo;
    NUtils::NIntParam EstimatedCycleTime{false};
    NUtils::NIntParam LastEstimate{false};
    NUtils::NIntParam ElapsedTime{false};
    NUtils::NBoolParam CanBeStopped{false};
    NUtils::NBoolParam CanBeResumed{true};
    NUtils::NBoolParam CanBeStarted{true};
    NUtils::NBoolParam PauseModeActive{false};
    NUtils::NBoolParam ShowPauseBtn{false};
    NUtils::NStringParam CycleControlErrorText;
    NUtils::NBoolParam ExitRequested{false};
    NUtils::NBoolParam StopRequested{false};
    NUtils::NBoolParam ResumeRequested{false};
    NUtils::NBoolParam CycleRunning{false};
};
