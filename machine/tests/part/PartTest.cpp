// The part base: the creation rule, power line, errors, stops and init.
#include "PartTestSupport.h"

#include "machine/part/NCycleExceptions.h"

#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using NUtils::NWException;

namespace {

struct RevisionCase {
    bool simulation;
    const char* revision;
    bool simulated;
};

class SimulationRevision : public testing::TestWithParam<RevisionCase> {};

TEST_P(SimulationRevision, FollowsTheCreationRule)
{
    const RevisionCase& c = GetParam();
    EXPECT_EQ(NPart::IsSimulationRev(c.simulation, c.revision), c.simulated)
        << "simulation " << c.simulation << ", revision " << c.revision;
}

INSTANTIATE_TEST_SUITE_P(Table, SimulationRevision,
                         testing::Values(RevisionCase{true, "NONE", false}, RevisionCase{false, "A", false},
                                         RevisionCase{false, "Sim", true}, RevisionCase{false, "SimulationMode", true},
                                         RevisionCase{true, "A", true}, RevisionCase{false, "NONE", false},
                                         RevisionCase{false, "sim", false}, RevisionCase{true, "", true}));

TEST(Part, IsInSimulationReadsTheRevisionPrefix)
{
    EXPECT_TRUE(TestPart("P", "Simulated").IsInSimulation());
    EXPECT_TRUE(TestPart("P", "Sim").IsInSimulation());
    EXPECT_FALSE(TestPart("P", "A").IsInSimulation());
    EXPECT_FALSE(TestPart("P", "Si").IsInSimulation());
    EXPECT_FALSE(TestPart("P", "").IsInSimulation());
}

TEST(Part, TheLinearAxesLogUnderTheMachineNames)
{
    EXPECT_EQ(TestPart("X AXIS").GetLogSource().GetName(), "Y-Size AXIS");
    EXPECT_EQ(TestPart("Z AXIS").GetLogSource().GetName(), "X-Bevel AXIS");
    EXPECT_EQ(TestPart("C AXIS").GetLogSource().GetName(), "C AXIS");
    EXPECT_EQ(TestPart("LENS CLAMP", "A").GetTranslatedName(), "Test part (A)");
}

// Notes when it lets go of what it observes and when it goes.
class OrderedCommand : public TestCommand {
public:
    explicit OrderedCommand(std::vector<std::string>* events) : mEvents(events) {}
    ~OrderedCommand() override { mEvents->push_back("destroyed"); }
    void StopObserving() override
    {
        mEvents->push_back("stopped");
        TestCommand::StopObserving();
    }

private:
    std::vector<std::string>* mEvents;
};

// A value changed on another thread while a command's own destructor has run
// and its bases' have not would find only the base's pure functions: every
// command stops observing before any part deletes it.
TEST(Part, CommandsStopObservingBeforeThePartDeletesThem)
{
    const std::vector<std::string> stoppedThenDestroyed{"stopped", "destroyed"};
    NUtils::NBoolParam line(false); // outlives the part
    std::vector<std::string> events;
    {
        TestPart part;
        auto* deleted = new OrderedCommand(&events);
        part.AddCommand(deleted, true);
        deleted->ConnectPowerLine(&line);
        part.DeleteCommand(deleted);
        EXPECT_EQ(events, stoppedThenDestroyed);
        EXPECT_TRUE(part.GetAllCommands().empty());

        events.clear();
        auto* first = new OrderedCommand(&events);
        auto* second = new OrderedCommand(&events);
        part.AddCommand(first, true);
        part.AddCommand(second, false);
        first->ConnectPowerLine(&line);
        second->ConnectPowerLine(&line);
    }
    // The part's own end: all commands let go first, then all go.
    EXPECT_EQ(events, (std::vector<std::string>{"stopped", "stopped", "destroyed", "destroyed"}));
    line.SetValue(true, false, nullptr, true, true); // reaches no command
}

// A value the command observes changed on another thread just before the
// part lets the command go: that update, still inside the command, is waited
// for before the command's own destructor runs (which would take away what
// the update uses), and a notification that comes later is ignored.
TEST(Part, ACommandGoesOnlyOnceAnUpdateInsideItHasLeft)
{
    // The update holds here, inside the command's done test, until released.
    struct Gate {
        std::atomic<bool> armed{false};
        std::atomic<bool> inside{false};
        std::atomic<bool> released{false};
        std::atomic<bool> destroyed{false};
        std::atomic<bool> destroyedWhileInside{false};
    };
    static Gate gate;
    class HeldCommand : public TestCommand {
    public:
        ~HeldCommand() override { gate.destroyed = true; }
        void CheckIsDone() override
        {
            if (gate.armed.exchange(false)) {
                gate.inside = true;
                ArvexTest::WaitUntil([] { return gate.released.load(); }, 10000);
                gate.destroyedWhileInside = gate.destroyed.load();
            }
            TestCommand::CheckIsDone();
        }
    };

    NUtils::NBoolParam line(false); // outlives the part
    TestPart part;
    auto* command = new HeldCommand;
    part.AddCommand(command, true);
    command->ConnectPowerLine(&line);
    // Stopped: the update that follows the done test ends at the stop check.
    command->Stop(nullptr);
    gate.armed = true;
    std::thread updater([&] { line.SetValue(true, false, nullptr, true, true); });
    ASSERT_TRUE(ArvexTest::WaitUntil([] { return gate.inside.load(); }, 10000));
    std::thread deleter([&] { part.DeleteCommand(command); });
    // Time for the deletion to get as far as it may while the update is inside.
    ArvexTest::WaitUntil([] { return gate.destroyed.load(); }, 200);
    gate.released = true;
    updater.join();
    deleter.join();
    EXPECT_TRUE(gate.destroyed);
    EXPECT_FALSE(gate.destroyedWhileInside) << "the command's destructor ran under an update";
    line.SetValue(false, false, nullptr, true, true); // reaches no command
}

TEST(Part, ThePowerLineIsOnUntilOneIsConnected)
{
    NUtils::NBoolParam line(false); // outlives the part that watches it
    TestPart part;
    auto* command = new TestCommand;
    part.AddCommand(command, true);
    EXPECT_TRUE(part.IsMainPowerLineOn());
    EXPECT_NO_THROW(part.CheckMainPowerLine());

    part.ConnectPowerLine(&line);
    EXPECT_FALSE(part.IsMainPowerLineOn());
    try {
        part.CheckMainPowerLine();
        FAIL() << "no error with the power off";
    } catch (const NWException& e) {
        EXPECT_EQ(e.GetErrorID().GetID().GetKey(), "MAIN_POWER_OFF");
    }
    // The commands follow the line they were connected to.
    EXPECT_FALSE(command->CanDo());
    line.SetValue(true, false, nullptr, true, true);
    EXPECT_TRUE(command->CanDo());
}

TEST(Part, ErrorChecksNeedTheFlagThePowerAndNoError)
{
    TestPart part;
    EXPECT_FALSE(part.CanCheckForMotionBoardError());
    part.SetErrorCheckEnabled(true);
    EXPECT_TRUE(part.CanCheckForMotionBoardError());

    part.FireError(NWException(TestKey("FAILED")));
    EXPECT_TRUE(part.HasError());
    EXPECT_EQ(part.GetError().GetErrorID().GetID().GetKey(), "FAILED");
    EXPECT_FALSE(part.CanCheckForMotionBoardError());
    part.ClearStopRequest();
    EXPECT_FALSE(part.HasError());
    EXPECT_TRUE(part.CanCheckForMotionBoardError());

    part.Stop(nullptr);
    EXPECT_FALSE(part.CanCheckForMotionBoardError());
}

TEST(Part, UnlistedCommandsAreStillOwnedStoppedAndOverridden)
{
    int destroyed = 0;
    {
        TestPart part;
        auto* listed = new TestCommand;
        auto* hidden = new TestCommand;
        listed->destroyed = &destroyed;
        hidden->destroyed = &destroyed;
        part.AddCommand(listed, true);
        part.AddCommand(hidden, false);
        ASSERT_EQ(part.GetListOfCommands().size(), 1u);
        EXPECT_EQ(part.GetListOfCommands().front(), listed);

        part.SetOverride(true);
        EXPECT_TRUE(hidden->IsOverride());
        part.Stop(nullptr);
        EXPECT_TRUE(hidden->IsStopRequested());
        part.ClearStopForAllCommands();
        EXPECT_FALSE(hidden->IsStopRequested());
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(Part, StoppingHardwareGoesOnAfterAFailure)
{
    TestPart part;
    TestCommand* commands[3];
    for (auto*& command : commands) {
        command = new TestCommand;
        command->ExecuteWhenStopping();
        part.AddCommand(command, true);
    }
    auto* unmarked = new TestCommand;
    part.AddCommand(unmarked, true);
    commands[1]->onExecute = [] { throw NWException(TestKey("FAILED")); };
    commands[2]->onExecute = [] { throw std::runtime_error("not keyed"); };

    part.Stop(nullptr);
    for (auto* command : commands)
        EXPECT_EQ(command->executed, 1);
    EXPECT_EQ(commands[0]->postExecuted, 1);
    EXPECT_EQ(unmarked->executed, 0);
}

TEST(Part, InitRunsTheInitCommandWhenThereIsOne)
{
    TestPart part;
    EXPECT_NO_THROW(part.Init());
    auto* init = new TestCommand;
    init->timeoutMs = 0;
    part.AddCommand(init, false);
    part.SetInitCommand(init);
    // Init waits: a command that does not complete fails the init.
    EXPECT_THROW(part.Init(), NWException);
    EXPECT_EQ(init->executed, 1);
    init->SetDone(true);
    init->AllowRedo(true);
    EXPECT_NO_THROW(part.Init());
    EXPECT_EQ(init->executed, 2);
}

TEST(CycleExceptions, ADefaultStopHasAnEmptyText)
{
    const NCycleStopException stop;
    EXPECT_EQ(stop.GetErrorID().GetID().GetKey(), "CYCLE_STOP_EXCEPTION");
    EXPECT_EQ(NUtils::NWTranslator::GetText(stop.GetErrorID().GetID(), NUtils::NWTranslator::ENGLISH).Str(), "");
    EXPECT_EQ(NCycleExitException().GetText().Str(), "A cycle exit has been requested.");
    EXPECT_EQ(NMachineInitException().GetText().Str(),
              "Initialization state of parts do not match, reset required");
}

TEST(CycleExceptions, AStopBuiltFromAFailureKeepsIt)
{
    NWException failure(TestKey("FAILED"), NUtils::NWStringVar("AXIS_ID", 3));
    failure.AddChildException(NWException(TestKey("NOT_DONE")));
    const NCycleStopException stop(failure);
    EXPECT_EQ(stop.GetErrorID().GetID().GetKey(), "FAILED");
    EXPECT_EQ(stop.GetErrorID().GetVars().GetIntVariables().at("AXIS_ID"), 3);
    ASSERT_EQ(stop.GetNumberOfErrorStacked(), 1u);
    EXPECT_EQ(stop.GetStackedErrorID(0).GetID().GetKey(), "NOT_DONE");

    // Caught as a keyed exception as well.
    try {
        throw NCycleStopException(TestKey("FAILED"));
    } catch (const NWException& e) {
        EXPECT_NE(dynamic_cast<const NCycleStopException*>(&e), nullptr);
    }
}

} // namespace
