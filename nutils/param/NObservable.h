#pragma once
// Observers and observables. Notification is synchronous: observers run inside
// the notifying call, on the thread that made the change. An observable may be
// changed, notified and observed from several threads at once (a value the
// MQTT link sets while a part's thread adds an observer to it): its flags are
// atomic and its observer list is read and changed under a lock that is never
// held while an observer runs. What an observable holds beside that (a
// parameter's value) is still for its users to serialise.

#include "nutils/param/NObserverList.h"

#include <atomic>
#include <cstdint>
#include <mutex>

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
        mObserverType.store(other.GetObserverType());
        return *this;
    }
    virtual ~NObserver() = default;

    // argument is a small change code (none = 0), not a pointer.
    virtual void UpdateObserver(NObservable* source, void* argument) = 0;

    ObserverType GetObserverType() const { return mObserverType.load(); }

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

    void SetChanged(bool changed, void* updater);
    bool HasChanged() const { return mChanged.load(); }

    // Runs only while the changed flag is set, and clears it.
    void NotifyObservers(NObservable* source, void* argument);
    void NotifyObservers(void* argument) { NotifyObservers(this, argument); }
    void NotifyObservers() { NotifyObservers(this, nullptr); }

    // The next notification that runs reaches only observers of this type.
    void RestrictNotificationsTo(ObserverType type) { mRestriction.store(type); }
    ObserverType GetRestriction() const { return mRestriction.load(); }

    NObservable* GetObservable() { return this; }
    unsigned GetNumberOfObserver() const;
    NObserver* GetObserver(unsigned index) const;

    void SetLastUpdater(void* updater) { mLastUpdater.store(updater); }
    void* GetLastUpdater() const { return mLastUpdater.load(); }
    void ClearLastUpdater() { mLastUpdater.store(nullptr); }

    // A change code carried in the notification argument.
    static void* CodeArg(intptr_t code) { return reinterpret_cast<void*>(code); }
    static intptr_t CodeOf(void* argument) { return reinterpret_cast<intptr_t>(argument); }

private:
    // The lock of this observable's list: one of a fixed set shared by
    // address, as outlines hold hundreds of thousands of observables and a
    // lock is held only for a step through a list.
    std::mutex& ListLock() const;

    std::atomic<bool> mChanged{false};
    std::atomic<void*> mLastUpdater{nullptr};
    std::atomic<ObserverType> mRestriction{OBSERVER_NORMAL};
    NObserverList mObservers; // under ListLock()
};

} // namespace NUtils
