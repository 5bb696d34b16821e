// The drill depth and hole size calibration: the hole count correcting the
// drill's or the auxiliary spindle's Z (halved once counts on both sides of
// three were seen), re-drills 3.5 mm smaller and new lenses, the change to
// the hole phase with its single hole, the pin gauge correcting the drill's
// radius, no drill, and Cancel.

#include "cycle/states/calib/cut/AUX_SPINDLE_Z_DEPTH.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/drill/NDrillFeature.h"
#include "job/lens/NLens.h"
#include "job/outline/NJobTypes.h"
#include "machine/drill/NAuxSpindle.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;
using Drill = S::AUX_SPINDLE_Z_DEPTH;
using DrillDepthLanguage = S::AUX_SPINDLE_Z_DEPTH_Language;

namespace {

// Drives the drill calibration through its dialogs with scripted operator answers and checks what
// a pass leaves behind. The fixture picks one installed drill; most tests put a state straight at
// an unclamp step, as if its cut had just ended, and run it. A pass corrects the drill or the
// auxiliary spindle, then either ends or leaves its continuation in status->pendingCalibration,
// where the tests read it. Drill, spindle and status keep their values between passes, so the
// looping tests call Reset for each round.
std::string DrillDepthStepText(int step) { return StepTextOf<DrillDepthLanguage>(step); }

class CalibDrillDepth : public CutCalibStates {
protected:
    CalibDrillDepth()
    {
        // A throwaway state serves just to look up the drill. If none is found, tool stays null
        // and SetUp reports it, since ASSERT macros cannot be used in a constructor.
        Drill loader(status.get(), machine.get(), false);
        tool = ListedTool(loader, Drill::kHolesJobName, NJob::NLensToolSelection::DRILLING,
                          [](const NTool& t) { return t.IsInstalled(); });
        if (tool != nullptr) {
            tool->SetZ(5.0);
            tool->SetRadius(0.5);
        }
    }
    void SetUp() override { ASSERT_NE(tool, nullptr) << "the drilling list offers no installed drill"; }
    double AuxZ() { return machine->GetAuxSpindle()->GetAuxSpindleCoordinateSystem().mZOffset.GetValue(); }
    void SetAuxZ(double z) { machine->GetAuxSpindle()->GetAuxSpindleCoordinateSystem().mZOffset.SetValue(z); }
    Drill* Parked() { return dynamic_cast<Drill*>(status->pendingCalibration); }
    // Builds the state the cycle would come back to after a cut at this radius. It is not parked
    // in status: the caller owns it and runs it directly.
    std::unique_ptr<Drill> AfterCut(bool toolCalibration, unsigned step, double radius)
    {
        auto state = std::make_unique<Drill>(status.get(), machine.get(), toolCalibration);
        state->SetTool(tool);
        state->SetStep(step);
        state->SetCalibrationRadius(radius);
        return state;
    }
    // Gives each round the same start, so the expected results can be absolute numbers. The parked
    // state is held by a raw pointer and must be deleted before the field is cleared, or it would
    // leak.
    void Reset()
    {
        tool->SetZ(5.0);
        tool->SetRadius(0.5);
        SetAuxZ(0.0);
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
    }

    NTool* tool = nullptr;
};

} // namespace

TEST_F(CalibDrillDepth, TheHoleCountCorrectsTheDepthAndChoosesTheNextCut)
{
    // toolMode decides which value takes the correction: the drill's Z when true, the auxiliary
    // spindle's Z offset when false. The other must stay at its start value, which is why both are
    // listed.
    struct Case {
        const char* name;
        bool toolMode;
        double radius;
        int count;
        double toolZ, auxZ;
        std::vector<int> steps; // shown from the unclamp step on (7 to 10 show the texts of 1 to 4)
        unsigned parkedStep;
        double parkedRadius;
    };
    // Each hole away from three is worth 0.1 mm: five give (5 - 3) * 0.1 = +0.2 on the spindle,
    // one gives 5.0 - 0.2 = 4.8 on the drill. The next radius is 3.5 mm smaller, 37.0 to 33.5, if
    // the cut stays on this lens; otherwise steps 1 and 2 ask for a new lens and the radius
    // returns to 37.0.
    const Case cases[] = {
        {"three: the hole phase on this lens", false, 37.0, 3, 5.0, 0.0, {4, 5, 6, 3}, 10, 33.5},
        {"five, machine: the spindle's Z grows", false, 37.0, 5, 5.0, 0.2, {4, 5, 3}, 4, 33.5},
        {"one, tool: the drill's Z shrinks", true, 37.0, 1, 4.8, 0.0, {4, 5, 3}, 4, 33.5},
        {"a correction at 33.5 asks for a new lens", false, 33.5, 4, 5.0, 0.1, {4, 5, 1, 2}, 4, 37.0},
        {"three at 22: the hole phase on a new lens", false, 22.0, 3, 5.0, 0.0, {4, 5, 6, 1, 2}, 10, 37.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Script script;
        // One script serves all cases: the diameter of step 6 is asked just after a count of
        // three, and the size of step 1 just when a new lens is needed.
        script.Then(DrillDepthStepText(5), Enter(c.count))
            .Then(DrillDepthStepText(6), Enter(1.6))
            .Then(DrillDepthStepText(1), Enter(80.0));
        Answering(script);
        // The dialogs of earlier cases stay recorded, so the comparison starts from this count.
        const size_t before = hmi.Count();
        auto state = AfterCut(c.toolMode, Drill::kUnclampStep, c.radius);
        std::unique_ptr<NCycleState> next(Run(*state));

        EXPECT_NEAR(tool->GetZ(), c.toolZ, 1e-9);
        EXPECT_NEAR(AuxZ(), c.auxZ, 1e-9);
        EXPECT_EQ(StepsShown<DrillDepthLanguage>(before, 6), c.steps);
        EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
        ASSERT_NE(Parked(), nullptr);
        EXPECT_EQ(Parked()->GetStep(), c.parkedStep);
        EXPECT_DOUBLE_EQ(Parked()->GetCalibrationRadius(), c.parkedRadius);
        EXPECT_EQ(Parked()->IsToolCalibration(), c.toolMode);
        EXPECT_EQ(Parked()->GetTool(), tool);
        EXPECT_NEAR(tray->RightLens.EdgeShape.GetA(), 2.0 * c.parkedRadius, 0.1);
        EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), NJob::FRAME_RIMLESS);
        EXPECT_EQ(CurrentTool(NJob::NLensToolSelection::DRILLING), tool);
        if (c.parkedStep == Drill::kSecondUnclampStep) {
            // The hole phase: one hole of the diameter entered, 2 mm inside the edge, on both eyes.
            EXPECT_DOUBLE_EQ(Parked()->GetHoleDiameter(), 1.6);
            NJob::NDrill& right = tray->Frame.RightEye.Drill;
            ASSERT_EQ(right.GetNumFeatures(), 1);
            const NJob::NDrillFeature& hole = right.GetFeature(0);
            EXPECT_DOUBLE_EQ(hole.Diameter.GetValue(), 1.6);
            // At a radius of 33.5 the edge lies at 67 / 2 = 33.5, so the hole starts at X = 31.5.
            EXPECT_NEAR(hole.StartX.GetValue(), tray->RightLens.EdgeShape.GetA() / 2.0 - 2.0, 0.1);
            EXPECT_EQ(hole.Type.GetId(), NJob::NDrillFeature::TYPE_HOLE);
            EXPECT_TRUE(hole.Linked.GetValue());
            EXPECT_EQ(tray->Frame.LeftEye.Drill.GetNumFeatures(), 1);
        } else {
            // No diameter has been entered on this path, so the state keeps 1.4, the size the pin
            // gauge is compared with later.
            EXPECT_DOUBLE_EQ(Parked()->GetHoleDiameter(), 1.4);
        }
    }
}

TEST_F(CalibDrillDepth, CountsOnBothSidesOfThreeHalveTheCorrection)
{
    Reset();
    auto first = AfterCut(false, Drill::kUnclampStep, 37.0);
    {
        Script script;
        script.Then(DrillDepthStepText(5), Enter(5));
        Answering(script);
        std::unique_ptr<NCycleState> next(Run(*first));
    }
    ASSERT_NEAR(AuxZ(), 0.2, 1e-9);
    // The parked continuation has to run next, not a fresh state: it carries over that a count
    // above three was seen. Clearing the field after taking it leaves the state with one owner
    // before the next pass parks its own.
    std::unique_ptr<Drill> second(Parked());
    status->pendingCalibration = nullptr;
    ASSERT_NE(second, nullptr);
    Script script;
    script.Then(DrillDepthStepText(5), Enter(2));
    Answering(script);
    std::unique_ptr<NCycleState> next(Run(*second));
    // Two is one hole short of three. The full step would be -0.1, but after the five it is halved
    // to -0.05, which leaves 0.15.
    EXPECT_NEAR(AuxZ(), 0.2 - 0.05, 1e-9);
}

TEST_F(CalibDrillDepth, ThePinGaugeCorrectsTheDrillRadiusUntilItFits)
{
    struct Case {
        const char* name;
        bool toolMode;
        double radius;
        double gauge;
        double toolRadius;
        std::vector<int> steps; // shown; 7 to 10 show the texts of 1 to 4
        const char* next;
        double parkedRadius; // 0: none
    };
    // The target is a 1.4 mm hole and the radius takes half the difference: 1.5 gives 0.5 + 0.1 /
    // 2 = 0.55, 1.3 gives 0.45. A fitting gauge ends the calibration, on the screen that matches
    // its mode.
    const Case cases[] = {
        {"the gauge fits: done", false, 33.5, 1.4, 0.5, {4, 11}, "CALIBRATION_RUN", 0.0},
        {"the gauge fits in a tool calibration", true, 33.5, 1.4, 0.5, {4, 11}, "MATERIAL_SETTINGS_READY", 0.0},
        {"hole too large: the radius grows, same lens", false, 33.5, 1.5, 0.55, {4, 11, 3}, "PREPARE_PROCESS", 30.0},
        {"hole too small at 27: a new lens", false, 27.0, 1.3, 0.45, {4, 11, 1, 2}, "PREPARE_PROCESS", 37.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Script script;
        script.Then(DrillDepthStepText(11), Enter(c.gauge)).Then(DrillDepthStepText(1), Enter(80.0));
        Answering(script);
        const size_t before = hmi.Count();
        auto state = AfterCut(c.toolMode, Drill::kSecondUnclampStep, c.radius);
        std::unique_ptr<NCycleState> next(Run(*state));
        EXPECT_NEAR(tool->GetRadius(), c.toolRadius, 1e-9);
        EXPECT_NEAR(tool->GetZ(), 5.0, 1e-12);
        EXPECT_EQ(StepsShown<DrillDepthLanguage>(before, 11), c.steps);
        EXPECT_EQ(Describe(next.get()), c.next);
        if (c.parkedRadius != 0.0) {
            ASSERT_NE(Parked(), nullptr);
            // A misfit repeats the hole phase; the depth is not measured again, and the drill's Z
            // stays as it was.
            EXPECT_EQ(Parked()->GetStep(), Drill::kSecondUnclampStep);
            EXPECT_DOUBLE_EQ(Parked()->GetCalibrationRadius(), c.parkedRadius);
        }
    }
}

TEST_F(CalibDrillDepth, TheFirstCutDrillsTheHoleJobOnALensFromTheStartSize)
{
    // A start size below 60 mm is refused and asked for again.
    Script script;
    script.Then(DrillDepthStepText(1), Enter(59.0)).Then(DrillDepthStepText(1), Enter(80.0));
    Answering(script);
    // Neither tool nor step is set, so the state begins at the size entry and has to find the
    // drill by itself.
    Drill first(status.get(), machine.get(), false);
    std::unique_ptr<NCycleState> next(Run(first));
    EXPECT_EQ(CountShown("too small to re-use"), 1);
    EXPECT_EQ(StepsShown<DrillDepthLanguage>(0, 6), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
    ASSERT_NE(Parked(), nullptr);
    EXPECT_DOUBLE_EQ(Parked()->GetCalibrationRadius(), 37.0);
    EXPECT_EQ(Parked()->GetTool(), tool);
    EXPECT_EQ(tray->Number.GetValue(), Drill::kHolesJobName);
    EXPECT_GT(tray->Frame.RightEye.Drill.GetNumFeatures(), 1) << "the holes come from the job";
    EXPECT_NEAR(tray->RightLens.EdgeShape.GetA(), 74.0, 0.1);
    EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), NJob::FRAME_RIMLESS);
    EXPECT_FALSE(tray->RightLens.Polish.GetValue());
    EXPECT_TRUE(Prefs().SimulateProbing.GetValue());
    EXPECT_EQ(status->ElapsedTime.GetValue(), 0);
}

TEST_F(CalibDrillDepth, WithoutADrillNothingIsCut)
{
    tray->Frame.RightEye.SetToolSelection(nullptr);
    Drill first(status.get(), machine.get(), false);
    // Starts past the size dialog, at the step where the drill is needed.
    first.SetStep(Drill::kLoadStep);
    Attach(first);
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { first.ExecuteState(); });
    EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_NO_DRILLING_TOOL");
    EXPECT_EQ(error.GetStringTranslatedForUI(false), "There is no drilling tool installed");
    // The error must come before a continuation is parked, or the status would hold a calibration
    // with no cut behind it.
    EXPECT_EQ(status->pendingCalibration, nullptr);
}

TEST_F(CalibDrillDepth, CancelRevertsTheDrillAndTheSpindleToBeforeTheCalibrationOrThePass)
{
    for (const bool keepIncrements : {false, true}) {
        SCOPED_TRACE(keepIncrements ? "increments kept" : "increments not kept");
        Prefs().INC_CAL_CHANGE.SetValue(keepIncrements);
        Reset();
        status->resetRequired = false;
        auto first = AfterCut(false, Drill::kUnclampStep, 37.0);
        {
            Script script;
            script.Then(DrillDepthStepText(5), Enter(4));
            Answering(script);
            std::unique_ptr<NCycleState> next(Run(*first));
        }
        ASSERT_NEAR(AuxZ(), 0.1, 1e-9);
        std::unique_ptr<Drill> continuation(Parked());
        status->pendingCalibration = nullptr;
        ASSERT_NE(continuation, nullptr);
        // Changed meanwhile: the drill's values are put back too.
        tool->SetZ(6.0);
        tool->SetRadius(0.7);

        Script cancel;
        cancel.Then(DrillDepthStepText(5), Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        std::unique_ptr<NCycleState> next(Run(*continuation));
        // With increments kept, the cancelled pass reverts just itself and the first pass's (4 -
        // 3) * 0.1 remains; otherwise the whole calibration is undone.
        EXPECT_NEAR(AuxZ(), keepIncrements ? 0.1 : 0.0, 1e-9);
        // Both settings expect the values from before the change to 6.0 and 0.7, so they must have
        // been recorded before the continuation ran, not when it started.
        EXPECT_NEAR(tool->GetZ(), 5.0, 1e-12);
        EXPECT_NEAR(tool->GetRadius(), 0.5, 1e-12);
        EXPECT_TRUE(status->resetRequired);
        EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
        EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
    }
}
