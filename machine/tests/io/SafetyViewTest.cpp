// The application's view of the daemon's safety inputs, on the watch's own
// clock and without a broker: the messages are handed over as the link
// does, and the test leaves out those a broker would drop.
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/io/common/NSafetyInput.h"
#include "machine/io/door/NOperatorDoor_RevA.h"
#include "machine/io/safety/NSafety_RevA.h"
#include "machine/tests/io/WatchTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t T = NIoDaemonWatch::STALE_AFTER_MS;
constexpr uint64_t P = NIoDaemonWatch::READING_PERIOD_MS;

std::string Text(bool value) { return value ? "true" : "false"; }

// The safety circuit and the door on one daemon watch whose clock the test
// moves, and whose readings the test judges.
class SafetyView : public ::testing::Test {
protected:
    struct Input {
        DataGroup* group;
        const char* name;
        NUtils::NBoolParam* param;
        bool unsafe;
        NSafetyInput* Value() const { return dynamic_cast<NSafetyInput*>(group->GetValue(name)); }
        bool ReadsUnsafe() const { return param->GetValue() == unsafe; }
    };

    SafetyView()
    {
        watch.SetClock([this] { return now.load(); });
        door.ConnectDoorSwitch(&safety.mDoorSwitch);
        safety.SetDaemonWatch(&watch);
        door.SetDaemonWatch(&watch);
        Runner("RUNNING");
    }

    std::vector<Input> Inputs()
    {
        return {{&safety, "eStopPressed", &safety.mEStop, true},
                {&safety, "operatorDoorOpen", &safety.mDoorSwitch, true},
                {&safety, "24vOk", &safety.m24vOk, false},
                {&door, "doorClosedSensor", &door.mSensorClose, false},
                {&door, "doorOpenSensor", &door.mSensorOpen, true}};
    }

    // A message of the daemon, handed over as the link does; then what it
    // set off has run (the watch's teller).
    void Deliver(DataGroup& group, const std::string& name, const std::string& text)
    {
        DataValue* value = group.GetValue(name);
        ASSERT_NE(value, nullptr) << name;
        value->DeserializeFromRemote(text);
        watch.WaitTold();
    }
    void Deliver(const Input& input, bool reading) { Deliver(*input.group, input.name, Text(reading)); }
    void DeliverAllSafe(const char* except = "")
    {
        for (const Input& input : Inputs())
            if (std::string(input.name) != except)
                Deliver(input, !input.unsafe);
    }
    void Runner(const std::string& state) { Deliver(*watch.GetGroup("kv4"), "currentState", state); }
    // The clock moves to ms and the watch judges the readings.
    void At(uint64_t ms)
    {
        now = ms;
        watch.CheckReadings();
        watch.WaitTold();
    }

    std::atomic<uint64_t> now{100000};
    NIoDaemonWatch watch;
    IoTest::WatchThreadAside aside{watch};
    NSafety_RevA safety{nullptr};
    NOperatorDoor_RevA door{&safety.m24vOk, nullptr};
};

TEST_F(SafetyView, AReadingIsStaleAtTheBoundAndShownAgainWhenTheNextArrives)
{
    // The daemon runs, but nothing has come from it yet.
    for (const Input& input : Inputs()) {
        EXPECT_TRUE(input.ReadsUnsafe()) << input.name << " read before any reading";
        EXPECT_TRUE(input.Value()->IsStale()) << input.name;
    }
    for (const Input& input : Inputs()) {
        SCOPED_TRACE(input.name);
        DeliverAllSafe();
        const uint64_t sent = now;
        At(sent + T - 1);
        for (const Input& other : Inputs())
            EXPECT_FALSE(other.ReadsUnsafe()) << other.name << " stale before the bound";
        EXPECT_TRUE(door.mSensorSafetySwitch.GetValue());

        // The others' next readings come; this one's is lost.
        DeliverAllSafe(input.name);
        At(sent + T);
        EXPECT_TRUE(input.ReadsUnsafe());
        EXPECT_TRUE(input.Value()->IsStale());
        for (const Input& other : Inputs())
            if (other.param != input.param)
                EXPECT_FALSE(other.ReadsUnsafe()) << other.name;
        const bool guard = input.param == &safety.mDoorSwitch || input.param == &door.mSensorClose;
        EXPECT_EQ(door.mSensorSafetySwitch.GetValue(), !guard) << "the door's safety switch follows its inputs";

        // The next reading is shown as it arrives, without waiting for a check.
        now = sent + T + 10;
        Deliver(input, !input.unsafe);
        EXPECT_FALSE(input.ReadsUnsafe());
        EXPECT_FALSE(input.Value()->IsStale());
        // Its time is the watch's clock less the real time the link's
        // thread took from its receipt to here (a loaded host may take a
        // millisecond or more): never later than now, and later than the
        // reading before it.
        const std::optional<uint64_t> last = input.Value()->LastReadingMs();
        ASSERT_TRUE(last.has_value());
        EXPECT_LE(*last, sent + T + 10);
        EXPECT_GT(*last, sent);
        EXPECT_TRUE(door.mSensorSafetySwitch.GetValue());
        At(sent + T + 20);
    }
}

// The daemon's reading changes now and then and goes out on each change and
// every period; the broker loses some messages. At every moment the view is
// the last reading that arrived, if it is younger than the bound, or else
// the unsafe case; and the view is the daemon's reading as soon as a message
// carrying it arrives.
TEST_F(SafetyView, TheViewIsNeverAReadingOlderThanTheBoundWhateverTheBrokerDrops)
{
    const struct {
        const char* what;
        std::function<bool(int message, uint64_t at, bool changed)> lost;
    } drops[] = {
        {"none", [](int, uint64_t, bool) { return false; }},
        {"each change", [](int, uint64_t, bool changed) { return changed; }},
        {"all but every fifth", [](int message, uint64_t, bool) { return message % 5 != 0; }},
        {"every one for 1.6 s", [](int, uint64_t at, bool) { return at >= 2000 && at < 3600; }},
        {"every one from 3 s on", [](int, uint64_t at, bool) { return at >= 3000; }},
    };
    const std::vector<Input> watched{Inputs()[1], Inputs()[3]}; // the door switch and closed sensor
    for (const auto& drop : drops) {
        for (const Input& input : watched) {
            SCOPED_TRACE(std::string(drop.what) + " lost, " + input.name);
            const uint64_t base = now + 10 * T;
            At(base);
            std::optional<bool> reading;
            uint64_t lastPeriodic = 0;
            std::optional<bool> delivered;
            uint64_t deliveredAt = 0;
            bool lastMessageArrived = false;
            int message = 0;
            for (uint64_t at = 0; at <= 6000; at += 10) {
                now = base + at;
                // Unsafe a third of the time, in spells of 370 ms.
                const bool current = (at / 370) % 3 == 0 ? input.unsafe : !input.unsafe;
                const bool changed = reading != current;
                if (changed || at - lastPeriodic >= P) {
                    if (!changed)
                        lastPeriodic = at;
                    lastMessageArrived = !drop.lost(message++, at, changed);
                    if (lastMessageArrived) {
                        Deliver(input, current);
                        delivered = current;
                        deliveredAt = at;
                    }
                }
                reading = current;
                watch.CheckReadings();
                watch.WaitTold();
                const bool view = input.param->GetValue();
                if (view != input.unsafe) {
                    ASSERT_TRUE(delivered.has_value()) << "at " << at;
                    ASSERT_EQ(view, *delivered) << "at " << at;
                    ASSERT_LT(at - deliveredAt, T) << "a reading older than the bound shown at " << at;
                }
                if (lastMessageArrived)
                    ASSERT_EQ(view, current) << "the reading that arrived is not shown at " << at;
            }
            now = base + 6000 + 2 * T;
            Deliver(input, !input.unsafe);
        }
    }
}

// The daemon stops being heard and is heard again, as after a restart: the
// inputs read the unsafe case meanwhile, keep what it publishes, and show its
// new readings once it is heard, never the old ones. A link requests nothing
// to be answered while it is gone.
TEST_F(SafetyView, AroundARestartTheInputsFailSafeAndTakeTheNewReadingsBack)
{
    NIoDaemonWatch& w = watch;
    DataGroup& applicationWatch = watch.GetApplicationWatchGroup();
    const struct {
        const char* way;
        std::function<void()> lose;
        std::function<void()> regain;
    } ways[] = {
        {"its will", [&] { Runner(NIoDaemonWatch::GONE_STATE); }, [&] { Runner("RUNNING"); }},
        {"the link to the broker", [&] { w.SetLinkUp(false); }, [&] { w.SetLinkUp(true); }},
        {"the application taken for gone",
         [&] { Deliver(applicationWatch, "_currentState", NIoDaemonWatch::APPLICATION_GONE_STATE); },
         [&] { Deliver(applicationWatch, "_currentState", "WATCHING"); }},
    };
    for (const auto& way : ways) {
        for (const bool readingsFirst : {true, false}) {
            SCOPED_TRACE(std::string(way.way) + (readingsFirst ? ", readings first" : ", heard first"));
            // Before: the e-stop pressed, all else safe.
            DeliverAllSafe("eStopPressed");
            Deliver(safety, "eStopPressed", "true");
            Deliver(safety, "_currentState", "LOGIC_ONLY");
            ASSERT_TRUE(safety.mEStop.GetValue());
            ASSERT_TRUE(door.mSensorSafetySwitch.GetValue());
            ASSERT_TRUE(safety.GetLink().IsAnswered());

            way.lose();
            watch.WaitTold();
            EXPECT_TRUE(watch.IsGone());
            for (const Input& input : Inputs())
                EXPECT_TRUE(input.ReadsUnsafe()) << input.name << " while the daemon is unheard";
            EXPECT_FALSE(door.mSensorSafetySwitch.GetValue());
            EXPECT_FALSE(safety.GetLink().IsAnswered());
            At(now + 3 * T); // the outage lasts

            // Its new readings: the e-stop released, all safe.
            if (readingsFirst) {
                DeliverAllSafe();
                Deliver(safety, "_currentState", "LOGIC_ONLY");
                for (const Input& input : Inputs())
                    EXPECT_TRUE(input.ReadsUnsafe()) << input.name << " shown while the daemon is unheard";
                way.regain();
                watch.WaitTold();
            } else {
                way.regain();
                watch.WaitTold();
                for (const Input& input : Inputs())
                    EXPECT_TRUE(input.ReadsUnsafe()) << input.name << " an old reading shown once heard";
                EXPECT_FALSE(door.mSensorSafetySwitch.GetValue());
                DeliverAllSafe();
                Deliver(safety, "_currentState", "LOGIC_ONLY");
            }
            EXPECT_FALSE(watch.IsGone());
            for (const Input& input : Inputs())
                EXPECT_FALSE(input.ReadsUnsafe()) << input.name << " does not show the new reading";
            EXPECT_TRUE(door.mSensorSafetySwitch.GetValue());
            EXPECT_TRUE(safety.GetLink().IsAnswered());
            At(now + 10);
        }
    }
}

// The watch's own schedule, run on the test's clock (its thread waits by
// moving that clock, however busy the machine is): a view goes unsafe at the
// very moment its reading reaches the bound, not at the next round check
// after it, and the watch judges at least every CHECK_PERIOD_MS meanwhile.
TEST(SafetyWatch, JudgesAViewStaleTheMomentItsReadingReachesTheBound)
{
    std::atomic<uint64_t> now{100000};
    std::mutex lock;
    std::condition_variable wake;
    bool go = false;
    std::optional<uint64_t> parkedUntil; // where the thread waits to go on to
    std::vector<uint64_t> judged;        // the times it judged at
    std::atomic<uint64_t> unsafeAt{0};
    // Read by the watch's thread (its waiter) for as long as the watch is.
    NUtils::NBoolParam eStop;
    NIoDaemonWatch watch;
    watch.SetClock([&] { return now.load(); });
    // The thread goes on before the watch goes, also when an assertion ends the test early.
    struct Release {
        std::mutex& lock;
        std::condition_variable& wake;
        bool& go;
        ~Release()
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                go = true;
            }
            wake.notify_all();
        }
    } release{lock, wake, go};
    NSafetyInput input("eStopPressed", &eStop, true);
    input.SetDaemonWatch(&watch);
    watch.SetWaiter([&](uint64_t until) {
        std::unique_lock<std::mutex> guard(lock);
        if (!go) {
            parkedUntil = until;
            wake.notify_all();
            wake.wait(guard, [&] { return go; });
        }
        // The view as the judgement just made at `now` left it.
        if (go && eStop.GetValue() && unsafeAt.load() == 0)
            unsafeAt = now.load();
        judged.push_back(until);
        if (until > now.load())
            now = until;
        if (now.load() > 100000 + 10 * T)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The thread waits to judge next at `until`; the reading arrives 37 ms
    // before that, off the round of its checks.
    uint64_t until = 0;
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(wake.wait_for(guard, std::chrono::seconds(30), [&] { return parkedUntil.has_value(); }));
        until = *parkedUntil;
    }
    const uint64_t arrived = until - 37;
    ASSERT_GE(arrived, now.load());
    now = arrived;
    input.DeserializeFromRemote("false");
    watch.WaitTold();
    ASSERT_FALSE(eStop.GetValue());
    {
        std::lock_guard<std::mutex> guard(lock);
        go = true;
    }
    wake.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (now.load() < arrived + 3 * T && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<uint64_t> times;
    {
        std::lock_guard<std::mutex> guard(lock);
        times = judged;
    }
    ASSERT_GE(now.load(), arrived + 3 * T) << "the watch's thread did not run";
    EXPECT_EQ(unsafeAt.load(), arrived + T) << "the view went unsafe late, or early";
    for (size_t i = 1; i < times.size() && times[i] <= arrived + 3 * T; ++i)
        EXPECT_LE(times[i] - times[i - 1], 50u) << "no judgement for too long before " << times[i];
}

// An input that goes before the watch, and a watch that goes before an
// input: that one reads the unsafe case for good, as nothing times it.
TEST(SafetyInput, LetsGoOfItsWatchWhicheverGoesFirst)
{
    auto watch = std::make_unique<NIoDaemonWatch>();
    NUtils::NBoolParam first;
    NUtils::NBoolParam second;
    auto input = std::make_unique<NSafetyInput>("eStopPressed", &first, true);
    NSafetyInput kept("24vOk", &second, false);
    input->SetDaemonWatch(watch.get());
    kept.SetDaemonWatch(watch.get());
    EXPECT_TRUE(first.GetValue());
    EXPECT_FALSE(second.GetValue());
    input.reset();
    watch->CheckReadings();
    kept.DeserializeFromRemote("true");
    // A safe reading of a view whose earlier change the teller is telling
    // is shown by the teller.
    watch->WaitTold();
    EXPECT_TRUE(second.GetValue());
    watch.reset();
    EXPECT_FALSE(second.GetValue());
    kept.DeserializeFromRemote("true");
    EXPECT_FALSE(second.GetValue());
}

} // namespace
