// The probe X refinement with a scripted operator on the simulated machine:
// every series starts with a 70 mm bevel cut handed to the edging run, the
// measured rimless band beside the bevel moves the tip's X refinement, the
// next cut goes on the same lens 2 mm smaller (or on a new lens once it is
// used up), and Cancel puts back what the Save-increments preference names.

#include "cycle/states/calib/setup/PROBE_X_REFINEMENT.h"
#include "cycle/tests/CalibSetupTestSupport.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "machine/probe/NProbe.h"
#include "tooling/NTool.h"

#include <cmath>

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;

namespace {

class CalibSetupRefinement : public CalibSetupTest::TestCutStates {
protected:
    CalibSetupRefinement() { WithToolLists(); }
    NUtils::NUIDoubleParam& Lower()
    {
        return machine->GetProbe()->GetLowerTip().GetProbeCoordinateSystem().mXOffsetRefinement;
    }
    NUtils::NUIDoubleParam& Upper()
    {
        return machine->GetProbe()->GetUpperTip().GetProbeCoordinateSystem().mXOffsetRefinement;
    }
    S::PROBE_X_REFINEMENT* Parked() { return TestCutStates::Parked<S::PROBE_X_REFINEMENT>(); }
    // A continuation resumed after a cut at that radius: the test job is in
    // the tray as the edging run left it.
    std::unique_ptr<S::PROBE_X_REFINEMENT> Resumed(unsigned step, double radius)
    {
        auto state = std::make_unique<S::PROBE_X_REFINEMENT>(status.get(), machine.get());
        state->LoadCalibrationJob(S::PROBE_X_REFINEMENT::kJobName);
        // the bevel cut's metal edge, which chose a bevel tool for finishing
        tray->Frame.RightEye.EdgeStyle.Type.GoToID(3);
        tray->Frame.RightEye.EdgeStyle.Type.GoToID(2);
        state->SetStep(step);
        state->SetStartSize(radius);
        return state;
    }
    NBevelTool* FinishingTool()
    {
        return dynamic_cast<NBevelTool*>(tray->Frame.RightEye.GetToolSelection()->GetFinishingTool());
    }
    // The change of the tip's refinement for a band `width` cut at radius r.
    static double Correction(double width, double radius, double bevelHeight)
    {
        return (width - 0.5) / std::tan(std::asin((radius - bevelHeight) / 66.25));
    }
};

} // namespace

TEST_F(CalibSetupRefinement, EverySeriesStartsWithASeventyMillimetreFrontBevelCut)
{
    struct Case {
        std::vector<double> diameters; // entered one after another
        int tooSmall;                  // "too small" dialogs seen
    };
    const Case cases[] = {{{80.0}, 0}, {{72.0}, 0}, {{71.98, 80.0}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first diameter " << c.diameters.front());
        TakeParked();
        const size_t before = hmi.Count();
        S::PROBE_X_REFINEMENT state(status.get(), machine.get());
        Script script;
        for (double d : c.diameters)
            script.Then("Enter the Current Diameter", Enter(d));
        Answering(script);
        std::unique_ptr<NCycleState> next(Run(state));

        EXPECT_EQ(ShownSince(before, "too small to re-use"), c.tooSmall);
        EXPECT_EQ(ShownSince(before, "Enter the Current Diameter"), static_cast<int>(c.diameters.size()));
        EXPECT_EQ(ShownSince(before, "Insert a 8-base"), 1);
        EXPECT_EQ(ShownSince(before, "Place the lens back"), 0) << "OK on insert clamps and cuts at once";
        EXPECT_EQ(tray->Number.GetValue(), "002Poly");
        // the job's shape is 60 mm wide: the lens is cut 70 mm wide
        EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), 10.0, 0.1);
        EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), 2) << "a metal (bevel) edge";
        EXPECT_EQ(tray->RightLens.BevelPosition.Type.GetId(), 6) << "bevel fixed from the front";
        ASSERT_NE(FinishingTool(), nullptr);
        EXPECT_NEAR(tray->RightLens.BevelPosition.Modifier.GetValue(), FinishingTool()->GetFrontBevelWidth() + 0.5,
                    1e-9);
        EXPECT_FALSE(tray->RightLens.Polish.GetValue());
        EXPECT_TRUE(Prefs().SimulateProbing.GetValue());
        EXPECT_DOUBLE_EQ(tray->RightLens.FrontCurve.BaseCurve.GetValue(), 8.0);
        EXPECT_DOUBLE_EQ(tray->RightLens.BackCurve.CrossCurve.GetValue(), -8.0);
        EXPECT_DOUBLE_EQ(tray->RightLens.Thickness.GetValue(), 4.0);
        EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
        ASSERT_NE(Parked(), nullptr);
        EXPECT_EQ(Parked()->GetStep(), 5u);
        EXPECT_DOUBLE_EQ(Parked()->GetStartSize(), 35.0);
    }
}

TEST_F(CalibSetupRefinement, TheMeasuredBandMovesTheTipAndChoosesTheNextCut)
{
    struct Case {
        const char* name;
        unsigned resumeAt; // 5: after a front cut, 10: after a back cut
        double radius, width;
        bool lowerMoves, upperMoves;
        bool newLens;            // a diameter is asked for first
        const char* next;        // state after the steps
        unsigned parkedStep;     // 0: nothing parked
        double parkedRadius;
        int parkedBevelType;     // 6 front (fixed), 2 back
    };
    const Case cases[] = {
        {"front 0.6 mm: again on the same lens", 5, 35.0, 0.6, true, false, false, "PREPARE_PROCESS", 5, 34.0, 6},
        {"front on target: the back cut, same lens", 5, 35.0, 0.5, false, false, false, "PREPARE_PROCESS", 10, 34.0,
         2},
        {"front 0.4 mm on a used-up lens: new lens", 5, 30.0, 0.4, true, false, true, "PREPARE_PROCESS", 5, 35.0, 6},
        {"front on target, lens used up: back cut on a new lens", 5, 30.0, 0.5, false, false, true,
         "PREPARE_PROCESS", 10, 35.0, 2},
        {"back 0.4 mm: again on the same lens", 10, 35.0, 0.4, false, true, false, "PREPARE_PROCESS", 10, 34.0, 2},
        {"back 0.7 mm on a used-up lens: new lens", 10, 30.0, 0.7, false, true, true, "PREPARE_PROCESS", 10, 35.0,
         2},
        {"back on target: done", 10, 32.0, 0.5, false, false, false, "CALIBRATION_RUN", 0, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeParked();
        const size_t before = hmi.Count();
        Lower().SetValue(1.0);
        Upper().SetValue(-1.0);
        auto state = Resumed(c.resumeAt, c.radius);
        ASSERT_NE(FinishingTool(), nullptr) << "the test job needs a bevel tool for finishing";
        const double h = FinishingTool()->GetBevelHeight();
        Script script;
        script.Then("Enter the width of the rimless section", Enter(c.width));
        script.Then("Enter the Current Diameter", Enter(80.0));
        Answering(script);
        std::unique_ptr<NCycleState> next(Run(*state));

        const double k = Correction(c.width, c.radius, h);
        // the lower tip moves by -k, the upper tip by +k (the back band is measured the other way)
        EXPECT_NEAR(Lower().GetValue(), c.lowerMoves ? 1.0 - k : 1.0, 1e-9);
        EXPECT_NEAR(Upper().GetValue(), c.upperMoves ? -1.0 + k : -1.0, 1e-9);
        EXPECT_EQ(ShownSince(before, "Enter the Current Diameter") == 1, c.newLens);
        EXPECT_EQ(Describe(next.get()), c.next);
        if (c.parkedStep == 0) {
            EXPECT_EQ(Parked(), nullptr);
            EXPECT_FALSE(tray->JobDataReady.GetValue());
            continue;
        }
        ASSERT_NE(Parked(), nullptr);
        EXPECT_EQ(Parked()->GetStep(), c.parkedStep);
        EXPECT_DOUBLE_EQ(Parked()->GetStartSize(), c.parkedRadius);
        EXPECT_EQ(tray->RightLens.BevelPosition.Type.GetId(), c.parkedBevelType);
        EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), 2.0 * c.parkedRadius - 60.0, 0.1);
        if (c.parkedBevelType == 2) {
            EXPECT_NEAR(tray->RightLens.BevelPosition.Modifier.GetValue(),
                        FinishingTool()->GetBackBevelWidth() + 0.5, 1e-9);
        }
    }
}

TEST_F(CalibSetupRefinement, CancelAtTheFirstStepLeavesForTheToolScreenWithNothingChanged)
{
    Lower().SetValue(0.25);
    Upper().SetValue(-0.25);
    S::PROBE_X_REFINEMENT state(status.get(), machine.get());
    Script script;
    script.Then("require calibration before continuing", Respond(NCycleMessage::RES_CANCEL));
    Answering(script);
    std::unique_ptr<NCycleState> next(Run(state));
    EXPECT_EQ(Describe(next.get()), "MATERIAL_SETTINGS_READY");
    EXPECT_DOUBLE_EQ(Lower().GetValue(), 0.25);
    EXPECT_DOUBLE_EQ(Upper().GetValue(), -0.25);
    EXPECT_EQ(Parked(), nullptr);
    EXPECT_EQ(CountShown("Enter the Current Diameter"), 0);
}

TEST_F(CalibSetupRefinement, CancelGoesBackToTheSettingsTheSavePreferenceNames)
{
    for (bool incremental : {false, true}) {
        SCOPED_TRACE(incremental ? "increments kept" : "back to before the calibration");
        TakeParked();
        Prefs().INC_CAL_CHANGE.SetValue(incremental);
        Lower().SetValue(0.0);
        Upper().SetValue(0.0);
        // a front band of 0.6 mm moves the lower tip, then the same lens is cut again
        auto first = Resumed(5, 35.0);
        Script measure;
        measure.Then("Enter the width of the rimless section", Enter(0.6));
        Answering(measure);
        std::unique_ptr<NCycleState> next(Run(*first));
        ASSERT_NE(Parked(), nullptr);
        const double corrected = Lower().GetValue();
        ASSERT_LT(corrected, 0.0);
        std::unique_ptr<S::PROBE_X_REFINEMENT> second(Parked());
        status->pendingCalibration = nullptr;
        status->resetRequired = false;
        Script cancel;
        cancel.Then("Press ok to unclamp", Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        next.reset(Run(*second).release());
        EXPECT_DOUBLE_EQ(Lower().GetValue(), incremental ? corrected : 0.0);
        EXPECT_DOUBLE_EQ(Upper().GetValue(), 0.0);
        EXPECT_TRUE(status->resetRequired);
        EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
        EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
        EXPECT_EQ(Parked(), nullptr);
    }
}

TEST_F(CalibSetupRefinement, ACorrectionTheSettingCannotHoldEndsWithTheTipUnchanged)
{
    Lower().SetValue(-9.5);
    auto state = Resumed(5, 35.0);
    Script script;
    script.Then("Enter the width of the rimless section", Enter(4.0));
    Answering(script);
    Attach(*state);
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { state->ExecuteState(); });
    EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_RESULT_OUT_OF_RANGE");
    EXPECT_DOUBLE_EQ(Lower().GetValue(), -9.5);
}
