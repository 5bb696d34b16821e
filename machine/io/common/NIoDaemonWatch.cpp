#include "machine/io/common/NIoDaemonWatch.h"

#include "machine/io/common/NIoPartLink.h"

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
}

NIoDaemonWatch::~NIoDaemonWatch()
{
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
