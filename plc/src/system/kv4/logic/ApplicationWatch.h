#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "plc/src/stateMachine/LogicStateMachine.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Watches the edger application on the broker, under kv4/application. The
// application publishes "CONNECTED" on currentState when its link connects,
// "DISCONNECTED" when it stops, and leaves "DISCONNECTED" there as its will
// (the broker publishes it when the application's connection breaks). While
// its link is up it also publishes a count on heartbeat every 250 ms (not
// retained). The daemon takes the application for gone:
//  - when its state reads "DISCONNECTED" (unless a heartbeat came after it:
//    a will the broker publishes late, once the application has connected
//    again, does not count);
//  - when no heartbeat has come for HEARTBEAT_TIMEOUT_MS (2 s), timed by the
//    daemon itself on its monotonic clock, once the application has sent
//    one (an application that sends none is timed by the broker's
//    keep-alive alone, its will coming 2 to 6 s after the application
//    stopped, as mosquitto checks keep-alives); the runner's pass adds at
//    most its period (10 ms), so the outputs go to their safe state within
//    2.01 s of the application's last sign of life;
//  - while the daemon's own link to the broker is down, and after it is back
//    until the application is heard again (its state or a heartbeat): nobody
//    could stop the outputs meanwhile, nor can the daemon tell the
//    application is still there.
//
// While the application is gone, nobody is there to stop what the daemon
// drives: every watched machine is requested to its safe off state and kept
// there (a request for anything else is refused, and reported), the watch
// reports "APPLICATION_GONE" with the reason as its last error. Once the
// application is back, requests are taken as before. Without any word from
// the application (none has ever been heard) requests are taken.
//
// The runner must run the watch before the machines it watches, so that a
// refused request never reaches them.
class ApplicationWatch : public LogicStateMachine {
public:
    static constexpr const char* APPLICATION_GROUP = "application";
    static constexpr const char* APPLICATION_STATE = "currentState";
    static constexpr const char* APPLICATION_HEARTBEAT = "heartbeat";
    static constexpr const char* CONNECTED = "CONNECTED";
    static constexpr const char* DISCONNECTED = "DISCONNECTED";
    static constexpr int HEARTBEAT_TIMEOUT_MS = 2000;
    static const std::string STATE_WATCHING;
    static const std::string STATE_APPLICATION_GONE;

    ApplicationWatch();
    ~ApplicationWatch() override;

    // The group kv4/application with the application's state and heartbeat, for the root.
    DataGroup& GetApplicationGroup() { return mApplicationGroup; }
    // Whether the daemon's own link to the broker is up; without one it counts as up.
    void SetLinkState(std::function<bool()> aLinkUp) { mLinkUp = std::move(aLinkUp); }
    // A machine whose requests the watch overrules while the application is
    // gone: it is requested to offState; the other states listed may stay.
    void Watch(StateMachine* aMachine, const std::string& aOffState, std::vector<std::string> aAlsoSafe = {});
    // Any thread may ask.
    bool IsApplicationGone() const { return mGoneFlag.load(); }

    void ExecuteLogicUpdate() override;

private:
    enum class Reason { None, Disconnected, Silent, LinkLost };
    struct Watched {
        StateMachine* mMachine;
        std::string mOffState;
        std::vector<std::string> mSafe;
    };
    Reason Evaluate();
    void Report(Reason aReason);
    void KeepOff(Watched& aWatched);

    DataGroup mApplicationGroup{APPLICATION_GROUP};
    DataValueString mApplicationState;
    DataValueInteger mHeartbeat;
    std::vector<Watched> mWatched;
    std::function<bool()> mLinkUp;
    Reason mGone = Reason::None;
    std::atomic<bool> mGoneFlag{false};
    bool mHeard = false;        // the application has been heard since the daemon started
    bool mLinkWasUp = true;
    bool mAwaitingWord = false; // the link was lost while the application was there
    bool mBeating = false;      // the application sends heartbeats
    bool mBeatSinceGoodbye = false; // one came after the state last read "DISCONNECTED"
    std::chrono::steady_clock::time_point mLastBeat;
};
