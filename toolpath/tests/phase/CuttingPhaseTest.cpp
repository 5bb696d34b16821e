// The cutting phases on the fixture lens: the step chain each one builds, the
// spiral it picks, its offsets, outlines and process flags, phases without a
// tool or without material settings, and full calculations with their tool
// path, motion profile, simulator data, exported steps and (for a bevel and a
// groove job) golden PVT profiles.

#include "toolpath/tests/PhaseFixture.h"

#include "tooling/NDrillToolMaterialSettings.h"
#include "toolpath/phase/cutting/NAdvancedRoughingPhase.h"
#include "toolpath/phase/cutting/NFinishingPhase.h"
#include "toolpath/phase/cutting/NGroovingPhase.h"
#include "toolpath/phase/cutting/NPolishingPhase.h"
#include "toolpath/phase/cutting/NRoughingPhase.h"
#include "toolpath/phase/cutting/NSafetyBevelPhase.h"
#include "toolpath/phase/cutting/NSegmentedShelvingPhase.h"
#include "toolpath/phase/cutting/NShelvingPhase.h"
#include "toolpath/edge/NFindShelfZPosition.h"
#include "toolpath/spiral/NSegmentedSpiral.h"
#include "toolpath/spiral/NShelvingSpiral.h"
#include "toolpath/spiral/NTwoPhaseSegmentedSpiral.h"
#include "toolpath/spiral/NTwoPhaseShelvingSpiral.h"
#include "toolpath/spiral/NTwoPhaseSpiralToolPath.h"
#include "toolpath/spiral/NWideGrooveSpiral.h"

#include <cstdio>

using namespace pathfixture;
using namespace phasefixture;

namespace {

using Type = NCyclePhase::NPhaseType;

// Builds cutting phases around one shared lens job and checks what they leave behind. Make turns a
// raw type code, a tool and the settings into a phase and hooks it behind a stand-alone preceding
// phase. BuildOnly then stops once the chain of steps exists, while a plain Calculate runs the
// chain and ExpectCalculated checks its path, profile, log and exports. Phases are handed
// addresses of the fixture's members, so a test changes job, previous or target before it makes
// the phase that should see the change. Steps are fetched by fixed index, so changing a chain
// means changing those indices too.
class CuttingPhaseTest : public testing::Test {
protected:
    CuttingPhaseTest()
    {
        // Later expectations are worked out from these tool and groove numbers. Z 10 less half the
        // length of 2 gives the cutting Z of 9, the target radius 25 less the depth 0.5 gives the
        // groove outline at 24.5, and a groove as wide as the tool gives the plain spiral, not the
        // wide one.
        groover.SetMaterialLibrary(&job.library);
        groover.SetLocation(&job.threeAxes);
        groover.SetRadius(10);
        groover.SetLength(2);
        groover.SetZ(10);
        job.cycle.SetGrooveWidth(2);
        job.cycle.SetGrooveDepth(0.5);
        // A few revolutions per pass keep the paths short.
        job.settings.mSpiral.feed.SetValue(2.5);
        // The outline the phases start from lies 5 mm outside the target of radius 25. Tests that
        // compare paths, profiles or leftover stock replace it with a closer circle.
        previous.mFinalShape = Circle(30, 72);
        rough.cwFeed.SetValue(1);
        rough.ccwFeed.SetValue(1);
        rough.cwSpeed.SetValue(5);
        rough.ccwSpeed.SetValue(4);
        shelfSettings.cwFeed.SetValue(1);
        shelfSettings.ccwFeed.SetValue(0);
        shelfSettings.cwSpeed.SetValue(5);
        shelfSettings.ccwSpeed.SetValue(4);
        shelfSettings.pathExtension.SetValue(1);
        // An open shelf over the right side of the lens, from -60 to 60 degrees.
        for (int deg = -60; deg <= 60; deg += 5)
            shelf.AddPoint(23.5 * std::cos(Deg(deg)), 23.5 * std::sin(Deg(deg)), 0.0);
    }

    // The tool a phase of that type gets in these tests.
    NTool* ToolFor(int32_t raw)
    {
        // Folding maps a partial code onto its full type, so 16 gets the same tool as 15 and the
        // switch needs no cases for partial phases.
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

    // Creates the phase class that belongs to a raw code. The parameters keep the raw code,
    // because the phases tell partial from full by it, while the class is chosen by the folded
    // type: 13 and 14 both become NFinishingPhase. A null tool or settings = false gives the
    // phases that are switched off or refused.
    std::unique_ptr<NCyclePhase> Make(int32_t raw, NTool* tool, bool settings = true)
    {
        auto* params = new NSpiralParameters(raw, &job.lens, &job.eye, job.profile.get(), tool, &job.cycle,
                                             settings ? &job.settings : nullptr, true);
        // The extra settings have to be attached before the phase is constructed from the
        // parameters. They are compared with the unfolded code, which works because 30 and 18 are
        // used here without a partial variant.
        if (raw == Type::PHASE_ADVANCED_ROUGHING)
            params->SetAdvancedRoughSettings(&rough);
        if (raw == Type::PHASE_SEGMENTED_SHELVING)
            params->SetSegmentedShelvingSettings(&shelfSettings);
        std::unique_ptr<NCyclePhase> phase;
        switch (NCyclePhase::FoldPhaseType(raw)) {
        case Type::PHASE_ROUGHING:
            phase = std::make_unique<NRoughingPhase>(params, &target);
            break;
        case Type::PHASE_FINISHING:
            phase = std::make_unique<NFinishingPhase>(params, &target);
            break;
        case Type::PHASE_GROOVING:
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
            phase = std::make_unique<NShelvingPhase>(params, &target, 0);
            break;
        case Type::PHASE_ADVANCED_ROUGHING:
            phase = std::make_unique<NAdvancedRoughingPhase>(params, &target);
            break;
        case Type::PHASE_SEGMENTED_SHELVING:
            phase = std::make_unique<NSegmentedShelvingPhase>(params, &target, &shelf, 1, 0);
            break;
        default:
            ADD_FAILURE() << "no phase class for " << raw;
            // The parameters go to a phase as a raw pointer and the tests do not delete them
            // afterwards. On this branch no phase has received them, so they are deleted here.
            delete params;
            return nullptr;
        }
        // Each phase made here sits behind the same previous phase, whose final shape and final
        // angle it can start from. Tests that build a row of passes construct the phases directly
        // and set the predecessors themselves.
        phase->SetPreviousPhase(&previous);
        phase->SetCycleParams(&job.cycle);
        return phase;
    }
    std::unique_ptr<NCyclePhase> Make(int32_t raw) { return Make(raw, ToolFor(raw)); }

    // The task names of the phase's chain, in the order the steps run.
    static std::vector<std::string> Chain(const NCyclePhase& phase)
    {
        // Needs a phase whose Calculate has already built its chain, since the calculation system
        // is used without a null check. For a phase that is switched off that pointer stays null.
        std::vector<std::string> names;
        for (size_t i = 0; i < phase.mCalculationSystem->GetNumberOfSteps(); ++i)
            names.push_back(phase.mCalculationSystem->GetStep(i)->GetTaskName());
        return names;
    }

    // Builds the phase's chain without running it: a phase asked to stop
    // before its calculation adds its steps but the system runs none.
    static void BuildOnly(NCyclePhase& phase)
    {
        // The stop request must come before Calculate, otherwise the whole chain would run. The
        // start and final shapes are still filled in, as are the start angles of the spirals,
        // which is why several tests read them after BuildOnly alone.
        phase.PrepareToTerminate();
        phase.Calculate();
    }

    // The phase's PVT profile, one line per point: X, Z, C and the time.
    static std::string ProfileText(NCyclePhase& phase)
    {
        // Turns the profile into text for the golden comparison. The X profile's point count
        // drives the loop and also indexes Z and C, so all three must have equally many points. An
        // absent profile gives an empty string, without the header.
        NMultiAxisPvtProfile* profile = phase.GetPvtProfile(false);
        if (profile == nullptr)
            return "";
        std::string text = "X,Z,C,ms\n";
        const NPvtProfile* x = profile->GetProfile('X');
        const NPvtProfile* z = profile->GetProfile('Z');
        const NPvtProfile* c = profile->GetProfile('C');
        char line[128];
        for (size_t i = 0; i < x->GetNbrOfPoints(); ++i) {
            // Fixed decimals, four for X and Z and three for C, keep differences far below the
            // last digit from showing in most values. Changing a format changes each golden text
            // built from it.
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
        // A failed ASSERT leaves only this helper, not the test that called it. It guards the
        // profile pointer and the axis count used below, and the calling test goes on with its own
        // checks.
        ASSERT_FALSE(phase.mToolPath.empty());
        NMultiAxisPvtProfile* profile = phase.GetPvtProfile(false);
        ASSERT_NE(profile, nullptr);
        ASSERT_EQ(profile->GetNbrOfAxes(), 3u);
        EXPECT_EQ(profile->GetProfile('X')->GetNbrOfPoints(), phase.mToolPath.size());
        EXPECT_EQ(profile->GetProfile('C')->GetNbrOfPoints(), phase.mToolPath.size());
        EXPECT_GE(phase.GetEstimatedTimeInSeconds(), 0);
        // The logged count must equal the stored path's size, so a path of 120 points needs the
        // text "Created tool path (120 points)." in the log.
        const std::string created =
            "Created tool path (" + std::to_string(phase.mToolPath.size()) + " points).";
        EXPECT_NE(TplLog().find(created), std::string::npos) << created;
        // One exported file per step, named by position and task.
        phase.WaitForExport();
        // The check works in both directions: a step flagged for export must have its file, and an
        // unflagged one must not. Roughing's Z step gives temp/Roughing/9_FindZPosition.csv. The
        // leading index keeps repeated tasks apart, such as 0_StartShape and 1_StartShape.
        // WaitForExport comes first because the files may still be in the making when Calculate
        // returns.
        for (size_t i = 0; i < phase.mCalculationSystem->GetNumberOfSteps(); ++i) {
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
        // The two sections are members of different types, so both are cast to the common base
        // pointer to fit into one list. The tools go into job.profile, which all phases of the
        // test share, so the tests call this before making the phases concerned.
        for (NEdgeProfile::NLensProfileSB* section :
             {static_cast<NEdgeProfile::NLensProfileSB*>(&job.profile->mFrontSB),
              static_cast<NEdgeProfile::NLensProfileSB*>(&job.profile->mBackSB)}) {
            section->SetTool(&job.angled);
            section->GetReferenceProfile()->SetTool(&job.bevel);
        }
    }

    // Declared first, so the working folder is set up before the job and torn down after the other
    // members. Phases are local to the tests and go earlier still.
    WorkingFolder here;
    Job job;
    NCylinderTool groover{"Groover"};
    // Plays the preceding phase. Its type is blank, so a later shelving pass placed directly
    // behind it finds no earlier pass and is refused.
    TestPhase previous{Type::PHASE_BLANK, "Blank"};
    // 36 points at radius 25, one each 10 degrees. The expected radii below are built on it, for
    // example 25.16 with a differential of 0.16, or 35 for the centre of a tool of radius 10.
    NJob::NShape target = Circle(25, 36);
    NJob::NShape shelf{"", nullptr};
    NMaterialAdvancedRoughSettings rough;
    NMaterialSegmentedShelfSettings shelfSettings;
};

// The eight steps most chains open with, at indices 0 to 7. The first RemoveDamage, index 4, ends
// the start outline's path and the second, index 7, ends the final one's. A phase's own steps
// therefore begin at index 8, and the tests below count from there.
const std::vector<std::string> kOutlines = {"StartShape",   "StartShape",   "FindToolPath", "AddCorners",
                                            "RemoveDamage", "FindToolPath", "AddCorners",   "RemoveDamage"};

std::vector<std::string> Outlines(std::initializer_list<std::string> rest)
{
    std::vector<std::string> names = kOutlines;
    names.insert(names.end(), rest);
    return names;
}

// Compares each raw code's names, folded type and full step order. Only the chain is built, so the
// check costs no calculation and also shows that a stopped phase keeps its path, start path and
// profile empty.
TEST_F(CuttingPhaseTest, EachPhaseChainsItsSteps)
{
    // Tilt is worked out twice. Steps 8 to 10 find and check it before the spiral exists, then the
    // spiral is step 11 and its Z step 12, and the tilt is found again for the spiral's own
    // points. The partial variant adds OffsetCustomPoints just before the last conversion, so the
    // indices up to 13 are the same in both.
    const std::vector<std::string> tilted = Outlines({"FindTiltAndWrap", "Convert to PVT", "CheckTiltStatus",
                                                      "SpiralToolPath", "FindZPosition", "FindTiltAndWrap",
                                                      "Convert to PVT"});
    const std::vector<std::string> tiltedPartial =
        Outlines({"FindTiltAndWrap", "Convert to PVT", "CheckTiltStatus", "SpiralToolPath", "FindZPosition",
                  "FindTiltAndWrap", "OffsetCustomPoints", "Convert to PVT"});
    // The system name is what the exported files are filed under, and it need not match the phase
    // name: code 14 runs the system CustomFinishing under the name PartialFinishing. Codes 23 and
    // 24 even share the system BackSB.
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
        {30, "AdvancedRoughing", "AdvancedRoughing", "AdvancedRoughing",
         Outlines({"SpiralToolPath", "FindZPosition", "Convert to PVT"})},
        // The open shelf's tool path has no corners to round.
        {18, "SegmentShelving1", "Segmented Shelving", "Segmented Shelving",
         {"StartShape", "StartShape", "FindToolPath", "AddCorners", "RemoveDamage", "FindToolPath", "RemoveDamage",
          "ExtendShelf", "FindTiltAndWrap", "SpiralToolPath", "FindShelfZPosition", "ShelfEntryExit",
          "Convert to PVT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        auto phase = Make(c.raw);
        EXPECT_EQ(phase->GetName(), c.name);
        EXPECT_EQ(phase->GetDescription(), c.description);
        EXPECT_EQ(phase->GetPhaseType(), NCyclePhase::FoldPhaseType(c.raw));
        EXPECT_TRUE(phase->NeedToExecute());
        BuildOnly(*phase);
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
            // The check is limited to the four types with a tilt pre-check, because in other
            // chains indices 8 and 9 are different steps: in roughing they are the spiral itself
            // and its Z step. The type is the folded one, so the partial codes are checked too.
            const bool exported = phase->GetPhaseType() != Type::PHASE_FINISHING;
            EXPECT_EQ(phase->mCalculationSystem->GetStep(8)->GetExportData(), exported);
            EXPECT_EQ(phase->mCalculationSystem->GetStep(9)->GetExportData(), exported);
        }
    }
}

// Method 4 selects the two-phase variant of a spiral and method 1 the single one. For grooving the
// width decides separately, so all four combinations occur.
TEST_F(CuttingPhaseTest, TheSpiralFollowsTheSpiralTypeAndTheGrooveWidth)
{
    struct Case {
        int32_t raw;
        int method;
        double grooveWidth; // groove phases: the tool cuts 2 mm
        bool twoPhase, wide;
    };
    // The groove must be more than 0.001 mm wider than the 2 mm tool before the wide spiral is
    // used: 2.001 still gets the plain one and 2.0011 the wide one. Phases other than grooving use
    // the table's width of 2 without depending on it.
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
        // The condition as a whole picks between the two indices. Roughing and the safety bevels
        // have their spiral right after the eight outline steps, at 8, while the other codes in
        // the table have three tilt steps in between and reach it at 11.
        NTaskProcessor* spiral = phase->mCalculationSystem->GetStep(phase->GetPhaseType() == 3 || c.raw >= 23 ? 8 : 11);
        EXPECT_EQ(dynamic_cast<NWideGrooveSpiral*>(spiral) != nullptr, c.wide);
        // Two casts are needed because a two-phase wide spiral is expected to pass as a wide
        // groove spiral, and is not counted on to derive from the ordinary two-phase one. The case
        // of method 4 at width 3 needs both flags true.
        const bool twoPhase = dynamic_cast<NTwoPhaseSpiralToolPath*>(spiral) != nullptr ||
                              dynamic_cast<NTwoPhaseWideGrooveSpiral*>(spiral) != nullptr;
        EXPECT_EQ(twoPhase, c.twoPhase);
        ASSERT_NE(dynamic_cast<NSpiralToolPath*>(spiral), nullptr);
    }
    for (int method : {1, 4}) {
        job.settings.mSpiral.method.GoToID(method);
        // This local phase hides the fixture's shelf outline inside the loop. Make(18) below still
        // uses the outline, because it reads the member. The spiral is at index 9 here, as
        // shelving has one tilt step before it.
        auto shelf = Make(Type::PHASE_SHELVING);
        BuildOnly(*shelf);
        NTaskProcessor* spiral = shelf->mCalculationSystem->GetStep(9);
        EXPECT_NE(dynamic_cast<NShelvingSpiral*>(spiral), nullptr);
        EXPECT_EQ(dynamic_cast<NTwoPhaseShelvingSpiral*>(spiral) != nullptr, method == 4);
        // Advanced roughing and the segmented shelf sweep with the segmented spiral.
        for (const auto& [raw, step] : {std::pair{30, 8}, std::pair{18, 9}}) {
            auto phase = Make(raw);
            BuildOnly(*phase);
            NTaskProcessor* segmented = phase->mCalculationSystem->GetStep(step);
            EXPECT_NE(dynamic_cast<NSegmentedSpiral*>(segmented), nullptr) << raw;
            EXPECT_EQ(dynamic_cast<NTwoPhaseSegmentedSpiral*>(segmented) != nullptr, method == 4) << raw;
        }
    }
}

TEST_F(CuttingPhaseTest, PhasesWithoutAToolAreSwitchedOff)
{
    // Without a tool a phase is switched off, not refused: Calculate returns quietly, with no path
    // and no profile. The blade radius is 0, so nothing is taken off the outline that is passed
    // on.
    for (int32_t raw : {3, 13, 15, 19, 21, 23, 25, 17, 30, 18}) {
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
    for (int32_t raw : {3, 30}) {
        auto rough = Make(raw, nullptr);
        rough->Calculate();
        NJob::NShape left("", nullptr);
        rough->GetFinalShape(left);
        EXPECT_TRUE(SamePoints(left, previous.mFinalShape)) << raw;
    }
    // A segmented shelf without a tool keeps neither of its outlines.
    auto bare = Make(18, nullptr);
    // Make did hand over the target and the shelf, yet both outlines are empty, so code that reads
    // them has to cope with zero points.
    EXPECT_EQ(static_cast<NSegmentedShelvingPhase&>(*bare).GetLensOutline().GetNumPoints(), 0);
    EXPECT_EQ(bare->mFinalShape.GetNumPoints(), 0);
}

TEST_F(CuttingPhaseTest, ABlockWithoutMaterialSettingsIsRefused)
{
    for (int32_t raw : {3, 13, 15, 19, 23, 25, 17, 30, 18}) {
        SCOPED_TRACE(raw);
        // The tool is present, so the phase stays switched on and gets as far as choosing its
        // spiral, which needs the settings. That separates this error from the quiet return of a
        // phase that has no tool.
        auto phase = Make(raw, ToolFor(raw), false);
        EXPECT_EQ(KeyOf([&] { phase->Calculate(); }), "ERR_PHASE_SPIRAL_TYPE");
        EXPECT_TRUE(phase->mToolPath.empty());
    }
}

TEST_F(CuttingPhaseTest, CuttingGeometryOffsetsAndProcessFlags)
{
    // Set before the phases are made, since finishing takes its offset from it on construction.
    // Full finishing starts with 0.16, while partial finishing, though it folds to the same type,
    // starts with 0, and so does roughing.
    job.settings.mGeneral.takeOff.SetValue(0.16);
    auto rough = Make(3);
    EXPECT_TRUE(rough->IsCuttingPhase());
    EXPECT_DOUBLE_EQ(rough->mBladeRadius, 10);
    EXPECT_DOUBLE_EQ(rough->mParameters->GetBladeRadius(), 10);
    EXPECT_DOUBLE_EQ(rough->mOffset, 0);

    auto finish = Make(13), partialFinish = Make(14);
    EXPECT_TRUE(finish->IsCuttingPhase());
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
        // The flags must not depend on the offset. The phase made afterwards with the same code
        // starts at 0 again, which shows that an offset belongs to one phase and does not carry
        // over.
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
    // The walk goes from the last phase to the first, each call storing the sum so far and
    // returning it with the phase's own offset added. Polishing stores 0 and returns 0.1,
    // finishing stores 0.1 and returns 0.1 + 0.16 = 0.26, and roughing stores 0.26. Walking the
    // other way would give each phase the stock of those before it.
    walkPolish->SetOffset(0.1);
    double running = 0;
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

    // With the back width set to 0.8, an argument of 0.8 needs no shift. An argument of 1.0 is 0.2
    // over, which gives cos 60 degrees times 0.2 = 0.1. The width is set before the phase is made.
    job.lens.BackSBWidth.SetValue(0.8);
    auto back = Make(23);
    auto& sb = static_cast<NBackSBPhase&>(*back);
    EXPECT_DOUBLE_EQ(sb.CalibrateZ(0.8), 0.0);
    EXPECT_NEAR(sb.CalibrateZ(1.0), std::cos(Deg(60)) * 0.2, 1e-12);

    double C, c, A, a, B, b;
    // The six results describe one triangle. Its angles 40 + 45 + 95 make 180 degrees, the given 2
    // is the side opposite the 95, and the other sides follow from the law of sines: about 1.42
    // opposite 45 and 1.29 opposite 40.
    NFrontSBPhase::GetFrontSBData(2, 30, 15, 20, C, c, A, a, B, b);
    EXPECT_DOUBLE_EQ(C, 40);
    EXPECT_DOUBLE_EQ(A, 45);
    EXPECT_DOUBLE_EQ(B, 95);
    EXPECT_DOUBLE_EQ(b, 2);
    EXPECT_NEAR(a, 2 * std::sin(Deg(45)) / std::sin(Deg(95)), 1e-12);
    EXPECT_NEAR(c, 2 * std::sin(Deg(40)) / std::sin(Deg(95)), 1e-12);
    // The same inputs give another triangle at the back, 15 + 85 + 80 = 180 degrees, so the front
    // and back functions cannot stand in for each other. The call overwrites the front results.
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
    // The second build must replace the points, not add to them: 36 stay 36 and do not become 72.
    sb.GetFrontSBShapes();
    ASSERT_EQ(sb.mFinalShape.GetNumPoints(), target.GetNumPoints());
    // The profile is asked for the reference point at shape index 7, which has to be the final
    // shape's point 7. The start and final shapes therefore correspond index by index, and
    // dropping or reordering points would break that.
    const auto ref = job.profile->GetRefPoint(NEdgeProfile::PROFILE_FRONT_SB, 7.0);
    EXPECT_NEAR(sb.mFinalShape[7].R.GetValue(), ref.R.GetValue(), 1e-9);
    EXPECT_NEAR(sb.mFinalShape[7].A.GetRadians(), ref.A.GetRadians(), 1e-9);

    // A bevelled lens whose reference section has a bevel tool: moved in by
    // the tool's bevel height.
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    // Both the edge style and the section tools are in place before the phase is made. The bevel
    // height comes from the tool on the reference section, not from the angled tool that cuts the
    // safety bevel.
    GiveSafetyBevelsTheirTools();
    auto bevelled = Make(25);
    ASSERT_TRUE(bevelled->mBevelLens);
    static_cast<NFrontSBPhase&>(*bevelled).GetFrontSBShapes();
    EXPECT_NEAR(bevelled->mStartShape[0].R.GetValue(), 25 - job.bevel.GetBevelHeight(), 1e-6);
    // A switched-off front phase still gives its outlines; a back one does nothing.
    bevelled->mStartShape.ClearPoints();
    // The start shape has just been cleared, so the points counted afterwards can only come from
    // this Calculate. No chain is built, which the null calculation system shows.
    bevelled->SetNeedToExecute(false);
    bevelled->Calculate();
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
    // Each phase gets its own parameters object, and only the last argument differs. The outline
    // lies at 25 - 0.5 = 24.5 without a reduction and at 25 - (0.5 - 0.1) = 24.6 with one of 0.1.
    NGroovingPhase first(deep, &target, 0.0), second(shallow, &target, 0.1);
    first.GetFinalShape();
    second.GetFinalShape();
    EXPECT_NEAR(first.mFinalShape[0].R.GetValue(), 24.5, 1e-6);
    EXPECT_NEAR(second.mFinalShape[0].R.GetValue(), 24.6, 1e-6);

    // Behind a grooving phase the finish starts from the outline before the groove.
    TestPhase groove(Type::PHASE_GROOVING, "Groove");
    // Starting from the groove's outline at 24.5 would put the finish inside its own target of 25,
    // so it must look one phase further back and take the 30 mm outline. Directly behind that
    // phase it uses the same outline without the detour.
    groove.mFinalShape = Circle(24.5, 36);
    groove.SetPreviousPhase(&previous);
    auto finish = Make(13);
    finish->SetPreviousPhase(&groove);
    finish->GetShapes();
    EXPECT_TRUE(SamePoints(finish->mStartShape, previous.mFinalShape));
    finish->SetPreviousPhase(&previous);
    groove.SetPreviousPhase(nullptr);
    finish->GetShapes();
    EXPECT_TRUE(SamePoints(finish->mStartShape, previous.mFinalShape));
    EXPECT_NEAR(finish->mFinalShape[0].R.GetValue(), 25 + finish->mOffset, 1e-6);

    // Extra points between far neighbours; the closing pair is left alone.
    std::vector<NPoint> points{XYPoint(1, 0), XYPoint(3, 0)};
    // The gap of 2 with a spacing of 1 gets three extra points, so the points lie 0.5 apart at 1,
    // 1.5, 2, 2.5 and 3. Filling the way back from the last point to the first as well would give
    // eight points instead of five.
    first.InterpolateExtraShapePoints(points, 1);
    ASSERT_EQ(points.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(points[i].GetX(), 1 + 0.5 * static_cast<double>(i));
    // The number of extra points grows with gap over spacing. Zero would divide by nothing and
    // 1e-9 would ask for billions of points across a gap of 2, so both are refused before any are
    // added.
    EXPECT_EQ(KeyOf([&] { first.InterpolateExtraShapePoints(points, 0); }), "ERR_PHASE_SPACING");
    EXPECT_EQ(KeyOf([&] { first.InterpolateExtraShapePoints(points, 1e-9); }), "ERR_PHASE_SPACING");
}

TEST_F(CuttingPhaseTest, FinishingHandsOnTheAngleWhereTheCutEnded)
{
    // The phase keeps this angle in radians, while the spiral reports its start angle in degrees,
    // hence the 40 below.
    previous.mFinalAngle = Deg(40);
    for (int order : {0, 1, 2}) {
        job.cycle.SetProbeOrder(order);
        auto finish = Make(13);
        BuildOnly(*finish);
        auto* spiral = dynamic_cast<NSpiralToolPath*>(finish->mCalculationSystem->GetStep(11));
        ASSERT_NE(spiral, nullptr);
        // Only probe order 1 lets the finish continue where the previous phase ended. With 0 or 2
        // it starts at 0 degrees, even though the previous phase still holds 40.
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
    // The angle handed on is that of the spiral's last point, read from step 8, and not that of a
    // later step or of the outline.
    const auto& cut = static_cast<const NSpiralToolPath*>(spiral)->GetListOfPoints()->GetTransformedPoints();
    ASSERT_FALSE(cut.empty());
    EXPECT_DOUBLE_EQ(rough->GetFinalAngle(), cut.back().GetAngle().GetRadians());
    // Steps 4 and 7 end the two outline runs, and their points become the start and final tool
    // path one for one. Point 3 is compared by value to show that the coordinates are copied
    // across in order.
    const auto* d1 = static_cast<const NPoint5DTaskProcessor*>(rough->mCalculationSystem->GetStep(4));
    const auto* d2 = static_cast<const NPoint5DTaskProcessor*>(rough->mCalculationSystem->GetStep(7));
    ASSERT_EQ(rough->mStartToolPath.size(), d1->GetListOfPoints()->GetNbrOfTransformedPoint());
    ASSERT_EQ(rough->mFinalToolPath.size(), d2->GetListOfPoints()->GetNbrOfTransformedPoint());
    const NPoint5D& p = d2->GetListOfPoints()->GetTransformedPoints()[3];
    EXPECT_DOUBLE_EQ(rough->mFinalToolPath[3].GetX(), p.GetX());
    EXPECT_DOUBLE_EQ(rough->mFinalToolPath[3].GetBaseY(), p.GetBaseY());
    // The next phase starts from the final tool path moved in by the blade radius.
    NJob::NShape left("", nullptr);
    // The path of the tool centre lies at 25 + 10 = 35, and moving it in by the blade radius of 10
    // brings back the target of 25.
    rough->GetFinalShape(left);
    EXPECT_NEAR(left[0].R.GetValue(), 25, 0.05);
}

TEST_F(CuttingPhaseTest, PolishingAndSafetyBevelsCalculate)
{
    job.SetFourAxes(true);
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    GiveSafetyBevelsTheirTools();
    previous.mFinalShape = Circle(25.3, 72);
    // One full dry code and one partial wet code, so that both media and both forms of the chain
    // are calculated.
    for (int32_t raw : {19, 22}) {
        SCOPED_TRACE(raw);
        auto polish = Make(raw);
        polish->Calculate();
        ExpectCalculated(*polish, polish->mCalculationSystem->GetName());
        EXPECT_FALSE(polish->GetFinalCutShape().empty());
        EXPECT_FALSE(polish->mCalcToolPath.empty());
    }
    // An angle that neither phase should hand on. It makes a value merely passed through from the
    // previous phase show up in the checks below.
    previous.mFinalAngle = Deg(33);
    for (int32_t raw : {23, 25}) {
        SCOPED_TRACE(raw);
        auto sb = Make(raw);
        sb->Calculate();
        ExpectCalculated(*sb, raw == 23 ? "BackSB" : "FrontSB");
        const auto* spiral = static_cast<const NSpiralToolPath*>(sb->mCalculationSystem->GetStep(8));
        // The two sides differ: the back bevel hands on the angle where its spiral ended, while
        // the front one hands on 0, although it starts at the previous phase's angle.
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
    // The last argument is the pass index. Pass 0 starts from the phase before it and later passes
    // reach back through their predecessors to pass 0, so the three must be linked in this order.
    NShelvingPhase first(p0, &target, 0), second(p1, &target, 1), third(p2, &target, 2);
    first.SetPreviousPhase(&previous);
    second.SetPreviousPhase(&first);
    third.SetPreviousPhase(&second);
    // Built in pass order, because passes 1 and 2 look up the Z step that building pass 0 creates.
    for (NShelvingPhase* phase : {&first, &second, &third})
        BuildOnly(*phase);
    EXPECT_EQ(first.mCalculationSystem->GetName(), "Shelving");
    EXPECT_EQ(second.mCalculationSystem->GetName(), "Shelving1");
    EXPECT_EQ(third.mCalculationSystem->GetName(), "Shelving2");
    ASSERT_NE(first.GetFirstPassZStep(), nullptr);
    // The passes share one step object and do not copy it, so the first phase has to outlive the
    // later ones. Being declared first, it is destroyed last.
    EXPECT_EQ(second.GetFirstPassZStep(), first.GetFirstPassZStep());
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
    // Index 11 is ShelfEntryExit, so plain shelving hands on the angle and tilt of the exit point,
    // the very end of the path.
    const auto* entry = static_cast<const NPoint5DTaskProcessor*>(run.mCalculationSystem->GetStep(11));
    const NPoint5D& end = entry->GetListOfPoints()->GetTransformedPoints().back();
    EXPECT_DOUBLE_EQ(run.GetFinalAngle(), end.GetAngle().GetRadians());
    EXPECT_DOUBLE_EQ(run.GetFinalTiltAngle(), end.GetTilt().GetRadians());
    EXPECT_FALSE(run.mStartToolPath.empty());

    // A later pass without the pass before it is refused.
    auto* lone = new NSpiralParameters(17, &job.lens, &job.eye, job.profile.get(), &job.bevel, &job.cycle,
                                       &job.settings, true);
    // Pass 1 behind a phase that is no shelving pass has no first pass to follow. The refusal
    // comes from Calculate, not from the constructor.
    NShelvingPhase orphan(lone, &target, 1);
    orphan.SetPreviousPhase(&previous);
    EXPECT_EQ(KeyOf([&] { orphan.Calculate(); }), "ERR_SHELF_PASS_ORDER");
    // A negative pass index has no pass before it: it starts as a first pass.
    NShelvingPhase negative(new NSpiralParameters(17, &job.lens, &job.eye, job.profile.get(), &job.bevel,
                                                  &job.cycle, &job.settings, true),
                            &target, -1);
    negative.SetPreviousPhase(&previous);
    BuildOnly(negative);
    EXPECT_TRUE(SamePoints(negative.mStartShape, previous.mFinalShape));
}

TEST_F(CuttingPhaseTest, AdvancedRoughingLeavesExactlyTheRoughDifferential)
{
    job.settings.mGeneral.takeOff.SetValue(0.16);
    auto phase = Make(Type::PHASE_ADVANCED_ROUGHING);
    EXPECT_TRUE(phase->IsCuttingPhase());
    // Unlike finishing, advanced roughing does not take the 0.16 as its offset on construction. It
    // does so when Calculate sets up the outlines, which also replaces the 0.7 set below, and the
    // final shape ends at 25 + 0.16 = 25.16.
    EXPECT_DOUBLE_EQ(phase->mOffset, 0.0);
    EXPECT_DOUBLE_EQ(phase->mBladeRadius, 10);
    EXPECT_DOUBLE_EQ(phase->mParameters->GetBladeRadius(), 10);
    // Whatever offset the planner's walk gave it, the finish gets the differential.
    phase->SetOffset(0.7);
    BuildOnly(*phase);
    EXPECT_DOUBLE_EQ(phase->mOffset, 0.16);
    ASSERT_EQ(phase->mFinalShape.GetNumPoints(), target.GetNumPoints());
    for (int i : {0, 9, 22})
        EXPECT_NEAR(phase->mFinalShape[i].R.GetValue(), 25.16, 1e-6) << i;
    EXPECT_TRUE(SamePoints(phase->mStartShape, previous.mFinalShape));
}

TEST_F(CuttingPhaseTest, AdvancedRoughingCalculatesOrSwitchesItselfOff)
{
    // 0.64 mm of stock all round: one region, swept down to the final path.
    previous.mFinalShape = Circle(25.8, 72);
    // With the stock in one region all the way round, the spiral has a single region. The previous
    // outline is set before this call so that the phase sees 25.8.
    auto phase = Make(Type::PHASE_ADVANCED_ROUGHING);
    phase->Calculate();
    ExpectCalculated(*phase, "AdvancedRoughing");
    EXPECT_TRUE(phase->NeedToExecute());
    EXPECT_EQ(phase->GetSimulatorData().size(), phase->mToolPath.size());
    const auto* spiral = dynamic_cast<const NSegmentedSpiral*>(phase->mCalculationSystem->GetStep(8));
    ASSERT_NE(spiral, nullptr);
    ASSERT_EQ(spiral->GetRegions().size(), 1u);
    EXPECT_DOUBLE_EQ(phase->GetFinalAngle(),
                     spiral->GetListOfPoints()->GetTransformedPoints().back().GetAngle().GetRadians());
    const auto* d1 = static_cast<const NPoint5DTaskProcessor*>(phase->mCalculationSystem->GetStep(4));
    const auto* d2 = static_cast<const NPoint5DTaskProcessor*>(phase->mCalculationSystem->GetStep(7));
    EXPECT_EQ(phase->mStartToolPath.size(), d1->GetListOfPoints()->GetNbrOfTransformedPoint());
    EXPECT_EQ(phase->mFinalToolPath.size(), d2->GetListOfPoints()->GetNbrOfTransformedPoint());
    // The tool centre never enters the finish's stock (35.16 at the outline's
    // points, a little less on the chords between them).
    double innermost = 1e9;
    for (const NToolPathPoint& p : phase->mToolPath)
        innermost = std::min(innermost, p.GetX());
    // The bounds allow for the chords. With 36 points the outline dips by 25.16 times (1 - cos 5
    // degrees), about 0.10 mm, so the tool centre may come in to roughly 35.06. A limit of 35.16
    // would reject a correct path.
    EXPECT_GT(innermost, 35.0);
    EXPECT_LT(innermost, 35.2);

    // Nothing left to rough: no path, no profile, nothing filled or
    // exported, and the cycle skips the phase.
    previous.mFinalShape = Circle(25.16, 36);
    // The previous outline now has the same radius and the same 36 points as the final shape, so
    // their chords coincide and no stock is left anywhere. With 72 points, the ones lying between
    // the target's points would stand outside its chords and leave thin slivers to rough.
    auto idle = Make(Type::PHASE_ADVANCED_ROUGHING);
    // The first calculation has left its exports in this folder, which would spoil the check below
    // that none are written. ExpectCalculated has already waited for them, so none arrive after
    // the removal.
    std::filesystem::remove_all("temp");
    idle->Calculate();
    EXPECT_TRUE(idle->mToolPath.empty());
    EXPECT_FALSE(idle->NeedToExecute());
    EXPECT_EQ(idle->mPvtProfile, nullptr);
    EXPECT_TRUE(idle->mStartToolPath.empty());
    EXPECT_TRUE(idle->mFinalToolPath.empty());
    EXPECT_TRUE(idle->GetSimulatorData().empty());
    EXPECT_FALSE(here.Exists("temp/AdvancedRoughing"));
    EXPECT_NE(TplLog().find("Created tool path (0 points)."), std::string::npos);
}

TEST_F(CuttingPhaseTest, SegmentedShelfOutlineIsExtendedAlongItsEnds)
{
    // The mean is taken along the shorter way round. For 350 and 10 degrees a plain average gives
    // 180, the opposite direction, and for 0 and 270 it gives 135 instead of 315. Negative results
    // are turned into the range from 0 to 360, so -90 and -45 give 292.5.
    const struct {
        double a, b, mean; // degrees
    } means[] = {
        {350, 10, 0}, {-10, 10, 0}, {90, 180, 135}, {170, -170, 180}, {0, 270, 315}, {-90, -45, 292.5},
    };
    for (const auto& m : means) {
        const double mean = NSegmentedShelvingPhase::AverageAngles(Deg(m.a), Deg(m.b));
        // The range is checked on its own because the cosine and sine comparisons cannot see whole
        // turns. They are used so that 0 and 360 degrees count as the same direction.
        EXPECT_GE(mean, 0.0);
        EXPECT_LE(mean, 2 * kPi + 1e-12);
        EXPECT_NEAR(std::cos(mean), std::cos(Deg(m.mean)), 1e-12) << m.a << " " << m.b;
        EXPECT_NEAR(std::sin(mean), std::sin(Deg(m.mean)), 1e-12) << m.a << " " << m.b;
    }

    auto phase = Make(Type::PHASE_SEGMENTED_SHELVING);
    auto& segmented = static_cast<NSegmentedShelvingPhase&>(*phase);
    const struct {
        std::vector<std::pair<double, double>> points;
        double firstX, firstY, lastX, lastY;
    } cases[] = {
        // A straight shelf along X runs on 2 mm at both ends.
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, -2, 0, 5, 0},
        // End segments at 350 and 10 degrees: extended along 0 (and 180 at
        // the start), not the other way.
        {{{0, 0}, {std::cos(Deg(350)), std::sin(Deg(350))}, {2 * std::cos(Deg(10)), 0}},
         -2, 0, 2 * std::cos(Deg(10)) + 2, 0},
    };
    for (const auto& c : cases) {
        NJob::NShape shape("", nullptr);
        for (const auto& [x, y] : c.points)
            shape.AddPoint(x, y, 1.0);
        segmented.ExtendShelf(shape);
        const int n = static_cast<int>(c.points.size());
        // Eight points 0.25 mm apart make up the 2 mm at each end. The straight shelf of 4 points
        // grows to 20, its old first point moves to index 8 and its old last one to n + 7 = 11.
        ASSERT_EQ(shape.GetNumPoints(), n + 16);
        EXPECT_NEAR(shape[0].X.GetValue(), c.firstX, 1e-9);
        EXPECT_NEAR(shape[0].Y.GetValue(), c.firstY, 1e-9);
        EXPECT_NEAR(shape[n + 15].X.GetValue(), c.lastX, 1e-9);
        EXPECT_NEAR(shape[n + 15].Y.GetValue(), c.lastY, 1e-9);
        // The old points stay in place between the runs of 0.25 mm.
        EXPECT_NEAR(shape[8].X.GetValue(), c.points[0].first, 1e-9);
        EXPECT_NEAR(shape[n + 7].X.GetValue(), c.points.back().first, 1e-9);
        EXPECT_NEAR(std::hypot(shape[1].X.GetValue() - shape[0].X.GetValue(),
                               shape[1].Y.GetValue() - shape[0].Y.GetValue()),
                    0.25, 1e-9);
        // The added points get Z 0, although the shelf's own points were given Z 1.
        EXPECT_EQ(shape[0].Z.GetValue(), 0.0);
    }
    // Two points form a single segment, while the direction at an end is averaged over two, so
    // three points are the minimum. The refused outline must be left as it was.
    NJob::NShape stub("", nullptr);
    stub.AddPoint(0, 0, 0);
    stub.AddPoint(1, 0, 0);
    EXPECT_EQ(KeyOf([&] { segmented.ExtendShelf(stub); }), "ERR_SEGMENTED_SHELF_TOO_SHORT");
    EXPECT_EQ(stub.GetNumPoints(), 2);
}

TEST_F(CuttingPhaseTest, SegmentedShelvingPassesCalculate)
{
    // Hands out fresh parameters for each phase, so that no two phases share one object.
    auto params = [&] {
        auto* p = new NSpiralParameters(18, &job.lens, &job.eye, job.profile.get(), &job.bevel, &job.cycle,
                                        &job.settings, true);
        p->SetSegmentedShelvingSettings(&shelfSettings);
        return p;
    };
    NSegmentedShelvingPhase first(params(), &target, &shelf, 1, 0), second(params(), &target, &shelf, 1, 1),
        third(params(), &target, &shelf, 1, 2);
    EXPECT_EQ(first.GetLensOutline().GetNumPoints(), target.GetNumPoints());
    first.SetPreviousPhase(&previous);
    second.SetPreviousPhase(&first);
    third.SetPreviousPhase(&second);
    previous.mFinalAngle = Deg(40);
    // Fully calculated in pass order, since each later pass depends on the one before it for the
    // first pass's Z step.
    for (NSegmentedShelvingPhase* phase : {&first, &second, &third})
        phase->Calculate();
    EXPECT_EQ(first.mCalculationSystem->GetName(), "SegmentShelving1");
    EXPECT_EQ(second.mCalculationSystem->GetName(), "SegmentShelving1_1");
    EXPECT_EQ(third.mCalculationSystem->GetName(), "SegmentShelving1_2");
    ASSERT_NE(first.GetFirstPassZStep(), nullptr);
    EXPECT_EQ(second.GetFirstPassZStep(), first.GetFirstPassZStep());
    EXPECT_EQ(third.GetFirstPassZStep(), first.GetFirstPassZStep());
    ExpectCalculated(first, "SegmentShelving1");
    // Pass 2 exports its steps under its pass.
    third.WaitForExport();
    // ExpectCalculated does not fit later passes, because their file names end in the pass as
    // well: step 9 of pass 2 goes to temp/SegmentShelving1_2/9_SpiralToolPath_2.csv.
    for (size_t i = 0; i < third.mCalculationSystem->GetNumberOfSteps(); ++i) {
        const NTaskProcessor* step = third.mCalculationSystem->GetStep(i);
        const std::string file =
            "temp/SegmentShelving1_2/" + std::to_string(i) + "_" + step->GetTaskName() + "_2.csv";
        EXPECT_EQ(here.Exists(file), step->GetExportData()) << file;
    }

    // The start: the lens outline's envelope, 0.5 mm outside it, its gaps
    // filled to 0.5 mm before it was moved out (which stretches them a little).
    ASSERT_GT(first.mStartShape.GetNumPoints(), 36 * 8);
    for (int i = 0; i < first.mStartShape.GetNumPoints(); ++i) {
        const NJob::NShapePoint p = first.mStartShape[i];
        // The index wraps round, so the closing gap is checked too. Moving the points out by 0.5
        // stretches a spacing of 0.5 to about 0.5 * 25.5 / 25 = 0.51, within the limit of 0.55.
        // The radius may dip to the middle of a chord, 25 times cos 5 degrees plus the 0.5.
        const NJob::NShapePoint q = first.mStartShape[(i + 1) % first.mStartShape.GetNumPoints()];
        ASSERT_GT(p.R.GetValue(), 25 * std::cos(Deg(5)) + 0.49) << i;
        ASSERT_LT(p.R.GetValue(), 25.51) << i;
        ASSERT_LE(std::hypot(q.X.GetValue() - p.X.GetValue(), q.Y.GetValue() - p.Y.GetValue()), 0.55) << i;
    }
    // The shelf outline runs 2 mm further at each end.
    EXPECT_EQ(first.mFinalShape.GetNumPoints(), shelf.GetNumPoints() + 16);
    // The final path is recorded without the points the path extension adds.
    const auto* d2 = static_cast<const NPoint5DTaskProcessor*>(first.mCalculationSystem->GetStep(6));
    const auto* extended = static_cast<const NPoint5DTaskProcessor*>(first.mCalculationSystem->GetStep(7));
    EXPECT_EQ(first.mFinalToolPath.size(), d2->GetListOfPoints()->GetNbrOfTransformedPoint());
    // The path extension of 1 set in the fixture adds four points in all. They are in step 7's
    // output only, so the recorded final path must come from step 6.
    EXPECT_EQ(extended->GetListOfPoints()->GetNbrOfTransformedPoint(), first.mFinalToolPath.size() + 4);
    // The pass ends at the last shelf height, not at the exit point; the
    // tilt there is not handed on.
    const auto& heights = first.GetFirstPassZStep()->GetListOfPoints()->GetTransformedPoints();
    ASSERT_FALSE(heights.empty());
    EXPECT_DOUBLE_EQ(first.GetFinalAngle(), heights.back().GetAngle().GetRadians());
    EXPECT_EQ(first.GetFinalTiltAngle(), 0.0);

    // A later pass must follow the segmented pass before it.
    NSegmentedShelvingPhase orphan(params(), &target, &shelf, 1, 1);
    orphan.SetPreviousPhase(&previous);
    EXPECT_EQ(KeyOf([&] { orphan.Calculate(); }), "ERR_SHELF_PASS_ORDER");
    // A plain shelving phase has a first pass of its own, but it is not a segmented one, so it
    // does not count as the pass before.
    auto plain = Make(Type::PHASE_SHELVING);
    BuildOnly(*plain);
    orphan.SetPreviousPhase(plain.get());
    EXPECT_EQ(KeyOf([&] { orphan.Calculate(); }), "ERR_SHELF_PASS_ORDER");
    // A lens outline that encloses nothing is refused.
    NJob::NShape line("", nullptr);
    line.AddPoint(0, 0, 0);
    line.AddPoint(10, 0, 0);
    NSegmentedShelvingPhase flat(params(), &line, &shelf, 1, 0);
    flat.SetPreviousPhase(&previous);
    EXPECT_EQ(KeyOf([&] { flat.Calculate(); }), "ERR_SEGMENTED_LENS_OUTLINE");
}

TEST_F(CuttingPhaseTest, BevelJobFinishingProfile)
{
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    // The finer feed, the start outline and the start angle all shape the golden profile, so
    // changing any of these inputs changes the expected text. Probe order 1 makes the 20 degrees
    // below count as the start.
    job.settings.mSpiral.feed.SetValue(0.1);
    previous.mFinalShape = Circle(25.4, 72);
    previous.mFinalAngle = Deg(20);
    job.cycle.SetProbeOrder(1);
    // Created before Calculate, so that the folder is there when the phase writes
    // FinalCutShape.csv.
    std::filesystem::create_directories("C:/Temp");
    auto finish = Make(13);
    // Makes sure the metal frame really gave a bevelled lens before its profile is compared.
    ASSERT_TRUE(finish->mBevelLens);
    finish->Calculate();
    ExpectCalculated(*finish, "Finishing");
    EXPECT_EQ(finish->mCollisionStatus, 0);
    EXPECT_EQ(finish->GetSimulatorData().size(), finish->mToolPath.size());
    // The final cut shape keeps its shape indices and is written for the service.
    const std::vector<NPoint> cut = finish->GetFinalCutShape();
    ASSERT_FALSE(cut.empty());
    const auto& spiralCut = static_cast<const NSpiralToolPath*>(finish->mCalculationSystem->GetStep(11))->GetFinalCutShape();
    EXPECT_EQ(cut[5].GetIndex(), static_cast<int>(spiralCut[5].GetShapeIndex()));
    const std::string csv = here.ReadFile("C:/Temp/FinalCutShape.csv");
    // As many line ends as points means one record per point, no header and a line end after the
    // last record. The check below counts five commas, so six values, in the first record.
    EXPECT_EQ(static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n')), cut.size());
    EXPECT_EQ(std::count(csv.begin(), csv.begin() + static_cast<long>(csv.find('\n')), ','), 5);
    EXPECT_EQ(ProfileText(*finish), Golden("pvt_bevel_finishing.csv", ProfileText(*finish)));
}

TEST_F(CuttingPhaseTest, GrooveJobProfile)
{
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    job.settings.mSpiral.feed.SetValue(0.25);
    previous.mFinalShape = Circle(25.0, 72);
    auto groove = Make(15);
    groove->Calculate();
    ExpectCalculated(*groove, "Grooving");
    // Index 12 is the Z step, so grooving records its start path from the spiral with its Z
    // positions. Roughing takes its start path from the outline step at index 4.
    const auto* z = static_cast<const NPoint5DTaskProcessor*>(groove->mCalculationSystem->GetStep(12));
    EXPECT_EQ(groove->mStartToolPath.size(), z->GetListOfPoints()->GetNbrOfTransformedPoint());
    EXPECT_FALSE(groove->mCalcToolPath.empty());
    EXPECT_EQ(ProfileText(*groove), Golden("pvt_groove.csv", ProfileText(*groove)));
}

} // namespace
