#pragma once
// Whether the I/O daemon can be heard. It cannot:
//  - while its runner's state (retained, under runners/kv4/currentState)
//    reads "DISCONNECTED", the will the broker publishes when the daemon's
//    connection breaks without a goodbye;
//  - while the application's own link to the broker is down (told by the
//    link, SetLinkUp): nothing the daemon says arrives, nothing asked of it
//    leaves;
//  - while the daemon's application watch (logic/applicationWatch) reports
//    that it took the application for gone and switched its outputs off.
// Meanwhile the states and inputs it left are stale: the I/O parts do not
// let them complete a command, and the safety inputs fail safe (a machine
// stop).
//
// The machine hangs the watch under the data tree's root "kv4", its
// application-watch group under "logic", and hands it to the hardware I/O
// parts.

#include "data/DataGroup.h"
#include "machine/part/NIoData.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NStringParam.h"

#include <atomic>
#include <mutex>
#include <set>

class NIoPartLink;

class NIoDaemonWatch : public DataGroup, public NUtils::NObserver {
public:
    static constexpr const char* GONE_STATE = "DISCONNECTED";
    // The daemon's application watch: its group under "logic", and the
    // state in which it holds the outputs off for want of the application.
    static constexpr const char* APPLICATION_WATCH_GROUP = "applicationWatch";
    static constexpr const char* APPLICATION_GONE_STATE = "APPLICATION_GONE";

    NIoDaemonWatch();
    // The parts that still watch it let go of it first.
    ~NIoDaemonWatch() override;

    bool IsGone() const { return mGone.load(); }
    // The runner's state as last received; observers are told on the link's thread.
    NUtils::NStringParam& GetRunnerState() { return mState; }
    // The daemon's application watch as last received.
    NUtils::NStringParam& GetApplicationWatchState() { return mApplicationWatchState; }
    // True while the daemon cannot be heard (IsGone); observers are told of each change.
    NUtils::NBoolParam& GetGoneFlag() { return mGoneFlag; }
    // The group "applicationWatch" with the daemon's watch state, for "logic".
    DataGroup& GetApplicationWatchGroup() { return mApplicationWatch; }

    // The application's link to the broker connected (true) or lost (false).
    // Until told otherwise the link counts as up.
    void SetLinkUp(bool up);
    bool IsLinkUp() const { return mLinkUp.load(); }

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

private:
    friend class NIoPartLink;
    void Attach(NIoPartLink* link);
    void Detach(NIoPartLink* link);
    bool Unheard() const;
    void Evaluate();

    DataGroup mRunner{"kv4"};
    DataGroup mApplicationWatch{APPLICATION_WATCH_GROUP};
    std::mutex mLinksLock;
    std::set<NIoPartLink*> mLinks;
    NUtils::NStringParam mState;
    NUtils::NStringParam mApplicationWatchState;
    NUtils::NBoolParam mGoneFlag{false};
    std::atomic<bool> mLinkUp{true};
    std::atomic<bool> mGone{false};
    NIoDataString mValue;
    NIoDataString mApplicationWatchValue;
};
