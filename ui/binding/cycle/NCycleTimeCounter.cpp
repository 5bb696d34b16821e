#include "ui/binding/cycle/NCycleTimeCounter.h"

#include "cycle/engine/NCycleStatus.h"

#include <atomic>
#include <map>

namespace {

std::mutex gRegistryMutex;
std::map<NCycleStatus*, std::weak_ptr<NCycleTimeCounter>> gCounters;
std::atomic<long long> gPeriodMs{1000};

} // namespace

std::shared_ptr<NCycleTimeCounter> NCycleTimeCounter::Acquire(NCycleStatus* status)
{
    if (status == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    std::weak_ptr<NCycleTimeCounter>& slot = gCounters[status];
    if (auto counter = slot.lock())
        return counter;
    // The registry keeps only a weak reference: the last widget's release
    // ends the thread. A counter that is ending may still be in its
    // destructor; a new one for the same status replaces it here.
    auto counter = std::make_shared<NCycleTimeCounter>(status, GetPeriod());
    slot = counter;
    return counter;
}

void NCycleTimeCounter::SetPeriod(std::chrono::milliseconds period)
{
    gPeriodMs = period.count() > 0 ? period.count() : 1;
}

std::chrono::milliseconds NCycleTimeCounter::GetPeriod()
{
    return std::chrono::milliseconds(gPeriodMs.load());
}

void NCycleTimeCounter::Count(NCycleStatus& status)
{
    auto lock = status.Lock();
    if (status.EstimatedCycleTime.GetValue() == 0) {
        status.ElapsedTime.SetValue(0);
        return;
    }
    if (status.CycleState.GetValue() != "PAUSE_PHASE")
        status.ElapsedTime.SetValue(status.ElapsedTime.GetValue() + 1);
    if (status.ElapsedTime.GetValue() > status.EstimatedCycleTime.GetValue())
        status.EstimatedCycleTime.SetValue(0);
}

NCycleTimeCounter::NCycleTimeCounter(NCycleStatus* status, std::chrono::milliseconds period)
    : mStatus(status), mPeriod(period), mThread([this] { Run(); })
{
}

NCycleTimeCounter::~NCycleTimeCounter()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto it = gCounters.find(mStatus);
    if (it != gCounters.end() && it->second.expired())
        gCounters.erase(it);
}

void NCycleTimeCounter::Run()
{
    // The first count comes one period after the start: no time has passed
    // before it.
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mWake.wait_for(lock, mPeriod, [this] { return mStop; })) {
        lock.unlock();
        Count(*mStatus);
        lock.lock();
    }
}
