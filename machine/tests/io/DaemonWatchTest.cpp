// The daemon watch as its own thread runs it, and what counts as hearing the
// daemon: the verdicts and the views they set never wait on what they set
// off, and a reading is as old as the link's receipt says.
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/io/common/NIoPartLink.h"
#include "machine/io/common/NSafetyInput.h"
#include "machine/io/door/NOperatorDoor_RevA.h"
#include "machine/io/safety/NSafety_RevA.h"
#include "machine/tests/io/WatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kBound = NIoDaemonWatch::STALE_AFTER_MS;

// Hang guard only: the verdicts below never hang on how long a wait takes.
constexpr auto kHangGuard = std::chrono::seconds(60);

bool WaitFor(const std::function<bool()>& condition, int boundMs = 0)
{
    const auto deadline = std::chrono::steady_clock::now() +
                          (boundMs > 0 ? std::chrono::milliseconds(boundMs)
                                       : std::chrono::duration_cast<std::chrono::milliseconds>(kHangGuard));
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
    // Each round starts with nothing left to tell.
    watch.WaitTold();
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
        EXPECT_EQ(input.IsStale(), !c.shown);
        // Once the stale view before it is told.
        watch.WaitTold();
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
        // Once the unsafe views of the verdict before are told.
        watch.WaitTold();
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
        // It may be frozen rather than ended: it is not heard.
        EXPECT_NE(unheardKey().find(": The I/O daemon is not heard (its link to the broker broke)"),
                  std::string::npos)
            << unheardKey();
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

// How long a test gives a fault to show before it judges (a sound watch
// passes however long this is).
constexpr int kFaultWindowMs = 500;

// The thread ids an observer was told on.
struct ThreadRecorder : NUtils::NObserver {
    std::mutex lock;
    std::vector<std::thread::id> ids;
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ids.push_back(std::this_thread::get_id());
    }
    size_t CountOn(std::thread::id id)
    {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return ids.size();
    }
};

// Whoever judges (here the test's thread: a message handed over, the link
// lost and back) never runs the observers of the gone flag or of a view:
// the teller does, after each verdict.
TEST(DaemonWatch, TheViewsAndTheGoneFlagAreToldOnTheTellerOnly)
{
    NIoDaemonWatch watch;
    IoTest::WatchThreadAside aside{watch};
    NUtils::NBoolParam eStop;
    NSafetyInput input("eStopPressed", &eStop, true);
    input.SetDaemonWatch(&watch);
    ThreadRecorder gone;
    ThreadRecorder view;
    watch.GetGoneFlag().AddObserver(&gone);
    eStop.AddObserver(&view);
    DataValue& runner = *watch.GetGroup("kv4")->GetValue("currentState");
    const std::vector<std::function<void()>> verdicts{
        [&] { Live(runner, "RUNNING"); },
        [&] { Live(input, "false"); },
        [&] { Live(runner, NIoDaemonWatch::GONE_STATE); },
        [&] { Live(runner, "RUNNING"); },
        [&] { watch.SetLinkUp(false); },
        [&] { watch.SetLinkUp(true); },
        [&] { Live(input, "true"); },
    };
    for (const auto& verdict : verdicts) {
        verdict();
        watch.WaitTold();
    }
    watch.GetGoneFlag().RemoveObserver(&gone);
    eStop.RemoveObserver(&view);
    EXPECT_GE(gone.Count(), 4u);
    EXPECT_GE(view.Count(), 2u);
    EXPECT_EQ(gone.CountOn(std::this_thread::get_id()), 0u) << "the gone flag told on the judging thread";
    EXPECT_EQ(view.CountOn(std::this_thread::get_id()), 0u) << "a view told on the judging thread";
}

// A part's watcher of the gone flag that is being told as the watch goes:
// the teller ends first, so the part still has its watch until the telling
// is over; only then does the watch let go of it.
TEST(DaemonWatch, TheTellerEndsBeforeThePartsAreLetGo)
{
    auto watch = std::make_unique<NIoDaemonWatch>();
    NUtils::NStringParam current("OFF");
    NUtils::NStringParam requested("OFF");
    NIoPartLink link(current, requested);
    Latch telling;
    std::atomic<bool> watchedWhenLetGo{false};
    std::atomic<bool> told{false};
    link.SetDaemonWatch(watch.get(), [&] {
        if (told.exchange(true))
            return;
        telling.Block();
        watchedWhenLetGo = link.GetDaemonWatch() != nullptr;
    });
    Live(*watch->GetGroup("kv4")->GetValue("currentState"), "RUNNING");
    ASSERT_TRUE(WaitFor([&] { return telling.IsBlocked(); }));
    std::atomic<bool> gone{false};
    std::thread going([&] {
        watch.reset();
        gone = true;
    });
    // A watch that let go of the part while telling it would have done so by now.
    WaitFor([&] { return link.GetDaemonWatch() == nullptr; }, kFaultWindowMs);
    telling.Open();
    going.join();
    EXPECT_TRUE(watchedWhenLetGo) << "the part was let go of while its watcher was told";
    EXPECT_EQ(link.GetDaemonWatch(), nullptr);
}

// An input that goes while its view is being told waits until the telling
// is over.
TEST(DaemonWatch, AnInputThatGoesWaitsWhileItsViewIsTold)
{
    NIoDaemonWatch watch;
    IoTest::WatchThreadAside aside{watch};
    NUtils::NBoolParam eStop;
    auto input = std::make_unique<NSafetyInput>("eStopPressed", &eStop, true);
    input->SetDaemonWatch(&watch);
    Live(*watch.GetGroup("kv4")->GetValue("currentState"), "RUNNING");
    Live(*input, "false");
    watch.WaitTold();

    Latch telling;
    std::atomic<bool> gone{false};
    std::atomic<bool> goneWhileTold{false};
    Observer slow;
    slow.onChange = [&] {
        if (!eStop.GetValue())
            return;
        telling.Block();
        goneWhileTold = gone.load();
    };
    eStop.AddObserver(&slow);
    Live(*input, "true");
    ASSERT_TRUE(WaitFor([&] { return telling.IsBlocked(); }));
    std::thread going([&] {
        input.reset();
        gone = true;
    });
    WaitFor([&] { return gone.load(); }, kFaultWindowMs);
    telling.Open();
    going.join();
    // The telling is over (also when the input did not wait for it).
    watch.WaitTold();
    eStop.RemoveObserver(&slow);
    EXPECT_FALSE(goneWhileTold) << "the input went while its view was told";
}

// However the watch's thread races with the input that takes the watch,
// the view shows the input as it stands when SetDaemonWatch returns: stale
// (no reading yet) reads the unsafe case; a reading is shown as it arrives.
TEST(DaemonWatch, AViewIsSetBeforeSetDaemonWatchReturnsWhicheverThreadJudgedFirst)
{
    NIoDaemonWatch watch;
    // The watch's thread judges without pause.
    watch.SetWaiter([](uint64_t) { std::this_thread::yield(); });
    Live(*watch.GetGroup("kv4")->GetValue("currentState"), "RUNNING");
    for (int round = 0; round < 300; ++round) {
        NUtils::NBoolParam eStop{false};
        NSafetyInput input("eStopPressed", &eStop, true);
        input.SetDaemonWatch(&watch);
        ASSERT_TRUE(eStop.GetValue()) << "round " << round << ": the view not set when the watch was taken";
        Live(input, "false");
        watch.WaitTold();
        ASSERT_FALSE(eStop.GetValue()) << "round " << round << ": a reading not shown";
    }
    watch.SetWaiter({});
    watch.WaitTold();
}

// The e-stop reads pressed from 1001 to 1300 ms while the teller is held
// up by another view's observer: its observers are told pressed, then
// released, each with the view at that value, and the view showed pressed
// at once.
TEST(DaemonWatch, EveryChangeOfAViewIsToldInOrderAlsoBehindASlowTeller)
{
    std::atomic<uint64_t> now{100000};
    NIoDaemonWatch watch;
    IoTest::WatchThreadAside aside{watch};
    watch.SetClock([&] { return now.load(); });
    NUtils::NBoolParam eStop;
    NUtils::NBoolParam supply;
    NSafetyInput eStopInput("eStopPressed", &eStop, true);
    NSafetyInput supplyInput("24vOk", &supply, false);
    eStopInput.SetDaemonWatch(&watch);
    supplyInput.SetDaemonWatch(&watch);
    Live(*watch.GetGroup("kv4")->GetValue("currentState"), "RUNNING");
    Live(eStopInput, "false");
    Live(supplyInput, "true");
    watch.WaitTold();

    Latch slowStop;
    Observer slow;
    slow.onChange = [&] {
        if (!supply.GetValue())
            slowStop.Block();
    };
    supply.AddObserver(&slow);
    std::mutex toldLock;
    std::vector<bool> told;
    Observer recorder;
    recorder.onChange = [&] {
        std::lock_guard<std::mutex> lock(toldLock);
        told.push_back(eStop.GetValue());
    };
    eStop.AddObserver(&recorder);

    Live(supplyInput, "false");
    ASSERT_TRUE(WaitFor([&] { return slowStop.IsBlocked(); }));
    now = now + 1001;
    Live(eStopInput, "true");
    EXPECT_TRUE(eStop.GetValue()) << "the press not shown at once";
    now = now + 299;
    Live(eStopInput, "false");
    Live(eStopInput, "false");
    now = now + 2201;
    slowStop.Open();
    watch.WaitTold();
    supply.RemoveObserver(&slow);
    eStop.RemoveObserver(&recorder);
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << "the press merged away behind the slow teller";
    EXPECT_FALSE(eStop.GetValue());

    // A release followed by a new press before the teller gets to it is
    // never shown as released meanwhile.
    told.clear();
    eStop.AddObserver(&recorder);
    supply.AddObserver(&slow);
    Latch second;
    slow.onChange = [&] {
        if (supply.GetValue())
            second.Block();
    };
    Live(supplyInput, "true");
    ASSERT_TRUE(WaitFor([&] { return second.IsBlocked(); }));
    Live(eStopInput, "true");
    Live(eStopInput, "false");
    Live(eStopInput, "true");
    second.Open();
    watch.WaitTold();
    supply.RemoveObserver(&slow);
    eStop.RemoveObserver(&recorder);
    EXPECT_EQ(told, (std::vector<bool>{true, true})) << "a release shown after the e-stop was pressed again";
    EXPECT_TRUE(eStop.GetValue());
}


// The teller is held 3 s by a slow observer of the 24 V supply; the e-stop
// is pressed meanwhile, then the supply's reading changes every 2 ms, far
// past the changes the teller queues: the e-stop's observers are told its
// press all the same, and its last value; the supply's changes are told
// within the bound, ending at its last reading.
TEST(DaemonWatch, PastTheBoundAFloodOfOneViewPushesNoOtherViewsUnsafeChangeOut)
{
    const struct {
        const char* what;
        std::vector<std::pair<uint64_t, bool>> presses; // (ms after the hold, pressed)
    } cases[] = {
        {"pressed for 300 ms", {{1000, true}, {1300, false}}},
        {"pressed and held", {{1000, true}}},
        {"pressed twice", {{1000, true}, {1100, false}, {1200, true}, {1300, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<uint64_t> now{100000};
        NIoDaemonWatch watch;
        IoTest::WatchThreadAside aside{watch};
        watch.SetClock([&] { return now.load(); });
        NUtils::NBoolParam eStop;
        NUtils::NBoolParam supply;
        NSafetyInput eStopInput("eStopPressed", &eStop, true);
        NSafetyInput supplyInput("24vOk", &supply, false);
        eStopInput.SetDaemonWatch(&watch);
        supplyInput.SetDaemonWatch(&watch);
        Live(*watch.GetGroup("kv4")->GetValue("currentState"), "RUNNING");
        Live(eStopInput, "false");
        Live(supplyInput, "true");
        watch.WaitTold();

        Latch slowStop;
        std::mutex toldLock;
        std::vector<bool> eStopTold;
        std::vector<bool> supplyTold;
        Observer slow;
        slow.onChange = [&] {
            {
                std::lock_guard<std::mutex> lock(toldLock);
                supplyTold.push_back(supply.GetValue());
            }
            if (!supply.GetValue())
                slowStop.Block();
        };
        supply.AddObserver(&slow);
        Observer recorder;
        recorder.onChange = [&] {
            std::lock_guard<std::mutex> lock(toldLock);
            eStopTold.push_back(eStop.GetValue());
        };
        eStop.AddObserver(&recorder);

        const uint64_t held = now;
        Live(supplyInput, "false");
        ASSERT_TRUE(WaitFor([&] { return slowStop.IsBlocked(); }));
        for (const auto& [atMs, pressed] : c.presses) {
            now = held + atMs;
            Live(eStopInput, pressed ? "true" : "false");
        }
        bool reading = false;
        for (uint64_t at = 1302; at < 2900; at += 2) {
            now = held + at;
            reading = !reading;
            Live(supplyInput, reading ? "true" : "false");
        }
        now = held + 3000;
        slowStop.Open();
        watch.WaitTold();
        supply.RemoveObserver(&slow);
        eStop.RemoveObserver(&recorder);

        const bool lastPress = c.presses.back().second;
        ASSERT_FALSE(eStopTold.empty()) << "the e-stop's changes were never told";
        EXPECT_TRUE(eStopTold.front()) << "the press was dropped for the supply's changes";
        EXPECT_EQ(eStopTold.back(), lastPress);
        EXPECT_EQ(eStop.GetValue(), lastPress);
        ASSERT_FALSE(supplyTold.empty());
        EXPECT_FALSE(supplyTold.front());
        EXPECT_EQ(supplyTold.back(), reading);
        EXPECT_LE(supplyTold.size(), NIoDaemonWatch::TELL_BOUND + 1) << "the queue outgrew its bound";
    }
}


// An observer of a view told its unsafe change (the e-stop pressed, the
// 24 V off) takes its time; the safe reading that follows meanwhile waits
// for the teller, so the observer reads the change it is told, and whoever
// reads the view meanwhile reads it unsafe; the safe reading is told next.
// An unsafe reading while a safe change is told is shown at once.
TEST(DaemonWatch, ASafeReadingWaitsWhileTheViewsUnsafeChangeIsTold)
{
    const struct {
        const char* input;
        bool unsafe;
    } inputs[] = {{"eStopPressed", true}, {"24vOk", false}};
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.input);
        const std::string unsafeText = in.unsafe ? "true" : "false";
        const std::string safeText = in.unsafe ? "false" : "true";
        NIoDaemonWatch watch;
        IoTest::WatchThreadAside aside{watch};
        NUtils::NBoolParam view;
        NSafetyInput input(in.input, &view, in.unsafe);
        input.SetDaemonWatch(&watch);
        Live(*watch.GetGroup("kv4")->GetValue("currentState"), "RUNNING");
        Live(input, safeText);
        watch.WaitTold();
        ASSERT_EQ(view.GetValue(), !in.unsafe);

        Latch held;
        std::mutex toldLock;
        std::vector<bool> told;
        Observer slow;
        slow.onChange = [&] {
            if (!held.IsBlocked())
                held.Block();
            std::lock_guard<std::mutex> lock(toldLock);
            told.push_back(view.GetValue());
        };
        view.AddObserver(&slow);
        Live(input, unsafeText);
        ASSERT_TRUE(WaitFor([&] { return held.IsBlocked(); }));
        Live(input, safeText);
        EXPECT_EQ(view.GetValue(), in.unsafe) << "the safe reading shown while the unsafe change is told";
        held.Open();
        watch.WaitTold();
        view.RemoveObserver(&slow);
        EXPECT_EQ(told, (std::vector<bool>{in.unsafe, !in.unsafe}))
            << "the observer of the unsafe change read the later safe reading";
        EXPECT_EQ(view.GetValue(), !in.unsafe);

        // The other way round: the safe change is told, an unsafe reading
        // shows at once.
        Latch second;
        told.clear();
        slow.onChange = [&] {
            if (!second.IsBlocked())
                second.Block();
            std::lock_guard<std::mutex> lock(toldLock);
            told.push_back(view.GetValue());
        };
        Live(input, unsafeText);
        watch.WaitTold();
        view.AddObserver(&slow);
        Live(input, safeText);
        ASSERT_TRUE(WaitFor([&] { return second.IsBlocked(); }));
        Live(input, unsafeText);
        EXPECT_EQ(view.GetValue(), in.unsafe) << "the unsafe reading waited for the teller";
        second.Open();
        watch.WaitTold();
        view.RemoveObserver(&slow);
        EXPECT_EQ(view.GetValue(), in.unsafe);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), in.unsafe);
    }
}

} // namespace

// The daemon put a part in its off state unasked (it took the application
// for gone, for one pass maybe that the application never heard): the watch
// takes the outputs for switched off until the reset. An off the application
// asked for is not, nor a state that came before the daemon had answered
// the last request, nor one before any request.
TEST(DaemonWatch, APartPutInItsOffStateUnaskedIsTakenForTheOutputsSwitchedOff)
{
    const struct {
        const char* way;
        std::vector<std::string> steps; // "ask S": the application's request; "state S": the daemon's
        bool switchedOff;
    } cases[] = {
        {"off after the answer, unasked", {"state OFF", "ask OPEN", "state OPEN", "state OFF"}, true},
        {"off after a later answer", {"state OFF", "ask OPEN", "state OPEN", "ask CLOSE", "state CLOSE", "state OFF"},
         true},
        {"off asked for", {"state OPEN", "ask OFF", "state OFF"}, false},
        {"off before the answer", {"state CLOSE", "ask OPEN", "state OFF"}, false},
        {"off before any request", {"state OPEN", "state OFF"}, false},
        {"another state unasked", {"state OFF", "ask OPEN", "state OPEN", "state CLOSE"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        NUtils::NStringParam current("OFF");
        NUtils::NStringParam requested("OFF");
        NIoPartLink link(current, requested);
        // The watch goes first, as it does in the machine: it lets go of its parts.
        NIoDaemonWatch watch;
        link.SetDaemonOffState("operator door", "OFF");
        link.SetDaemonWatch(&watch, [] {});
        link.StartUnanswered();
        for (const std::string& step : c.steps) {
            const std::string state = step.substr(step.find(' ') + 1);
            if (step.starts_with("ask "))
                link.Request(state, true); // no wait for the answer: the steps give it
            else
                current.SetValue(state);
        }
        EXPECT_EQ(watch.OutputsSwitchedOff().has_value(), c.switchedOff);
    }
}
