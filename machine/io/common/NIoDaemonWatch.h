#pragma once
// Whether the I/O daemon can be heard. It cannot:
//  - until a live message of the daemon has arrived since the link
//    connected (its runner's state, a safety reading or a part's state): a
//    copy the broker kept (retained) is no sign of life, it may be a
//    daemon's that no longer runs;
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
// The watch also times the safety inputs' readings (NSafetyInput). The
// daemon publishes the current reading of each safety input every
// READING_PERIOD_MS (250 ms), changed or not, since a broker drops messages
// to a reader that falls behind (the newest first) and a view could
// otherwise stay on an old reading. A safety input from which no reading has
// arrived for STALE_AFTER_MS (2 s, eight periods: the bound the daemon gives
// the application and the link gives the broker too; a busy host delayed the
// readings by 1.4 s) reads the unsafe case, as an unreadable reading does,
// until the next one arrives. A reading's age counts from when the link
// received it, however long this process took to get to it. The watch's
// thread judges the readings on its own schedule: at the moment the oldest
// reading shown reaches the bound, and at least every CHECK_PERIOD_MS, so a
// stale view reads unsafe when its reading is STALE_AFTER_MS old (later
// only by what the host keeps the watch's own thread waiting). The times
// are the watch's clock: the monotonic NThread::GetTickMs, or a test's own
// (SetClock, with SetWaiter for the thread's waits).
//
// The watch's values (the runner's state, the application watch's state and
// reason) are time-critical: the link hands them over with the safety
// readings, ahead of everything else.
//
// The watch's thread, and whoever hands it a message, only judge: they set
// the views (each safety input's parameter, the gone flag) and go on. The
// views are the watch's: it alone writes them (Show), the inputs hold the
// readings and verdicts they are made of. What a verdict sets off (the
// views' observers: the door's safety switch, a machine stop, the parts'
// commands) runs on a thread of the watch's own, the teller, so no other
// input waits to be judged behind it. Every change of a view is told, in
// the order the views changed, each with its value: the teller shows the
// view at that value while it tells it (an e-stop pressed and released
// again while the teller was busy is told pressed, then released), but
// never safer than the view stands now (a release since followed by a new
// press is not told: the press after it is). A judgement shows its value
// at once; while the teller tells an earlier, unsafe change of the view
// the view reads that change's value again, so whoever reads it meanwhile
// errs on the safe side only. Changes are queued up to TELL_BOUND; only
// equal neighbours (the same view twice at the same value, not told yet)
// are merged. At the bound a cancelling pair of one view's changes is
// dropped: the two changes right after its first unsafe one, which bring it
// back to that unsafe value, taken from the view with the most changes
// queued that has such a pair. So no view loses its unsafe change, nor the
// value it ends at, for another view's changes (a flapping 24 V reading
// never pushes an e-stop's press out); what a view loses is a release and
// a new press of its own between its first unsafe change and its last. A
// view with no such pair keeps its changes (three at most: safe, unsafe,
// safe), so past the bound the queue holds three changes a view at most.
// Whoever sees the daemon gone (IsGone)
// sees every safety input of the watch unsafe: the views go unsafe before
// the verdict is stored, and show readings again only after it is cleared.
//
// Why the daemon cannot be heard, or which inputs are stale, it tells as
// keyed errors (Describe...), for the log and for the operator: a view that
// lags or a lost link is never told as an open door or a pressed e-stop.
//
// The machine hangs the watch under the data tree's root "kv4", its
// application-watch group under "logic", and hands it to the hardware I/O
// parts.

#include "data/DataGroup.h"
#include "machine/part/NIoData.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

class NIoPartLink;
class NSafetyInput;

class NIoDaemonWatch_Language : public NUtils::NWLanguageDefinition {
public:
    NIoDaemonWatch_Language() : NWLanguageDefinition("Kv4", "NIoDaemonWatch") { LoadText(); }
    void DefineText() override;
};

class NIoDaemonWatch : public DataGroup, public NUtils::NObserver, public NUtils::NWLanguage {
public:
    static constexpr const char* GONE_STATE = "DISCONNECTED";
    // The daemon's application watch: its group under "logic", and the
    // state in which it holds the outputs off for want of the application.
    static constexpr const char* APPLICATION_WATCH_GROUP = "applicationWatch";
    static constexpr const char* APPLICATION_GONE_STATE = "APPLICATION_GONE";
    // The daemon's period of publishing the safety inputs' readings, and the
    // age past which a reading is stale (see above).
    static constexpr uint64_t READING_PERIOD_MS = 250;
    static constexpr uint64_t STALE_AFTER_MS = 2000;
    static constexpr uint64_t CHECK_PERIOD_MS = 50;
    // The changes of the views queued for the teller at most.
    static constexpr size_t TELL_BOUND = 256;

    // Monotonic milliseconds.
    using Clock = std::function<uint64_t()>;
    // Waits until the clock reads untilMs, or less when woken (a test's
    // own: it moves its clock and returns).
    using Waiter = std::function<void(uint64_t untilMs)>;

    NIoDaemonWatch();
    // The parts that still watch it let go of it first.
    ~NIoDaemonWatch() override;

    bool IsGone() const { return mGone.load(); }
    // The runner's state as last received.
    NUtils::NStringParam& GetRunnerState() { return mState; }
    // The daemon's application watch as last received.
    NUtils::NStringParam& GetApplicationWatchState() { return mApplicationWatchState; }
    // True while the daemon cannot be heard (IsGone). Its observers are told
    // on the teller, after each verdict on the daemon (its runner's state
    // arrived, the link went or came back), changed or not.
    NUtils::NBoolParam& GetGoneFlag() { return mGoneFlag; }
    // Returns once the teller has told every view changed before the call:
    // also one whose change was still being queued then (at once on the
    // teller itself).
    void WaitTold();
    // Whether the calling thread is the teller.
    bool IsTellerThread() const { return std::this_thread::get_id() == mTellerId.load(); }
    // The machine shuts down: what is queued is not told any more, and the
    // teller ends once it is through with what it tells now; what changes
    // after is not told. Before the observers of the views go.
    void StopTelling();
    // The group "applicationWatch" with the daemon's watch state, for "logic".
    DataGroup& GetApplicationWatchGroup() { return mApplicationWatch; }

    // The application's link to the broker connected (true) or lost (false).
    // Until told otherwise the link counts as up.
    void SetLinkUp(bool up);
    bool IsLinkUp() const { return mLinkUp.load(); }

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // The clock of the readings' times (a test's own); empty: the monotonic tick.
    void SetClock(Clock clock);
    uint64_t NowMs() const;
    // How the watch's thread waits between its judgements (a test's own, on
    // the test's clock); empty: a real wait. Returns once the thread waits
    // with it, after one more judgement (the thread ends the wait it is in):
    // from then on the thread judges only when that waiter returns, never
    // beside a test that moves its clock and judges itself.
    void SetWaiter(Waiter waiter);
    // Judges every safety input's last reading at the clock's time now; the
    // watch's thread does it on its schedule (NextCheckMs).
    void CheckReadings();
    // When the watch's thread judges next, after a judgement at nowMs: when
    // the first reading shown goes stale, and CHECK_PERIOD_MS later at most.
    uint64_t NextCheckMs(uint64_t nowMs);

    // Why the daemon cannot be heard (the link lost, the daemon gone, the
    // application taken for gone with the daemon's reason); nothing while
    // it can.
    std::optional<NUtils::NWException> DescribeUnheard() const;
    // Why the safety inputs may not show the daemon's readings: the reason
    // the daemon cannot be heard, or else each stale input with its age
    // (of the inputs named, or of all). Nothing when none of them is the
    // daemon's (no input of that name watched).
    std::vector<NUtils::NWException> DescribeSafetyFaults(const std::vector<std::string>& inputs = {});
    // The reason the daemon's application watch gave last ("_lastError").
    std::string GetApplicationWatchReason() const;
    // Once the daemon has taken the application for gone it has switched
    // the machine's outputs off (vacuum, water, drill, motors, the safety
    // circuit's power): they stay off when it hears the application again,
    // so the machine needs a reset. Kept until the reset says it is done
    // (ClearOutputsSwitchedOff), with the daemon's reason.
    std::optional<NUtils::NWException> OutputsSwitchedOff() const;
    void ClearOutputsSwitchedOff();
    // A part found in the daemon's off state (offState) while it stood at
    // what the application asked (asked): the daemon switched it off, for
    // one pass maybe, unheard; kept as OutputsSwitchedOff.
    void SwitchedOffUnasked(const std::string& part, const std::string& asked, const std::string& offState);

    // For the I/O parts and the safety inputs that watch the daemon.
    void Attach(NIoPartLink* link);
    void Detach(NIoPartLink* link);
    // The input takes the verdict on the daemon as it stands; its view is
    // shown by the watch from then on.
    void Attach(NSafetyInput* input);
    // The input goes: nothing of its view is told any more, and it returns
    // once its view is not being told (at once on the teller itself).
    void Detach(NSafetyInput* input);
    // A live message of the daemon (true), or its will (false).
    void Heard(bool live);
    // Sets the view (a safety input's parameter, owner the input) to value
    // at once and queues its telling; unsafe is what the view reads when it
    // cannot be trusted. False when it shows that value already.
    bool Show(NUtils::NBoolParam& view, bool value, bool unsafe, const NSafetyInput* owner);
    // Held from before a view is set until its telling is queued: WaitTold
    // waits for each change under way when it is called, not only for what
    // the queue holds.
    class ViewChange {
    public:
        explicit ViewChange(NIoDaemonWatch& watch);
        ~ViewChange();
        ViewChange(const ViewChange&) = delete;
        ViewChange& operator=(const ViewChange&) = delete;

    private:
        NIoDaemonWatch& mWatch;
    };

private:
    void CheckLoop();
    void Wait(uint64_t untilMs);
    bool Unheard() const;
    void Evaluate();
    void LogHeard(bool gone);
    // Queues the telling of a view's change to value; unsafe: what the view
    // reads when it cannot be trusted; owner: the safety input whose view it
    // is (none: the watch's). Under mViewsLock.
    void Tell(NUtils::NBoolParam* view, bool value, bool unsafe, const NSafetyInput* owner);
    // At the bound: drops a cancelling pair of changes of one view (see
    // above), if any view has one. Under mTellLock.
    void DropACancellingPair();
    // Drops what is queued for owner, and waits while it is being told.
    void Forget(const NSafetyInput* owner);
    void TellLoop();

    // The runner's state, which tells whether it arrived live.
    class RunnerStateValue : public NIoDataString {
    public:
        RunnerStateValue(NIoDaemonWatch& watch, NUtils::NStringParam* param)
            : NIoDataString("currentState", param), mWatch(watch)
        {
        }
        // Also what DeserializeFromRemote hands over, as a live message.
        bool ReceiveFromRemote(const std::string& text, const DataReceipt& receipt) override;

    private:
        NIoDaemonWatch& mWatch;
    };

    DataGroup mRunner{"kv4"};
    DataGroup mApplicationWatch{APPLICATION_WATCH_GROUP};
    std::mutex mLinksLock;
    std::set<NIoPartLink*> mLinks;
    NUtils::NStringParam mState;
    NUtils::NStringParam mApplicationWatchState;
    NUtils::NBoolParam mGoneFlag{true};
    std::atomic<bool> mLinkUp{true};
    std::atomic<bool> mHeardLive{false};
    // Starts unheard: nothing live has come yet.
    std::atomic<bool> mGone{true};
    std::mutex mEvaluateLock; // one verdict on the daemon at a time, with the
                              // views it sets
    NUtils::NStringParam mApplicationWatchReason;
    RunnerStateValue mValue;
    NIoDataString mApplicationWatchValue;
    NIoDataString mApplicationWatchReasonValue;
    NLogSource mLog{"NIoDaemonWatch"};
    std::mutex mLogLock; // mLoggedGone
    std::optional<bool> mLoggedGone;
    mutable std::mutex mOutputsLock; // the two below
    bool mOutputsOff = false;
    std::string mOutputsOffReason;
    mutable std::mutex mClockLock; // mClock, mWaiter
    Clock mClock;
    Waiter mWaiter;
    std::mutex mInputsLock; // mInputs; held while they are judged
    std::set<NSafetyInput*> mInputs;
    std::set<NSafetyInput*> mDropping; // being let go of as the watch goes
    std::condition_variable mDropped;
    std::mutex mCheckLock; // the three below
    std::condition_variable mCheckWake;
    bool mStopChecking = false;
    uint64_t mWaitersGiven = 0; // SetWaiter calls
    uint64_t mWaiterTaken = 0;  // the last of them the thread waits with
    // What a view stands at (the last value shown) and what it reads
    // when it cannot be trusted.
    struct View {
        bool value = false;
        bool unsafe = false;
    };
    std::mutex mViewsLock; // mViews, and each write of a view
    std::map<NUtils::NBoolParam*, View> mViews;
    struct Told {
        NUtils::NBoolParam* view;
        bool value;
        bool unsafe; // what the view reads when it cannot be trusted
        const NSafetyInput* owner;
        uint64_t seq;
    };
    std::mutex mTellLock; // the members below
    std::condition_variable mTellWake;
    std::deque<Told> mToTell;
    std::optional<uint64_t> mTelling; // the entry being told
    const NSafetyInput* mTellingOwner = nullptr;
    const NUtils::NBoolParam* mTellingView = nullptr;
    uint64_t mTellSeq = 0;
    int mViewChanges = 0; // ViewChange guards alive
    bool mStopTelling = false;
    std::atomic<std::thread::id> mTellerId{};
    std::mutex mTellerJoinLock; // one thread joins the teller
    std::thread mTeller;
    std::thread mChecker; // last: started once everything else is built
};
