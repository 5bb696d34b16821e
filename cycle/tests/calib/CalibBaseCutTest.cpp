// A calibration's test cut on the running cycle: the C axis calibration hands
// its calibration job to the edging run (preparation, start, the spindle
// passes, finish) and the cycle comes back to the calibration after the cut;
// and whatever ends a calibration - its end, a stop, an error, an exit, also
// inside the edging run of its test cut - leaves no calibration probing
// preference behind for the next production lens.

#include "cycle/engine/NEdgerCycle.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/calib/C_AXIS.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/states/process/FINISH_PROCESS.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/geometry/NAngle.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;
using NEdgerCycleStates::PREPARE_PROCESS;

namespace {

// A cutting pass of the given type: one turn of the lens at a fixed radius,
// with its motion profile ready; a failing pass cannot be planned.
class TurnPhase : public NCyclePhase {
public:
    TurnPhase(int type, double radius, bool fails = false) : mFails(fails)
    {
        mPhaseType = type;
        mMotorSpeed = 10.0;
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
    void Calculate() override
    {
        if (mFails)
            throw NUtils::NWException("The finishing pass cannot be planned");
        CreatePVTProfile();
    }

private:
    bool mFails;
};

// The planner of the test cut: a roughing and a finishing pass (the flat
// test lens is not probed).
class RoughAndFinish : public NToolPath {
public:
    RoughAndFinish(NJob::NLens* lens, NJob::NEye* eye, NCycleParams* params, NJob::NLensToolSelection* selection,
                   NEdgeProfile::NLensProfileOptions* options, double hysteresis, NChuck* chuck,
                   NTopSideClamp* clamp, bool finishFails)
        : NToolPath(lens, eye, params, selection, options, hysteresis, chuck, clamp, false), mFinishFails(finishFails)
    {
    }
    ~RoughAndFinish() override { StopAndWait(); }

protected:
    void DetermineCyclePhases(std::unique_ptr<NCyclePhase> startPhase) override
    {
        NCyclePhase* link = nullptr;
        AddPhase(std::move(startPhase), &link);
        AddPhase(std::make_unique<TurnPhase>(NCyclePhase::PHASE_ROUGHING, 27.0), &link);
        AddPhase(std::make_unique<TurnPhase>(NCyclePhase::PHASE_FINISHING, 25.0, mFinishFails), &link);
    }

private:
    bool mFinishFails;
};

// What the planner was given for each cut.
struct PlannedCut {
    double userBoxSize = 0.0;
    bool simulatedProbing = false;
    bool probeInsideShape = false;
};

// The application's maker, the cycle starting on the calibration screen and
// the reset states left to stand-ins.
class ScreenMaker : public NEdgerModeStateMaker {
public:
    explicit ScreenMaker(CycleTest::Trace& trace) : mStandIns(trace) {}
    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        delete f;
        return new S::CALIBRATION_READY(s, m);
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.WaitForReset(s, m, f);
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.Reset(s, m, f);
    }

private:
    EdgerTest::TestStateMaker mStandIns;
};

// Every state the cycle runs, in order, from the published "CycleState".
class StateLog : public NUtils::NObserver {
public:
    void UpdateObserver(NUtils::NObservable* observable, void*) override
    {
        const auto* state = dynamic_cast<NUtils::NStringParam*>(observable);
        if (state == nullptr)
            return;
        const std::string id = state->GetValue();
        std::lock_guard<std::mutex> lock(mMutex);
        if (!id.empty() && (mStates.empty() || mStates.back() != id))
            mStates.push_back(id);
    }
    std::vector<std::string> Get() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStates;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mStates;
};

// The edger's cycle; the planner of the last run goes once the thread has ended.
class CutCycle : public NEdgerCycle {
public:
    using NEdgerCycle::NEdgerCycle;
    ~CutCycle() override
    {
        EndThread();
        NEdgerCycleStatus* status = GetEdgerStatus();
        delete status->toolPath;
        status->toolPath = nullptr;
    }
};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string StepText(int step)
{
    S::C_AXIS_Language definition;
    return NUtils::NWLanguage(definition.GetClassID()).GetText(std::to_string(step)).Str();
}

class CalibBaseCut : public CalibStates {
protected:
    CalibBaseCut()
    {
        hmi.StopAnswering();
        hmi.Detach();
        // The machine's wheels: the catalogue's main stack in the tool store.
        std::string stack = ReadFile(std::string(ARVEX_SOURCE_DIR) + "/defaults/toolCatalog/07-316-852.xml");
        const std::string uid = "<uid>07-316-852</uid>";
        stack.replace(stack.find(uid), uid.size(), "<uid>T0001</uid>");
        folder.WriteFile("setup/toolstore/07-316-852 T0001.xml", stack);
        // The machine starts again with them.
        status.reset();
        machine.reset();
        machine = std::make_unique<NMachine>(false);
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        status->SetStateMaker(std::make_shared<ScreenMaker>(trace));
        status->tray = tray.get();
        status->processStates = &queue;
        status->startupDone = true;
        status->axesHomed = true;
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        tools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                           &tray->Frame.RightEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(tools.get());
        PREPARE_PROCESS::SetPlannerTimeoutMs(20000);
        PlanCuts(false);
        status->CycleState.AddObserver(&states);
        owned = status.release();
        cycle = std::make_unique<CutCycle>(owned, machine.get());
        operatorStandIn = std::make_unique<DialogResponder>(*cycle->GetMessagePointer());
    }
    ~CalibBaseCut() override
    {
        operatorStandIn->StopAnswering();
        owned->CycleState.RemoveObserver(&states);
        cycle.reset(); // deletes the status
        operatorStandIn.reset();
        for (auto* state : queue)
            delete state;
        queue.clear();
        tray->Frame.RightEye.SetToolSelection(nullptr);
        PREPARE_PROCESS::SetPlannerTimeoutMs(PREPARE_PROCESS::kDefaultPlannerTimeoutMs);
        PREPARE_PROCESS::SetToolPathMaker(nullptr);
    }

    void PlanCuts(bool finishFails)
    {
        PREPARE_PROCESS::SetToolPathMaker([this, finishFails](NJob::NLens* lens, NJob::NEye* eye,
                                                              NCycleParams* params,
                                                              NJob::NLensToolSelection* selection,
                                                              NEdgeProfile::NLensProfileOptions* options,
                                                              double hysteresis, NChuck* chuck,
                                                              NTopSideClamp* clamp) -> NToolPath* {
            {
                std::lock_guard<std::mutex> lock(cutsMutex);
                cuts.push_back(PlannedCut{lens->UserBoxSize.GetValue(), params->GetSimulatedProbing(),
                                          params->GetCanInitialProbeInsideShape()});
            }
            return new RoughAndFinish(lens, eye, params, selection, options, hysteresis, chuck, clamp, finishFails);
        });
    }
    std::vector<PlannedCut> Cuts()
    {
        std::lock_guard<std::mutex> lock(cutsMutex);
        return cuts;
    }

    // Starts the C axis calibration from the calibration screen.
    void StartCAxisCalibration(Script& script)
    {
        operatorStandIn->SetScript(script.Build());
        cycle->Resume();
        ASSERT_TRUE(cycle->WaitForState("CALIBRATION_READY", 20000)) << "the calibration screen was not shown";
        owned->GetCalibrationRequest("CalibrateCAxis")->SetValue(true);
        cycle->SendCommand(S::CALIBRATION_READY::kStartCalibration, true);
    }
    // The positions of the C axis calibration's steps among the dialogs, in order.
    std::vector<int> StepsShown() const
    {
        std::vector<int> steps;
        for (const SeenDialog& dialog : operatorStandIn->Seen())
            for (int n = 1; n <= 4; ++n)
                if (dialog.text == StepText(n))
                    steps.push_back(n);
        return steps;
    }
    NUtils::NUIAngleParam& COffset() { return machine->GetSpindle()->GetSpindleCoordinateSystem().GetCOffset(); }
    std::string StatesText() const
    {
        std::string text;
        for (const auto& id : states.Get())
            text += id + " ";
        return text;
    }

    NEdgerCycleProcessState::ProcessQueue queue;
    std::unique_ptr<NJob::NLensToolSelection> tools;
    std::mutex cutsMutex;
    std::vector<PlannedCut> cuts;
    StateLog states;
    NEdgerCycleStatus* owned = nullptr;
    std::unique_ptr<CutCycle> cycle;
    std::unique_ptr<DialogResponder> operatorStandIn;
};

} // namespace

TEST_F(CalibBaseCut, TheTestCutRunsThroughTheEdgingRunAndTheCalibrationGoesOnAfterIt)
{
    COffset().SetDegrees(10.0);
    // The shape came out on axis.
    Script script;
    script.Then(StepText(4), Enter(0.0));
    StartCAxisCalibration(script);

    const std::vector<std::string> expected{
        "CALIBRATION_READY", "CALIBRATION_RUN",   "C_AXIS",          "PREPARE_PROCESS",   "SELECT_NEXT_PHASE",
        "START_PROCESS",     "SELECT_NEXT_PHASE", "SPINDLE_PHASE",   "SELECT_NEXT_PHASE", "SPINDLE_PHASE",
        "SELECT_NEXT_PHASE", "FINISH_PROCESS",    "C_AXIS",          "CALIBRATION_RUN",   "CALIBRATION_READY"};
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] { return states.Get().size() >= expected.size() && cycle->IsInState("CALIBRATION_READY"); }, 60000))
        << "the calibration did not come back to the screen; states: " << StatesText();
    EXPECT_EQ(states.Get(), expected) << StatesText();

    // Step 1 and the clamping before the cut; after it, the calibration goes
    // on at step 3 (unclamp) and step 4 (the angle).
    EXPECT_EQ(StepsShown(), (std::vector<int>{1, 3, 4}));
    const auto seen = operatorStandIn->Seen();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const SeenDialog& d) {
                                return d.text == NEdgerCalibrationCycleState::kPressOkToStartText;
                            }),
              1);

    // The cut was the calibration job's rimless shape at the calibration's
    // radius (its own 50 mm width), on a flat lens that is not probed and
    // may be probed inside the shape.
    const auto planned = Cuts();
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_NEAR(planned[0].userBoxSize, 0.0, 0.1);
    EXPECT_TRUE(planned[0].simulatedProbing);
    EXPECT_TRUE(planned[0].probeInsideShape);

    // The lens was not to stay clamped: the door opened at the end of the cut.
    NOperatorDoor* door = machine->GetOperatorDoor();
    EXPECT_TRUE(door->mSensorOpen.GetValue() || door->mCurrentState.GetValue() == "OPEN")
        << "the door stayed " << door->mCurrentState.GetValue();

    // The calibration is over and leaves nothing set.
    EXPECT_NEAR(COffset().GetDegrees(), 10.0, 1e-6);
    EXPECT_FALSE(owned->resetRequired);
    EXPECT_EQ(owned->pendingCalibration, nullptr);
    EXPECT_EQ(owned->activeCalibration, nullptr);
    EXPECT_FALSE(owned->IsCycleRunning());
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(owned->GetCalibrationRequest("CalibrateCAxis")->GetValue());
    EXPECT_FALSE(Prefs().CanInitialProbeInsideShape.GetValue());
    EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
}

TEST_F(CalibBaseCut, AFailureInTheTestCutEndsTheCalibrationWithoutItsProbingPreferences)
{
    COffset().SetDegrees(10.0);
    PlanCuts(true);
    Script script;
    StartCAxisCalibration(script);

    ASSERT_TRUE(cycle->WaitForState("WAIT_FOR_RESET", 60000))
        << "the failed cut did not end in the error handling; states: " << StatesText();
    ASSERT_TRUE(trace.WaitFor("exec:WAIT_FOR_RESET", 20000));

    // The run had the calibration's preferences; the failure ended it inside the run.
    ASSERT_EQ(Cuts().size(), 1u);
    EXPECT_TRUE(Cuts()[0].probeInsideShape);
    const auto ran = states.Get();
    ASSERT_GE(ran.size(), 2u);
    EXPECT_NE(std::find(ran.begin(), ran.end(), "PREPARE_PROCESS"), ran.end()) << StatesText();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "C_AXIS"), 1) << StatesText();

    // The next production lens is probed as usual, and no calibration waits for the cut.
    EXPECT_FALSE(Prefs().CanInitialProbeInsideShape.GetValue());
    EXPECT_EQ(Prefs().SimulateProbing.GetValue(), machine->InSimulation());
    EXPECT_EQ(owned->activeCalibration, nullptr);
    EXPECT_EQ(owned->pendingCalibration, nullptr);
    EXPECT_FALSE(owned->IsCycleRunning());
    EXPECT_TRUE(owned->menuEnabled);
    // The calibration's correction so far is not undone by the failure.
    EXPECT_NEAR(COffset().GetDegrees(), 10.0, 1e-6);
}

// The ends of a test cut's run one by one, with the real calibration parked.
class CalibBaseCutEnd : public CalibStates {
protected:
    NUtils::NUIAngleParam& COffset() { return machine->GetSpindle()->GetSpindleCoordinateSystem().GetCOffset(); }
    NEdgerCycleProcessState::ProcessQueue queue;
};

TEST_F(CalibBaseCutEnd, EveryEarlyEndOfTheTestCutSetsTheCalibrationProbingBack)
{
    NCylinderTool tool("T1");
    struct Case {
        const char* name;
        std::function<NCycleState*(NEdgerCycleProcessState&)> end;
        bool toolCalibration;
        const char* next;
        double cOffsetAfter; // the cut began at 10 after a correction to 12
    };
    const Case cases[] = {
        {"stop", [](NEdgerCycleProcessState& s) { return s.HandleStop(false); }, false, "RESET(CALIBRATION_READY)",
         10.0},
        {"stop of a tool's calibration", [](NEdgerCycleProcessState& s) { return s.HandleStop(false); }, true,
         "RESET(MATERIAL_SETTINGS_READY)", 10.0},
        {"error", [](NEdgerCycleProcessState& s) { return s.HandleError("failed"); }, false, "WAIT_FOR_RESET",
         12.0},
        {"exit", [](NEdgerCycleProcessState& s) { s.HandleExit(); return nullptr; }, false, "none", 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->calibrationTool = c.toolCalibration ? &tool : nullptr;
        Prefs().CanInitialProbeInsideShape.SetValue(false);
        COffset().SetDegrees(10.0);
        status->activeCalibration.reset(new S::C_AXIS(status.get(), machine.get()));
        ASSERT_TRUE(Prefs().CanInitialProbeInsideShape.GetValue());
        // The calibration's step set the flat test lens up.
        Prefs().SimulateProbing.SetValue(true);
        COffset().SetDegrees(12.0);
        S::FINISH_PROCESS state(status.get(), machine.get(), &queue);
        Attach(state);

        std::unique_ptr<NCycleState> next(c.end(state));

        EXPECT_EQ(Describe(next.get()), c.next);
        EXPECT_FALSE(Prefs().CanInitialProbeInsideShape.GetValue()) << "the next production lens probes inside";
        EXPECT_EQ(Prefs().SimulateProbing.GetValue(), machine->InSimulation());
        if (next != nullptr) {
            EXPECT_EQ(status->activeCalibration, nullptr) << "the ended calibration still waits for its cut";
        }
        EXPECT_NEAR(COffset().GetDegrees(), c.cOffsetAfter, 1e-9);
        status->activeCalibration.reset();
        machine->ClearStopRequest();
    }
    status->calibrationTool = nullptr;
}
