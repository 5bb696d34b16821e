// Workers run on a pool's threads: one after the other they share one
// thread, at once they get one each, and the pool keeps them for the next;
// a worker on a pool keeps the thread base's rules (runs once, stores its
// error, waits at its end, never runs when terminated first) and its
// priority lasts only while it runs.

#include "nutils/testing/TestSupport.h"
#include "nutils/thread/NThread.h"
#include "nutils/thread/NThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <functional>
#include <future>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace NUtils;

namespace {

class PooledThread : public NThread {
public:
    PooledThread(NThreadPool& pool, const char* name, int priority, std::function<void()> body)
        : NThread(this, priority, name, pool), mBody(std::move(body))
    {
    }
    ~PooledThread() override { WaitForEnd(); }
    void Execute() override
    {
        mTid = static_cast<long>(::syscall(SYS_gettid));
        mName = NThread::GetCurrentThreadName();
        sched_param param{};
        pthread_getschedparam(pthread_self(), &mPolicy, &param);
        ++mRuns;
        if (mBody)
            mBody();
    }
    std::atomic<int> mRuns{0};
    std::atomic<long> mTid{0};
    std::string mName;
    int mPolicy = -1;

private:
    std::function<void()> mBody;
};

// The scheduling policy of a thread of this process, as the system lists it.
int PolicyOf(long tid)
{
    std::ifstream statFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 41 && rest >> field; ++i)
        if (i == 41)
            return std::stoi(field);
    return -1;
}

} // namespace

TEST(NThreadPool, WorkersOneAfterTheOtherShareAThreadAndWorkersAtOnceGetOneEach)
{
    NThreadPool pool("TestPool");
    long first = 0;
    for (int i = 0; i < 3; ++i) {
        PooledThread worker(pool, "pooled", NThread::NORMAL, nullptr);
        EXPECT_TRUE(worker.IsSuspended());
        worker.Resume();
        worker.WaitFor(0);
        EXPECT_EQ(worker.mRuns, 1);
        EXPECT_EQ(worker.mName, "pooled");
        EXPECT_NE(worker.mTid, static_cast<long>(::syscall(SYS_gettid)));
        if (i == 0)
            first = worker.mTid;
        EXPECT_EQ(worker.mTid, first) << i;
        EXPECT_EQ(pool.GetThreadCount(), 1u);
    }
    // Outside a worker's body the pool's thread is nobody's.
    EXPECT_EQ(NThread::GetCurrentThreadName(), "<Unknown>");

    // Two at once: the second gets a thread of its own; both stay for later.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto busy = std::make_unique<PooledThread>(pool, "busy", NThread::NORMAL, [released] { released.wait(); });
    busy->Resume();
    PooledThread beside(pool, "beside", NThread::NORMAL, nullptr);
    beside.Resume();
    beside.WaitFor(0);
    EXPECT_EQ(pool.GetThreadCount(), 2u);
    EXPECT_TRUE(busy->IsRunning());
    release.set_value();
    // Going, a worker waits for its body to end.
    busy.reset();
    PooledThread after(pool, "after", NThread::NORMAL, nullptr);
    after.Resume();
    after.WaitFor(0);
    EXPECT_EQ(pool.GetThreadCount(), 2u);
}

TEST(NThreadPool, PooledWorkersKeepTheThreadBaseRules)
{
    NThreadPool pool("TestPool");
    // Errors are stored with the flag, as on a thread of the worker's own.
    {
        testing::internal::CaptureStdout();
        PooledThread failing(pool, "T", NThread::NORMAL, [] { throw std::runtime_error("boom"); });
        failing.Resume();
        failing.WaitFor(0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Thread T caught std exception: boom\n");
        EXPECT_TRUE(failing.HasError());
        EXPECT_EQ(failing.GetException().GetText().Str(), "System error: boom");
    }
    // Terminated before it was resumed: never runs, ends at once, takes no thread.
    {
        PooledThread stopped(pool, "stopped", NThread::NORMAL, nullptr);
        stopped.Terminate();
        stopped.WaitFor(0);
        stopped.Resume();
        EXPECT_EQ(stopped.mRuns, 0);
    }
    // Never resumed: goes without running.
    {
        PooledThread idle(pool, "idle", NThread::HIGHEST, nullptr);
        EXPECT_TRUE(idle.IsRunning());
    }
    // Resumed twice: runs once.
    {
        PooledThread twice(pool, "twice", NThread::NORMAL, nullptr);
        twice.Resume();
        twice.Resume();
        twice.WaitFor(0);
        EXPECT_EQ(twice.mRuns, 1);
    }
    EXPECT_EQ(pool.GetThreadCount(), 1u);
}

TEST(NThreadPool, ThreadsRunAtNormalSchedulingBetweenWorkers)
{
    // A pool first asked from a thread of another scheduling (SCHED_BATCH,
    // inherited by the threads it makes like a real-time one, but allowed
    // without privilege), and a body that leaves its thread at SCHED_BATCH:
    // the next body still starts at normal scheduling.
    NThreadPool pool("TestPool");
    int firstPolicy = -1;
    std::thread batch([&] {
        sched_param none{};
        ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_BATCH, &none), 0);
        PooledThread worker(pool, "first", NThread::NORMAL, [] {
            sched_param none{};
            pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
        });
        worker.Resume();
        worker.WaitFor(0);
        firstPolicy = worker.mPolicy;
    });
    batch.join();
    EXPECT_EQ(firstPolicy, SCHED_OTHER);

    PooledThread next(pool, "next", NThread::NORMAL, nullptr);
    next.Resume();
    next.WaitFor(0);
    EXPECT_EQ(next.mPolicy, SCHED_OTHER);
    EXPECT_EQ(pool.GetThreadCount(), 1u);

    // A real-time worker runs at its priority; its thread is back at normal after.
    bool realTime = NThread::IsRealTimeAllowed();
    NThread::SetRealTimeAllowed(true);
    PooledThread urgent(pool, "urgent", NThread::HIGHEST, nullptr);
    urgent.Resume();
    urgent.WaitFor(0);
    NThread::SetRealTimeAllowed(realTime);
    if (urgent.GetPriority() == NThread::HIGHEST)
        EXPECT_EQ(urgent.mPolicy, SCHED_RR);
    else
        EXPECT_EQ(urgent.mPolicy, SCHED_OTHER) << "refused, it falls back to normal";
    // Free again once its thread is back at normal.
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return pool.GetFreeCount() == 1; }, 10000));
    EXPECT_EQ(PolicyOf(urgent.mTid), SCHED_OTHER);
}
