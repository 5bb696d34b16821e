#pragma once
// Observers and observables. Notification is synchronous: observers run inside
// the notifying call, on the thread that made the change. An observable may be
// changed, notified and observed from several threads at once (a value the
// MQTT link sets while a part's thread adds an observer to it): its flags are
// atomic, its observer list is read without a lock, and a change of the list
// takes a lock of the observable's own for the few steps of the change,
// never while an observer runs. A notification costs what it would cost an
// observable of one thread; an added or removed observer, one locked
// exchange. What an observable holds beside that (a parameter's value) is
// still for its users to serialise.

#include "nutils/param/NObserverList.h"

#include <atomic>
#include <cstdint>

namespace NUtils {

// Which observers a restricted notification reaches.
enum ObserverType : int32_t {
    OBSERVER_NORMAL = 0, // models, parts, pages, groups, setup values, lists
    OBSERVER_HMI = 2,    // HMI widget bindings; the HMI decoration setters notify only these
};

class NObservable;

class NObserver {
public:
    NObserver() = default;
    NObserver(const NObserver& other) : mObserverType(other.GetObserverType()) {}
    NObserver& operator=(const NObserver& other)
    {
        mObserverType.store(other.GetObserverType(), std::memory_order_relaxed);
        return *this;
    }
    virtual ~NObserver() = default;

    // argument is a small change code (none = 0), not a pointer.
    virtual void UpdateObserver(NObservable* source, void* argument) = 0;

    ObserverType GetObserverType() const { return mObserverType.load(std::memory_order_relaxed); }

private:
    friend class NObservable;
    // Written when added to one observable, read while another notifies.
    std::atomic<ObserverType> mObserverType{OBSERVER_NORMAL};
};

class NObservable {
public:
    NObservable() = default;
    NObservable(const NObservable& other); // the copy has the same observers
    NObservable& operator=(const NObservable& other);
    virtual ~NObservable() = default;

    // Adds the observer once and writes the type into it; an observer already
    // in the list keeps its place and its type.
    void AddObserver(NObserver* observer, ObserverType type = OBSERVER_NORMAL);
    void RemoveObserver(NObserver* observer);
    bool IsObserver(const NObserver* observer) const;

    void SetChanged(bool changed, void* updater)
    {
        mLastUpdater.store(updater, std::memory_order_relaxed);
        mChanged.store(changed, std::memory_order_release);
    }
    bool HasChanged() const { return mChanged.load(std::memory_order_acquire); }

    // Runs only while the changed flag is set, and clears it. A restriction
    // waiting (RestrictNotificationsTo) is taken by the notification that
    // runs and holds for it alone.
    void NotifyObservers(NObservable* source, void* argument);
    void NotifyObservers(void* argument) { NotifyObservers(this, argument); }
    void NotifyObservers() { NotifyObservers(this, nullptr); }
    // Tells the observers of this type now, whether the changed flag is set
    // or not, and leaves the flag, the last updater and a waiting restriction
    // as they are: a change another thread has marked, or is telling, is
    // still told to all its observers.
    void NotifyObservers(NObservable* source, void* argument, ObserverType only);

    // The next notification that runs reaches only observers of this type.
    // Shared by every thread that notifies this observable: a thread that
    // restricts only its own notification passes the type to NotifyObservers.
    void RestrictNotificationsTo(ObserverType type) { mRestriction.store(type, std::memory_order_relaxed); }
    ObserverType GetRestriction() const { return mRestriction.load(std::memory_order_relaxed); }

    NObservable* GetObservable() { return this; }
    unsigned GetNumberOfObserver() const { return static_cast<unsigned>(mObservers.size()); }
    NObserver* GetObserver(unsigned index) const { return mObservers[index]; }

    void SetLastUpdater(void* updater) { mLastUpdater.store(updater, std::memory_order_relaxed); }
    void* GetLastUpdater() const { return mLastUpdater.load(std::memory_order_relaxed); }
    void ClearLastUpdater() { mLastUpdater.store(nullptr, std::memory_order_relaxed); }

    // A change code carried in the notification argument.
    static void* CodeArg(intptr_t code) { return reinterpret_cast<void*>(code); }
    static intptr_t CodeOf(void* argument) { return reinterpret_cast<intptr_t>(argument); }

private:
    // Holds the list's lock while the list is changed.
    class ListChange;

    // Walks the list as it is at each step (an observer may add or remove
    // observers, on this thread or another) and calls those the restriction
    // lets through.
    void Tell(NObservable* source, void* argument, ObserverType restriction);

    std::atomic<bool> mChanged{false};
    // The lock of the list's changes, held for a few steps and never while
    // an observer runs; it fills room the flag leaves, so an observable is
    // no larger for it (outlines hold hundreds of thousands).
    mutable std::atomic<bool> mListChanging{false};
    std::atomic<void*> mLastUpdater{nullptr};
    std::atomic<ObserverType> mRestriction{OBSERVER_NORMAL};
    NObserverList mObservers; // changed under mListChanging
};

} // namespace NUtils
