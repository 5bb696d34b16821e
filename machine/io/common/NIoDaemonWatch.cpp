#include "machine/io/common/NIoDaemonWatch.h"

#include "machine/io/common/NIoPartLink.h"

NIoDaemonWatch::NIoDaemonWatch() : DataGroup("runners"), mState(""), mValue("currentState", &mState)
{
    // Registered before anyone else, so the flag is current when others hear of a change.
    mState.AddObserver(this);
    mValue.ListenToRemoteChanges(true);
    mRunner.AddValue(mValue);
    AddGroup(&mRunner);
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

void NIoDaemonWatch::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source == static_cast<NUtils::NObservable*>(&mState))
        mGone = mState.GetValue() == GONE_STATE;
}
