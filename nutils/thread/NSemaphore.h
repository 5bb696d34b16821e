#pragma once
// A named counting semaphore: initial count 1 and maximum 1 make a lock,
// 0 and 1 a signal. Timed waits run against the monotonic clock, so setting
// the system clock neither stretches nor cuts them.

#include <condition_variable>
#include <mutex>
#include <string>

namespace NUtils {

class NSemaphore {
public:
    enum Result {
        DONE = 0,
        POST_FAILED = 1,
        TIMED_OUT = 2,
        WAIT_FAILED = 3,
    };

    NSemaphore(const char* name, int initialCount, int maximumCount);
    NSemaphore(const NSemaphore&) = delete;
    NSemaphore& operator=(const NSemaphore&) = delete;
    virtual ~NSemaphore() = default;

    // Waits without limit.
    int P() const;
    int Acquire() const { return P(); }
    // Waits at most the given number of milliseconds (a negative time waits none).
    int P(int milliseconds) const;
    int Acquire(int milliseconds) const { return P(milliseconds); }
    int V() const;
    int Release() const { return V(); }

    // The name identifies the semaphore; nothing reports it.
    const std::string& GetName() const { return mNameText; }
    // The first 63 bytes of the name.
    const char* GetShortName() const { return mName; }
    int GetMaximumCount() const { return mMaximumCount; }

private:
    char mName[64];
    mutable std::mutex mMutex;
    mutable std::condition_variable mCondition;
    mutable long long mCount = 0;
    int mMaximumCount;
    std::string mNameText;
};

// Holds a semaphore for a scope.
class NSemaphoreGuard {
public:
    explicit NSemaphoreGuard(const NSemaphore& semaphore) : mSemaphore(semaphore) { mSemaphore.P(); }
    ~NSemaphoreGuard() { mSemaphore.V(); }
    NSemaphoreGuard(const NSemaphoreGuard&) = delete;
    NSemaphoreGuard& operator=(const NSemaphoreGuard&) = delete;

private:
    const NSemaphore& mSemaphore;
};

} // namespace NUtils
