// The auxiliary spindle's groove Y offset calibration: the correction from
// the two groove depths, a new lens after every correction, the end states
// and Cancel putting the offset back.

#include "cycle/states/calib/cut/AUX_SPINDLE_GROOVE_Y_OFFSET.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/outline/NJobTypes.h"
#include "machine/drill/NAuxSpindle.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;
using GrooveY = S::AUX_SPINDLE_GROOVE_Y_OFFSET;

namespace {

std::string GrooveYStepText(int step) { return StepTextOf<S::AUX_SPINDLE_GROOVE_Y_OFFSET_Language>(step); }

class CalibAuxGrooveY : public CutCalibStates {
protected:
    CalibAuxGrooveY()
    {
    }
    NUtils::NUIDoubleParam& Offset()
    {
        // Returned by reference to the machine's own parameter, so a value set through it is what
        // the calibration starts from, and what it corrects can be read back here.
        return machine->GetAuxSpindle()->GetAuxSpindleCoordinateSystem().mGrooveYOffset;
    }
    // Null when nothing is parked and also when the parked calibration is of another type.
    GrooveY* Parked() { return dynamic_cast<GrooveY*>(status->pendingCalibration); }
    std::vector<int> StepsShown(size_t from) { return CutCalibStates::StepsShown<S::AUX_SPINDLE_GROOVE_Y_OFFSET_Language>(from, 6); }
    // The groover the calibration cuts with, found by cutting once.
    NTool* CutOnce()
    {
        // Runs the calibration from its start up to the cut, where it ends in PREPARE_PROCESS and
        // leaves a continuation in status->pendingCalibration. That one is a separate object from
        // `first`, which dies here. The result is null if nothing was parked, so callers assert on
        // it before using the tool.
        Script script;
        script.Then(GrooveYStepText(1), Enter(70.0));
        Answering(script);
        GrooveY first(status.get(), machine.get(), false);
        std::unique_ptr<NCycleState> next(Run(first));
        EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
        return Parked() != nullptr ? Parked()->GetTool() : nullptr;
    }

};

} // namespace

TEST(CalibAuxGrooveYCorrection, TheDepthDifferenceTiltsTheGrooveAxis)
{
    struct Case {
        double right, left, radius, toolRadius, correction;
    };
    // Swapping the depths only flips the sign: a deeper right groove gives a negative correction,
    // a deeper left one a positive. In the last case 28.2843 is 20 times the square root of 2, and
    // the expected value is about 0.0088, far enough above the tolerance of 0.0001 not to pass for
    // zero.
    const Case cases[] = {
        {0.60, 0.40, 20.0, 10.0, -0.23928},
        {0.40, 0.60, 20.0, 10.0, 0.23928},
        {0.50, 0.50, 20.0, 10.0, 0.0},
        {0.50, 0.51, 20.0, 0.0, 28.2843 * 0.01 / 32.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GrooveY::Correction(c.right, c.left, c.radius, c.toolRadius), c.correction, 1e-4)
            << c.right << " / " << c.left;
}

TEST_F(CalibAuxGrooveY, TheFirstCutIsAFortyMillimetreLensGroovedByTheAuxiliaryGroover)
{
    NTool* groover = CutOnce();
    ASSERT_NE(groover, nullptr);
    EXPECT_TRUE(groover->GetLocation()->HasFourAxes());
    EXPECT_EQ(Parked()->GetCalibrationRadius(), 20.0);
    // The parked calibration is to resume after the cut, not at step 1.
    EXPECT_EQ(Parked()->GetStep(), GrooveY::kUnclampStep);
    EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), 40.0 - 50.0, 0.1);
    EXPECT_TRUE(tray->RightLens.GrooveAngle.UseAux.GetValue());
    EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), NJob::FRAME_GROOVE);
    NUtils::NListParam& grooving = rightTools->GetList(NJob::NLensToolSelection::GROOVING);
    // The groover must also be the current entry in the right lens's grooving list, as well as the
    // tool the calibration holds.
    EXPECT_EQ(static_cast<NTool*>(grooving.GetListItem(grooving.GetCurrentIndex())->GetItem()), groover);
}

TEST_F(CalibAuxGrooveY, TheDepthsCorrectTheOffsetUntilTheyAgree)
{
    NTool* groover = CutOnce();
    ASSERT_NE(groover, nullptr);
    const double radius = groover->GetRadius();
    struct Case {
        const char* name;
        bool toolMode;
        double right, left;
        bool corrected;
        std::vector<int> steps;
        const char* next;
    };
    const Case cases[] = {
        {"equal depths end the calibration", false, 0.5, 0.5, false, {4, 5, 6}, "CALIBRATION_RUN"},
        {"0.01 apart is still a correction and a new lens", false, 0.50, 0.51, true, {4, 5, 6, 1, 2},
         "PREPARE_PROCESS"},
        {"one tool: the tool screen follows", true, 0.5, 0.5, false, {4, 5, 6}, "MATERIAL_SETTINGS_READY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from zero makes the offset after the run equal to the correction itself.
        Offset().SetValue(0.0);
        // Removes what CutOnce or the case before left parked. The pointer is cleared at once so
        // that nobody meets the deleted object; the groover stays usable, as the parked
        // calibration does not own it.
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        Script script;
        // The entry for step 1 is used only when a correction calls for a new lens; with equal
        // depths the run stops after step 6.
        script.Then(GrooveYStepText(5), Enter(c.right))
            .Then(GrooveYStepText(6), Enter(c.left))
            .Then(GrooveYStepText(1), Enter(80.0));
        Answering(script);
        const size_t before = hmi.Count();
        GrooveY state(status.get(), machine.get(), c.toolMode);
        // Tool and step put a fresh state where a parked one would resume, so no cut is needed for
        // each case.
        state.SetTool(groover);
        state.SetStep(GrooveY::kUnclampStep);
        std::unique_ptr<NCycleState> next(Run(state));
        EXPECT_NEAR(Offset().GetValue(), c.corrected ? GrooveY::Correction(c.right, c.left, 20.0, radius) : 0.0,
                    1e-9);
        EXPECT_EQ(StepsShown(before), c.steps);
        EXPECT_EQ(Describe(next.get()), c.next);
    }
}

TEST_F(CalibAuxGrooveY, CancelPutsTheOffsetBack)
{
    NTool* groover = CutOnce();
    ASSERT_NE(groover, nullptr);
    for (const bool keepIncrements : {false, true}) {
        SCOPED_TRACE(keepIncrements ? "increments kept" : "increments not kept");
        Prefs().INC_CAL_CHANGE.SetValue(keepIncrements);
        Offset().SetValue(0.1);
        // The cancelled run of the first round leaves this true, so without the reset the check in
        // the second round would prove nothing.
        status->resetRequired = false;
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        GrooveY first(status.get(), machine.get(), false);
        first.SetTool(groover);
        first.SetStep(GrooveY::kUnclampStep);
        {
            Script script;
            script.Then(GrooveYStepText(5), Enter(0.6))
                .Then(GrooveYStepText(6), Enter(0.4))
                .Then(GrooveYStepText(1), Enter(80.0));
            Answering(script);
            std::unique_ptr<NCycleState> next(Run(first));
        }
        const double corrected = Offset().GetValue();
        EXPECT_NE(corrected, 0.1);
        // Ownership moves to the unique_ptr, and the status pointer is cleared so that the
        // calibration is not deleted twice.
        std::unique_ptr<GrooveY> continuation(Parked());
        status->pendingCalibration = nullptr;
        ASSERT_NE(continuation, nullptr);
        Script cancel;
        cancel.Then(GrooveYStepText(5), Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        std::unique_ptr<NCycleState> next(Run(*continuation));
        // The cancelled run began at the corrected offset, so going back to 0.1 means undoing a
        // correction made by the earlier state, not just its own. With increments kept, the
        // corrected value stays.
        EXPECT_NEAR(Offset().GetValue(), keepIncrements ? corrected : 0.1, 1e-9);
        EXPECT_TRUE(status->resetRequired);
        EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
    }
}
