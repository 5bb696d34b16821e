// The edger's state bases on a simulated machine: the screen commands and
// the successors they lead to, the machine-mode reactions to stops and
// errors, the stop and error sequences of an edging run (queue, X back-off,
// parked calibration, error tray), showing a screen, and the edger cycle's
// start and error backup.

#include "cycle/engine/NEdgerCycle.h"
#include "cycle/tests/EdgerStates.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "job/tray/NTray.h"
#include "machine/axis/NAxisPart.h"
#include "machine/core/NMachine.h"
#include "nutils/param/NStringParam.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NTool.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/planner/NToolPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The tests see the stand-ins of EdgerTest before the real states.
namespace EdgerTest::StateBaseTests {

using CycleTest::CycleLog;
using CycleTest::DialogResponder;
using CycleTest::Trace;

namespace {

// A simulated machine in a private working folder, the edger's status with
// test states as successors, and a run's queue.
class EdgerStates : public ::testing::Test {
protected:
    // The fake command runner goes in through the initialiser list, so it is in place before the
    // body builds the machine and the status.
    EdgerStates() : runner(std::make_shared<NUtils::NFakeCommandRunner>()), scopedRunner(runner)
    {
        previousSetup = NSetupSystem::GetPath();
        // The setup file has to exist before the path is switched and the machine is constructed.
        // Its simulation flag is what the readiness test counts as a calibrated probe, and A123 is
        // the serial number the backup test at the end expects.
        folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                              "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                              "<SerialNumber valid=\"yes\" empty=\"no\">A123</SerialNumber>\n"
                                              "</hardware>\n</root>\n");
        NSetupSystem::SetPath(folder.Path().string() + "/setup/");
        machine = std::make_unique<NMachine>(false);
        status = std::make_unique<NEdgerCycleStatus>(nullptr);
        maker = std::make_shared<TestStateMaker>(trace);
        // The status was built with a null maker and throws when asked for one, so the test maker
        // must be set before a state asks for its successor.
        status->SetStateMaker(maker);
        status->processStates = &queue;
    }
    // Order matters here: the queued states were given raw pointers to the status and the machine,
    // so they go first, then the status, then the machine. The old setup path comes back last.
    // After the cycle test the status pointer is already null and its reset does nothing.
    ~EdgerStates() override
    {
        queue.clear();
        status.reset();
        machine.reset();
        NSetupSystem::SetPath(previousSetup);
    }

    // A run in progress: probe, spindle and finish states queued.
    void QueueRun()
    {
        // The flag is set by hand so that ExpectRunCleared, which wants it false, proves that the
        // handler under test ended the run.
        status->SetCycleRunning(true);
        queue.push_back(std::make_unique<PROBE_PHASE>(status.get(), machine.get(), &queue, trace));
        queue.push_back(std::make_unique<SPINDLE_PHASE>(status.get(), machine.get(), &queue, trace));
        queue.push_back(std::make_unique<FINISH_PROCESS>(status.get(), machine.get(), &queue, trace));
    }

    // The search wants the three deletions next to each other and in this order, with other events
    // allowed only before or after them. A test that loops over cases must clear the trace between
    // them, or the deletions of an earlier case would satisfy the check.
    void ExpectRunCleared()
    {
        EXPECT_TRUE(queue.empty());
        EXPECT_FALSE(status->IsCycleRunning());
        // Deleted from the last to the first.
        const auto events = trace.Get();
        const std::vector<std::string> deletions{"deleted:FINISH_PROCESS", "deleted:SPINDLE_PHASE",
                                                 "deleted:PROBE_PHASE"};
        EXPECT_NE(std::search(events.begin(), events.end(), deletions.begin(), deletions.end()), events.end());
    }

    // Declared first and so destroyed last: the working folder outlasts the machine, the status
    // and the queue, whatever they still do with files as they go.
    WorkingFolder folder;
    std::shared_ptr<NUtils::NFakeCommandRunner> runner;
    NUtils::NScopedCommandRunner scopedRunner;
    std::string previousSetup;
    // Declared ahead of the maker and the queue, so it still exists when states record their
    // deletion.
    Trace trace;
    std::unique_ptr<NMachine> machine;
    std::unique_ptr<NEdgerCycleStatus> status;
    std::shared_ptr<TestStateMaker> maker;
    NEdgerCycleStatus::ProcessQueue queue;
};

// ---------------------------------------------------------------- screens

TEST_F(EdgerStates, ScreenCommandsLeadToTheirScreens)
{
    // The last field tells whether GetNextScreen itself marks the command as processed. Of the
    // codes tried here that holds for 10 alone; for the others the command is still open when the
    // call returns.
    struct Case {
        int code;
        int screen;
        bool resetRequired;
        bool startupDone;
        const char* expected;
        bool markedByTheCall;
    };
    // With code 0 the integer parameter picks the screen, and numbers without a screen (8, 0, -3)
    // give no successor. Code 10 leads to its state without a valid screen number, and code 2
    // leads nowhere even with screen 1. A reset that is due diverts screen 1 but not screen 7.
    const Case cases[] = {
        {0, 1, false, false, "READY:production", false},
        // A reset is due: WAIT_FOR_RESET when the machine passes the readiness
        // test (simulation counts as a calibrated probe), else a new start-up.
        {0, 1, true, true, "WAIT_FOR_RESET", false},
        {0, 1, true, false, "MACHINE_STARTUP", false},
        {0, 2, false, true, "CYCLE_READY", false},
        {0, 3, false, true, "MATERIAL_SETTINGS_READY", false},
        {0, 4, false, true, "CALIBRATION_READY", false},
        {0, 5, false, true, "DIAGNOSTICS_READY", false},
        {0, 6, false, true, "MAINTENANCE_READY", false},
        {0, 7, false, true, "READY:home", false},
        {0, 7, true, true, "READY:home", false},
        {0, 8, false, true, "none", false},
        {0, 0, false, true, "none", false},
        {0, -3, false, true, "none", false},
        {10, 0, false, true, "CALIBRATION_AUTO_SELECT", true},
        {2, 1, false, true, "none", false},
    };
    // One state serves all the cases while the status changes under it, so the successor has to
    // follow the status at the time of the call, not at construction.
    READY screen(status.get(), machine.get(), trace);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " screen " << c.screen << " reset "
                                        << c.resetRequired << " started " << c.startupDone);
        status->resetRequired = c.resetRequired;
        status->startupDone = c.startupDone;
        // With the axes homed and the machine simulated, readiness hangs on startupDone alone.
        // That is what separates the two rows with a reset due: true gives WAIT_FOR_RESET, false
        // gives MACHINE_STARTUP.
        status->axesHomed = true;
        NEdgerCycleCommand command;
        NCycleCommand::Arguments arguments;
        arguments.intParameterA = c.screen;
        command.Post(c.code, arguments);
        std::unique_ptr<NCycleState> next(screen.GetNextScreen(&command));
        EXPECT_EQ(Describe(next.get()), c.expected);
        EXPECT_EQ(command.HasBeenProcessed(), c.markedByTheCall);
    }
}

TEST_F(EdgerStates, ShowScreenAsksTheHmiAndWaitsForItsAcknowledgement)
{
    NCycleMessage shared;
    // ShowScreen blocks until the dialog is acknowledged, so the responder must be watching the
    // shared message before the call, or the test would hang.
    DialogResponder responder(shared);
    DIAGNOSTICS_READY state(status.get(), machine.get(), trace);
    state.SetMessagePointer(&shared);

    state.ShowScreen(NEdgerCycleState::SCREEN_DIAGNOSTIC);

    ASSERT_EQ(responder.Count(), 1u);
    EXPECT_EQ(responder.Seen()[0].type, NCycleMessage::MSG_TYPE_SHOW_SCREEN);
    EXPECT_EQ(responder.Seen()[0].buttons, NCycleMessage::MSG_BUTTONS_NONE);
    // The value sent to the HMI is the same number that code 0 takes for this screen: 5 leads to
    // DIAGNOSTICS_READY in the table above.
    EXPECT_EQ(responder.Seen()[0].intValue, 5);
    responder.StopAnswering();
    responder.Detach();
}

// ---------------------------------------------------------------- machine-mode states

TEST_F(EdgerStates, MachineModeStatesLeadStopsToDiagnosticsAndErrorsToAReset)
{
    DIAGNOSTICS_READY state(status.get(), machine.get(), trace);
    NLogSource source("DIAGNOSTICS_READY");
    state.SetLogSourcePointer(&source);

    // The menu is switched off before each handler so that finding it on afterwards shows that the
    // handler enabled it.
    status->menuEnabled = false;
    std::unique_ptr<NCycleState> next(state.HandleStop(false));
    EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
    EXPECT_TRUE(status->menuEnabled);
    EXPECT_FALSE(status->resetRequired);

    status->menuEnabled = false;
    next.reset(state.HandleError("failed"));
    EXPECT_EQ(Describe(next.get()), "WAIT_FOR_RESET");
    EXPECT_TRUE(status->menuEnabled);
    // An error leads to WAIT_FOR_RESET through the returned state alone. The flag stays false here
    // and is raised by the forced stop below.
    EXPECT_FALSE(status->resetRequired);

    // A machine-initialisation error forces a reset.
    next.reset(state.HandleStop(true));
    EXPECT_EQ(Describe(next.get()), "WAIT_FOR_RESET");
    EXPECT_TRUE(status->resetRequired);
    EXPECT_NE(CycleLog().find("Handle Stop and force Reset"), std::string::npos);

    status->menuEnabled = false;
    state.HandleExit();
    EXPECT_TRUE(status->menuEnabled);
}

TEST_F(EdgerStates, WaitForPartsToStopClearsTheStopRequest)
{
    DIAGNOSTICS_READY state(status.get(), machine.get(), trace);
    // The stop is made first and checked, so that the running machine at the end can be put down
    // to WaitForPartsToStop. It does more than wait: it also withdraws the stop request.
    ASSERT_TRUE(machine->Stop());
    ASSERT_TRUE(machine->IsMachineStopped());
    state.WaitForPartsToStop();
    EXPECT_TRUE(machine->IsMachineRunning());
}

TEST_F(EdgerStates, AFailingMaterialLookUpOfOneLensLeavesItAloneAndTheOtherLensGoesOn)
{
    NJob::NTray tray;
    status->tray = &tray;
    // Right: a material id the (empty) library does not know.
    tray.RightLens.LMATID.SetValue(999);
    // Both lenses start with Thick true and AR false. The right one must keep these values after
    // its failed look-up, while the left one must end with both flipped, which shows that it was
    // really updated.
    tray.RightLens.Thick.SetValue(true);
    tray.RightLens.AR.SetValue(false);
    tray.RightLens.CPID.SetValue(1);
    // Left: no material id, so the material type is used; no type either.
    tray.LeftLens.LMATID.SetValue(-1);
    tray.LeftLens.LMATTYPE.SetValue(-1);
    tray.LeftLens.Thick.SetValue(true);
    tray.LeftLens.AR.SetValue(false);
    tray.LeftLens.CPID.SetValue(1);
    DIAGNOSTICS_READY state(status.get(), machine.get(), trace);

    // Each result starts with the opposite of what is expected, so a call that leaves one of them
    // unwritten fails the test.
    bool rightOk = true;
    bool leftOk = false;
    state.UpdateTrayMaterials(rightOk, leftOk);

    EXPECT_FALSE(rightOk);
    EXPECT_TRUE(tray.RightLens.Thick.GetValue());
    EXPECT_FALSE(tray.RightLens.AR.GetValue());
    // Having neither a material id nor a type counts as success, not as a failed look-up, and the
    // lens flags are overwritten.
    EXPECT_TRUE(leftOk);
    EXPECT_FALSE(tray.LeftLens.Thick.GetValue());
    EXPECT_TRUE(tray.LeftLens.AR.GetValue());
    // The tray is local to the test and the status lives on in the fixture, so the pointer is
    // taken back before the tray goes.
    status->tray = nullptr;
}

// ---------------------------------------------------------------- process states

// A planner that is never started; the test only asks whether it was told to stop.
class IdlePlanner {
public:
    // The planner receives pointers to the tray, the parameters and the options of this object.
    // They are declared before it, so they are built earlier and destroyed later; keep that order
    // when adding members.
    IdlePlanner()
        : planner(&tray.RightLens, &tray.Frame.RightEye, &params, nullptr, &options, 0.25, nullptr, nullptr, true)
    {
    }
    bool StopRequested() const { return planner.StopRequested(); }
    NToolPath* Get() { return &planner; }

private:
    // Deriving from NToolPath gives the test access to the stop flag, which the planner's users
    // cannot read directly.
    struct Planner : NToolPath {
        using NToolPath::NToolPath;
        bool StopRequested() const { return mStopRequested.load(); }
    };
    NJob::NTray tray;
    NCycleParams params;
    NEdgeProfile::NLensProfileOptions options;
    Planner planner;
};

TEST_F(EdgerStates, AStopDuringARunEndsItAndResetsBeforeTheScreenItCameFrom)
{
    struct Case {
        const char* name;
        bool force;
        bool calibrationParked;
        bool toolCalibration;
        bool cancelFails;
        const char* expected;
    };
    // The screen inside RESET(...) is where the operator lands after the reset. Without a parked
    // calibration it is production; with one it is the calibration screen, or the material
    // settings when a calibration tool is set.
    const Case cases[] = {
        {"operator stop", false, false, false, false, "RESET(READY:production)"},
        {"init error", true, false, false, false, "RESET(READY:production)"},
        {"calibration cut", false, true, false, false, "RESET(CALIBRATION_READY)"},
        {"tool calibration cut", false, true, true, false, "RESET(MATERIAL_SETTINGS_READY)"},
        // A calibration that cannot restore what it changed still lets the stop end in a reset.
        {"failing cancel", false, true, false, true, "RESET(CALIBRATION_READY)"},
    };
    NCylinderTool tool("T1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->resetRequired = false;
        status->menuEnabled = false;
        status->calibrationTool = c.toolCalibration ? &tool : nullptr;
        if (c.calibrationParked) {
            // The status takes ownership, so the raw pointer serves only to set cancelFails
            // beforehand. The handler has to cancel the calibration, delete it and leave the
            // status with a null pointer, even if the cancel fails.
            auto* calibration = new CALIBRATION_STEP(status.get(), machine.get(), trace);
            calibration->cancelFails = c.cancelFails;
            status->activeCalibration.reset(calibration);
        }
        QueueRun();
        // A new planner for each case, so that a stop flag raised by an earlier case cannot pass
        // for this one.
        IdlePlanner planner;
        status->toolPath = planner.Get();
        NCycleMessage dialog;
        NLogSource source("PROBE_PHASE");
        // The handler runs on a state that is not in the queue. Emptying the queue deletes the
        // queued PROBE_PHASE, and this way that is not the object whose method is still running.
        PROBE_PHASE state(status.get(), machine.get(), &queue, trace);
        state.SetMessagePointer(&dialog);
        state.SetLogSourcePointer(&source);

        std::unique_ptr<NCycleState> next(state.HandleStop(c.force));

        EXPECT_EQ(Describe(next.get()), c.expected);
        ExpectRunCleared();
        EXPECT_TRUE(machine->IsMachineStopped());
        EXPECT_TRUE(status->menuEnabled);
        // The next state is a RESET in both cases, but resetRequired is raised only by a forced
        // stop. After an operator stop it stays false.
        EXPECT_EQ(status->resetRequired.load(), c.force);
        EXPECT_EQ(trace.Has("cancel:dialog"), c.calibrationParked);
        EXPECT_EQ(trace.Has("deleted:CALIBRATION_STEP"), c.calibrationParked);
        EXPECT_EQ(status->activeCalibration, nullptr);
        EXPECT_TRUE(planner.StopRequested());
        // The planner ends with this pass of the loop, so the status must let go of it. The stop
        // request is cleared as well, because the next case has to start with a running machine.
        status->toolPath = nullptr;
        machine->ClearStopRequest();
        trace.Clear();
    }
    status->calibrationTool = nullptr;
}

TEST_F(EdgerStates, AStopWhileASpindlePhaseCutsBacksXOffBeforeTheMachineStops)
{
    NAxisPart* x = machine->GetAxis_X();
    ASSERT_NE(x, nullptr);
    struct Case {
        bool spindlePhase;
        bool cutting;
        double moved;
    };
    // X moves only if both conditions hold: a spindle phase that is cutting backs off by 10, an
    // idle one stays put. In the last row the cutting flag goes unused, since a probe phase has no
    // back-off.
    const Case cases[] = {{true, true, 10.0}, {true, false, 0.0}, {false, true, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spindle phase " << c.spindlePhase << " cutting " << c.cutting);
        // Measured anew for each case, because the position carries over: if the first case starts
        // at 0 it leaves X at 10, and the second must then end at 10 as well.
        const double before = x->GetActualPosition().GetValue();
        NLogSource source("PHASE");
        std::unique_ptr<NEdgerCycleProcessState> state;
        if (c.spindlePhase) {
            auto* spindle = new SPINDLE_PHASE(status.get(), machine.get(), &queue, trace);
            spindle->cutting = c.cutting;
            state.reset(spindle);
        } else {
            state.reset(new PROBE_PHASE(status.get(), machine.get(), &queue, trace));
        }
        state->SetLogSourcePointer(&source);

        // No run is queued in this test, so the stop also has to work with an empty queue.
        std::unique_ptr<NCycleState> next(state->HandleStop(false));

        EXPECT_NEAR(x->GetActualPosition().GetValue() - before, c.moved, 1e-6);
        EXPECT_TRUE(machine->IsMachineStopped());
        machine->ClearStopRequest();
    }
}

TEST_F(EdgerStates, AnErrorDuringARunKeepsTheTrayAndWaitsForAReset)
{
    for (bool withTray : {true, false}) {
        SCOPED_TRACE(withTray ? "with tray" : "without tray");
        // The file kept in the first pass would otherwise still be there in the second, where its
        // absence is expected.
        std::filesystem::remove_all("temp");
        NJob::NTray tray;
        status->tray = withTray ? &tray : nullptr;
        status->menuEnabled = false;
        QueueRun();
        NLogSource source("SPINDLE_PHASE");
        SPINDLE_PHASE state(status.get(), machine.get(), &queue, trace);
        state.SetLogSourcePointer(&source);

        std::unique_ptr<NCycleState> next(state.HandleError("failed"));

        EXPECT_EQ(Describe(next.get()), "WAIT_FOR_RESET");
        // Written even when nothing of the folder existed before.
        EXPECT_EQ(std::filesystem::exists(NEdgerCycleProcessState::kErrorTrayPath), withTray);
        ExpectRunCleared();
        EXPECT_TRUE(status->menuEnabled);
        EXPECT_TRUE(machine->IsMachineStopped());
        machine->ClearStopRequest();
        trace.Clear();
    }
    status->tray = nullptr;
}

TEST_F(EdgerStates, ATrayThatCannotBeKeptDoesNotHideTheError)
{
    // A plain file called temp blocks the creation of a folder of that name, so keeping the tray
    // fails. The handler must log this and carry on: clear the run, stop the machine and return
    // WAIT_FOR_RESET as usual.
    folder.WriteFile("temp", "a file where the folder should be");
    NJob::NTray tray;
    status->tray = &tray;
    QueueRun();
    NLogSource source("PROBE_PHASE");
    PROBE_PHASE state(status.get(), machine.get(), &queue, trace);
    state.SetLogSourcePointer(&source);

    std::unique_ptr<NCycleState> next(state.HandleError("failed"));

    EXPECT_EQ(Describe(next.get()), "WAIT_FOR_RESET");
    ExpectRunCleared();
    EXPECT_TRUE(machine->IsMachineStopped());
    EXPECT_NE(CycleLog().find("Unable to save"), std::string::npos);
    status->tray = nullptr;
}

TEST_F(EdgerStates, AnExitEmptiesTheQueue)
{
    QueueRun();
    FINISH_PROCESS state(status.get(), machine.get(), &queue, trace);
    state.HandleExit();
    ExpectRunCleared();
    // Unlike a stop or an error, an exit empties the queue and ends the run without stopping the
    // machine.
    EXPECT_TRUE(machine->IsMachineRunning());
}

TEST_F(EdgerStates, QueuedStatesAreReachedByIndexWithinTheQueueOnly)
{
    QueueRun();
    PROBE_PHASE state(status.get(), machine.get(), &queue, trace);
    // The index counts from the front of the queue, not from the calling state, which is not
    // queued here. With three states 0 to 2 are valid; 3 and -1 throw.
    EXPECT_EQ(state.GetFutureNextState(1), queue[1].get());
    EXPECT_THROW(state.GetFutureNextState(3), std::out_of_range);
    EXPECT_THROW(state.GetFutureNextState(-1), std::out_of_range);

    PROBE_PHASE noQueue(status.get(), machine.get(), nullptr, trace);
    // A state without a queue answers with null instead of throwing, so a caller has to check the
    // result as well as the range.
    EXPECT_EQ(noQueue.GetFutureNextState(0), nullptr);
    noQueue.ClearProcessStates(); // nothing to empty
    // The status still points at the fixture's queue, yet its three states survive: clearing goes
    // through the state's own queue pointer, not through the status.
    EXPECT_EQ(queue.size(), 3u);

    // A copy shares the queue and the phase.
    std::unique_ptr<NEdgerCycleProcessState> copy = queue[1]->Clone();
    EXPECT_EQ(copy->GetStateID(), "SPINDLE_PHASE");
    // The clone holds the same queue pointer, not a copy of the queue, so emptying the queue
    // through either state affects both.
    EXPECT_EQ(copy->GetProcessStates(), &queue);
}

// ---------------------------------------------------------------- the edger cycle

// The edger cycle with the serial number of each backup recorded instead of
// the backup taken.
class RecordingEdgerCycle : public NEdgerCycle {
public:
    RecordingEdgerCycle(NEdgerCycleStatus* status, NMachine* machine, Trace& trace)
        : NEdgerCycle(status, machine), mTrace(trace)
    {
    }
    // The thread has to end in this destructor. Once it returns, the override below and the trace
    // reference are gone, while a thread still running could yet take a backup.
    ~RecordingEdgerCycle() override { EndThread(); }

protected:
    void TakeErrorBackup() override
    {
        // The serial number may be null, and then the trace gets "none", so a missing number shows
        // up as a failed check and not as a crash.
        NUtils::NStringParam* serial = GetSerialNumberForBackup();
        mTrace.Add("backup:" + (serial != nullptr ? serial->GetValue() : std::string("none")));
    }

private:
    Trace& mTrace;
};

TEST_F(EdgerStates, TheCycleStartsUpAndNamesTheErrorBackupAfterTheMachine)
{
    // The hook is set before the cycle exists, so the very first state already fails and sends the
    // cycle down its error path.
    maker->onExecute = [] { throw NUtils::NWException("start-up failed"); };
    // The cycle takes over the status, which leaves the fixture's pointer null. The machine stays
    // with the fixture, so the cycle must be gone before the fixture is torn down.
    auto* cycle = new RecordingEdgerCycle(status.release(), machine.get(), trace); // owns the status
    std::unique_ptr<RecordingEdgerCycle> owner(cycle);
    DialogResponder responder(*cycle->GetMessagePointer());
    EXPECT_EQ(cycle->GetEdgerCommand(), cycle->GetCommand());
    // Resume comes after the hook and the responder are in place, so the cycle's first state finds
    // both.
    cycle->Resume();

    ASSERT_TRUE(trace.WaitFor("exec:WAIT_FOR_RESET"));
    EXPECT_EQ(trace.Get().front(), "exec:MACHINE_STARTUP");
    // This needs no wait of its own as long as the backup is taken before the next state executes:
    // WAIT_FOR_RESET has already been seen.
    EXPECT_TRUE(trace.Has("backup:A123"));

    responder.StopAnswering();
    owner.reset();
}

} // namespace

} // namespace EdgerTest::StateBaseTests
