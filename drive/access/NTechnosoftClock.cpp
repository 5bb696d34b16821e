/*
 * Sends the drive layer's time queries and pauses to one process-wide clock that can be swapped
 * while the program runs. The static calls fetch the current clock under gClockMutex and then use
 * it unlocked. The manual clock guards its own tick and pause list with a separate mutex.
 */
#include "drive/access/NTechnosoftClock.h"

#include "nutils/thread/NThread.h"

#include <numeric>

namespace {

std::mutex gClockMutex;

// Created on first use, so it works even during static initialisation. Callers must hold
// gClockMutex while they use the reference.
std::shared_ptr<NTechnosoftClock>& Current()
{
    static std::shared_ptr<NTechnosoftClock> clock = std::make_shared<NSystemTechnosoftClock>();
    return clock;
}

// Returns a shared copy, so a long pause does not hold the lock and its clock survives a Replace
// meanwhile.
std::shared_ptr<NTechnosoftClock> Get()
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    return Current();
}

} // namespace

uint64_t NTechnosoftClock::GetTickMs()
{
    return Get()->TickMs();
}

void NTechnosoftClock::Sleep(unsigned long milliseconds)
{
    Get()->Pause(milliseconds);
}

std::shared_ptr<NTechnosoftClock> NTechnosoftClock::Replace(std::shared_ptr<NTechnosoftClock> clock)
{
    // Null stands for a fresh system clock, so Current() is never empty.
    if (!clock)
        clock = std::make_shared<NSystemTechnosoftClock>();
    std::lock_guard<std::mutex> lock(gClockMutex);
    // After the swap, `clock` holds the previous one.
    std::swap(Current(), clock);
    return clock;
}

uint64_t NSystemTechnosoftClock::TickMs()
{
    return NThread::GetTickMs();
}

void NSystemTechnosoftClock::Pause(unsigned long milliseconds)
{
    NThread::Sleep(milliseconds);
}

uint64_t NManualTechnosoftClock::TickMs()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTick;
}

void NManualTechnosoftClock::Pause(unsigned long milliseconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPauses.push_back(milliseconds);
    // Returns at once: from the starting tick of 1000, a pause of 250 gives 1250.
    mTick += milliseconds;
}

void NManualTechnosoftClock::Advance(uint64_t milliseconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Not recorded as a pause, so GetPausedMs does not count it.
    mTick += milliseconds;
}

std::vector<unsigned long> NManualTechnosoftClock::GetPauses() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPauses;
}

void NManualTechnosoftClock::ClearPauses()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPauses.clear();
}

uint64_t NManualTechnosoftClock::GetPausedMs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Sums the recorded list, so ClearPauses restarts it at 0 while the tick stays. The 64-bit
    // start value makes the sum 64 bits wide.
    return std::accumulate(mPauses.begin(), mPauses.end(), uint64_t{0});
}
