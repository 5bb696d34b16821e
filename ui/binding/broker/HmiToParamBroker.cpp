#include "ui/binding/broker/HmiToParamBroker.h"

#include "ui/binding/widgets/NUxAccess.h"
#include "nutils/thread/NThreadStart.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

std::unique_ptr<HmiToParamBroker> HmiToParamBroker::mInstance;
std::mutex HmiToParamBroker::mInstanceMutex;

HmiToParamBroker* HmiToParamBroker::GetInstance()
{
    std::lock_guard<std::mutex> lock(mInstanceMutex);
    if (!mInstance)
        mInstance = std::make_unique<HmiToParamBroker>();
    return mInstance.get();
}

HmiToParamBroker* HmiToParamBroker::ExistingInstance()
{
    std::lock_guard<std::mutex> lock(mInstanceMutex);
    return mInstance.get();
}

std::unique_ptr<HmiToParamBroker> HmiToParamBroker::ReplaceInstance(std::unique_ptr<HmiToParamBroker> replacement)
{
    std::lock_guard<std::mutex> lock(mInstanceMutex);
    std::swap(mInstance, replacement);
    return replacement;
}

HmiToParamBroker::HmiToParamBroker(Tick tick, uint64_t stallMs)
    : NThreadNew("HmiToParamBroker"),
      QuintrelServiceTMessageConsumer<UxGetSetValue>("dataChanged"),
      mTick(tick ? std::move(tick) : Tick([] { return NThread::GetTickMs(); })),
      mStallMs(stallMs)
{
    mLastReceivedMessageTime = mTick();
}

HmiToParamBroker::~HmiToParamBroker()
{
    Stop();
    Join();
}

void HmiToParamBroker::Register(const std::string& address, ObjectFunctionIndex watcher)
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    auto& list = mObserverMap[address];
    // The same owner binding the address again replaces its own entry.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ObjectFunctionIndex& w) { return w.owner == watcher.owner; }),
               list.end());
    list.push_back(std::move(watcher));
}

void HmiToParamBroker::Unwatch(const void* owner)
{
    if (owner == nullptr)
        return;
    {
        NUtils::NSemaphoreGuard guard(mSemaphore);
        for (auto it = mObserverMap.begin(); it != mObserverMap.end();) {
            auto& list = it->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const ObjectFunctionIndex& w) { return w.owner == owner; }),
                       list.end());
            if (list.empty()) {
                const std::string address = it->first;
                mQueue.erase(std::remove_if(mQueue.begin(), mQueue.end(),
                                            [&](const Pending& p) { return p.held && p.address == address; }),
                             mQueue.end());
                it = mObserverMap.erase(it);
            } else {
                ++it;
            }
        }
    }
    // A write handed over but not started is dropped; one that runs is
    // waited for, unless it runs on this very thread (a setter whose effect
    // destroys its own widget).
    std::unique_lock<std::mutex> lock(mLane->mutex);
    if (mLane->hasJob && mLane->job.watcher.owner == owner)
        mLane->hasJob = false;
    const auto self = std::this_thread::get_id();
    mLane->wake.wait(lock, [&] {
        return std::none_of(mLane->running.begin(), mLane->running.end(),
                            [&](const auto& r) { return r.first == owner && r.second != self; });
    });
}

bool HmiToParamBroker::IsWatched(const std::string& address) const
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    return mObserverMap.count(address) != 0;
}

void HmiToParamBroker::PublishEvent(const std::string& address, const std::string& value)
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    const uint64_t now = mTick();
    mLastReceivedMessageTime = now;
    if (mObserverMap.count(address) == 0)
        return; // nobody would apply it
    for (Pending& pending : mQueue) {
        if (pending.held && pending.address == address) {
            pending.value = value; // the latest of the burst
            return;
        }
    }
    auto accepted = mAcceptTimes.find(address);
    // A tick below the stored time means the tick was reset: accepted at once.
    if (accepted == mAcceptTimes.end() || now < accepted->second || now - accepted->second > kWindowMs) {
        Enqueue(address, value, now);
        return;
    }
    // Held in its place of arrival: later writes do not overtake it.
    mQueue.push_back(Pending{address, value, true, accepted->second + kWindowMs + 1});
}

void HmiToParamBroker::ProcessTMessage(UxGetSetValue* message)
{
    if (message != nullptr)
        PublishEvent(message->uri, message->valueString);
}

void HmiToParamBroker::Enqueue(const std::string& address, const std::string& value, uint64_t now)
{
    mAcceptTimes[address] = now;
    for (Pending& entry : mQueue) {
        if (!entry.held && entry.address == address) {
            entry.value = value;
            return;
        }
    }
    mQueue.push_back(Pending{address, value, false, 0});
}

void HmiToParamBroker::ReleaseHeldWrites()
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    const uint64_t now = mTick();
    for (auto it = mQueue.begin(); it != mQueue.end();) {
        if (!it->held) {
            ++it;
            continue;
        }
        const uint64_t last = mAcceptTimes[it->address];
        if (now < it->due && now >= last) {
            ++it;
            continue;
        }
        mAcceptTimes[it->address] = now;
        // An accepted write of the address still waiting takes the value in
        // its place; else the write is accepted where it stands.
        auto queued = std::find_if(mQueue.begin(), it, [&](const Pending& p) {
            return !p.held && p.address == it->address;
        });
        if (queued != it) {
            queued->value = it->value;
            it = mQueue.erase(it);
        } else {
            it->held = false;
            ++it;
        }
    }
}

void HmiToParamBroker::StartApplier()
{
    std::lock_guard<std::mutex> lock(mLane->mutex);
    mLane->stopping = false;
    mLane->servingApplier = ++mNextApplier;
    mLane->busyApplier = 0;
    mApplier = NUtils::StartThread(&HmiToParamBroker::ApplierLoop, mLane, mLane->servingApplier, mTick);
}

void HmiToParamBroker::Pass()
{
    ReleaseHeldWrites();
    std::string address;
    try {
        NUtils::NSemaphoreGuard guard(mSemaphore);
        std::lock_guard<std::mutex> lock(mLane->mutex);
        const uint64_t now = mTick();
        if (mLane->busyApplier != 0 && mLane->busyApplier == mLane->servingApplier &&
            now >= mLane->busySince && now - mLane->busySince > mStallMs && mLane->stalled < kMaxStalled) {
            // The serving applier finishes its setter alone; a new one goes on.
            ++mLane->stalled;
            mLane->busyApplier = 0;
            mLane->servingApplier = ++mNextApplier;
            mApplier.detach();
            mApplier = NUtils::StartThread(&HmiToParamBroker::ApplierLoop, mLane, mLane->servingApplier, mTick);
        }
        // A held write at the front keeps the writes behind it waiting.
        if (mLane->hasJob || mLane->busyApplier != 0 || mQueue.empty() || mQueue.front().held)
            return;
        address = mQueue.front().address;
        std::string value = std::move(mQueue.front().value);
        mQueue.pop_front();
        auto watchers = mObserverMap.find(address);
        if (watchers == mObserverMap.end() || watchers->second.empty())
            return; // its watcher went meanwhile
        mLane->job = Job{address, std::move(value), watchers->second.back()};
        mLane->hasJob = true;
        mLane->wake.notify_all();
    } catch (const std::exception& e) {
        std::cout << "HmiToParamBroker::Execute exception: " << e.what() << " occured for URI= " << address
                  << std::endl;
    }
}

void HmiToParamBroker::Execute()
{
    StartApplier();
    while (!mStop.load()) {
        Pass();
        Sleep(kPassMs);
    }
    {
        std::lock_guard<std::mutex> lock(mLane->mutex);
        mLane->stopping = true;
    }
    mLane->wake.notify_all();
    if (mApplier.joinable())
        mApplier.join();
}

void HmiToParamBroker::ApplierLoop(std::shared_ptr<Lane> lane, uint64_t id, Tick tick)
{
    std::unique_lock<std::mutex> lock(lane->mutex);
    for (;;) {
        lane->wake.wait(lock, [&] { return lane->stopping || lane->servingApplier != id || lane->hasJob; });
        if (lane->stopping || lane->servingApplier != id)
            return;
        Job job = std::move(lane->job);
        lane->hasJob = false;
        lane->busyApplier = id;
        lane->busySince = tick();
        const auto self = std::this_thread::get_id();
        lane->running.emplace_back(job.watcher.owner, self);
        lock.unlock();

        Apply(lane, job);

        lock.lock();
        auto mine = std::find(lane->running.begin(), lane->running.end(), std::make_pair(job.watcher.owner, self));
        if (mine != lane->running.end())
            lane->running.erase(mine);
        lane->wake.notify_all();
        if (lane->servingApplier != id) {
            --lane->stalled; // replaced while the setter ran
            return;
        }
        lane->busyApplier = 0;
    }
}

void HmiToParamBroker::Apply(const std::shared_ptr<Lane>&, const Job& job)
{
    const ObjectFunctionIndex& w = job.watcher;
    if (w.object.object == nullptr || w.function.function == nullptr || w.invoke == nullptr)
        return;
    if (w.guard != nullptr && !NUxAccess::MayWrite(w.guard)) {
        std::cout << "HmiToParamBroker: write refused (disabled or user level too low) for URI= " << job.address
                  << std::endl;
        if (w.refused) {
            try {
                w.refused();
            } catch (...) {
            }
        }
        return;
    }
    try {
        w.invoke(w.object.object, w.function.function, job.value);
    } catch (...) {
        // A text the setter refuses changes nothing further: the HMI gets the
        // value back that the parameter kept, and the next write goes on.
        if (w.refused) {
            try {
                w.refused();
            } catch (...) {
            }
        }
    }
}

HmiToParamBroker::EventQueue HmiToParamBroker::GetEventQueue() const
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    EventQueue queued;
    for (const Pending& p : mQueue)
        if (!p.held)
            queued.emplace_back(p.address, p.value);
    return queued;
}

HmiToParamBroker::EventQueue HmiToParamBroker::GetHeldWrites() const
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    EventQueue held;
    for (const Pending& p : mQueue)
        if (p.held)
            held.emplace_back(p.address, p.value);
    return held;
}

HmiToParamBroker::ObserverMap HmiToParamBroker::GetObserverMap() const
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    return mObserverMap;
}

uint64_t HmiToParamBroker::GetLastReceivedMessageTime() const
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    return mLastReceivedMessageTime;
}

bool HmiToParamBroker::IsIdle() const
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    std::lock_guard<std::mutex> lock(mLane->mutex);
    // A setter left to finish on its own after a stall still counts as work.
    return mQueue.empty() && !mLane->hasJob && mLane->busyApplier == 0 &&
           mLane->running.empty();
}
