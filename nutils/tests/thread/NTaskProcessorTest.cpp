/*
 * Drives task processors through their states, first by calling Execute directly, then through an
 * NMultiThreadSystem that runs them one after the other or on a thread each. Recorder logs its
 * pre, task and post calls in order, and tests plug lambdas into it to refuse a task, fail in a
 * step or change the task count. The normal path is pre-processing, the tasks, then
 * post-processing; a failure or a stop ends it early. The system gets plain pointers, so in the
 * parallel tests the processors are declared before it and outlive its threads.
 */
#include "nutils/thread/NTaskProcessor.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace NUtils;

namespace {
// A processor whose steps record their calls and whose behaviour a test sets.
class Recorder : public NTaskProcessor {
public:
    explicit Recorder(unsigned long tasks, std::string name = "rec") : mTasks(tasks), mName(std::move(name)) {}

    void PreExecute() override
    {
        // Logged before the hook runs, so a step that throws still appears in the list.
        Note("pre");
        if (mPre)
            mPre();
    }
    void ExecuteTask(unsigned long task) override
    {
        Note("task" + std::to_string(task));
        if (mTask)
            mTask(task);
    }
    void PostExecute() override { Note("post"); }
    // Without a hook a task may run at once. With one, the same task can be asked about several
    // times, so a hook may count its calls.
    bool CanExecuteTask(unsigned long task) const override { return mCan ? mCan(task) : true; }
    std::string GetTaskName() const override { return mName; }
    std::string ToString(unsigned long task) const override { return std::to_string(task); }
    unsigned long GetNumberOfTask() const override { return mTasks; }
    // Can be called in the middle of a run, even from the processor's own PreExecute hook.
    void SetNumberOfTask(unsigned long tasks) { mTasks = tasks; }

    // Returns a copy made under the lock, because a processor thread may still be adding entries
    // while the test reads.
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

    // The hooks are read without the lock, so they have to be set before the run starts.
    std::function<void()> mPre;
    std::function<void(unsigned long)> mTask;
    std::function<bool(unsigned long)> mCan;

private:
    void Note(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(call);
    }
    unsigned long mTasks;
    std::string mName;
    // Mutable so that the const Calls can lock it.
    mutable std::mutex mMutex;
    std::vector<std::string> mCalls;
};

using Calls = std::vector<std::string>;

// The limit is 20 seconds. Callers wrap the result in ASSERT_TRUE, so a condition not met by then
// counts as a failure.
bool TaskWaitUntil(const std::function<bool()>& predicate)
{
    return ArvexTest::WaitUntil(predicate, std::chrono::seconds(20));
}
} // namespace

TEST(NTaskProcessor, ThreeTasksRunInOnePass)
{
    Recorder p(3);
    // The test acts as the driver here: the call for task 0 also does the pre-processing, and the
    // call that finishes the last open task also does the post-processing.
    for (unsigned long t = 0; t < 3; ++t)
        p.Execute(t, -1);
    EXPECT_EQ(p.Calls(), (Calls{"pre", "task0", "task1", "task2", "post"}));
    EXPECT_EQ(p.GetState(), NTaskProcessor::DONE);
    EXPECT_TRUE(p.IsDone());
    // One pre-processing, three tasks and one post-processing make 5.
    EXPECT_EQ(p.GetNumberOfOperationExecuted(), 5u);
    for (unsigned long t = 0; t < 3; ++t) {
        EXPECT_EQ(p.GetTaskState(t), NTaskState::DONE);
        EXPECT_EQ(p.GetTaskExecutionCount(t), 1);
    }
    EXPECT_EQ(p.GetProgress(), 100.0);
    EXPECT_GE(p.GetExecutionTime(), 0.0);
    testing::internal::CaptureStdout();
    p.PrintAllTaskState();
    // The 2 is the numeric value of NTaskState::DONE, and ct is the execution count.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Task #0 = 2 ct=1\nTask #1 = 2 ct=1\nTask #2 = 2 ct=1\n");
}

TEST(NTaskProcessor, TransitionsAndProgress)
{
    Recorder p(3);
    p.Execute(1, -1); // not task 0 while idle: nothing
    EXPECT_EQ(p.GetState(), NTaskProcessor::IDLE);
    EXPECT_TRUE(p.Calls().empty());
    // Asking about a task beyond the count of 3 is allowed and reads as waiting.
    EXPECT_EQ(p.GetTaskState(7), NTaskState::WAITING);

    p.Execute(0, -1);
    EXPECT_EQ(p.GetState(), NTaskProcessor::PROCESSING);
    // Progress counts tasks only: 1 of 3 gives 33 in whole percent. Counting the pre-processing as
    // well, 2 of 5 steps, would give 40.
    EXPECT_EQ(p.GetProgress(), 33.0);
    EXPECT_FALSE(p.UpdateState(NTaskProcessor::DONE));
    EXPECT_FALSE(p.UpdateState(NTaskProcessor::POST_PROCESSING)) << "tasks 1 and 2 are not done";
    EXPECT_FALSE(p.UpdateTaskState(0, NTaskState::RUNNING)) << "done tasks do not run again";
    EXPECT_FALSE(p.UpdateTaskState(1, NTaskState::DONE)) << "only a running task finishes";

    // A running task marked failed puts the processor in its error state.
    EXPECT_TRUE(p.UpdateTaskState(1, NTaskState::RUNNING));
    EXPECT_TRUE(p.UpdateTaskToErrorState(1, std::runtime_error("x")));
    EXPECT_EQ(p.GetTaskState(1), NTaskState::ERROR);
    EXPECT_EQ(p.GetState(), NTaskProcessor::PROCESSING_ERROR);
    p.Execute(2, -1);
    EXPECT_EQ(p.Calls(), (Calls{"pre", "task0"})) << "nothing runs in an error state";
}

TEST(NTaskProcessor, TaskRecordsSurviveAChangingTaskCount)
{
    // A processor learns its task count in its pre-processing; records made
    // for a task beyond the count it declared at the time must keep their
    // state once the count grows to include them, and a task count that
    // shrinks again must not count the tasks beyond it.
    Recorder p(2);
    EXPECT_TRUE(p.UpdateTaskState(5, NTaskState::RUNNING));
    EXPECT_TRUE(p.UpdateTaskState(5, NTaskState::DONE));
    EXPECT_EQ(p.GetTaskState(5), NTaskState::DONE);
    // Task 4 had no transition of its own, so it reads as waiting although the higher task 5
    // already has a record.
    EXPECT_EQ(p.GetTaskState(4), NTaskState::WAITING);
    p.SetNumberOfTask(8);
    EXPECT_TRUE(p.UpdateTaskState(0, NTaskState::RUNNING)) << "grows the list of records";
    EXPECT_EQ(p.GetTaskState(5), NTaskState::DONE);
    EXPECT_EQ(p.GetTaskExecutionCount(5), 1);
    EXPECT_FALSE(p.UpdateTaskState(5, NTaskState::RUNNING)) << "a done task does not run again";
    EXPECT_TRUE(p.UpdateTaskState(0, NTaskState::DONE));
    // Tasks 0 and 5 are done out of 8, so two count as processed and the other six keep
    // IsAllTaskDone false.
    EXPECT_EQ(p.GetNumberOfTaskProcessed(), 2u);
    EXPECT_FALSE(p.IsAllTaskDone());
    // With a count of 1 only task 0 matters, so the done task 5 drops out of the total.
    p.SetNumberOfTask(1);
    EXPECT_TRUE(p.IsAllTaskDone());
    EXPECT_EQ(p.GetNumberOfTaskProcessed(), 1u);
    // A task number far beyond any count is kept apart, not allocated for.
    EXPECT_TRUE(p.UpdateTaskState(4000000000ul, NTaskState::RUNNING));
    EXPECT_EQ(p.GetTaskState(4000000000ul), NTaskState::RUNNING);
    EXPECT_TRUE(p.UpdateTaskToErrorState(4000000000ul, std::runtime_error("x")));
    EXPECT_EQ(p.GetTaskState(4000000000ul), NTaskState::ERROR);
}

TEST(NTaskProcessor, TaskWaitsForItsInputs)
{
    Recorder p(3);
    int asked = 0;
    // Task 1 is refused the first time and allowed from the second, so the first pass runs tasks 0
    // and 2 and a later one picks up task 1. The counter rises only for task 1, because the left
    // side already decides for the others.
    p.mCan = [&](unsigned long t) { return t != 1 || ++asked > 1; };
    NMultiThreadSystem system;
    system.AddTaskProcessor(&p);
    system.RunSequentially();
    EXPECT_EQ(p.Calls(), (Calls{"pre", "task0", "task2", "task1", "post"}));
    EXPECT_TRUE(p.IsDone());
    EXPECT_TRUE(system.IsDone());
    EXPECT_EQ(system.GetNumberOfProcessors(), 1);
    EXPECT_EQ(system.GetNumberOfProcessorsFinished(), 1);
}

TEST(NTaskProcessor, FailuresReachTheDriver)
{
    // A standard exception: error state 101, a plain standard exception for the driver.
    Recorder p(3);
    p.mTask = [](unsigned long t) {
        if (t == 1)
            throw std::runtime_error("bad geometry");
    };
    NMultiThreadSystem system;
    Recorder after(1, "after");
    system.AddTaskProcessor(&p);
    system.AddTaskProcessor(&after);
    try {
        system.RunSequentially();
        FAIL() << "no exception";
    } catch (const NWException&) {
        FAIL() << "a keyed exception";
    } catch (const std::exception& e) {
        // The text "bad geometry" does not reach the driver; what() is that of a default
        // std::exception.
        EXPECT_STREQ(e.what(), std::exception().what());
    }
    EXPECT_EQ(p.GetState(), NTaskProcessor::PROCESSING_ERROR);
    EXPECT_TRUE(after.Calls().empty()) << "the remaining processors are not run";

    // An error state is kept: a later failure report does not replace it.
    EXPECT_FALSE(p.UpdateToErrorState(std::runtime_error("other")));
    Recorder done(1);
    done.Execute(0, -1);
    // DONE is final in the same way as an error state: a failure reported afterwards is refused
    // and changes nothing.
    EXPECT_FALSE(done.UpdateToErrorState(std::runtime_error("late")));
    EXPECT_EQ(done.GetState(), NTaskProcessor::DONE);

    // A keyed exception passes unchanged and leaves the state as it was.
    Recorder keyed(2);
    keyed.mPre = [] { throw NWException(std::string("no tool")); };
    try {
        keyed.Execute(0, -1);
        FAIL() << "no exception";
    } catch (const NWException& e) {
        EXPECT_EQ(e.GetText().Str(), "no tool");
    }
    EXPECT_EQ(keyed.GetState(), NTaskProcessor::PRE_PROCESSING);

    // Anything else: error state and a default standard exception.
    Recorder odd(2);
    odd.mPre = [] { throw 5; };
    EXPECT_THROW(odd.Execute(0, -1), std::exception);
    EXPECT_EQ(odd.GetState(), NTaskProcessor::PRE_PROCESSING_ERROR);
}

TEST(NMultiThreadSystem, StopEndsASequentialRunAfterThePass)
{
    NMultiThreadSystem system;
    Recorder p(3);
    p.mCan = [](unsigned long t) { return t != 2; }; // task 2 never gets its inputs
    p.mTask = [&](unsigned long t) {
        // The stop comes from inside the first pass. Without it the run could not end, because
        // task 2 is refused each time it is asked about.
        if (t == 1)
            system.Stop();
    };
    Recorder second(1, "second");
    system.AddTaskProcessor(&p);
    system.AddTaskProcessor(&second);
    EXPECT_TRUE(system.IsDone()) << "no processor threads yet";
    system.RunSequentially();
    EXPECT_TRUE(system.IsDone());
    // Tasks 0 and 1 are done but task 2 is not, so post-processing cannot begin and the state
    // stays where it was.
    EXPECT_EQ(p.GetState(), NTaskProcessor::PROCESSING);
    EXPECT_TRUE(second.Calls().empty());
    EXPECT_GE(system.GetExecutionTime(), 0.0);
}

TEST(NMultiThreadSystem, ProcessorWithoutTasksRunsItsTwoSteps)
{
    Recorder empty(0);
    NMultiThreadSystem system;
    system.AddTaskProcessor(&empty);
    system.RunSequentially();
    // There is no task 0 here whose run could bring the pre-processing along, yet both steps must
    // come exactly once.
    EXPECT_EQ(empty.Calls(), (Calls{"pre", "post"}));
    EXPECT_TRUE(empty.IsDone());
    // Zero tasks count as complete; 0 of 0 must not end up as a division by zero.
    EXPECT_EQ(empty.GetProgress(), 100.0);
}

TEST(NMultiThreadSystem, ProcessorLeftWithoutTasksByItsPreProcessingStillFinishes)
{
    // A step that finds an empty input after its pre-processing: task 0 has
    // run, no task is left, and the post-processing must still come.
    Recorder sequential(1, "sequential");
    // The count drops from 1 to 0 while the processor is already handling task 0, which is why
    // task0 still appears in the list below.
    sequential.mPre = [&] { sequential.SetNumberOfTask(0); };
    NMultiThreadSystem system;
    system.AddTaskProcessor(&sequential);
    system.RunSequentially();
    EXPECT_EQ(sequential.Calls(), (Calls{"pre", "task0", "post"}));
    EXPECT_TRUE(sequential.IsDone());

    Recorder parallel(1, "parallel");
    parallel.mPre = [&] { parallel.SetNumberOfTask(0); };
    NMultiThreadSystem threads;
    threads.AddTaskProcessor(&parallel);
    // Returns while the processors may still be working, so results are read only after polling
    // IsDone.
    threads.RunParallel();
    ASSERT_TRUE(TaskWaitUntil([&] { return threads.IsDone(); }));
    EXPECT_EQ(parallel.Calls(), (Calls{"pre", "task0", "post"}));
}

TEST(NMultiThreadSystem, ParallelProcessorsWaitForEachOther)
{
    Recorder first(3, "first");
    Recorder second(2, "second");
    // second's task 0 needs the whole of first.
    second.mCan = [&](unsigned long t) { return t != 0 || first.IsDone(); };
    // The three tasks keep first busy for at least 60 ms, which gives second time to be refused
    // its task 0 and run task 1 ahead of it.
    first.mTask = [](unsigned long) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    Recorder empty(0, "empty");

    NMultiThreadSystem system;
    // second is added before the processor it waits for. In a sequential run this order could not
    // finish, since first would get its turn only after second.
    system.AddTaskProcessor(&second);
    system.AddTaskProcessor(&first);
    system.AddTaskProcessor(&empty);
    system.RunParallel();
    ASSERT_TRUE(TaskWaitUntil([&] { return system.IsDone(); }));
    EXPECT_TRUE(first.IsDone());
    EXPECT_TRUE(second.IsDone());
    EXPECT_TRUE(empty.IsDone());
    EXPECT_EQ(second.Calls(), (Calls{"pre", "task1", "task0", "post"}));
    // The system's progress is a sum of executed steps, not a percentage: 3 tasks plus pre and
    // post give 5 for first, 2 plus 2 give 4 for second, and empty has just its 2.
    EXPECT_EQ(system.GetProgress(), 5.0 + 4.0 + 2.0);
    ASSERT_EQ(system.GetProcessorThreads().size(), 3u);
    EXPECT_EQ(system.GetProcessorThreads()[0]->GetName(), "taskProcessor");
    // Threads are listed in the order in which their processors were added, so index 0 belongs to
    // second.
    EXPECT_EQ(system.GetProcessorThreads()[0]->GetTask(), &second);
}

TEST(NMultiThreadSystem, FailureOnAProcessorThreadIsStoredWithItsErrorFlag)
{
    Recorder failing(2);
    failing.mTask = [](unsigned long) { throw NWException(std::string("spindle stalled")); };
    NMultiThreadSystem system;
    system.AddTaskProcessor(&failing);
    system.RunParallel();
    auto& thread = *system.GetProcessorThreads()[0];
    // The wait is on HasError because a failed thread does not count as done; waiting for IsDone
    // would use up the whole time limit.
    ASSERT_TRUE(TaskWaitUntil([&] { return thread.HasError(); }));
    EXPECT_FALSE(thread.IsDone());
    EXPECT_FALSE(system.IsDone());
    NWException error;
    EXPECT_TRUE(thread.TakeError(error));
    EXPECT_EQ(error.GetText().Str(), "spindle stalled");
}

TEST(NMultiThreadSystem, StopEndsProcessorThreadsThatWaitForever)
{
    Recorder stuck(2);
    stuck.mCan = [](unsigned long t) { return t == 0; };
    {
        NMultiThreadSystem system;
        system.AddTaskProcessor(&stuck);
        system.RunParallel();
        // Waiting for task 0 makes sure the processor has reached its processing phase before the
        // stop; otherwise the state check at the end could find an earlier state.
        ASSERT_TRUE(TaskWaitUntil([&] { return stuck.IsTaskReady(0); }));
        system.Stop();
        ASSERT_TRUE(TaskWaitUntil([&] { return system.IsDone(); }));
    } // the system waits for its threads and deletes them
    // Read after the system is gone, so no thread can change the state any more. Task 1 was still
    // open, hence no post-processing.
    EXPECT_EQ(stuck.GetState(), NTaskProcessor::PROCESSING);
}
