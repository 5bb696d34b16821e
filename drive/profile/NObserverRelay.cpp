/*
 * Passes each notification on to a changing list of observers, calling them with the mutex
 * released. Forward records every call in mBusy while it runs, and Detach waits on that record, so
 * the two must keep it under the same mutex.
 */
#include "drive/profile/NObserverRelay.h"

#include "nutils/param/NObservable.h"

#include <algorithm>

NObserverRelay::NObserverRelay(NUtils::NObservable* source) : mSource(source)
{
    if (mSource)
        mSource->AddObserver(this);
}

NObserverRelay::~NObserverRelay()
{
    if (mSource)
        mSource->RemoveObserver(this);
}

void NObserverRelay::Attach(NUtils::NObserver* observer)
{
    if (!observer)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (std::find(mObservers.begin(), mObservers.end(), observer) == mObservers.end())
        mObservers.push_back(observer);
}

void NObserverRelay::Detach(NUtils::NObserver* observer)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mMutex);
    // Removal comes before the wait: Forward checks the list again before each call, so from here
    // on no new call can start and only the running ones are left to wait for.
    mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), observer), mObservers.end());
    // A call on this very thread (a detach from inside the observer) is not waited for.
    mIdle.wait(lock, [&] {
        return std::none_of(mBusy.begin(), mBusy.end(),
                            [&](const auto& busy) { return busy.first == observer && busy.second != self; });
    });
}

bool NObserverRelay::IsAttached(const NUtils::NObserver* observer) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::find(mObservers.begin(), mObservers.end(), observer) != mObservers.end();
}

void NObserverRelay::Forward(NUtils::NObservable* source, void* argument)
{
    std::vector<NUtils::NObserver*> observers;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        observers = mObservers;
    }
    const std::thread::id self = std::this_thread::get_id();
    for (NUtils::NObserver* observer : observers) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The copied list may be stale by now. Checking and entering the observer in mBusy
            // under one lock leaves Detach no gap between them.
            if (std::find(mObservers.begin(), mObservers.end(), observer) == mObservers.end())
                continue;
            mBusy.emplace_back(observer, self);
        }
        // A destructor clears the entry even when the observer throws; otherwise Detach would wait
        // forever.
        struct Done {
            NObserverRelay& relay;
            NUtils::NObserver* observer;
            std::thread::id self;
            ~Done()
            {
                {
                    std::lock_guard<std::mutex> lock(relay.mMutex);
                    auto it = std::find(relay.mBusy.begin(), relay.mBusy.end(), std::make_pair(observer, self));
                    if (it != relay.mBusy.end())
                        relay.mBusy.erase(it);
                }
                relay.mIdle.notify_all();
            }
        } done{*this, observer, self};
        observer->UpdateObserver(source, argument);
    }
}
