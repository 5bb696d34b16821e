#include "nutils/param/NObservable.h"

#include <cstddef>
#include <thread>

namespace NUtils {

class NObservable::ListChange {
public:
    explicit ListChange(const NObservable& observable) : mHeld(observable.mListChanging)
    {
        // Held for a few steps at most: spin a little, then give the core
        // up, as the thread holding it may be waiting for one.
        for (unsigned tries = 0; mHeld.exchange(true, std::memory_order_acquire); ++tries) {
            while (mHeld.load(std::memory_order_relaxed)) {
                if (++tries > 64)
                    std::this_thread::yield();
            }
        }
    }
    ~ListChange() { mHeld.store(false, std::memory_order_release); }
    ListChange(const ListChange&) = delete;
    ListChange& operator=(const ListChange&) = delete;

private:
    std::atomic<bool>& mHeld;
};

NObservable::NObservable(const NObservable& other)
    : mChanged(other.mChanged.load()), mLastUpdater(other.mLastUpdater.load()),
      mRestriction(other.mRestriction.load()), mObservers(other.mObservers)
{
    // Nobody else reaches this one yet, and the source's list is read as
    // any reader reads it.
}

NObservable& NObservable::operator=(const NObservable& other)
{
    if (this == &other)
        return *this;
    mChanged.store(other.mChanged.load());
    mLastUpdater.store(other.mLastUpdater.load());
    mRestriction.store(other.mRestriction.load());
    ListChange change(*this);
    mObservers = other.mObservers;
    return *this;
}

void NObservable::AddObserver(NObserver* observer, ObserverType type)
{
    if (!observer)
        return;
    ListChange change(*this);
    if (mObservers.Contains(observer))
        return;
    // The type before the entry: a notifier that finds the entry reads it.
    observer->mObserverType.store(type, std::memory_order_relaxed);
    mObservers.PushBack(observer);
}

void NObservable::RemoveObserver(NObserver* observer)
{
    ListChange change(*this);
    mObservers.Remove(observer);
}

bool NObservable::IsObserver(const NObserver* observer) const
{
    // Exact while another thread changes the list: a removal moves the
    // observers after it.
    ListChange change(*this);
    return mObservers.Contains(observer);
}

void NObservable::Tell(NObservable* source, void* argument, ObserverType restriction)
{
    // The length anew at every step, and the entry after it: the observer
    // an entry names was added before the length that covers it was set.
    for (size_t i = 0; i < mObservers.size(); ++i) {
        NObserver* observer = mObservers[i];
        if (restriction == OBSERVER_NORMAL || restriction == observer->GetObserverType())
            observer->UpdateObserver(source, argument);
    }
}

void NObservable::NotifyObservers(NObservable* source, void* argument)
{
    // Taken once: of two threads that notify the same change, one tells.
    if (!mChanged.exchange(false, std::memory_order_acq_rel))
        return;
    if (mRestriction.load(std::memory_order_relaxed) != OBSERVER_NORMAL) [[unlikely]] {
        Tell(source, argument, mRestriction.exchange(OBSERVER_NORMAL, std::memory_order_relaxed));
        return;
    }
    // Tell's walk for every observer: a value's change (an outline
    // point's) is told millions of times a plan, mostly to one observer.
    for (size_t i = 0; i < mObservers.size(); ++i)
        mObservers[i]->UpdateObserver(source, argument);
}

void NObservable::NotifyObservers(NObservable* source, void* argument, ObserverType only)
{
    Tell(source, argument, only);
}

} // namespace NUtils
