#pragma once
// Hands the notifications of one observable to observers that come and go on
// other threads. An observable reads its list without a lock at each step
// through it and waits for no call under way, so an observer added or removed while
// another thread notifies could be skipped, called twice or called after it
// went. The relay is the one observer of its
// source for its whole life (or is fed by its owner through Forward); its own
// list is locked, and Detach waits until no other thread still calls the
// observer it removes. No lock is held while an observer runs, so observers
// may take their own locks and call back into the source's owner.

#include "nutils/param/NObserver.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class NObserverRelay : public NUtils::NObserver {
public:
    NObserverRelay() = default;
    // Observes the source until destruction.
    explicit NObserverRelay(NUtils::NObservable* source);
    ~NObserverRelay() override;
    NObserverRelay(const NObserverRelay&) = delete;
    NObserverRelay& operator=(const NObserverRelay&) = delete;

    void Attach(NUtils::NObserver* observer);
    void Detach(NUtils::NObserver* observer);
    bool IsAttached(const NUtils::NObserver* observer) const;
    // Calls every attached observer with the source and argument.
    void Forward(NUtils::NObservable* source, void* argument);
    void UpdateObserver(NUtils::NObservable* source, void* argument) override { Forward(source, argument); }

private:
    NUtils::NObservable* mSource = nullptr;
    mutable std::mutex mMutex;
    std::condition_variable mIdle;
    std::vector<NUtils::NObserver*> mObservers;
    // Observers being called now, with the calling thread.
    std::vector<std::pair<NUtils::NObserver*, std::thread::id>> mBusy;
};
