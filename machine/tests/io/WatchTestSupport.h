#pragma once
// A daemon watch whose own thread stands aside while a test moves the
// watch's clock and judges the readings itself (CheckReadings): every
// verdict, and what follows from it, happens on the test's thread, in the
// test's order, however busy the host. The watch's thread waits in this
// helper until it goes; it goes before the watch.

#include "machine/io/common/NIoDaemonWatch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace IoTest {

class WatchThreadAside {
public:
    explicit WatchThreadAside(NIoDaemonWatch& watch) : mWatch(watch)
    {
        watch.SetWaiter([this](uint64_t) {
            std::unique_lock<std::mutex> lock(mLock);
            mWake.wait(lock, [this] { return mGoing; });
        });
    }
    ~WatchThreadAside()
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mGoing = true;
        }
        mWake.notify_all();
        // The thread waits for real again before this helper is gone.
        mWatch.SetWaiter({});
    }
    WatchThreadAside(const WatchThreadAside&) = delete;
    WatchThreadAside& operator=(const WatchThreadAside&) = delete;

private:
    NIoDaemonWatch& mWatch;
    std::mutex mLock;
    std::condition_variable mWake;
    bool mGoing = false;
};

} // namespace IoTest
