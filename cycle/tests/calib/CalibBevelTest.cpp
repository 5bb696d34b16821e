// The bevel location and diameter calibration: the first cut from the start
// size, the corrections of the operator's measurements (tool or spindle Z,
// tool radius), re-cuts 3 mm smaller and a new lens at 20 mm, the end
// states, and Cancel reverting to before the calibration or the pass.

#include "cycle/states/calib/cut/BEVEL_LOCATION_AND_DIAMETER.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "machine/spindle/NSpindle.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;
using Bevel = S::BEVEL_LOCATION_AND_DIAMETER;

namespace {

std::string BevelStepText(int step) { return StepTextOf<S::BEVEL_LOCATION_AND_DIAMETER_Language>(step); }

class CalibBevel : public CutCalibStates {
protected:
    CalibBevel()
    {
        tool = ListedBevelTool();
        if (tool != nullptr) {
            tool->SetZ(-20.0);
            tool->SetRadius(10.0);
        }
    }
    // The installed bevel tool the finishing list offers for the calibration job.
    NTool* ListedBevelTool()
    {
        Bevel loader(status.get(), machine.get(), false);
        return ListedTool(loader, Bevel::kJobName, NJob::NLensToolSelection::FINISHING,
                          [](const NTool& t) { return t.IsInstalled() && t.GetGeometry() == "BEVEL"; });
    }
    void SetUp() override { ASSERT_NE(tool, nullptr) << "the tool store lists no installed bevel tool"; }
    double SpindleZ() { return machine->GetSpindle()->GetSpindleCoordinateSystem().GetZOffset().GetValue(); }
    Bevel* Parked() { return dynamic_cast<Bevel*>(status->pendingCalibration); }
    // A continuation after a cut at the radius, measuring with the tool.
    std::unique_ptr<Bevel> AfterCut(bool toolCalibration, double radius)
    {
        auto state = std::make_unique<Bevel>(status.get(), machine.get(), toolCalibration);
        state->SetTool(tool);
        state->SetStep(Bevel::kUnclampStep);
        state->SetCalibrationRadius(radius);
        return state;
    }
    std::vector<int> StepsShown(size_t from) { return CutCalibStates::StepsShown<S::BEVEL_LOCATION_AND_DIAMETER_Language>(from, 6); }

    NTool* tool = nullptr;
};

} // namespace

TEST_F(CalibBevel, TheMeasurementsCorrectTheToolOrTheSpindleAndChooseTheNextCut)
{
    struct Case {
        const char* name;
        bool toolMode;
        double radius;
        double z;        // entered bevel offset
        double diameter; // entered measured diameter
        double toolZ, toolRadius, spindleZ;
        std::vector<int> steps; // shown from the unclamp step on
        const char* next;
        double nextRadius;
    };
    const Case cases[] = {
        {"nothing to correct", false, 37.0, 0.0, 74.0, -20.0, 10.0, 0.0, {4, 5, 6}, "CALIBRATION_RUN", 0.0},
        {"machine: spindle Z moves by +v", false, 37.0, 0.5, 74.0, -20.0, 10.0, 0.5, {4, 5, 6, 3},
         "PREPARE_PROCESS", 34.0},
        {"tool: tool Z by -v, lens too large", true, 34.0, 0.5, 69.0, -20.5, 9.5, 0.0, {4, 5, 6, 3},
         "PREPARE_PROCESS", 31.0},
        {"tool: nothing to correct ends on the tool screen", true, 31.0, 0.0, 62.0, -20.0, 10.0, 0.0, {4, 5, 6},
         "MATERIAL_SETTINGS_READY", 0.0},
        {"at 22 mm a correction asks for a new lens", false, 22.0, 0.0, 43.0, -20.0, 10.5, 0.0, {4, 5, 6, 1, 2},
         "PREPARE_PROCESS", 37.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool->SetZ(-20.0);
        tool->SetRadius(10.0);
        machine->GetSpindle()->GetSpindleCoordinateSystem().GetZOffset().SetValue(0.0);
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        Script script;
        script.Then(BevelStepText(5), Enter(c.z))
            .Then(BevelStepText(6), Enter(c.diameter))
            .Then(BevelStepText(1), Enter(80.0));
        Answering(script);
        const size_t before = hmi.Count();
        auto state = AfterCut(c.toolMode, c.radius);
        std::unique_ptr<NCycleState> next(Run(*state));

        EXPECT_NEAR(tool->GetZ(), c.toolZ, 1e-9);
        EXPECT_NEAR(tool->GetRadius(), c.toolRadius, 1e-9);
        EXPECT_NEAR(SpindleZ(), c.spindleZ, 1e-9);
        EXPECT_EQ(StepsShown(before), c.steps);
        EXPECT_EQ(Describe(next.get()), c.next);
        if (c.nextRadius != 0.0) {
            ASSERT_NE(Parked(), nullptr);
            EXPECT_EQ(Parked()->GetCalibrationRadius(), c.nextRadius);
            EXPECT_EQ(Parked()->GetStep(), Bevel::kUnclampStep);
            EXPECT_EQ(Parked()->IsToolCalibration(), c.toolMode);
            // The tool that cut is the one the next measurements correct.
            EXPECT_EQ(Parked()->GetTool(), tool);
            EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), 2.0 * c.nextRadius - 60.0, 0.1);
            NUtils::NListParam& finishing = rightTools->GetList(NJob::NLensToolSelection::FINISHING);
            EXPECT_EQ(static_cast<NTool*>(finishing.GetListItem(finishing.GetCurrentIndex())->GetItem()), tool);
        }
    }
}

TEST_F(CalibBevel, CancelRevertsToBeforeTheCalibrationOrBeforeThePass)
{
    struct Case {
        bool toolMode;
        bool keepIncrements;
        double toolZ, toolRadius, spindleZ; // after the Cancel in the second pass
        const char* next;
    };
    const Case cases[] = {
        {true, false, -20.0, 10.0, 0.0, "MATERIAL_SETTINGS_READY"},
        {true, true, -21.0, 10.5, 0.0, "MATERIAL_SETTINGS_READY"},
        // The machine's calibration corrects the tool's radius too: it is reverted as well.
        {false, false, -20.0, 10.0, 0.0, "CALIBRATION_RUN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.toolMode ? "tool" : "machine") << ", increments "
                                        << (c.keepIncrements ? "kept" : "not kept"));
        Prefs().INC_CAL_CHANGE.SetValue(c.keepIncrements);
        tool->SetZ(-20.0);
        tool->SetRadius(10.0);
        machine->GetSpindle()->GetSpindleCoordinateSystem().GetZOffset().SetValue(0.0);
        status->calibrationTool = c.toolMode ? tool : nullptr;
        status->resetRequired = false;

        // A first pass that corrects, handing a continuation over.
        auto first = AfterCut(c.toolMode, 37.0);
        {
            Script script;
            script.Then(BevelStepText(5), Enter(1.0)).Then(BevelStepText(6), Enter(73.0));
            Answering(script);
            std::unique_ptr<NCycleState> next(Run(*first));
        }
        EXPECT_NEAR(tool->GetZ(), c.toolMode ? -21.0 : -20.0, 1e-9);
        EXPECT_NEAR(tool->GetRadius(), 10.5, 1e-9);
        EXPECT_NEAR(SpindleZ(), c.toolMode ? 0.0 : 1.0, 1e-9);
        std::unique_ptr<Bevel> continuation(Parked());
        status->pendingCalibration = nullptr;
        ASSERT_NE(continuation, nullptr);

        Script cancel;
        cancel.Then(BevelStepText(5), Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        std::unique_ptr<NCycleState> next(Run(*continuation));
        EXPECT_NEAR(tool->GetZ(), c.toolZ, 1e-9);
        EXPECT_NEAR(tool->GetRadius(), c.toolRadius, 1e-9);
        EXPECT_NEAR(SpindleZ(), c.spindleZ, 1e-9);
        EXPECT_TRUE(status->resetRequired);
        EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
        EXPECT_EQ(Describe(next.get()), c.next);
    }
    status->calibrationTool = nullptr;
}

TEST_F(CalibBevel, TheFirstCutIsTheStartSizeLessThreeWithTheListedBevelTool)
{
    // A start size below 50 mm is refused and asked for again.
    Script script;
    script.Then(BevelStepText(1), Enter(49.0)).Then(BevelStepText(1), Enter(80.0));
    Answering(script);
    Bevel bevel(status.get(), machine.get(), false);
    std::unique_ptr<NCycleState> next(Run(bevel));
    EXPECT_EQ(CountShown("too small to re-use"), 1);
    EXPECT_EQ(StepsShown(0), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
    ASSERT_NE(Parked(), nullptr);
    EXPECT_EQ(Parked()->GetCalibrationRadius(), 37.0);
    EXPECT_EQ(Parked()->GetTool(), tool);
    NUtils::NListParam& finishing = rightTools->GetList(NJob::NLensToolSelection::FINISHING);
    ASSERT_NE(finishing.GetListItem(finishing.GetCurrentIndex()), nullptr);
    EXPECT_EQ(static_cast<NTool*>(finishing.GetListItem(finishing.GetCurrentIndex())->GetItem()), Parked()->GetTool());
    EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), 74.0 - 60.0, 0.1);
    EXPECT_EQ(tray->RightLens.BevelPosition.Type.GetId(), 3);
    EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), 2);
    EXPECT_TRUE(Prefs().SimulateProbing.GetValue());
    // The machine's own calibration: the status names no tool.
    EXPECT_EQ(status->calibrationTool.load(), nullptr);
}
