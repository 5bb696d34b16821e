/*
 * Gives a state machine its current and requested states, error counters and dependencies, and
 * runs its levels behind an exception barrier. TryExecuteState is the entry for each level: it
 * calls ExecuteLevel, which checks the request, runs the derived ExecuteState and turns an
 * exception into the ERROR state plus EnterSafeState. A pass must begin with LEVEL_IO_READ and end
 * with LEVEL_IO_WRITE, because remote requests are counted at the first and answered at the last.
 */
#include "plc/src/stateMachine/StateMachine.h"

#include "plc/src/i2c/I2cException.h"
#include "plc/src/system/SysLog.h"

#include <syslog.h>

#include <algorithm>
#include <exception>

// The constructor copies these, so a StateMachine must not be built during static initialisation
// of another source file, where they may not exist yet.
const std::string StateMachine::STATE_INIT = "INIT";
const std::string StateMachine::STATE_WAIT_FOR_DEP = "WAIT_FOR_DEP";
const std::string StateMachine::STATE_STOP = "STOP";
const std::string StateMachine::STATE_ERROR = "ERROR";
const std::string StateMachine::STATE_READY = "READY";

namespace {
// A failure adds 10 while the count is under 100, so it can end above the limit: 99 becomes 109
// and then stays until successes lower it.
constexpr int STORM_LIMIT = 100;
constexpr int STORM_STEP = 10;
}  // namespace

StateMachine::StateMachine(const std::string& aName)
    : DataGroup(aName),
      mCurrentState("_currentState", STATE_STOP),
      mRequestedState("_requestedState", STATE_READY),
      mLastError("_lastError", ""),
      mErrorCounter("_errorCount", 0),
      mErrorStormCounter("_errorStormCount", 0),
      mName(aName),
      mAllowedRequestStates{STATE_READY},
      mNotReadyStates{STATE_INIT, STATE_STOP, STATE_ERROR, STATE_WAIT_FOR_DEP} {
    mRequestedState.ListenToRemoteChanges(true);
    mRequestedState.SetNotMaster();
    // The daemon's own "READY" goes out at the first synchronisation, so a
    // request retained from an earlier run is replaced before it is read.
    mRequestedState.Set(STATE_READY, true);
    AddValue(mCurrentState);
    AddValue(mRequestedState);
    AddValue(mLastError);
    AddValue(mErrorCounter);
    AddValue(mErrorStormCounter);
}

StateMachine::~StateMachine() = default;

std::string StateMachine::GetCurrentState() { return mCurrentState.Get(); }

void StateMachine::SetCurrentState(const std::string& aState) {
    const std::string previous = mCurrentState.Get();
    // An unchanged state is not logged or stored again, so repeated calls add no log lines.
    if (previous == aState) return;
    SysLog::Write(LOG_INFO, "CURRENT state changed {%s}: %s => %s", mName.c_str(), previous.c_str(), aState.c_str());
    mCurrentState.Set(aState, false);
}

std::string StateMachine::GetRequestedState() { return mRequestedState.Get(); }

void StateMachine::SetRequestedState(const std::string& aState) {
    const std::string previous = mRequestedState.Get();
    if (previous == aState) return;
    SysLog::Write(LOG_INFO, "REQUESTED state changed {%s}: %s => %s", mName.c_str(), previous.c_str(),
                  aState.c_str());
    mRequestedState.Set(aState, false);
}

bool StateMachine::IsAtRequestedState() { return mCurrentState.Get() == mRequestedState.Get(); }

bool StateMachine::IsCurrentStateIs(const std::string& aState) { return mCurrentState.Get() == aState; }

bool StateMachine::IsRequestedStateIs(const std::string& aState) { return mRequestedState.Get() == aState; }

void StateMachine::AddAllowedRequestedState(const std::string& aState) { mAllowedRequestStates.push_back(aState); }

// The match is exact, including case. Only READY is allowed until AddAllowedRequestedState adds
// more.
bool StateMachine::IsRequestedStateValid() {
    const std::string requested = mRequestedState.Get();
    return std::find(mAllowedRequestStates.begin(), mAllowedRequestStates.end(), requested) !=
           mAllowedRequestStates.end();
}

std::string StateMachine::GetAllowStateErrorMessage() const {
    std::string message = "Allowed requested states are:";
    for (const auto& state : mAllowedRequestStates) message += " " + state;
    return message;
}

void StateMachine::ReportErrorMessage(const std::string& aMessage) { mLastError.Set(aMessage, false); }

void StateMachine::GotoErrorState(const std::string& aMessage) {
    ReportErrorMessage(aMessage);
    SetCurrentState(STATE_ERROR);
}

// Replaces the text only; both counters keep their values.
void StateMachine::ClearErrors() { mLastError.Set("(none)", false); }

std::string StateMachine::GetLastError() { return mLastError.Get(); }

int StateMachine::GetErrorCount() { return mErrorCounter.Get(); }

int StateMachine::GetErrorStormCount() { return mErrorStormCounter.Get(); }

// Links both directions, as the dependents and dependencies queries look opposite ways. The raw
// pointers are kept as given, so both machines must stay alive while either list is used.
void StateMachine::AddDependency(StateMachine* aMachine) {
    if (!aMachine) return;
    mDependency.push_back(aMachine);
    aMachine->mDependents.push_back(this);
}

bool StateMachine::AreDependentsStopped() {
    // With no dependents this is true at once.
    return std::all_of(mDependents.begin(), mDependents.end(),
                       [](StateMachine* m) { return m->IsCurrentStateIs(STATE_STOP); });
}

// Readiness means not being in one of the listed states, so a state that a derived class defines
// itself counts as ready.
bool StateMachine::IsReady() {
    const std::string current = mCurrentState.Get();
    return std::find(mNotReadyStates.begin(), mNotReadyStates.end(), current) == mNotReadyStates.end();
}

bool StateMachine::AreDependenciesReady() {
    return std::all_of(mDependency.begin(), mDependency.end(), [](StateMachine* m) { return m->IsReady(); });
}

bool StateMachine::RequestValue::ReceiveFromRemote(const std::string& aText, const DataReceipt& aReceipt) {
    const bool taken = DataValueString::ReceiveFromRemote(aText, aReceipt);
    // A retained message can be taken as the value but is not counted, so it triggers no answer.
    if (taken && !aReceipt.mRetained) ++mReceived;
    return taken;
}

void StateMachine::TryExecuteState(int aLevel) {
    // A request that arrives during the pass is acted on in it or in the
    // next, and answered at the end of the next.
    if (aLevel == LEVEL_IO_READ) mRequestsInPass = mRequestedState.GetReceived();
    ExecuteLevel(aLevel);
    if (aLevel == LEVEL_IO_WRITE && mRequestsInPass != mRequestsAnswered) {
        // Several requests counted in one pass get a single answer. The value is set directly,
        // since SetCurrentState returns early when the state is the same.
        mRequestsAnswered = mRequestsInPass;
        // Published again as it stands, changed in this pass or not.
        mCurrentState.Set(mCurrentState.Get(), true);
    }
}

void StateMachine::ExecuteLevel(int aLevel) {
    // While the request stays invalid this branch runs at every level, so EnterSafeState must
    // tolerate repeated calls.
    if (!IsRequestedStateValid()) {
        GotoErrorState(GetAllowStateErrorMessage());
        SafeState();
        return;
    }
    try {
        ExecuteState(aLevel);
        UpdateErrorCounter_Success();
    } catch (const I2cException& e) {
        SysLog::Write(LOG_ERR, "I2cException: %s\r\n", e.what());
        UpdateErrorCounter_Failure();
        GotoErrorState(e.what());
        SafeState();
    } catch (const std::exception& e) {
        SysLog::Write(LOG_ERR, "Unknown exception: %s\r\n", e.what());
        UpdateErrorCounter_Failure();
        GotoErrorState(e.what());
        SafeState();
    } catch (...) {
        // Nothing may leave a runner pass.
        SysLog::Write(LOG_ERR, "Unknown exception: %s\r\n", "non-standard exception");
        UpdateErrorCounter_Failure();
        GotoErrorState("non-standard exception");
        SafeState();
    }
}

// Also runs inside the catch handlers above, where a second exception would leave ExecuteLevel;
// here it is logged without touching the counters.
void StateMachine::SafeState() {
    try {
        EnterSafeState();
    } catch (const std::exception& e) {
        SysLog::Write(LOG_ERR, "Unknown exception: %s\r\n", e.what());
    }
}

void StateMachine::UpdateErrorCounter_Success() {
    const int storm = mErrorStormCounter.Get();
    // A derived ExecuteState may already have called this, so one good level can lower the count
    // by 2.
    if (storm > 0) mErrorStormCounter.Set(storm - 1, false);
}

void StateMachine::UpdateErrorCounter_Failure() {
    mErrorCounter.Set(mErrorCounter.Get() + 1, false);
    const int storm = mErrorStormCounter.Get();
    if (storm < STORM_LIMIT) mErrorStormCounter.Set(storm + STORM_STEP, false);
}

std::string StateMachine::INT_TO_STR(int aValue) {
    // 7 gives "07"; 12 and -3 come out unpadded.
    if (aValue >= 0 && aValue <= 9) return "0" + std::to_string(aValue);
    return std::to_string(aValue);
}
