// The command scheduler: tasks run once, in order, on the worker thread;
// waits, time-outs, failures, cancels, and tasks that schedule or wait for
// other tasks from the worker thread itself.
#include "machine/core/NScheduler.h"
#include "machine/tests/MachineTestSupport.h"

#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using ArvexTest::WaitUntil;
using NUtils::NWException;
using Clock = std::chrono::steady_clock;

namespace {

class FnTask : public NSchedulerTask {
public:
    explicit FnTask(std::function<void()> body, std::atomic<int>* destroyed = nullptr)
        : NSchedulerTask("TEST"), mBody(std::move(body)), mDestroyed(destroyed)
    {
    }
    ~FnTask() override
    {
        if (mDestroyed)
            ++*mDestroyed;
    }
    void Execute() override { mBody(); }

private:
    std::function<void()> mBody;
    std::atomic<int>* mDestroyed;
};

using MachineTestSupport::MsSince;

TEST(Scheduler, TasksScheduledTogetherRunOnceInOrderAndAreRemoved)
{
    NScheduler scheduler(nullptr, true);
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> destroyed{0};
    std::vector<NSchedulerTaskHandle> handles;
    for (int i = 0; i < 5; ++i)
        handles.push_back(scheduler.Schedule(new FnTask(
            [&, i] {
                std::lock_guard<std::mutex> guard(lock);
                order.push_back(i);
            },
            &destroyed)));
    EXPECT_TRUE(scheduler.HasTasksScheduled());
    for (const auto& handle : handles)
        EXPECT_FALSE(scheduler.IsTaskExecuted(handle));

    scheduler.Resume();
    scheduler.WaitForExecution(handles.back(), 10000);
    ASSERT_TRUE(WaitUntil([&] { return !scheduler.HasTasksScheduled(); }, 10000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const auto& handle : handles)
        EXPECT_TRUE(scheduler.IsTaskExecuted(handle)); // removed from the list, still answered
    // The test's handles keep them; once they go, the worker lets go of the
    // last ones too (it may still be ending the pass that ran them).
    EXPECT_EQ(destroyed.load(), 0);
    handles.clear();
    EXPECT_TRUE(WaitUntil([&] { return destroyed.load() == 5; }, 10000)) << destroyed.load() << " of 5 destroyed";
}

TEST(Scheduler, AFailingTaskIsLoggedAndStillCountsAsExecuted)
{
    NScheduler scheduler(nullptr, true);
    scheduler.Resume();
    std::atomic<int> after{0};
    auto keyed = scheduler.Schedule(new FnTask([] { throw NWException("drive gone"); }));
    auto plain = scheduler.Schedule(new FnTask([] { throw std::runtime_error("bad"); }));
    auto next = scheduler.Schedule(new FnTask([&] { ++after; }));
    EXPECT_NO_THROW(scheduler.WaitForExecution(keyed, 10000));
    EXPECT_NO_THROW(scheduler.WaitForExecution(plain, 10000));
    EXPECT_NO_THROW(scheduler.WaitForExecution(next, 10000));
    EXPECT_EQ(after.load(), 1);
}

TEST(Scheduler, WaitTimesOutOnATaskThatNeverRuns)
{
    NScheduler scheduler(nullptr, true); // never resumed
    auto task = scheduler.Schedule(new FnTask([] {}));

    auto start = Clock::now();
    try {
        scheduler.WaitForExecution(task, 300);
        FAIL() << "no time-out";
    } catch (const NWException& e) {
        EXPECT_EQ(e.GetText().Str(), "Timeout executing task");
    }
    EXPECT_GE(MsSince(start), 280);

    // Below one poll: raised at once. A wait of a poll takes 100 ms every
    // time; the quickest of a few tries is judged, which a busy host does
    // not hold up every time.
    long long quickest = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        start = Clock::now();
        EXPECT_THROW(scheduler.WaitForExecution(task, 99), NWException);
        const long long took = MsSince(start);
        quickest = quickest < 0 ? took : std::min(quickest, took);
    }
    EXPECT_LT(quickest, 100);
    EXPECT_TRUE(scheduler.HasTasksScheduled()); // stays scheduled

    // A null handle and a cancelled task are done for a waiter.
    EXPECT_NO_THROW(scheduler.WaitForExecution(nullptr, 0));
    scheduler.Cancel(task);
    EXPECT_TRUE(scheduler.IsTaskExecuted(task));
    EXPECT_NO_THROW(scheduler.WaitForExecution(task, 0));
}

TEST(Scheduler, ACancelledTaskStillRunsOnce)
{
    NScheduler scheduler(nullptr, true);
    std::atomic<int> runs{0};
    auto task = scheduler.Schedule(new FnTask([&] { ++runs; }));
    scheduler.Cancel(task);
    scheduler.Resume();
    ASSERT_TRUE(WaitUntil([&] { return !scheduler.HasTasksScheduled(); }, 10000));
    EXPECT_EQ(runs.load(), 1);
}

TEST(Scheduler, ATaskMayScheduleAndWaitForAnotherOnTheWorkerThread)
{
    // A stop requested from a task that runs on the worker (an error raised
    // there) schedules a task and waits for it: it must neither deadlock
    // nor time out.
    NScheduler scheduler(nullptr, true);
    scheduler.Resume();
    std::atomic<int> innerRuns{0};
    std::atomic<bool> innerDoneInTime{false};
    auto outer = scheduler.Schedule(new FnTask([&] {
        EXPECT_TRUE(scheduler.IsSchedulerThread());
        auto inner = scheduler.Schedule(new FnTask([&] { ++innerRuns; }));
        scheduler.WaitForExecution(inner, 5000);
        innerDoneInTime = scheduler.IsTaskExecuted(inner);
        // Asking about the list from inside a task does not block either.
        EXPECT_TRUE(scheduler.HasTasksScheduled());
    }));
    const auto start = Clock::now();
    scheduler.WaitForExecution(outer, 30000);
    // A hang guard; the inner task ran in time by the worker's own verdict.
    EXPECT_LT(MsSince(start), 20000);
    EXPECT_TRUE(innerDoneInTime.load());
    ASSERT_TRUE(WaitUntil([&] { return !scheduler.HasTasksScheduled(); }, 10000));
    EXPECT_EQ(innerRuns.load(), 1); // run inline, not again by the next pass
    EXPECT_FALSE(scheduler.IsSchedulerThread());
}

TEST(Scheduler, OtherThreadsAreNotHeldWhileATaskRuns)
{
    NScheduler scheduler(nullptr, true);
    scheduler.Resume();
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    auto slow = scheduler.Schedule(new FnTask([&] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }, 10000));
    // Held calls would return only once the task ends: it is let go here
    // only after 20 s, as a hang guard, and the calls must come back before.
    std::thread releaser([&] {
        WaitUntil([&] { return release.load(); }, 20000);
        release = true;
    });
    auto quick = scheduler.Schedule(new FnTask([] {}));
    EXPECT_FALSE(scheduler.IsTaskExecuted(quick));
    EXPECT_TRUE(scheduler.HasTasksScheduled());
    EXPECT_FALSE(release.load()) << "held until the running task ended";
    release = true;
    releaser.join();
    scheduler.WaitForExecution(quick, 10000);
}

TEST(Scheduler, TasksLeftAtDestructionAreDropped)
{
    std::atomic<int> destroyed{0};
    std::atomic<int> runs{0};
    {
        NScheduler scheduler(nullptr, true);
        scheduler.Schedule(new FnTask([&] { ++runs; }, &destroyed));
        scheduler.Schedule(new FnTask([&] { ++runs; }, &destroyed));
    }
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(destroyed.load(), 2);
}

} // namespace
