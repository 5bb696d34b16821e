// The polish bevel location and diameter calibration: the light special
// polish of the first phase and the tool's own polish settings put back
// after it (a 0 take-off included) and on Cancel, the Z and contact entries,
// the change to the size phase, the measured size with the normal process,
// re-cuts 3 mm smaller and new lenses, no tool, and Cancel.

#include "cycle/states/calib/cut/POLISH_BEVEL_LOCATION_AND_DIAMETER.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/lens/NLens.h"
#include "job/outline/NJobTypes.h"
#include "tooling/NMaterialSettings.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;
using Polish = S::POLISH_BEVEL_LOCATION_AND_DIAMETER;
using PolishBevelLanguage = S::POLISH_BEVEL_LOCATION_AND_DIAMETER_Language;

namespace {

// Checks both phases of the polish bevel calibration on one installed dry polishing tool of bevel
// geometry. In the first phase the Z and contact entries correct the tool while a light polish
// temporarily replaces its dry polish settings; in the second the lens size is measured after a
// cut with the tool's own settings. The calibration edits the same settings object that dry points
// to, so the tests see directly whether the special polish is in place or put back.
std::string PolishBevelStepText(int step) { return StepTextOf<PolishBevelLanguage>(step); }

class CalibPolishBevel : public CutCalibStates {
protected:
    CalibPolishBevel()
    {
        Polish loader(status.get(), machine.get(), false);
        tool = ListedTool(loader, Polish::kJobName, NJob::NLensToolSelection::DRY_POLISHING,
                          [](const NTool& t) { return t.IsInstalled() && t.GetGeometry() == "BEVEL"; });
        if (tool != nullptr) {
            dry = Polish::PolishSettings(tool, "Poly", "DryPolishing");
            Reset();
        }
    }
    void SetUp() override
    {
        ASSERT_NE(tool, nullptr) << "the dry polishing list offers no installed bevel tool";
        ASSERT_NE(dry, nullptr) << "the bevel tool has no dry polish settings for Poly";
    }
    void Reset()
    {
        tool->SetZ(-20.0);
        tool->SetRadius(10.0);
        // The tool's own settings: a 0 take-off is a real setting.
        dry->mGeneral.takeOff.SetValue(0.0);
        // Differs from the METHOD_STANDARD of the special polish, so a setting left behind shows
        // up in the checks.
        dry->mSpiral.method.GoToID(NMaterialSpiralSettings::METHOD_TWO_PHASE);
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
    }
    void ExpectOwnPolishSettings()
    {
        EXPECT_EQ(dry->mGeneral.takeOff.GetValue(), 0.0);
        EXPECT_EQ(dry->mSpiral.method.GetId(), NMaterialSpiralSettings::METHOD_TWO_PHASE);
    }
    Polish* Parked() { return dynamic_cast<Polish*>(status->pendingCalibration); }
    // The state is not in tool mode, so a finished calibration is expected to end in
    // CALIBRATION_RUN.
    std::unique_ptr<Polish> AfterCut(unsigned step, double radius)
    {
        auto state = std::make_unique<Polish>(status.get(), machine.get(), false);
        state->SetTool(tool);
        state->SetStep(step);
        state->SetCalibrationRadius(radius);
        return state;
    }

    NTool* tool = nullptr;
    // Borrowed from the tool; the fixture does not delete it.
    NSpiralToolMaterialSettings* dry = nullptr;
};

// A parkedStep of 0 means the calibration ends and no further cut is checked; 4 repeats the first
// phase, and 10 starts or repeats the size phase.
struct Pass {
    const char* name;
    unsigned step; // the unclamp step the continuation starts at
    double radius;
    std::vector<std::pair<int, double>> entries; // step text, value
    double toolZ, toolRadius;
    std::vector<int> steps; // shown; 7 to 10 show the texts of 1 to 4
    const char* next;
    unsigned parkedStep;
    double parkedRadius;
};

} // namespace

TEST_F(CalibPolishBevel, TheEntriesCorrectTheToolAndChooseTheNextCut)
{
    // A Z entry is subtracted (-20.0 - 0.5 = -20.5), and so is a contact entry (10.0 - 0.5 = 9.5,
    // or 10.0 + 0.2 = 10.2). The size is compared with twice the radius: 59.0 against 58.0 takes
    // half of 1.0 off the tool's radius, giving 9.5; 43.0 against 44.0 adds it, giving 10.5. The
    // next cut's radius is 3 mm smaller, 32 to 29 to 26; at 22 a new lens starts again at 32.
    const Pass passes[] = {
        {"0 and 0: the size phase on this lens", 4, 32.0, {{5, 0.0}, {6, 0.0}}, -20.0, 10.0, {4, 5, 6, 3},
         "PREPARE_PROCESS", 10, 29.0},
        {"Z: the tool's Z by -v, re-cut", 4, 32.0, {{5, 0.5}, {6, 0.0}}, -20.5, 10.0, {4, 5, 6, 3}, "PREPARE_PROCESS",
         4, 29.0},
        {"more contact: a smaller tool radius", 4, 32.0, {{5, 0.0}, {6, 0.5}}, -20.0, 9.5, {4, 5, 6, 3},
         "PREPARE_PROCESS", 4, 29.0},
        {"0 and 0 at 22: the size phase on a new lens", 4, 22.0, {{5, 0.0}, {6, 0.0}, {1, 70.0}}, -20.0, 10.0,
         {4, 5, 6, 1, 2}, "PREPARE_PROCESS", 10, 32.0},
        {"a correction at 22: a new lens", 4, 22.0, {{5, 0.0}, {6, -0.2}, {1, 70.0}}, -20.0, 10.2, {4, 5, 6, 1, 2},
         "PREPARE_PROCESS", 4, 32.0},
        {"the size is right: done", 10, 29.0, {{11, 58.0}}, -20.0, 10.0, {4, 11}, "CALIBRATION_RUN", 0, 0.0},
        {"too large: the radius shrinks, same lens", 10, 29.0, {{11, 59.0}}, -20.0, 9.5, {4, 11, 3},
         "PREPARE_PROCESS", 10, 26.0},
        {"too small at 22: a new lens", 10, 22.0, {{11, 43.0}, {1, 70.0}}, -20.0, 10.5, {4, 11, 1, 2},
         "PREPARE_PROCESS", 10, 32.0},
    };
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.name);
        Reset();
        Script script;
        // The entries are scripted in the order their dialogs appear; the 70.0 for step 1 is
        // listed just where a new lens is expected.
        for (const auto& [step, value] : p.entries)
            script.Then(PolishBevelStepText(step), Enter(value));
        Answering(script);
        const size_t before = hmi.Count();
        auto state = AfterCut(p.step, p.radius);
        std::unique_ptr<NCycleState> next(Run(*state));

        EXPECT_NEAR(tool->GetZ(), p.toolZ, 1e-9);
        EXPECT_NEAR(tool->GetRadius(), p.toolRadius, 1e-9);
        EXPECT_EQ(StepsShown<PolishBevelLanguage>(before, 11), p.steps);
        EXPECT_EQ(Describe(next.get()), p.next);
        if (p.parkedStep != 0) {
            ASSERT_NE(Parked(), nullptr);
            EXPECT_EQ(Parked()->GetStep(), p.parkedStep);
            EXPECT_DOUBLE_EQ(Parked()->GetCalibrationRadius(), p.parkedRadius);
            EXPECT_EQ(Parked()->GetTool(), tool);
            EXPECT_NEAR(tray->RightLens.EdgeShape.GetA(), 2.0 * p.parkedRadius, 0.1);
            EXPECT_TRUE(tray->RightLens.Polish.GetValue());
            EXPECT_EQ(CurrentTool(NJob::NLensToolSelection::DRY_POLISHING), tool);
        }
        // The continuation is parked before its cut, so the settings found now are the ones that
        // cut will use.
        if (p.parkedStep == Polish::kSecondUnclampStep || p.parkedStep == 0) {
            // Cut (or ended) with the tool's own polish settings.
            ExpectOwnPolishSettings();
        } else {
            // The take-off comes from a preference that this test does not set, so the method
            // alone is checked.
            EXPECT_EQ(dry->mSpiral.method.GetId(), NMaterialSpiralSettings::METHOD_STANDARD);
        }
    }
}

TEST_F(CalibPolishBevel, TheSpecialPolishIsOnlyForItsCutAndCancelPutsEverythingBack)
{
    for (const bool keepIncrements : {false, true}) {
        SCOPED_TRACE(keepIncrements ? "increments kept" : "increments not kept");
        Prefs().INC_CAL_CHANGE.SetValue(keepIncrements);
        // A value other than the tool's own 0.0 tells the two take-offs apart.
        Prefs().BevelPolishBevelTakeoff.SetValue(0.05);
        Reset();
        status->resetRequired = false;

        // The first cut: from the start size, with the light dry polish.
        Script script;
        script.Then(PolishBevelStepText(1), Enter(49.0)).Then(PolishBevelStepText(1), Enter(70.0));
        Answering(script);
        // Built in tool mode, unlike the states from AfterCut, so that the continuation can show
        // the mode is dropped once a cut follows.
        Polish first(status.get(), machine.get(), true);
        std::unique_ptr<NCycleState> next(Run(first));
        EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
        std::unique_ptr<Polish> cut(Parked());
        // The test now owns the continuation; with the field cleared, the next pass can park its
        // own without this one having two owners.
        status->pendingCalibration = nullptr;
        ASSERT_NE(cut, nullptr);
        EXPECT_DOUBLE_EQ(cut->GetCalibrationRadius(), 32.0);
        EXPECT_FALSE(cut->IsToolCalibration()) << "a calibration that has cut ends in the calibration run";
        EXPECT_DOUBLE_EQ(dry->mGeneral.takeOff.GetValue(), 0.05);
        EXPECT_EQ(dry->mSpiral.method.GetId(), NMaterialSpiralSettings::METHOD_STANDARD);
        EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), NJob::FRAME_METAL);
        EXPECT_EQ(tray->RightLens.BevelPosition.Type.GetId(), NJob::BEVEL_CENTER);
        EXPECT_DOUBLE_EQ(tray->RightLens.Thickness.GetValue(), 3.0);
        EXPECT_DOUBLE_EQ(tray->RightLens.FrontCurve.BaseCurve.GetValue(), 6.0);

        // A correcting pass, then a Cancel in the next one.
        Script correct;
        // Moves Z to -20.0 - 1.0 = -21.0 and the radius to 10.0 - 0.5 = 9.5. As there was
        // something to correct, the first phase repeats.
        correct.Then(PolishBevelStepText(5), Enter(1.0)).Then(PolishBevelStepText(6), Enter(0.5));
        Answering(correct);
        next = Run(*cut);
        ASSERT_NEAR(tool->GetZ(), -21.0, 1e-9);
        ASSERT_NEAR(tool->GetRadius(), 9.5, 1e-9);
        std::unique_ptr<Polish> second(Parked());
        status->pendingCalibration = nullptr;
        ASSERT_NE(second, nullptr);
        EXPECT_DOUBLE_EQ(dry->mGeneral.takeOff.GetValue(), 0.05) << "the re-cut polishes lightly again";

        // A stop of the cut cancels the waiting continuation.
        second->CancelCalibration(nullptr);
        // The special polish belongs to the cut and is no correction, so it is undone under both
        // settings. Z and radius return to -20.0 and 10.0 only when increments are not kept.
        ExpectOwnPolishSettings();
        EXPECT_NEAR(tool->GetZ(), keepIncrements ? -21.0 : -20.0, 1e-9);
        EXPECT_NEAR(tool->GetRadius(), keepIncrements ? 9.5 : 10.0, 1e-9);
        EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
    }
}

TEST_F(CalibPolishBevel, WithoutAPolishingToolNothingIsCut)
{
    tray->Frame.RightEye.SetToolSelection(nullptr);
    Polish first(status.get(), machine.get(), false);
    // Starts at the load step, past the size entry, where the missing tool is noticed.
    first.SetStep(Polish::kLoadStep);
    Attach(first);
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { first.ExecuteState(); });
    EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_NO_TOOL");
    EXPECT_EQ(status->pendingCalibration, nullptr);
    // A calibration that fails before its cut must not leave the light polish on the tool.
    ExpectOwnPolishSettings();
}
