#pragma once
// Counts the drill's engages and parks as its status reports them: a job
// engages the drill once for all its holes and parks it once at the end.

#include "machine/drill/NAuxSpindle.h"
#include "nutils/param/NObserver.h"

#include <mutex>

namespace CycleTest {

class EngageCounter : public NUtils::NObserver {
public:
    explicit EngageCounter(NAuxSpindle& drill) : mDrill(drill), mLast(drill.mIsEngaged.GetValue())
    {
        mDrill.mIsEngaged.AddObserver(this);
    }
    ~EngageCounter() override { mDrill.mIsEngaged.RemoveObserver(this); }
    EngageCounter(const EngageCounter&) = delete;
    EngageCounter& operator=(const EngageCounter&) = delete;

    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const bool now = mDrill.mIsEngaged.GetValue();
        if (now != mLast)
            ++(now ? mEngages : mParks);
        mLast = now;
    }
    int Engages() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEngages;
    }
    int Parks() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mParks;
    }

private:
    NAuxSpindle& mDrill;
    mutable std::mutex mMutex;
    bool mLast;
    int mEngages = 0;
    int mParks = 0;
};

} // namespace CycleTest
