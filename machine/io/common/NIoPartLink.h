#pragma once
// The exchange of one I/O part with the daemon's logic object: the state the
// daemon reports, the requests the part makes and the settings they need.
//
// The state is kept as a copy that any thread may read. A request that asks
// the daemon for something new (neither the last request nor the state it
// reports), or that follows a request not answered yet, is answered once the
// daemon reports a state again: until then the part's done tests do not
// pass, so a state left from before the request (retained on the broker, or
// from an earlier request) does not complete a command. Nor does any state
// while the daemon is gone. Once the daemon was gone, the state a part shows
// is the old daemon's: a request is answered only by a state the daemon
// reports after it, also a request of the state shown (a restarted daemon's
// runner state may arrive before its parts' first states).
//
// One request is outstanding at a time: a request waits (a while) for the
// answer to the one before it, so that a state that answers the earlier one
// cannot pass for the answer to the later.
//
// Requests are published every time, also when they equal the last one (the
// daemon may have restarted and forgotten it), and after the settings they
// depend on have left, since the link publishes a pass's values in name
// order, which puts "_requestedState" first.

#include "machine/io/common/NIoCommand.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/part/NIoData.h"
#include "nutils/param/NObservable.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DataValue;

class NIoPart_Language : public NUtils::NWLanguageDefinition {
public:
    NIoPart_Language() : NWLanguageDefinition("Kv4", "NIoPart") { LoadText(); }
    void DefineText() override;
};

class NIoPartLink : public NUtils::NObserver {
public:
    // How long a request waits for its settings to leave before it goes anyway.
    static constexpr unsigned SETTINGS_WAIT_MS = 500;
    // How long a request waits for the answer to the one before it.
    static constexpr unsigned ANSWER_WAIT_MS = 1000;

    // Observes the current state; built before anything else observes it.
    NIoPartLink(NUtils::NStringParam& currentState, NUtils::NStringParam& requestedState);
    NIoPartLink(const NIoPartLink&) = delete;
    NIoPartLink& operator=(const NIoPartLink&) = delete;
    ~NIoPartLink() override;

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // Takes the part's initial state as its own, not the daemon's: nothing is
    // answered until the daemon reports. The part calls it once its
    // parameters hold their initial values.
    void StartUnanswered();

    std::string GetState() const;
    bool IsState(const std::string& state) const;

    // The hardware variant's "_requestedState" value.
    void SetRequestValue(NIoDataString* value) { mRequestValue = value; }
    // The hardware variant's "_currentState" value: a live state is a sign
    // of the daemon's life (NIoDaemonWatch), and after the daemon was lost
    // the first state it reports answers, also one equal to the state shown.
    // Set before the link starts.
    void SetStateValue(NIoDataString* value);
    // onChange runs (on the watch's teller) after each verdict on the
    // daemon (its runner's state arrived, it stops or starts being heard):
    // the part re-evaluates. A watch that goes first lets go of the part.
    void SetDaemonWatch(NIoDaemonWatch* watch, std::function<void()> onChange);
    // Forgets the watch (it goes).
    void DropDaemonWatch();
    NIoDaemonWatch* GetDaemonWatch() const { return mWatch.load(); }
    // The state the daemon puts the part in while it takes the application
    // for gone. The part found in it, having stood at what the application
    // last asked for (another state), was put there by the daemon: the
    // watch takes the outputs for switched off (the machine needs a reset),
    // also when the application never heard the daemon take it for gone.
    // Set before the link starts.
    void SetDaemonOffState(std::string part, std::string offState)
    {
        mPartName = std::move(part);
        mDaemonOffState = std::move(offState);
    }

    // Publishes the settings again and waits until the link has taken them.
    void PublishSettings(const std::vector<DataValue*>& settings) const;
    // Writes the requested state; on the hardware variant it is published.
    // A request of a stop goes out at once, without waiting for an answer.
    void Request(const std::string& state, bool stopping = false);

    bool IsDaemonGone() const;
    // The daemon went (the watch tells): the state shown is no answer.
    void DaemonLost();
    // Whether the daemon has reported a state since the last new request (and
    // at all: the initial state is the part's, not the daemon's).
    bool IsAnswered() const;
    // Throws key (of the part's texts) with the reason below it, unless answered.
    void CheckAnswered(const NUtils::NWLanguage& texts, const char* key) const;

private:
    void StateArrived(const DataReceipt& receipt);

    NUtils::NStringParam& mCurrent;
    NUtils::NStringParam& mRequested;
    std::atomic<NIoDataString*> mRequestValue{nullptr};
    std::atomic<NIoDaemonWatch*> mWatch{nullptr};
    std::unique_ptr<NIoWatcher> mWatchObserver;
    mutable std::mutex mLock; // mState, mLastRequest
    std::condition_variable mAnswered;
    std::string mState;
    std::string mLastRequest;
    std::string mDaemonOffState;
    std::string mPartName;
    // The state shown is a daemon's that went; no state has come since.
    bool mStateOfLostDaemon = false;
    // Nothing counts as answered before the daemon's first state arrives.
    std::atomic<uint64_t> mRequestSeq{1};
    std::atomic<uint64_t> mAnsweredSeq{0};
    NUtils::NWClassID mTexts;
};
