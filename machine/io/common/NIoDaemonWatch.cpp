#include "machine/io/common/NIoDaemonWatch.h"

#include "machine/io/common/NIoPartLink.h"
#include "machine/io/common/NSafetyInput.h"
#include "nutils/thread/NThread.h"

#include <algorithm>
#include <chrono>

void NIoDaemonWatch_Language::DefineText()
{
    SetText("LINK_LOST", "The link to the I/O daemon's broker is lost: the safety inputs count as unsafe.");
    SetText("DAEMON_GONE",
            "The I/O daemon is not running (its link to the broker broke): the safety inputs count as unsafe.");
    SetText("APPLICATION_GONE",
            "The I/O daemon took the application for gone and switched its outputs off: %REASON%");
    SetText("APPLICATION_GONE_NO_REASON",
            "The I/O daemon took the application for gone and switched its outputs off.");
    SetText("OUTPUTS_SWITCHED_OFF",
            "The I/O daemon switched the machine's outputs off while it took the application for gone: the "
            "machine needs a reset.");
}

NIoDaemonWatch::NIoDaemonWatch()
    : DataGroup("runners"),
      NWLanguage(NIoDaemonWatch_Language().GetClassID()),
      mState(""),
      mApplicationWatchState(""),
      mApplicationWatchReason(""),
      mValue("currentState", &mState),
      mApplicationWatchValue("_currentState", &mApplicationWatchState),
      mApplicationWatchReasonValue("_lastError", &mApplicationWatchReason)
{
    // Registered before anyone else, so the flag is current when others hear of a change.
    mState.AddObserver(this);
    mApplicationWatchState.AddObserver(this);
    mApplicationWatchReason.AddObserver(this);
    // Whether the safety readings can be trusted: handed over with them.
    for (NIoDataString* value : {&mValue, &mApplicationWatchValue, &mApplicationWatchReasonValue}) {
        value->ListenToRemoteChanges(true);
        value->SetTimeCritical(true);
    }
    mRunner.AddValue(mValue);
    AddGroup(&mRunner);
    // The daemon's, heard only.
    mApplicationWatch.AddValue(mApplicationWatchValue);
    mApplicationWatch.AddValue(mApplicationWatchReasonValue);
    mChecker = std::thread([this] { CheckLoop(); });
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
    std::set<NSafetyInput*> inputs;
    {
        std::lock_guard<std::mutex> lock(mInputsLock);
        inputs.swap(mInputs);
        for (NSafetyInput* input : inputs)
            ++input->mActing;
    }
    // Outside the lock: the inputs' observers may ask this watch.
    for (NSafetyInput* input : inputs) {
        input->DropDaemonWatch();
        --input->mActing;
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
    std::lock_guard<std::mutex> lock(mInputsLock);
    mInputs.insert(input);
}

void NIoDaemonWatch::Detach(NSafetyInput* input)
{
    std::lock_guard<std::mutex> lock(mInputsLock);
    mInputs.erase(input);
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
    // Judged under the lock, acted on after it: a verdict's observers (the
    // door, a machine stop that asks this watch why) may take their time and
    // may come back here.
    const uint64_t now = NowMs();
    std::vector<std::pair<NSafetyInput*, NSafetyInput::Verdict>> verdicts;
    {
        std::lock_guard<std::mutex> lock(mInputsLock);
        for (NSafetyInput* input : mInputs) {
            const NSafetyInput::Verdict verdict = input->Judge(now);
            if (verdict.changed) {
                ++input->mActing;
                verdicts.emplace_back(input, verdict);
            }
        }
    }
    for (const auto& [input, verdict] : verdicts) {
        input->Act(verdict, now);
        --input->mActing;
    }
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
    mLinkUp = up;
    Evaluate();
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

void NIoDaemonWatch::ClearOutputsSwitchedOff()
{
    std::lock_guard<std::mutex> lock(mOutputsLock);
    if (mOutputsOff)
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                  "The machine is reset after the I/O daemon had switched its outputs off");
    mOutputsOff = false;
    mOutputsOffReason.clear();
}

bool NIoDaemonWatch::Unheard() const
{
    return !mLinkUp.load() || mState.GetValue() == GONE_STATE ||
           mApplicationWatchState.GetValue() == APPLICATION_GONE_STATE;
}

void NIoDaemonWatch::Evaluate()
{
    // Several threads tell (the link's, its delivery's): each looks again
    // after telling, so the flag ends on the latest inputs. The observers
    // may take their time (a machine stop); one that reads IsGone finds it
    // current.
    for (;;) {
        const bool gone = Unheard();
        mGone = gone;
        LogHeard(gone);
        mGoneFlag.SetValue(gone);
        if (Unheard() == gone)
            return;
    }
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
    } else if (!gone) {
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                  "The I/O daemon is heard: the safety inputs show its readings as they arrive");
    }
}

std::string NIoDaemonWatch::GetApplicationWatchReason() const { return mApplicationWatchReason.GetValue(); }

std::optional<NUtils::NWException> NIoDaemonWatch::DescribeUnheard() const
{
    if (!mLinkUp.load())
        return NUtils::NWException(this, "LINK_LOST");
    if (mState.GetValue() == GONE_STATE)
        return NUtils::NWException(this, "DAEMON_GONE");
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
    if (std::optional<NUtils::NWException> unheard = DescribeUnheard())
        return {*unheard};
    std::vector<NUtils::NWException> faults;
    const uint64_t now = NowMs();
    std::lock_guard<std::mutex> lock(mInputsLock);
    for (NSafetyInput* input : mInputs) {
        if (!inputs.empty() && std::find(inputs.begin(), inputs.end(), input->GetName()) == inputs.end())
            continue;
        if (std::optional<NUtils::NWException> stale = input->DescribeStale(now))
            faults.push_back(*stale);
    }
    // In a steady order, whatever the order of the inputs' addresses.
    std::sort(faults.begin(), faults.end(), [](const NUtils::NWException& a, const NUtils::NWException& b) {
        return a.ToString() < b.ToString();
    });
    return faults;
}
