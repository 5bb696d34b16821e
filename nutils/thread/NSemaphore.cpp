#include "nutils/thread/NSemaphore.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace NUtils {

NSemaphore::NSemaphore(const char* name, int initialCount, int maximumCount)
    : mMaximumCount(maximumCount), mNameText(name ? name : "")
{
    std::strncpy(mName, mNameText.c_str(), sizeof mName - 1);
    mName[sizeof mName - 1] = '\0';
    // Starts at the initial count, at most at the maximum, never below zero.
    mCount = std::max(0, std::min(initialCount, maximumCount));
}

int NSemaphore::P() const
{
    std::unique_lock lock(mMutex);
    mCondition.wait(lock, [this] { return mCount > 0; });
    --mCount;
    return DONE;
}

int NSemaphore::P(int milliseconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    std::unique_lock lock(mMutex);
    if (!mCondition.wait_until(lock, deadline, [this] { return mCount > 0; }))
        return TIMED_OUT;
    --mCount;
    return DONE;
}

int NSemaphore::V() const
{
    {
        std::lock_guard lock(mMutex);
        if (mCount < INT_MAX) // the maximum count is not enforced on posts
            ++mCount;
    }
    mCondition.notify_one();
    return DONE;
}

} // namespace NUtils
