// The back safety-bevel Z calibration: the rimless test lens with its back
// safety bevel, the Z correction of the measured width through the tool
// path's back safety-bevel phase, re-cuts 1 mm smaller and a new lens at
// 20 mm, no tool, and Cancel.

#include "cycle/states/calib/cut/BACK_SB_Z_LOCATION.h"
#include "cycle/tests/CalibTestSupport.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "job/lens/NLens.h"
#include "job/outline/NJobTypes.h"
#include "toolpath/phase/cutting/NSafetyBevelPhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;
using BackSB = S::BACK_SB_Z_LOCATION;

namespace {

std::string BackSBStepText(int step) { return StepTextOf<S::BACK_SB_Z_LOCATION_Language>(step); }

// A planner that is never started, holding the back safety-bevel phase of the cut.
class CutPlanner : public NToolPath {
public:
    // The lens, eye and parameters are kept a second time in this class because AddBackSBPhase
    // needs them after construction. They are borrowed pointers and must outlive the planner.
    CutPlanner(NJob::NLens* lens, NJob::NEye* eye, NCycleParams* params, NEdgeProfile::NLensProfileOptions* options)
        : NToolPath(lens, eye, params, nullptr, options, 0.25, nullptr, nullptr, false), mLens(lens), mEye(eye),
          mParams(params)
    {
    }
    // Stops in this destructor's body, while mTarget, which the phase points to, still exists.
    ~CutPlanner() override { StopAndWait(); }
    // A calibration finds the tool's correction through this phase, so a planner on which this was
    // not called stands for a cut without a back safety bevel.
    void AddBackSBPhase(NTool* tool)
    {
        NCyclePhase* link = nullptr;
        auto* parameters = new NSpiralParameters(NCyclePhase::PHASE_BACK_SAFETY_BEVELING, mLens, mEye,
                                                 GetLensProfile(), tool, mParams, nullptr, true);
        AddPhase(std::make_unique<NBackSBPhase>(parameters, &mTarget), &link);
    }

private:
    NJob::NLens* mLens;
    NJob::NEye* mEye;
    NCycleParams* mParams;
    NJob::NShape mTarget{"Target", nullptr};
};

// Sets up the situation just after a cut: the calibration job in the tray, a listed tool with
// known Z and radius, and a planner that the status points to. The planner starts without a phase;
// a test that expects a correction adds one.
class CalibBackSB : public CutCalibStates {
protected:
    CalibBackSB()
    {
        BackSB loader(status.get(), machine.get(), false);
        // The back safety bevel's wheel: angled, with a negative angle.
        tool = ListedTool(loader, BackSB::kJobName, NJob::NLensToolSelection::BACK_SB, [](const NTool& t) {
            // The cast rejects tools that are not angled, and ExpectedDz relies on this when it
            // casts the same tool without a check.
            const auto* angled = dynamic_cast<const NAngledTool*>(&t);
            return angled != nullptr && angled->GetAngle().GetDegrees() < 0.0;
        });
        if (tool != nullptr) {
            // Known starting values, from which the tests work out the corrected Z and see whether
            // the radius was touched.
            tool->SetZ(2.0);
            tool->SetRadius(11.0);
        }
        tray->RightLens.BackSBWidth.SetValue(BackSB::kNominalWidth);
        status->toolPath = nullptr;
        planner.reset();
        planner = std::make_unique<CutPlanner>(&tray->RightLens, &tray->Frame.RightEye, &params,
                                               machine->GetLensProfileOptions());
        status->toolPath = planner.get();
    }
    // A missing tool is reported here and not in the constructor, where a fatal assertion can't be
    // used. The test body is then skipped, so tests may use the tool without a null check.
    void SetUp() override { ASSERT_NE(tool, nullptr) << "the back safety-bevel list offers no angled tool"; }
    ~CalibBackSB() override
    {
        // The status only borrows the planner, so its pointer is cleared first and never refers to
        // a destroyed object.
        status->toolPath = nullptr;
        planner.reset();
    }
    BackSB* Parked() { return dynamic_cast<BackSB*>(status->pendingCalibration); }
    // Builds a state as the parked continuation would be after its cut: same tool, the radius of
    // that cut, and the unclamp step as the place to resume.
    std::unique_ptr<BackSB> AfterCut(bool toolCalibration, double radius)
    {
        auto state = std::make_unique<BackSB>(status.get(), machine.get(), toolCalibration);
        state->SetTool(tool);
        state->SetStep(BackSB::kUnclampStep);
        state->SetCalibrationRadius(radius);
        return state;
    }
    // The Z correction of a width measured on a lens cut with the tool.
    double ExpectedDz(double width)
    {
        // The bevel width is measured along the slanted face, and the cosine turns its error into
        // a Z distance. With a 45 degree tool a width of 0.1 gives 0.707 * (0.1 - 0.3), about
        // -0.14, and the nominal width gives 0.
        const auto* angled = dynamic_cast<const NAngledTool*>(tool);
        return std::cos(angled->GetComplementaryAngle().GetRadians()) * (width - BackSB::kNominalWidth);
    }

    // Declared before the planner, which keeps a pointer to it, so that it is destroyed after the
    // planner.
    NCycleParams params;
    std::unique_ptr<CutPlanner> planner;
    NTool* tool = nullptr;
};

} // namespace

TEST_F(CalibBackSB, TheMeasuredWidthCorrectsTheToolZAndChoosesTheNextCut)
{
    struct Case {
        const char* name;
        bool withPhase;
        double radius;
        std::vector<double> widths; // entered at step 5, in turn
        // Differs from the entered width only in the case without a phase: 0.5 is entered, but 0.3
        // stands here, so the expected Z stays at 2.0.
        double dzWidth;             // the width whose correction is expected (the nominal: none)
        std::vector<int> steps;     // shown from the unclamp step on
        const char* next;
        double nextRadius; // of the parked continuation (0: none)
    };
    // Radius 37 is followed by 36 and 30 by 29 on the same lens, with step 3 shown. From 21 the
    // next cut would be at 20, so steps 1 and 2 ask for a new lens and the radius starts again at
    // 37.
    const Case cases[] = {
        {"the nominal width ends the calibration", true, 37.0, {0.3}, 0.3, {4, 5}, "CALIBRATION_RUN", 0.0},
        {"too wide: Z corrected, re-cut 1 mm smaller", true, 37.0, {0.5}, 0.5, {4, 5, 3}, "PREPARE_PROCESS", 36.0},
        {"too narrow: Z corrected the other way", true, 30.0, {0.1}, 0.1, {4, 5, 3}, "PREPARE_PROCESS", 29.0},
        {"at 21 mm a correction asks for a new lens", true, 21.0, {0.2}, 0.2, {4, 5, 1, 2}, "PREPARE_PROCESS", 37.0},
        {"no back safety-bevel phase corrects nothing", false, 37.0, {0.5}, 0.3, {4, 5}, "CALIBRATION_RUN", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool->SetZ(2.0);
        // The status holds the parked state as a raw pointer, so the test frees what the previous
        // case left. On the first pass it may be null, which delete accepts.
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        // The end of a calibration clears the tray: the job is loaded again.
        BackSB(status.get(), machine.get(), false).LoadCalibrationJob(BackSB::kJobName);
        tray->RightLens.BackSBWidth.SetValue(BackSB::kNominalWidth);
        // A fresh planner for each case drops the phase of the previous one; otherwise the case
        // without a phase would still find it.
        status->toolPath = nullptr;
        planner.reset();
        planner = std::make_unique<CutPlanner>(&tray->RightLens, &tray->Frame.RightEye, &params,
                                               machine->GetLensProfileOptions());
        if (c.withPhase)
            planner->AddBackSBPhase(tool);
        status->toolPath = planner.get();
        Script script;
        for (double w : c.widths)
            script.Then(BackSBStepText(5), Enter(w));
        // Used only by the case that asks for a new lens; in the others step 1 is not shown and
        // the answer stays unused.
        script.Then(BackSBStepText(1), Enter(80.0));
        Answering(script);
        // The dialogs of all cases collect in one list, so the steps are compared from this
        // position on.
        const size_t before = hmi.Count();
        auto state = AfterCut(false, c.radius);
        std::unique_ptr<NCycleState> next(Run(*state));

        EXPECT_NEAR(tool->GetZ(), 2.0 + ExpectedDz(c.dzWidth), 1e-9);
        EXPECT_NEAR(tool->GetRadius(), 11.0, 1e-12) << "only Z is corrected";
        EXPECT_EQ(StepsShown<S::BACK_SB_Z_LOCATION_Language>(before, 5), c.steps);
        EXPECT_EQ(Describe(next.get()), c.next);
        if (c.nextRadius != 0.0) {
            ASSERT_NE(Parked(), nullptr);
            EXPECT_EQ(Parked()->GetCalibrationRadius(), c.nextRadius);
            EXPECT_EQ(Parked()->GetStep(), BackSB::kUnclampStep);
            EXPECT_EQ(Parked()->GetTool(), tool);
            // The job must already carry the size of the next cut when it is handed over: radius
            // 36 means a shape 72 mm wide.
            EXPECT_NEAR(tray->RightLens.EdgeShape.GetA(), 2.0 * c.nextRadius, 0.1);
        }
    }
    // A width of 0.5 with a 45 degree tool raises Z by about 0.14.
    EXPECT_GT(ExpectedDz(0.5), 0.1);
}

TEST_F(CalibBackSB, TheFirstCutIsARimlessLensWithABackSafetyBevelCutWithTheListedTool)
{
    struct Case {
        bool toolMode;
        const char* endOfCancel; // the end state of a Cancel at step 1
    };
    for (const Case c : {Case{false, "CALIBRATION_RUN"}, Case{true, "MATERIAL_SETTINGS_READY"}}) {
        SCOPED_TRACE(c.toolMode ? "tool" : "machine");
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        // A start size below 50 mm is refused and asked for again.
        Script script;
        script.Then(BackSBStepText(1), Enter(49.0)).Then(BackSBStepText(1), Enter(80.0));
        Answering(script);
        const size_t before = hmi.Count();
        BackSB first(status.get(), machine.get(), c.toolMode);
        std::unique_ptr<NCycleState> next(Run(first));
        // Counts over the whole test, so the second pass finds its own message and the one of the
        // first.
        EXPECT_EQ(CountShown("too small to re-use"), c.toolMode ? 2 : 1);
        EXPECT_EQ(StepsShown<S::BACK_SB_Z_LOCATION_Language>(before, 5), (std::vector<int>{1, 1, 2}));
        EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
        ASSERT_NE(Parked(), nullptr);
        EXPECT_EQ(Parked()->GetCalibrationRadius(), 37.0);
        EXPECT_EQ(Parked()->GetTool(), tool);
        // The continuation ends in the calibration run, also for one tool.
        EXPECT_FALSE(Parked()->IsToolCalibration());
        EXPECT_FALSE(Parked()->KeepFinishedLensClamped());
        // The listed tool must also be the one selected for the lens, or the cut would be made
        // with one wheel and the correction applied to another.
        EXPECT_EQ(CurrentTool(NJob::NLensToolSelection::BACK_SB), tool);
        const NJob::NLens& lens = tray->RightLens;
        EXPECT_NEAR(tray->RightLens.EdgeShape.GetA(), 74.0, 0.1);
        EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), NJob::FRAME_RIMLESS);
        EXPECT_EQ(lens.BevelPosition.Type.GetId(), NJob::BEVEL_NONE);
        EXPECT_TRUE(lens.BackSB.GetValue());
        EXPECT_FALSE(lens.FrontSB.GetValue());
        EXPECT_FALSE(lens.Polish.GetValue());
        EXPECT_DOUBLE_EQ(lens.BackSBWidth.GetValue(), 0.3);
        EXPECT_DOUBLE_EQ(lens.Thickness.GetValue(), 4.0);
        EXPECT_TRUE(Prefs().SimulateProbing.GetValue());

        Script cancel;
        cancel.Then(BackSBStepText(1), Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        // A new state, not the parked one, so the Cancel comes at step 1 before any cut. Here the
        // mode decides where the operator returns to.
        BackSB cancelled(status.get(), machine.get(), c.toolMode);
        next = Run(cancelled);
        EXPECT_EQ(Describe(next.get()), c.endOfCancel);
    }
}

TEST_F(CalibBackSB, WithoutABackSafetyBevelToolNothingIsCut)
{
    // Takes away the selection from which the calibration gets its tool.
    tray->Frame.RightEye.SetToolSelection(nullptr);
    Answering(*std::make_unique<Script>());
    BackSB first(status.get(), machine.get(), false);
    first.SetStep(BackSB::kLoadStep);
    Attach(first);
    // Executes the state directly, so that the exception itself reaches ErrorOf and its key and
    // text can be compared.
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { first.ExecuteState(); });
    EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_NO_TOOL");
    EXPECT_EQ(error.GetStringTranslatedForUI(false), "There is no back safety bevel tool to calibrate.");
    // The error must come before the hand-over: nothing may stay parked that a later edging run
    // could pick up.
    EXPECT_EQ(status->pendingCalibration, nullptr);
}

TEST_F(CalibBackSB, CancelRevertsZAndRadiusToBeforeTheCalibrationOrThePass)
{
    planner->AddBackSBPhase(tool);
    for (const bool keepIncrements : {false, true}) {
        SCOPED_TRACE(keepIncrements ? "increments kept" : "increments not kept");
        Prefs().INC_CAL_CHANGE.SetValue(keepIncrements);
        tool->SetZ(2.0);
        tool->SetRadius(11.0);
        BackSB(status.get(), machine.get(), false).LoadCalibrationJob(BackSB::kJobName);
        tray->RightLens.BackSBWidth.SetValue(BackSB::kNominalWidth);
        // Cleared for each pass, so that the true expected at the end comes from this pass's
        // Cancel.
        status->resetRequired = false;
        auto first = AfterCut(false, 37.0);
        {
            Script script;
            script.Then(BackSBStepText(5), Enter(0.5));
            Answering(script);
            std::unique_ptr<NCycleState> next(Run(*first));
        }
        const double corrected = 2.0 + ExpectedDz(0.5);
        ASSERT_NEAR(tool->GetZ(), corrected, 1e-9);
        // Takes the continuation over from the status. The pointer there is cleared next, as the
        // object would otherwise have two owners.
        std::unique_ptr<BackSB> continuation(Parked());
        status->pendingCalibration = nullptr;
        ASSERT_NE(continuation, nullptr);
        // Changed by hand meanwhile: Cancel puts the radius back too.
        tool->SetRadius(12.0);

        Script cancel;
        cancel.Then(BackSBStepText(5), Respond(NCycleMessage::RES_CANCEL));
        Answering(cancel);
        std::unique_ptr<NCycleState> next(Run(*continuation));
        // With increments kept, Cancel goes back only to the start of the second pass, where Z was
        // already corrected to about 2.14 for a 45 degree tool. Without them it goes back to the
        // 2.0 from before the calibration.
        EXPECT_NEAR(tool->GetZ(), keepIncrements ? corrected : 2.0, 1e-9);
        // 11 in both modes: the radius was changed to 12 after the continuation had been created,
        // so the values to go back to date from its creation, not from its run.
        EXPECT_NEAR(tool->GetRadius(), 11.0, 1e-12);
        EXPECT_TRUE(status->resetRequired);
        EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
        EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
    }
}
