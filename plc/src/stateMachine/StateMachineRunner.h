#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "plc/src/stateMachine/StateMachine.h"

#include <atomic>
#include <string>
#include <vector>

// Runs every registered machine once per execution level, five levels per
// pass, one pass per period, until every machine has reached STOP.
class StateMachineRunner : public DataGroup {
public:
    StateMachineRunner(const std::string& aName, unsigned aPeriodMs);
    StateMachineRunner(const StateMachineRunner&) = delete;
    StateMachineRunner& operator=(const StateMachineRunner&) = delete;
    virtual ~StateMachineRunner();

    void AddStateMachine(StateMachine* aMachine);
    void Run();
    void ExecuteStates();
    void StopMachines();
    bool AreAllMachinesStopped();
    void Stop();

    // A flag (set from a signal handler) that asks for the same stop as
    // "stopRequested"; polled once per pass.
    void SetExternalStopFlag(const std::atomic<bool>* aFlag) { mExternalStop = aFlag; }

    bool IsStopRequested() { return mStop.Get(); }
    double GetActualLoopTime() { return mActualLoopTime.Get(); }

    static const char* const SEM_VERSION;
    static const char* const BUILD_VERSION;

private:
    std::vector<StateMachine*> mMachines;
    DataValueBoolean mStop;
    DataValueString mState;
    DataValueDouble mActualLoopTime;
    DataValueInteger mLoopTimeMs;
    DataValueString mSlowWarning;
    DataValueString mSemVersion;
    DataValueString mBuildVersion;
    const std::atomic<bool>* mExternalStop = nullptr;
};
