#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "plc/src/stateMachine/LogicStateMachine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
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
//    again, does not count). What came after what is the order in which the
//    link handed the messages over, also for a goodbye and a heartbeat that
//    arrive between the same two passes;
//  - when it has given no sign of life for HEARTBEAT_TIMEOUT_MS (2 s),
//    timed by the daemon itself on its monotonic clock from the moment the
//    application is seen connected (its state heard "CONNECTED", a retained
//    copy or a new connection) and from each heartbeat after that. An
//    application that stops, hangs or connects again before its first
//    heartbeat reaches the daemon is timed all the same; one that sends no
//    heartbeat is taken for gone 2 s after it connected. The broker's will
//    gives no such figure: mosquitto publishes it 2 to 6 s after a silent
//    client stopped. The runner's pass adds at most its period (10 ms), so
//    the outputs go to their safe state within 2.01 s of the application's
//    last sign of life;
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
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // aClock is the monotonic clock the silence is timed on.
    explicit ApplicationWatch(Clock aClock = [] { return std::chrono::steady_clock::now(); });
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
    // The times, on the watch's clock, it went by when it last took a silent
    // application for gone: its last sign of life, the last pass that still
    // found it there and the pass that found it gone. Any thread may ask.
    struct SilenceTiming {
        std::chrono::steady_clock::time_point mLastSign;
        std::chrono::steady_clock::time_point mLastThere;
        std::chrono::steady_clock::time_point mGone;
    };
    std::optional<SilenceTiming> GetLastSilence() const;

    void ExecuteLogicUpdate() override;

private:
    enum class Reason { None, Disconnected, Silent, LinkLost };
    // Numbers the application's messages in the order the link hands them
    // over. Its lock is taken before the data lock, by the link as it hands
    // a message over and by the pass as it reads what arrived.
    struct ArrivalOrder {
        std::mutex mLock;
        std::uint64_t mLast = 0;
    };
    // One of the application's values, with the number of the last message
    // the link handed it.
    template <typename Kind>
    class Arriving : public Kind {
    public:
        template <typename T>
        Arriving(ArrivalOrder& aOrder, std::string aName, T aValue)
            : Kind(std::move(aName), std::move(aValue)), mOrder(aOrder) {}
        bool DeserializeFromRemote(const std::string& aText) override {
            std::lock_guard<std::mutex> lock(mOrder.mLock);
            if (!Kind::DeserializeFromRemote(aText)) return false;
            mArrival = ++mOrder.mLast;
            return true;
        }
        // Under the order's lock.
        std::uint64_t GetArrival() const { return mArrival; }

    private:
        ArrivalOrder& mOrder;
        std::uint64_t mArrival = 0; // 0: nothing arrived yet
    };
    struct Watched {
        StateMachine* mMachine;
        std::string mOffState;
        std::vector<std::string> mSafe;
    };
    Reason Evaluate(std::chrono::steady_clock::time_point aNow);
    void Report(Reason aReason);
    // Says, when the application is taken for gone, how long after its last sign of life.
    void LogLastSign(std::chrono::steady_clock::time_point aNow);
    void KeepOff(Watched& aWatched);

    DataGroup mApplicationGroup{APPLICATION_GROUP};
    ArrivalOrder mArrivals;
    Arriving<DataValueString> mApplicationState;
    Arriving<DataValueInteger> mHeartbeat;
    std::vector<Watched> mWatched;
    std::function<bool()> mLinkUp;
    Reason mGone = Reason::None;
    std::atomic<bool> mGoneFlag{false};
    bool mHeard = false;        // the application has been heard since the daemon started
    bool mLinkWasUp = true;
    bool mAwaitingWord = false; // the link was lost while the application was there
    bool mTimed = false;        // the application was seen connected or beating: its silence is timed
    std::int64_t mLastBeat = 0; // the count of the last heartbeat heard
    Clock mClock;
    std::chrono::steady_clock::time_point mLastSign; // of life: connected, a heartbeat, the link back
    std::chrono::steady_clock::time_point mLastPass; // the last pass, if it found the application there
    mutable std::mutex mSilenceLock;
    std::optional<SilenceTiming> mLastSilence;
};
