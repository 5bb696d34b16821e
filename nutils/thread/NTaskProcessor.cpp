/*
 * Takes a processor step by step from IDLE to DONE or into an error state, and drives a set of
 * processors in one thread or in one thread each. UpdateState and UpdateTaskState decide under
 * mLock whether a step may be taken, and Execute runs a step only when the answer is true. The
 * drivers offer the tasks in repeated passes, because a task may be refused until its inputs are
 * ready. The derived class's methods are called without mLock held, so they may use the state
 * queries, which lock it.
 */
#include "nutils/thread/NTaskProcessor.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

// Whole seconds of the wall clock: a span from 10.9 to 11.1 counts as 1 second, one from 11.1 to
// 11.9 as 0.
void NProcessingTime::Start()
{
    mStart = static_cast<int64_t>(std::time(nullptr));
}

void NProcessingTime::Stop()
{
    mEnd = static_cast<int64_t>(std::time(nullptr));
}

// ---------------------------------------------------------------- NTaskProcessor

void NTaskProcessor::Execute(unsigned long task, int threadIndex)
{
    // Of several threads offering task 0 just one gets true here, so the pre-processing step runs
    // once.
    if (task == 0 && UpdateState(PRE_PROCESSING)) {
        ExecutePreProcessing(threadIndex);
        UpdateState(PROCESSING);
    }
    // The state is read again because another thread may still be pre-processing or a step may
    // have failed. The offer is then dropped without a trace, and a later pass can repeat it.
    if (GetState() == PROCESSING)
        ExecuteProcessing(task, threadIndex);
    // Only the offer of the last task tries to finish: with 3 tasks that is task 2. If an earlier
    // task is still open, UpdateState refuses and the next pass tries again.
    if (task + 1 == GetNumberOfTask() && UpdateState(POST_PROCESSING)) {
        ExecutePostProcessing(threadIndex);
        UpdateState(DONE);
    }
}

void NTaskProcessor::ExecuteWithoutTasks(int threadIndex)
{
    if (UpdateState(PRE_PROCESSING)) {
        ExecutePreProcessing(threadIndex);
        UpdateState(PROCESSING);
    }
    // With no tasks IsAllTaskDone is true at once, so PROCESSING leads straight on. This also
    // serves a processor already in PROCESSING whose task count has dropped to 0; the block above
    // is then refused.
    if (UpdateState(POST_PROCESSING)) {
        ExecutePostProcessing(threadIndex);
        UpdateState(DONE);
    }
}

// A failure of a derived step: the keyed exception passes unchanged; any other
// moves the processor to its error state and leaves as a plain standard exception.
template <typename Step>
void NTaskProcessor::Guarded(Step step)
{
    try {
        step();
    } catch (const NUtils::NWException& error) {
        throw NUtils::NWException(error);
    } catch (const std::exception& error) {
        // The error state is set before the exception leaves, so loops that test IsInError can
        // end.
        UpdateToErrorState(error);
        throw std::exception(error);
    } catch (...) {
        UpdateToErrorState(std::exception());
        throw std::exception();
    }
}

void NTaskProcessor::ExecutePreProcessing(int)
{
    Guarded([this] {
        PreExecute();
        // Reached only when the step did not throw, so failed steps are not counted.
        ++mOperationsExecuted;
    });
}

void NTaskProcessor::ExecuteProcessing(unsigned long task, int)
{
    Guarded([this, task] {
        // Moving the record from WAITING to RUNNING claims the task; any other caller is refused
        // from then on, so a task runs once.
        if (UpdateTaskState(task, NTaskState::RUNNING)) {
            ExecuteTask(task);
            UpdateTaskState(task, NTaskState::DONE);
            ++mOperationsExecuted;
        }
    });
}

void NTaskProcessor::ExecutePostProcessing(int)
{
    Guarded([this] {
        PostExecute();
        ++mOperationsExecuted;
    });
}

// Lets a state be entered only from its direct predecessor and switches the stopwatches with it.
// The test for finished tasks comes before the lock because IsAllTaskDone takes mLock itself, and
// a std::mutex must not be locked twice by one thread.
bool NTaskProcessor::UpdateState(STATE state)
{
    // Only the step to post-processing needs every task done.
    const bool allDone = state == POST_PROCESSING && IsAllTaskDone();
    std::lock_guard<std::mutex> lock(mLock);
    switch (state) {
    case PRE_PROCESSING:
        if (mState != IDLE)
            return false;
        mPreProcessingTime.Start();
        break;
    case PROCESSING:
        if (mState != PRE_PROCESSING)
            return false;
        mPreProcessingTime.Stop();
        mProcessingTime.Start();
        break;
    case POST_PROCESSING:
        if (mState != PROCESSING || !allDone)
            return false;
        mProcessingTime.Stop();
        mPostProcessingTime.Start();
        break;
    case DONE:
        if (mState != POST_PROCESSING)
            return false;
        mPostProcessingTime.Stop();
        break;
    // IDLE is never entered again, and the error states are reached through UpdateToErrorState
    // alone.
    default:
        return false;
    }
    mState = state;
    return true;
}

bool NTaskProcessor::UpdateTaskState(unsigned long task, NTaskState::STATE state)
{
    // CanExecuteTask and GetNumberOfTask are derived code and may ask this processor for task
    // states, which locks mLock; calling them under the lock could deadlock.
    bool mayStart = state == NTaskState::RUNNING && CanExecuteTask(task);
    const unsigned long count = GetNumberOfTask();
    std::lock_guard<std::mutex> lock(mLock);
    TaskRecord& record = Record(task, count);
    if (state == NTaskState::RUNNING) {
        if (record.mState != NTaskState::WAITING || !mayStart)
            return false;
        record.mState = NTaskState::RUNNING;
        record.mDuration.Start();
        return true;
    }
    if (state == NTaskState::DONE) {
        if (record.mState != NTaskState::RUNNING)
            return false;
        record.mState = NTaskState::DONE;
        record.mDuration.Stop();
        ++record.mExecutionCount;
        return true;
    }
    return false;
}

// The phase that was running selects the error state. IDLE, DONE and an existing error state are
// refused, so the first error recorded stays.
bool NTaskProcessor::UpdateToErrorState(const std::exception& error)
{
    std::lock_guard<std::mutex> lock(mLock);
    switch (mState) {
    case PRE_PROCESSING:
        mState = PRE_PROCESSING_ERROR;
        mPreProcessingTime.Stop();
        break;
    case PROCESSING:
        mState = PROCESSING_ERROR;
        mProcessingTime.Stop();
        break;
    case POST_PROCESSING:
        mState = POST_PROCESSING_ERROR;
        mPostProcessingTime.Stop();
        break;
    default:
        return false;
    }
    mError = error;
    return true;
}

bool NTaskProcessor::UpdateTaskToErrorState(unsigned long task, const std::exception&)
{
    bool marked = false;
    {
        // The inner block releases mLock before UpdateToErrorState locks it again. The result
        // tells only whether the task was marked, not whether the processor changed state.
        std::lock_guard<std::mutex> lock(mLock);
        TaskRecord* record = const_cast<TaskRecord*>(FindRecord(task));
        if (record != nullptr && record->mState == NTaskState::RUNNING) {
            record->mState = NTaskState::ERROR;
            marked = true;
        }
    }
    UpdateToErrorState(std::exception());
    return marked;
}

// The reference is good only while mLock is held, since a later resize may move the records.
NTaskProcessor::TaskRecord& NTaskProcessor::Record(unsigned long task, unsigned long count)
{
    if (task < mTasks.size())
        return mTasks[task];
    // The list covers the declared tasks (up to a bound on what one
    // processor may claim); records made beyond them before the count grew
    // move into it.
    constexpr unsigned long kMaxListed = 1ul << 22;
    // Here the task lies beyond the current list, so the resize can only grow it. Example: task 12
    // was recorded apart while the count was 10; when the count is 20 and task 15 is asked for,
    // the list grows to 20 and record 12 moves in. Left in the map it would no longer be found, as
    // numbers below the list size are looked up in the list alone.
    if (task < count && task < kMaxListed) {
        const size_t size = std::min(count, kMaxListed);
        mTasks.resize(size);
        for (auto it = mOtherTasks.begin(); it != mOtherTasks.end() && it->first < size;) {
            mTasks[it->first] = it->second;
            it = mOtherTasks.erase(it);
        }
        return mTasks[task];
    }
    return mOtherTasks[task];
}

// Never makes a record; callers hold mLock and read null as a task not yet started.
const NTaskProcessor::TaskRecord* NTaskProcessor::FindRecord(unsigned long task) const
{
    if (task < mTasks.size())
        return &mTasks[task];
    auto it = mOtherTasks.find(task);
    return it == mOtherTasks.end() ? nullptr : &it->second;
}

NTaskState::STATE NTaskProcessor::GetTaskState(unsigned long task) const
{
    std::lock_guard<std::mutex> lock(mLock);
    const TaskRecord* record = FindRecord(task);
    return record == nullptr ? NTaskState::WAITING : record->mState;
}

int NTaskProcessor::GetTaskExecutionCount(unsigned long task) const
{
    std::lock_guard<std::mutex> lock(mLock);
    const TaskRecord* record = FindRecord(task);
    return record == nullptr ? 0 : record->mExecutionCount;
}

bool NTaskProcessor::IsTaskReady(unsigned long task) const
{
    return GetTaskState(task) == NTaskState::DONE;
}

bool NTaskProcessor::IsAllTaskDone() const
{
    unsigned long count = GetNumberOfTask();
    std::lock_guard<std::mutex> lock(mLock);
    for (unsigned long t = 0; t < count; ++t) {
        const TaskRecord* record = FindRecord(t);
        if (record == nullptr || record->mState != NTaskState::DONE)
            return false;
    }
    return true;
}

NTaskProcessor::STATE NTaskProcessor::GetState() const
{
    // Read without mLock: a thread that sees PROCESSING also sees what the pre-processing step
    // wrote before the state changed.
    return mState.load(std::memory_order_acquire);
}

unsigned long NTaskProcessor::GetNumberOfTaskProcessed() const
{
    unsigned long count = GetNumberOfTask();
    unsigned long done = 0;
    std::lock_guard<std::mutex> lock(mLock);
    for (unsigned long t = 0; t < count; ++t) {
        const TaskRecord* record = FindRecord(t);
        if (record != nullptr && record->mState == NTaskState::DONE)
            ++done;
    }
    return done;
}

double NTaskProcessor::GetProgress() const
{
    unsigned long count = GetNumberOfTask();
    if (count == 0)
        return IsDone() ? 100.0 : 0.0;
    // The division is on integers, so 2 of 3 tasks give 66.0.
    return static_cast<double>(GetNumberOfTaskProcessed() * 100 / count);
}

double NTaskProcessor::GetExecutionTime() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mPreProcessingTime.Get() + mProcessingTime.Get() + mPostProcessingTime.Get();
}

std::exception NTaskProcessor::GetError() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mError;
}

void NTaskProcessor::PrintAllTaskState() const
{
    unsigned long count = GetNumberOfTask();
    for (unsigned long t = 0; t < count; ++t)
        std::printf("Task #%u = %d ct=%d\n", static_cast<unsigned>(t), static_cast<int>(GetTaskState(t)),
                    GetTaskExecutionCount(t));
}

// ---------------------------------------------------------------- NMultiThreadSystem

NMultiThreadSystem::~NMultiThreadSystem()
{
    // All threads are told to stop first, so they wind down together while clear waits for them
    // one by one.
    Stop();
    mThreads.clear();
}

void NMultiThreadSystem::RunSequentially()
{
    mOverallTime.Start();
    mNumberOfProcessors = static_cast<int>(mProcessors.size());
    for (size_t i = 0; i < mProcessors.size() && !mStopRequested; ++i) {
        NTaskProcessor* processor = mProcessors[i];
        while (!processor->IsDone() && !processor->IsInError() && !mStopRequested) {
            // Without tasks (from the start, or once its pre-processing found
            // nothing to do) a processor goes straight to its post-processing.
            if (processor->GetNumberOfTask() == 0) {
                processor->ExecuteWithoutTasks(-1);
                continue;
            }
            // The task count is asked anew each turn because the pre-processing run by task 0 may
            // change it.
            for (unsigned long t = 0; !processor->IsDone() && t < processor->GetNumberOfTask(); ++t)
                processor->Execute(t, -1);
        }
        mNumberOfProcessorsFinished = static_cast<int>(i) + 1;
        UpdateProgress();
    }
    mOverallTime.Stop();
    mDone = true;
}

// Returns without waiting for the threads. The processors are not owned and must outlive them.
void NMultiThreadSystem::RunParallel()
{
    mOverallTime.Start();
    for (size_t i = 0; i < mProcessors.size(); ++i) {
        mThreads.push_back(std::make_unique<NProcessorThread>(mProcessors[i], static_cast<int>(i), &mOverallTime));
        mThreads.back()->Resume();
    }
}

// Only sets flags: a task already running goes on to its end.
void NMultiThreadSystem::Stop()
{
    mStopRequested = true;
    for (auto& thread : mThreads)
        thread->Stop();
}

bool NMultiThreadSystem::IsDone() const
{
    if (mDone)
        return true;
    for (auto& thread : mThreads)
        if (!thread->IsDone())
            return false;
    return true;
}

// A count of operations, not a percentage: a processor with 3 tasks ends at 5, with its pre- and
// post-processing steps.
double NMultiThreadSystem::GetProgress() const
{
    double sum = 0;
    for (auto& thread : mThreads)
        sum += static_cast<double>(thread->GetTask()->GetNumberOfOperationExecuted());
    return sum;
}

NMultiThreadSystem::NProcessorThread::NProcessorThread(NTaskProcessor* processor, int index,
                                                       NProcessingTime* overallTime)
    : NThread(this, LOWEST, "taskProcessor"), mProcessor(processor), mOverallTime(overallTime), mIndex(index)
{
}

NMultiThreadSystem::NProcessorThread::~NProcessorThread()
{
    // The wait belongs in this destructor, because Execute uses members of this class that are
    // gone once it returns.
    mStopRequested = true;
    WaitForEnd();
}

void NMultiThreadSystem::NProcessorThread::Execute()
{
    unsigned long seen = 0;
    while (!mProcessor->IsDone() && !mProcessor->IsInError() && !mStopRequested) {
        unsigned long count = mProcessor->GetNumberOfTask();
        if (count == 0) {
            mProcessor->ExecuteWithoutTasks(mIndex);
            continue;
        }
        for (unsigned long t = 0; t < count && !mStopRequested; ++t)
            mProcessor->Execute(t, mIndex);
        unsigned long processed = mProcessor->GetNumberOfTaskProcessed();
        // No task finished since the last pass, so those left are probably held back by
        // CanExecuteTask, and without a pause the loop would spin. Sleeping in steps of 10 ms lets
        // a stop request through quickly.
        if (processed == seen) {
            // Nothing moved: wait for other processors' results, a second at most.
            for (int i = 0; i < 100 && !mStopRequested && !mProcessor->IsDone(); ++i)
                Sleep(10);
        } else {
            seen = processed;
        }
    }
    // All threads share this stopwatch, so the last one to finish sets the final end time. It is
    // stopped before mDone is set, so whoever sees the thread done finds its end time included.
    mOverallTime->Stop();
    mDone = true;
}
