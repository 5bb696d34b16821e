// The rimless cutter diameter calibration with a scripted operator on the
// simulated machine: the test cut handed to the edging run, the measured
// diameter correcting the spindle's X offset (machine) or the tool's radius
// (single tool), the next cut on the same lens or a new one, and Cancel
// going back to the values the Save-increments preference asks for.

#include "cycle/states/calib/setup/RIMLESS_CUTTER_DIAMETER.h"
#include "cycle/tests/CalibSetupTestSupport.h"
#include "job/lens/NLens.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/param/NListParam.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;

namespace {

class CalibSetupRimless : public CalibSetupTest::TestCutStates {
protected:
    NUtils::NUIDoubleParam& XOffset() { return machine->GetSpindle()->GetSpindleCoordinateSystem().GetXOffset(); }
    S::RIMLESS_CUTTER_DIAMETER* Parked() { return TestCutStates::Parked<S::RIMLESS_CUTTER_DIAMETER>(); }
    // Any tool of the store serves as the tool calibrated on its own.
    NTool* CalibrationTool(double radius)
    {
        NUtils::NListParam tools;
        machine->GetProcessData()->GetToolStore(true)->GetListOfToolInstalled(tools, "Poly", "Drilling");
        auto* tool = static_cast<NTool*>(tools.GetItem());
        if (tool != nullptr)
            tool->SetRadius(radius);
        status->calibrationTool = tool;
        return tool;
    }
    // A continuation resumed after a cut at radius r.
    std::unique_ptr<S::RIMLESS_CUTTER_DIAMETER> Resumed(bool singleTool, double r)
    {
        auto state = std::make_unique<S::RIMLESS_CUTTER_DIAMETER>(status.get(), machine.get(), singleTool);
        state->SetStep(4);
        state->SetCalibrationRadius(r);
        return state;
    }
};

} // namespace

TEST_F(CalibSetupRimless, TheFirstLensIsCutSixMillimetresBelowItsSize)
{
    XOffset().SetValue(40.0);
    S::RIMLESS_CUTTER_DIAMETER state(status.get(), machine.get(), false);
    Script script;
    script.Then("Enter current size", Enter(80.0));
    Answering(script);
    std::unique_ptr<NCycleState> next(Run(state));

    EXPECT_EQ(CountShown("Insert a 0-base"), 1);
    EXPECT_EQ(CountShown("Place the lens back"), 0) << "step 3 shows only for the same lens again";
    EXPECT_EQ(tray->Number.GetValue(), "002");
    // the job's shape is 60 mm wide
    EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), 14.0, 0.1);
    EXPECT_TRUE(Prefs().SimulateProbing.GetValue()) << "the flat test lens is not probed in simulation";
    EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
    ASSERT_NE(Parked(), nullptr);
    EXPECT_EQ(Parked()->GetStep(), 4u);
    EXPECT_DOUBLE_EQ(Parked()->GetCalibrationRadius(), 37.0);
    EXPECT_FALSE(Parked()->IsSingleTool());
}

TEST_F(CalibSetupRimless, TheMeasurementCorrectsTheSpindleOrTheToolAndChoosesTheNextCut)
{
    struct Case {
        const char* name;
        bool singleTool;
        double radius, measured;
        double xOffset, toolRadius;
        const char* next;
        double parkedRadius; // 0: nothing parked
    };
    const Case cases[] = {
        {"machine, on target", false, 37.0, 74.0, 40.0, 5.0, "CALIBRATION_RUN", 0.0},
        {"machine, 0.5 small", false, 37.0, 73.5, 39.75, 5.0, "PREPARE_PROCESS", 35.0},
        {"single tool, 0.5 small", true, 37.0, 73.5, 40.0, 5.25, "PREPARE_PROCESS", 35.0},
        {"single tool, on target", true, 37.0, 74.004, 40.0, 5.0, "MATERIAL_SETTINGS_READY", 0.0},
        {"machine, last cut of the lens", false, 21.0, 42.5, 40.25, 5.0, "PREPARE_PROCESS", 37.0},
    };
    for (const Case& c : cases) {
        TakeParked();
        XOffset().SetValue(40.0);
        CalibrationTool(5.0);
        auto state = Resumed(c.singleTool, c.radius);
        Script script;
        script.Then("Enter the measured diameter", Enter(c.measured));
        script.Then("Enter current size", Enter(80.0));
        Answering(script);
        const size_t before = hmi.Count();
        std::unique_ptr<NCycleState> next(Run(*state));
        EXPECT_NEAR(XOffset().GetValue(), c.xOffset, 1e-9) << c.name;
        EXPECT_NEAR(status->calibrationTool.load()->GetRadius(), c.toolRadius, 1e-9) << c.name;
        EXPECT_EQ(Describe(next.get()), c.next) << c.name;
        if (c.parkedRadius == 0.0) {
            EXPECT_EQ(Parked(), nullptr) << c.name;
            continue;
        }
        ASSERT_NE(Parked(), nullptr) << c.name;
        EXPECT_DOUBLE_EQ(Parked()->GetCalibrationRadius(), c.parkedRadius) << c.name;
        EXPECT_EQ(Parked()->IsSingleTool(), c.singleTool) << c.name;
        // the same lens goes back in (step 3), or a new one is measured first (step 1)
        bool newLens = false;
        for (size_t i = before; i < hmi.Count(); ++i)
            newLens = newLens || Texts()[i].find("Enter current size") != std::string::npos;
        EXPECT_EQ(newLens, c.radius == 21.0) << c.name;
    }
}

TEST_F(CalibSetupRimless, CancelGoesBackToTheOffsetTheSavePreferenceNames)
{
    for (bool incremental : {false, true}) {
        TakeParked();
        Prefs().INC_CAL_CHANGE.SetValue(incremental);
        XOffset().SetValue(40.0);
        // the cut at radius 37 measured 73.5: X offset 39.75, the same lens again
        auto first = Resumed(false, 37.0);
        Script measure;
        measure.Then("Enter the measured diameter", Enter(73.5));
        Answering(measure);
        std::unique_ptr<NCycleState> next(Run(*first));
        ASSERT_NE(Parked(), nullptr);
        ASSERT_NEAR(XOffset().GetValue(), 39.75, 1e-9);
        std::unique_ptr<S::RIMLESS_CUTTER_DIAMETER> second(Parked());
        status->pendingCalibration = nullptr;
        status->resetRequired = false;
        Script cancel;
        cancel.Then("Press Ok to unclamp", Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        next.reset(Run(*second).release());
        EXPECT_NEAR(XOffset().GetValue(), incremental ? 39.75 : 40.0, 1e-9)
            << (incremental ? "increments kept" : "back to before the calibration");
        EXPECT_TRUE(status->resetRequired);
        EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
        EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
    }
}
