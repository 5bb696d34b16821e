#pragma once
// A long computation split into a pre-processing step, numbered tasks and a
// post-processing step (NTaskProcessor), and the driver that runs a set of
// them one after the other or each on its own thread (NMultiThreadSystem).

#include "nutils/thread/NThread.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Stopwatch with one-second resolution.
class NProcessingTime {
public:
    NProcessingTime() = default;
    NProcessingTime(const NProcessingTime& other) : mStart(other.mStart.load()), mEnd(other.mEnd.load()) {}
    NProcessingTime& operator=(const NProcessingTime& other)
    {
        mStart = other.mStart.load();
        mEnd = other.mEnd.load();
        return *this;
    }

    void Start();
    void Stop();
    // End minus start, in seconds.
    double Get() const { return static_cast<double>(mEnd.load() - mStart.load()); }

private:
    std::atomic<int64_t> mStart{0};
    std::atomic<int64_t> mEnd{0};
};

class NTaskState {
public:
    enum STATE { WAITING = 0, RUNNING = 1, DONE = 2, ERROR = 100 };

    virtual ~NTaskState() = default;

    STATE mState = WAITING;
    int mExecutionCount = 0;
    NProcessingTime mDuration;
};

class NTaskProcessor {
public:
    enum STATE {
        IDLE = 0,
        PRE_PROCESSING = 1,
        PROCESSING = 2,
        POST_PROCESSING = 3,
        DONE = 4,
        PRE_PROCESSING_ERROR = 100,
        PROCESSING_ERROR = 101,
        POST_PROCESSING_ERROR = 102,
    };

    NTaskProcessor() = default;
    virtual ~NTaskProcessor() = default;
    NTaskProcessor(const NTaskProcessor&) = delete;
    NTaskProcessor& operator=(const NTaskProcessor&) = delete;

    virtual void PreExecute() = 0;
    virtual void ExecuteTask(unsigned long task) = 0;
    virtual void PostExecute() = 0;
    virtual bool CanExecuteTask(unsigned long task) const = 0;
    virtual std::string GetTaskName() const = 0;
    virtual std::string ToString(unsigned long task) const = 0;
    virtual unsigned long GetNumberOfTask() const = 0;

    // Offers task number task; runs the pre-processing step before task 0 and
    // the post-processing step after the last task once every task is done.
    void Execute(unsigned long task, int threadIndex);
    void ExecutePreProcessing(int threadIndex);
    void ExecuteProcessing(unsigned long task, int threadIndex);
    void ExecutePostProcessing(int threadIndex);
    // Runs a processor that declares no tasks: pre-processing, then post-processing.
    void ExecuteWithoutTasks(int threadIndex);

    bool UpdateState(STATE state);
    bool UpdateTaskState(unsigned long task, NTaskState::STATE state);
    bool UpdateToErrorState(const std::exception& error);
    bool UpdateTaskToErrorState(unsigned long task, const std::exception& error);

    NTaskState::STATE GetTaskState(unsigned long task) const;
    // Execution count of a task; 0 for a task without a record.
    int GetTaskExecutionCount(unsigned long task) const;
    bool IsTaskReady(unsigned long task) const;
    bool IsAllTaskDone() const;
    STATE GetState() const;
    bool IsDone() const { return GetState() == DONE; }
    bool IsInError() const { return GetState() >= PRE_PROCESSING_ERROR; }
    unsigned long GetNumberOfTaskProcessed() const;
    // Whole percent of the tasks done (100 for a finished processor without tasks).
    double GetProgress() const;
    uint64_t GetNumberOfOperationExecuted() const { return mOperationsExecuted.load(); }
    double GetExecutionTime() const;
    bool GetExportData() const { return mExportData; }
    void SetExportData(bool exportData) { mExportData = exportData; }
    std::exception GetError() const;
    void PrintAllTaskState() const;

private:
    template <typename Step>
    void Guarded(Step step);
    // The record of a task, made on first use; count is GetNumberOfTask().
    // Callers hold mLock.
    using TaskRecord = NTaskState;
    TaskRecord& Record(unsigned long task, unsigned long count);
    const TaskRecord* FindRecord(unsigned long task) const;

    // Changed under mLock; read without it (every task of a run asks).
    std::atomic<STATE> mState{IDLE};
    // Records of the declared tasks by number, and of any task asked for
    // beyond them: a planning step has thousands of tasks, each touched
    // several times.
    std::vector<TaskRecord> mTasks;
    std::map<unsigned long, TaskRecord> mOtherTasks;
    mutable std::mutex mLock; // "taskProcessor"
    std::exception mError;
    NProcessingTime mPreProcessingTime;
    NProcessingTime mProcessingTime;
    NProcessingTime mPostProcessingTime;
    std::atomic<uint64_t> mOperationsExecuted{0};
    bool mExportData = false;
};

class NMultiThreadSystem {
public:
    class NProcessorThread : public NThread {
    public:
        NProcessorThread(NTaskProcessor* processor, int index, NProcessingTime* overallTime);
        ~NProcessorThread() override;
        void Execute() override;
        void Stop() { mStopRequested = true; }
        bool IsDone() const { return mDone.load(); }
        NTaskProcessor* GetTask() { return mProcessor; }

    private:
        NTaskProcessor* mProcessor;
        NProcessingTime* mOverallTime;
        int mIndex;
        std::atomic<bool> mStopRequested{false};
        std::atomic<bool> mDone{false};
    };

    NMultiThreadSystem() = default;
    virtual void UpdateProgress() {}
    // Stops the processor threads and waits for them before they are deleted.
    virtual ~NMultiThreadSystem();
    NMultiThreadSystem(const NMultiThreadSystem&) = delete;
    NMultiThreadSystem& operator=(const NMultiThreadSystem&) = delete;

    void AddTaskProcessor(NTaskProcessor* processor) { mProcessors.push_back(processor); }
    void RunSequentially();
    void RunParallel();
    void Stop();
    bool IsDone() const;
    double GetExecutionTime() const { return mOverallTime.Get(); }
    double GetProgress() const;
    int GetNumberOfProcessors() const { return mNumberOfProcessors; }
    int GetNumberOfProcessorsFinished() const { return mNumberOfProcessorsFinished; }
    const std::vector<std::unique_ptr<NProcessorThread>>& GetProcessorThreads() const { return mThreads; }

private:
    NProcessingTime mOverallTime;
    std::atomic<bool> mDone{false};
    std::vector<NTaskProcessor*> mProcessors;
    std::atomic<bool> mStopRequested{false};
    int mNumberOfProcessors = 0;
    int mNumberOfProcessorsFinished = 0;
    std::vector<std::unique_ptr<NProcessorThread>> mThreads;
};

// Also reachable as NUtils::NProcessingTime.
namespace NUtils {
using ::NProcessingTime;
using ::NTaskState;
using ::NTaskProcessor;
using ::NMultiThreadSystem;
} // namespace NUtils
