// A whole edging run of one lens on the simulated machine with its wheels
// installed: preparation, start, phase selection, roughing and finishing on
// the spindle, finish, back to READY, as the cycle engine hands the states
// on; then the job log, the recut files, the counters and the queue.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/process/NEdgerCycleProcessStateFactory.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "cycle/states/process/SELECT_NEXT_PHASE.h"
#include "cycle/states/process/SPINDLE_PHASE.h"
#include "machine/part/NCycleExceptions.h"
#include "toolpath/point/NCycleParams.h"
#include "tooling/NTool.h"
#include "cycle/tests/HostStatesFixture.h"
#include "job/lens/NLensToolSelection.h"
#include "machine/counters/NCounters.h"
#include "machine/counters/NMachineCounters.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/geometry/NAngle.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace HostTest;
using NEdgerCycleStates::PREPARE_PROCESS;
using NEdgerCycleStates::SELECT_NEXT_PHASE;

namespace {

// A cutting pass of the given type: one turn of the lens at a fixed radius,
// with its motion profile ready.
class EdgingTurnPhase : public NCyclePhase {
public:
    EdgingTurnPhase(int type, double radius, double speedKrpm)
    {
        mPhaseType = type;
        mMotorSpeed = speedKrpm;
        mBladeRadius = 11.0;
        for (int i = 0; i <= 36; ++i) {
            NToolPathPoint point;
            point.SetX(radius);
            point.SetZ(2.0);
            point.SetC(i * NAngle::TWO_PI / 36);
            point.SetTime(0.01);
            mToolPath.push_back(point);
        }
    }
    void Calculate() override { CreatePVTProfile(); }
};

// The planner of the run: its own rough and finish passes instead of the
// probing run the machine cannot do here.
class EdgingRoughAndFinish : public NToolPath {
public:
    using NToolPath::NToolPath;
    ~EdgingRoughAndFinish() override { StopAndWait(); }

protected:
    void DetermineCyclePhases(std::unique_ptr<NCyclePhase> startPhase) override
    {
        NCyclePhase* link = nullptr;
        AddPhase(std::move(startPhase), &link);
        AddPhase(std::make_unique<EdgingTurnPhase>(NCyclePhase::PHASE_ROUGHING, 27.0, 12.0), &link);
        AddPhase(std::make_unique<EdgingTurnPhase>(NCyclePhase::PHASE_FINISHING, 25.0, 10.0), &link);
    }
};

} // namespace

class EdgingMachine : public HostStates {
protected:
    EdgingMachine()
    {
        // The machine's wheels: the catalogue's main stack in the tool store.
        const std::filesystem::path source = std::filesystem::path(ARVEX_TEST_DATA).parent_path().parent_path().parent_path();
        // (The first machine left an empty defaults folder behind.)
        // A copy: the machine writes its catalogue back, and other tests copy
        // the sources' defaults at the same time.
        std::filesystem::remove_all("defaults");
        std::filesystem::copy(source / "defaults", "defaults", std::filesystem::copy_options::recursive);
        std::string stack = CycleTest::ReadFile(source / "defaults/toolCatalog/07-316-852.xml");
        const std::string uid = "<uid>07-316-852</uid>";
        stack.replace(stack.find(uid), uid.size(), "<uid>T0001</uid>");
        folder.WriteFile("setup/toolstore/07-316-852 T0001.xml", stack);
        // And the drill with its groove wheel on the auxiliary spindle.
        std::string aux = CycleTest::ReadFile(source / "defaults/toolCatalog/58213-27406.xml");
        const std::string auxUid = "<uid>58213-27406</uid>";
        aux.replace(aux.find(auxUid), auxUid.size(), "<uid>T0002</uid>");
        folder.WriteFile("setup/toolstore/58213-27406 T0002.xml", aux);
        // The machine starts again with them.
        status.reset();
        machine.reset();
        machine = std::make_unique<NMachine>(false);
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        status->SetStateMaker(maker);
        status->tray = tray.get();
        status->processStates = &queue;
        status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);

        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        tools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                           &tray->Frame.RightEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(tools.get());
        PREPARE_PROCESS::SetPlannerTimeoutMs(20000);
        PREPARE_PROCESS::SetToolPathMaker([](NJob::NLens* lens, NJob::NEye* eye, NCycleParams* params,
                                             NJob::NLensToolSelection* selection,
                                             NEdgeProfile::NLensProfileOptions* options, double hysteresis,
                                             NChuck* chuck, NTopSideClamp* clamp) -> NToolPath* {
            return new EdgingRoughAndFinish(lens, eye, params, selection, options, hysteresis, chuck, clamp, false);
        });
    }
    ~EdgingMachine() override
    {
        queue.clear();
        delete status->toolPath;
        status->toolPath = nullptr;
        tray->Frame.RightEye.SetToolSelection(nullptr);
        PREPARE_PROCESS::SetPlannerTimeoutMs(PREPARE_PROCESS::kDefaultPlannerTimeoutMs);
        PREPARE_PROCESS::SetToolPathMaker(nullptr);
    }

    void MakeJob()
    {
        tray->Number.SetValue("4711");
        NJob::NLens& lens = tray->RightLens;
        lens.EdgeShape.Clear();
        for (int i = 0; i < 72; ++i) {
            const double a = i * NAngle::TWO_PI / 72;
            lens.EdgeShape.AddPoint(25.0 * std::cos(a), 17.5 * std::sin(a), 0.0);
        }
        lens.Diameter.SetValue(65.0);
        lens.Thickness.SetValue(2.5);
        lens.FrontCurve.BaseCurve.SetValue(4.5);
        lens.BackCurve.BaseCurve.SetValue(-6.0);
        lens.BackCurve.CrossCurve.SetValue(-6.0);
        NMaterialLibrary* library = machine->GetProcessData()->GetMaterialLibrary(true);
        library->UpdateMaterialList(lens.Material);
        library->UpdateMaterialList(tray->LeftLens.Material);
        lens.Material.GoToID(2); // Poly
        tray->Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
        tools->UpdateLists();
    }

    // Runs the states as the engine hands them on, up to the first state
    // outside the run (it is returned); every state's ID goes to the trace.
    std::unique_ptr<NCycleState> RunFrom(NCycleState* first, std::vector<std::string>& states)
    {
        std::unique_ptr<NCycleState> state(first);
        for (int step = 0; step < 40; ++step) {
            const std::string id = state->GetStateID();
            if (dynamic_cast<EdgerTest::MadeState*>(state.get()) != nullptr)
                return state;
            states.push_back(id);
            status->SetCycleState(id);
            Attach(*state);
            state->ExecuteState();
            NCycleCommand command;
            NCycleState* next = state->GetNextState(&command);
            if (next == nullptr)
                return nullptr;
            // A state taken from the queue is handed on, not copied.
            state.reset(next);
        }
        ADD_FAILURE() << "the run did not end";
        return nullptr;
    }

    NEdgerCycleProcessState::ProcessQueue queue;
    std::unique_ptr<NJob::NLensToolSelection> tools;
};

TEST_F(EdgingMachine, RoughAndFinishRunBackToReady)
{
    MakeJob();
    ASSERT_NE(tools->GetRoughingTool(), nullptr) << "the catalogue stack gives no roughing wheel";
    const unsigned cyclesBefore = machine->GetCounters()->GetCycleNumber();

    std::vector<std::string> states;
    std::unique_ptr<NCycleState> end;
    try {
        end = RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), states);
    } catch (const NUtils::NWException& error) {
        std::string trace;
        for (const auto& s : states)
            trace += s + " ";
        FAIL() << "the run failed after " << trace << ": " << ArvexTest::KeyOf(error) << " "
               << error.GetStringTranslatedForUI(false);
    }
    const std::vector<std::string> expected{
        "PREPARE_PROCESS",   "SELECT_NEXT_PHASE", "START_PROCESS",     "SELECT_NEXT_PHASE", "SPINDLE_PHASE",
        "SELECT_NEXT_PHASE", "SPINDLE_PHASE",     "SELECT_NEXT_PHASE", "FINISH_PROCESS"};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(EdgerTest::Describe(end.get()), "READY:home");

    // The queue is used up; the lens left the spindle.
    EXPECT_TRUE(queue.empty());
    for (const auto& channel : status->concurrentCommands)
        EXPECT_TRUE(channel.second.empty()) << "channel " << channel.first;
    EXPECT_EQ(status->lastPhaseKind.load(), SELECT_NEXT_PHASE::kAtSpindle);
    EXPECT_FALSE(status->IsCycleRunning());
    EXPECT_FALSE(status->resetRequired);
    EXPECT_EQ(status->cycleType.GetValue(), 4);
    EXPECT_EQ(machine->GetSpindle()->GetSpindleCoordinateSystem().mPhaseType.load(), NCyclePhase::PHASE_FINISHING);

    // The job log, the recut files and the counters.
    const std::string log = CycleTest::ReadFile("logs/job.csv");
    EXPECT_TRUE(std::regex_search(log, std::regex("\n[0-9/]{10} [0-9:.]{12}, [0-9]+:[0-9]{2}, 4711, N, Poly, N, Y, "
                                                  "N, N, N, N, N, N, N, N, \n$")))
        << log;
    EXPECT_TRUE(std::filesystem::is_regular_file("previousjobs/4711.xml"));
    EXPECT_TRUE(std::filesystem::is_regular_file("previousjobs/4711/RightFinalShape.xml"));
    EXPECT_TRUE(std::filesystem::is_regular_file("temp/LastJobData/4711/RightFinalShape.xml"));
    EXPECT_TRUE(tray->RightLens.Finished.GetValue());
    EXPECT_EQ(machine->GetCounters()->GetCycleNumber(), cyclesBefore + 1);

    // The cycle log holds the run's moves in order.
    const std::string all = AllLogs();
    size_t at = 0;
    for (const char* line : {"Starting process.", "Moving Load position to safe", "Turning spindle on.",
                             "Moving from Safe position to spindle.", "Spindle phase is",
                             "Moving from spindle to spindle.", "Finishing process."}) {
        const size_t found = all.find(line, at);
        EXPECT_NE(found, std::string::npos) << "no \"" << line << "\" after the earlier lines";
        if (found != std::string::npos)
            at = found;
    }
}

TEST_F(EdgingMachine, RoughingLimitsComeFromTheToolsOfTheEyeBeingCut)
{
    MakeJob();
    // Only the left eye has its wheels chosen.
    NToolStore* store = machine->GetProcessData()->GetToolStore(true);
    auto leftTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->LeftLens.Material,
                                                                &tray->Frame.LeftEye.EdgeStyle.Type);
    tray->Frame.LeftEye.SetToolSelection(leftTools.get());
    tray->LeftLens.Material.GoToID(2);
    leftTools->UpdateLists();
    ASSERT_NE(leftTools->GetRoughingTool(), nullptr);
    const double rougherLength = leftTools->GetRoughingTool()->GetLength();
    ASSERT_LT(rougherLength, 12.0);
    tray->Frame.RightEye.SetToolSelection(nullptr);

    status->cycleParams = std::make_unique<NCycleParams>();
    status->toolPath = new NToolPath(&tray->LeftLens, &tray->Frame.LeftEye, status->cycleParams.get(),
                                     leftTools.get(), machine->GetLensProfileOptions(), 0.0, nullptr, nullptr, false);
    // A nearly flat lens with a 12 mm edge: longer than the rougher, within the default 17 mm.
    NJob::NLens& probed = *status->toolPath->GetCurrentLens();
    probed.Diameter.SetValue(60.0);
    probed.FrontCurve.BaseCurve.SetValue(0.5);
    probed.BackCurve.BaseCurve.SetValue(-0.5);
    probed.BackCurve.CrossCurve.SetValue(-0.5);
    probed.Thickness.SetValue(12.0);

    EdgingTurnPhase roughing(NCyclePhase::PHASE_ROUGHING, 27.0, 12.0);
    NEdgerCycleStates::SPINDLE_PHASE state(status.get(), machine.get(), &queue);
    state.SetPhase(&roughing);
    for (int side : {NEdgerCycleStatus::kLeftEye, NEdgerCycleStatus::kRightEye}) {
        SCOPED_TRACE(side == NEdgerCycleStatus::kLeftEye ? "left eye" : "right eye");
        status->eyeSide.SetValue(side);
        status->lastPhaseKind = SELECT_NEXT_PHASE::kAtProbe;
        status->roughingOffsetActive = false;
        SELECT_NEXT_PHASE select(status.get(), machine.get(), &queue);
        Attach(select);
        try {
            select.CheckForValidCurvesBeforeRoughing(&state);
        } catch (const NCycleStopException& stop) {
            FAIL() << "stopped: " << ArvexTest::KeyOf(stop);
        } catch (const NUtils::NWException&) {
            // The planner's own shelf check on this unplanned path.
        }
        // Left: the left rougher is too short for the edge; right: no wheel, the default limit.
        EXPECT_EQ(status->roughingOffsetActive.load(), side == NEdgerCycleStatus::kLeftEye);
    }
    tray->Frame.LeftEye.SetToolSelection(nullptr);
}

TEST_F(EdgingMachine, GrooveStateFollowsTheGrooveWheelOfTheEyeBeingCut)
{
    MakeJob();
    // The left eye's groove is cut by the groove wheel on the auxiliary spindle.
    NToolStore* store = machine->GetProcessData()->GetToolStore(true);
    auto leftTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->LeftLens.Material,
                                                                &tray->Frame.LeftEye.EdgeStyle.Type);
    tray->Frame.LeftEye.SetToolSelection(leftTools.get());
    tray->LeftLens.Material.GoToID(2);
    tray->Frame.LeftEye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    leftTools->UpdateLists();
    leftTools->GetList(NJob::NLensToolSelection::GROOVING).GoToID(401);
    NTool* groover = leftTools->GetGroovingTool();
    ASSERT_NE(groover, nullptr) << "no groove wheel to choose";
    ASSERT_EQ(groover->GetUID(), 401);
    ASSERT_TRUE(groover->IsInstalled());
    ASSERT_TRUE(groover->GetLocation()->HasFourAxes());
    // The right eye has no groove wheel chosen.
    tray->Frame.RightEye.SetToolSelection(nullptr);

    for (int side : {NEdgerCycleStatus::kLeftEye, NEdgerCycleStatus::kRightEye}) {
        SCOPED_TRACE(side == NEdgerCycleStatus::kLeftEye ? "left eye" : "right eye");
        status->eyeSide.SetValue(side);
        NEdgerCycleProcessStateFactory factory(status.get(), machine.get(), &queue);
        std::unique_ptr<NEdgerCycleProcessState> groove(factory.GetState(NCyclePhase::PHASE_GROOVING));
        if (side == NEdgerCycleStatus::kLeftEye)
            EXPECT_EQ(groove != nullptr ? groove->GetStateID() : "none", "GROOVE_PHASE")
                << "the aux spindle's groove went to the main spindle";
        else
            EXPECT_EQ(groove != nullptr ? groove->GetStateID() : "none", "SPINDLE_PHASE");
    }
    tray->Frame.LeftEye.SetToolSelection(nullptr);
}
