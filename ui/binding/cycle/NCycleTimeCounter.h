#pragma once
// The elapsed-time counter of a cycle status: once a period it advances
// "ElapsedTime" by one (standing still in "PAUSE_PHASE"), drops
// "EstimatedCycleTime" to 0 once the elapsed time has passed it, and brings
// the elapsed time back to 0 while there is no estimate.
//
// Several cycle-control widgets show the same status (the production page's
// and the cycle-message page's): they share one counter per status, so the
// elapsed time still counts one per second. The counter runs while at least
// one widget holds it. Each pass reads and writes the two times under the
// status's lock, so the cycle's own resets and HMI writes never interleave
// with a count.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class NCycleStatus;

class NCycleTimeCounter {
public:
    // The counter of that status, started on first use with the period in
    // force (see SetPeriod). Never null for a status; null for no status.
    static std::shared_ptr<NCycleTimeCounter> Acquire(NCycleStatus* status);
    // The period of counters started from now on (one second by default).
    static void SetPeriod(std::chrono::milliseconds period);
    static std::chrono::milliseconds GetPeriod();

    // One pass of the counter on the status (what the thread does each period).
    static void Count(NCycleStatus& status);

    NCycleTimeCounter(NCycleStatus* status, std::chrono::milliseconds period);
    // Ends the thread at once (it does not wait out the period).
    ~NCycleTimeCounter();
    NCycleTimeCounter(const NCycleTimeCounter&) = delete;
    NCycleTimeCounter& operator=(const NCycleTimeCounter&) = delete;

    NCycleStatus* GetStatus() const { return mStatus; }

private:
    void Run();

    NCycleStatus* mStatus;
    std::chrono::milliseconds mPeriod;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    std::thread mThread;
};
