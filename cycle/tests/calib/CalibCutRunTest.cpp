// The test cuts of the bevel and the rimless cutter calibrations on the
// running cycle: from the calibration screen each cut is a whole edging run
// (preparation, start, the spindle passes, finish); after each the cycle
// comes back to the calibration at its measuring step, the operator's
// measurements correct the wheel that cut or the spindle, and the
// calibration ends on the screen once nothing is left to correct.

#include "cycle/states/calib/cut/BEVEL_LOCATION_AND_DIAMETER.h"
#include "cycle/states/calib/setup/RIMLESS_CUTTER_DIAMETER.h"
#include "cycle/tests/CalibRunSupport.h"
#include "machine/spindle/NSpindle.h"

using namespace CalibTest;
using namespace calibrunsupport;
namespace S = NEdgerCycleStates;
using Bevel = S::BEVEL_LOCATION_AND_DIAMETER;

namespace {

std::string BevelStep(int step) { return StepTextOf<S::BEVEL_LOCATION_AND_DIAMETER_Language>(step); }

class CalibCutRun : public CalibRunStates {
protected:
    double SpindleZ() { return machine->GetSpindle()->GetSpindleCoordinateSystem().GetZOffset().GetValue(); }
    // The positions of the calibration's steps among the dialogs, in order.
    template <class Language>
    std::vector<int> StepsShown(int steps) const
    {
        std::vector<int> shown;
        for (const SeenDialog& dialog : operatorStandIn->Seen())
            for (int n = 1; n <= steps; ++n)
                if (dialog.text == StepTextOf<Language>(n))
                    shown.push_back(n);
        return shown;
    }
    // The states of one edging run with a roughing and a finishing pass.
    static std::vector<std::string> EdgingRun()
    {
        return {"PREPARE_PROCESS", "SELECT_NEXT_PHASE", "START_PROCESS",     "SELECT_NEXT_PHASE",
                "SPINDLE_PHASE",   "SELECT_NEXT_PHASE", "SPINDLE_PHASE",     "SELECT_NEXT_PHASE",
                "FINISH_PROCESS"};
    }
};

} // namespace

TEST_F(CalibCutRun, TheBevelCalibrationCorrectsTheWheelThatCutAndRecutsUntilNothingIsLeft)
{
    machine->GetSpindle()->GetSpindleCoordinateSystem().GetZOffset().SetValue(0.0);
    // The first cut (at 37 mm) came out with the bevel 0.5 mm off and 1 mm
    // too small; the second (at 34 mm) is right.
    Script script;
    script.Then(BevelStep(1), Enter(80.0))
        .Then(BevelStep(5), Enter(0.5))
        .Then(BevelStep(6), Enter(73.0))
        .Then(BevelStep(5), Enter(0.0))
        .Then(BevelStep(6), Enter(68.0));
    StartCalibration("CalibrateBevelLocationAndDiameter", script);

    std::vector<std::string> expected{"CALIBRATION_READY", "CALIBRATION_RUN", "BEVEL_LOCATION_AND_DIAMETER"};
    for (int cut = 0; cut < 2; ++cut) {
        const auto run = EdgingRun();
        expected.insert(expected.end(), run.begin(), run.end());
        expected.push_back("BEVEL_LOCATION_AND_DIAMETER");
    }
    expected.push_back("CALIBRATION_RUN");
    expected.push_back("CALIBRATION_READY");
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] { return states.Get().size() >= expected.size() && cycle->IsInState("CALIBRATION_READY"); }, 60000))
        << "the calibration did not come back to the screen; states: " << StatesText();
    EXPECT_EQ(states.Get(), expected) << StatesText();

    // Size and load before the first cut; after each, unclamp and the two
    // measurements; the lens goes back in for the second.
    EXPECT_EQ(StepsShown<S::BEVEL_LOCATION_AND_DIAMETER_Language>(6),
              (std::vector<int>{1, 2, 4, 5, 6, 3, 4, 5, 6}));

    // Both cuts with the same bevel wheel, 3 mm smaller in radius each time,
    // on the flat test lens that is not probed.
    const auto planned = Cuts();
    ASSERT_EQ(planned.size(), 2u);
    NTool* wheel = planned[0].finishingTool;
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->GetGeometry(), "BEVEL");
    EXPECT_EQ(planned[1].finishingTool, wheel);
    EXPECT_NEAR(planned[0].userBoxSize, 2.0 * 37.0 - 60.0, 0.1);
    EXPECT_NEAR(planned[1].userBoxSize, 2.0 * 34.0 - 60.0, 0.1);
    EXPECT_TRUE(planned[0].simulatedProbing);
    EXPECT_TRUE(planned[1].simulatedProbing);

    // The lens 1 mm too small: the wheel's radius grew by half of it before
    // the second cut, and the second measurement left it there; the bevel's
    // offset moved the spindle (the machine's own calibration).
    EXPECT_NEAR(planned[1].finishingRadius, planned[0].finishingRadius + 0.5, 1e-9);
    EXPECT_NEAR(wheel->GetRadius(), planned[0].finishingRadius + 0.5, 1e-9);
    EXPECT_NEAR(SpindleZ(), 0.5, 1e-9);

    // The calibration is over and leaves nothing set.
    EXPECT_FALSE(owned->resetRequired);
    EXPECT_EQ(owned->pendingCalibration, nullptr);
    EXPECT_EQ(owned->activeCalibration, nullptr);
    EXPECT_FALSE(owned->IsCycleRunning());
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(owned->GetCalibrationRequest("CalibrateBevelLocationAndDiameter")->GetValue());
    EXPECT_FALSE(Prefs().SimulateProbing.GetValue()) << "the next production lens is probed";
}

TEST_F(CalibCutRun, TheRimlessCutterCalibrationCorrectsTheSpindleAfterEachRunUntilOnTarget)
{
    NUtils::NUIDoubleParam& xOffset = machine->GetSpindle()->GetSpindleCoordinateSystem().GetXOffset();
    xOffset.SetValue(40.0);
    // The first cut (at 37 mm) measured 0.5 mm small; the second (at 35 mm) on target.
    Script script;
    script.Then("Enter current size", Enter(80.0))
        .Then("Enter the measured diameter", Enter(73.5))
        .Then("Enter the measured diameter", Enter(70.0));
    StartCalibration("CalibrateRimlessCutterDiameter", script);

    std::vector<std::string> expected{"CALIBRATION_READY", "CALIBRATION_RUN", "RIMLESS_CUTTER_DIAMETER"};
    for (int cut = 0; cut < 2; ++cut) {
        const auto run = EdgingRun();
        expected.insert(expected.end(), run.begin(), run.end());
        expected.push_back("RIMLESS_CUTTER_DIAMETER");
    }
    expected.push_back("CALIBRATION_RUN");
    expected.push_back("CALIBRATION_READY");
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] { return states.Get().size() >= expected.size() && cycle->IsInState("CALIBRATION_READY"); }, 60000))
        << "the calibration did not come back to the screen; states: " << StatesText();
    EXPECT_EQ(states.Get(), expected) << StatesText();
    EXPECT_EQ(StepsShown<S::RIMLESS_CUTTER_DIAMETER_Language>(5), (std::vector<int>{1, 2, 4, 5, 3, 4, 5}));

    // Two cuts of the same lens, 2 mm smaller in radius the second time.
    const auto planned = Cuts();
    ASSERT_EQ(planned.size(), 2u);
    EXPECT_NEAR(planned[0].userBoxSize, 2.0 * 37.0 - 60.0, 0.1);
    EXPECT_NEAR(planned[1].userBoxSize, 2.0 * 35.0 - 60.0, 0.1);
    // Half the shortfall moved the spindle in; the on-target cut left it there.
    EXPECT_NEAR(xOffset.GetValue(), 39.75, 1e-9);

    EXPECT_FALSE(owned->resetRequired);
    EXPECT_EQ(owned->pendingCalibration, nullptr);
    EXPECT_EQ(owned->activeCalibration, nullptr);
    EXPECT_FALSE(owned->IsCycleRunning());
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(owned->GetCalibrationRequest("CalibrateRimlessCutterDiameter")->GetValue());
    EXPECT_FALSE(Prefs().SimulateProbing.GetValue()) << "the next production lens is probed";
}
