#include "nutils/param/NObservable.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace NUtils {

std::mutex& NObservable::ListLock() const
{
    // Each on a cache line of its own; neighbouring observables (the points
    // of an outline) fall on different locks.
    struct alignas(64) Lock {
        std::mutex mutex;
    };
    static std::array<Lock, 64> locks;
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    return locks[(address >> 4) % locks.size()].mutex;
}

NObservable::NObservable(const NObservable& other)
    : mChanged(other.mChanged.load()), mLastUpdater(other.mLastUpdater.load()),
      mRestriction(other.mRestriction.load())
{
    // Nobody else reaches this one yet: only the source's list is locked.
    std::lock_guard<std::mutex> lock(other.ListLock());
    mObservers = other.mObservers;
}

NObservable& NObservable::operator=(const NObservable& other)
{
    if (this == &other)
        return *this;
    mChanged.store(other.mChanged.load());
    mLastUpdater.store(other.mLastUpdater.load());
    mRestriction.store(other.mRestriction.load());
    // One lock at a time (both may be the same one).
    NObserverList observers;
    {
        std::lock_guard<std::mutex> lock(other.ListLock());
        observers = other.mObservers;
    }
    std::lock_guard<std::mutex> lock(ListLock());
    mObservers = observers;
    return *this;
}

void NObservable::AddObserver(NObserver* observer, ObserverType type)
{
    if (!observer)
        return;
    std::lock_guard<std::mutex> lock(ListLock());
    if (mObservers.Contains(observer))
        return;
    mObservers.PushBack(observer);
    observer->mObserverType = type;
}

void NObservable::RemoveObserver(NObserver* observer)
{
    std::lock_guard<std::mutex> lock(ListLock());
    mObservers.Remove(observer);
}

bool NObservable::IsObserver(const NObserver* observer) const
{
    std::lock_guard<std::mutex> lock(ListLock());
    return mObservers.Contains(observer);
}

unsigned NObservable::GetNumberOfObserver() const
{
    std::lock_guard<std::mutex> lock(ListLock());
    return static_cast<unsigned>(mObservers.size());
}

NObserver* NObservable::GetObserver(unsigned index) const
{
    std::lock_guard<std::mutex> lock(ListLock());
    return mObservers[index];
}

void NObservable::SetChanged(bool changed, void* updater)
{
    mChanged.store(changed);
    mLastUpdater.store(updater);
}

void NObservable::NotifyObservers(NObservable* source, void* argument)
{
    // Taken once: of two threads that notify the same change, one tells.
    if (!mChanged.exchange(false))
        return;
    // The list may grow or shrink while observers run (on this thread or
    // another): take its length anew at every step and never hold the lock
    // across a call.
    for (size_t i = 0;; ++i) {
        NObserver* observer = nullptr;
        ObserverType type = OBSERVER_NORMAL;
        {
            std::lock_guard<std::mutex> lock(ListLock());
            if (i >= mObservers.size())
                break;
            observer = mObservers[i];
            type = observer->mObserverType;
        }
        const ObserverType restriction = mRestriction.load();
        if (restriction == OBSERVER_NORMAL || restriction == type)
            observer->UpdateObserver(source, argument);
    }
    mRestriction.store(OBSERVER_NORMAL);
}

} // namespace NUtils
