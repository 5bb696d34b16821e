#include "machine/io/common/NIoDaemonWatch.h"

NIoDaemonWatch::NIoDaemonWatch() : DataGroup("runners"), mState(""), mValue("currentState", &mState)
{
    // Registered before anyone else, so the flag is current when others hear of a change.
    mState.AddObserver(this);
    mValue.ListenToRemoteChanges(true);
    mRunner.AddValue(mValue);
    AddGroup(&mRunner);
}

NIoDaemonWatch::~NIoDaemonWatch() { mState.RemoveObserver(this); }

void NIoDaemonWatch::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source == static_cast<NUtils::NObservable*>(&mState))
        mGone = mState.GetValue() == GONE_STATE;
}
