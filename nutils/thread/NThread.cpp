#include "nutils/thread/NThread.h"
#include "nutils/thread/NThreadPool.h"
#include "nutils/system/NFatalSignal.h"
#include "nutils/thread/NThreadStart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sstream>

namespace {

// The list of every NThread constructed and not yet destroyed, with its lock.
// Never destroyed, so that threads still alive at process exit can use it.
struct ThreadList {
    // Recursive: observers of an error flag cleared under it may read the list.
    std::recursive_mutex mutex;
    std::vector<NThread*> threads;
};

ThreadList& Threads()
{
    static ThreadList* list = new ThreadList();
    return *list;
}

bool ReadRealTimeSwitch()
{
    return NThread::RealTimeAllowedBy(std::getenv("ARVEX_NO_RT"));
}

std::atomic<bool>& RealTimeAllowed()
{
    static std::atomic<bool> allowed{ReadRealTimeSwitch()};
    return allowed;
}

std::chrono::system_clock::time_point RealWallClock()
{
    return std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point RealMonotonicClock()
{
    return std::chrono::steady_clock::now();
}

// The clocks in use: the real ones, or a test's stand-ins.
std::atomic<NThread::WallClock>& WallClockSource()
{
    static std::atomic<NThread::WallClock> source{&RealWallClock};
    return source;
}

std::atomic<NThread::MonotonicClock>& MonotonicClockSource()
{
    static std::atomic<NThread::MonotonicClock> source{&RealMonotonicClock};
    return source;
}

int64_t NowTicks()
{
    return MonotonicClockSource().load()().time_since_epoch().count();
}

// Start of the tick clock, in nanoseconds of the monotonic clock. The tick
// count never restarts: the time-outs built on it (host-link waits, task
// processors, timers) would stall or fire early if it did.
std::atomic<int64_t>& TimePoint()
{
    static std::atomic<int64_t> point{NowTicks()};
    return point;
}

// When ResetStartTick last reported a day of ticks.
std::atomic<int64_t>& DayMark()
{
    static std::atomic<int64_t> mark{TimePoint().load()};
    return mark;
}

// Read the switch and start the tick clock at process start.
[[maybe_unused]] const bool gStartUp = (RealTimeAllowed(), TimePoint(), DayMark(), true);

} // namespace

// ---------------------------------------------------------------- NThread

NThread::NThread(NThread* runObject, int priority, const char* name)
    : mName(std::string(name ? name : "").substr(0, mMaxNameLength)),
      mPriority(static_cast<PRIORITY>(priority)),
      mRunObject(runObject),
      mSemaStart("mSemaStart", 0, 1),
      mSemaEnd("mSemaEnd", 0, 1),
      mError(false)
{
    mError.SetName("");
    mThread = NUtils::StartThread([this] { Run(this); });
    std::lock_guard<std::recursive_mutex> lock(Threads().mutex);
    Threads().threads.push_back(this);
}

NThread::NThread(NThread* runObject, int priority, const char* name, NThreadPool& pool)
    : mName(std::string(name ? name : "").substr(0, mMaxNameLength)),
      mPriority(static_cast<PRIORITY>(priority)),
      mRunObject(runObject),
      mSemaStart("mSemaStart", 0, 1),
      mSemaEnd("mSemaEnd", 0, 1),
      mError(false),
      mPool(&pool)
{
    mError.SetName("");
    std::lock_guard<std::recursive_mutex> lock(Threads().mutex);
    Threads().threads.push_back(this);
}

NThread::~NThread()
{
    {
        std::lock_guard<std::recursive_mutex> lock(Threads().mutex);
        auto& list = Threads().threads;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end())
            list.erase(it);
    }
    {
        std::unique_lock<std::mutex> lock(mStateMutex);
        if (!mSuspended)
            mStateChanged.wait(lock, [this] { return mEnded; });
        mCancelled = true;
    }
    mStateChanged.notify_all();
    mSemaStart.V();
    if (mThread.joinable())
        mThread.join();
}

void NThread::WaitForEnd()
{
    std::unique_lock<std::mutex> lock(mStateMutex);
    if (!mSuspended)
        mStateChanged.wait(lock, [this] { return mEnded; });
}

int NThread::Resume()
{
    if (mPool != nullptr) {
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            mSuspended = false;
            // Once only; a worker terminated before it started never runs.
            if (mHandedToPool || mEnded)
                return 0;
            mHandedToPool = true;
        }
        NThreadPool::Worker* worker = nullptr;
        try {
            worker = &mPool->Reserve();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mStateMutex);
            mHandedToPool = false;
            mSuspended = true;
            throw;
        }
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            mOnPoolThread = true;
            mPoolThread = NThreadPool::Handle(*worker);
        }
        if (mPriority.load() != NORMAL)
            SetPriority(mPriority.load());
        mPool->Run(*worker, [this] { RunOnPool(); });
        return 0;
    }
    mSuspended = false;
    if (mPriority.load() != NORMAL)
        SetPriority(mPriority.load());
    return mSemaStart.V();
}

void NThread::Terminate()
{
    bool endNow = false;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mCancelled = true;
        // A worker of a pool not handed over yet has no thread to end: it
        // ends here.
        if (mPool != nullptr && !mHandedToPool && !mEnded) {
            mEnded = true;
            endNow = true;
        }
    }
    mStateChanged.notify_all();
    if (endNow)
        mSemaEnd.V();
    mSemaStart.V();
}

void NThread::WaitFor(unsigned int)
{
    mSemaEnd.P();
}

bool NThread::IsRunning()
{
    if (mSemaEnd.P(100) == 0) {
        mSemaEnd.V();
        return false;
    }
    return true;
}

int NThread::RealTimePriorityOf(int priority)
{
    switch (priority) {
    case LOWEST: return 1;
    case LOW: return 25;
    case NORMAL: return 0;
    case HIGH: return 75;
    case HIGHEST: return 99;
    default: return 50;
    }
}

void NThread::SetPriority(PRIORITY priority)
{
    mPriority = priority;
    std::unique_lock<std::mutex> onPool(mStateMutex, std::defer_lock);
    pthread_t handle{};
    if (mPool != nullptr) {
        // Held until the priority is set: the pool's thread goes back to
        // normal after the body, and must not get this one afterwards.
        onPool.lock();
        // Not running on a pool's thread: applied when resumed.
        if (!mOnPoolThread)
            return;
        handle = mPoolThread;
    } else {
        handle = mThread.native_handle();
    }
    if (priority == NORMAL) {
        sched_param normal{};
        pthread_setschedparam(handle, SCHED_OTHER, &normal);
        return;
    }
    sched_param param{};
    param.sched_priority = RealTimePriorityOf(priority);
    if (!IsRealTimeAllowed() || pthread_setschedparam(handle, SCHED_RR, &param) != 0)
        mPriority = NORMAL;
}

bool NThread::IsRealTimeAllowed()
{
    return RealTimeAllowed().load();
}

bool NThread::RealTimeAllowedBy(const char* noRealTimeValue)
{
    bool noRealTime = noRealTimeValue && noRealTimeValue[0] != '\0' && std::strcmp(noRealTimeValue, "0") != 0;
    return !noRealTime;
}

void NThread::SetRealTimeAllowed(bool allowed)
{
    RealTimeAllowed().store(allowed);
}

NUtils::NWException NThread::GetException() const
{
    std::lock_guard<std::mutex> lock(mExceptionMutex);
    return mException;
}

bool NThread::TakeError(NUtils::NWException& error)
{
    if (!mHasError.exchange(false))
        return false;
    error = GetException();
    {
        // The worker sets the flag on its thread, the cycle clears it on its
        // own: one at a time.
        std::lock_guard<std::recursive_mutex> flag(mErrorFlagMutex);
        mError = false;
    }
    return true;
}

bool NThread::WaitCancelled(unsigned long milliseconds)
{
    std::unique_lock<std::mutex> lock(mStateMutex);
    return mStateChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mCancelled; });
}

void* NThread::Run(void* runObject)
{
    static_cast<NThread*>(runObject)->RunBody();
    return nullptr;
}

void NThread::RunBody()
{
    mSemaStart.P();
    {
        std::unique_lock<std::mutex> lock(mStateMutex);
        if (mCancelled) {
            // Ended before it started: Execute never runs.
            mEnded = true;
            lock.unlock();
            mStateChanged.notify_all();
            mSemaEnd.V();
            return;
        }
    }
    Sleep(10);
    RunExecute();

    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mEnded = true;
    }
    mStateChanged.notify_all();
    mSemaEnd.V();
    WaitCancelled(1000);
}

void NThread::RunOnPool()
{
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        cancelled = mCancelled;
    }
    if (!cancelled) {
        Sleep(10);
        RunExecute();
    }
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mOnPoolThread = false;
    }
    // Free for the next worker before this one's end is known.
    NThreadPool::Release();
    mSemaEnd.V();
    // The worker's destructor waits for this; nothing of it may be touched
    // after the lock is let go.
    std::lock_guard<std::mutex> lock(mStateMutex);
    mEnded = true;
    mStateChanged.notify_all();
}

void NThread::RunExecute()
{
    auto store = [this](const NUtils::NWException& error) {
        {
            std::lock_guard<std::mutex> lock(mExceptionMutex);
            mException = error;
        }
        mHasError = true;
        std::lock_guard<std::recursive_mutex> flag(mErrorFlagMutex);
        mError = true;
    };
    try {
        mRunObject->Execute();
    } catch (const NUtils::NWException& error) {
        store(error);
    } catch (const std::exception& error) {
        store(NUtils::NWException(error));
        std::printf("Thread %s caught std exception: %s\n", mName.c_str(), error.what());
        std::fflush(stdout);
    } catch (...) {
        store(NUtils::NWException("Unknown exception in thread " + mName + "."));
        std::printf("Thread %s caught unknown exception!\n", mName.c_str());
        std::fflush(stdout);
    }
}

void NThread::Sleep(unsigned long milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t NThread::GetTickMs()
{
    // The monotonic clock never goes back, whatever is done to the wall clock.
    const int64_t elapsed = NowTicks() - TimePoint().load();
    if (elapsed <= 0)
        return 0;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration(elapsed)).count());
}

void NThread::ResetStartTick()
{
    // A 64-bit count of milliseconds does not run out, so the count goes on:
    // starting it again would stall every wait in progress. The day is still
    // reported as it always was.
    const int64_t now = NowTicks();
    const int64_t elapsed = now - DayMark().load();
    auto hours = std::chrono::duration_cast<std::chrono::hours>(std::chrono::steady_clock::duration(elapsed)).count();
    if (hours > 24) {
        std::printf("Reset NThread time point \n");
        std::fflush(stdout);
        DayMark().store(now);
    }
}

void NThread::SetClocks(WallClock wall, MonotonicClock monotonic)
{
    WallClockSource().store(wall ? wall : &RealWallClock);
    MonotonicClockSource().store(monotonic ? monotonic : &RealMonotonicClock);
}

std::chrono::system_clock::time_point NThread::WallNow()
{
    return WallClockSource().load()();
}

bool NThread::IntervalExpired(unsigned long start, unsigned long interval)
{
    return static_cast<unsigned long>(GetTickMs()) - start > interval;
}

uint64_t NThread::GetCurrentThreadId()
{
    return static_cast<uint64_t>(pthread_self());
}

std::string NThread::GetCurrentThreadName()
{
    pthread_t self = pthread_self();
    std::lock_guard<std::recursive_mutex> lock(Threads().mutex);
    for (NThread* thread : Threads().threads) {
        if (thread->mPool != nullptr) {
            std::lock_guard<std::mutex> state(thread->mStateMutex);
            if (thread->mOnPoolThread && pthread_equal(thread->mPoolThread, self))
                return thread->mName;
        } else if (pthread_equal(thread->mThread.native_handle(), self)) {
            return thread->mName;
        }
    }
    return "<Unknown>";
}

void NThread::RethrowStoredError()
{
    NUtils::NWException error;
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> lock(Threads().mutex);
        for (NThread* thread : Threads().threads) {
            if (thread->TakeError(error)) {
                found = true;
                break;
            }
        }
    }
    if (found)
        throw error;
}

std::vector<NThread*> NThread::GetThreadList()
{
    std::lock_guard<std::recursive_mutex> lock(Threads().mutex);
    return Threads().threads;
}

// ---------------------------------------------------------------- NThreadNew

NThreadNew::NThreadNew(const std::string& name) : mName(name), mError(false)
{
    mError.SetName("");
}

NThreadNew::~NThreadNew()
{
    std::lock_guard<std::mutex> lock(mWorkerMutex);
    if (mWorker) {
        mStop = true;
        if (mWorker->joinable())
            mWorker->join();
        mWorker.reset();
    }
}

void NThreadNew::Resume()
{
    ResumeInternal(*this);
}

void NThreadNew::ResumeInternal(NThreadNew& target)
{
    std::lock_guard<std::mutex> lock(mWorkerMutex);
    if (mWorker) {
        if (mWorker->joinable())
            mWorker->join();
        mWorker.reset();
    }
    mWorker = std::make_unique<std::thread>(NUtils::StartThread([&target] {
        // A derived Execute is expected to catch its own failures; one that
        // escapes is recorded instead of ending the process.
        try {
            target.Execute();
        } catch (const NUtils::NWException& error) {
            target.StoreError(error);
        } catch (const std::exception& error) {
            target.StoreError(NUtils::NWException(error));
        } catch (...) {
            target.StoreError(NUtils::NWException("Unknown exception in thread " + target.mName + "."));
        }
    }));
}

void NThreadNew::Join()
{
    std::lock_guard<std::mutex> lock(mWorkerMutex);
    if (mWorker && mWorker->joinable() && mWorker->get_id() != std::this_thread::get_id())
        mWorker->join();
}

bool NThreadNew::IsRunning() const
{
    std::lock_guard<std::mutex> lock(mWorkerMutex);
    return mWorker != nullptr;
}

void NThreadNew::StoreError(const NUtils::NWException& error)
{
    {
        std::lock_guard<std::mutex> lock(mExceptionMutex);
        mException = error;
    }
    mHasError = true;
    mError = true;
}

NUtils::NWException NThreadNew::GetException() const
{
    std::lock_guard<std::mutex> lock(mExceptionMutex);
    return mException;
}

void NThreadNew::Sleep(unsigned long milliseconds)
{
    NThread::Sleep(milliseconds);
}

uint64_t NThreadNew::GetTickMs()
{
    return NThread::GetTickMs();
}

uint64_t NThreadNew::GetCurrentThreadId()
{
    std::ostringstream text;
    text << std::this_thread::get_id();
    return std::strtoull(text.str().c_str(), nullptr, 10);
}
