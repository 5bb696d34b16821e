#include "nutils/param/NObservable.h"

namespace NUtils {

void NObservable::AddObserver(NObserver* observer, ObserverType type)
{
    if (!observer || IsObserver(observer))
        return;
    mObservers.PushBack(observer);
    observer->mObserverType = type;
}

void NObservable::RemoveObserver(NObserver* observer)
{
    mObservers.Remove(observer);
}

bool NObservable::IsObserver(const NObserver* observer) const
{
    return mObservers.Contains(observer);
}

void NObservable::SetChanged(bool changed, void* updater)
{
    mChanged = changed;
    mLastUpdater = updater;
}

void NObservable::NotifyObservers(NObservable* source, void* argument)
{
    if (!mChanged)
        return;
    mChanged = false;
    // The list may grow or shrink while observers run: read its length anew
    // at every step and never hold an iterator across a call.
    for (size_t i = 0; i < mObservers.size(); ++i) {
        NObserver* observer = mObservers[i];
        if (mRestriction == OBSERVER_NORMAL || mRestriction == observer->GetObserverType())
            observer->UpdateObserver(source, argument);
    }
    mRestriction = OBSERVER_NORMAL;
}

} // namespace NUtils
