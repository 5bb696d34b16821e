#pragma once

#include <chrono>
#include <cstdint>

// A time-out. It follows the monotonic clock, so a change of the system's
// wall clock neither fires nor stretches it. A new timer is timed out.
class Timer {
public:
    Timer();
    virtual ~Timer();

    void ResetTimer(int64_t aDelayMs);
    bool IsTimedOut() const;

private:
    std::chrono::steady_clock::time_point mStartTime;
    std::chrono::steady_clock::time_point mEndTime;
};
