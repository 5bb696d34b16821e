// The diagnostics states (the command table of the diagnostics screen, the
// run of a chosen part command with the door question, the hand-over of a
// test command, the job picker) and the maintenance screen's cleaning of the
// polishing wheel and cleaning moves, on a simulated machine.

#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/states/diag/CLEAN_MOVES.h"
#include "cycle/states/diag/CLEAN_POLISH_WHEEL.h"
#include "cycle/states/diag/DIAGNOSTICS.h"
#include "cycle/states/diag/DIAGNOSTICS_AUX.h"
#include "cycle/states/diag/DIAGNOSTICS_HOME_REPEAT.h"
#include "machine/probe/NProbe.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/tests/DiagStatesFixture.h"
#include "cycle/tests/EdgerStates.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/core/NScheduler.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/safety/NSafety.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NSimulator.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "machine/tester/NPartTester.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/text/NWException.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NTool.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

namespace DiagStatesTests {

namespace fs = std::filesystem;
namespace S = NEdgerCycleStates;
using CycleTest::Answer;
using CycleTest::DialogResponder;
using CycleTest::Respond;
using CycleTest::SeenDialog;
using CycleTest::Trace;
using EdgerTest::Describe;
using EdgerTest::MadeState;

namespace {

// Made by StandInMaker::DownloadJob in place of the application's download state. It keeps the job
// name it was asked for, which the job picker test compares with the label picked in the dialog.
class DOWNLOAD_JOB : public MadeState {
public:
    using MadeState::MadeState;
    std::string jobName;
};
// Adds nothing to MadeState; having a type of its own lets the command table test expect the name
// MACHINE_SETUP for code 9.
class MACHINE_SETUP : public MadeState {
public:
    using MadeState::MadeState;
};

// The application's maker with the successors outside this folder replaced
// by stand-ins that record how they were made.
class StandInMaker : public NEdgerModeStateMaker {
public:
    // The maker keeps a reference to the trace and hands the same trace to mStandIns, so the
    // states made here and those made there share one record. The trace has to outlive the maker.
    explicit StandInMaker(Trace& trace) : mTrace(trace), mStandIns(trace) {}
    // The first five overrides pass their arguments unchanged to mStandIns, so a successor outside
    // the diagnostics folder is made without running its real work. Makers not overridden here
    // stay those of NEdgerModeStateMaker, which is how the real diagnostics states still appear as
    // successors.
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.WaitForReset(s, m, f);
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.Reset(s, m, f);
    }
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* s, NMachine* m) override { return mStandIns.CycleReady(s, m); }
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return mStandIns.DiagnosticsReady(s, m);
    }
    NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* s, NMachine* m, NPartCommand* c) override
    {
        return mStandIns.MaintenanceReady(s, m, c);
    }
    // The following state f is handed to followUp, which owns it from then on and deletes it
    // together with the new state. The caller must not delete f itself.
    NEdgerCycleState* MachineSetup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        auto* state = new DiagStatesTests::MACHINE_SETUP(s, m, mTrace);
        state->followUp.reset(f);
        return state;
    }
    // The job name is copied into the state, so it stays valid after the caller's string is gone.
    // The bool argument has no name because nothing here depends on it.
    NEdgerCycleState* DownloadJob(NEdgerCycleStatus* s, NMachine* m, const std::string& job, bool) override
    {
        auto* state = new DiagStatesTests::DOWNLOAD_JOB(s, m, mTrace);
        state->jobName = job;
        return state;
    }

private:
    Trace& mTrace;
    EdgerTest::TestStateMaker mStandIns;
};

// Answers dialogs whose text holds a key as given, the others as AnswerOk.
DialogResponder::Script Answers(std::vector<std::pair<std::string, Answer>> rules)
{
    // The rules are captured by value, since the script is called long after Answers has returned.
    // They are tried in the given order and the first key found anywhere in the text wins, so a
    // more specific key has to stand before a shorter one that it contains.
    return [rules](const SeenDialog& dialog) -> std::optional<Answer> {
        for (const auto& [key, answer] : rules)
            if (dialog.text.find(key) != std::string::npos)
                return answer;
        return DialogResponder::AnswerOk(dialog);
    };
}

// Every C target the cycle sets, with the Z target set with it.
class TargetLog : public NUtils::NObserver {
public:
    // Only the C axis is observed, and Z is read at the moment C changes. A stroke therefore gives
    // one entry, but the pair belongs together only if the cycle sets the Z target before the C
    // target; a Z target set later would first appear in the next entry.
    TargetLog(NAxisPart* z, NAxisPart* c) : mZ(z), mC(c) { mC->GetTargetPosition().AddObserver(this); }
    // Takes the observer off the C axis before the mutex and the list are destroyed. The log must
    // go before the machine does, which holds for a local variable of a test, as the machine
    // belongs to the fixture.
    ~TargetLog() override { mC->GetTargetPosition().RemoveObserver(this); }
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        // The same mutex guards the list here and in Get, so a target may be logged on one thread
        // while the test reads on another.
        std::lock_guard<std::mutex> lock(mMutex);
        mTargets.emplace_back(mZ->GetTargetPosition().GetValue(), mC->GetTargetPosition().GetValue());
    }
    // Returns a copy made under the lock, so the caller can walk through it while further targets
    // are still being logged.
    std::vector<std::pair<double, double>> Get() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTargets;
    }

private:
    NAxisPart* mZ;
    NAxisPart* mC;
    mutable std::mutex mMutex;
    std::vector<std::pair<double, double>> mTargets;
};

// Runs one state at a time on the fixture's simulated machine and checks the successor, the
// dialogs seen, the screens shown and the machine's values. Googletest builds a new fixture for
// every test, but within a test the machine keeps its state from one run to the next, so the order
// of the blocks matters.
class DiagStates : public DiagTest::DiagStatesFixture {
protected:
    // The base class is constructed first, so status and trace already exist when the maker is
    // installed. The maker has to be in place before a state asks for its successor.
    DiagStates() : DiagStatesFixture("DiagStates") { status->SetStateMaker(std::make_shared<StandInMaker>(trace)); }

    // Waits until the simulator has applied every change scheduled so far
    // and the scheduler has run its tasks (a closing door has the axes
    // initialised again): a value the test writes next cannot be overwritten
    // by a change still on its way.
    void Settle()
    {
        // Both conditions are tested in the same poll, because a scheduled task can put new
        // changes on the simulator and an empty simulator alone proves little. A machine without a
        // scheduler is judged by the simulator alone.
        NSimulator& simulator = machine->GetMachineParts()->GetSimulator();
        NScheduler* scheduler = machine->GetScheduler();
        const bool settled = ArvexTest::WaitUntil(
            [&] {
                return simulator.GetPendingCount() == 0 && (scheduler == nullptr || !scheduler->HasTasksScheduled());
            },
            20000);
        // A failed ASSERT in a helper leaves Settle but not the test that called it: the failure
        // is recorded and the test goes on with its next line.
        ASSERT_TRUE(settled) << "the simulated machine did not settle: " << simulator.GetPendingCount()
                             << " simulated changes still pending";
    }
    // A part of the message is enough, and it does not matter when or how often the dialog
    // appeared. A check that something was not shown therefore has to stand before any run that
    // may show it.
    bool Shown(const std::string& text) const
    {
        for (const SeenDialog& dialog : hmi.Seen())
            if (dialog.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The factory assembly has no polishing wheel: one is fitted to it
    // (a profiled wheel with the finisher's processes, wet polishing among them).
    NTool* FitPolishWheel(double length)
    {
        // Looks the assembly up by its ID, since its place in the store is not fixed here. The
        // loop runs to the end, so the last match would win. With no match the result is null,
        // which the callers stop on with ASSERT_NE.
        NToolStore* store = machine->GetProcessData()->GetToolStore();
        NToolAssembly* main = nullptr;
        for (unsigned i = 0; i < store->GetNumberOfTools(); ++i)
            if (store->GetToolAssembly(i)->GetAssemblyID() == "07-316-852")
                main = store->GetToolAssembly(i);
        if (main == nullptr)
            return nullptr;
        // The stack's own polishing wheel, or one fitted to a stack without.
        NTool* wheel = PolishWheel();
        // Only a stack without a polishing wheel gets a new tool, so calling this on a fitted
        // stack resizes the existing wheel instead of adding a second one.
        if (wheel == nullptr) {
            main->AddTool("BEVEL", "Polish");
            wheel = main->GetTool("Polish");
            wheel->GetProcessDataUnsafeCalibrationOnly().SetProcessData(
                machine->GetProcessData()->GetProcessDataLibrary()->GetToolType("FINISHER"));
        }
        // Radius and Z are set whether the wheel was found or added, so the tests can calculate
        // with fixed numbers. The placement test relies on the radius of 50.
        wheel->SetRadius(50.0);
        wheel->SetZ(-20.0);
        wheel->SetLength(length);
        // The wheel is looked up again instead of returning the local pointer. The result is null
        // if the tool store does not list the tool under the wet polishing phase for "Poly", so a
        // badly fitted wheel shows up in the caller's assertion.
        return PolishWheel();
    }
    NTool* PolishWheel()
    {
        // The list lives only during this call, so what leaves the method is the tool pointer
        // taken out of the item and not the item itself.
        NUtils::NListParam tools;
        machine->GetProcessData()->GetToolStore()->GetFrameSpecificListOfToolInstalled(
            tools, "Poly", NWetPolishMaterialSettings::GetPhaseName(), false);
        // The first tool listed is taken. An empty list gives no item and the method returns null,
        // which FitPolishWheel reads as "no wheel yet".
        NUtils::NListItem* first = tools.GetListItem(0);
        return first != nullptr ? static_cast<NTool*>(first->GetItem()) : nullptr;
    }
};

// ---------------------------------------------------------------- diagnostics screen

TEST_F(DiagStates, DiagnosticsReadyLeadsEachCommandToItsStateAndConsumesIt)
{
    // One row of the command table: what is posted and the name of the state that must come out,
    // with "none" for no successor. For a row with a part command the code only labels the trace,
    // as PostPartCommand is called instead of Post.
    struct Case {
        int code;
        int screen;
        bool withPartCommand;
        const char* expected;
    };
    // Code 11 stands here twice because it needs a part command: with one it leads to
    // DIAGNOSTICS_RUN, without one nowhere. In the row with code 0 the screen number 2, passed as
    // intParameterA, chooses the successor. Code 2 has no successor on this screen.
    const Case cases[] = {
        {17, 0, false, "WAIT_FOR_RESET"},
        {9, 0, false, "MACHINE_SETUP"},
        {11, 0, true, "DIAGNOSTICS_RUN"},
        {11, 0, false, "none"},
        {0, 2, false, "CYCLE_READY"},
        {2, 0, false, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        // A new command for each row, since a command is marked as processed once the state has
        // looked at it and would then be ignored.
        NEdgerCycleCommand command;
        NCycleCommand::Arguments arguments;
        arguments.intParameterA = c.screen;
        if (c.withPartCommand)
            command.PostPartCommand(machine->GetVacuum()->mCommandTurnOn);
        else
            command.Post(c.code, arguments);
        S::DIAGNOSTICS_READY ready(status.get(), machine.get());
        // GetNextState returns a raw pointer that the caller owns, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<NCycleState> next(ready.GetNextState(&command));
        EXPECT_EQ(Describe(next.get()), c.expected);
        // This holds for the "none" rows as well: a command that leads nowhere is used up too, and
        // does not stay behind to be looked at again.
        EXPECT_TRUE(command.HasBeenProcessed());
        // The cast succeeds only for the row that leads to DIAGNOSTICS_RUN. There the state must
        // carry the very command that was posted, compared by pointer.
        if (auto* run = dynamic_cast<S::DIAGNOSTICS_RUN*>(next.get())) {
            EXPECT_EQ(run->GetPartCommand(), machine->GetVacuum()->mCommandTurnOn);
        }
        // A processed command is not looked at again.
        std::unique_ptr<NCycleState> again(ready.GetNextState(&command));
        EXPECT_EQ(again, nullptr);
    }
}

// The open and close commands of the clamp are disabled or enabled anew when the screen is
// entered. The rows share one machine, so the last one also proves that the commands disabled by
// the row before are enabled again.
TEST_F(DiagStates, DiagnosticsReadyShowsItsScreenAndGreysOutTheClampWhileItIsBusy)
{
    NLensClamp* clamp = machine->GetLensClamp();
    struct Case {
        bool softOpen;
        const char* state;
        bool disabled;
    };
    // Busy means that the clamp is soft open and its state is not READY. Soft open and READY
    // leaves the commands enabled, soft open and MOVING disables both, and MOVING without soft
    // open leaves them enabled.
    const Case cases[] = {{true, "READY", false}, {true, "MOVING", true}, {false, "MOVING", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.softOpen << " " << c.state);
        clamp->mIsSoftOpen.SetValue(c.softOpen);
        clamp->mCurrentState.SetValue(c.state);
        S::DIAGNOSTICS_READY ready(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(ready));
        EXPECT_EQ(clamp->mCommandOpen->GetDisabledParam().GetValue(), c.disabled);
        EXPECT_EQ(clamp->mCommandClose->GetDisabledParam().GetValue(), c.disabled);
        // Screens() also holds the screens of the earlier rows, so just the last one is compared.
        EXPECT_EQ(Screens().back(), 5);
    }
}

// Three runs on one machine that build on each other. The 24 V signal is switched off once and
// stays off for the first two; the third closes the door and brings the circuit back. Moving the
// last block forward would take away the condition that makes the question appear.
TEST_F(DiagStates, APartCommandRunsAtOnceOrAfterTheDoorQuestionWhenTheSafetyCircuitIsOff)
{
    NSafety* safety = machine->GetSafety();
    NOperatorDoor* door = machine->GetOperatorDoor();
    NAxisPart* c = machine->GetAxis_C();

    // A command allowed with the circuit off: no question.
    safety->m24vOk.SetValue(false);
    {
        // Turning on the vacuum is a command that may run without the safety circuit. The check
        // that no question was shown has to come here, before the next block brings the question
        // up.
        S::DIAGNOSTICS_RUN run(status.get(), machine.get(), machine->GetVacuum()->mCommandTurnOn);
        std::unique_ptr<NCycleState> next(Run(run));
        EXPECT_TRUE(machine->GetVacuum()->mIsOn.GetValue());
        EXPECT_FALSE(Shown("Operator door needs to be closed"));
        EXPECT_TRUE(status->resetRequired);
        EXPECT_TRUE(status->menuEnabled);
        EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
    }

    // Any other command: Cancel runs nothing, the menu comes back.
    hmi.SetScript(Answers({{"Operator door needs", Respond(NCycleMessage::RES_CANCEL)}}));
    // The C axis may have been turned on before this test, so the command's state is recorded
    // first. Cancel is then proved by an unchanged value and not by an assumed false.
    c->GetTurnOnCommand()->AllowRedo(true);
    const bool wasOn = c->GetTurnOnCommand()->IsDone();
    {
        S::DIAGNOSTICS_RUN run(status.get(), machine.get(), c->GetTurnOnCommand());
        std::unique_ptr<NCycleState> next(Run(run));
        EXPECT_TRUE(Shown("Operator door needs to be closed to perform this command, press OK to close and run the "
                          "command"));
        // Cancel must leave both the command and the door as they were, while the menu is enabled
        // again so that the operator is not locked out.
        EXPECT_EQ(c->GetTurnOnCommand()->IsDone(), wasOn);
        EXPECT_FALSE(door->mSensorClose.GetValue());
        EXPECT_TRUE(status->menuEnabled);
        EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
    }

    // OK: the door closes, the circuit comes on, then the command runs.
    hmi.SetScript(DialogResponder::AnswerOk);
    {
        // The same command that was cancelled above now runs to its end. The closed door and the
        // state ALL_ON are checked along with it, since the command depends on both.
        S::DIAGNOSTICS_RUN run(status.get(), machine.get(), c->GetTurnOnCommand());
        std::unique_ptr<NCycleState> next(Run(run));
        EXPECT_TRUE(door->mSensorClose.GetValue());
        EXPECT_EQ(safety->mCurrentState.GetValue(), NSafety::ALL_ON);
        EXPECT_TRUE(c->GetTurnOnCommand()->IsDone());
        EXPECT_TRUE(status->menuEnabled);
    }
}

// For these commands DIAGNOSTICS_RUN only chooses a successor. The rows cover homing tests, drill
// tests and the probe test, and the values written before the loop show afterwards that the
// hand-over itself moved nothing.
TEST_F(DiagStates, ATestCommandIsNotRunButHandsOverToItsTestState)
{
    NAxisPart* x = machine->GetAxis_X();
    NAuxSpindle* drill = machine->GetAuxSpindle();
    // The drill is used through its pointer in the table below, so a machine without one has to
    // end the test here.
    ASSERT_NE(drill, nullptr);
    struct Case {
        NPartCommand* command;
        const char* expected;
        NAxisPart* axis; // the axis a home repeatability test homes
    };
    // The three axes lead to the same state name, so the name alone would not reveal a mix-up. The
    // axis column tells them apart; null means that the row has no axis to compare.
    const Case cases[] = {
        {x->GetHomeRepeatCommand(), "DIAGNOSTICS_HOME_REPEAT", x},
        {machine->GetAxis_Z()->GetHomeRepeatCommand(), "DIAGNOSTICS_HOME_REPEAT", machine->GetAxis_Z()},
        {machine->GetAxis_C()->GetHomeRepeatCommand(), "DIAGNOSTICS_HOME_REPEAT", machine->GetAxis_C()},
        {drill->mCommandEngage, "DIAGNOSTICS_ENGAGE_AUX", nullptr},
        {drill->mCommandPark, "DIAGNOSTICS_PARK_AUX", nullptr},
        {machine->GetProbe()->mCommandLinearTest, "DIAGNOSTICS_LINEAR_PROBE_TEST", nullptr},
    };
    // Nothing runs, so nothing schedules a change on the simulator: the
    // positions set here stay as they are unless the hand-over moved them.
    x->GetActualPosition().SetValue(12.0);
    // A marker that an engage or a park would replace with a real request. If it is still there
    // after the loop, no drill command was run.
    drill->mRequestedState.SetValue("UNTOUCHED");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_NE(c.command, nullptr);
        // Cleared in each pass, so that a true value afterwards comes from this run and not from
        // the row before.
        status->resetRequired = false;
        S::DIAGNOSTICS_RUN run(status.get(), machine.get(), c.command);
        std::unique_ptr<NCycleState> next(Run(run));
        EXPECT_TRUE(status->resetRequired);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetStateID(), c.expected);
        if (c.axis != nullptr) {
            // The cast to a reference throws if the state has another type, so a wrong successor
            // cannot pass unnoticed.
            EXPECT_EQ(dynamic_cast<S::DIAGNOSTICS_HOME_REPEAT&>(*next).GetAxis(), c.axis);
        }
    }
    // Nothing ran: no homing, no drill motion.
    EXPECT_DOUBLE_EQ(x->GetActualPosition().GetValue(), 12.0);
    EXPECT_EQ(drill->mRequestedState.GetValue(), "UNTOUCHED");
    // The mapping from command to state name can be asked without a machine. It returns a C
    // string, hence the comparison by content and not by pointer.
    EXPECT_STREQ(S::DIAGNOSTICS_RUN::TestStateOf(NMachine::PROBE_LINEAR_TEST), "DIAGNOSTICS_LINEAR_PROBE_TEST");
}

TEST_F(DiagStates, TheJobPickerListsStoredJobsAndDownloadsTheChosenOne)
{
    // Of the three files two count as jobs: a.job and b.job.bak are listed as "a" and "b", with
    // everything from ".job" on cut off. notes.txt must not appear.
    folder.WriteFile("jobs/a.job", "x");
    folder.WriteFile("jobs/b.job.bak", "x");
    folder.WriteFile("jobs/notes.txt", "x");
    std::vector<std::string> labels;
    std::string picked;
    // Builds an answer that looks into the list while the dialog is open, picks the item with the
    // given ID and then presses OK. The ID is captured by value because the answer outlives this
    // call; labels and picked are captured by reference and have to live until the run is over.
    auto pick = [&](int id) {
        return Answer{NCycleMessage::RES_OK,
                      [&labels, &picked, id](NCycleMessage& m) {
                          labels.clear();
                          for (unsigned i = 0; i < m.listValueA.GetItemCount(); ++i)
                              labels.push_back(m.listValueA.GetListItem(static_cast<int>(i))->GetLabel());
                          EXPECT_EQ(m.listValueA.GetId(), 1); // the first item is offered
                          m.listValueA.GoToID(id);
                          picked = m.listValueA.GetLabel();
                      },
                      0};
    };

    // Item 2 is chosen because item 1 is offered already: a state that ignored the operator's
    // choice would download the wrong job and fail.
    hmi.SetScript(Answers({{"Select Job to Run", pick(2)}}));
    S::DIAGNOSTICS_RUN_JOB chosen(status.get(), machine.get());
    std::unique_ptr<NCycleState> next(Run(chosen));
    // Sorted before comparing, so the test does not depend on the order in which the folder lists
    // its files. For the same reason the expected job is the label that was picked and not a fixed
    // name.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(Describe(next.get()), "DOWNLOAD_JOB");
    EXPECT_FALSE(picked.empty());
    EXPECT_EQ(dynamic_cast<DiagStatesTests::DOWNLOAD_JOB&>(*next).jobName, picked);

    // The files are still there, so it is the Cancel alone that leads back to the diagnostics
    // screen.
    hmi.SetScript(Answers({{"Select Job to Run", Respond(NCycleMessage::RES_CANCEL)}}));
    S::DIAGNOSTICS_RUN_JOB cancelled(status.get(), machine.get());
    next.reset(Run(cancelled));
    EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");

    // An empty folder: OK counts as Cancel.
    fs::remove_all(folder.Path() / "jobs");
    hmi.SetScript(DialogResponder::AnswerOk);
    // The folder itself is gone here, not just its files. The state has to cope with that without
    // an error, and its job name stays empty although the answer is OK.
    S::DIAGNOSTICS_RUN_JOB empty(status.get(), machine.get());
    next.reset(Run(empty));
    EXPECT_TRUE(empty.GetJobName().empty());
    EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
}

// ---------------------------------------------------------------- cleaning

TEST_F(DiagStates, TheBrushSweepsUpAtMostFiveAndDownToFifteenShortOfTheWheelLength)
{
    struct Case {
        double length, up, down;
    };
    // Both strokes start from the length less 15, which gives 3, 15 and 5. The downward stroke
    // takes it whole, while the upward one is cut at 5, so length 30 gives 5 up and 15 down.
    for (const Case& c : {Case{18, 3, 3}, Case{30, 5, 15}, Case{20, 5, 5}}) {
        SCOPED_TRACE(c.length);
        EXPECT_DOUBLE_EQ(S::CLEAN_POLISH_WHEEL::SweepUp(c.length), c.up);
        EXPECT_DOUBLE_EQ(S::CLEAN_POLISH_WHEEL::SweepDown(c.length), c.down);
    }
}

// The door and the clamp are put in the open state and X at 20, so that a movement by the state
// would show. One dialog and one screen are all the operator gets to see.
TEST_F(DiagStates, CancelInTheFirstDialogMovesNothingAndKeepsTheStoredDiameter)
{
    NAxisPart* x = machine->GetAxis_X();
    x->GetActualPosition().SetValue(20.0);
    machine->GetOperatorDoor()->mSensorClose.SetValue(false);
    machine->GetLensClamp()->mIsClosed.SetValue(false);
    // The answer changes the diameter to 60 and then cancels. The stored 50 must survive, so the
    // state may write the preference only after OK.
    hmi.SetScript(Answers({{"Attach the cleaning block",
                            Answer{NCycleMessage::RES_CANCEL, [](NCycleMessage& m) { m.doubleValueA = 60.0; }, 0}}}));
    S::CLEAN_POLISH_WHEEL cleaning(status.get(), machine.get());
    std::unique_ptr<NCycleState> next(Run(cleaning));

    EXPECT_DOUBLE_EQ(machine->GetPreferences()->WheelCleaningBrushDia.GetValue(), 50.0);
    EXPECT_DOUBLE_EQ(x->GetActualPosition().GetValue(), 20.0);
    EXPECT_FALSE(Shown("Insert the cleaning brush"));
    EXPECT_FALSE(Shown("Press OK to unclamp the cleaning brush"));
    EXPECT_EQ(Screens(), (std::vector<int>{6}));
    EXPECT_FALSE(status->IsStopRequested());
    EXPECT_EQ(Describe(next.get()), "MAINTENANCE_READY");
}

// Calls two steps of the state directly instead of running it whole, so the position can be read
// before the sweep begins. The diameter has to be asked for first, because the distance to the
// wheel is worked out from it.
TEST_F(DiagStates, TheEnteredDiameterIsStoredAndPlacesTheBrushAgainstTheWheel)
{
    NTool* wheel = FitPolishWheel(18.0);
    ASSERT_NE(wheel, nullptr);
    hmi.SetScript(Answers({{"Attach the cleaning block",
                            Answer{NCycleMessage::RES_OK, [](NCycleMessage& m) { m.doubleValueA = 55.0; }, 0}}}));
    S::CLEAN_POLISH_WHEEL cleaning(status.get(), machine.get());
    Prepare(cleaning);
    cleaning.GetBrushDiameter();
    EXPECT_DOUBLE_EQ(machine->GetPreferences()->WheelCleaningBrushDia.GetValue(), 55.0);

    cleaning.MoveToCleaningPosition();
    NSpindle* spindle = machine->GetSpindle();
    // Before the brush stands at the wheel, the step has also requested the spindle speed and the
    // clamp force and closed the door.
    EXPECT_EQ(spindle->GetRequestedSpeed().GetValue(), 10000);
    EXPECT_DOUBLE_EQ(machine->GetLensClamp()->mRequestedForce.GetValue(), 30.0);
    EXPECT_TRUE(machine->GetOperatorDoor()->mSensorClose.GetValue());
    // Where the spindle's coordinates put the brush edge 10 mm off the wheel.
    const double xAt = machine->GetAxis_X()->GetTargetPosition().GetValue();
    // Wheel radius 50, half the brush diameter 27.5 and a gap of 10 put the spindle at 87.5. This
    // call overwrites the target of the X axis, so the state's own target had to be saved in xAt
    // beforehand.
    spindle->SetTargetPosition(wheel->GetRadius() + 27.5 + 10.0, wheel->GetZ(), 0.0,
                               NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    EXPECT_DOUBLE_EQ(xAt, machine->GetAxis_X()->GetTargetPosition().GetValue());
}

TEST_F(DiagStates, AFullCleaningSweepsTheWheelAndEndsUnloadedAtTheLoadPosition)
{
    ASSERT_NE(FitPolishWheel(18.0), nullptr);
    // The mister's pump primes without the real pause.
    machine->GetMister()->SetClock([] { return int64_t{1000000}; }, [](uint32_t) {});
    // Created before the run, so it also records the C targets set on the way to the wheel. The
    // search below skips those.
    TargetLog targets(machine->GetAxis_Z(), machine->GetAxis_C());
    S::CLEAN_POLISH_WHEEL cleaning(status.get(), machine.get());
    std::unique_ptr<NCycleState> next(Run(cleaning));

    // Three strokes up 3 and down 3 about where the brush met the wheel
    // (length 18), each one full turn backwards.
    const auto log = targets.Get();
    // Looks for the last target before the strokes: the first entry followed by a fall of more
    // than 359 degrees, one degree less than a full turn to allow for rounding. If there is none,
    // first stops at the last entry and the size check below fails.
    size_t first = 0;
    while (first + 1 < log.size() && !(log[first + 1].second < log[first].second - 359.0))
        ++first;
    // Six strokes follow the entry at first, so the highest index read is first + 6 and the log
    // needs at least first + 7 entries.
    ASSERT_GE(log.size(), first + 7);
    // The height where the brush met the wheel is not logged by itself. It is worked back from the
    // first stroke, which goes up by 3, so the later strokes are what really tests the heights.
    const double z0 = log[first + 1].first - 3.0;
    // Odd strokes end at z0 + 3 and even ones at z0 - 3. C falls by 360 with every stroke and is
    // not brought back in between, so six strokes add up to 2160 degrees.
    for (size_t i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(log[first + i].second, log[first + i - 1].second - 360.0, 0.01);
        EXPECT_NEAR(log[first + i].first, i % 2 == 1 ? z0 + 3.0 : z0 - 3.0, 0.01);
    }

    EXPECT_TRUE(Shown("Insert the cleaning brush into the lens chuck"));
    EXPECT_TRUE(Shown("Press OK to close the door and continue"));
    EXPECT_TRUE(Shown("Cleaning the polishing wheel.  Please wait..."));
    EXPECT_TRUE(Shown("Press OK to unclamp the cleaning brush"));
    EXPECT_TRUE(machine->GetMister()->mCommandTurnOff->IsDone());
    EXPECT_TRUE(machine->GetLensClamp()->mIsSoftOpen.GetValue());
    // Sets the load position as target so that it can be compared with where the axes stand. It
    // starts no motion, so X and Z must have arrived there during the run.
    machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD,
                                             NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    for (NAxisPart* axis : {machine->GetAxis_X(), machine->GetAxis_Z()})
        EXPECT_NEAR(axis->GetActualPosition().GetValue(), axis->GetTargetPosition().GetValue(), 0.01);
    EXPECT_EQ(Screens().back(), 6);
    EXPECT_EQ(Describe(next.get()), "MAINTENANCE_READY");
}

TEST_F(DiagStates, AStopDuringTheCleaningIsAStopAndNothingMovesAfterIt)
{
    NAxisPart* x = machine->GetAxis_X();
    x->GetActualPosition().SetValue(20.0);
    // The operator stops the machine while the load dialog waits.
    hmi.SetScript([this](const SeenDialog& dialog) -> std::optional<Answer> {
        if (dialog.text.find("Insert the cleaning brush") != std::string::npos) {
            status->SetStopRequested(true);
            return std::nullopt;
        }
        return DialogResponder::AnswerOk(dialog);
    });
    // ExecuteState is called directly after Prepare, so that the exception reaches the test and
    // its type can be checked.
    S::CLEAN_POLISH_WHEEL cleaning(status.get(), machine.get());
    Prepare(cleaning);
    EXPECT_THROW(cleaning.ExecuteState(), NCycleStopException);
    EXPECT_TRUE(status->IsStopRequested());
    EXPECT_DOUBLE_EQ(x->GetActualPosition().GetValue(), 20.0);
    EXPECT_FALSE(Shown("Press OK to unclamp the cleaning brush"));
    // A stop differs from a Cancel here: after Cancel in the first dialog screen 6 is shown, after
    // a stop no screen at all.
    EXPECT_TRUE(Screens().empty());
    // The state leaves the request standing, as checked above, so the test takes it back itself.
    status->SetStopRequested(false);
}

TEST_F(DiagStates, TheWaitForTheSpindleSpeedIsBoundedAndStopAware)
{
    // A spindle that does not spin up.
    machine->GetSpindle()->GetActualSpeed().SetValue(0);
    S::CLEAN_POLISH_WHEEL cleaning(status.get(), machine.get());
    Prepare(cleaning);
    // The short limit lets the failing wait end quickly. With the actual speed at 0 it is the
    // limit that ends it, and the error names the spindle.
    cleaning.SetSpinUpLimit(300);
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { cleaning.WaitForSpinUp(); });
    EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_SPINDLE_NOT_AT_SPEED");

    // A stop ends the wait long before its limit.
    cleaning.SetSpinUpLimit(60000);
    // The wait blocks the test's thread, so the stop has to come from a second one. It is joined
    // before the test goes on, because destroying a running std::thread ends the program.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status->SetStopRequested(true);
    });
    EXPECT_THROW(cleaning.WaitForSpinUp(), NCycleStopException);
    stopper.join();
    // Taken back so that the last wait is judged by the speed alone.
    status->SetStopRequested(false);

    // The counterpart to the first case: with the spindle turning at 4000 the wait returns without
    // an error.
    machine->GetSpindle()->GetActualSpeed().SetValue(4000);
    EXPECT_NO_THROW(cleaning.WaitForSpinUp());
}

TEST_F(DiagStates, TheCleaningMovesBringOneAxisToItsPlaceAndOpenTheDoorAgain)
{
    NLensClamp* clamp = machine->GetLensClamp();
    NOperatorDoor* door = machine->GetOperatorDoor();

    // Both clamp signals start as false, so it shows whether a move touches the clamp. The size
    // move leaves them alone; the bevel move afterwards has to open the clamp.
    clamp->mIsSoftOpen.SetValue(false);
    clamp->mIsSoftClosed.SetValue(false);
    S::CLEAN_MOVE_SIZE size(status.get(), machine.get());
    std::unique_ptr<NCycleState> next(Run(size));
    EXPECT_NEAR(machine->GetAxis_X()->GetActualPosition().GetValue(), 45.0, 0.01);
    EXPECT_FALSE(clamp->mIsSoftOpen.GetValue());
    EXPECT_FALSE(clamp->mIsSoftClosed.GetValue());
    EXPECT_TRUE(door->mSensorOpen.GetValue());
    EXPECT_EQ(Describe(next.get()), "MAINTENANCE_READY");

    // Runs on the machine as the size move left it. This move is judged by Z, the size move by X.
    S::CLEAN_MOVE_BEVEL bevel(status.get(), machine.get());
    next.reset(Run(bevel));
    EXPECT_NEAR(machine->GetAxis_Z()->GetActualPosition().GetValue(), 31.0, 0.01);
    EXPECT_TRUE(clamp->mIsSoftOpen.GetValue());
    EXPECT_TRUE(door->mSensorOpen.GetValue());

    S::CLEAN_MOVE_HOME home(status.get(), machine.get());
    next.reset(Run(home));
    // Gives the load position as a target to compare with; Z must already stand there after the
    // home move.
    machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD,
                                             NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    EXPECT_NEAR(machine->GetAxis_Z()->GetActualPosition().GetValue(),
                machine->GetAxis_Z()->GetTargetPosition().GetValue(), 0.01);
    // One screen per move: each of the three runs ends on screen 6 and shows no other.
    EXPECT_EQ(Screens(), (std::vector<int>{6, 6, 6}));
    EXPECT_EQ(Describe(next.get()), "MAINTENANCE_READY");
}

} // namespace

namespace {

// ---------------------------------------------------------------- drill tests

TEST_F(DiagStates, TheDrillTestsMoveTheAxesOnlyWhenTheDrillChangesPosition)
{
    // Goes through the four combinations of engaged or parked with engage or park. The order is
    // fixed, as each block starts from the drill position that the one before it left.
    NAuxSpindle* drill = machine->GetAuxSpindle();
    NAxisPart* x = machine->GetAxis_X();
    // With the axes homed the drill states ask nothing, which the empty dialog list at the end
    // confirms.
    status->axesHomed = true;

    // Engaged already: the engage runs without any axis motion.
    drill->mIsEngaged.SetValue(true);
    // 12 is neither the load position nor the approach at 45, so an unwanted move of X cannot hide
    // behind it.
    x->GetActualPosition().SetValue(12.0);
    {
        S::DIAGNOSTICS_ENGAGE_AUX engage(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(engage));
        EXPECT_DOUBLE_EQ(x->GetActualPosition().GetValue(), 12.0);
        EXPECT_TRUE(drill->mIsEngaged.GetValue());
        EXPECT_TRUE(machine->GetOperatorDoor()->mSensorClose.GetValue());
        EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
    }
    // Engaged: the park leaves from the groove approach (X 45).
    {
        S::DIAGNOSTICS_PARK_AUX park(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(park));
        EXPECT_NEAR(x->GetActualPosition().GetValue(), 45.0, 0.01);
        EXPECT_FALSE(drill->mIsEngaged.GetValue());
        EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
    }
    // Parked: parking again moves no axis.
    Settle();
    x->GetActualPosition().SetValue(12.0);
    {
        S::DIAGNOSTICS_PARK_AUX park(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(park));
        EXPECT_DOUBLE_EQ(x->GetActualPosition().GetValue(), 12.0);
    }
    // Parked: the engage comes through the load position to the groove approach.
    {
        // X was set to 12 above, so reaching 45 is the work of this run.
        S::DIAGNOSTICS_ENGAGE_AUX engage(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(engage));
        EXPECT_NEAR(x->GetActualPosition().GetValue(), 45.0, 0.01);
        EXPECT_TRUE(drill->mIsEngaged.GetValue());
    }
    EXPECT_TRUE(hmi.Seen().empty());
}

TEST_F(DiagStates, OnAMachineNotHomedTheDrillMovesAloneOnlyWhenTheTechnicianSaysYes)
{
    NAuxSpindle* drill = machine->GetAuxSpindle();
    NOperatorDoor* door = machine->GetOperatorDoor();
    NAxisPart* x = machine->GetAxis_X();
    // Without homing the axis positions cannot be relied on, so the states ask before moving the
    // drill alone. X is set to 12 once and must still stand there after all four runs.
    status->axesHomed = false;
    x->GetActualPosition().SetValue(12.0);

    hmi.SetScript(Answers({{"Have not homed", Respond(NCycleMessage::RES_NO)}}));
    // No has to stop the state before it touches the drill or the door: the marker stays and the
    // door is not closed.
    drill->mRequestedState.SetValue("UNTOUCHED");
    {
        S::DIAGNOSTICS_ENGAGE_AUX engage(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(engage));
        EXPECT_TRUE(Shown("Have not homed machine, do you want engage drill without moving axes?"));
        EXPECT_EQ(drill->mRequestedState.GetValue(), "UNTOUCHED");
        EXPECT_FALSE(door->mSensorClose.GetValue());
        EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
    }

    // Yes: the engage runs even though the drill reports engaged, then the door opens.
    hmi.SetScript(Answers({{"Have not homed", Respond(NCycleMessage::RES_YES)}}));
    {
        // This first run only brings the drill into the engaged position, which the next block
        // needs as its starting point.
        S::DIAGNOSTICS_ENGAGE_AUX engage(status.get(), machine.get());
        std::unique_ptr<NCycleState> first(Run(engage));
    }
    ASSERT_TRUE(drill->mCommandEngage->IsDone());
    // The marker may be written only when the simulator is idle; a late change of the requested
    // state would replace it and make the next check pass without a second engage.
    Settle();
    drill->mRequestedState.SetValue("UNTOUCHED");
    {
        S::DIAGNOSTICS_ENGAGE_AUX engage(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(engage));
        // The drill was engaged already, so a replaced marker proves that the command ran again
        // and was not skipped.
        EXPECT_NE(drill->mRequestedState.GetValue(), "UNTOUCHED");
        EXPECT_TRUE(door->mSensorOpen.GetValue());
    }
    // Yes on the park: parked, and the door stays closed.
    {
        // The engage before this left the door open, so the closed door is the result of the park
        // itself.
        S::DIAGNOSTICS_PARK_AUX park(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(park));
        EXPECT_TRUE(Shown("Have not homed machine, do you want to park drill without moving axes?"));
        EXPECT_FALSE(drill->mIsEngaged.GetValue());
        EXPECT_TRUE(door->mSensorClose.GetValue());
    }
    EXPECT_DOUBLE_EQ(x->GetActualPosition().GetValue(), 12.0);
}

} // namespace

} // namespace DiagStatesTests
