#pragma once
// Whether the I/O daemon is still there. The daemon's runner publishes its
// state (retained) under runners/kv4/currentState and leaves "DISCONNECTED"
// there as its last will when its connection breaks without a goodbye. Until
// it returns, the states and inputs it left on the broker are stale: the I/O
// parts do not let them complete a command, and the safety inputs fail safe.
//
// The machine hangs the watch under the data tree's root "kv4" and hands it
// to the hardware I/O parts.

#include "data/DataGroup.h"
#include "machine/part/NIoData.h"
#include "nutils/param/NStringParam.h"

#include <atomic>
#include <mutex>
#include <set>

class NIoPartLink;

class NIoDaemonWatch : public DataGroup, public NUtils::NObserver {
public:
    static constexpr const char* GONE_STATE = "DISCONNECTED";

    NIoDaemonWatch();
    // The parts that still watch it let go of it first.
    ~NIoDaemonWatch() override;

    bool IsGone() const { return mGone.load(); }
    // The runner's state as last received; observers are told on the link's thread.
    NUtils::NStringParam& GetRunnerState() { return mState; }

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

private:
    friend class NIoPartLink;
    void Attach(NIoPartLink* link);
    void Detach(NIoPartLink* link);

    DataGroup mRunner{"kv4"};
    std::mutex mLinksLock;
    std::set<NIoPartLink*> mLinks;
    NUtils::NStringParam mState;
    std::atomic<bool> mGone{false};
    NIoDataString mValue;
};
