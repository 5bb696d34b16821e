// The cutting phases on the fixture lens: the step chain each one builds, the
// spiral it picks, its offsets, outlines and process flags, phases without a
// tool or without material settings, and full calculations with their tool
// path, motion profile, simulator data, exported steps and (for a bevel and a
// groove job) golden PVT profiles.

#include "PhaseFixture.h"

#include "toolpath/phase/cutting/NFinishingPhase.h"
#include "toolpath/phase/cutting/NGroovingPhase.h"
#include "toolpath/phase/cutting/NPolishingPhase.h"
#include "toolpath/phase/cutting/NRoughingPhase.h"
#include "toolpath/phase/cutting/NSafetyBevelPhase.h"
#include "toolpath/phase/cutting/NShelvingPhase.h"
#include "toolpath/spiral/NShelvingSpiral.h"
#include "toolpath/spiral/NTwoPhaseShelvingSpiral.h"
#include "toolpath/spiral/NTwoPhaseSpiralToolPath.h"
#include "toolpath/spiral/NWideGrooveSpiral.h"

#include <cstdio>

using namespace pathfixture;
using namespace phasefixture;

namespace {

using Type = NCyclePhase::NPhaseType;

class CuttingPhaseTest : public testing::Test {
protected:
    CuttingPhaseTest()
    {
        // Job equips its own three tools with library and location; the groover belongs to the
        // fixture and needs both here. Job::SetFourAxes does not move it either, so grooving stays
        // on the three-axis location.
        groover.SetMaterialLibrary(&job.library);
        groover.SetLocation(&job.threeAxes);
        groover.SetRadius(10);
        groover.SetLength(2);
        // With a length of 2 and a Z of 10, the middle of the cutting width lies at 10 - 2 / 2 =
        // 9, the value the offsets test expects as cutting Z.
        groover.SetZ(10);
        // The groove is exactly as wide as the tool, so a grooving phase picks the plain spiral
        // unless a test widens it.
        job.cycle.SetGrooveWidth(2);
        job.cycle.SetGrooveDepth(0.5);
        // A few revolutions per pass keep the paths short.
        job.settings.mSpiral.feed.SetValue(2.5);
        // The incoming outline lies 5 mm outside the 25 mm target and has 72 points against the
        // target's 36, so a phase has material to cut and a comparison cannot confuse the two
        // outlines.
        previous.mFinalShape = Circle(30, 72);
    }

    // The tool a phase of that type gets in these tests.
    NTool* ToolFor(int32_t raw)
    {
        // Folding maps a partial variant to its full type, so raw 16 reaches the grooving case
        // just as 15 does, and 14 gets the same tool as 13.
        switch (NCyclePhase::FoldPhaseType(raw)) {
        case Type::PHASE_GROOVING:
            return &groover;
        case Type::PHASE_BACK_SAFETY_BEVELING:
        case Type::PHASE_FRONT_SAFETY_BEVELING:
            return &job.angled;
        default:
            return &job.bevel;
        }
    }

    std::unique_ptr<NCyclePhase> Make(int32_t raw, NTool* tool, bool settings = true)
    {
        // The parameters take the raw type, not the folded one: the phase constructors below
        // receive no type of their own, so this is how a partial variant stays distinguishable
        // from the full one. The phase takes ownership of the object.
        auto* params = new NSpiralParameters(raw, &job.lens, &job.eye, job.profile.get(), tool, &job.cycle,
                                             settings ? &job.settings : nullptr, true);
        std::unique_ptr<NCyclePhase> phase;
        switch (NCyclePhase::FoldPhaseType(raw)) {
        case Type::PHASE_ROUGHING:
            phase = std::make_unique<NRoughingPhase>(params, &target);
            break;
        case Type::PHASE_FINISHING:
            phase = std::make_unique<NFinishingPhase>(params, &target);
            break;
        case Type::PHASE_GROOVING:
            // The last argument is the depth reduction; 0 cuts the groove to the full depth set in
            // the cycle record.
            phase = std::make_unique<NGroovingPhase>(params, &target, 0.0);
            break;
        case Type::PHASE_DRY_POLISHING:
        case Type::PHASE_WET_POLISHING:
            phase = std::make_unique<NPolishingPhase>(params, &target);
            break;
        case Type::PHASE_BACK_SAFETY_BEVELING:
            phase = std::make_unique<NBackSBPhase>(params, &target);
            break;
        case Type::PHASE_FRONT_SAFETY_BEVELING:
            phase = std::make_unique<NFrontSBPhase>(params, &target);
            break;
        case Type::PHASE_SHELVING:
            // The last argument is the pass number. Pass 0 needs no shelving phase before it,
            // which is why it can follow the blank.
            phase = std::make_unique<NShelvingPhase>(params, &target, 0);
            break;
        default:
            ADD_FAILURE() << "no phase class for " << raw;
            // No phase has taken the parameters on this path, so they are freed here. The caller
            // gets null after the recorded failure.
            delete params;
            return nullptr;
        }
        phase->SetPreviousPhase(&previous);
        phase->SetCycleParams(&job.cycle);
        return phase;
    }
    // This form always supplies a tool. A test that wants a phase without one must call the longer
    // form and pass nullptr itself.
    std::unique_ptr<NCyclePhase> Make(int32_t raw) { return Make(raw, ToolFor(raw)); }

    // The task names of the phase's chain, in the order the steps run.
    static std::vector<std::string> Chain(const NCyclePhase& phase)
    {
        // The calculation system must exist already, so BuildOnly or Calculate has to come first;
        // a phase that is switched off leaves the pointer null.
        std::vector<std::string> names;
        for (size_t i = 0; i < phase.mCalculationSystem->GetNumberOfSteps(); ++i)
            names.push_back(phase.mCalculationSystem->GetStep(i)->GetTaskName());
        return names;
    }

    // Builds the phase's chain without running it: a phase asked to stop
    // before its calculation adds its steps but the system runs none.
    static void BuildOnly(NCyclePhase& phase)
    {
        // The stop request must come before Calculate, otherwise the steps would run. Afterwards
        // the chain, its export flags and the settings of its steps can be read, while the tool
        // path stays empty.
        phase.PrepareToTerminate();
        phase.Calculate();
    }

    // The phase's PVT profile, one line per point: X, Z, C and the time.
    static std::string ProfileText(NCyclePhase& phase)
    {
        NMultiAxisPvtProfile* profile = phase.GetPvtProfile(false);
        if (profile == nullptr)
            return "";
        std::string text = "X,Z,C,ms\n";
        const NPvtProfile* x = profile->GetProfile('X');
        const NPvtProfile* z = profile->GetProfile('Z');
        const NPvtProfile* c = profile->GetProfile('C');
        char line[128];
        // The X profile's point count drives the loop for the other axes too, so the three
        // profiles must be equally long.
        for (size_t i = 0; i < x->GetNbrOfPoints(); ++i) {
            // Fixed decimals keep tiny floating-point differences out of the golden comparison:
            // four places for X and Z, three for C. A line longer than the buffer would be cut
            // off, not written past its end.
            std::snprintf(line, sizeof line, "%.4f,%.4f,%.3f,%d\n", x->GetPoint(i)->GetPosition(),
                          z->GetPoint(i)->GetPosition(), c->GetPoint(i)->GetPosition(), x->GetPoint(i)->GetTime());
            text += line;
        }
        return text;
    }

    // What every calculated cutting phase must hold afterwards.
    void ExpectCalculated(NCyclePhase& phase, const std::string& system)
    {
        phase.SetHasCalculated(true);
        // A failed ASSERT leaves just this helper, not the test that called it, so the caller
        // carries on with its own checks.
        ASSERT_FALSE(phase.mToolPath.empty());
        NMultiAxisPvtProfile* profile = phase.GetPvtProfile(false);
        ASSERT_NE(profile, nullptr);
        ASSERT_EQ(profile->GetNbrOfAxes(), 3u);
        // One profile point belongs to one tool path point; a conversion that dropped or doubled
        // points would show up here.
        EXPECT_EQ(profile->GetProfile('X')->GetNbrOfPoints(), phase.mToolPath.size());
        EXPECT_EQ(profile->GetProfile('C')->GetNbrOfPoints(), phase.mToolPath.size());
        EXPECT_GE(phase.GetEstimatedTimeInSeconds(), 0);
        const std::string created =
            "Created tool path (" + std::to_string(phase.mToolPath.size()) + " points).";
        EXPECT_NE(TplLog().find(created), std::string::npos) << created;
        // One exported file per step, named by position and task.
        for (size_t i = 0; i < phase.mCalculationSystem->GetNumberOfSteps(); ++i) {
            // The position is part of the file name because a chain repeats task names: in a
            // roughing chain FindToolPath runs as step 2 and step 5, giving
            // temp/Roughing/2_FindToolPath.csv and temp/Roughing/5_FindToolPath.csv. The check
            // works both ways: an exporting step must leave its file, and a step with export off
            // must not.
            const NTaskProcessor* step = phase.mCalculationSystem->GetStep(i);
            const std::string file =
                "temp/" + system + "/" + std::to_string(i) + "_" + step->GetTaskName() + ".csv";
            EXPECT_EQ(here.Exists(file), step->GetExportData()) << file;
        }
    }

    // What the planner does for a lens with safety bevels: each side's
    // section gets the angled tool and the bevel tool for its reference.
    void GiveSafetyBevelsTheirTools()
    {
        // The casts bring the front and back sections to their common base type, which lets one
        // list hold both.
        for (NEdgeProfile::NLensProfileSB* section :
             {static_cast<NEdgeProfile::NLensProfileSB*>(&job.profile->mFrontSB),
              static_cast<NEdgeProfile::NLensProfileSB*>(&job.profile->mBackSB)}) {
            section->SetTool(&job.angled);
            // The start outline of a safety bevel on a bevelled lens is moved in by the height of
            // this tool, so the reference section needs it before the outlines are built.
            section->GetReferenceProfile()->SetTool(&job.bevel);
        }
    }

    // Declared first, so it is set up before the job and taken down after it; the exported files
    // are looked up through it.
    WorkingFolder here;
    Job job;
    NCylinderTool groover{"Groover"};
    TestPhase previous{Type::PHASE_BLANK, "Blank"};
    // This has the same radius and point count as the edge shape of the job's lens, so point i
    // here corresponds to reference point i of the edge profile.
    NJob::NShape target = Circle(25, 36);
};

// These eight steps open the chains tested here. Step 4 ends the start outline and step 7 the
// final one, and a phase's own steps begin at 8. The fixed step numbers in the tests below rest on
// this count, so a step added here shifts them all.
const std::vector<std::string> kOutlines = {"StartShape",   "StartShape",   "FindToolPath", "AddCorners",
                                            "RemoveDamage", "FindToolPath", "AddCorners",   "RemoveDamage"};

std::vector<std::string> Outlines(std::initializer_list<std::string> rest)
{
    std::vector<std::string> names = kOutlines;
    names.insert(names.end(), rest);
    return names;
}

TEST_F(CuttingPhaseTest, EachPhaseChainsItsSteps)
{
    // After the outlines this puts the tilt pre-check at steps 8 to 10, the spiral at 11 and the Z
    // search at 12; the second tilt and PVT steps then work on the real cut.
    const std::vector<std::string> tilted = Outlines({"FindTiltAndWrap", "Convert to PVT", "CheckTiltStatus",
                                                      "SpiralToolPath", "FindZPosition", "FindTiltAndWrap",
                                                      "Convert to PVT"});
    // The extra OffsetCustomPoints step sits late in the chain, between the second tilt step and
    // the PVT conversion, so the spiral keeps position 11 for partial phases as well.
    const std::vector<std::string> tiltedPartial =
        Outlines({"FindTiltAndWrap", "Convert to PVT", "CheckTiltStatus", "SpiralToolPath", "FindZPosition",
                  "FindTiltAndWrap", "OffsetCustomPoints", "Convert to PVT"});
    // The system name and the phase name are separate and can differ: raw 14 calculates in the
    // system CustomFinishing but is called PartialFinishing, and raw 24 shares the system name
    // BackSB with raw 23. The system name also decides the export folder.
    struct Case {
        int32_t raw;
        std::string system, name, description;
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        {3, "Roughing", "Roughing", "Roughing", Outlines({"SpiralToolPath", "FindZPosition", "Convert to PVT"})},
        {13, "Finishing", "Finishing", "Finishing", tilted},
        {14, "CustomFinishing", "PartialFinishing", "Partial finishing", tiltedPartial},
        {15, "Grooving", "Grooving", "Grooving", tilted},
        {16, "CustomGrooving", "PartialGrooving", "Partial grooving", tiltedPartial},
        {19, "DryPolishing", "DryPolishing", "Dry polishing", tilted},
        {20, "PartialDryPolishing", "PartialDryPolishing", "Partial dry polishing", tiltedPartial},
        {21, "WetPolishing", "WetPolishing", "Wet polishing", tilted},
        {22, "PartialWetPolishing", "PartialWetPolishing", "Partial wet polishing", tiltedPartial},
        {23, "BackSB", "BackSafetyBeveling", "Back safety beveling",
         Outlines({"SpiralToolPath", "FindBackSBZPosition", "Convert to PVT"})},
        {24, "BackSB", "PartialBackSafetyBeveling", "Partial back safety beveling",
         Outlines({"SpiralToolPath", "FindBackSBZPosition", "OffsetCustomPoints", "Convert to PVT"})},
        {25, "FrontSB", "FrontSafetyBeveling", "Front safety beveling",
         Outlines({"SpiralToolPath", "FindAltFrontSBZPosition", "Convert to PVT"})},
        {26, "FrontSB", "PartialFrontSafetyBeveling", "Partial front safety beveling",
         Outlines({"SpiralToolPath", "FindAltFrontSBZPosition", "OffsetCustomPoints", "Convert to PVT"})},
        {17, "Shelving", "Shelving", "Shelving",
         Outlines({"FindTiltAndWrap", "SpiralToolPath", "FindShelfZPosition", "ShelfEntryExit", "Convert to PVT"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        auto phase = Make(c.raw);
        EXPECT_EQ(phase->GetName(), c.name);
        EXPECT_EQ(phase->GetDescription(), c.description);
        EXPECT_EQ(phase->GetPhaseType(), NCyclePhase::FoldPhaseType(c.raw));
        EXPECT_TRUE(phase->NeedToExecute());
        BuildOnly(*phase);
        // Chain follows this pointer, so the test has to stop here if nothing was built.
        ASSERT_NE(phase->mCalculationSystem, nullptr);
        EXPECT_EQ(phase->mCalculationSystem->GetName(), c.system);
        EXPECT_EQ(Chain(*phase), c.chain);
        // A stopped phase leaves its results unread.
        EXPECT_TRUE(phase->mToolPath.empty());
        EXPECT_TRUE(phase->mStartToolPath.empty());
        EXPECT_EQ(phase->mPvtProfile, nullptr);
        // The finishing phase's tilt pre-check is not exported; the others' are.
        if (phase->GetPhaseType() == Type::PHASE_FINISHING || phase->GetPhaseType() == Type::PHASE_GROOVING ||
            phase->GetPhaseType() == Type::PHASE_DRY_POLISHING || phase->GetPhaseType() == Type::PHASE_WET_POLISHING) {
            const bool exported = phase->GetPhaseType() != Type::PHASE_FINISHING;
            // Steps 8 and 9 are the first FindTiltAndWrap and Convert to PVT, which feed
            // CheckTiltStatus.
            EXPECT_EQ(phase->mCalculationSystem->GetStep(8)->GetExportData(), exported);
            EXPECT_EQ(phase->mCalculationSystem->GetStep(9)->GetExportData(), exported);
        }
    }
}

TEST_F(CuttingPhaseTest, TheSpiralFollowsTheSpiralTypeAndTheGrooveWidth)
{
    struct Case {
        int32_t raw;
        int method;
        double grooveWidth; // groove phases: the tool cuts 2 mm
        bool twoPhase, wide;
    };
    // Method 4 selects the two-phase spiral. The wide groove spiral starts when the groove exceeds
    // the 2 mm tool by more than 0.001 mm: 2.001 still counts as equal, 2.0011 does not. Both
    // choices are independent, as the last row shows with method 4 and a width of 3.
    const Case cases[] = {
        {3, 1, 2, false, false},      {3, 4, 2, true, false},      {13, 1, 2, false, false},
        {13, 4, 2, true, false},      {19, 4, 2, true, false},     {25, 4, 2, true, false},
        {23, 1, 2, false, false},     {15, 1, 2, false, false},    {15, 1, 2.001, false, false},
        {15, 1, 2.0011, false, true}, {15, 4, 2.001, true, false}, {15, 4, 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw << " method " << c.method << " width " << c.grooveWidth);
        job.settings.mSpiral.method.GoToID(c.method);
        job.cycle.SetGrooveWidth(c.grooveWidth);
        auto phase = Make(c.raw);
        BuildOnly(*phase);
        // Roughing and the safety bevels have no tilt pre-check, so their spiral comes right after
        // the eight outline steps at 8; the tilted chains have it at 11. Raw 25 gives 8, for
        // example, and raw 19 gives 11.
        NTaskProcessor* spiral = phase->mCalculationSystem->GetStep(phase->GetPhaseType() == 3 || c.raw >= 23 ? 8 : 11);
        EXPECT_EQ(dynamic_cast<NWideGrooveSpiral*>(spiral) != nullptr, c.wide);
        // Two unlike classes count as two-phase here, one for plain cuts and one for wide grooves.
        // For a wide two-phase groove the step must also pass the NWideGrooveSpiral check above.
        const bool twoPhase = dynamic_cast<NTwoPhaseSpiralToolPath*>(spiral) != nullptr ||
                              dynamic_cast<NTwoPhaseWideGrooveSpiral*>(spiral) != nullptr;
        EXPECT_EQ(twoPhase, c.twoPhase);
        ASSERT_NE(dynamic_cast<NSpiralToolPath*>(spiral), nullptr);
    }
    for (int method : {1, 4}) {
        job.settings.mSpiral.method.GoToID(method);
        auto shelf = Make(Type::PHASE_SHELVING);
        BuildOnly(*shelf);
        // Shelving has a single FindTiltAndWrap step before its spiral, which puts the spiral at
        // 9.
        NTaskProcessor* spiral = shelf->mCalculationSystem->GetStep(9);
        EXPECT_NE(dynamic_cast<NShelvingSpiral*>(spiral), nullptr);
        EXPECT_EQ(dynamic_cast<NTwoPhaseShelvingSpiral*>(spiral) != nullptr, method == 4);
    }
}

TEST_F(CuttingPhaseTest, PhasesWithoutAToolAreSwitchedOff)
{
    for (int32_t raw : {3, 13, 15, 19, 21, 23, 25, 17}) {
        SCOPED_TRACE(raw);
        auto phase = Make(raw, nullptr);
        EXPECT_FALSE(phase->NeedToExecute());
        EXPECT_FALSE(phase->IsCuttingPhase());
        EXPECT_EQ(phase->mBladeRadius, 0.0);
        EXPECT_NO_THROW(phase->Calculate());
        EXPECT_TRUE(phase->mToolPath.empty());
        EXPECT_EQ(phase->mPvtProfile, nullptr);
    }
    EXPECT_NE(TplLog().find("Nothing to do ... no tool."), std::string::npos);
    // Roughing, finishing and polishing without a tool pass the outline on as it is.
    auto rough = Make(3, nullptr);
    // The expected result is the predecessor's 30 mm circle, not the 25 mm target: a phase that
    // cuts nothing must not claim the lens has reached its target size.
    rough->Calculate();
    NJob::NShape left("", nullptr);
    rough->GetFinalShape(left);
    EXPECT_TRUE(SamePoints(left, previous.mFinalShape));
}

TEST_F(CuttingPhaseTest, ABlockWithoutMaterialSettingsIsRefused)
{
    for (int32_t raw : {3, 13, 15, 19, 23, 25, 17}) {
        SCOPED_TRACE(raw);
        // The phase has a tool, so it counts as work to do. Building it with null settings must
        // succeed, since Make runs outside KeyOf; the keyed error comes from Calculate.
        auto phase = Make(raw, ToolFor(raw), false);
        EXPECT_EQ(KeyOf([&] { phase->Calculate(); }), "ERR_PHASE_SPIRAL_TYPE");
        EXPECT_TRUE(phase->mToolPath.empty());
    }
}

TEST_F(CuttingPhaseTest, CuttingGeometryOffsetsAndProcessFlags)
{
    job.settings.mGeneral.takeOff.SetValue(0.16);
    auto rough = Make(3);
    EXPECT_TRUE(rough->IsCuttingPhase());
    // This is the bevel tool's cutting radius of 10, not its rimless radius of 11.5, although the
    // fixture's eye is rimless.
    EXPECT_DOUBLE_EQ(rough->mBladeRadius, 10);
    EXPECT_DOUBLE_EQ(rough->mParameters->GetBladeRadius(), 10);
    EXPECT_DOUBLE_EQ(rough->mOffset, 0);

    auto finish = Make(13), partialFinish = Make(14);
    EXPECT_TRUE(finish->IsCuttingPhase());
    // Full finishing starts out with the take-off from the material settings as its offset, while
    // the partial variant starts at 0.
    EXPECT_DOUBLE_EQ(finish->mOffset, 0.16);
    EXPECT_DOUBLE_EQ(partialFinish->mOffset, 0);

    // Grooving: the middle of the tool's width; no cutting-phase mark.
    auto groove = Make(15);
    EXPECT_DOUBLE_EQ(groove->GetCuttingZ(), 9);
    EXPECT_DOUBLE_EQ(groove->mParameters->GetZOffset(), 9);
    EXPECT_FALSE(groove->IsCuttingPhase());
    EXPECT_DOUBLE_EQ(static_cast<NGroovingPhase&>(*groove).GetGrooveWidth(), 2);
    EXPECT_DOUBLE_EQ(static_cast<NGroovingPhase&>(*groove).GetToolLength(), 2);

    // Polishing: air only when dry, the mister when wet, partial or not.
    struct Flags {
        int32_t raw;
        bool mister, air, partial;
        const char* log;
    };
    for (const Flags f : {Flags{19, false, true, false, "DryPolishing"}, Flags{20, false, true, true, "DryPolishing"},
                          Flags{21, true, false, false, "WetPolishing"}, Flags{22, true, false, true, "WetPolishing"}}) {
        SCOPED_TRACE(f.raw);
        auto polish = Make(f.raw);
        // The offset set here must not leak into the next phase: the fresh one made below still
        // starts at 0.
        polish->SetOffset(0.3);
        EXPECT_EQ(polish->NeedsMister(), f.mister);
        EXPECT_EQ(polish->NeedsAir(), f.air);
        EXPECT_FALSE(polish->IsCuttingPhase());
        EXPECT_EQ(static_cast<NPolishingPhase&>(*polish).IsPartial(), f.partial);
        auto fresh = Make(f.raw);
        EXPECT_DOUBLE_EQ(fresh->mOffset, 0.0);
    }

    // The planner's offset walk over real phases: each ends with the stock
    // of the phases after it.
    auto walkRough = Make(3), walkFinish = Make(13), walkPolish = Make(19);
    walkPolish->SetOffset(0.1);
    double running = 0;
    // The walk runs from the last phase to the first. UpdateOffset stores the running sum and
    // returns it increased by the phase's former offset: polishing stores 0 and returns 0.1,
    // finishing stores 0.1 and returns 0.1 + 0.16 = 0.26, and roughing stores 0.26. Another order
    // would give phases the wrong stock.
    for (NCyclePhase* phase : {walkPolish.get(), walkFinish.get(), walkRough.get()})
        running = phase->UpdateOffset(running);
    EXPECT_NEAR(walkPolish->mOffset, 0.0, 1e-12);
    EXPECT_NEAR(walkFinish->mOffset, 0.1, 1e-12);
    EXPECT_NEAR(walkRough->mOffset, 0.26, 1e-12);

    // Safety bevels: the angled tool's cutting radius and Z.
    auto back = Make(23);
    EXPECT_DOUBLE_EQ(back->mBladeRadius, job.angled.GetCuttingRadius());
    EXPECT_DOUBLE_EQ(back->mCuttingZ, job.angled.GetCuttingZ());
}

TEST_F(CuttingPhaseTest, SafetyBevelMinimumEdgeCalibrationAndTriangles)
{
    struct Case {
        int style;
        bool bevelled;
        double edge;
    };
    // Default options: 1.0 bevelled, 1.5 rimless, 1.6 grooved (bevelled or not).
    for (const Case c : {Case{NJob::FRAME_METAL, true, 1.0}, Case{NJob::FRAME_RIMLESS, false, 1.5},
                         Case{NJob::FRAME_GROOVE, false, 1.6}}) {
        job.eye.EdgeStyle.Type.GoToID(c.style);
        for (int32_t raw : {23, 25}) {
            auto phase = Make(raw);
            if (c.style == NJob::FRAME_GROOVE)
                phase->mBevelLens = true; // grooved wins over bevelled
            ASSERT_EQ(phase->mBevelLens, c.bevelled || c.style == NJob::FRAME_GROOVE);
            EXPECT_DOUBLE_EQ(phase->mMinSafetyBevelEdge, c.edge) << c.style << " " << raw;
        }
    }

    job.lens.BackSBWidth.SetValue(0.8);
    auto back = Make(23);
    auto& sb = static_cast<NBackSBPhase&>(*back);
    // At the configured width of 0.8 there is nothing to correct. A width of 1.0 is 0.2 more, and
    // cos 60° * 0.2 gives a shift of 0.1.
    EXPECT_DOUBLE_EQ(sb.CalibrateZ(0.8), 0.0);
    EXPECT_NEAR(sb.CalibrateZ(1.0), std::cos(Deg(60)) * 0.2, 1e-12);

    double C, c, A, a, B, b;
    // The three angles close a triangle, 40 + 45 + 95 = 180, and the side returned unchanged from
    // the first argument scales the other two through the sine rule.
    NFrontSBPhase::GetFrontSBData(2, 30, 15, 20, C, c, A, a, B, b);
    EXPECT_DOUBLE_EQ(C, 40);
    EXPECT_DOUBLE_EQ(A, 45);
    EXPECT_DOUBLE_EQ(B, 95);
    EXPECT_DOUBLE_EQ(b, 2);
    EXPECT_NEAR(a, 2 * std::sin(Deg(45)) / std::sin(Deg(95)), 1e-12);
    EXPECT_NEAR(c, 2 * std::sin(Deg(40)) / std::sin(Deg(95)), 1e-12);
    // The same inputs give a different triangle for the back, 15 + 80 + 85 = 180, so the front and
    // back functions cannot stand in for each other.
    NBackSBPhase::GetBackSBData(2, 30, 15, 20, C, c, A, a, B, b);
    EXPECT_DOUBLE_EQ(B, 85);
    EXPECT_DOUBLE_EQ(A, 15);
    EXPECT_DOUBLE_EQ(C, 80);
}

TEST_F(CuttingPhaseTest, SafetyBevelOutlinesFollowTheReferencePoints)
{
    // A rimless lens: the start shape is the target unchanged, the final
    // shape one reference point per start point, also when built twice.
    auto front = Make(25);
    auto& sb = static_cast<NFrontSBPhase&>(*front);
    sb.GetFrontSBShapes();
    EXPECT_TRUE(SamePoints(sb.mStartShape, target));
    // A second build must replace the points of the first. If it appended them, the final shape
    // would hold 72 points instead of 36.
    sb.GetFrontSBShapes();
    ASSERT_EQ(sb.mFinalShape.GetNumPoints(), target.GetNumPoints());
    const auto ref = job.profile->GetRefPoint(NEdgeProfile::PROFILE_FRONT_SB, 7.0);
    EXPECT_NEAR(sb.mFinalShape[7].R.GetValue(), ref.R.GetValue(), 1e-9);
    EXPECT_NEAR(sb.mFinalShape[7].A.GetRadians(), ref.A.GetRadians(), 1e-9);

    // A bevelled lens whose reference section has a bevel tool: moved in by
    // the tool's bevel height.
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    GiveSafetyBevelsTheirTools();
    auto bevelled = Make(25);
    ASSERT_TRUE(bevelled->mBevelLens);
    static_cast<NFrontSBPhase&>(*bevelled).GetFrontSBShapes();
    // The bevel height is 11.5 - 10 = 1.5, so the start outline lies at 23.5 mm.
    EXPECT_NEAR(bevelled->mStartShape[0].R.GetValue(), 25 - job.bevel.GetBevelHeight(), 1e-6);
    // A switched-off front phase still gives its outlines; a back one does nothing.
    bevelled->mStartShape.ClearPoints();
    bevelled->SetNeedToExecute(false);
    bevelled->Calculate();
    // The outlines come back although no calculation system is created, so phases after a
    // switched-off front bevel can still read them.
    EXPECT_EQ(bevelled->mStartShape.GetNumPoints(), target.GetNumPoints());
    EXPECT_EQ(bevelled->mCalculationSystem, nullptr);
    auto back = Make(23);
    back->SetNeedToExecute(false);
    back->Calculate();
    EXPECT_EQ(back->mStartShape.GetNumPoints(), 0);
}

TEST_F(CuttingPhaseTest, OutlinesOfGroovingAndFinishing)
{
    // With a depth reduction of 0.1 the groove lies 0.1 mm further out.
    auto* deep = new NSpiralParameters(15, &job.lens, &job.eye, job.profile.get(), &groover, &job.cycle,
                                       &job.settings, true);
    auto* shallow = new NSpiralParameters(15, &job.lens, &job.eye, job.profile.get(), &groover, &job.cycle,
                                          &job.settings, true);
    NGroovingPhase first(deep, &target, 0.0), second(shallow, &target, 0.1);
    first.GetFinalShape();
    second.GetFinalShape();
    // The groove bottom is the target radius less the groove depth, 25 - 0.5 = 24.5; a reduction
    // of 0.1 leaves a depth of 0.4 and a radius of 24.6.
    EXPECT_NEAR(first.mFinalShape[0].R.GetValue(), 24.5, 1e-6);
    EXPECT_NEAR(second.mFinalShape[0].R.GetValue(), 24.6, 1e-6);

    // Behind a grooving phase the finish starts from the outline before the groove.
    TestPhase groove(Type::PHASE_GROOVING, "Groove");
    groove.mFinalShape = Circle(24.5, 36);
    groove.SetPreviousPhase(&previous);
    auto finish = Make(13);
    finish->SetPreviousPhase(&groove);
    finish->GetShapes();
    // The finish looks past the groove to the phase before it. Starting from the groove's own 24.5
    // mm outline would put the start inside the 25 mm lens edge.
    EXPECT_TRUE(SamePoints(finish->mStartShape, previous.mFinalShape));
    finish->SetPreviousPhase(&previous);
    groove.SetPreviousPhase(nullptr);
    finish->GetShapes();
    EXPECT_TRUE(SamePoints(finish->mStartShape, previous.mFinalShape));
    // The finished outline stays outside the target by the take-off, here 25 + 0.16 = 25.16.
    EXPECT_NEAR(finish->mFinalShape[0].R.GetValue(), 25 + finish->mOffset, 1e-6);

    // Extra points between far neighbours; the closing pair is left alone.
    std::vector<NPoint> points{XYPoint(1, 0), XYPoint(3, 0)};
    first.InterpolateExtraShapePoints(points, 1);
    // The 2 mm gap with a spacing of 1 is split into four parts, giving X values 1, 1.5, 2, 2.5
    // and 3. The way back from 3 to 1 is just as long but gets no points.
    ASSERT_EQ(points.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(points[i].GetX(), 1 + 0.5 * static_cast<double>(i));
    EXPECT_EQ(KeyOf([&] { first.InterpolateExtraShapePoints(points, 0); }), "ERR_PHASE_SPACING");
    // A tiny positive spacing is refused like zero, as it would ask for hundreds of millions of
    // points between neighbours 0.5 mm apart.
    EXPECT_EQ(KeyOf([&] { first.InterpolateExtraShapePoints(points, 1e-9); }), "ERR_PHASE_SPACING");
}

TEST_F(CuttingPhaseTest, FinishingHandsOnTheAngleWhereTheCutEnded)
{
    previous.mFinalAngle = Deg(40);
    for (int order : {0, 1, 2}) {
        // With probe order 1 the spiral continues at the predecessor's final angle; with 0 or 2 it
        // starts at 0. The final angle is held in radians and the start angle is read in degrees,
        // so Deg(40) comes back as 40.
        job.cycle.SetProbeOrder(order);
        auto finish = Make(13);
        BuildOnly(*finish);
        auto* spiral = dynamic_cast<NSpiralToolPath*>(finish->mCalculationSystem->GetStep(11));
        ASSERT_NE(spiral, nullptr);
        if (order == 1)
            EXPECT_NEAR(spiral->GetAbsoluteStartAngle(), 40, 1e-9);
        else
            EXPECT_NEAR(spiral->GetAbsoluteStartAngle(), 0, 1e-9);
    }
    // The front safety bevel always continues at the previous final angle.
    auto front = Make(25);
    BuildOnly(*front);
    auto* spiral = dynamic_cast<NSpiralToolPath*>(front->mCalculationSystem->GetStep(8));
    ASSERT_NE(spiral, nullptr);
    EXPECT_NEAR(spiral->GetAbsoluteStartAngle(), 40, 1e-9);
}

TEST_F(CuttingPhaseTest, RoughingCalculatesPathProfileAndSimulatorData)
{
    auto rough = Make(3);
    rough->GetShapes();
    rough->Calculate();
    ExpectCalculated(*rough, "Roughing");
    EXPECT_EQ(rough->GetSimulatorData().size(), rough->mToolPath.size());
    const NTaskProcessor* spiral = rough->mCalculationSystem->GetStep(8);
    // The final angle must come from the last point of the spiral itself, as that is where the
    // tool leaves the cut.
    const auto& cut = static_cast<const NSpiralToolPath*>(spiral)->GetListOfPoints()->GetTransformedPoints();
    ASSERT_FALSE(cut.empty());
    EXPECT_DOUBLE_EQ(rough->GetFinalAngle(), cut.back().GetAngle().GetRadians());
    // Steps 4 and 7 are the last of the start and final outline groups, so they hold the corrected
    // outlines that the phase copies into its two tool paths.
    const auto* d1 = static_cast<const NPoint5DTaskProcessor*>(rough->mCalculationSystem->GetStep(4));
    const auto* d2 = static_cast<const NPoint5DTaskProcessor*>(rough->mCalculationSystem->GetStep(7));
    ASSERT_EQ(rough->mStartToolPath.size(), d1->GetListOfPoints()->GetNbrOfTransformedPoint());
    ASSERT_EQ(rough->mFinalToolPath.size(), d2->GetListOfPoints()->GetNbrOfTransformedPoint());
    const NPoint5D& p = d2->GetListOfPoints()->GetTransformedPoints()[3];
    EXPECT_DOUBLE_EQ(rough->mFinalToolPath[3].GetX(), p.GetX());
    EXPECT_DOUBLE_EQ(rough->mFinalToolPath[3].GetBaseY(), p.GetBaseY());
    // The next phase starts from the final tool path moved in by the blade radius.
    NJob::NShape left("", nullptr);
    rough->GetFinalShape(left);
    EXPECT_NEAR(left[0].R.GetValue(), 25, 0.05);
}

TEST_F(CuttingPhaseTest, PolishingAndSafetyBevelsCalculate)
{
    job.SetFourAxes(true);
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    GiveSafetyBevelsTheirTools();
    // Just 0.3 mm of stock remains outside the target, as would be left for a polishing pass.
    previous.mFinalShape = Circle(25.3, 72);
    for (int32_t raw : {19, 22}) {
        SCOPED_TRACE(raw);
        auto polish = Make(raw);
        polish->Calculate();
        ExpectCalculated(*polish, polish->mCalculationSystem->GetName());
        EXPECT_FALSE(polish->GetFinalCutShape().empty());
        EXPECT_FALSE(polish->mCalcToolPath.empty());
    }
    previous.mFinalAngle = Deg(33);
    for (int32_t raw : {23, 25}) {
        SCOPED_TRACE(raw);
        auto sb = Make(raw);
        sb->Calculate();
        ExpectCalculated(*sb, raw == 23 ? "BackSB" : "FrontSB");
        const auto* spiral = static_cast<const NSpiralToolPath*>(sb->mCalculationSystem->GetStep(8));
        // The back bevel hands on the angle of its last spiral point. The front bevel reports 0
        // even though it began at the predecessor's 33 degrees, so a phase after it does not
        // continue at that angle.
        if (raw == 23)
            EXPECT_DOUBLE_EQ(sb->GetFinalAngle(),
                             spiral->GetListOfPoints()->GetTransformedPoints().back().GetAngle().GetRadians());
        else
            EXPECT_DOUBLE_EQ(sb->GetFinalAngle(), 0.0);
        // Timed by the point interval: 20 ms per point after the first.
        EXPECT_NEAR(sb->mToolPath[2].GetTime(), 0.02, 1e-12);
        EXPECT_EQ(sb->mFinalShape.GetNumPoints(), sb->mStartShape.GetNumPoints());
    }
}

TEST_F(CuttingPhaseTest, ShelvingPassesFollowTheFirstPass)
{
    auto* p0 = new NSpiralParameters(17, &job.lens, &job.eye, job.profile.get(), &job.bevel, &job.cycle,
                                     &job.settings, true);
    auto* p1 = new NSpiralParameters(17, &job.lens, &job.eye, job.profile.get(), &job.bevel, &job.cycle,
                                     &job.settings, true);
    auto* p2 = new NSpiralParameters(17, &job.lens, &job.eye, job.profile.get(), &job.bevel, &job.cycle,
                                     &job.settings, true);
    // Each phase owns its parameters, hence three separate objects. The declaration order also
    // matters: a later pass points at the one before it and is destroyed first.
    NShelvingPhase first(p0, &target, 0), second(p1, &target, 1), third(p2, &target, 2);
    first.SetPreviousPhase(&previous);
    second.SetPreviousPhase(&first);
    third.SetPreviousPhase(&second);
    // The passes are built in order because the second and third take over the Z step of the
    // first, which must exist by then.
    for (NShelvingPhase* phase : {&first, &second, &third})
        BuildOnly(*phase);
    EXPECT_EQ(first.mCalculationSystem->GetName(), "Shelving");
    EXPECT_EQ(second.mCalculationSystem->GetName(), "Shelving1");
    EXPECT_EQ(third.mCalculationSystem->GetName(), "Shelving2");
    ASSERT_NE(first.GetFirstPassZStep(), nullptr);
    EXPECT_EQ(second.GetFirstPassZStep(), first.GetFirstPassZStep());
    // The third pass has the second as its predecessor yet ends up with the first pass's Z step,
    // so the pointer is handed along the chain rather than made anew.
    EXPECT_EQ(third.GetFirstPassZStep(), first.GetFirstPassZStep());
    // Later passes start from the first pass's start outline.
    EXPECT_TRUE(SamePoints(third.mStartShape, first.mStartShape));

    // Calculated: the first pass's path, profile and its export under its pass.
    previous.mFinalShape = Circle(26, 72);
    NShelvingPhase run(new NSpiralParameters(17, &job.lens, &job.eye, job.profile.get(), &job.bevel, &job.cycle,
                                             &job.settings, true),
                       &target, 0);
    run.SetPreviousPhase(&previous);
    run.Calculate();
    ExpectCalculated(run, "Shelving");
    // Shelving ends with its entry and exit moves at step 11, after the spiral, so the final angle
    // and tilt are those of the last exit point.
    const auto* entry = static_cast<const NPoint5DTaskProcessor*>(run.mCalculationSystem->GetStep(11));
    const NPoint5D& end = entry->GetListOfPoints()->GetTransformedPoints().back();
    EXPECT_DOUBLE_EQ(run.GetFinalAngle(), end.GetAngle().GetRadians());
    EXPECT_DOUBLE_EQ(run.GetFinalTiltAngle(), end.GetTilt().GetRadians());
    EXPECT_FALSE(run.mStartToolPath.empty());

    // A later pass without the pass before it is refused.
    auto* lone = new NSpiralParameters(17, &job.lens, &job.eye, job.profile.get(), &job.bevel, &job.cycle,
                                       &job.settings, true);
    // Pass 1 directly behind the blank has no first pass to take the Z step from, so Calculate
    // raises an error instead of cutting.
    NShelvingPhase orphan(lone, &target, 1);
    orphan.SetPreviousPhase(&previous);
    EXPECT_EQ(KeyOf([&] { orphan.Calculate(); }), "ERR_SHELF_PASS_ORDER");
}

TEST_F(CuttingPhaseTest, BevelJobFinishingProfile)
{
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    job.settings.mSpiral.feed.SetValue(0.1);
    previous.mFinalShape = Circle(25.4, 72);
    // Probe order 1 makes the spiral start at these 20 degrees, so the golden profile also covers
    // a start away from zero.
    previous.mFinalAngle = Deg(20);
    job.cycle.SetProbeOrder(1);
    // The finishing phase writes its cut shape to a fixed path. The folder is made beforehand
    // because opening a file for writing does not create its folder.
    std::filesystem::create_directories("C:/Temp");
    auto finish = Make(13);
    ASSERT_TRUE(finish->mBevelLens);
    finish->Calculate();
    ExpectCalculated(*finish, "Finishing");
    EXPECT_EQ(finish->mCollisionStatus, 0);
    EXPECT_EQ(finish->GetSimulatorData().size(), finish->mToolPath.size());
    // The final cut shape keeps its shape indices and is written for the service.
    const std::vector<NPoint> cut = finish->GetFinalCutShape();
    ASSERT_FALSE(cut.empty());
    const auto& spiralCut = static_cast<const NSpiralToolPath*>(finish->mCalculationSystem->GetStep(11))->GetFinalCutShape();
    // The spiral's shape index is cut to a whole number, so an index of 5.9 would be stored as 5.
    EXPECT_EQ(cut[5].GetIndex(), static_cast<int>(spiralCut[5].GetShapeIndex()));
    const std::string csv = here.ReadFile("C:/Temp/FinalCutShape.csv");
    // The file has one line per point, the last one ended too, and no header; five commas make six
    // columns.
    EXPECT_EQ(static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n')), cut.size());
    EXPECT_EQ(std::count(csv.begin(), csv.begin() + static_cast<long>(csv.find('\n')), ','), 5);
    // The second argument matters just when ARVEX_UPDATE_GOLDEN is set: Golden then writes it
    // first and the comparison passes. Otherwise the stored text is read, and a file that cannot
    // be opened gives an empty text and a failure.
    EXPECT_EQ(ProfileText(*finish), Golden("pvt_bevel_finishing.csv", ProfileText(*finish)));
}

TEST_F(CuttingPhaseTest, GrooveJobProfile)
{
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    job.settings.mSpiral.feed.SetValue(0.25);
    // The incoming outline already has the target radius, so the cut consists of the 0.5 mm groove
    // depth alone.
    previous.mFinalShape = Circle(25.0, 72);
    auto groove = Make(15);
    groove->Calculate();
    ExpectCalculated(*groove, "Grooving");
    // For grooving the start tool path is taken from the Z search at step 12, unlike roughing,
    // which takes it from the start outline at step 4.
    const auto* z = static_cast<const NPoint5DTaskProcessor*>(groove->mCalculationSystem->GetStep(12));
    EXPECT_EQ(groove->mStartToolPath.size(), z->GetListOfPoints()->GetNbrOfTransformedPoint());
    EXPECT_FALSE(groove->mCalcToolPath.empty());
    EXPECT_EQ(ProfileText(*groove), Golden("pvt_groove.csv", ProfileText(*groove)));
}

} // namespace
