/*
 * Mirrors another state machine's current state, requested state and last error by linking three
 * local values to topics under that machine's path. Writing the requested value is how a caller
 * commands the remote part, and comparing it with the current value shows whether the part has got
 * there.
 */
#include "plc/src/stateMachine/RemoteStateMachine.h"

RemoteStateMachine::RemoteStateMachine(const std::string& aName, const std::string& aRemotePath)
    : DataGroup(aName),
      mCurrentPartState("_currentState", "UNKNOWN"),
      mRequestedPartState("_requestedState", "UNKNOWN"),
      mLastError("_lastError", "") {
    // A remote path "a/b" gives the topic "a/b/_currentState".
    mCurrentPartState.SetTopicLink(aRemotePath + "/_currentState");
    mRequestedPartState.SetTopicLink(aRemotePath + "/_requestedState");
    mLastError.SetTopicLink(aRemotePath + "/_lastError");
    mRequestedPartState.ListenToRemoteChanges(true);
    AddValue(mCurrentPartState);
    AddValue(mRequestedPartState);
    AddValue(mLastError);
}

RemoteStateMachine::~RemoteStateMachine() = default;

std::string RemoteStateMachine::GetCurrentPartState() { return mCurrentPartState.Get(); }

void RemoteStateMachine::SetRequestedPartState(const std::string& aState) { mRequestedPartState.Set(aState, false); }

std::string RemoteStateMachine::GetRequestedPartState() { return mRequestedPartState.Get(); }

// Both values start as "UNKNOWN", so this is true before either has changed.
bool RemoteStateMachine::IsAtRequestedPartState() { return mCurrentPartState.Get() == mRequestedPartState.Get(); }

bool RemoteStateMachine::IsCurrentPartStateIs(const std::string& aState) { return mCurrentPartState.Get() == aState; }

bool RemoteStateMachine::IsRequestedPartStateIs(const std::string& aState) {
    return mRequestedPartState.Get() == aState;
}
