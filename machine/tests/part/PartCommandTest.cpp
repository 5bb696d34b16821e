// The command template: its paths, its waits and its stops.
#include "PartTestSupport.h"

#include "machine/part/NCycleExceptions.h"
#include "machine/tests/MachineTestSupport.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/thread/NThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using NUtils::NWException;
using Clock = std::chrono::steady_clock;

namespace {

using MachineTestSupport::MsSince;

struct PathCase {
    const char* name;
    bool done;
    bool redo;
    bool override;
    bool preconditionFails;
    uint32_t timeoutMs;
    int executed;
    std::vector<std::string> error; // key chain of the failure, empty for none
};

class CommandPaths : public testing::TestWithParam<PathCase> {};

TEST_P(CommandPaths, RunAsTheTemplateSays)
{
    const PathCase& c = GetParam();
    TestCommand command;
    command.SetDone(c.done);
    command.AllowRedo(c.redo);
    command.SetOverride(c.override);
    command.preconditionFails = c.preconditionFails;
    command.timeoutMs = c.timeoutMs;

    std::vector<std::string> error;
    try {
        command.Do(true);
    } catch (const NWException& e) {
        error = KeyChain(e);
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(command.executed, c.executed);
    EXPECT_FALSE(command.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CommandPaths,
    testing::Values(
        PathCase{"NothingToDo", true, false, false, false, 0, 0, {}},
        PathCase{"RedoWhenDone", true, true, false, false, 0, 1, {}},
        PathCase{"OverrideSkipsPrecondition", true, false, true, true, 0, 1, {}},
        PathCase{"PreconditionFails", false, false, false, true, 0, 0, {"DO_ERROR", "NOT_ALLOWED"}},
        // A time-out of 0 never polls: the done test runs at once and fails.
        PathCase{"TimeoutWrapsTheDoneTest", false, false, false, false, 0, 1, {"DO_ERROR", "TIMEOUT_ERROR", "NOT_DONE"}},
        PathCase{"RedoWithAFailingPrecondition", true, true, false, true, 0, 0, {"DO_ERROR", "NOT_ALLOWED"}}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(PartCommand, ExecutingSetsRunningAndACompletionClearsIt)
{
    TestCommand command;
    command.timeoutMs = 60000;
    std::thread completer; // joined before the command goes
    command.onExecute = [&] {
        completer = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            command.SetDone(true);
        });
    };
    const auto start = Clock::now();
    command.Do(true);
    completer.join();
    // The wait ends with the done flag, long before the minute's time-out
    // (only a wait for it takes half that, not a loaded host).
    EXPECT_LT(MsSince(start), 30000);
    EXPECT_EQ(command.postExecuted, 1);
    EXPECT_FALSE(command.IsRunning());

    // Without waiting: running stays until an update finds the command done.
    command.SetDone(false);
    command.onExecute = nullptr;
    command.Do(false);
    EXPECT_TRUE(command.IsRunning());
    command.SetDone(true);
    EXPECT_FALSE(command.IsRunning());
    EXPECT_EQ(command.postExecuted, 1);
}

// The done flag ends the wait; the one check after it decides. A part found
// not done then fails the command at once, in the time-out text, however
// much of its time is left, and the run is over.
TEST(PartCommand, APartFoundNotDoneOnceTheWaitEndsFailsAtOnce)
{
    // The waiting thread's check finds the part not done, whatever the flag,
    // set on another thread, says.
    class NotDoneForTheWaiter : public TestCommand {
    public:
        void CheckIsDone() override
        {
            if (std::this_thread::get_id() == waiter && notDone) {
                ++doneChecks;
                throw NWException(TestKey("NOT_DONE"));
            }
            TestCommand::CheckIsDone();
        }
        std::atomic<bool> notDone{false};
        std::thread::id waiter = std::this_thread::get_id();
    };

    NotDoneForTheWaiter command;
    command.timeoutMs = 60000;
    std::thread completer; // joined before the command goes
    command.onExecute = [&] {
        const int checks = command.doneChecks;
        completer = std::thread([&, checks] {
            // Once the command waits (its first check of the wait has run).
            ArvexTest::WaitUntil([&] { return command.doneChecks > checks; });
            command.notDone = true;
            command.SetDone(true);
        });
    };
    const auto start = Clock::now();
    std::vector<std::string> error;
    try {
        command.Do(true);
    } catch (const NWException& e) {
        error = KeyChain(e);
    }
    completer.join();
    EXPECT_EQ(error, (std::vector<std::string>{"DO_ERROR", "TIMEOUT_ERROR", "NOT_DONE"}));
    EXPECT_LT(MsSince(start), 30000) << "waited on for the part instead of failing";
    EXPECT_EQ(command.postExecuted, 0);
    EXPECT_FALSE(command.IsRunning());
}

// What the door handling does when a door command starts or ends: from the
// running flag's announcement it clears or stops the machine, which takes
// every command's lock on the way. Here the observer has another thread
// update the command (which takes the command's lock) and waits for it.
TEST(PartCommand, TheRunningFlagIsAnnouncedWithoutTheCommandsLockHeld)
{
    class OtherThreadUpdates : public NUtils::NObserver {
    public:
        explicit OtherThreadUpdates(TestCommand& command) : mCommand(command) {}
        ~OtherThreadUpdates() override
        {
            // Joined only here: a thread held up by the lock gets it once
            // the announcement is over. A late update may announce again
            // and start one more, so the list is taken one at a time.
            for (;;) {
                std::thread other;
                {
                    std::lock_guard<std::mutex> lock(mOthersMutex);
                    if (mOthers.empty())
                        return;
                    other = std::move(mOthers.back());
                    mOthers.pop_back();
                }
                other.join();
            }
        }
        void UpdateObserver(NUtils::NObservable*, void*) override
        {
            ++announcements;
            auto updated = std::make_shared<std::atomic<bool>>(false);
            {
                std::lock_guard<std::mutex> lock(mOthersMutex);
                mOthers.emplace_back([this, updated] {
                    mCommand.Update();
                    *updated = true;
                });
            }
            // Held up means never: a lock held over the announcement keeps the
            // other thread out for good, a busy machine only for a while.
            const auto start = Clock::now();
            while (!*updated && MsSince(start) < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!*updated)
                ++heldUp;
        }
        std::atomic<int> announcements{0};
        std::atomic<int> heldUp{0};

    private:
        TestCommand& mCommand;
        std::mutex mOthersMutex;
        std::vector<std::thread> mOthers;
    };

    TestCommand command;
    OtherThreadUpdates observer(command);
    command.GetRunningParam().AddObserver(&observer);
    command.Do(false);  // running: announced
    EXPECT_TRUE(command.IsRunning());
    EXPECT_TRUE(command.GetRunningParam().GetValue());
    // An update that finds the command done: no longer running, announced
    // once the update is over.
    command.done = true;
    command.Update();
    EXPECT_FALSE(command.IsRunning());
    EXPECT_TRUE(command.GetDoneParam().GetValue());
    EXPECT_FALSE(command.GetRunningParam().GetValue());
    command.done = false;
    command.Update();
    command.Do(false);
    command.ClearStopRequest();  // no longer running: announced
    EXPECT_FALSE(command.IsRunning());
    command.GetRunningParam().RemoveObserver(&observer);
    EXPECT_GE(observer.announcements.load(), 4);
    EXPECT_EQ(observer.heldUp.load(), 0);
    EXPECT_FALSE(command.GetRunningParam().GetValue());
}

TEST(PartCommand, ARunningCommandRefusesASecondRun)
{
    TestCommand command;
    command.Do(false);
    ASSERT_TRUE(command.IsRunning());
    EXPECT_FALSE(command.CanDo());
    try {
        command.Do(true);
        FAIL() << "a running command ran again";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"DO_ERROR", "ERR_RUNNING"}));
    }
    EXPECT_FALSE(command.IsRunning());
    EXPECT_EQ(command.executed, 1);
}

TEST(PartCommand, ARunThatEndedUnnoticedDoesNotRefuseTheNext)
{
    TestCommand command;
    command.AllowRedo(true);
    command.Do(false);
    ASSERT_TRUE(command.IsRunning());
    // The part got there, but the change has not been told to the command yet.
    command.done = true;
    ASSERT_TRUE(command.IsRunning());
    EXPECT_NO_THROW(command.Do(false));
    EXPECT_EQ(command.executed, 2);

    // Without redo the ended run leaves nothing to do, and no refusal either.
    TestCommand once;
    once.Do(false);
    once.done = true;
    EXPECT_NO_THROW(once.Do(true));
    EXPECT_EQ(once.executed, 1);
    EXPECT_FALSE(once.IsRunning());
}

TEST(PartCommand, AStopWithoutCauseEndsTheWaitWithinOnePoll)
{
    TestCommand command;
    command.timeoutMs = 60000;
    std::thread stopper([&] {
        ArvexTest::WaitUntil([&] { return command.executed > 0; }, 10000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        command.Stop(nullptr);
    });
    const auto start = Clock::now();
    EXPECT_THROW(command.Do(true), NCycleStopException);
    stopper.join();
    // The stop ended the wait, not the minute's time-out.
    EXPECT_LT(MsSince(start), 30000);
    EXPECT_EQ(command.stopActions, 1);
    EXPECT_FALSE(command.IsRunning());

    // Stopped: every further run fails at once until the stop is cleared.
    EXPECT_THROW(command.Do(true), NCycleStopException);
    EXPECT_FALSE(command.CanDo());
    command.ClearStopRequest();
    command.SetDone(true);
    EXPECT_NO_THROW(command.Do(true));
}

TEST(PartCommand, AStopWithACauseWrapsTheMachineError)
{
    TestCommand command;
    command.timeoutMs = 10000;
    const NWException cause(TestKey("FAILED"));
    std::thread stopper([&] {
        // Once the action has started: a stop before it ends the start
        // instead, without the wait's error.
        ArvexTest::WaitUntil([&] { return command.executed > 0; }, 10000);
        command.Stop(&cause);
    });
    std::vector<std::string> chain;
    try {
        command.Do(true);
    } catch (const NCycleStopException&) {
        ADD_FAILURE() << "a stop with a cause reads as a plain stop";
    } catch (const NWException& e) {
        chain = KeyChain(e);
    }
    stopper.join();
    EXPECT_EQ(chain, (std::vector<std::string>{"DO_ERROR", "TIMEOUT_ERROR", "ERR_MACHINE_EXCEPTION", "FAILED"}));
}

TEST(PartCommand, AStartThatFailsBecauseOfAStopEndsAsTheStop)
{
    // The stop comes between the command's start and its action, which then
    // finds nothing it can start.
    TestCommand command;
    command.onExecute = [&] {
        command.Stop(nullptr);
        throw NWException(TestKey("NOT_READY"));
    };
    EXPECT_THROW(command.Do(true), NCycleStopException);
    EXPECT_FALSE(command.IsRunning());

    // A stop with a cause is the machine error, as while waiting.
    command.ClearStopRequest();
    const NWException cause(TestKey("FAILED"));
    command.onExecute = [&] {
        command.Stop(&cause);
        throw NWException(TestKey("NOT_READY"));
    };
    try {
        command.Do(true);
        ADD_FAILURE() << "the failed start was not reported";
    } catch (const NCycleStopException&) {
        ADD_FAILURE() << "a stop with a cause reads as a plain stop";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"DO_ERROR", "ERR_MACHINE_EXCEPTION", "FAILED"}));
    }

    // Without a stop the start's own failure is reported.
    command.ClearStopRequest();
    command.onExecute = [] { throw NWException(TestKey("NOT_READY")); };
    try {
        command.Do(true);
        ADD_FAILURE() << "the failed start was not reported";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"DO_ERROR", "NOT_READY"}));
    }
}

// The stop may also land before the start, where the precondition then
// fails (the part was stopped under it), or once the wait is over, where the
// end's own checks then fail: either way the caller sees the stop.
TEST(PartCommand, ACheckThatFailsBecauseOfAStopEndsAsTheStop)
{
    TestCommand before;
    before.onPrecondition = [&] {
        before.Stop(nullptr);
        before.preconditionFails = true;
    };
    EXPECT_THROW(before.Do(true), NCycleStopException);
    EXPECT_EQ(before.executed, 0);

    TestCommand after;
    after.onExecute = [&] { after.done = true; };
    after.onPostExecution = [&] {
        after.Stop(nullptr);
        throw NWException(TestKey("NOT_THERE"));
    };
    EXPECT_THROW(after.Do(true), NCycleStopException);
    EXPECT_FALSE(after.IsRunning());

    // Without a stop the check's own failure is reported.
    TestCommand failing;
    failing.onExecute = [&] { failing.done = true; };
    failing.onPostExecution = [] { throw NWException(TestKey("NOT_THERE")); };
    try {
        failing.Do(true);
        ADD_FAILURE() << "the failed check was not reported";
    } catch (const NCycleStopException&) {
        ADD_FAILURE() << "a failed check reads as a stop";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"DO_ERROR", "TIMEOUT_ERROR", "NOT_THERE"}));
    }
}

// A stop while the command is being readied, its checks passing all the
// same: the action (a move, on the machine) never starts, with or without
// the wait, and the command is not left running.
TEST(PartCommand, AStopWhileTheCommandIsReadiedKeepsItsActionFromStarting)
{
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "Do(true)" : "Do(false)");
        for (const bool inInit : {true, false}) {
            SCOPED_TRACE(inInit ? "stop during the initialisation" : "stop during the precondition");
            TestCommand command;
            (inInit ? command.onInit : command.onPrecondition) = [&] { command.Stop(nullptr); };
            EXPECT_THROW(command.Do(wait), NCycleStopException);
            EXPECT_EQ(command.executed, 0);
            EXPECT_FALSE(command.IsRunning());
            (inInit ? command.onInit : command.onPrecondition) = nullptr;
            command.ClearStopRequest();
            command.onExecute = [&] { command.done = true; };
            EXPECT_NO_THROW(command.Do(wait));
            EXPECT_EQ(command.executed, 1) << "the run after the reset";
        }
    }
}

TEST(PartCommand, AStopOnAnIdleCommandRunsNoStopAction)
{
    TestCommand command;
    command.Stop(nullptr);
    EXPECT_TRUE(command.IsStopRequested());
    EXPECT_EQ(command.stopActions, 0);
    command.ClearStopRequest();
    EXPECT_FALSE(command.IsStopRequested());
    EXPECT_TRUE(command.CanDo());
}

TEST(PartCommand, ASuppressedErrorIsRethrownUnwrapped)
{
    TestCommand command;
    command.timeoutMs = 60000;
    std::thread failer; // joined before the command goes
    command.onExecute = [&] {
        failer = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            command.done = true; // the checks after the wait pass
            command.SuppressError(NWException(TestKey("FAILED")));
        });
    };
    const auto start = Clock::now();
    try {
        command.Do(true);
        ADD_FAILURE() << "the suppressed error was lost";
    } catch (const NWException& e) {
        // Do wraps what the wait throws once, in its own do-error only.
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"DO_ERROR", "FAILED"}));
    }
    // The error ended the wait, not the minute's time-out.
    EXPECT_LT(MsSince(start), 30000);
    failer.join();
}

TEST(PartCommand, TheMachineInitRequestPassesUnwrapped)
{
    TestCommand command;
    command.onInit = [] { throw NMachineInitException(); };
    EXPECT_THROW(command.Do(true), NMachineInitException);
    EXPECT_EQ(command.executed, 0);
}

TEST(PartCommand, AFailureNamesThePartForTheDiagnostics)
{
    TestCommand command("FAILING PART");
    command.preconditionFails = true;
    EXPECT_THROW(command.Do(true), NWException);
    EXPECT_EQ(NPartCommandDiagHelper::GetInstance()->GetLastActivePart(), "FAILING PART");
}

class AtomicCountingObserver : public NUtils::NObserver {
public:
    void UpdateObserver(NUtils::NObservable*, void*) override { ++count; }
    std::atomic<int> count{0};
};

TEST(PartCommand, TheDiagnosticsHelperTellsOnlyChanges)
{
    NPartCommandDiagHelper* helper = NPartCommandDiagHelper::GetInstance();
    AtomicCountingObserver observer;
    helper->SetLastActive("PART ONE");
    helper->AddObserver(&observer);
    helper->SetLastActive("PART TWO");
    helper->SetLastActive("PART TWO");
    helper->RemoveObserver(&observer);
    EXPECT_EQ(observer.count, 1);
}

// Told of the running flag: on the thread that ended the command, slowly,
// noting whether the command's owner had destroyed it meanwhile.
class SlowRunningObserver : public NUtils::NObserver {
public:
    static inline thread_local bool tOnFinisher = false;
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        if (!tOnFinisher)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        toldOnFinisher = true;
        destroyedMeanwhile = destroyed.load();
    }
    std::atomic<bool> destroyed{false};
    std::atomic<bool> toldOnFinisher{false};
    std::atomic<bool> destroyedMeanwhile{false};
};

TEST(PartCommand, ACommandDestroyedAsSoonAsItsDoReturnsWaitsForTheUpdateThatEndedIt)
{
    // The update that ends the command wakes the Do, then still tells the
    // running flag's observers on its own thread: the owner may destroy the
    // command as soon as Do returns, and that must wait. The woken Do may
    // tell the flag itself when it wins the race for it; the case is run
    // again until the ending thread has told it.
    int told = 0;
    for (int attempt = 0; attempt < 20 && told < 3; ++attempt) {
        SlowRunningObserver slow; // outlives the command
        auto command = std::make_unique<TestCommand>();
        command->GetRunningParam().AddObserver(&slow);
        TestCommand* raw = command.get();
        std::thread finisher([raw] {
            SlowRunningObserver::tOnFinisher = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            raw->SetDone(true);
        });
        command->Do(true);
        command.reset();
        slow.destroyed = true;
        finisher.join();
        if (slow.toldOnFinisher) {
            ++told;
            EXPECT_FALSE(slow.destroyedMeanwhile) << "destroyed while another thread was still inside it";
        }
    }
    EXPECT_GT(told, 0) << "the ending thread never told the running flag";
}

TEST(PartCommand, WaitSleepsWholePollsAndEndsOnAStop)
{
    TestCommand command;
    auto start = Clock::now();
    command.Wait(250);
    const long long slept = MsSince(start);
    // Two whole polls at least; the upper bound is a hang guard (a wait of
    // 250 polls would take 25 s).
    EXPECT_GE(slept, 195);
    EXPECT_LT(slept, 20000);

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        command.Stop(nullptr);
    });
    start = Clock::now();
    EXPECT_THROW(command.Wait(60000), NCycleStopException);
    stopper.join();
    // The stop ended the minute's wait.
    EXPECT_LT(MsSince(start), 30000);
}

TEST(PartCommand, ThePowerLineGatesCanDoUnlessTheCheckIsOff)
{
    NUtils::NBoolParam line(false);
    TestCommand checked;
    TestCommand unchecked;
    unchecked.DisablePowerLineCheck();
    checked.ConnectPowerLine(&line);
    unchecked.ConnectPowerLine(&line);
    EXPECT_FALSE(checked.CanDo());
    EXPECT_TRUE(unchecked.CanDo());
    EXPECT_THROW(checked.CheckMainPowerLine(), NWException);
    line.SetValue(true, false, nullptr, true, true);
    EXPECT_TRUE(checked.CanDo());
    EXPECT_NO_THROW(checked.CheckMainPowerLine());
}

TEST(PartCommand, TheLogNameHasNoLineBreaks)
{
    TestCommand command("X AXIS");
    EXPECT_EQ(command.GetLogName(), "<Go now>");
    EXPECT_EQ(command.GetLogSrc(), "Y-Size");
}

TEST(PartCommand, ExecuteCommandAndCatchExceptionCollectsKeyedFailures)
{
    TestCommand command;
    command.onExecute = [] { throw NWException(TestKey("FAILED")); };
    NWException collector;
    command.ExecuteCommandAndCatchException(&collector);
    ASSERT_EQ(collector.GetNumberOfErrorStacked(), 1u);
    EXPECT_EQ(collector.GetStackedErrorID(0).GetID().GetKey(), "FAILED");
    EXPECT_FALSE(command.IsRunning());
}

} // namespace
