#pragma once
// The machine's task worker "NPartCommandProcessor": small machine jobs
// (part commands started by the event manager, the spindle back-off and the
// machine stop) run one after another on a thread of its own, which has set
// up its own drive access first. Any thread hands it a task and may wait
// until the task has run.
//
// Ownership: Schedule takes the task and hands back a shared handle. The
// worker drops its own reference once the task has run; a caller that keeps
// the handle can still ask about the task (and wait for it) without ever
// comparing or touching a task that is gone.
//
// Locking: the task list is guarded by the semaphore "SCHEDULER", which is
// held only to add, look up or remove tasks, never while a task runs. A task
// may therefore schedule further tasks. A wait made on the worker's own
// thread (a stop requested from inside a task) runs the awaited task there
// at once instead of waiting for a pass that could never come.

#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class NTechnosoftMotionSystem;
class NPartCommand;
class NMachineParts;
class NMachineEventManager;

class NSchedulerTask {
public:
    explicit NSchedulerTask(std::string id) : mId(std::move(id)) {}
    NSchedulerTask(const NSchedulerTask&) = delete;
    NSchedulerTask& operator=(const NSchedulerTask&) = delete;
    virtual ~NSchedulerTask() = default;

    virtual void Execute() = 0;
    virtual bool ShouldExecute() const { return true; }

    bool IsId(const std::string& id) const { return mId == id; }
    const std::string& GetId() const { return mId; }
    // Run, or cancelled (waiting for it ends).
    bool HasBeenExecuted() const { return mCancelled.load() || HasRun(); }
    void SetExecuted();

private:
    friend class NScheduler;
    enum State { PENDING, RUNNING, EXECUTED };
    // Claims the task for one run; false when it runs or ran already.
    bool Claim();
    bool IsPending() const { return mState.load() == PENDING; }
    bool HasRun() const { return mState.load() == EXECUTED; }
    void MarkCancelled();

    std::string mId;
    std::atomic<int> mState{PENDING};
    std::atomic<bool> mCancelled{false};
    std::mutex mDoneLock;
    std::condition_variable mDone;
};

using NSchedulerTaskHandle = std::shared_ptr<NSchedulerTask>;

// Starts a part command's own action (no checks, no waiting).
class NSchedulerTask_PART_COMMAND_EXECUTE : public NSchedulerTask {
public:
    explicit NSchedulerTask_PART_COMMAND_EXECUTE(NPartCommand* command)
        : NSchedulerTask("PART_COMMAND_EXECUTE"), mCommand(command) {}
    void Execute() override;

private:
    NPartCommand* mCommand;
};

// Refreshes a part command's flags.
class NSchedulerTask_PART_COMMAND_UPDATE : public NSchedulerTask {
public:
    explicit NSchedulerTask_PART_COMMAND_UPDATE(NPartCommand* command)
        : NSchedulerTask("PART_COMMAND_UPDATE"), mCommand(command) {}
    void Execute() override;

private:
    NPartCommand* mCommand;
};

// Stops every part (the door and the clamp included). Whether every part
// stopped is kept for the one who asked.
class NSchedulerTask_STOP_MACHINE : public NSchedulerTask {
public:
    NSchedulerTask_STOP_MACHINE(NMachineParts* parts, const NUtils::NWException* reason);
    void Execute() override;
    // After the run: whether every part stopped, and the failures when not.
    bool Succeeded() const { return mSucceeded.load(); }
    NUtils::NWException GetFailures() const;

private:
    NMachineParts* mParts;
    std::optional<NUtils::NWException> mReason;
    std::atomic<bool> mSucceeded{false};
    mutable std::mutex mLock; // mFailures
    NUtils::NWException mFailures;
};

// Runs the event manager's door handling.
class NSchedulerTask_UPDATE_DOOR_STATE : public NSchedulerTask {
public:
    explicit NSchedulerTask_UPDATE_DOOR_STATE(NMachineEventManager* manager)
        : NSchedulerTask("UPDATE_DOOR_STATE"), mManager(manager) {}
    void Execute() override;

private:
    NMachineEventManager* mManager;
};

// Stops a running cutting profile and lifts the X axis 2 mm off the lens.
class NSchedulerTask_BACKOFF_SPINDLE_PVT : public NSchedulerTask {
public:
    NSchedulerTask_BACKOFF_SPINDLE_PVT(NMachineParts* parts, const NUtils::NWException* reason);
    void Execute() override;

private:
    NMachineParts* mParts;
    std::optional<NUtils::NWException> mReason;
};

class NScheduler : public NThread {
public:
    static constexpr unsigned PASS_PERIOD_MS = 10;

    // The motion system may be null (no drive access is set up).
    NScheduler(NTechnosoftMotionSystem* motionSystem, bool skipInitialisation);
    // Ends the thread, then drops every task still listed.
    ~NScheduler() override;

    // Takes the task; it runs on the next pass. Null gives a null handle.
    NSchedulerTaskHandle Schedule(NSchedulerTask* task);
    NSchedulerTaskHandle Schedule(std::unique_ptr<NSchedulerTask> task);
    // Returns once the task has run; throws "Timeout executing task" when it
    // has not run within timeoutMs rounded down to whole 100 ms (a time-out
    // below 100 ms only looks once). On the worker's own thread a pending
    // task runs at once.
    void WaitForExecution(const NSchedulerTaskHandle& task, unsigned int timeoutMs);
    // True once the task has run or was cancelled (also for a null handle).
    bool IsTaskExecuted(const NSchedulerTaskHandle& task) const;
    // Ends waiting for the task; it is not kept from running.
    void Cancel(const NSchedulerTaskHandle& task);
    // Drops the executed tasks (true) or every task (false).
    void ClearTasks(bool executedOnly);
    bool HasTasksScheduled() const;
    // Whether the calling thread is the worker's.
    bool IsSchedulerThread() const;

    void Execute() override;

private:
    // Runs the task when it can be claimed; logs its failure; marks it executed.
    void RunTask(NSchedulerTask& task);

    std::vector<NSchedulerTaskHandle> mTasks;
    NUtils::NSemaphore mLock{"SCHEDULER", 1, 1};
    NLogSource mLogSrc{"Scheduler"};
    NTechnosoftMotionSystem* mMotionSystem;
    bool mSkipInitialisation;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mStarted{false};
    std::atomic<std::thread::id> mThreadId{};
    std::mutex mWakeLock;
    std::condition_variable mWake;
};
