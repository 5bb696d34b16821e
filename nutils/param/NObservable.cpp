#include "nutils/param/NObservable.h"

#include <algorithm>

namespace NUtils {

void NObservable::AddObserver(NObserver* observer, ObserverType type)
{
    if (!observer || IsObserver(observer))
        return;
    mObservers.push_back(observer);
    observer->mObserverType = type;
}

void NObservable::RemoveObserver(NObserver* observer)
{
    mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), observer), mObservers.end());
}

bool NObservable::IsObserver(const NObserver* observer) const
{
    return std::find(mObservers.begin(), mObservers.end(), observer) != mObservers.end();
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
