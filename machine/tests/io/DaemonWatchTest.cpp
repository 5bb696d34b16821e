// The daemon watch as its own thread runs it, and what counts as hearing the
// daemon: the verdicts and the views they set never wait on what they set
// off, and a reading is as old as the link's receipt says.
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/io/common/NSafetyInput.h"
#include "machine/io/door/NOperatorDoor_RevA.h"
#include "machine/io/safety/NSafety_RevA.h"
#include "machine/tests/io/WatchTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kBound = NIoDaemonWatch::STALE_AFTER_MS;

// Hang guard only: the verdicts below never hang on how long a wait takes.
constexpr auto kHangGuard = std::chrono::seconds(60);

bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Observer : NUtils::NObserver {
    std::function<void()> onChange;
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        if (onChange)
            onChange();
    }
};

// An observer that stands still until let go: a machine stop that takes its
// time. Let go before it goes, also when an assertion ends the test early.
class Latch {
public:
    ~Latch() { Open(); }
    void Block()
    {
        std::unique_lock<std::mutex> lock(mLock);
        mBlocked = true;
        mWake.notify_all();
        mWake.wait(lock, [this] { return mOpen; });
    }
    bool IsBlocked()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mBlocked;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mOpen = true;
        }
        mWake.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mWake;
    bool mBlocked = false;
    bool mOpen = false;
};

void Live(DataValue& value, const std::string& text)
{
    value.ReceiveFromRemote(text, DataReceipt{});
}

// The real watch thread meets an observer that takes its time: another
// input's reading still goes stale at its bound, its view set while the
// first input's stop runs.
TEST(DaemonWatch, ItsThreadJudgesOnWhileWhatAVerdictSetOffRuns)
{
    std::atomic<uint64_t> now{100000};
    NIoDaemonWatch watch;
    watch.SetClock([&] { return now.load(); });
    NUtils::NBoolParam eStop;
    NUtils::NBoolParam supply;
    NSafetyInput eStopInput("eStopPressed", &eStop, true);
    NSafetyInput supplyInput("24vOk", &supply, false);
    eStopInput.SetDaemonWatch(&watch);
    supplyInput.SetDaemonWatch(&watch);
    Live(*watch.GetGroup("kv4")->GetValue("currentState"), "RUNNING");

    Latch stop;
    Observer slow;
    slow.onChange = [&] {
        if (eStop.GetValue())
            stop.Block();
    };
    Live(eStopInput, "false");
    now = now + 500;
    Live(supplyInput, "true");
    watch.WaitTold();
    ASSERT_FALSE(eStop.GetValue());
    ASSERT_TRUE(supply.GetValue());
    eStop.AddObserver(&slow);

    // The e-stop's reading goes stale; its stop stands still.
    now = now + kBound - 500;
    ASSERT_TRUE(WaitFor([&] { return stop.IsBlocked(); })) << "the e-stop's view never went unsafe";
    EXPECT_TRUE(eStop.GetValue());
    // Meanwhile the supply's reading reaches the bound.
    now = now + 500;
    EXPECT_TRUE(WaitFor([&] { return !supply.GetValue(); }))
        << "the supply's view was not judged while the e-stop's stop ran";
    EXPECT_TRUE(supplyInput.IsStale());
    stop.Open();
    watch.WaitTold();
    eStop.RemoveObserver(&slow);
}

// Whoever hears that the daemon is gone finds every safety input unsafe
// already.
TEST(DaemonWatch, WhoeverSeesTheDaemonGoneSeesEveryInputUnsafe)
{
    NIoDaemonWatch watch;
    IoTest::WatchThreadAside aside{watch};
    NSafety_RevA safety{nullptr};
    NOperatorDoor_RevA door{&safety.m24vOk, nullptr};
    const std::vector<std::pair<NUtils::NBoolParam*, bool>> inputs{{&safety.mEStop, true},
                                                                   {&safety.mDoorSwitch, true},
                                                                   {&safety.m24vOk, false},
                                                                   {&door.mSensorClose, false},
                                                                   {&door.mSensorOpen, true}};
    // Told before the parts hear of it.
    std::vector<std::string> seen;
    Observer goneObserver;
    goneObserver.onChange = [&] {
        if (!watch.IsGone())
            return;
        for (const auto& [param, unsafe] : inputs)
            if (param->GetValue() != unsafe)
                seen.push_back("an input shown safe while the daemon is gone");
    };
    watch.GetGoneFlag().AddObserver(&goneObserver);
    safety.SetDaemonWatch(&watch);
    door.SetDaemonWatch(&watch);
    DataValue& runner = *watch.GetGroup("kv4")->GetValue("currentState");
    for (int round = 0; round < 20; ++round) {
        Live(runner, "RUNNING");
        Live(*safety.GetValue("eStopPressed"), "false");
        Live(*safety.GetValue("operatorDoorOpen"), "false");
        Live(*safety.GetValue("24vOk"), "true");
        Live(*door.GetValue("doorClosedSensor"), "true");
        Live(*door.GetValue("doorOpenSensor"), "false");
        ASSERT_FALSE(watch.IsGone());
        ASSERT_FALSE(safety.mEStop.GetValue());
        Live(runner, NIoDaemonWatch::GONE_STATE);
        ASSERT_TRUE(watch.IsGone());
        for (const auto& [param, unsafe] : inputs)
            ASSERT_EQ(param->GetValue(), unsafe);
        // What the verdict set off has run before the next round.
        watch.WaitTold();
    }
    watch.GetGoneFlag().RemoveObserver(&goneObserver);
    EXPECT_TRUE(seen.empty()) << seen.size() << " times: " << (seen.empty() ? "" : seen.front());
}

// A reading's age counts from when the link received it: one that waited
// in this process past the bound is never shown, one that waited less goes
// stale when its receipt says.
TEST(DaemonWatch, AReadingIsAsOldAsTheLinksReceiptSays)
{
    std::atomic<uint64_t> now{100000};
    NIoDaemonWatch watch;
    IoTest::WatchThreadAside aside{watch};
    watch.SetClock([&] { return now.load(); });
    NUtils::NBoolParam eStop;
    NSafetyInput input("eStopPressed", &eStop, true);
    input.SetDaemonWatch(&watch);
    Live(*watch.GetGroup("kv4")->GetValue("currentState"), "RUNNING");

    const struct {
        int waitedMs;
        bool shown;
    } cases[] = {{0, true}, {1500, true}, {int(kBound) + 500, false}, {int(kBound), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("waited " + std::to_string(c.waitedMs) + " ms");
        now = now + 10 * kBound;
        watch.CheckReadings();
        DataReceipt receipt;
        receipt.mArrived = std::chrono::steady_clock::now() - std::chrono::milliseconds(c.waitedMs);
        input.ReceiveFromRemote("false", receipt);
        EXPECT_EQ(!eStop.GetValue(), c.shown);
        EXPECT_EQ(input.IsStale(), !c.shown);
        if (c.shown) {
            // Its bound is counted from the receipt (the wait measured on the
            // steady clock may come out a few ms longer, never shorter).
            const uint64_t waited = static_cast<uint64_t>(c.waitedMs);
            ASSERT_TRUE(input.StaleAtMs().has_value());
            EXPECT_LE(*input.StaleAtMs(), now + kBound - waited);
            EXPECT_GT(*input.StaleAtMs(), now + kBound - waited - 1000);
        }
    }
}

// A copy the broker kept is no sign of life: the daemon counts as heard from
// its first live message only (its runner's state or a reading), and again
// only from a live message after the link connected anew or after its will.
TEST(DaemonWatch, OnlyALiveMessageTellsTheDaemonRuns)
{
    NIoDaemonWatch watch;
    IoTest::WatchThreadAside aside{watch};
    NUtils::NBoolParam eStop;
    NSafetyInput input("eStopPressed", &eStop, true);
    input.SetDaemonWatch(&watch);
    DataValue& runner = *watch.GetGroup("kv4")->GetValue("currentState");
    DataReceipt kept;
    kept.mRetained = true;
    auto unheardKey = [&] {
        const std::optional<NUtils::NWException> why = watch.DescribeUnheard();
        return why ? why->ToString() : std::string("heard");
    };

    EXPECT_TRUE(watch.IsGone()) << "heard before anything came";
    runner.ReceiveFromRemote("RUNNING", kept);
    input.ReceiveFromRemote("false", kept);
    EXPECT_TRUE(watch.IsGone()) << "a kept runner state or reading taken for the daemon";
    EXPECT_TRUE(eStop.GetValue());
    EXPECT_NE(unheardKey().find("Nothing has come from the I/O daemon"), std::string::npos) << unheardKey();

    const struct {
        const char* what;
        std::function<void()> live;
    } ways[] = {
        {"its runner's state", [&] { Live(runner, "RUNNING"); }},
        {"a reading", [&] { Live(input, "false"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        way.live();
        EXPECT_FALSE(watch.IsGone());
        EXPECT_EQ(unheardKey(), "heard");
        Live(input, "false");
        EXPECT_FALSE(eStop.GetValue());

        // A new connection: the broker's copies again, then the daemon.
        watch.SetLinkUp(false);
        watch.SetLinkUp(true);
        runner.ReceiveFromRemote("RUNNING", kept);
        EXPECT_TRUE(watch.IsGone()) << "a copy kept from before the connection taken for the daemon";
        EXPECT_TRUE(eStop.GetValue());
        way.live();
        EXPECT_FALSE(watch.IsGone());

        // Its will, then a restart.
        Live(runner, NIoDaemonWatch::GONE_STATE);
        EXPECT_TRUE(watch.IsGone());
        runner.ReceiveFromRemote("RUNNING", kept);
        EXPECT_TRUE(watch.IsGone());
        Live(runner, "RUNNING");
        EXPECT_FALSE(watch.IsGone());
        // Heard again from here.
        watch.SetLinkUp(false);
        watch.SetLinkUp(true);
    }
    watch.WaitTold();
}

// After a restart the state a part shows is the dead daemon's: asking for
// it is answered only by what the daemon reports from then on, also when
// that is the same state (its runner's state comes ahead of its parts').
TEST(DaemonWatch, AStateLeftByADaemonThatWentAnswersNothing)
{
    NIoDaemonWatch watch;
    IoTest::WatchThreadAside aside{watch};
    NSafety_RevA safety{nullptr};
    safety.SetDaemonWatch(&watch);
    DataValue& runner = *watch.GetGroup("kv4")->GetValue("currentState");
    DataValue& state = *safety.GetValue("_currentState");
    Live(runner, "RUNNING");
    Live(state, "LOGIC_ONLY");
    safety.GetLink().Request("LOGIC_ONLY");
    EXPECT_TRUE(safety.GetLink().IsAnswered()) << "a request of where the daemon stands";

    Live(runner, NIoDaemonWatch::GONE_STATE);
    Live(runner, "RUNNING");
    EXPECT_FALSE(watch.IsGone());
    safety.GetLink().Request("LOGIC_ONLY");
    EXPECT_FALSE(safety.GetLink().IsAnswered()) << "the dead daemon's state taken for an answer";
    Live(state, "LOGIC_ONLY");
    EXPECT_TRUE(safety.GetLink().IsAnswered());
    watch.WaitTold();
}

} // namespace
