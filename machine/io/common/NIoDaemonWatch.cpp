#include "machine/io/common/NIoDaemonWatch.h"

#include "machine/io/common/NIoPartLink.h"
#include "machine/io/common/NSafetyInput.h"
#include "nutils/thread/NThread.h"

#include <chrono>

NIoDaemonWatch::NIoDaemonWatch()
    : DataGroup("runners"),
      mState(""),
      mApplicationWatchState(""),
      mValue("currentState", &mState),
      mApplicationWatchValue("_currentState", &mApplicationWatchState)
{
    // Registered before anyone else, so the flag is current when others hear of a change.
    mState.AddObserver(this);
    mApplicationWatchState.AddObserver(this);
    mValue.ListenToRemoteChanges(true);
    mRunner.AddValue(mValue);
    AddGroup(&mRunner);
    // The daemon's, heard only.
    mApplicationWatchValue.ListenToRemoteChanges(true);
    mApplicationWatch.AddValue(mApplicationWatchValue);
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
    {
        std::lock_guard<std::mutex> lock(mInputsLock);
        for (NSafetyInput* input : mInputs)
            input->DropDaemonWatch();
        mInputs.clear();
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

void NIoDaemonWatch::CheckReadings()
{
    const uint64_t now = NowMs();
    std::lock_guard<std::mutex> lock(mInputsLock);
    for (NSafetyInput* input : mInputs)
        input->CheckReading(now);
}

void NIoDaemonWatch::CheckLoop()
{
    std::unique_lock<std::mutex> lock(mCheckLock);
    while (!mStopChecking) {
        lock.unlock();
        CheckReadings();
        lock.lock();
        mCheckWake.wait_for(lock, std::chrono::milliseconds(CHECK_PERIOD_MS), [this] { return mStopChecking; });
    }
}

void NIoDaemonWatch::SetLinkUp(bool up)
{
    mLinkUp = up;
    Evaluate();
}

void NIoDaemonWatch::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source == static_cast<NUtils::NObservable*>(&mState) ||
        source == static_cast<NUtils::NObservable*>(&mApplicationWatchState))
        Evaluate();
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
        mGoneFlag.SetValue(gone);
        if (Unheard() == gone)
            return;
    }
}
