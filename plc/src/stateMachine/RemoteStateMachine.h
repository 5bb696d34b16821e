#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"

#include <string>

// A mirror of a state machine published elsewhere on the broker: its three
// state values follow the remote machine's topics.
class RemoteStateMachine : public DataGroup {
public:
    RemoteStateMachine(const std::string& aName, const std::string& aRemotePath);
    RemoteStateMachine(const RemoteStateMachine&) = delete;
    RemoteStateMachine& operator=(const RemoteStateMachine&) = delete;
    virtual ~RemoteStateMachine();

    std::string GetCurrentPartState();
    void SetRequestedPartState(const std::string& aState);
    std::string GetRequestedPartState();
    bool IsAtRequestedPartState();
    bool IsCurrentPartStateIs(const std::string& aState);
    bool IsRequestedPartStateIs(const std::string& aState);

private:
    DataValueString mCurrentPartState;
    DataValueString mRequestedPartState;
    DataValueString mLastError;
};
