// The rimless polish diameter calibration with a scripted operator on the
// simulated machine: the polished test cut handed to the edging run with
// the tool's polishing settings replaced for it and put back after it, the
// measured diameter correcting the tool's radius (never the spindle), and
// Cancel restoring the radius and the polishing settings.

#include "cycle/states/calib/setup/RIMLESS_POLISH_DIAMETER.h"
#include "cycle/tests/CalibSetupTestSupport.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/param/NListParam.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NProcessData.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NTool.h"
#include "tooling/NToolProcessData.h"
#include "tooling/NToolStore.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;

namespace {

constexpr int kStandard = NMaterialSpiralSettings::METHOD_STANDARD;
constexpr int kTwoPhase = NMaterialSpiralSettings::METHOD_TWO_PHASE;

// Google Test builds a new fixture object for each test, but the cases looped over inside one test
// share its status, machine, preferences and tool. The loops therefore clear the parked state and
// set again what a case depends on, so that no case inherits the result of the one before.
class CalibSetupPolish : public CalibSetupTest::TestCutStates {
protected:
    CalibSetupPolish() { WithToolLists(); }
    NUtils::NUIDoubleParam& XOffset() { return machine->GetSpindle()->GetSpindleCoordinateSystem().GetXOffset(); }
    // Gives the follow-up state as its own type, or null when the run parked none. The caller does
    // not become its owner: a test that wraps the pointer in a unique_ptr must also clear
    // status->pendingCalibration.
    S::RIMLESS_POLISH_DIAMETER* Parked() { return TestCutStates::Parked<S::RIMLESS_POLISH_DIAMETER>(); }
    // The installed cylinder that wet-polishes the poly test lens.
    NTool* PolishingTool()
    {
        // The list is asked for by material and phase, then narrowed by hand to an installed
        // cylinder. The first match wins, and null means that no tool fits, which the tests assert
        // against before they use the result.
        NUtils::NListParam tools;
        machine->GetProcessData()->GetToolStore(true)->GetListOfToolInstalled(tools, "Poly", "WetPolishing");
        for (unsigned i = 0; i < tools.GetItemCount(); ++i) {
            auto* tool = static_cast<NTool*>(tools.GetListItem(static_cast<int>(i))->GetItem());
            if (tool != nullptr && tool->IsInstalled() && tool->GetGeometry() == "CYLINDER")
                return tool;
        }
        return nullptr;
    }
    // Sets the radius a case starts from and makes the tool the one under calibration. It has to
    // run before the state is executed, because the corrections are expected relative to this
    // radius. With no fitting tool it stores null in the status and returns null.
    NTool* CalibrationTool(double radius)
    {
        NTool* tool = PolishingTool();
        if (tool != nullptr)
            tool->SetRadius(radius);
        status->calibrationTool = tool;
        return tool;
    }
    NSpiralToolMaterialSettings& Wet(NTool& tool)
    {
        // The reference leads into the tool's own process data, not to a copy, so SetWet changes
        // what the calibration will find and later reads show what it left there. The cast to a
        // reference throws std::bad_cast if the phase holds settings of another type.
        NPhaseSettings* settings = tool.GetProcessDataUnsafeCalibrationOnly()
                                       .GetProcessData()
                                       ->GetPhaseProcessData("Poly", "WetPolishing")
                                       ->GetSettings();
        return dynamic_cast<NWetPolishMaterialSettings&>(*settings).mSpiralToolSettings;
    }
    void SetWet(NTool& tool, double takeOff, int method)
    {
        Wet(tool).mGeneral.takeOff.SetValue(takeOff);
        Wet(tool).mSpiral.method.GoToID(method);
    }
    // Builds a state as if a test cut of radius r had just been made. Step 4 is where a parked
    // follow-up resumes, so the run goes on to the measurement and does not ask for a new lens
    // first.
    std::unique_ptr<S::RIMLESS_POLISH_DIAMETER> Resumed(double r)
    {
        auto state = std::make_unique<S::RIMLESS_POLISH_DIAMETER>(status.get(), machine.get(), false);
        state->SetStep(4);
        state->SetCalibrationRadius(r);
        return state;
    }
};

} // namespace

// An entered lens diameter of 70 mm gives the first radius 70 / 2 - 3 = 32, so the cut aims at 2 *
// 32 = 64 mm. On a shape 60 mm wide that is a box size change of 64 - 60 = 4 mm.
TEST_F(CalibSetupPolish, TheTestCutIsPolishedWithTheCalibrationSettingsOfTheTool)
{
    for (bool singleTool : {false, true}) {
        SCOPED_TRACE(singleTool ? "single tool" : "machine");
        TakeParked();
        NTool* tool = CalibrationTool(5.0);
        ASSERT_NE(tool, nullptr) << "no installed cylinder polishes poly";
        // Both values differ from the 0 take-off and standard spiral of the test cut, so the
        // checks can tell the replaced settings in the tool from the saved ones in the parked
        // state.
        SetWet(*tool, 0.2, kTwoPhase);
        S::RIMLESS_POLISH_DIAMETER state(status.get(), machine.get(), singleTool);
        Script script;
        script.Then("Enter the diameter of a 6-base", Enter(70.0));
        Answering(script);
        std::unique_ptr<NCycleState> next(Run(state));

        EXPECT_EQ(tray->Number.GetValue(), "002Poly");
        // the job's shape is 60 mm wide; the first cut aims at 64 mm
        EXPECT_NEAR(tray->RightLens.UserBoxSize.GetValue(), 4.0, 0.1);
        EXPECT_TRUE(tray->RightLens.Polish.GetValue());
        EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), 3) << "rimless";
        EXPECT_DOUBLE_EQ(tray->RightLens.FrontCurve.BaseCurve.GetValue(), 6.0);
        EXPECT_DOUBLE_EQ(tray->RightLens.BackCurve.BaseCurve.GetValue(), -6.0);
        EXPECT_DOUBLE_EQ(tray->RightLens.Thickness.GetValue(), 3.0);
        EXPECT_TRUE(Prefs().SimulateProbing.GetValue());
        // the wet polishing of the cut: no take-off, standard spiral
        EXPECT_DOUBLE_EQ(Wet(*tool).mGeneral.takeOff.GetValue(), 0.0);
        EXPECT_EQ(Wet(*tool).mSpiral.method.GetId(), kStandard);
        NUtils::NListParam& wetList =
            tray->Frame.RightEye.GetToolSelection()->GetList(NJob::NLensToolSelection::WET_POLISHING);
        EXPECT_EQ(wetList.GetItem(), tool) << "the calibration tool polishes the test lens";
        EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
        // The parked state must carry everything the second half needs: the step to resume at, the
        // radius that was cut and the polishing settings to put back. The state that ran the first
        // half is not used again.
        ASSERT_NE(Parked(), nullptr);
        EXPECT_EQ(Parked()->GetStep(), 4u);
        EXPECT_DOUBLE_EQ(Parked()->GetCalibrationRadius(), 32.0);
        EXPECT_FALSE(Parked()->IsSingleTool()) << "a follow-up always runs for the machine";
        EXPECT_DOUBLE_EQ(Parked()->GetSavedWet().takeOff, 0.2);
        EXPECT_EQ(Parked()->GetSavedWet().methodId, kTwoPhase);
    }
}

// Each case plays both halves of one calibration: the first state replaces the settings and parks
// a follow-up, and the second puts them back and takes the measurement.
TEST_F(CalibSetupPolish, UnclampingPutsThePolishingSettingsBack)
{
    struct Case {
        const char* name;
        double savedTakeOff;
        int savedMethod;
        double takeOffAfter;
        int methodAfter;
    };
    NTool* tool = CalibrationTool(5.0);
    ASSERT_NE(tool, nullptr);
    // Read from the parameter itself, so the expectation follows the default if that changes. It
    // serves the case where the saved take-off is 0, the same value the test cut uses.
    const double defaultTakeOff = Wet(*tool).mGeneral.takeOff.GetDefaultValue();
    const Case cases[] = {
        {"saved values", 0.2, kTwoPhase, 0.2, kTwoPhase},
        {"saved standard spiral", 0.05, kStandard, 0.05, kStandard},
        {"a saved take-off of 0 goes back to the default", 0.0, kStandard, defaultTakeOff, kStandard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeParked();
        SetWet(*tool, c.savedTakeOff, c.savedMethod);
        S::RIMLESS_POLISH_DIAMETER first(status.get(), machine.get(), false);
        Script cut;
        cut.Then("Enter the diameter of a 6-base", Enter(70.0));
        Answering(cut);
        std::unique_ptr<NCycleState> next(Run(first));
        ASSERT_NE(Parked(), nullptr);
        // Proves that the settings really were replaced; without this the later check would also
        // pass if the cut had never touched them.
        ASSERT_DOUBLE_EQ(Wet(*tool).mGeneral.takeOff.GetValue(), 0.0);
        // The unique_ptr takes over the parked state, and the status must then forget it. If both
        // kept the pointer, the state could be deleted twice or be found again as parked.
        std::unique_ptr<S::RIMLESS_POLISH_DIAMETER> second(Parked());
        status->pendingCalibration = nullptr;
        // unclamp, then a measurement on target ends the calibration
        Script measure;
        // 64 mm is exactly twice the parked radius of 32, so the correction is 0 and the
        // calibration ends without another cut.
        measure.Then("Enter the measured diameter", Enter(64.0));
        Answering(measure);
        next.reset(Run(*second).release());
        EXPECT_NEAR(Wet(*tool).mGeneral.takeOff.GetValue(), c.takeOffAfter, 1e-12);
        EXPECT_EQ(Wet(*tool).mSpiral.method.GetId(), c.methodAfter);
        EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
        EXPECT_DOUBLE_EQ(tool->GetRadius(), 5.0) << "on target: no correction";
    }
}

// The tool radius changes by the cut radius minus half the measured diameter. With 63.5 measured
// at radius 32 that is 32 - 31.75 = 0.25, so 5 becomes 5.25; with 64.4 it is 32 - 32.2 = -0.2,
// giving 4.8. The next cut is 2 mm smaller in radius, 32 to 30, on the same lens. From 22 it would
// be 20, which is not above the limit of 20, so a new lens is asked for and its 70 mm start again
// at 32.
TEST_F(CalibSetupPolish, TheMeasurementCorrectsTheToolRadiusAndChoosesTheNextCut)
{
    struct Case {
        const char* name;
        double radius, measured;
        double toolRadius;
        const char* next;
        double parkedRadius; // 0: nothing parked
        bool newLens;
    };
    const Case cases[] = {
        {"on target", 32.0, 64.0, 5.0, "CALIBRATION_RUN", 0.0, false},
        {"0.5 mm small", 32.0, 63.5, 5.25, "PREPARE_PROCESS", 30.0, false},
        {"0.4 mm large", 32.0, 64.4, 4.8, "PREPARE_PROCESS", 30.0, false},
        {"last cut of the lens", 22.0, 44.5, 4.75, "PREPARE_PROCESS", 32.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeParked();
        // A known value to compare with afterwards: a correction that went to the spindle instead
        // of the tool would move it away from 40.
        XOffset().SetValue(40.0);
        NTool* tool = CalibrationTool(5.0);
        ASSERT_NE(tool, nullptr);
        auto state = Resumed(c.radius);
        Script script;
        script.Then("Enter the measured diameter", Enter(c.measured));
        // Only the case that needs a new lens gets as far as this prompt; in the other cases the
        // answer stays unused.
        script.Then("Enter the diameter of a 6-base", Enter(70.0));
        Answering(script);
        // The record of shown dialogs keeps growing over the cases, so the count is taken here to
        // look only at those of this run.
        const size_t before = hmi.Count();
        std::unique_ptr<NCycleState> next(Run(*state));
        EXPECT_NEAR(tool->GetRadius(), c.toolRadius, 1e-9);
        EXPECT_DOUBLE_EQ(XOffset().GetValue(), 40.0) << "the spindle is never corrected";
        EXPECT_EQ(Describe(next.get()), c.next);
        EXPECT_EQ(ShownSince(before, "Enter the diameter of a 6-base") == 1, c.newLens);
        if (c.parkedRadius == 0.0) {
            EXPECT_EQ(Parked(), nullptr);
            continue;
        }
        ASSERT_NE(Parked(), nullptr);
        EXPECT_DOUBLE_EQ(Parked()->GetCalibrationRadius(), c.parkedRadius);
    }
}

TEST_F(CalibSetupPolish, CancelRestoresTheRadiusAndThePolishingSettings)
{
    struct Case {
        const char* name;
        bool incremental;
        double radiusAfter;
    };
    // first cut measured 63.5: radius 5 -> 5.25, then the same lens is cut again
    const Case cases[] = {
        {"back to before the calibration", false, 5.0},
        {"increments kept", true, 5.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeParked();
        // Decides what Cancel does with corrections already made: with false the radius goes back
        // to 5, with true the 0.25 from the first measurement stays.
        Prefs().INC_CAL_CHANGE.SetValue(c.incremental);
        NTool* tool = CalibrationTool(5.0);
        ASSERT_NE(tool, nullptr);
        // The first run replaces these with the settings of the second cut, so finding 0.3 and
        // two-phase at the end shows that Cancel put them back.
        SetWet(*tool, 0.3, kTwoPhase);
        auto first = Resumed(32.0);
        Script measure;
        measure.Then("Enter the measured diameter", Enter(63.5));
        Answering(measure);
        std::unique_ptr<NCycleState> next(Run(*first));
        ASSERT_NE(Parked(), nullptr);
        ASSERT_NEAR(tool->GetRadius(), 5.25, 1e-9);
        ASSERT_DOUBLE_EQ(Wet(*tool).mGeneral.takeOff.GetValue(), 0.0) << "the second cut's settings";
        std::unique_ptr<S::RIMLESS_POLISH_DIAMETER> second(Parked());
        status->pendingCalibration = nullptr;
        // Cleared so that the check below can only be met by the cancelled run itself.
        status->resetRequired = false;
        // Cancel before the lens is unclamped: the cut's settings are still in
        Script cancel;
        cancel.Then("Press Ok to unclamp", Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        next.reset(Run(*second).release());
        EXPECT_NEAR(tool->GetRadius(), c.radiusAfter, 1e-9);
        EXPECT_DOUBLE_EQ(Wet(*tool).mGeneral.takeOff.GetValue(), 0.3);
        EXPECT_EQ(Wet(*tool).mSpiral.method.GetId(), kTwoPhase);
        EXPECT_TRUE(status->resetRequired);
        // A test cut switches simulated probing on, so a cancelled calibration has to switch it
        // off again or later jobs would run with it.
        EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
        EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
    }
}

// Cancelling at the diameter prompt comes before any settings are replaced or a radius is
// corrected. Nothing may be written back that was never saved, so take-off, method and radius must
// all keep their starting values.
TEST_F(CalibSetupPolish, CancelBeforeAnyCutLeavesThePolishingSettingsAsTheyWere)
{
    NTool* tool = CalibrationTool(5.0);
    ASSERT_NE(tool, nullptr);
    SetWet(*tool, 0.3, kStandard);
    S::RIMLESS_POLISH_DIAMETER state(status.get(), machine.get(), true);
    Script script;
    script.Then("Enter the diameter of a 6-base", Respond(NCycleMessage::RES_CANCEL));
    Answering(script);
    std::unique_ptr<NCycleState> next(Run(state));
    EXPECT_DOUBLE_EQ(Wet(*tool).mGeneral.takeOff.GetValue(), 0.3);
    EXPECT_EQ(Wet(*tool).mSpiral.method.GetId(), kStandard);
    EXPECT_DOUBLE_EQ(tool->GetRadius(), 5.0);
    EXPECT_EQ(Describe(next.get()), "MATERIAL_SETTINGS_READY") << "single tool, ended before a cut";
}

TEST_F(CalibSetupPolish, WithoutACalibrationToolTheWetPolishingCylinderIsAdopted)
{
    status->calibrationTool = nullptr;
    NTool* expected = PolishingTool();
    ASSERT_NE(expected, nullptr);
    // A radius other than the 5 mm used elsewhere in these tests.
    expected->SetRadius(6.0);
    S::RIMLESS_POLISH_DIAMETER state(status.get(), machine.get(), false);
    Script script;
    script.Then("Enter the diameter of a 6-base", Enter(70.0));
    Answering(script);
    std::unique_ptr<NCycleState> next(Run(state));
    NTool* adopted = status->calibrationTool.load();
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(adopted->GetGeometry(), "CYLINDER");
    ASSERT_NE(Parked(), nullptr);
    // No measurement has been made yet, so the tool still has the radius it was adopted with. The
    // saved value must equal it, because that is what a later Cancel returns to.
    EXPECT_DOUBLE_EQ(Parked()->GetSavedToolRadius(), adopted->GetRadius());
    EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
}

// The new radius would be 0.5 + (32 - 67 / 2) = -1. The run must end with an error and neither
// store that value nor a limited one.
TEST_F(CalibSetupPolish, ACorrectionTheRadiusCannotHoldEndsWithTheToolUnchanged)
{
    NTool* tool = CalibrationTool(0.5);
    ASSERT_NE(tool, nullptr);
    // 3 mm too large: the radius would become -1 mm
    auto state = Resumed(32.0);
    Script script;
    script.Then("Enter the measured diameter", Enter(67.0));
    Answering(script);
    Attach(*state);
    // ExecuteState is called directly so that the exception reaches ErrorOf, which hands it back
    // for the check of its key.
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { state->ExecuteState(); });
    EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_RESULT_OUT_OF_RANGE");
    EXPECT_DOUBLE_EQ(tool->GetRadius(), 0.5);
}
