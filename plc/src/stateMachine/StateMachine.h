#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A string-state machine of the daemon, published as a data-tree group with
// its current and requested state, last error and error counters. The runner
// calls TryExecuteState once per execution level and pass.
//
// Every request that arrives from the broker is answered: at the end of the
// pass that acted on it (level LEVEL_IO_WRITE) the machine publishes its
// current state, also when the request changed nothing (a request of the
// state it is in). The application takes a state it hears after a request as
// the answer to it; a machine that stayed where it was would otherwise never
// speak again, and the application, which after losing sight of the daemon
// waits for a word from each part, would wait for ever.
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
    // The requested state, which counts the requests that arrive from the
    // broker (a copy the broker kept counts not: it is nobody's request now).
    class RequestValue : public DataValueString {
    public:
        using DataValueString::DataValueString;
        bool ReceiveFromRemote(const std::string& aText, const DataReceipt& aReceipt) override;
        std::uint64_t GetReceived() const { return mReceived.load(); }

    private:
        std::atomic<std::uint64_t> mReceived{0};
    };

    void UpdateErrorCounter_Success();
    void UpdateErrorCounter_Failure();
    // Called after the framework put the machine into ERROR (a disallowed
    // request or an exception): a machine that drives motors switches them
    // off here, since its update does not run while the request is invalid.
    virtual void EnterSafeState() {}

private:
    void SafeState();
    void ExecuteLevel(int aLevel);

protected:

    DataValueString mCurrentState;
    RequestValue mRequestedState;
    DataValueString mLastError;
    DataValueInteger mErrorCounter;
    DataValueInteger mErrorStormCounter;
    std::string mName;
    std::vector<StateMachine*> mDependency;
    std::vector<StateMachine*> mDependents;
    std::vector<std::string> mAllowedRequestStates;
    std::vector<std::string> mNotReadyStates;

private:
    // The requests seen when this pass began, and those answered already
    // (runner's thread only).
    std::uint64_t mRequestsInPass = 0;
    std::uint64_t mRequestsAnswered = 0;
};
