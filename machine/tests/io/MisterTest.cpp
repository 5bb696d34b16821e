// The mister: the pump-prime rule on an injected clock, its setup file, the
// hardware mister on the I/O daemon and on a scripted daemon, the simulated one.
#include "IoTestSupport.h"

#include "machine/io/mister/NMister_RevA.h"
#include "machine/io/mister/NMister_Simulated.h"
#include "machine/part/NSimulator.h"
#include "../part/PartTestSupport.h"
#include "nutils/setup/NSetupSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using ArvexTest::WaitUntil;
using NUtils::NWException;

namespace {

// A clock the test moves; sleeping moves it too, at once.
struct FakeClock {
    void Attach(NMister& mister)
    {
        mister.SetClock([this] { return now.load(); },
                        [this](uint32_t ms) {
                            {
                                std::lock_guard<std::mutex> lock(mLock);
                                sleeps.push_back(ms);
                            }
                            now += ms;
                        });
    }
    std::vector<uint32_t> Sleeps()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return sleeps;
    }
    std::atomic<int64_t> now{1000};
    std::vector<uint32_t> sleeps;
    std::mutex mLock;
};

class ValueRecorder : public NUtils::NObserver {
public:
    explicit ValueRecorder(NUtils::NDoubleParam& param) : mParam(param) { mParam.AddObserver(this); }
    ~ValueRecorder() override { mParam.RemoveObserver(this); }
    void UpdateObserver(NUtils::NObservable*, void*) override { values.push_back(mParam.GetValue()); }
    std::vector<double> values;

private:
    NUtils::NDoubleParam& mParam;
};

struct PrimeCase {
    const char* name;
    int inactivityMin;
    int64_t start;     // tick of the last pump use; -1 for none
    int64_t elapsedMs; // since then
    bool primes;
};

class PumpPrime : public testing::TestWithParam<PrimeCase> {};

TEST_P(PumpPrime, FollowsTheInactivity)
{
    const PrimeCase& c = GetParam();
    IoTest::SetupFolder setup;
    NMister_Simulated mister(nullptr);
    FakeClock clock;
    clock.Attach(mister);
    mister.mPrimeInactivity.SetValue(c.inactivityMin, false, nullptr, true);
    if (c.start >= 0) {
        clock.now = c.start;
        mister.ResetPrimeTimer();
    }
    clock.now = std::max<int64_t>(c.start, 0) + c.elapsedMs;
    EXPECT_EQ(mister.IsPumpPrimeNeeded(), c.primes) << c.name;
}

constexpr int64_t kMinute = 60000;
// Beyond what 32 bits of milliseconds hold (about 24.8 days).
constexpr int64_t kLongRun = int64_t{40} * 24 * 3600 * 1000;

INSTANTIATE_TEST_SUITE_P(
    Cases, PumpPrime,
    testing::Values(PrimeCase{"NeverUsed", 5, -1, 0, true}, PrimeCase{"JustUsed", 5, 1000, 1, false},
                    PrimeCase{"FiveMinutes", 5, 1000, 5 * kMinute, false},
                    PrimeCase{"JustOverFiveMinutes", 5, 1000, 5 * kMinute + 1, true},
                    PrimeCase{"NoInactivityAtOnce", 0, 1000, 0, false},
                    PrimeCase{"NoInactivityAnyTimeLater", 0, 1000, 1, true},
                    PrimeCase{"LongRunRecentUse", 5, kLongRun, kMinute, false},
                    PrimeCase{"LongRunOldUse", 5, kLongRun, 6 * kMinute, true}),
    [](const testing::TestParamInfo<PrimeCase>& info) { return std::string(info.param.name); });

TEST(Mister, TheSimulatedSystemOnPrimesAtFullSolenoid)
{
    IoTest::SetupFolder setup;
    NSimulator simulator(nullptr);
    NMister_Simulated mister(&simulator);
    FakeClock clock;
    clock.Attach(mister);
    mister.mSolenoidPercent.SetValue(12.0, false, nullptr, true, true);
    ValueRecorder solenoid(mister.mSolenoidPercent);

    mister.mCommandTurnOn->Do(true);
    EXPECT_TRUE(mister.mPumpOn.GetValue());
    EXPECT_EQ(solenoid.values, (std::vector<double>{100.0, 12.0}));
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{5000}));
    EXPECT_EQ(mister.GetLastPumpUse(), 1000 + 5000);

    // A second start within the inactivity does not prime.
    mister.mCommandTurnOff->Do(true);
    EXPECT_FALSE(mister.mPumpOn.GetValue());
    clock.now += kMinute;
    mister.mCommandTurnOn->Do(true);
    EXPECT_EQ(clock.Sleeps().size(), 1u);
    EXPECT_FALSE(mister.GetWaterLevelStatus());
    EXPECT_NO_THROW(mister.CheckWaterLevel());
}

TEST(Mister, SettingsAndThePumpFlagRoundTripThroughTheSetupFile)
{
    IoTest::SetupFolder setup;
    {
        NMister_RevA mister(nullptr);
        mister.mPrimePercent.SetValue(70.0, false, nullptr, true, true);
        mister.mSolenoidPercent.SetValue(8.0, false, nullptr, true, true);
        mister.mPumpPwmPercent.SetValue(9.5, false, nullptr, true, true);
        mister.mPumpOn.SetValue(true, false, nullptr, true, true);
        NSetupSystem::Save(false, NMister::SETUP_ADDRESS);
    }
    const std::string file = setup.Read("mister.xml");
    EXPECT_NE(file.find("PumpOn"), std::string::npos);
    EXPECT_EQ(file.find("(none)"), std::string::npos);
    EXPECT_EQ(file.find("pumpPrimeDurationSec"), std::string::npos);

    NSimulator simulator(nullptr);
    NMister_Simulated mister(&simulator);
    EXPECT_DOUBLE_EQ(mister.mPrimePercent.GetValue(), 70.0);
    EXPECT_DOUBLE_EQ(mister.mSolenoidPercent.GetValue(), 8.0);
    EXPECT_DOUBLE_EQ(mister.mPumpPwmPercent.GetValue(), 9.5);
    // Saved while on: the next run starts on until told otherwise.
    EXPECT_TRUE(mister.mPumpOn.GetValue());
}

TEST(Mister, TheHardwarePumpFlagFollowsOnlyOn)
{
    IoTest::SetupFolder setup;
    NMister_RevA mister(nullptr);
    for (const char* state : {"ON", "ERROR", "ON", "READY", "ON", "OFF"}) {
        mister.mCurrentState.SetValue(state);
        EXPECT_EQ(mister.mPumpOn.GetValue(), std::string(state) == "ON") << state;
    }
    mister.mWaterLevelLow.SetValue(true, false, nullptr, true, true);
    try {
        mister.CheckWaterLevel();
        FAIL() << "no error with the tank low";
    } catch (const NWException& e) {
        EXPECT_EQ(e.GetErrorID().GetID().GetKey(), "WATER_LEVEL_IS_LOW");
    }
}

TEST(Mister, OnTheDaemonTurnsTheWaterSystemOnAndOff)
{
    IO_TEST_BROKER(broker);
    IoTest::SetupFolder setup;
    IoTest::Daemon daemon(broker);
    ASSERT_TRUE(daemon.Start());
    NMister_RevA mister(nullptr);
    mister.mPrimeDuration.SetValue(0, false, nullptr, true);
    IoTest::EdgerLink link(broker);
    link.AddPart(mister);
    mister.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return link.Watch().GetRunnerState().GetValue() == "RUNNING"; }, 15000));

    mister.mCommandTurnOn->Do(true);
    EXPECT_TRUE(mister.mPumpOn.GetValue());
    EXPECT_EQ(mister.GetLink().GetState(), "ON");
    mister.mCommandTurnOff->Do(true);
    EXPECT_FALSE(mister.mPumpOn.GetValue());
    EXPECT_EQ(mister.GetLink().GetState(), "OFF");
}

// The daemon stands still; meanwhile the application takes it for gone and
// a machine stop asks for the water off. Once it is heard again the state
// the mister shows is the old daemon's and answers nothing. The daemon,
// whose pump stayed off, answers the request of the state it is in all the
// same: the water-off is done, and the next turn-on and turn-off go through.
TEST(Mister, AfterTheDaemonWasLostARequestOfTheStateItIsInIsAnswered)
{
    IO_TEST_BROKER(broker);
    IoTest::SetupFolder setup;
    IoTest::Daemon daemon(broker);
    ASSERT_TRUE(daemon.Start());
    NMister_RevA mister(nullptr);
    mister.mPrimeDuration.SetValue(0, false, nullptr, true);
    IoTest::EdgerLink link(broker);
    link.AddPart(mister);
    mister.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return link.Watch().GetRunnerState().GetValue() == "RUNNING"; }, 15000));
    mister.mCommandTurnOn->Do(true);
    mister.mCommandTurnOff->Do(true);
    ASSERT_EQ(mister.GetLink().GetState(), "OFF");

    // Its will (as the application's watch would find it gone) while it
    // stands still, shorter than the broker's keep-alive.
    ASSERT_TRUE(daemon.Freeze(true));
    DataValue& runner = *link.Watch().GetGroup("kv4")->GetValue("currentState");
    runner.ReceiveFromRemote(NIoDaemonWatch::GONE_STATE, DataReceipt{});
    ASSERT_TRUE(link.Watch().IsGone());
    mister.GetLink().Request("OFF", true);
    ASSERT_TRUE(daemon.Freeze(false));
    runner.ReceiveFromRemote("RUNNING", DataReceipt{});
    ASSERT_FALSE(link.Watch().IsGone());

    try {
        mister.mCommandWaterOff->Do(true);
    } catch (const NWException& e) {
        FAIL() << "a request of the state the daemon is in went unanswered: " << e.GetStringTranslatedForUI(false);
    }
    EXPECT_TRUE(mister.GetLink().IsAnswered());
    EXPECT_EQ(mister.GetLink().GetState(), "OFF");
    mister.mCommandTurnOn->Do(true);
    EXPECT_TRUE(mister.mPumpOn.GetValue());
    mister.mCommandTurnOff->Do(true);
    EXPECT_FALSE(mister.mPumpOn.GetValue());
}

TEST(Mister, ThePrimeRequestsGoOutWithTheirSolenoidSetting)
{
    IO_TEST_BROKER(broker);
    IoTest::SetupFolder setup;
    IoTest::ScriptedDaemon peer(broker, "waterSponge", "ERROR");
    ASSERT_TRUE(peer.Start());
    peer.Answer("READY", "OFF");
    peer.Answer("ON", "ON");
    peer.Answer("OFF", "OFF");
    NMister_RevA mister(nullptr);
    FakeClock clock;
    clock.Attach(mister);
    IoTest::EdgerLink link(broker);
    link.AddPart(mister);
    mister.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return mister.GetLink().IsState("ERROR"); }, 5000));

    // The water-on resets an error first.
    mister.mCommandWaterOn->Do(true);
    mister.mCommandWaterOff->Do(true);
    ASSERT_TRUE(peer.WaitFor("_requestedState", "OFF"));
    EXPECT_EQ(peer.Requests(), (std::vector<std::string>{"READY", "ON", "OFF"}));

    // The first system-on primes: 50 % for the priming, then back to 5 %.
    const size_t before = peer.Messages().size();
    mister.mCommandTurnOn->Do(true);
    EXPECT_TRUE(mister.mPumpOn.GetValue());
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{250, 5000, 250}));
    ASSERT_TRUE(peer.WaitFor("_requestedState", "ON", 3));
    std::vector<std::string> sequence;
    const auto messages = peer.Messages();
    for (size_t i = before; i < messages.size(); ++i)
        if (messages[i].first == "waterFlowPercent" || messages[i].first == "_requestedState")
            sequence.push_back(messages[i].first + "=" + messages[i].second);
    // Each request follows the solenoid setting it needs; values that did not
    // change in between may be sent again.
    sequence.erase(std::unique(sequence.begin(), sequence.end()), sequence.end());
    EXPECT_EQ(sequence, (std::vector<std::string>{"waterFlowPercent=50.000000", "_requestedState=ON",
                                                  "waterFlowPercent=5.000000", "_requestedState=OFF",
                                                  "waterFlowPercent=5.000000", "_requestedState=ON"}));

    // System off resets the prime timer while the pump runs; a second one has
    // nothing to do and leaves the timer.
    clock.now += 1000;
    mister.mCommandTurnOff->Do(true);
    const int64_t lastUse = mister.GetLastPumpUse();
    EXPECT_EQ(lastUse, clock.now.load());
    clock.now += 1000;
    mister.mCommandTurnOff->Do(true);
    EXPECT_EQ(mister.GetLastPumpUse(), lastUse);
    // Water off, the end of the priming and the first system off.
    EXPECT_TRUE(peer.WaitFor("_requestedState", "OFF", 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(peer.Count("_requestedState", "OFF"), 3u);
}

} // namespace
