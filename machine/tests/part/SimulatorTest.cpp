// The simulator thread: scaled times, order, cancels and failures.
#include "PartTestSupport.h"

#include "machine/part/NSimulator.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

class FakeHost : public NSimulatorHost {
public:
    explicit FakeHost(bool simulation) : mSimulation(simulation) {}
    bool InSimulationMode() const override { return mSimulation; }
    void InitCommunication() override
    {
        ++inits;
        throw std::runtime_error("no drives here");
    }
    std::atomic<int> inits{0};

private:
    bool mSimulation;
};

// Records its run in a shared list; may block or throw.
class RecordingCommand : public NSimulatorCommand {
public:
    RecordingCommand(uint32_t ms, std::string id, std::vector<std::string>& log, std::mutex& lock)
        : NSimulatorCommand(ms, std::move(id)), mLog(log), mLock(lock)
    {
    }
    void Execute() override
    {
        if (gate)
            gate();
        std::lock_guard<std::mutex> guard(mLock);
        mLog.push_back(GetId());
        if (fails)
            throw std::runtime_error("simulated failure");
    }
    std::function<void()> gate;
    bool fails = false;

private:
    std::vector<std::string>& mLog;
    std::mutex& mLock;
};

// Holds the simulator's thread inside a command until opened.
class Gate {
public:
    // For a command's gate: tells that the thread is in, then waits.
    void Pass()
    {
        std::unique_lock<std::mutex> g(mLock);
        mEntered = true;
        mWake.notify_all();
        mWake.wait(g, [&] { return mOpen; });
    }
    // The thread comes in once the command is due: the bound is a hang guard.
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> g(mLock);
        return mWake.wait_for(g, std::chrono::seconds(10), [&] { return mEntered; });
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> g(mLock);
            mOpen = true;
        }
        mWake.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mWake;
    bool mEntered = false;
    bool mOpen = false;
};

TEST(SimulatorCommand, DurationsFollowTheScale)
{
    NSimulatorCommand_SET_VALUE a(static_cast<NUtils::NBoolParam*>(nullptr), true, 500, "");
    NSimulatorCommand_SET_VALUE b(static_cast<NUtils::NBoolParam*>(nullptr), true, 0, "");
    NSimulatorCommand_SET_VALUE c(static_cast<NUtils::NBoolParam*>(nullptr), true, 10000, "");
    EXPECT_EQ(a.GetDuration(), 60u);
    EXPECT_EQ(b.GetDuration(), 10u);
    EXPECT_EQ(c.GetDuration(), 1010u);
    a.DecreaseDurationTime(100.0);
    c.DecreaseDurationTime(100.0);
    EXPECT_EQ(a.GetDuration(), 0u);
    EXPECT_EQ(c.GetDuration(), 10u);
}

namespace {

// A monotonic clock that stands still, or goes on one millisecond at every
// read once stepping.
std::atomic<int64_t> gClockMs{0};
std::atomic<bool> gClockSteps{false};
std::chrono::steady_clock::time_point gClockBase;

std::chrono::steady_clock::time_point SteppedMonotonic()
{
    const int64_t ms = gClockSteps ? gClockMs.fetch_add(1) : gClockMs.load();
    return gClockBase + std::chrono::milliseconds(ms);
}

struct SteppedClock {
    SteppedClock()
    {
        gClockBase = std::chrono::steady_clock::now();
        gClockMs = 0;
        gClockSteps = false;
        NThread::SetClocks(nullptr, &SteppedMonotonic);
    }
    ~SteppedClock() { NThread::SetClocks(nullptr, nullptr); }
    // The next read gives this tick; every read after it one more.
    void StepFrom(uint64_t tick)
    {
        gClockMs += static_cast<int64_t>(tick) - static_cast<int64_t>(NThread::GetTickMs());
        gClockSteps = true;
    }
};

} // namespace

// Judged on the process's clock, which the test moves: the change comes
// when that clock says, however late the thread gets to look.
TEST(Simulator, ARealMachineWaitsTheScaledTime)
{
    SteppedClock clock;
    FakeHost host(false);
    NUtils::NBoolParam reached(false);
    NSimulator simulator(&host);
    EXPECT_FALSE(simulator.IsStarted());
    // 500 ms asked for: 60 ms on a real machine.
    auto* move = new NSimulatorCommand_SET_VALUE(&reached, true, 500, "MOVE");
    EXPECT_EQ(move->GetDuration(), 60u);
    simulator.Schedule(move);
    gClockMs += 60;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(reached.GetValue()) << "set before its 60 ms had passed on the clock";
    gClockMs += 1;
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return reached.GetValue(); }, 10000));
    // The thread tried to open the drives once and lived on.
    EXPECT_EQ(host.inits, 1);
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return simulator.GetPendingCount() == 0; }, 10000));
}

TEST(Simulator, ASimulatedMachineAnswersAtOnce)
{
    SteppedClock clock;
    FakeHost host(true);
    NUtils::NDoubleParam position(false);
    position.Init(0.0, -100.0, 100.0, "Position");
    NUtils::NStringParam state("OFF");
    NSimulator simulator(&host);
    simulator.Schedule(new NSimulatorCommand_SET_VALUE(&position, 42.5, 10000, "MOVE"));
    simulator.Schedule(new NSimulatorCommand_SET_VALUE(&state, std::string("ON"), 3000, ""));
    // 10 s of nominal time is 10 ms here (a real machine waits 1 s), and
    // comes after the shorter one: 11 ms on the process's clock, which the
    // test moves, set both.
    gClockMs += 11;
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return position.GetValue() == 42.5; }, 10000));
    EXPECT_EQ(state.GetValue(), "ON");
}

TEST(Simulator, DueCommandsRunInScheduleOrder)
{
    std::vector<std::string> log;
    std::mutex lock;
    NSimulator simulator(nullptr);
    for (const char* id : {"first", "second", "third"})
        simulator.Schedule(new RecordingCommand(0, id, log, lock));
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return simulator.GetPendingCount() == 0; }, 10000));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(Simulator, CommandsDueTogetherRunEarliestFirst)
{
    // A door that opens drops its safety switch long before the open sensor
    // comes on; when both are due by the time the thread looks (a late pass),
    // they still change in that order.
    std::vector<std::string> log;
    std::mutex lock;
    Gate gate;
    auto* blocker = new RecordingCommand(0, "blocker", log, lock);
    blocker->gate = [&] { gate.Pass(); };
    NSimulator simulator(nullptr);
    simulator.Schedule(blocker);
    ASSERT_TRUE(gate.WaitEntered());
    simulator.Schedule(new RecordingCommand(20, "open sensor", log, lock));
    simulator.Schedule(new RecordingCommand(5, "safety switch", log, lock));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    gate.Open();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return simulator.GetPendingCount() == 0; }, 10000));
    EXPECT_EQ(log, (std::vector<std::string>{"blocker", "safety switch", "open sensor"}));
}


// A move's last step and its target fall due on the same tick. The tick the
// thread looks at may pass while it goes through its list; both are still
// judged at one tick, and run in the order they were scheduled.
TEST(Simulator, CommandsOfOneDueTickRunInOrderWhileTheTickPasses)
{
    SteppedClock clock;
    std::vector<std::string> log;
    std::mutex lock;
    Gate gate;
    NSimulator simulator(nullptr);
    auto* blocker = new RecordingCommand(0, "blocker", log, lock);
    blocker->gate = [&] { gate.Pass(); };
    simulator.Schedule(blocker);
    gClockMs += 100; // the blocker is due: the thread stays in it
    ASSERT_TRUE(gate.WaitEntered());
    auto* last = new RecordingCommand(0, "last step", log, lock);
    auto* target = new RecordingCommand(0, "target", log, lock);
    const uint64_t due = last->GetDueTick();
    ASSERT_EQ(target->GetDueTick(), due);
    simulator.Schedule(last);
    simulator.Schedule(target);
    // The thread's next pass starts two ticks before they are due, and the
    // tick passes as it reads the clock.
    clock.StepFrom(due - 2);
    gate.Open();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return simulator.GetPendingCount() == 0; }, 10000));
    EXPECT_EQ(log, (std::vector<std::string>{"blocker", "last step", "target"}));
}

TEST(Simulator, CancelledCommandsNeverRunEvenWhenDue)
{
    std::vector<std::string> log;
    std::mutex lock;
    Gate gate;
    auto* blocker = new RecordingCommand(0, "blocker", log, lock);
    blocker->gate = [&] { gate.Pass(); };
    NSimulator simulator(nullptr);
    simulator.Schedule(blocker);
    ASSERT_TRUE(gate.WaitEntered());
    // Scheduled while the thread is busy, due, then cancelled before it looks.
    simulator.Schedule(new RecordingCommand(0, "CLAMP", log, lock));
    simulator.Schedule(new RecordingCommand(0, "other", log, lock));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    simulator.Cancel("CLAMP");
    simulator.Cancel("NO SUCH ID");
    gate.Open();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return simulator.GetPendingCount() == 0; }, 10000));
    EXPECT_EQ(log, (std::vector<std::string>{"blocker", "other"}));
}

TEST(Simulator, AFailingCommandDoesNotEndTheThread)
{
    std::vector<std::string> log;
    std::mutex lock;
    auto* failing = new RecordingCommand(0, "fails", log, lock);
    failing->fails = true;
    NSimulator simulator(nullptr);
    simulator.Schedule(failing);
    simulator.Schedule(new NSimulatorCommand_SET_VALUE(static_cast<NUtils::NIntParam*>(nullptr), 3, 0, "null"));
    simulator.Schedule(new RecordingCommand(0, "after", log, lock));
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return simulator.GetPendingCount() == 0; }, 10000));
    EXPECT_EQ(log, (std::vector<std::string>{"fails", "after"}));
    EXPECT_FALSE(simulator.HasError());
}

TEST(Simulator, AnOwnerThatGoesTakesItsPendingChangesAlong)
{
    auto flag = std::make_unique<NUtils::NBoolParam>(false);
    NUtils::NBoolParam other(false);
    NSimulator simulator(nullptr);
    simulator.Schedule(new NSimulatorCommand_SET_VALUE(flag.get(), true, 300, "A"));
    simulator.Schedule(new NSimulatorCommand_SET_VALUE(&other, true, 300, "B"));
    simulator.CancelTarget(flag.get());
    flag.reset();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return other.GetValue(); }, 10000));
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return simulator.GetPendingCount() == 0; }, 10000));
}

TEST(Simulator, StopWaitsForTheRunningCommandAndDropsTheRest)
{
    // The machine stops its simulator before the watchers of the parts'
    // values go: once Stop returns, no simulated change may reach them.
    std::vector<std::string> log;
    std::mutex lock;
    Gate gate;
    NUtils::NBoolParam pending(false);
    NUtils::NBoolParam late(false);
    NSimulator simulator(nullptr);
    auto* running = new RecordingCommand(0, "RUNNING", log, lock);
    running->gate = [&] { gate.Pass(); };
    simulator.Schedule(running);
    simulator.Schedule(new NSimulatorCommand_SET_VALUE(&pending, true, 300, "PENDING"));
    ASSERT_TRUE(gate.WaitEntered());
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        simulator.Stop();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stopped) << "Stop returned while a command was still running";
    gate.Open();
    stopper.join();
    simulator.Schedule(new NSimulatorCommand_SET_VALUE(&late, true, 0, "LATE"));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(pending.GetValue());
    EXPECT_FALSE(late.GetValue());
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(log, std::vector<std::string>{"RUNNING"});
}

// A command that completes when the simulator sets its part's flag.
class SimulatedMove : public TestCommand {
public:
    SimulatedMove(NSimulator& simulator, NUtils::NBoolParam& reached) : mSimulator(simulator), mReached(reached)
    {
        mReached.AddObserver(this);
    }
    ~SimulatedMove() override { mReached.RemoveObserver(this); }
    void ExecuteCommand() override
    {
        mReached.SetValue(false, false, nullptr, true, true);
        mSimulator.Schedule(new NSimulatorCommand_SET_VALUE(&mReached, true, 400, "MOVE"));
    }
    void CheckIsDone() override
    {
        if (!mReached.GetValue())
            throw NUtils::NWException(TestKey("NOT_DONE"));
    }

private:
    NSimulator& mSimulator;
    NUtils::NBoolParam& mReached;
};

TEST(Simulator, CompletesAWaitingCommand)
{
    FakeHost host(false);
    // The simulator's thread may still be telling the value's observers (the
    // move among them) when the move returns: it is stopped before they go,
    // as the machine does.
    NUtils::NBoolParam reached(false);
    NSimulator simulator(&host);
    SimulatedMove move(simulator, reached);
    move.timeoutMs = 60000;
    const auto start = Clock::now();
    move.Do(true);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // It waited the move's 50 ms, and was woken by it, not by the minute's
    // time-out (only a wait for that takes half of it).
    EXPECT_GE(took, 50);
    EXPECT_LT(took, 30000);
    EXPECT_FALSE(move.IsRunning());
    simulator.Stop();
}

} // namespace
