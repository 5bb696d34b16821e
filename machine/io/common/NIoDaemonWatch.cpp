#include "machine/io/common/NIoDaemonWatch.h"

#include "machine/io/common/NIoPartLink.h"
#include "machine/io/common/NSafetyInput.h"
#include "nutils/thread/NThread.h"
#include "nutils/thread/NThreadStart.h"

#include <algorithm>
#include <chrono>
#include <thread>

void NIoDaemonWatch_Language::DefineText()
{
    SetText("LINK_LOST", "The link to the I/O daemon's broker is lost: the "
                         "safety inputs count as unsafe.");
    SetText("NOT_HEARD", "Nothing has come from the I/O daemon since the link to "
                         "its broker connected: it may not be running. "
                         "The safety inputs count as unsafe until it is heard.");
    SetText("DAEMON_GONE", "The I/O daemon is not heard (its link to the "
                           "broker broke): the safety inputs count as unsafe.");
    SetText("APPLICATION_GONE", "The I/O daemon took the application for gone "
                                "and switched its outputs off: %REASON%");
    SetText("APPLICATION_GONE_NO_REASON", "The I/O daemon took the application for gone and switched its "
                                          "outputs off.");
    SetText("OUTPUTS_SWITCHED_OFF", "The I/O daemon switched the machine's outputs off while it took the "
                                    "application for gone: the "
                                    "machine needs a reset.");
}

NIoDaemonWatch::NIoDaemonWatch()
    : DataGroup("runners"), NWLanguage(NIoDaemonWatch_Language().GetClassID()), mState(""), mApplicationWatchState(""),
      mApplicationWatchReason(""), mValue(*this, &mState),
      mApplicationWatchValue("_currentState", &mApplicationWatchState),
      mApplicationWatchReasonValue("_lastError", &mApplicationWatchReason)
{
    // Registered before anyone else, so the flag is current when others hear of a
    // change.
    mState.AddObserver(this);
    mApplicationWatchState.AddObserver(this);
    mApplicationWatchReason.AddObserver(this);
    // Whether the safety readings can be trusted: handed over with them.
    for (NIoDataString* value :
         std::initializer_list<NIoDataString*>{&mValue, &mApplicationWatchValue, &mApplicationWatchReasonValue}) {
        value->ListenToRemoteChanges(true);
        value->SetTimeCritical(true);
    }
    mRunner.AddValue(mValue);
    AddGroup(&mRunner);
    // The daemon's, heard only.
    mApplicationWatch.AddValue(mApplicationWatchValue);
    mApplicationWatch.AddValue(mApplicationWatchReasonValue);
    mTeller = NUtils::StartThread([this] { TellLoop(); });
    mChecker = NUtils::StartThread([this] { CheckLoop(); });
}

NIoDaemonWatch::~NIoDaemonWatch()
{
    {
        std::lock_guard<std::mutex> lock(mCheckLock);
        mStopChecking = true;
    }
    mCheckWake.notify_all();
    if (mChecker.joinable())
        mChecker.join();
    // The teller ends before the parts let go: it may be telling a part's
    // watcher of the gone flag, which the part's drop destroys.
    StopTelling();
    // Each input is let go of outside the lock (with the teller ended, its
    // view's observers are told on this thread, and they may ask this watch);
    // one that goes meanwhile waits in its Detach until it is let go of.
    std::set<NSafetyInput*> inputs;
    {
        std::lock_guard<std::mutex> lock(mInputsLock);
        inputs.swap(mInputs);
        mDropping = inputs;
    }
    for (NSafetyInput* input : inputs) {
        input->DropDaemonWatch();
        {
            std::lock_guard<std::mutex> lock(mInputsLock);
            mDropping.erase(input);
        }
        mDropped.notify_all();
    }
    std::set<NIoPartLink*> links;
    {
        std::lock_guard<std::mutex> lock(mLinksLock);
        links.swap(mLinks);
    }
    for (NIoPartLink* link : links)
        link->DropDaemonWatch();
    mState.RemoveObserver(this);
    mApplicationWatchState.RemoveObserver(this);
    mApplicationWatchReason.RemoveObserver(this);
}

void NIoDaemonWatch::Attach(NIoPartLink* link)
{
    std::lock_guard<std::mutex> lock(mLinksLock);
    mLinks.insert(link);
}

void NIoDaemonWatch::Detach(NIoPartLink* link)
{
    std::lock_guard<std::mutex> lock(mLinksLock);
    mLinks.erase(link);
}

void NIoDaemonWatch::Attach(NSafetyInput* input)
{
    // Takes the verdict on the daemon as it stands, never between a verdict
    // and the views it sets.
    std::lock_guard<std::mutex> evaluating(mEvaluateLock);
    std::lock_guard<std::mutex> lock(mInputsLock);
    mInputs.insert(input);
    input->SetDaemonGone(mGone.load());
}

void NIoDaemonWatch::Detach(NSafetyInput* input)
{
    {
        std::unique_lock<std::mutex> lock(mInputsLock);
        mInputs.erase(input);
        mDropped.wait(lock, [&] { return mDropping.count(input) == 0; });
    }
    {
        std::lock_guard<std::mutex> lock(mViewsLock);
        if (NUtils::NBoolParam* view = input->GetParam())
            mViews.erase(view);
    }
    Forget(input);
}

bool NIoDaemonWatch::Show(NUtils::NBoolParam& view, bool value, bool unsafe, const NSafetyInput* owner)
{
    std::lock_guard<std::mutex> lock(mViewsLock);
    const auto [at, added] = mViews.try_emplace(&view, View{value, unsafe});
    if (!added && at->second.value == value)
        return false;
    at->second.value = value;
    // While the teller tells this view's earlier change, its observers read
    // that change's value: a safe reading waits for the teller (the view
    // stays unsafe until then), an unsafe one is shown at once.
    bool beingTold = false;
    if (value != at->second.unsafe) {
        std::lock_guard<std::mutex> telling(mTellLock);
        beingTold = mTellingView == &view;
    }
    if (!beingTold && view.GetValue() != value)
        view.SetValue(value, false, nullptr, false, false);
    Tell(&view, value, unsafe, owner);
    return true;
}

void NIoDaemonWatch::Tell(NUtils::NBoolParam* view, bool value, bool unsafe, const NSafetyInput* owner)
{
    {
        std::lock_guard<std::mutex> lock(mTellLock);
        if (mStopTelling)
            return;
        // Merged only with an equal neighbour: the same view's last change
        // not told yet, at the same value.
        for (auto queued = mToTell.rbegin(); queued != mToTell.rend(); ++queued)
            if (queued->view == view) {
                if (queued->value == value)
                    return;
                break;
            }
        if (mToTell.size() >= TELL_BOUND)
            DropACancellingPair();
        mToTell.push_back({view, value, unsafe, owner, ++mTellSeq});
    }
    mTellWake.notify_all();
}

void NIoDaemonWatch::DropACancellingPair()
{
    // A view's changes queued alternate (equal neighbours are merged): the
    // two right after its first unsafe change take it back to that value,
    // so dropping them keeps its first unsafe change and its last value.
    struct Queued {
        size_t changes = 0;
        size_t afterUnsafe = 0; // changes after its first unsafe one
        bool unsafeSeen = false;
    };
    std::map<const NUtils::NBoolParam*, Queued> views;
    for (const Told& queued : mToTell) {
        Queued& of = views[queued.view];
        ++of.changes;
        if (of.unsafeSeen)
            ++of.afterUnsafe;
        else
            of.unsafeSeen = queued.value == queued.unsafe;
    }
    const NUtils::NBoolParam* most = nullptr;
    size_t mostChanges = 0;
    for (const auto& [view, of] : views)
        if (of.afterUnsafe >= 2 && of.changes > mostChanges) {
            most = view;
            mostChanges = of.changes;
        }
    if (!most)
        return; // three changes a view at most: the queue grows past the bound
    bool unsafeSeen = false;
    int dropped = 0;
    for (auto queued = mToTell.begin(); queued != mToTell.end() && dropped < 2;) {
        if (queued->view != most || !unsafeSeen) {
            if (queued->view == most)
                unsafeSeen = queued->value == queued->unsafe;
            ++queued;
            continue;
        }
        queued = mToTell.erase(queued);
        ++dropped;
    }
}

void NIoDaemonWatch::StopTelling()
{
    {
        std::lock_guard<std::mutex> lock(mTellLock);
        mStopTelling = true;
        mToTell.clear();
    }
    mTellWake.notify_all();
    if (std::this_thread::get_id() == mTellerId)
        return;
    std::lock_guard<std::mutex> joining(mTellerJoinLock);
    if (mTeller.joinable())
        mTeller.join();
}

void NIoDaemonWatch::Forget(const NSafetyInput* owner)
{
    std::unique_lock<std::mutex> lock(mTellLock);
    std::erase_if(mToTell, [owner](const Told& queued) { return queued.owner == owner; });
    mTellWake.notify_all();
    if (std::this_thread::get_id() == mTellerId)
        return;
    mTellWake.wait(lock, [&] { return mTellingOwner != owner; });
}

NIoDaemonWatch::ViewChange::ViewChange(NIoDaemonWatch& watch) : mWatch(watch)
{
    std::lock_guard<std::mutex> lock(mWatch.mTellLock);
    ++mWatch.mViewChanges;
}

NIoDaemonWatch::ViewChange::~ViewChange()
{
    {
        std::lock_guard<std::mutex> lock(mWatch.mTellLock);
        --mWatch.mViewChanges;
    }
    mWatch.mTellWake.notify_all();
}

void NIoDaemonWatch::WaitTold()
{
    std::unique_lock<std::mutex> lock(mTellLock);
    if (std::this_thread::get_id() == mTellerId)
        return;
    // A view already set whose telling is not queued yet counts as well.
    mTellWake.wait(lock, [&] { return mViewChanges == 0 || mStopTelling; });
    const uint64_t target = mTellSeq;
    mTellWake.wait(
        lock, [&] { return (mToTell.empty() || mToTell.front().seq > target) && (!mTelling || *mTelling > target); });
}

void NIoDaemonWatch::TellLoop()
{
    std::unique_lock<std::mutex> lock(mTellLock);
    mTellerId = std::this_thread::get_id();
    for (;;) {
        mTellWake.wait(lock, [this] { return mStopTelling || !mToTell.empty(); });
        if (mToTell.empty())
            return;
        const Told told = mToTell.front();
        mToTell.pop_front();
        mTelling = told.seq;
        mTellingOwner = told.owner;
        mTellingView = told.view;
        lock.unlock();
        bool tell = true;
        {
            // The view at the value told, never safer than it stands now.
            std::lock_guard<std::mutex> views(mViewsLock);
            const auto at = mViews.find(told.view);
            if (at == mViews.end() && told.view != &mGoneFlag) {
                tell = false; // its input went
            }
            else {
                const View now = at != mViews.end() ? at->second : View{mGone.load(), true};
                if (told.value != now.unsafe && now.value == now.unsafe)
                    // It went unsafe again since: that change is queued
                    // behind this one and told next.
                    tell = false;
                else if (told.view->GetValue() != told.value)
                    told.view->SetValue(told.value, false, nullptr, false, false);
            }
        }
        if (tell) {
            told.view->SetChanged(true, nullptr);
            told.view->NotifyObservers();
            told.view->UpdateLinkedValue();
        }
        lock.lock();
        mTelling.reset();
        mTellingOwner = nullptr;
        mTellingView = nullptr;
        mTellWake.notify_all();
    }
}

void NIoDaemonWatch::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(mClockLock);
    mClock = std::move(clock);
}

uint64_t NIoDaemonWatch::NowMs() const
{
    std::lock_guard<std::mutex> lock(mClockLock);
    return mClock ? mClock() : NThread::GetTickMs();
}

void NIoDaemonWatch::SetWaiter(Waiter waiter)
{
    std::unique_lock<std::mutex> lock(mCheckLock);
    {
        std::lock_guard<std::mutex> clock(mClockLock);
        mWaiter = std::move(waiter);
    }
    const uint64_t given = ++mWaitersGiven;
    mCheckWake.notify_all();
    mCheckWake.wait(lock, [&] { return mWaiterTaken >= given || mStopChecking; });
}

void NIoDaemonWatch::CheckReadings()
{
    // Judged and shown under the lock, which an input that goes waits for:
    // what a verdict sets off runs on the teller.
    const uint64_t now = NowMs();
    std::lock_guard<std::mutex> lock(mInputsLock);
    for (NSafetyInput* input : mInputs)
        input->CheckReading(now);
}

uint64_t NIoDaemonWatch::NextCheckMs(uint64_t nowMs)
{
    uint64_t next = nowMs + CHECK_PERIOD_MS;
    std::lock_guard<std::mutex> lock(mInputsLock);
    for (NSafetyInput* input : mInputs)
        if (const std::optional<uint64_t> staleAt = input->StaleAtMs())
            next = std::min(next, std::max(*staleAt, nowMs + 1));
    return next;
}

void NIoDaemonWatch::Wait(uint64_t untilMs)
{
    std::unique_lock<std::mutex> lock(mCheckLock);
    if (mStopChecking)
        return;
    Waiter waiter;
    {
        std::lock_guard<std::mutex> clock(mClockLock);
        waiter = mWaiter;
    }
    const uint64_t given = mWaitersGiven;
    mWaiterTaken = given;
    mCheckWake.notify_all();
    if (waiter) {
        lock.unlock();
        waiter(untilMs);
        return;
    }
    const uint64_t now = NowMs();
    if (untilMs > now)
        // Another way of waiting given meanwhile ends this wait: the thread
        // judges again and waits with it until a time of the clock now set.
        mCheckWake.wait_for(lock, std::chrono::milliseconds(untilMs - now),
                            [&] { return mStopChecking || mWaitersGiven != given; });
}

void NIoDaemonWatch::CheckLoop()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mCheckLock);
            if (mStopChecking)
                return;
        }
        const uint64_t now = NowMs();
        CheckReadings();
        Wait(NextCheckMs(now));
    }
}

void NIoDaemonWatch::SetLinkUp(bool up)
{
    // After a new connection the broker hands over its copies again: only a
    // live message tells the daemon runs.
    if (!up)
        mHeardLive = false;
    mLinkUp = up;
    Evaluate();
}

void NIoDaemonWatch::Heard(bool live)
{
    if (mHeardLive.exchange(live) != live)
        Evaluate();
}

bool NIoDaemonWatch::RunnerStateValue::ReceiveFromRemote(const std::string& text, const DataReceipt& receipt)
{
    // Its will says it is gone, kept or not; anything else it says live
    // says it runs. A kept copy of anything else says nothing.
    std::optional<bool> live;
    if (text == GONE_STATE)
        live = false;
    else if (!receipt.mRetained)
        live = true;
    bool changed = false;
    if (live)
        changed = mWatch.mHeardLive.exchange(*live) != *live;
    const bool taken = NIoDataString::ReceiveFromRemote(text, receipt);
    if (changed)
        mWatch.Evaluate();
    return taken;
}

void NIoDaemonWatch::UpdateObserver(NUtils::NObservable* source, void*)
{
    const bool applicationGone = mApplicationWatchState.GetValue() == APPLICATION_GONE_STATE;
    if (applicationGone && (source == static_cast<NUtils::NObservable*>(&mApplicationWatchState) ||
                            source == static_cast<NUtils::NObservable*>(&mApplicationWatchReason))) {
        // The daemon tells its reason after its state (or before): the
        // latest it gave while it held the outputs off is kept.
        std::lock_guard<std::mutex> lock(mOutputsLock);
        mOutputsOff = true;
        const std::string reason = mApplicationWatchReason.GetValue();
        if (!reason.empty())
            mOutputsOffReason = reason;
    }
    if (source == static_cast<NUtils::NObservable*>(&mState) ||
        source == static_cast<NUtils::NObservable*>(&mApplicationWatchState))
        Evaluate();
}

std::optional<NUtils::NWException> NIoDaemonWatch::OutputsSwitchedOff() const
{
    std::lock_guard<std::mutex> lock(mOutputsLock);
    if (!mOutputsOff)
        return std::nullopt;
    NUtils::NWException off(this, "OUTPUTS_SWITCHED_OFF");
    if (mOutputsOffReason.empty())
        off.AddChildException(NUtils::NWException(this, "APPLICATION_GONE_NO_REASON"));
    else
        off.AddChildException(
            NUtils::NWException(this, "APPLICATION_GONE", NUtils::NWStringVar("REASON", mOutputsOffReason)));
    return off;
}

void NIoDaemonWatch::SwitchedOffUnasked(const std::string& part, const std::string& asked,
                                        const std::string& offState)
{
    std::lock_guard<std::mutex> lock(mOutputsLock);
    NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
              "The I/O daemon put the %s in %s, unasked (the application asked for %s): its outputs are taken "
              "for switched off until the reset",
              part.c_str(), offState.c_str(), asked.c_str());
    mOutputsOff = true;
}

void NIoDaemonWatch::ClearOutputsSwitchedOff()
{
    std::lock_guard<std::mutex> lock(mOutputsLock);
    if (mOutputsOff)
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                  "The machine is reset after the I/O daemon had switched its "
                  "outputs off");
    mOutputsOff = false;
    mOutputsOffReason.clear();
}

bool NIoDaemonWatch::Unheard() const
{
    return !mLinkUp.load() || !mHeardLive.load() || mState.GetValue() == GONE_STATE ||
           mApplicationWatchState.GetValue() == APPLICATION_GONE_STATE;
}

void NIoDaemonWatch::Evaluate()
{
    // Several threads tell (the link's, its delivery's, a reading's): one
    // verdict at a time, on what stands when it is taken. Only the views
    // are set here; their observers and the flag's are told on the teller.
    std::lock_guard<std::mutex> evaluating(mEvaluateLock);
    const ViewChange changing(*this);
    const bool gone = Unheard();
    const bool wasGone = mGone.load();
    {
        // The views unsafe before the verdict says gone; the verdict cleared
        // before they show readings again.
        std::lock_guard<std::mutex> lock(mInputsLock);
        if (gone) {
            for (NSafetyInput* input : mInputs)
                input->SetDaemonGone(true);
            mGone = true;
        }
        else {
            mGone = false;
            for (NSafetyInput* input : mInputs)
                input->SetDaemonGone(false);
        }
    }
    if (gone && !wasGone) {
        // The states the parts show are the old daemon's: a request is
        // answered by what the daemon reports from now on.
        std::lock_guard<std::mutex> lock(mLinksLock);
        for (NIoPartLink* link : mLinks)
            link->DaemonLost();
    }
    LogHeard(gone);
    // Told after every verdict, changed or not.
    std::lock_guard<std::mutex> views(mViewsLock);
    mGoneFlag.SetValue(gone, false, nullptr, false, false);
    Tell(&mGoneFlag, gone, true, nullptr);
}

void NIoDaemonWatch::LogHeard(bool gone)
{
    std::lock_guard<std::mutex> lock(mLogLock);
    if (mLoggedGone == gone)
        return;
    // The start, before the link first connected, is no news.
    const bool first = !mLoggedGone.has_value();
    mLoggedGone = gone;
    if (gone && !first) {
        if (std::optional<NUtils::NWException> why = DescribeUnheard())
            NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "%s", why->ToString().c_str());
    }
    else if (!gone) {
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                  "The I/O daemon is heard: the safety inputs show its readings as "
                  "they arrive");
    }
}

std::string NIoDaemonWatch::GetApplicationWatchReason() const
{
    return mApplicationWatchReason.GetValue();
}

std::optional<NUtils::NWException> NIoDaemonWatch::DescribeUnheard() const
{
    if (!mLinkUp.load())
        return NUtils::NWException(this, "LINK_LOST");
    if (mState.GetValue() == GONE_STATE)
        return NUtils::NWException(this, "DAEMON_GONE");
    if (!mHeardLive.load())
        return NUtils::NWException(this, "NOT_HEARD");
    if (mApplicationWatchState.GetValue() == APPLICATION_GONE_STATE) {
        const std::string reason = GetApplicationWatchReason();
        if (reason.empty())
            return NUtils::NWException(this, "APPLICATION_GONE_NO_REASON");
        return NUtils::NWException(this, "APPLICATION_GONE", NUtils::NWStringVar("REASON", reason));
    }
    return std::nullopt;
}

std::vector<NUtils::NWException> NIoDaemonWatch::DescribeSafetyFaults(const std::vector<std::string>& inputs)
{
    auto named = [&inputs](const NSafetyInput* input) {
        return inputs.empty() || std::find(inputs.begin(), inputs.end(), input->GetName()) != inputs.end();
    };
    {
        // Inputs that are not the daemon's (a simulated part's) have nothing to
        // tell.
        std::lock_guard<std::mutex> lock(mInputsLock);
        if (std::none_of(mInputs.begin(), mInputs.end(), named))
            return {};
    }
    if (std::optional<NUtils::NWException> unheard = DescribeUnheard())
        return {*unheard};
    std::vector<NUtils::NWException> faults;
    const uint64_t now = NowMs();
    std::lock_guard<std::mutex> lock(mInputsLock);
    for (NSafetyInput* input : mInputs) {
        if (!named(input))
            continue;
        if (std::optional<NUtils::NWException> stale = input->DescribeStale(now))
            faults.push_back(*stale);
    }
    // In a steady order, whatever the order of the inputs' addresses.
    std::sort(faults.begin(), faults.end(),
              [](const NUtils::NWException& a, const NUtils::NWException& b) { return a.ToString() < b.ToString(); });
    return faults;
}
