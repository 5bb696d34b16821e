/*
 * Runs queued machine jobs one at a time on the scheduler's own thread. Schedule puts a shared
 * handle into the list; each pass of Execute copies the handles that are due, runs them through
 * RunTask and then removes the finished ones. A task moves from PENDING through RUNNING to
 * EXECUTED, and its own mutex and condition wake whoever waits for it. Three locks have separate
 * uses: mLock for the list, mWakeLock for the pause between passes, and mDoneLock for the end of
 * one task.
 */
#include "machine/core/NScheduler.h"

#include "drive/board/NTechnosoftMotionSystem.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NMachineParts.h"
#include "machine/part/NPartCommand.h"

#include <algorithm>
#include <chrono>

using NUtils::NSemaphoreGuard;
using NUtils::NWException;

// ---------------------------------------------------------------- tasks

bool NSchedulerTask::Claim()
{
    // Only one caller can move the task out of PENDING. A task run early by a nested
    // WaitForExecution may still be in the current pass; the claim then fails and it does not run
    // twice.
    int expected = PENDING;
    return mState.compare_exchange_strong(expected, RUNNING);
}

void NSchedulerTask::SetExecuted()
{
    {
        // Changing the state under the lock keeps a waiter from testing it, missing the
        // notification and then sleeping on.
        std::lock_guard<std::mutex> lock(mDoneLock);
        mState = EXECUTED;
    }
    mDone.notify_all();
}

void NSchedulerTask::MarkCancelled()
{
    {
        std::lock_guard<std::mutex> lock(mDoneLock);
        // mState is left alone, so waiters are released but a pending task still runs.
        mCancelled = true;
    }
    mDone.notify_all();
}

void NSchedulerTask_PART_COMMAND_EXECUTE::Execute()
{
    // The command is held as a plain pointer and must outlive the task. With a null command the
    // task still counts as executed.
    if (mCommand)
        mCommand->ExecuteCommand();
}

void NSchedulerTask_PART_COMMAND_UPDATE::Execute()
{
    if (mCommand)
        mCommand->Update();
}

NSchedulerTask_STOP_MACHINE::NSchedulerTask_STOP_MACHINE(NMachineParts* parts, const NWException* reason)
    : NSchedulerTask("STOP_MACHINE"), mParts(parts)
{
    // The reason is copied, as the caller's object may be gone by the time the worker runs the
    // task.
    if (reason)
        mReason = *reason;
}

void NSchedulerTask_STOP_MACHINE::Execute()
{
    if (!mParts)
        return;
    NWException failures;
    // If Stop throws, RunTask logs it and the results stay at false and empty. Both results are
    // written before the task is marked executed, so a waiter released by that mark can read them.
    const bool stopped = mParts->Stop(mReason ? &*mReason : nullptr, false, &failures);
    {
        std::lock_guard<std::mutex> lock(mLock);
        mFailures = failures;
    }
    mSucceeded = stopped;
}

NWException NSchedulerTask_STOP_MACHINE::GetFailures() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mFailures;
}

void NSchedulerTask_UPDATE_DOOR_STATE::Execute()
{
    if (mManager)
        mManager->FireOperatorDoorChange();
}

NSchedulerTask_BACKOFF_SPINDLE_PVT::NSchedulerTask_BACKOFF_SPINDLE_PVT(NMachineParts* parts,
                                                                       const NWException* reason)
    : NSchedulerTask("BACKOFF_SPINDLE_PVT"), mParts(parts)
{
    if (reason)
        mReason = *reason;
}

void NSchedulerTask_BACKOFF_SPINDLE_PVT::Execute()
{
    if (mParts)
        mParts->BackOffSpindle();
}

// ---------------------------------------------------------------- scheduler

NScheduler::NScheduler(NTechnosoftMotionSystem* motionSystem, bool skipInitialisation)
    : NThread(this, LOW, "NPartCommandProcessor"), mMotionSystem(motionSystem),
      mSkipInitialisation(skipInitialisation)
{
}

NScheduler::~NScheduler()
{
    mStop = true;
    {
        // Taking the lock once puts the worker either before its check of mStop or already asleep,
        // so the notification cannot fall in between.
        std::lock_guard<std::mutex> lock(mWakeLock);
    }
    mWake.notify_all();
    // The thread must have ended before the list is emptied and the members it uses are destroyed.
    WaitForEnd();
    ClearTasks(false);
}

NSchedulerTaskHandle NScheduler::Schedule(NSchedulerTask* task)
{
    // Ownership passes here: the caller must not delete the task.
    return Schedule(std::unique_ptr<NSchedulerTask>(task));
}

NSchedulerTaskHandle NScheduler::Schedule(std::unique_ptr<NSchedulerTask> task)
{
    if (!task)
        return nullptr;
    NSchedulerTaskHandle handle(std::move(task));
    {
        NSemaphoreGuard guard(mLock);
        mTasks.push_back(handle);
    }
    {
        std::lock_guard<std::mutex> lock(mWakeLock);
    }
    mWake.notify_all();
    return handle;
}

void NScheduler::WaitForExecution(const NSchedulerTaskHandle& task, unsigned int timeoutMs)
{
    if (!task || task->HasBeenExecuted())
        return;
    if (IsSchedulerThread()) {
        // No pass can come while this thread waits: run it here.
        RunTask(*task);
        // Still not executed means the claim failed because the task is already running further up
        // this same thread, so waiting could not help.
        if (task->HasBeenExecuted())
            return;
        throw NWException("Timeout executing task");
    }
    // 250 ms gives 2 steps and thus a wait of 200 ms.
    const unsigned polls = timeoutMs / 100;
    std::unique_lock<std::mutex> lock(task->mDoneLock);
    task->mDone.wait_for(lock, std::chrono::milliseconds(100ull * polls),
                         [&] { return task->HasBeenExecuted(); });
    if (!task->HasBeenExecuted())
        throw NWException("Timeout executing task");
}

bool NScheduler::IsTaskExecuted(const NSchedulerTaskHandle& task) const
{
    return !task || task->HasBeenExecuted();
}

void NScheduler::Cancel(const NSchedulerTaskHandle& task)
{
    if (!task)
        return;
    NSemaphoreGuard guard(mLock);
    // A running task is still listed, so cancelling it releases its waiters before it has
    // finished. mDoneLock is taken here while mLock is held; code that takes both must keep this
    // order.
    if (std::find(mTasks.begin(), mTasks.end(), task) != mTasks.end())
        task->MarkCancelled();
}

void NScheduler::ClearTasks(bool executedOnly)
{
    std::vector<NSchedulerTaskHandle> dropped;
    {
        NSemaphoreGuard guard(mLock);
        if (!executedOnly) {
            dropped.swap(mTasks);
        } else {
            // HasRun ignores cancellation, so a cancelled task stays listed until it has run. The
            // stable partition keeps the rest in the order they were scheduled.
            auto firstDone = std::stable_partition(mTasks.begin(), mTasks.end(),
                                                   [](const NSchedulerTaskHandle& t) { return !t->HasRun(); });
            dropped.assign(std::make_move_iterator(firstDone), std::make_move_iterator(mTasks.end()));
            mTasks.erase(firstDone, mTasks.end());
        }
    }
    // The tasks go outside the lock: a task's destructor may be long.
}

bool NScheduler::HasTasksScheduled() const
{
    NSemaphoreGuard guard(mLock);
    return !mTasks.empty();
}

bool NScheduler::IsSchedulerThread() const
{
    // Before the thread has started, the stored id is the default one, which matches no running
    // thread.
    return mThreadId.load() == std::this_thread::get_id();
}

void NScheduler::RunTask(NSchedulerTask& task)
{
    if (!task.Claim())
        return;
    try {
        task.Execute();
    } catch (const NWException& e) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Error: %s", e.ToString().c_str());
    } catch (...) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "System Error.");
    }
    // A task that threw is marked as well, so its waiters return normally; the failure shows only
    // in the log or in the task's own results.
    task.SetExecuted();
}

void NScheduler::Execute()
{
    mThreadId = std::this_thread::get_id();
    if (!mSkipInitialisation && mMotionSystem) {
        try {
            mMotionSystem->InitCommunication();
        } catch (...) {
            // A failed initialisation is only logged; the worker goes on to run tasks.
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Unable to init technosoft.");
        }
    }
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "started");
    while (!mStop) {
        std::vector<NSchedulerTaskHandle> pass;
        {
            NSemaphoreGuard guard(mLock);
            for (const auto& task : mTasks) {
                // ShouldExecute is called with mLock held, so a slow override would hold up
                // Schedule.
                if (task->IsPending() && task->ShouldExecute())
                    pass.push_back(task);
            }
        }
        for (const auto& task : pass) {
            if (mStop)
                break;
            RunTask(*task);
        }
        // Lets go of the handles before the pause, so that finished tasks are not kept alive
        // through it.
        pass.clear();
        ClearTasks(true);
        std::unique_lock<std::mutex> lock(mWakeLock);
        // Only mStop ends the pause early; a task scheduled meanwhile starts once the 10 ms are
        // over.
        mWake.wait_for(lock, std::chrono::milliseconds(PASS_PERIOD_MS), [&] { return mStop.load(); });
    }
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "ended");
}
