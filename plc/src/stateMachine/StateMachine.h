#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"

#include <string>
#include <vector>

// A string-state machine of the daemon, published as a data-tree group with
// its current and requested state, last error and error counters. The runner
// calls TryExecuteState once per execution level and pass.
class StateMachine : public DataGroup {
public:
    static const std::string STATE_INIT;
    static const std::string STATE_WAIT_FOR_DEP;
    static const std::string STATE_STOP;
    static const std::string STATE_ERROR;
    static const std::string STATE_READY;

    static constexpr int LEVEL_IO_READ = 0;
    static constexpr int LEVEL_IO_AFTER_READ = 1;
    static constexpr int LEVEL_STATE_UPD = 2;
    static constexpr int LEVEL_IO_BEFORE_WRITE = 3;
    static constexpr int LEVEL_IO_WRITE = 4;
    static constexpr int LEVEL_MAX = 5;

    explicit StateMachine(const std::string& aName);
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;
    virtual ~StateMachine();

    const std::string& GetStateMachineName() const { return mName; }

    std::string GetCurrentState();
    void SetCurrentState(const std::string& aState);
    std::string GetRequestedState();
    void SetRequestedState(const std::string& aState);
    bool IsAtRequestedState();
    bool IsCurrentStateIs(const std::string& aState);
    bool IsRequestedStateIs(const std::string& aState);

    void AddAllowedRequestedState(const std::string& aState);
    bool IsRequestedStateValid();
    std::string GetAllowStateErrorMessage() const;

    void ReportErrorMessage(const std::string& aMessage);
    void GotoErrorState(const std::string& aMessage);
    void ClearErrors();
    std::string GetLastError();
    int GetErrorCount();
    int GetErrorStormCount();

    void AddDependency(StateMachine* aMachine);
    bool IsReady();
    bool AreDependenciesReady();
    // Whether every machine that registered this one as a dependency has
    // reached STOP (true when there is none).
    bool AreDependentsStopped();

    void TryExecuteState(int aLevel);
    virtual void ExecuteState(int aLevel) = 0;

    // "0".."9" get a leading zero ("07"); larger numbers are written plainly.
    static std::string INT_TO_STR(int aValue);

protected:
    void UpdateErrorCounter_Success();
    void UpdateErrorCounter_Failure();
    // Called after the framework put the machine into ERROR (a disallowed
    // request or an exception): a machine that drives motors switches them
    // off here, since its update does not run while the request is invalid.
    virtual void EnterSafeState() {}

private:
    void SafeState();

protected:

    DataValueString mCurrentState;
    DataValueString mRequestedState;
    DataValueString mLastError;
    DataValueInteger mErrorCounter;
    DataValueInteger mErrorStormCounter;
    std::string mName;
    std::vector<StateMachine*> mDependency;
    std::vector<StateMachine*> mDependents;
    std::vector<std::string> mAllowedRequestStates;
    std::vector<std::string> mNotReadyStates;
};
