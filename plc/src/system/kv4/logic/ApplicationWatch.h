#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "plc/src/stateMachine/LogicStateMachine.h"

#include <string>
#include <utility>
#include <vector>

// Watches the edger application on the broker. The application publishes
// "CONNECTED" on kv4/application/currentState when its link connects,
// "DISCONNECTED" when it stops, and leaves "DISCONNECTED" there as its will:
// the broker publishes it when the application's connection breaks (at once
// when the process dies, within one and a half keep-alive periods, 3 s, when
// it hangs or its network goes).
//
// While the application is gone, nobody is there to stop what the daemon
// drives: every watched machine is requested to its safe off state and kept
// there (a request for anything else is refused, and reported), the watch
// reports "APPLICATION_GONE" with the reason as its last error. Once the
// application says "CONNECTED" again, requests are taken as before. Without
// any word from the application (none has ever connected) requests are
// taken.
//
// The runner must run the watch before the machines it watches, so that a
// refused request never reaches them.
class ApplicationWatch : public LogicStateMachine {
public:
    static constexpr const char* APPLICATION_GROUP = "application";
    static constexpr const char* APPLICATION_STATE = "currentState";
    static constexpr const char* CONNECTED = "CONNECTED";
    static constexpr const char* DISCONNECTED = "DISCONNECTED";
    static const std::string STATE_WATCHING;
    static const std::string STATE_APPLICATION_GONE;

    ApplicationWatch();
    ~ApplicationWatch() override;

    // The group kv4/application with the application's state, for the root.
    DataGroup& GetApplicationGroup() { return mApplicationGroup; }
    // A machine whose requests the watch overrules while the application is
    // gone: it is requested to offState; the other states listed may stay.
    void Watch(StateMachine* aMachine, const std::string& aOffState, std::vector<std::string> aAlsoSafe = {});
    bool IsApplicationGone() const { return mGone; }

    void ExecuteLogicUpdate() override;

private:
    struct Watched {
        StateMachine* mMachine;
        std::string mOffState;
        std::vector<std::string> mSafe;
    };
    void KeepOff(Watched& aWatched);

    DataGroup mApplicationGroup{APPLICATION_GROUP};
    DataValueString mApplicationState;
    std::vector<Watched> mWatched;
    bool mGone = false;
};
