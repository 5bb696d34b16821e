// The C axis calibration: the test cut of the calibration job handed to the
// edging run with a continuation parked in the status, the angle the operator
// enters added to COffset, the smaller cuts of the same lens and a new lens
// after the third, and Cancel putting COffset back.

#include "cycle/states/calib/C_AXIS.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/lens/NLens.h"
#include "job/outline/NJobTypes.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/spindle/NSpindle.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;

namespace {

// The application's maker with stand-ins for the states the calibration hands over to.
class CAxisMaker : public NEdgerModeStateMaker {
public:
    explicit CAxisMaker(CycleTest::Trace& trace) : mTrace(trace), mStandIns(trace) {}
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.WaitForReset(s, m, f);
    }
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return mStandIns.DiagnosticsReady(s, m);
    }
    NEdgerCycleState* PrepareProcess(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new CalibTest::standin::PREPARE_PROCESS(s, m, mTrace);
    }

private:
    CycleTest::Trace& mTrace;
    EdgerTest::TestStateMaker mStandIns;
};

std::string CAxisStepText(int step)
{
    S::C_AXIS_Language definition;
    return NUtils::NWLanguage(definition.GetClassID()).GetText(std::to_string(step)).Str();
}

class CalibCAxis : public CalibStates {
protected:
    CalibCAxis() { status->SetStateMaker(std::make_shared<CAxisMaker>(trace)); }
    NUtils::NUIAngleParam& COffset() { return machine->GetSpindle()->GetSpindleCoordinateSystem().GetCOffset(); }
    // The continuation parked for the cut.
    S::C_AXIS* Parked() { return dynamic_cast<S::C_AXIS*>(status->pendingCalibration); }
    // The steps shown, by their texts (0: another dialog).
    std::vector<int> StepsShown(size_t from = 0)
    {
        std::vector<int> steps;
        const auto seen = hmi.Seen();
        for (size_t i = from; i < seen.size(); ++i) {
            int step = 0;
            for (int n = 1; n <= 4; ++n)
                if (seen[i].text == CAxisStepText(n))
                    step = n;
            steps.push_back(step);
        }
        return steps;
    }
};

} // namespace

TEST_F(CalibCAxis, TheFirstLensIsClampedAndCutAtOnceByTheCalibrationJob)
{
    COffset().SetDegrees(12.0);
    Prefs().SimulateProbing.SetValue(false);
    S::C_AXIS calibration(status.get(), machine.get());
    std::unique_ptr<NCycleState> next(Run(calibration));

    // Step 1, the clamp's question with the door open, and the cut is handed over.
    EXPECT_EQ(StepsShown(), (std::vector<int>{1, 0}));
    EXPECT_EQ(hmi.Seen()[1].text, "Press Ok To Start (operator door will close)");
    EXPECT_EQ(calibration.GetStep(), S::C_AXIS::kCutStep);
    EXPECT_EQ(tray->Number.GetValue(), "004");
    EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), NJob::FRAME_RIMLESS);
    EXPECT_EQ(tray->RightLens.Thickness.GetValue(), 4.0);
    EXPECT_EQ(tray->RightLens.Diameter.GetValue(), 80.0);
    EXPECT_EQ(tray->RightLens.FrontCurve.BaseCurve.GetValue(), 0.0);
    EXPECT_FALSE(tray->RightLens.Polish.GetValue());
    // Radius 25 on a shape 50 mm wide: the shape's own size.
    EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), 0.0, 0.1);
    EXPECT_TRUE(Prefs().SimulateProbing.GetValue());
    EXPECT_TRUE(Prefs().CanInitialProbeInsideShape.GetValue());
    EXPECT_EQ(machine->GetLensClamp()->mRequestedForce.GetValue(), 150.0);

    EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
    ASSERT_NE(Parked(), nullptr);
    EXPECT_EQ(Parked()->GetStep(), S::C_AXIS::kAfterCutStep);
    EXPECT_EQ(Parked()->GetCalibrationRadius(), 25.0);
    EXPECT_NEAR(Parked()->GetSavedCOffset(), 12.0, 1e-9);
    EXPECT_FALSE(Parked()->KeepFinishedLensClamped());
}

TEST_F(CalibCAxis, TheEnteredAngleMovesTheCOffsetAndChoosesTheNextCut)
{
    struct Case {
        const char* name;
        double radius;   // of the cut just made
        double cOffset;  // before
        double angle;    // entered
        double expectedOffset;
        std::vector<int> steps; // shown from the cut on (clamp questions left out)
        double nextRadius;      // of the parked continuation (0: none, the calibration ends)
        double userBox;
    };
    const Case cases[] = {
        {"on axis", 25.0, 10.0, 0.0, 10.0, {3, 4}, 0.0, 0.0},
        {"below the smallest angle", 25.0, 10.0, 0.00005, 10.0, {3, 4}, 0.0, 0.0},
        {"off by 1.5: the same lens smaller", 25.0, 10.0, 1.5, 11.5, {3, 4, 2}, 22.5, -5.0},
        {"past a full turn", 22.5, 359.0, 2.0, 1.0, {3, 4, 2}, 20.0, -10.0},
        {"third cut done: a new lens", 20.0, 10.0, -3.0, 7.0, {3, 4, 1}, 25.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        COffset().SetDegrees(c.cOffset);
        Script script;
        script.Then(CAxisStepText(4), Enter(c.angle));
        Answering(script);
        const size_t before = hmi.Count();
        S::C_AXIS calibration(status.get(), machine.get());
        calibration.SetStep(S::C_AXIS::kAfterCutStep);
        calibration.SetCalibrationRadius(c.radius);
        std::unique_ptr<NCycleState> next(Run(calibration));

        EXPECT_NEAR(COffset().GetDegrees(), c.expectedOffset, 1e-6);
        std::vector<int> steps = StepsShown(before);
        steps.erase(std::remove(steps.begin(), steps.end(), 0), steps.end());
        EXPECT_EQ(steps, c.steps);
        if (c.nextRadius == 0.0) {
            EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
            EXPECT_EQ(Parked(), nullptr);
            EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
            EXPECT_FALSE(Prefs().CanInitialProbeInsideShape.GetValue());
        } else {
            EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
            ASSERT_NE(Parked(), nullptr);
            EXPECT_EQ(Parked()->GetCalibrationRadius(), c.nextRadius);
            EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), c.userBox, 0.1);
        }
        EXPECT_FALSE(status->resetRequired);
    }
}

TEST_F(CalibCAxis, CancelPutsTheCOffsetBackToBeforeTheCalibrationOrBeforeTheCut)
{
    for (const bool keepIncrements : {false, true}) {
        SCOPED_TRACE(keepIncrements ? "increments kept" : "increments not kept");
        Prefs().INC_CAL_CHANGE.SetValue(keepIncrements);
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        status->resetRequired = false;
        COffset().SetDegrees(10.0);

        // First pass: 1.5 entered, the same lens is cut again.
        Script first;
        first.Then(CAxisStepText(4), Enter(1.5));
        Answering(first);
        {
            S::C_AXIS calibration(status.get(), machine.get());
            calibration.SetStep(S::C_AXIS::kAfterCutStep);
            std::unique_ptr<NCycleState> next(Run(calibration));
        }
        ASSERT_NE(Parked(), nullptr);
        EXPECT_NEAR(COffset().GetDegrees(), 11.5, 1e-6);

        // After that cut the operator cancels the angle.
        std::unique_ptr<S::C_AXIS> continuation(Parked());
        status->pendingCalibration = nullptr;
        Script cancel;
        cancel.Then(CAxisStepText(4), Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        Prefs().SimulateProbing.SetValue(true);
        std::unique_ptr<NCycleState> next(Run(*continuation));
        EXPECT_NEAR(COffset().GetDegrees(), keepIncrements ? 11.5 : 10.0, 1e-6);
        EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
        EXPECT_TRUE(status->resetRequired);
        EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
    }
}

TEST_F(CalibCAxis, TheEdgingRunTakesTheParkedCalibrationOver)
{
    // The application's own maker: the real preparation state.
    status->SetStateMaker(std::make_shared<NEdgerModeStateMaker>());
    S::C_AXIS calibration(status.get(), machine.get());
    std::unique_ptr<NCycleState> next(Run(calibration));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetStateID(), "PREPARE_PROCESS");
    EXPECT_EQ(status->pendingCalibration, nullptr);
    auto* active = dynamic_cast<S::C_AXIS*>(status->activeCalibration.get());
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetStep(), S::C_AXIS::kAfterCutStep);
    // The preparation reads the probing preferences the calibration set.
    EXPECT_TRUE(Prefs().CanInitialProbeInsideShape.GetValue());
    EXPECT_TRUE(Prefs().SimulateProbing.GetValue());
}
