/*
 * Holds one deadline, set by construction or ResetTimer; IsTimedOut turns true only after the
 * clock has passed it, not at it.
 */
#include "plc/src/stateMachine/Timer.h"

Timer::Timer() : mStartTime(std::chrono::steady_clock::now()), mEndTime(mStartTime) {}

Timer::~Timer() = default;

void Timer::ResetTimer(int64_t aDelayMs) {
    mStartTime = std::chrono::steady_clock::now();
    mEndTime = mStartTime + std::chrono::milliseconds(aDelayMs);
}

bool Timer::IsTimedOut() const { return std::chrono::steady_clock::now() > mEndTime; }
