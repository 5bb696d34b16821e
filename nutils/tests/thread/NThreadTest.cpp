/*
 * Tests two thread bases: NThread, which runs its body once after Resume, and NThreadNew, which
 * can be resumed again and is asked to stop through a flag. FnThread and FnThreadNew put a lambda
 * into Execute, and their destructors end the thread before that lambda goes away. The tests
 * follow a thread from construction through Resume and WaitFor to its stored error, and also cover
 * priorities, the thread list and the tick clock. The real-time switch and the clocks are static
 * settings shared by the tests, so guard objects set them and put them back at the end of the
 * scope.
 */
#include "nutils/thread/NThread.h"
#include "nutils/thread/NSystemTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace NUtils;

namespace {
class FnThread : public NThread {
public:
    FnThread(const char* name, int priority, std::function<void()> body)
        : NThread(this, priority, name), mBody(std::move(body))
    {
    }
    // The wait has to be in this destructor and not only in a base: after it, mBody is destroyed
    // and a virtual call no longer reaches this Execute, while the thread could still be using
    // both.
    ~FnThread() override { WaitForEnd(); }
    void Execute() override
    {
        // Counted before the body, so a run is seen even if the body throws. It also means that
        // mRuns == 1 shows a start, not an end.
        ++mRuns;
        mBody();
    }
    // Atomic because tests poll it while the worker is running.
    std::atomic<int> mRuns{0};

private:
    std::function<void()> mBody;
};

class FnThreadNew : public NThreadNew {
public:
    FnThreadNew(const std::string& name, std::function<void(FnThreadNew&)> body)
        : NThreadNew(name), mBody(std::move(body))
    {
    }
    // Stop must come before Join: a body that loops until StopRequested would otherwise never
    // return and Join would wait for ever. Both happen here while mBody still exists.
    ~FnThreadNew() override
    {
        Stop();
        Join();
    }
    void Execute() override
    {
        ++mRuns;
        mBody(*this);
    }
    // Opens the base's stop flag to the lambdas, which get the thread object as their argument.
    bool StopRequested() const { return mStop.load(); }
    std::atomic<int> mRuns{0};

private:
    std::function<void(FnThreadNew&)> mBody;
};

// Keeps real-time priorities allowed (or not) for one test and restores the switch.
class RealTimeSwitch {
public:
    // The initialiser saves the old setting before the body of the constructor changes it.
    explicit RealTimeSwitch(bool allowed) : mBefore(NThread::IsRealTimeAllowed())
    {
        NThread::SetRealTimeAllowed(allowed);
    }
    ~RealTimeSwitch() { NThread::SetRealTimeAllowed(mBefore); }

private:
    bool mBefore;
};

// Tries a real switch to SCHED_RR, at its lowest priority, on a short-lived thread, so the
// caller's own scheduling is not touched. The join comes before ok is read.
bool CanUseRealTime()
{
    bool ok = false;
    std::thread probe([&] {
        sched_param p{};
        p.sched_priority = 1;
        ok = pthread_setschedparam(pthread_self(), SCHED_RR, &p) == 0;
    });
    probe.join();
    return ok;
}

// Drops CAP_SYS_NICE from the calling thread only (capabilities are per thread).
bool DropNiceCapability()
{
    // A pid of 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface has 64-bit capability sets, split over two elements of 32 bits,
    // so a single element would be too small for the kernel's writes.
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_SYS_NICE is 23, so this clears bit 23 of element 0. It goes from the permitted set too,
    // because a capability left there could be made effective again.
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

struct Policy {
    // -1 stands for "not read". SCHED_OTHER is 0 on Linux, so a zero default would pass the checks
    // for normal scheduling even if the body never ran.
    int policy = -1;
    int priority = -1;
};

// Reads the scheduling of the calling thread, so it has to be called from inside a worker's body
// to tell anything about that worker.
Policy OwnPolicy()
{
    Policy p;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &p.policy, &param);
    p.priority = param.sched_priority;
    return p;
}
} // namespace

TEST(NThread, NamesAreCutTo64CharactersAndListed)
{
    std::string longName(70, 'n');
    // The letters run through the alphabet by index, so a name cut at the wrong end would not
    // match the first 64 characters.
    for (int i = 0; i < 70; ++i)
        longName[i] = static_cast<char>('a' + i % 26);
    FnThread thread(longName.c_str(), NThread::NORMAL, [] {});
    EXPECT_EQ(thread.GetName(), longName.substr(0, 64));
    EXPECT_TRUE(thread.IsSuspended());
    auto list = NThread::GetThreadList();
    // Construction alone puts a thread on the list; this one was never resumed.
    EXPECT_NE(std::find(list.begin(), list.end(), &thread), list.end());

    FnThreadNew fresh(longName, [](FnThreadNew&) {});
    // NThreadNew keeps all 70 characters, unlike NThread.
    EXPECT_EQ(fresh.GetName(), longName);
    EXPECT_FALSE(fresh.IsRunning());
}

TEST(NThread, RunsOnceAfterResumeAndReportsItsEnd)
{
    std::atomic<bool> release{false};
    std::string nameInside;
    FnThread thread("worker", NThread::NORMAL, [&] {
        nameInside = NThread::GetCurrentThreadName();
        while (!release)
            NThread::Sleep(1);
    });
    EXPECT_EQ(thread.mRuns, 0);
    thread.Resume();
    EXPECT_FALSE(thread.IsSuspended());
    EXPECT_TRUE(thread.IsRunning());
    // Asking must not change the answer, so a second call gives the same result.
    EXPECT_TRUE(thread.IsRunning());
    release = true;
    thread.WaitFor(0);
    // The end signal was taken by WaitFor; IsRunning then no longer finds it.
    EXPECT_EQ(thread.mRuns, 1);
    EXPECT_EQ(nameInside, "worker");
    // The test's own thread is not an NThread and therefore has no name to report.
    EXPECT_EQ(NThread::GetCurrentThreadName(), "<Unknown>");
    EXPECT_FALSE(thread.HasError());

    FnThread ended("ended", NThread::NORMAL, [] {});
    ended.Resume();
    while (ended.mRuns == 0)
        NThread::Sleep(1);
    // mRuns rises before the body returns, so the thread gets a little longer to signal its end.
    NThread::Sleep(50);
    EXPECT_FALSE(ended.IsRunning());
    EXPECT_FALSE(ended.IsRunning()) << "the end signal stays for WaitFor";
    ended.WaitFor(0);
}

TEST(NThread, NeverResumedThreadIsDestroyedWithoutRunning)
{
    std::atomic<int> runs{0};
    {
        FnThread idle("idle", NThread::HIGHEST, [&] { ++runs; });
        // IsRunning means "has not ended yet", so it is true even for a thread that never started.
        EXPECT_TRUE(idle.IsRunning());
    }
    EXPECT_EQ(runs, 0);

    // Terminated before its start: it ends without running, also when resumed afterwards.
    {
        FnThread stopped("stopped", NThread::NORMAL, [&] { ++runs; });
        stopped.Terminate();
        stopped.WaitFor(0);
        stopped.Resume();
    }
    EXPECT_EQ(runs, 0);
}

TEST(NThread, ExceptionsAreStoredWithTheErrorFlag)
{
    struct Case {
        std::function<void()> body;
        std::string printed;
        std::string exceptionText;
    } cases[] = {
        {[] { throw std::runtime_error("boom"); }, "Thread T caught std exception: boom\n", "System error: boom"},
        {[] { throw 42; }, "Thread T caught unknown exception!\n", "Unknown exception in thread T."},
        {[] { throw NWException(std::string("keyed failure")); }, "", "keyed failure"},
    };
    for (auto& c : cases) {
        // The message is printed during the run, so the capture has to begin before Resume and be
        // read after WaitFor.
        testing::internal::CaptureStdout();
        FnThread thread("T", NThread::NORMAL, c.body);
        struct Watch : NObserver {
            int calls = 0;
            void UpdateObserver(NObservable*, void*) override { ++calls; }
        } watch;
        thread.GetErrorParam().AddObserver(&watch);
        thread.Resume();
        thread.WaitFor(0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_TRUE(thread.HasError());
        EXPECT_TRUE(thread.GetErrorParam().GetValue());
        // One failure raises the flag once. The check stands before TakeError, which changes the
        // flag again.
        EXPECT_EQ(watch.calls, 1);
        EXPECT_EQ(thread.GetException().GetText().Str(), c.exceptionText);

        // The cycle takes the error: the flag goes back to false, the exception is handed over once.
        NWException taken;
        EXPECT_TRUE(thread.TakeError(taken));
        EXPECT_EQ(taken.GetText().Str(), c.exceptionText);
        EXPECT_FALSE(thread.GetErrorParam().GetValue());
        EXPECT_FALSE(thread.TakeError(taken));
        // watch is declared after thread and so destroyed before it; without this call the flag
        // would be left with a pointer to a dead observer.
        thread.GetErrorParam().RemoveObserver(&watch);
    }
}

TEST(NThread, StoredErrorsAreRethrownOnTheCallingThread)
{
    NThread::RethrowStoredError(); // nothing stored: nothing thrown
    FnThread failing("planner", NThread::NORMAL, [] { throw NWException(std::string("no path")); });
    FnThread fine("fine", NThread::NORMAL, [] {});
    failing.Resume();
    fine.Resume();
    // Both threads are waited for first, so the error is already stored when RethrowStoredError
    // looks for it. That call names no thread and has to find the failed one itself.
    failing.WaitFor(0);
    fine.WaitFor(0);
    try {
        NThread::RethrowStoredError();
        FAIL() << "the stored error was not thrown";
    } catch (const NWException& e) {
        EXPECT_EQ(e.GetText().Str(), "no path");
    }
    // Rethrowing takes the error from its thread as TakeError does: the flag is cleared along with
    // it.
    EXPECT_FALSE(failing.HasError());
    EXPECT_FALSE(failing.GetErrorParam().GetValue());
    NThread::RethrowStoredError(); // taken once only
}

TEST(NThread, EnvironmentSwitchIsReadAtStartUp)
{
    struct Case {
        const char* value;
        bool allowed;
    } cases[] = {{nullptr, true}, {"", true}, {"0", true}, {"1", false}, {"yes", false}, {"00", false}};
    // "00" forbids real-time priorities although "0" allows them, so the value is compared as text
    // and not read as a number.
    for (auto& c : cases)
        EXPECT_EQ(NThread::RealTimeAllowedBy(c.value), c.allowed) << (c.value ? c.value : "(unset)");
    // Holds only while no earlier test has left the switch changed, which is why tests that set it
    // must restore it.
    EXPECT_EQ(NThread::IsRealTimeAllowed(), NThread::RealTimeAllowedBy(std::getenv("ARVEX_NO_RT")));
}

TEST(NThread, EnvironmentSwitchKeepsNormalPriority)
{
    RealTimeSwitch off(false);
    Policy seen;
    FnThread thread("rt-off", NThread::HIGHEST, [&] { seen = OwnPolicy(); });
    thread.Resume();
    thread.WaitFor(0);
    // The thread was made with HIGHEST, but GetPriority reports what was applied, not what was
    // asked for.
    EXPECT_EQ(thread.GetPriority(), NThread::NORMAL);
    EXPECT_EQ(seen.policy, SCHED_OTHER);
}

TEST(NThread, PrioritiesAppliedWhenPermitted)
{
    if (!CanUseRealTime())
        GTEST_SKIP() << "real-time scheduling not permitted here";
    RealTimeSwitch on(true);
    struct Case {
        int level;
        int expected;
    } cases[] = {{NThread::LOWEST, 1}, {NThread::LOW, 25}, {NThread::HIGH, 75}, {NThread::HIGHEST, 99}, {9, 50}};
    // The levels spread over the SCHED_RR range from 1 to 99. The unlisted level 9 runs at the
    // middle value 50, and GetPriority still returns 9 for it.
    for (auto& c : cases) {
        Policy seen;
        FnThread thread("rt", c.level, [&] { seen = OwnPolicy(); });
        thread.Resume();
        thread.WaitFor(0);
        EXPECT_EQ(seen.policy, SCHED_RR) << c.level;
        EXPECT_EQ(seen.priority, c.expected) << c.level;
        EXPECT_EQ(thread.GetPriority(), c.level);
    }
    Policy normal;
    // NORMAL is not a point on the real-time scale: such a thread stays under SCHED_OTHER.
    FnThread plain("plain", NThread::NORMAL, [&] { normal = OwnPolicy(); });
    plain.Resume();
    plain.WaitFor(0);
    EXPECT_EQ(normal.policy, SCHED_OTHER);
}

TEST(NThread, RefusedPriorityFallsBackToNormalSilently)
{
    RealTimeSwitch on(true);
    // Without the privilege (dropped on a helper thread, which resumes the worker).
    NThread::PRIORITY stored = NThread::HIGHEST;
    Policy seen;
    bool dropped = false;
    std::thread helper([&] {
        // Must happen before the worker is made, because a new thread inherits the capabilities of
        // the thread that creates it. Doing it on the helper leaves the test's main thread with
        // its privilege for later tests.
        dropped = DropNiceCapability();
        FnThread thread("no-privilege", NThread::HIGHEST, [&] { seen = OwnPolicy(); });
        thread.Resume();
        thread.WaitFor(0);
        stored = thread.GetPriority();
        FnThread odd("odd", 9, [] {});
        odd.SetPriority(static_cast<NThread::PRIORITY>(9));
        // Here the fallback shows without a run: odd is never resumed, and SetPriority alone
        // settles it at NORMAL.
        EXPECT_EQ(odd.GetPriority(), NThread::NORMAL);
    });
    helper.join();
    // A failed drop matters only if real-time scheduling was permitted in the first place;
    // otherwise the request was refused anyway and the checks below still hold.
    if (!dropped && CanUseRealTime())
        GTEST_SKIP() << "cannot drop the scheduling privilege here";
    EXPECT_EQ(stored, NThread::NORMAL);
    EXPECT_EQ(seen.policy, SCHED_OTHER);
}

TEST(NThread, ThreadListIsSafeUnderConcurrentCreation)
{
    std::vector<std::thread> makers;
    std::atomic<int> ran{0};
    for (int m = 0; m < 8; ++m) {
        makers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                FnThread t("churn", NThread::NORMAL, [&] {
                    ++ran;
                    (void)NThread::GetCurrentThreadName();
                    (void)NThread::GetThreadList();
                });
                // Threads with an odd i are destroyed without being resumed, so both ways of
                // leaving the list run against each other.
                if (i % 2 == 0) {
                    t.Resume();
                    t.WaitFor(0);
                }
            }
        });
    }
    for (auto& m : makers)
        m.join();
    // 8 makers create 20 threads each and resume those with an even i: 8 * 10 = 80 runs.
    EXPECT_EQ(ran, 80);
    // A destroyed thread must have left the list, or the list would hold pointers to dead objects.
    for (NThread* t : NThread::GetThreadList())
        EXPECT_NE(t->GetName(), "churn");
}

TEST(NThread, TickClock)
{
    uint64_t start = NThread::GetTickMs();
    NThread::Sleep(20);
    uint64_t later = NThread::GetTickMs();
    EXPECT_GE(later - start, 19u);
    EXPECT_TRUE(NThread::IntervalExpired(static_cast<unsigned long>(start), 5));
    EXPECT_FALSE(NThread::IntervalExpired(static_cast<unsigned long>(later), 100000));
    EXPECT_EQ(NThreadNew::GetTickMs() / 1000, NThread::GetTickMs() / 1000);
    testing::internal::CaptureStdout();
    NThread::ResetStartTick(); // far less than a day since start: nothing happens
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(NThreadNew::GetCurrentThreadId(), 0u);
    // The id is the pthread_self value, not the kernel's thread number.
    EXPECT_EQ(NThread::GetCurrentThreadId(), static_cast<uint64_t>(pthread_self()));
}

namespace {

// Stand-in clocks: the real ones moved by offsets the test sets.
std::atomic<int64_t> gWallOffsetMs{0};
// Both offsets are at namespace scope because the clock functions take no arguments, and atomic
// because any thread that asks for the time may read them.
std::atomic<int64_t> gMonotonicOffsetMs{0};

std::chrono::system_clock::time_point SteppedWall()
{
    return std::chrono::system_clock::now() + std::chrono::milliseconds(gWallOffsetMs.load());
}

std::chrono::steady_clock::time_point SteppedMonotonic()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(gMonotonicOffsetMs.load());
}

struct SteppedClocks {
    SteppedClocks() { NThread::SetClocks(&SteppedWall, &SteppedMonotonic); }
    ~SteppedClocks()
    {
        // The stepped clocks are taken out before the offsets are cleared, so nobody sees them
        // jump back to zero offset.
        NThread::SetClocks(nullptr, nullptr);
        gWallOffsetMs = 0;
        gMonotonicOffsetMs = 0;
    }
};

} // namespace

TEST(NThread, TicksFollowTheMonotonicClockWhenTheWallClockSteps)
{
    SteppedClocks clocks;
    const uint64_t before = NThread::GetTickMs();
    const unsigned long waitStart = static_cast<unsigned long>(before);
    const int64_t wallBefore = NSystemTime::GetStartTime();

    // The system sets its clock back an hour, then forward a day: the
    // calendar follows, the ticks and a wait in progress do not.
    for (int64_t step : {-3600 * 1000LL, 24 * 3600 * 1000LL}) {
        // The offset is set, not added: the wall clock stands 1 hour behind real time, then 24
        // hours ahead of it, a jump of 25 hours between the two rounds.
        gWallOffsetMs = step;
        const uint64_t ticks = NThread::GetTickMs();
        EXPECT_GE(ticks, before) << "wall step " << step;
        // 60 s leaves room for a slow machine, yet is far below the smaller step of 3600 s, so
        // ticks that followed the wall clock would be noticed.
        EXPECT_LT(ticks - before, 60000u) << "wall step " << step;
        EXPECT_FALSE(NThread::IntervalExpired(waitStart, 60000)) << "wall step " << step;
        const int64_t wallShift = static_cast<int64_t>(NSystemTime::GetStartTime()) - wallBefore;
        EXPECT_NEAR(static_cast<double>(wallShift), static_cast<double>(step), 60000.0);
    }

    // Time itself passes: 61 s later the wait has run out.
    gMonotonicOffsetMs = 61000;
    EXPECT_GE(NThread::GetTickMs(), before + 61000);
    EXPECT_TRUE(NThread::IntervalExpired(waitStart, 60000));
    EXPECT_GE(NThreadNew::GetTickMs(), before + 61000);

    // A day later the daily report comes once, and the ticks go on counting.
    gMonotonicOffsetMs = 25LL * 3600 * 1000;
    const uint64_t dayLater = NThread::GetTickMs();
    testing::internal::CaptureStdout();
    // The first call finds 25 hours since its starting point, prints and moves that point; the
    // second finds almost no time passed and stays silent.
    NThread::ResetStartTick();
    NThread::ResetStartTick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reset NThread time point \n");
    EXPECT_GE(NThread::GetTickMs(), dayLater);
}

TEST(NThreadNew, RestartsAfterExecuteReturnedAndStopsOnRequest)
{
    std::string nameInside;
    std::atomic<int> named{0};
    FnThreadNew once("once", [&](FnThreadNew&) {
        // The name is written before the counter rises, so the write is complete once the test has
        // seen the counter reach 2. Later runs leave the string alone.
        if (named.load() == 0)
            nameInside = NThread::GetCurrentThreadName();
        ++named;
    });
    once.Resume();
    once.Resume(); // joins the first run, starts a second
    while (named.load() < 2)
        NThread::Sleep(1);
    EXPECT_TRUE(once.IsRunning()) << "the worker object stays after Execute returned";
    // The object does have a name, but the lookup in NThread does not know threads of the
    // NThreadNew kind.
    EXPECT_EQ(nameInside, "<Unknown>");

    FnThreadNew loop("loop", [](FnThreadNew& self) {
        while (!self.StopRequested())
            NThreadNew::Sleep(1);
    });
    loop.Resume();
    loop.Stop();
    loop.Resume(); // the stop flag stays set: the second run ends at once as well
    // True whether or not the second run has already returned, as with the thread above.
    EXPECT_TRUE(loop.IsRunning());

    // A failure that escapes Execute is recorded, not fatal.
    FnThreadNew failing("failing", [](FnThreadNew&) { throw std::runtime_error("late"); });
    failing.Resume();
    // The exception text is read only after the flag is up, since before that there may be nothing
    // stored.
    while (!failing.HasError())
        NThread::Sleep(1);
    EXPECT_EQ(failing.GetException().GetText().Str(), "System error: late");
}
