// A calibration's test cut on the running cycle: the C axis calibration hands
// its calibration job to the edging run (preparation, start, the spindle
// passes, finish) and the cycle comes back to the calibration after the cut;
// and whatever ends a calibration - its end, a stop, an error, an exit, also
// inside the edging run of its test cut - leaves no calibration probing
// preference behind for the next production lens.

#include "cycle/states/calib/C_AXIS.h"
#include "cycle/states/process/FINISH_PROCESS.h"
#include "cycle/tests/CalibRunSupport.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/spindle/NSpindle.h"

#include <algorithm>
#include <functional>

using namespace CalibTest;
using namespace calibrunsupport;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;

namespace {

std::string BaseCutStepText(int step) { return StepTextOf<S::C_AXIS_Language>(step); }

class CalibBaseCut : public CalibRunStates {
protected:
    // Starts the C axis calibration from the calibration screen.
    void StartCAxisCalibration(Script& script) { StartCalibration("CalibrateCAxis", script); }
    // The positions of the C axis calibration's steps among the dialogs, in order.
    std::vector<int> StepsShown() const
    {
        std::vector<int> steps;
        for (const SeenDialog& dialog : operatorStandIn->Seen())
            for (int n = 1; n <= 4; ++n)
                if (dialog.text == BaseCutStepText(n))
                    steps.push_back(n);
        return steps;
    }
    NUtils::NUIAngleParam& COffset() { return machine->GetSpindle()->GetSpindleCoordinateSystem().GetCOffset(); }
};

} // namespace

TEST_F(CalibBaseCut, TheTestCutRunsThroughTheEdgingRunAndTheCalibrationGoesOnAfterIt)
{
    COffset().SetDegrees(10.0);
    // The shape came out on axis.
    Script script;
    script.Then(BaseCutStepText(4), Enter(0.0));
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
