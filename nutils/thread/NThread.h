#pragma once
// The two worker bases of the system.
//
// NThread: created suspended, started once by Resume, runs Execute once and
// never lets an exception escape: it is stored in the worker with its error
// flag for the cycle thread to rethrow. All NThread objects are kept in one
// process-wide list.
//
// A worker may instead run its Execute on a thread of an NThreadPool
// (created with the pool): it behaves the same, but no thread of its own is
// made for it, and the pool's thread goes on to the next worker afterwards.
//
// NThreadNew: a restartable worker with a stop flag that Execute polls.
//
// Real-time priorities: levels other than NORMAL are applied as round-robin
// real-time scheduling when the operating system permits it, and silently
// fall back to NORMAL when it does not. When the environment variable
// ARVEX_NO_RT is set at start-up to a non-empty value other than "0", every
// thread stays at normal priority.

#include "nutils/param/NBoolParam.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/text/NWException.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

class NThreadPool;

class NThread {
public:
    enum PRIORITY : int { LOWEST = 0, LOW = 1, NORMAL = 2, HIGH = 3, HIGHEST = 4 };
    enum PROCESSOR_THREAD_MASK : unsigned int { ALL_PROCESSORS = 0xFFFFFFFFu };

    // runObject is the derived object itself; the operating-system thread is
    // created at once and waits for Resume.
    NThread(NThread* runObject, int priority, const char* name);
    // The same, run on a thread of pool when resumed; the pool must outlive
    // the worker.
    NThread(NThread* runObject, int priority, const char* name, NThreadPool& pool);
    virtual ~NThread();
    NThread(const NThread&) = delete;
    NThread& operator=(const NThread&) = delete;

    virtual void Execute() = 0;
    virtual void BeforeDestruction() {}

    // Starts a suspended thread (applies its priority first).
    int Resume();
    void Suspend() {}
    // Stops a thread that waits for Resume or has finished Execute; a running
    // Execute is not interrupted.
    void Terminate();
    // Waits, without a limit, for Execute to end. The argument is not used.
    void WaitFor(unsigned int milliseconds = 0);
    // True while Execute has not ended (takes up to 100 ms to answer).
    bool IsRunning();
    bool IsSuspended() const { return mSuspended; }
    PRIORITY GetPriority() const { return mPriority.load(); }
    std::string GetName() const { return mName; }
    void SetPriority(PRIORITY priority);
    void SetIdealProcessor(unsigned int) const {}
    void SetAllowedProcessors(PROCESSOR_THREAD_MASK) const {}

    // The error that ended Execute: the flag, and the exception stored before it was raised.
    NUtils::NBoolParam& GetErrorParam() { return mError; }
    bool HasError() const { return mHasError.load(); }
    NUtils::NWException GetException() const;
    // Clears the error flag and hands over the stored exception when it was set.
    bool TakeError(NUtils::NWException& error);

    static void Sleep(unsigned long milliseconds);
    // Milliseconds since process start on the monotonic clock: setting the
    // system's wall clock neither stops nor advances it.
    static uint64_t GetTickMs();
    // Prints "Reset NThread time point " once a day; the tick count goes on.
    static void ResetStartTick();
    static bool IntervalExpired(unsigned long start, unsigned long interval);
    static uint64_t GetCurrentThreadId();
    static std::string GetCurrentThreadName();
    static std::vector<NThread*> GetThreadList();
    // What the cycle does after each state: the first listed thread whose
    // error flag is set has it cleared, and a copy of its exception is thrown
    // on the calling thread. Nothing happens while no flag is set.
    static void RethrowStoredError();
    static void* Run(void* runObject);

    // Whether real-time priorities may be requested; read from ARVEX_NO_RT at
    // start-up, changeable for tests of the priorities themselves.
    static bool IsRealTimeAllowed();
    static void SetRealTimeAllowed(bool allowed);
    // What a value of ARVEX_NO_RT (none when unset) means for real-time priorities.
    static bool RealTimeAllowedBy(const char* noRealTimeValue);
    // The real-time priority a level asks for (0 for NORMAL).
    static int RealTimePriorityOf(int priority);

    // The clocks the process reads: the wall clock (calendar time) and the
    // monotonic clock behind the ticks. Tests put stand-ins in to step the
    // wall clock; nullptr puts the real clock back.
    using WallClock = std::chrono::system_clock::time_point (*)();
    using MonotonicClock = std::chrono::steady_clock::time_point (*)();
    static void SetClocks(WallClock wall, MonotonicClock monotonic);
    static std::chrono::system_clock::time_point WallNow();

protected:
    static constexpr int mMaxNameLength = 64;
    // Waits until Execute has ended; returns at once for a thread never resumed.
    // A derived class calls it in its destructor (after asking Execute to end)
    // so that Execute never outlives the derived part of the object.
    void WaitForEnd();

private:
    void RunBody();
    // Execute, with what leaves it stored as the thread's error.
    void RunExecute();
    // The body on a pool's thread; the worker may be gone once it returns.
    void RunOnPool();
    bool WaitCancelled(unsigned long milliseconds);

    std::string mName;
    std::atomic<PRIORITY> mPriority;
    std::atomic<bool> mSuspended{true};
    NThread* mRunObject;
    NUtils::NSemaphore mSemaStart;
    NUtils::NSemaphore mSemaEnd;
    NUtils::NBoolParam mError;
    // Held while the error flag is set or cleared (recursive: an observer of
    // the flag may take the error on the same thread).
    std::recursive_mutex mErrorFlagMutex;
    NUtils::NWException mException;
    mutable std::mutex mExceptionMutex;
    std::atomic<bool> mHasError{false};

    // End of Execute and cancellation, besides the two semaphores.
    std::mutex mStateMutex;
    std::condition_variable mStateChanged;
    bool mEnded = false;
    bool mCancelled = false;

    // Set for a worker run on a pool: the pool's thread runs it while
    // mOnPoolThread (under mStateMutex), which is then mPoolThread.
    NThreadPool* mPool = nullptr;
    bool mHandedToPool = false;
    bool mOnPoolThread = false;
    pthread_t mPoolThread{};

    std::thread mThread;
};

class NThreadNew {
public:
    explicit NThreadNew(const std::string& name);
    virtual ~NThreadNew();
    NThreadNew(const NThreadNew&) = delete;
    NThreadNew& operator=(const NThreadNew&) = delete;

    virtual void Execute() = 0;

    void Resume();
    void ResumeInternal(NThreadNew& target);
    void Stop() { mStop.store(true); }
    bool IsRunning() const;
    std::string GetName() const { return mName; }

    NUtils::NBoolParam& GetErrorParam() { return mError; }
    bool HasError() const { return mHasError.load(); }
    NUtils::NWException GetException() const;

    static void Sleep(unsigned long milliseconds);
    static uint64_t GetTickMs();
    static uint64_t GetCurrentThreadId();

protected:
    // Joins the worker when there is one; derived classes call it from their
    // destructor after Stop so that Execute has ended before they go.
    void Join();
    // Records an error the way NThread does; Execute's own handlers may use it.
    void StoreError(const NUtils::NWException& error);

    std::atomic<bool> mStop{false};

private:
    std::unique_ptr<std::thread> mWorker;
    mutable std::mutex mWorkerMutex;
    std::string mName;
    NUtils::NBoolParam mError;
    NUtils::NWException mException;
    mutable std::mutex mExceptionMutex;
    std::atomic<bool> mHasError{false};
};

// Also reachable as NUtils::NThread.
namespace NUtils {
using ::NThread;
using ::NThreadNew;
} // namespace NUtils
