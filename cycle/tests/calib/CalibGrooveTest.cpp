// The groove location and depth calibration of the main and the auxiliary
// spindle: the corrections of the operator's measurements, re-cuts 2 mm
// smaller, a new lens at 20 mm, the auxiliary spindle's reach, the end
// states and Cancel reverting the tool.

#include "cycle/states/calib/cut/GROOVE_LOCATION_AND_DIAMETER.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/outline/NJobTypes.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;
using Groove = S::GROOVE_LOCATION_AND_DIAMETER;

namespace {

// Runs the groove calibration with scripted Z and depth entries and checks how they move the
// grooving tool. The fixture looks up one tool per spindle, because the same Z entry moves the
// tool in opposite directions on the main and the auxiliary spindle. A pass either ends the
// calibration or parks a continuation in status->pendingCalibration that carries the tool, the
// mode and the next radius. Tools and status keep their values between passes, so the loops set
// them again at the start of each round.
std::string GrooveStepText(int step) { return StepTextOf<S::GROOVE_LOCATION_AND_DIAMETER_Language>(step); }

class CalibGroove : public CutCalibStates {
protected:
    // auxTool may stay null: SetUp requires just the main tool, and the case that needs the other
    // one reports its absence itself.
    CalibGroove()
    {
        mainTool = ListedGroovingTool(false);
        auxTool = ListedGroovingTool(true);
    }
    // The first installed grooving tool the list offers on the (auxiliary) spindle.
    NTool* ListedGroovingTool(bool fourAxes)
    {
        Groove loader(status.get(), machine.get(), false, false);
        loader.LoadCalibrationJob(Groove::kJobName);
        // The edge type is set after the job is loaded and the lists are refreshed last, so that
        // the grooving list is read for a grooved lens.
        tray->Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
        rightTools->UpdateLists();
        NUtils::NListParam& grooving = rightTools->GetList(NJob::NLensToolSelection::GROOVING);
        for (unsigned i = 0; i < grooving.GetItemCount(); ++i) {
            auto* listed = static_cast<NTool*>(grooving.GetListItem(static_cast<int>(i))->GetItem());
            if (listed != nullptr && listed->IsInstalled() && listed->GetLocation()->HasFourAxes() == fourAxes)
                return listed;
        }
        return nullptr;
    }
    void SetUp() override { ASSERT_NE(mainTool, nullptr) << "the tool store lists no main-spindle grooving tool"; }
    Groove* Parked() { return dynamic_cast<Groove*>(status->pendingCalibration); }
    // This overload hides the base class template of the same name, so the call has to be
    // qualified.
    std::vector<int> StepsShown(size_t from) { return CutCalibStates::StepsShown<S::GROOVE_LOCATION_AND_DIAMETER_Language>(from, 6); }

    NTool* mainTool = nullptr;
    NTool* auxTool = nullptr;
};

} // namespace

TEST_F(CalibGroove, TheMeasurementsCorrectTheGroovingToolAndChooseTheNextCut)
{
    struct Case {
        const char* name;
        bool aux;
        bool toolMode;
        double radius;
        double z;          // entered groove offset
        double extraDepth; // measured depth less the default one
        double dz, dr;     // expected change of the tool's Z and radius
        std::vector<int> steps;
        const char* next;
        double nextRadius;
    };
    // On the main spindle an offset is subtracted, -20.0 - 0.2 = -20.2; on the auxiliary one it is
    // added, giving -19.8. The depth error goes to the radius in full, not halved: 0.1 too deep
    // gives 5.1, 0.1 too shallow gives 4.9. The next cut's radius is 2 mm smaller, 37 to 35 to 33;
    // from 21 a new lens starts at 37, or at 32 on the auxiliary spindle.
    const Case cases[] = {
        {"nothing to correct", false, false, 37.0, 0.0, 0.0, 0.0, 0.0, {4, 5, 6}, "CALIBRATION_RUN", 0.0},
        {"main spindle: +0.2 lowers the tool", false, false, 37.0, 0.2, 0.0, -0.2, 0.0, {4, 5, 6, 3},
         "PREPARE_PROCESS", 35.0},
        {"a deeper groove makes the radius larger", false, true, 35.0, 0.0, 0.1, 0.0, 0.1, {4, 5, 6, 3},
         "PREPARE_PROCESS", 33.0},
        {"tool mode ends on the tool screen", false, true, 33.0, 0.0, 0.0, 0.0, 0.0, {4, 5, 6},
         "MATERIAL_SETTINGS_READY", 0.0},
        {"at 21 mm a correction asks for a new lens", false, false, 21.0, 0.0, -0.1, 0.0, -0.1, {4, 5, 6, 1, 2},
         "PREPARE_PROCESS", 37.0},
        {"auxiliary spindle: +0.2 raises the tool, a new lens within 35 mm", true, false, 21.0, 0.2, 0.0, 0.2, 0.0,
         {4, 5, 6, 1, 2}, "PREPARE_PROCESS", 32.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NTool* tool = c.aux ? auxTool : mainTool;
        if (tool == nullptr) {
            // Not fatal, so that the remaining cases still run; an ASSERT would end the whole
            // test.
            ADD_FAILURE() << "the tool store lists no grooving tool for this spindle";
            continue;
        }
        tool->SetZ(-20.0);
        tool->SetRadius(5.0);
        // A continuation left by the previous case would otherwise pass for this one's result.
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        Groove state(status.get(), machine.get(), c.toolMode, c.aux);
        // Taken relative to the state's own default, so an extraDepth of 0.0 means a groove of
        // exactly the intended depth and no change of the radius.
        const double depth = state.DefaultGrooveDepth() + c.extraDepth;
        Script script;
        script.Then(GrooveStepText(5), Enter(c.z))
            .Then(GrooveStepText(6), Enter(depth))
            .Then(GrooveStepText(1), Enter(80.0));
        Answering(script);
        const size_t before = hmi.Count();
        state.SetTool(tool);
        state.SetStep(Groove::kUnclampStep);
        state.SetCalibrationRadius(c.radius);
        std::unique_ptr<NCycleState> next(Run(state));

        EXPECT_NEAR(tool->GetZ(), -20.0 + c.dz, 1e-9);
        EXPECT_NEAR(tool->GetRadius(), 5.0 + c.dr, 1e-9);
        EXPECT_EQ(StepsShown(before), c.steps);
        EXPECT_EQ(Describe(next.get()), c.next);
        // A nextRadius of 0.0 marks a case that ends the calibration, with no further cut to
        // check.
        if (c.nextRadius != 0.0) {
            ASSERT_NE(Parked(), nullptr);
            EXPECT_EQ(Parked()->GetCalibrationRadius(), c.nextRadius);
            EXPECT_EQ(Parked()->GetTool(), tool);
            EXPECT_EQ(Parked()->IsToolCalibration(), c.toolMode);
            NUtils::NListParam& grooving = rightTools->GetList(NJob::NLensToolSelection::GROOVING);
            EXPECT_EQ(static_cast<NTool*>(grooving.GetListItem(grooving.GetCurrentIndex())->GetItem()), tool);
            EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), NJob::FRAME_GROOVE);
            // UserBoxSize holds the difference from 60 mm: a radius of 35 gives 70 - 60 = 10.
            EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), 2.0 * c.nextRadius - 60.0, 0.1);
            EXPECT_EQ(tray->RightLens.GrooveAngle.UseAux.GetValue(), c.aux);
        }
    }
}

TEST_F(CalibGroove, CancelRevertsTheToolToBeforeTheCalibrationOrBeforeThePass)
{
    for (const bool keepIncrements : {false, true}) {
        SCOPED_TRACE(keepIncrements ? "increments kept" : "increments not kept");
        Prefs().INC_CAL_CHANGE.SetValue(keepIncrements);
        mainTool->SetZ(-20.0);
        mainTool->SetRadius(5.0);
        status->resetRequired = false;
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;

        Groove first(status.get(), machine.get(), false, false);
        first.SetTool(mainTool);
        first.SetStep(Groove::kUnclampStep);
        {
            Script script;
            script.Then(GrooveStepText(5), Enter(0.5)).Then(GrooveStepText(6), Enter(first.DefaultGrooveDepth() + 0.2));
            Answering(script);
            std::unique_ptr<NCycleState> next(Run(first));
        }
        EXPECT_NEAR(mainTool->GetZ(), -20.5, 1e-9);
        EXPECT_NEAR(mainTool->GetRadius(), 5.2, 1e-9);
        std::unique_ptr<Groove> continuation(Parked());
        status->pendingCalibration = nullptr;
        ASSERT_NE(continuation, nullptr);

        Script cancel;
        // Cancel comes at the depth entry, after the Z entry of the same pass, so the revert has
        // to cover the pass as a whole.
        cancel.Then(GrooveStepText(6), Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        std::unique_ptr<NCycleState> next(Run(*continuation));
        // Kept increments mean a return to the start of the cancelled pass, -20.5 and 5.2, not to
        // the start of the calibration.
        EXPECT_NEAR(mainTool->GetZ(), keepIncrements ? -20.5 : -20.0, 1e-9);
        EXPECT_NEAR(mainTool->GetRadius(), keepIncrements ? 5.2 : 5.0, 1e-9);
        EXPECT_TRUE(status->resetRequired);
        EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
    }
}

TEST_F(CalibGroove, WithoutAToolTheMainSpindleCalibrationPicksItsFirstGroovingTool)
{
    Script script;
    script.Then(GrooveStepText(1), Enter(80.0));
    Answering(script);
    // No tool is set, so the state has to choose one; the fixture's own search supplies the
    // expected answer, the first installed tool whose location lacks four axes.
    Groove groove(status.get(), machine.get(), false, false);
    std::unique_ptr<NCycleState> next(Run(groove));
    EXPECT_EQ(StepsShown(0), (std::vector<int>{1, 2}));
    ASSERT_NE(Parked(), nullptr);
    EXPECT_EQ(Parked()->GetTool(), mainTool);
    EXPECT_EQ(Parked()->GetCalibrationRadius(), 37.0);
    EXPECT_NEAR(tray->Frame.RightEye.Groove.Depth.GetValue(), groove.DefaultGrooveDepth(), 1e-9);
    // The choice travels in the parked state, while calibrationTool stays null.
    EXPECT_EQ(status->calibrationTool.load(), nullptr);
}
