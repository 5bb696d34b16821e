// The vacuum: against the I/O daemon in simulation, against a scripted daemon
// for faults, and its simulated variant.
#include "IoTestSupport.h"

#include "machine/io/vacuum/NVacuum_RevA.h"
#include "machine/io/vacuum/NVacuum_Simulated.h"
#include "machine/part/NSimulator.h"
#include "machine/tests/MachineTestSupport.h"
#include "../part/PartTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using ArvexTest::WaitUntil;
using NUtils::NWException;
using Clock = std::chrono::steady_clock;

namespace {

using MachineTestSupport::MsSince;

TEST(Vacuum, FactoriesFollowTheCreationRule)
{
    std::unique_ptr<NVacuum> part(NVacuum_RevA::CreateIfRevMatch(false, "A", nullptr));
    EXPECT_NE(dynamic_cast<NVacuum_RevA*>(part.get()), nullptr);
    EXPECT_EQ(NVacuum_Simulated::CreateIfRevMatch(false, "A", nullptr), nullptr);
    // A simulating machine refuses the hardware and builds the simulated one.
    EXPECT_EQ(NVacuum_RevA::CreateIfRevMatch(true, "A", nullptr), nullptr);
    part.reset(NVacuum_Simulated::CreateIfRevMatch(true, "A", nullptr));
    EXPECT_TRUE(part && part->IsInSimulation());
    EXPECT_EQ(NVacuum_RevA::CreateIfRevMatch(false, "NONE", nullptr), nullptr);
    EXPECT_EQ(NVacuum_Simulated::CreateIfRevMatch(false, "NONE", nullptr), nullptr);
    EXPECT_EQ(NVacuum_Simulated::CreateIfRevMatch(true, "NONE", nullptr), nullptr);
}

TEST(Vacuum, OnTheDaemonTurnsOnAndOff)
{
    IO_TEST_BROKER(broker);
    IoTest::Daemon daemon(broker);
    ASSERT_TRUE(daemon.Start());
    NVacuum_RevA vacuum(nullptr);
    IoTest::EdgerLink link(broker);
    link.AddPart(vacuum);
    vacuum.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    // A request made before the daemon runs is lost: the daemon starts from its own.
    ASSERT_TRUE(WaitUntil([&] { return link.Watch().GetRunnerState().GetValue() == "RUNNING"; }, 15000));
    ASSERT_TRUE(WaitUntil([&] { return vacuum.GetLink().IsState("OFF"); }, 5000)) << vacuum.GetLink().GetState();

    // Each command is woken by the daemon's answer: a wait that ran out its
    // 10 s time-out (and then found the vacuum in the state asked for) took
    // at least that long, whatever the host's load.
    auto start = Clock::now();
    vacuum.mCommandTurnOn->Do(true);
    EXPECT_LT(MsSince(start), 10000);
    EXPECT_TRUE(vacuum.mIsOn.GetValue());
    EXPECT_EQ(vacuum.GetLink().GetState(), "ON");
    start = Clock::now();
    vacuum.mCommandTurnOff->Do(true);
    EXPECT_LT(MsSince(start), 10000);
    EXPECT_FALSE(vacuum.mIsOn.GetValue());
    EXPECT_EQ(vacuum.mRequestedState.GetValue(), "OFF");
}

// A scripted daemon that answers requests as the real vacuum logic does.
struct ScriptedVacuum {
    explicit ScriptedVacuum(const IoTest::Mosquitto& broker, const std::string& state = "OFF")
        : daemon(broker, "vacuum", state)
    {
    }
    void AnswerLikeTheDaemon()
    {
        daemon.Answer("READY", "OFF");
        daemon.Answer("ON", "ON");
        daemon.Answer("OFF", "OFF");
    }
    IoTest::ScriptedDaemon daemon;
};

TEST(Vacuum, ARequestIsPublishedAlsoWhenItEqualsTheLastOne)
{
    IO_TEST_BROKER(broker);
    ScriptedVacuum peer(broker);
    ASSERT_TRUE(peer.daemon.Start());
    peer.AnswerLikeTheDaemon();
    NVacuum_RevA vacuum(nullptr);
    IoTest::EdgerLink link(broker);
    link.AddPart(vacuum);
    vacuum.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return vacuum.GetLink().IsState("OFF"); }, 5000));

    // Turn-off runs again when off, and its request goes out each time: a
    // daemon that restarted has forgotten the last one.
    vacuum.mCommandTurnOff->Do(true);
    ASSERT_TRUE(peer.daemon.WaitFor("_requestedState", "OFF", 1));
    vacuum.mCommandTurnOff->Do(true);
    EXPECT_TRUE(peer.daemon.WaitFor("_requestedState", "OFF", 2)) << peer.daemon.Requests().size();
}

TEST(Vacuum, AnErrorIsResetBeforeTurningOn)
{
    IO_TEST_BROKER(broker);
    ScriptedVacuum peer(broker, "ERROR");
    ASSERT_TRUE(peer.daemon.Start());
    peer.AnswerLikeTheDaemon();
    NVacuum_RevA vacuum(nullptr);
    IoTest::EdgerLink link(broker);
    link.AddPart(vacuum);
    vacuum.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return vacuum.GetLink().IsState("ERROR"); }, 5000));

    vacuum.mCommandTurnOn->Do(true);
    EXPECT_TRUE(vacuum.mIsOn.GetValue());
    ASSERT_TRUE(peer.daemon.WaitFor("_requestedState", "ON"));
    EXPECT_EQ(peer.daemon.Requests(), (std::vector<std::string>{"READY", "ON"}));
}

TEST(Vacuum, AResetWithoutAnswerTimesOutWithItsKeys)
{
    IO_TEST_BROKER(broker);
    ScriptedVacuum peer(broker, "ERROR"); // never answers
    ASSERT_TRUE(peer.daemon.Start());
    NVacuum_RevA vacuum(nullptr);
    IoTest::EdgerLink link(broker);
    link.AddPart(vacuum);
    vacuum.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return vacuum.GetLink().IsState("ERROR"); }, 5000));
    // The daemon runs: it has spoken since the link connected. Said again
    // until heard: said before the link's subscription to it stands (a busy
    // host makes that late), it arrives only as the broker's kept copy,
    // which is no sign of life.
    ASSERT_TRUE(WaitUntil(
        [&] {
            peer.daemon.SetRunner("RUNNING");
            return WaitUntil([&] { return !link.Watch().IsGone(); }, 250);
        },
        10000));

    const auto start = Clock::now();
    try {
        vacuum.mCommandReset->Do(true);
        FAIL() << "a reset nobody answered succeeded";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"UNABLE_TO_RESET", "TIMEOUT_RESETTING_POWER_SUPPLY",
                                                         "POWER_SUPPLY_NOT_READY", "IO_DAEMON_NO_ANSWER"}));
        EXPECT_EQ(e.GetText().Str(), "Unable to reset the vacuum logic.");
    }
    // It waited its own second for the answer (a busy host only makes that
    // later), and not the 10 s that turning on and off wait.
    EXPECT_GE(MsSince(start), 950);
    EXPECT_LT(MsSince(start), 10000);
}

TEST(Vacuum, StatesLeftByAGoneDaemonCompleteNothing)
{
    IO_TEST_BROKER(broker);
    ScriptedVacuum peer(broker, "OFF");
    ASSERT_TRUE(peer.daemon.Start());
    peer.daemon.SetRunner(NIoDaemonWatch::GONE_STATE);
    NVacuum_RevA vacuum(nullptr);
    IoTest::EdgerLink link(broker);
    link.AddPart(vacuum);
    vacuum.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return link.Watch().IsGone() && vacuum.GetLink().IsState("OFF"); }, 5000));

    // "OFF" is what the gone daemon left: it completes nothing. The done flag
    // follows on a later observer of the same change; judged on the part as
    // it is now, as Do judges it.
    vacuum.mCommandReset->UpdateIsDone();
    EXPECT_FALSE(vacuum.mCommandReset->IsDone());
    // Back again: the commands look again at once (said until heard, as a
    // runner's state said before the link's subscription stands is only
    // the broker's kept copy).
    EXPECT_TRUE(WaitUntil(
        [&] {
            peer.daemon.SetRunner("RUNNING");
            return WaitUntil([&] { return vacuum.mCommandReset->IsDone(); }, 250);
        },
        10000));
    peer.daemon.SetRunner(NIoDaemonWatch::GONE_STATE);
    ASSERT_TRUE(WaitUntil([&] { return !vacuum.mCommandReset->IsDone(); }, 10000));
    try {
        vacuum.mCommandReset->Do(true);
        FAIL() << "a stale state completed the reset";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e).back(), "IO_DAEMON_GONE");
    }
}

TEST(Vacuum, AMachineStopTurnsItOff)
{
    IO_TEST_BROKER(broker);
    ScriptedVacuum peer(broker, "ON");
    ASSERT_TRUE(peer.daemon.Start());
    NVacuum_RevA vacuum(nullptr);
    IoTest::EdgerLink link(broker);
    link.AddPart(vacuum);
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return vacuum.mIsOn.GetValue(); }, 5000));
    vacuum.Stop(nullptr);
    EXPECT_TRUE(peer.daemon.WaitFor("_requestedState", "OFF"));

    NSimulator simulator(nullptr);
    NVacuum_Simulated simulated(&simulator);
    simulated.mCommandTurnOn->Do(true);
    ASSERT_TRUE(simulated.mIsOn.GetValue());
    simulated.Stop(nullptr);
    EXPECT_FALSE(simulated.mIsOn.GetValue());
}

TEST(Vacuum, TheSimulatedVacuumSetsItsOwnState)
{
    NSimulator simulator(nullptr);
    NVacuum_Simulated vacuum(&simulator);
    vacuum.mCommandTurnOn->Do(true);
    EXPECT_TRUE(vacuum.mIsOn.GetValue());
    EXPECT_EQ(vacuum.mRequestedState.GetValue(), "ON");
    EXPECT_EQ(vacuum.mCurrentState.GetValue(), "OFF");

    vacuum.mCommandTurnOff->Do(true);
    // Off already: the simulated turn-off does not run again.
    vacuum.mCommandTurnOff->Do(true);
    EXPECT_FALSE(vacuum.mIsOn.GetValue());

    vacuum.mCurrentState.SetValue("ERROR");
    const auto start = Clock::now();
    vacuum.mCommandReset->Do(true);
    EXPECT_EQ(vacuum.mCurrentState.GetValue(), "OFF");
    EXPECT_GE(MsSince(start), 25); // 200 ms of simulator time on a real machine
    // Done within its 1 s time-out, or the reset had failed: nothing more
    // to judge on the test's own clock than a hang.
    EXPECT_LT(MsSince(start), 30000);
}

struct VacuumStateCase {
    const char* state;
    bool before;
    bool after;
};

class VacuumStates : public testing::TestWithParam<VacuumStateCase> {};

TEST_P(VacuumStates, MapTheDaemonStateOnTheOnFlag)
{
    NVacuum_RevA vacuum(nullptr);
    vacuum.mIsOn.SetValue(GetParam().before, false, nullptr, true, true);
    vacuum.mCurrentState.SetValue(GetParam().state);
    EXPECT_EQ(vacuum.mIsOn.GetValue(), GetParam().after) << GetParam().state;
    EXPECT_TRUE(vacuum.SlowUpdate(false));
    EXPECT_EQ(vacuum.mIsOn.GetValue(), GetParam().after);
    EXPECT_FALSE(vacuum.HasError()); // the vacuum never flags an error
}

INSTANTIATE_TEST_SUITE_P(Table, VacuumStates,
                         testing::Values(VacuumStateCase{"ON", false, true}, VacuumStateCase{"OFF", true, false},
                                         VacuumStateCase{"FALSE", true, false}, VacuumStateCase{"ERROR", true, false},
                                         VacuumStateCase{"READY", true, true}, VacuumStateCase{"", true, true},
                                         VacuumStateCase{"INIT", false, false}));

} // namespace
