#pragma once
// Observers and observables. Notification is synchronous: observers run inside
// the notifying call, on the thread that made the change. Nothing here locks;
// callers that share an observable between threads serialise their access.

#include "nutils/param/NObserverList.h"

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
    NObserver(const NObserver&) = default;
    NObserver& operator=(const NObserver&) = default;
    virtual ~NObserver() = default;

    // argument is a small change code (none = 0), not a pointer.
    virtual void UpdateObserver(NObservable* source, void* argument) = 0;

    ObserverType GetObserverType() const { return mObserverType; }

private:
    friend class NObservable;
    ObserverType mObserverType = OBSERVER_NORMAL;
};

class NObservable {
public:
    NObservable() = default;
    NObservable(const NObservable&) = default; // the copy has the same observers
    NObservable& operator=(const NObservable&) = default;
    virtual ~NObservable() = default;

    // Adds the observer once and writes the type into it; an observer already
    // in the list keeps its place and its type.
    void AddObserver(NObserver* observer, ObserverType type = OBSERVER_NORMAL);
    void RemoveObserver(NObserver* observer);
    bool IsObserver(const NObserver* observer) const;

    void SetChanged(bool changed, void* updater);
    bool HasChanged() const { return mChanged; }

    // Runs only while the changed flag is set, and clears it.
    void NotifyObservers(NObservable* source, void* argument);
    void NotifyObservers(void* argument) { NotifyObservers(this, argument); }
    void NotifyObservers() { NotifyObservers(this, nullptr); }

    // The next notification that runs reaches only observers of this type.
    void RestrictNotificationsTo(ObserverType type) { mRestriction = type; }
    ObserverType GetRestriction() const { return mRestriction; }

    NObservable* GetObservable() { return this; }
    unsigned GetNumberOfObserver() const { return static_cast<unsigned>(mObservers.size()); }
    NObserver* GetObserver(unsigned index) const { return mObservers[index]; }

    void SetLastUpdater(void* updater) { mLastUpdater = updater; }
    void* GetLastUpdater() const { return mLastUpdater; }
    void ClearLastUpdater() { mLastUpdater = nullptr; }

    // A change code carried in the notification argument.
    static void* CodeArg(intptr_t code) { return reinterpret_cast<void*>(code); }
    static intptr_t CodeOf(void* argument) { return reinterpret_cast<intptr_t>(argument); }

private:
    bool mChanged = false;
    void* mLastUpdater = nullptr;
    ObserverType mRestriction = OBSERVER_NORMAL;
    NObserverList mObservers;
};

} // namespace NUtils
