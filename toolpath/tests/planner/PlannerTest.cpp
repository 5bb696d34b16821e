// The planner's preparation on a lens with real tools and settings: the final
// and shelf outlines, the phase lists of typical jobs with their links and
// offsets, missing tools and impossible shelves through the thread's error
// flag, the builders' tool hand-over to the lens profile, and the
// lens-profile verification with its operator questions and base-bevel search.

#include "toolpath/tests/PhaseFixture.h"

#include "job/lens/NLensToolSelection.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TestSupport.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NProcessDataLibrary.h"
#include "toolpath/phase/cutting/NGroovingPhase.h"
#include "toolpath/phase/cutting/NSegmentedShelvingPhase.h"
#include "toolpath/phase/drill/NDrillingPhase.h"
#include "toolpath/phase/probe/NInitialProbePhase.h"
#include "toolpath/phase/probe/NProbePhase.h"
#include "toolpath/planner/NFinishedShapeCheck.h"
#include "toolpath/planner/NToolPath.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <map>

using namespace pathfixture;
using namespace phasefixture;

namespace {

using Type = NCyclePhase::NPhaseType;
using Check = NToolPath::ProfileCheck;

template <class Tool>
class UidTool : public Tool {
public:
    UidTool(const std::string& name, int uid) : Tool(name) { this->mUID.SetValue(uid); }
};

// Stands in for the phases built outside the planner's folder.
class StandInPhase : public NCyclePhase {
public:
    StandInPhase(NSpiralParameters* parameters, int32_t type) : mOwned(parameters), mParams(parameters)
    {
        mPhaseType = type;
    }
    void Calculate() override {}
    std::unique_ptr<NSpiralParameters> mOwned;
    NSpiralParameters* mParams;
    bool mFurther = false;
    double mHysteresis = 0.0;
    NJob::NDrillFeature* mFeature = nullptr;
    int mIndex = -1;
};

NToolPathPhaseFactory StandIns()
{
    NToolPathPhaseFactory f;
    f.initialProbe = [](NSpiralParameters* p, NJob::NShape*, NTool*, double h) {
        auto phase = std::make_unique<StandInPhase>(p, Type::PHASE_INITIAL_PROBING);
        phase->mHysteresis = h;
        return std::unique_ptr<NCyclePhase>(std::move(phase));
    };
    f.recutProbe = [](NSpiralParameters* p, NJob::NShape*, NTool*, double) {
        return std::unique_ptr<NCyclePhase>(std::make_unique<StandInPhase>(p, Type::PHASE_RECUT_PROBING));
    };
    f.edgeProbe = [](NSpiralParameters* p, NJob::NShape*, NTool*, bool further, bool, double h) {
        auto phase = std::make_unique<StandInPhase>(p, Type::PHASE_PROBING);
        phase->mFurther = further;
        phase->mHysteresis = h;
        return std::unique_ptr<NCyclePhase>(std::move(phase));
    };
    f.advancedRoughing = [](NSpiralParameters* p, NJob::NShape*) {
        return std::unique_ptr<NCyclePhase>(std::make_unique<StandInPhase>(p, Type::PHASE_ADVANCED_ROUGHING));
    };
    f.segmentedShelving = [](NSpiralParameters* p, NJob::NShape*, NJob::NShape*, int, int index) {
        auto phase = std::make_unique<StandInPhase>(p, Type::PHASE_SEGMENTED_SHELVING);
        phase->mIndex = index;
        return std::unique_ptr<NCyclePhase>(std::move(phase));
    };
    f.drilling = [](NSpiralParameters* p, NJob::NShape*, NJob::NDrillFeature* feature, NDrillToolMaterialSettings*) {
        auto phase = std::make_unique<StandInPhase>(p, Type::PHASE_DRILLING);
        phase->mFeature = feature;
        return std::unique_ptr<NCyclePhase>(std::move(phase));
    };
    return f;
}

// A planner whose preparation the test runs on its own thread, and whose
// profile checks raise what the test asks for.
class StandInPlanner : public NToolPath {
public:
    StandInPlanner(Job& job, NJob::NLensToolSelection* selection, bool standIns = true)
        : NToolPath(&job.lens, &job.eye, &job.cycle, selection, &job.options, 0.25, nullptr, nullptr, false)
    {
        if (standIns)
            SetPhaseFactory(StandIns());
    }
    ~StandInPlanner() override { StopAndWait(); }

    using NToolPath::PrepareFinishingPhase;
    using NToolPath::PrepareForCalculations;
    using NToolPath::DefineFinalShape;
    using NToolPath::StartFinalShapeWork;
    using NToolPath::PrepareFrontSafetyBevelingPhase;
    using NToolPath::ShouldRough;
    NCyclePhase* Phase(int i) const { return GetPhaseByIndex(i); }
    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (int i = 0; i < GetNbrPhases(); ++i)
            types.push_back(GetPhaseByIndex(i)->GetRawPhaseType());
        return types;
    }
    NEdgeProfile::NLensProfile& Profile() { return *mLensProfile; }
    const NJob::NShape& Final() const { return mFinalShape; }
    const NJob::NToolPathShape& FinalShape() const { return mFinalShape; }
    using NToolPath::FinalShapeTaken;
    const FinalShapeTaken& Taken() const { return mFinalShapeTaken; }

    // Check -> error raised; the bevel check passes for the curves listed.
    std::map<Check, NUtils::NWException> mFailures;
    std::vector<double> mFittingCurves;
    bool mBevelRule = false;
    std::vector<double> mShelfStocks;

protected:
    void RunProfileCheck(Check check, double stock) override
    {
        if (check == Check::SHELF)
            mShelfStocks.push_back(stock);
        if (check == Check::BEVEL && mBevelRule) {
            const double curve = mLens->BevelPosition.Curve.GetValue();
            for (double fit : mFittingCurves)
                if (std::fabs(fit - curve) < 1e-9)
                    return;
            throw NUtils::NWException(NUtils::NWStringID("NJob", "NLensProfileBevel", "ERR_INVALID_BASE_BEVEL"));
        }
        auto failure = mFailures.find(check);
        if (failure != mFailures.end())
            throw failure->second;
    }
};

NUtils::NWException ProfileError(const char* cls, const char* key)
{
    return NUtils::NWException(NUtils::NWStringID("NJob", cls, key));
}

class PlannerTest : public testing::Test {
public:
    PlannerTest()
    {
        for (const char* material : {"Poly", "Pattern"}) {
            toolType.AddMaterial(material);
            job.library.AddNewMaterial(material);
        }
        toolType.AddMaterial("CR-39");
        for (const char* material : {"CR-39", "Poly", "Pattern"})
            for (const char* phase : {"Roughing", "Finishing", "DryPolishing", "WetPolishing", "FrontSafetyBevelling",
                                      "BackSafetyBevelling", "Shelving", "AdvancedRoughing", "Grooving", "Drilling"})
                toolType.AddNewPhase(material, phase);
        SetTakeOff("Finishing", 0.5);
        SetTakeOff("DryPolishing", 0.1);
        SetTakeOff("WetPolishing", 0.05);

        for (NTool* tool : AllTools()) {
            tool->GetProcessDataUnsafeCalibrationOnly().SetProcessData(&toolType);
            tool->SetMaterialLibrary(&job.library);
            tool->SetLocation(&job.threeAxes);
            tool->SetRadius(10);
            tool->SetLength(4);
        }
        finisher.SetRimlessRadius(11.5);
        frontSB.SetAngle(NAngle(45.0, NAngle::DEGREES));
        backSB.SetAngle(NAngle(-45.0, NAngle::DEGREES));
        spareBevel.SetRimlessRadius(11.5);
        selection.ResetLists();
        Choose(NJob::NLensToolSelection::ROUGHING, rougher);
        Choose(NJob::NLensToolSelection::FINISHING, finisher);
        job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
        job.lens.Polish.SetValue(true);
        job.lens.ShelfShape.ClearPoints();
        job.cycle.SetProbeOrder(0);
        job.cycle.SetProbeBlankOffset(true);
        job.cycle.SetShelveBeforeFinish(false);
    }

    std::vector<NTool*> AllTools()
    {
        return {&rougher, &finisher, &spareBevel, &dry, &wet, &groover, &shelver, &backSB, &frontSB, &driller};
    }
    void SetTakeOff(const char* phase, double value)
    {
        for (const char* material : {"CR-39", "Poly", "Pattern"}) {
            NPhaseSettings* any = toolType.GetProcessMaterial(material)->GetPhaseSettings(phase);
            TakeOffOf(any)->SetValue(value);
        }
    }
    static NUtils::NUIDoubleParam* TakeOffOf(NPhaseSettings* settings)
    {
        if (auto* s = dynamic_cast<NFinishMaterialSettings*>(settings))
            return &s->mSpiralToolSettings.mGeneral.takeOff;
        if (auto* s = dynamic_cast<NDryPolishMaterialSettings*>(settings))
            return &s->mSpiralToolSettings.mGeneral.takeOff;
        if (auto* s = dynamic_cast<NWetPolishMaterialSettings*>(settings))
            return &s->mSpiralToolSettings.mGeneral.takeOff;
        throw std::logic_error("no take-off");
    }
    void Choose(NJob::NLensToolSelection::Role role, NTool& tool)
    {
        NUtils::NListParam& list = selection.GetList(role);
        list.AddItem(std::make_unique<NUtils::NListItem>(tool.GetName(), "", tool.GetUID() + 1, true, &tool));
        list.GoToID(tool.GetUID() + 1);
    }
    void SetMaterial(const std::string& name)
    {
        job.lens.Material.ClearItems();
        job.lens.Material.AddItem(std::make_unique<NUtils::NListItem>(name, "", 1, true));
        job.lens.Material.GoToID(1);
    }
    void AddShelf(const std::function<double(double)>& radius)
    {
        job.lens.ShelfShape.ClearPoints();
        for (int i = 0; i < 72; ++i)
            job.lens.ShelfShape.AddPoint(radius(i * 5.0), NAngle(i * 5.0, NAngle::DEGREES), 0);
        Choose(NJob::NLensToolSelection::SHELVING, shelver);
    }
    std::unique_ptr<StandInPlanner> Prepared()
    {
        auto planner = std::make_unique<StandInPlanner>(job, &selection);
        try {
            planner->PrepareForCalculations();
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << error.ToString();
            throw;
        }
        return planner;
    }

    WorkingFolder working;
    Job job;
    NProcessToolType toolType{working / "type.xml", working / "type-default.xml"};
    UidTool<NCylinderTool> rougher{"Rougher", 10};
    UidTool<NBevelTool> finisher{"Finisher", 100};
    UidTool<NBevelTool> spareBevel{"SpareBevel", 150};
    UidTool<NBevelTool> dry{"Dry", 300};
    UidTool<NBevelTool> wet{"Wet", 300};
    UidTool<NCylinderTool> groover{"Groover", 400};
    UidTool<NCylinderTool> shelver{"Shelver", 500};
    UidTool<NAngledTool> backSB{"BackSB", 600};
    UidTool<NAngledTool> frontSB{"FrontSB", 610};
    UidTool<NCylinderTool> driller{"Driller", 700};
    NJob::NLensToolSelection selection{NJob::NLensToolSelection::ToolSource{}, nullptr, nullptr};
};

TEST_F(PlannerTest, NinePhaseJobListsLinksAndOffsetsItsPhases)
{
    Choose(NJob::NLensToolSelection::DRY_POLISHING, dry);
    Choose(NJob::NLensToolSelection::WET_POLISHING, wet);
    auto planner = Prepared();

    ASSERT_TRUE(planner->ArePhasesPrepared());
    EXPECT_EQ(planner->Types(), (std::vector<int>{Type::PHASE_BLANK, Type::PHASE_INITIAL_PROBING, Type::PHASE_ROUGHING,
                                                  Type::PHASE_PROBING, Type::PHASE_PROBING, Type::PHASE_PAUSING,
                                                  Type::PHASE_FINISHING, Type::PHASE_DRY_POLISHING,
                                                  Type::PHASE_WET_POLISHING}));
    // Initial probing measures the blank's offset; the two edge probings
    // probe once more, the second further in; all carry the hysteresis.
    auto* initial = static_cast<StandInPhase*>(planner->Phase(1));
    EXPECT_TRUE(initial->NeedDecentration());
    EXPECT_DOUBLE_EQ(initial->mHysteresis, 0.25);
    EXPECT_FALSE(static_cast<StandInPhase*>(planner->Phase(3))->mFurther);
    EXPECT_TRUE(static_cast<StandInPhase*>(planner->Phase(4))->mFurther);
    EXPECT_EQ(initial->mParams->GetTool(), &rougher);
    EXPECT_EQ(static_cast<StandInPhase*>(planner->Phase(3))->mParams->GetTool(), &finisher);

    // Finishing starts from the pause, each polishing from the one before.
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(planner->Phase(i)->GetPreviousPhase(), planner->Phase(i - 1)) << i;
    // Each phase cuts to the stock of the phases after it.
    EXPECT_NEAR(planner->Phase(8)->GetOffset(), 0.0, 1e-12);
    EXPECT_NEAR(planner->Phase(7)->GetOffset(), 0.05, 1e-12);
    EXPECT_NEAR(planner->Phase(6)->GetOffset(), 0.15, 1e-12);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(planner->Phase(i)->mCycleParams, &job.cycle) << i;

    EXPECT_EQ(planner->Profile().mRimless.GetTool(), &rougher);
    EXPECT_EQ(planner->GetPhaseByType(Type::PHASE_GROOVING), nullptr);
    // The job's own lens is untouched; the planner works on its copy.
    EXPECT_NE(planner->GetCurrentLens(), &job.lens);
}

TEST_F(PlannerTest, ShelvingBeforeFinishingAndAPolyLensRegroovedAfterPolishing)
{
    SetMaterial("Poly");
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    job.cycle.SetProbeOrder(1);
    job.cycle.SetShelveBeforeFinish(true);
    Choose(NJob::NLensToolSelection::GROOVING, groover);
    Choose(NJob::NLensToolSelection::DRY_POLISHING, dry);
    Choose(NJob::NLensToolSelection::FINISHING, spareBevel);
    Choose(NJob::NLensToolSelection::FINISHING, finisher);
    AddShelf([](double) { return 24.0; });
    auto planner = Prepared();

    EXPECT_FALSE(planner->HasSegmentedShelf());
    EXPECT_EQ(planner->Types(),
              (std::vector<int>{Type::PHASE_BLANK, Type::PHASE_PROBING, Type::PHASE_PROBING, Type::PHASE_ROUGHING,
                                Type::PHASE_PAUSING, Type::PHASE_GROOVING, Type::PHASE_SHELVING, Type::PHASE_SHELVING,
                                Type::PHASE_SHELVING, Type::PHASE_FINISHING, Type::PHASE_DRY_POLISHING,
                                Type::PHASE_GROOVING}));
    NCyclePhase* roughing = planner->Phase(3);
    EXPECT_EQ(planner->Phase(5)->GetPreviousPhase(), planner->Phase(4));
    EXPECT_EQ(planner->Phase(6)->GetPreviousPhase(), roughing);
    EXPECT_EQ(planner->Phase(7)->GetPreviousPhase(), planner->Phase(6));
    EXPECT_EQ(planner->Phase(9)->GetPreviousPhase(), roughing);
    EXPECT_EQ(planner->Phase(10)->GetPreviousPhase(), planner->Phase(9));
    EXPECT_EQ(planner->Phase(11)->GetPreviousPhase(), planner->Phase(10));
    EXPECT_TRUE(planner->Phase(6)->NeedToExecute());
    EXPECT_FALSE(planner->Phase(7)->NeedToExecute());
    EXPECT_FALSE(planner->Phase(8)->NeedToExecute());
    EXPECT_DOUBLE_EQ(static_cast<NGroovingPhase*>(planner->Phase(5))->GetDepthReduction(), 0.0);
    EXPECT_DOUBLE_EQ(static_cast<NGroovingPhase*>(planner->Phase(11))->GetDepthReduction(), 0.1);
    // The later bevel tool of the finishing choices places the shelf.
    EXPECT_EQ(planner->Profile().mShelf.GetFrameBevel().GetTool(), &finisher);
    EXPECT_EQ(planner->Profile().mShelf.GetTool(), &shelver);
    EXPECT_EQ(planner->Profile().mGroove.GetTool(), &groover);
}

TEST_F(PlannerTest, ProbeOrderDecidesWhereTheEdgeIsProbed)
{
    struct Case {
        int probeOrder;
        const char* material;
        double blankDiameter;
        std::vector<int> types;
    };
    const std::vector<Case> cases = {
        // Probing before roughing; a pattern is never probed.
        {1, "Pattern", 70.0, {Type::PHASE_BLANK, Type::PHASE_ROUGHING, Type::PHASE_PAUSING, Type::PHASE_FINISHING}},
        {1, "CR-39", 70.0,
         {Type::PHASE_BLANK, Type::PHASE_PROBING, Type::PHASE_PROBING, Type::PHASE_ROUGHING, Type::PHASE_PAUSING,
          Type::PHASE_FINISHING}},
        // Both: a blank already within the finishing stock is not roughed,
        // so it is probed only once.
        {2, "CR-39", 50.6,
         {Type::PHASE_BLANK, Type::PHASE_PROBING, Type::PHASE_PROBING, Type::PHASE_PAUSING, Type::PHASE_FINISHING}},
        {2, "CR-39", 70.0,
         {Type::PHASE_BLANK, Type::PHASE_PROBING, Type::PHASE_PROBING, Type::PHASE_ROUGHING, Type::PHASE_PROBING,
          Type::PHASE_PROBING, Type::PHASE_PAUSING, Type::PHASE_FINISHING}},
        // Before finishing, without initial probing (front curve known).
        {0, "CR-39", 70.0,
         {Type::PHASE_BLANK, Type::PHASE_ROUGHING, Type::PHASE_PROBING, Type::PHASE_PROBING, Type::PHASE_PAUSING,
          Type::PHASE_FINISHING}},
    };
    job.lens.Polish.SetValue(false);
    job.cycle.SetProbeBlankOffset(false);
    for (const Case& c : cases) {
        SetMaterial(c.material);
        job.cycle.SetProbeOrder(c.probeOrder);
        job.lens.Diameter.SetValue(c.blankDiameter);
        auto planner = Prepared();
        EXPECT_EQ(planner->Types(), c.types) << c.probeOrder << " " << c.material << " " << c.blankDiameter;
    }
}

TEST_F(PlannerTest, PolishingDrillingAndSafetyBevelRules)
{
    job.cycle.SetProbeOrder(1);
    SetMaterial("Pattern");
    Choose(NJob::NLensToolSelection::DRY_POLISHING, dry);
    Choose(NJob::NLensToolSelection::WET_POLISHING, wet);
    Choose(NJob::NLensToolSelection::BACK_SB, backSB);
    Choose(NJob::NLensToolSelection::DRILLING, driller);
    SetTakeOff("DryPolishing", 0.0);
    job.lens.BackSBWidth.SetValue(0.4);
    job.lens.FrontSB.SetValue(true);
    job.lens.FrontSBWidth.SetValue(0.3);
    // Three features on a finished lens: only the edited one is drilled again.
    job.lens.Finished.SetValue(true);
    for (int i = 0; i < 3; ++i)
        job.eye.Drill.AddFeature(NJob::NDrillFeature("Feature", nullptr));
    job.eye.Drill.UpdateNumFeatures();
    job.eye.Drill.RecutPref.GoToID(NJob::NDrill::RECUT_MODIFIED_FEATURES);
    for (int i = 0; i < 3; ++i)
        job.eye.Drill.GetFeature(i).Edited.SetValue(i == 1);
    ASSERT_EQ(job.eye.Drill.NumFeatures.GetValue(), 3);
    auto planner = Prepared();

    // No dry polishing with no take-off; the back safety bevel after the
    // polishing; the front one only from edge-style segments.
    EXPECT_EQ(planner->Types(),
              (std::vector<int>{Type::PHASE_BLANK, Type::PHASE_ROUGHING, Type::PHASE_PAUSING, Type::PHASE_FINISHING,
                                Type::PHASE_WET_POLISHING, Type::PHASE_BACK_SAFETY_BEVELING, Type::PHASE_DRILLING}));
    EXPECT_EQ(planner->Phase(5)->GetPreviousPhase(), planner->Phase(4));
    EXPECT_EQ(static_cast<StandInPhase*>(planner->Phase(6))->mFeature, &job.eye.Drill.GetFeature(1));
    EXPECT_FALSE(planner->GetCurrentLens()->FrontSB.GetValue());
    EXPECT_DOUBLE_EQ(planner->GetCurrentLens()->FrontSBWidth.GetValue(), 0.0);
    EXPECT_TRUE(planner->GetCurrentLens()->BackSB.GetValue());
    // The back safety bevel gets its tool and the frame bevel as reference,
    // with the tool the bevel was cut with.
    EXPECT_EQ(planner->Profile().mBackSB.GetTool(), &backSB);
    auto* reference = dynamic_cast<NEdgeProfile::NLensProfileBevel*>(planner->Profile().mBackSB.GetReferenceProfile());
    ASSERT_NE(reference, nullptr);
    EXPECT_NE(reference->GetTool(), nullptr);

    // Every feature is drilled again when the job asks for all of them.
    job.eye.Drill.RecutPref.GoToID(NJob::NDrill::RECUT_ALL_FEATURES);
    const std::vector<int> types = Prepared()->Types();
    EXPECT_EQ(std::count(types.begin(), types.end(), int{Type::PHASE_DRILLING}), 3);
}

// A planner started on its thread, stopped before it calculates anything.
struct StartedRun {
    explicit StartedRun(StandInPlanner& planner) : planner(planner)
    {
        planner.Stop();
        planner.Start();
        ended = ArvexTest::WaitUntil([&] { return !planner.IsRunning(); }, 10000);
    }
    StandInPlanner& planner;
    bool ended = false;
};

TEST_F(PlannerTest, MissingToolsAndImpossibleBuildsComeBackThroughTheThreadsErrorFlag)
{
    struct Case {
        const char* key;
        std::function<void(PlannerTest&)> setUp;
        bool withoutFactory = false;
    };
    const std::vector<Case> cases = {
        {"ERR_NO_ROUGHING_TOOL",
         [](PlannerTest& t) {
             NJob::NLensToolSelection::InitializeList(t.selection.GetList(NJob::NLensToolSelection::ROUGHING), false);
         }},
        {"ERR_NO_FINISHING_TOOL",
         [](PlannerTest& t) {
             NJob::NLensToolSelection::InitializeList(t.selection.GetList(NJob::NLensToolSelection::FINISHING), false);
         }},
        // A shelf needs a bevel tool among the finishing choices to be placed.
        {"ERR_NO_REF_FOR_SHELVING_TOOL",
         [](PlannerTest& t) {
             NJob::NLensToolSelection::InitializeList(t.selection.GetList(NJob::NLensToolSelection::FINISHING), false);
             t.Choose(NJob::NLensToolSelection::FINISHING, t.rougher);
             t.AddShelf([](double) { return 24.0; });
         }},
        // A shelf in two pieces cannot be cut.
        {"ERR_UNSUPPORTED_NUM_SHELF_SEGS",
         [](PlannerTest& t) {
             t.AddShelf([](double a) { return (a >= 40 && a <= 90) || (a >= 220 && a <= 270) ? 27.0 : 24.0; });
         }},
        // Two pieces, neither touching angle 0: one gap in the index list, yet not one run.
        {"ERR_UNSUPPORTED_NUM_SHELF_SEGS",
         [](PlannerTest& t) {
             t.AddShelf([](double a) { return (a >= 40 && a <= 90) || (a >= 220 && a <= 270) ? 24.0 : 27.0; });
         }},
        // A phase the machine cannot build is refused, never left out.
        {"ERR_PHASE_NOT_AVAILABLE", [](PlannerTest&) {}, true},
    };
    for (const Case& c : cases) {
        c.setUp(*this);
        StandInPlanner run(job, &selection);
        if (c.withoutFactory)
            run.SetPhaseFactory({});
        StartedRun started(run);
        ASSERT_TRUE(started.ended) << c.key;
        EXPECT_TRUE(run.HasError()) << c.key;
        EXPECT_FALSE(run.ArePhasesPrepared()) << c.key;
        NUtils::NWException error;
        ASSERT_TRUE(run.TakeError(error)) << c.key;
        EXPECT_EQ(ArvexTest::KeyOf(error), c.key);
        // Reset what the case changed for the next one.
        selection.ResetLists();
        Choose(NJob::NLensToolSelection::ROUGHING, rougher);
        Choose(NJob::NLensToolSelection::FINISHING, finisher);
        job.lens.ShelfShape.ClearPoints();
    }
}

TEST_F(PlannerTest, AStoppedPlannerPreparesItsListButCalculatesNothing)
{
    StandInPlanner planner(job, &selection);
    StartedRun started(planner);
    ASSERT_TRUE(started.ended);
    EXPECT_FALSE(planner.HasError());
    ASSERT_TRUE(planner.ArePhasesPrepared());
    ASSERT_EQ(planner.GetNbrPhases(), 7);
    for (int i = 0; i < planner.GetNbrPhases(); ++i)
        EXPECT_FALSE(planner.Phase(i)->HasBeenCalculated()) << i;
}

TEST_F(PlannerTest, ShelfOutlineIsOneContiguousRun)
{
    // Inside the edge everywhere: the whole shelf.
    AddShelf([](double) { return 24.0; });
    auto full = Prepared();
    EXPECT_FALSE(full->HasSegmentedShelf());
    EXPECT_EQ(full->GetShelfShape().GetNumPoints(), full->GetCurrentLens()->ShelfShape.GetNumPoints());

    // Outside the edge across angle 0: the part inside, read across the wrap.
    AddShelf([](double a) { return a <= 60 || a >= 300 ? 24.0 : 27.0; });
    auto part = Prepared();
    ASSERT_TRUE(part->HasSegmentedShelf());
    const NJob::NShape& shelf = part->GetShelfShape();
    ASSERT_GT(shelf.GetNumPoints(), 5);
    EXPECT_LT(shelf.GetNumPoints(), part->GetCurrentLens()->ShelfShape.GetNumPoints());
    int gaps = 0;
    for (int i = 0; i < shelf.GetNumPoints(); ++i) {
        EXPECT_LT(shelf[i].R.GetValue(), 25.0) << i;
        const int next = (i + 1) % shelf.GetNumPoints();
        double gap = std::fabs(shelf[next].A.GetRadians() - shelf[i].A.GetRadians());
        gap = std::min(gap, 2 * kPi - gap);
        if (gap > Deg(10))
            ++gaps;
    }
    EXPECT_EQ(gaps, 1);

    // A shelf with nothing left to cut is refused rather than read past its end.
    AddShelf([](double) { return 0.0; });
    auto planner = std::make_unique<StandInPlanner>(job, &selection);
    EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { planner->PrepareForCalculations(); })),
              "ERR_UNSUPPORTED_NUM_SHELF_SEGS");
}

TEST_F(PlannerTest, FinalOutlineTakesTheMaterialOffsetAndTheTraceSizeAdjustment)
{
    auto width = [](const NJob::NShape& shape) {
        NJob::NShape copy(shape);
        return copy.GetA();
    };
    const double plain = width(Prepared()->Final());
    EXPECT_NEAR(plain, 50.0, 0.2);
    EXPECT_TRUE(working.Exists("temp/RawShape.csv"));
    EXPECT_TRUE(working.Exists("temp/SmoothedShape.csv"));
    EXPECT_EQ(working.ReadFile("temp/RawShelfShapeAtEnd.csv"), "X,Y,corner,\n\n");

    job.cycle.SetTraceSizeAdjustments(1.0, 0.0);
    EXPECT_NEAR(width(Prepared()->Final()) - plain, 1.0, 0.02);
    {
        StandInPlanner planner(job, &selection);
        planner.SetUseTraceSizeAdj(false);
        planner.PrepareForCalculations();
        EXPECT_NEAR(width(planner.Final()), plain, 1e-6);
    }
    job.cycle.SetTraceSizeAdjustments(0.0, 0.0);

    job.material->boxOffset.SetValue(0.5);
    job.lens.Material.ClearItems();
    job.lens.Material.AddItem(std::make_unique<NUtils::NListItem>("CR-39", "", 1, true, job.material));
    job.lens.Material.GoToID(1);
    auto planner = Prepared();
    EXPECT_NEAR(width(planner->Final()) - plain, 0.5, 0.02);
    // The lens copy keeps the smoothed outline (not mirrored).
    EXPECT_EQ(planner->GetCurrentLens()->EdgeShape.GetNumPoints(), planner->Final().GetNumPoints());
    EXPECT_EQ(job.lens.EdgeShape.GetNumPoints(), 36);
}

namespace {

// Everything of an outline the preparation sets, bit for bit: per point X,
// Y, Z and the corner mark. Empty for no outline.
std::vector<std::uint64_t> Bits(const NJob::NShape* shape)
{
    std::vector<std::uint64_t> bits;
    if (shape == nullptr)
        return bits;
    for (int i = 0; i < shape->GetNumPoints(); ++i) {
        const NJob::NShapePoint& p = shape->GetOrigPoint(i);
        for (double v : {p.X.GetRawValue(), p.Y.GetRawValue(), p.Z.GetRawValue()})
            bits.push_back(std::bit_cast<std::uint64_t>(v));
        bits.push_back(p.IsACorner() ? 1u : 0u);
    }
    return bits;
}

} // namespace

// The final outline worked out ahead, from the start of the planner while
// its thread starts, is the one the preparation works out itself: the same
// outline, working copies, lens outline and files, also when the outline,
// the size adjustment or the smoothing passes change between the start and
// the preparation. What was worked out ahead is taken as far as it still
// holds, and no further.
TEST_F(PlannerTest, TheFinalOutlineWorkedOutAheadIsTheOneThePreparationWorksOut)
{
    // A small rounded rectangle: smoothed (by the planner's thread alone, it
    // has too few points for a team), then respaced to more points.
    job.lens.EdgeShape.ClearPoints();
    for (int i = 0; i < 90; ++i) {
        const double t = 2 * kPi * i / 90, c = std::cos(t), s = std::sin(t);
        job.lens.EdgeShape.AddPoint(10.0 * std::copysign(std::sqrt(std::fabs(c)), c),
                                    7.0 * std::copysign(std::sqrt(std::fabs(s)), s), 0.0);
    }
    job.cycle.SetTraceSizeAdjustments(0.3, 0.0);
    struct Prepared {
        std::vector<std::vector<std::uint64_t>> outlines;
        std::string raw, smoothed;
        bool operator==(const Prepared&) const = default;
    };
    auto outcome = [&](StandInPlanner& planner) {
        const NJob::NToolPathShape& final = planner.FinalShape();
        return Prepared{{Bits(&final), Bits(final.GetWorkShape()), Bits(final.GetResultShape()),
                         Bits(final.GetOriginalShape()), Bits(&planner.GetCurrentLens()->EdgeShape)},
                        working.ReadFile("temp/RawShape.csv"),
                        working.ReadFile("temp/SmoothedShape.csv")};
    };
    auto prepare = [&](StandInPlanner& planner) {
        planner.DefineFinalShape();
        return outcome(planner);
    };
    using Taken = StandInPlanner::FinalShapeTaken;
    struct Change {
        const char* name;
        std::function<void(StandInPlanner&)> apply;
        Taken taken; // the spline, the smoothing, the respacing
    };
    const Change changes[] = {
        {"none", [](StandInPlanner&) {}, {true, true, true}},
        {"outline",
         [](StandInPlanner& p) {
             NJob::NShapePoint& point = p.GetCurrentLens()->EdgeShape.GetOrigPoint(7);
             point.X.SetValue(point.X.GetValue() + 0.002);
         },
         {false, false, false}},
        {"size adjustment", [&](StandInPlanner&) { job.cycle.SetTraceSizeAdjustments(0.5, 0.0); },
         {true, true, false}},
        {"smoothing passes", [&](StandInPlanner&) { job.options.Rimless.SmoothingPasses.SetValue(4); },
         {true, false, false}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        job.cycle.SetTraceSizeAdjustments(0.3, 0.0);
        job.options.Rimless.SmoothingPasses.SetValue(1);
        StandInPlanner ahead(job, &selection);
        ahead.StartFinalShapeWork();
        change.apply(ahead);
        const Prepared worked = prepare(ahead);
        EXPECT_TRUE(ahead.Taken() == change.taken);

        StandInPlanner itself(job, &selection);
        change.apply(itself);
        const Prepared expected = prepare(itself);
        EXPECT_TRUE(itself.Taken() == Taken{});
        // Respaced to 1200 points.
        EXPECT_EQ(expected.outlines[0].size(), 4u * 1200u);
        EXPECT_TRUE(worked == expected);
    }

    // As the cycle starts it: on the planner's own thread.
    job.cycle.SetTraceSizeAdjustments(0.3, 0.0);
    job.options.Rimless.SmoothingPasses.SetValue(1);
    StandInPlanner reference(job, &selection);
    const Prepared expected = prepare(reference);
    StandInPlanner started(job, &selection);
    started.Start();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return started.ArePhasesPrepared() || !started.IsRunning(); }, 60000));
    ASSERT_TRUE(started.ArePhasesPrepared());
    EXPECT_TRUE(outcome(started) == expected);
    EXPECT_TRUE(started.Taken() == (Taken{true, true, true}));
}

TEST_F(PlannerTest, VerificationTurnsDecidableProblemsIntoQuestions)
{
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    Choose(NJob::NLensToolSelection::GROOVING, groover);
    AddShelf([](double) { return 24.0; });
    auto planner = Prepared();
    planner->mFailures.emplace(Check::FRONT_SB, ProfileError("NLensProfile", "ERR_THICK_FRONT_SB"));
    planner->mFailures.emplace(Check::GROOVE, ProfileError("NLensProfile", "ERR_THIN_GROOVE_EDGE"));
    planner->mFailures.emplace(Check::SHELF, ProfileError("NLensProfile", "ERR_SECOND_SHELF_NEEDED"));

    std::vector<NLensProfileQuestions> questions;
    planner->VerifyLensProfile(questions);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].mParam, nullptr);
    EXPECT_EQ(questions[1].mParam, nullptr);
    NCyclePhase* groove = planner->GetPhaseByType(Type::PHASE_GROOVING);
    ASSERT_NE(groove, nullptr);
    ASSERT_TRUE(questions[0].mAction && questions[1].mAction);
    questions[0].mAction();
    EXPECT_TRUE(groove->NeedToExecute());
    questions[1].mAction();
    EXPECT_FALSE(groove->NeedToExecute());

    // Second shelf: the second shelving phase runs, the third does not;
    // third shelf: both.
    std::vector<NCyclePhase*> shelves;
    for (int i = 0; i < planner->GetNbrPhases(); ++i)
        if (planner->Phase(i)->GetPhaseType() == Type::PHASE_SHELVING)
            shelves.push_back(planner->Phase(i));
    ASSERT_EQ(shelves.size(), 3u);
    EXPECT_TRUE(shelves[1]->NeedToExecute());
    EXPECT_FALSE(shelves[2]->NeedToExecute());
    planner->mFailures.erase(Check::SHELF);
    planner->mFailures.emplace(Check::SHELF, ProfileError("NLensProfile", "ERR_THIRD_SHELF_NEEDED"));
    questions.clear();
    planner->VerifyLensProfile(questions);
    EXPECT_TRUE(shelves[2]->NeedToExecute());
    EXPECT_NO_THROW(planner->PreRoughingShelfCheck());
    // Shelving comes after finishing here: the checks leave no stock.
    for (double stock : planner->mShelfStocks)
        EXPECT_DOUBLE_EQ(stock, 0.0);

    // Any other shelf error stops the cycle.
    planner->mFailures.erase(Check::SHELF);
    planner->mFailures.emplace(Check::SHELF, ProfileError("NLensProfile", "ERR_SHELF_TOO_DEEP"));
    questions.clear();
    EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { planner->VerifyLensProfile(questions); })),
              "ERR_SHELF_TOO_DEEP");
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { planner->PreRoughingShelfCheck(); })), "ERR_SHELF_TOO_DEEP");

    // Without probed curves the lens copy's curves stay.
    planner->UpdateGeneratorDataFromProbeData();
    EXPECT_DOUBLE_EQ(planner->GetCurrentLens()->FrontCurve.BaseCurve.GetValue(), 5.3);

    // The actions of a planner that is gone do nothing.
    planner.reset();
    questions[1].mAction();
}

TEST_F(PlannerTest, BaseBevelSearchFindsTheNearestFittingCurveAndChecksTheOperatorsOwn)
{
    struct Case {
        std::vector<double> fitting;
        double closest;
    };
    // Equal distance: the steeper curve wins; otherwise the nearer one.
    const std::vector<Case> cases = {{{6.5, 5.5}, 6.5}, {{6.75, 5.5}, 5.5}, {{3.0, 13.75}, 3.0}};
    for (const Case& c : cases) {
        auto planner = Prepared();
        planner->mBevelRule = true;
        planner->mFittingCurves = c.fitting;
        NUtils::NDoubleParam& curve = planner->GetCurrentLens()->BevelPosition.Curve;
        curve.SetValue(6.0);
        std::vector<NLensProfileQuestions> questions;
        planner->VerifyLensProfile(questions);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_DOUBLE_EQ(curve.GetValue(), c.closest);
        EXPECT_EQ(questions[0].mParam, &curve);
        EXPECT_NE(questions[0].mQuestion.GetValue().find("6.0"), std::string::npos) << questions[0].mQuestion.GetValue();

        // The operator's curve is applied and checked: one that does not fit
        // leaves the fitting curve and stops the cycle.
        ASSERT_TRUE(questions[0].mDoubleAction);
        EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { questions[0].mDoubleAction(7.1); })),
                  "ERR_INVALID_BASE_BEVEL");
        EXPECT_DOUBLE_EQ(curve.GetValue(), c.closest);
        EXPECT_ANY_THROW(questions[0].mDoubleAction(std::nan("")));
        EXPECT_DOUBLE_EQ(curve.GetValue(), c.closest);
        questions[0].mDoubleAction(c.fitting.back());
        EXPECT_DOUBLE_EQ(curve.GetValue(), c.fitting.back());
    }

    // No curve fits: the bevel error leaves, the questions so far stay.
    auto planner = Prepared();
    planner->mBevelRule = true;
    planner->mFailures.emplace(Check::GROOVE, ProfileError("NLensProfile", "ERR_THIN_GROOVE_EDGE"));
    std::vector<NLensProfileQuestions> questions;
    EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { planner->VerifyLensProfile(questions); })),
              "ERR_INVALID_BASE_BEVEL");
    EXPECT_EQ(questions.size(), 1u);
    // Other bevel errors are not searched for.
    planner->mBevelRule = false;
    planner->mFailures.emplace(Check::BEVEL, ProfileError("NLensProfile", "ERR_BEVEL_Z_LIMIT"));
    questions.clear();
    EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { planner->VerifyLensProfile(questions); })),
              "ERR_BEVEL_Z_LIMIT");
}


TEST_F(PlannerTest, AnOutlineTheSmoothingRefusesIsCutAtTheAskedSize)
{
    // Too few points to smooth: the plain spline is cut instead, and the
    // trace size adjustment still applies to it.
    job.lens.EdgeShape.ClearPoints();
    for (int i = 0; i < 4; ++i)
        job.lens.EdgeShape.AddPoint(0.2, NAngle(90.0 * i, NAngle::DEGREES), 0);
    auto width = [](const NJob::NShape& shape) {
        NJob::NShape copy(shape);
        return copy.GetA();
    };
    testing::internal::CaptureStderr();
    const double plain = width(Prepared()->Final());
    job.cycle.SetTraceSizeAdjustments(1.0, 0.0);
    const double adjusted = width(Prepared()->Final());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("ERR_TOOLPATH_SHAPE_TOO_SHORT"), std::string::npos) << errors;
    EXPECT_NEAR(adjusted - plain, 1.0, 0.02) << plain;
}

TEST_F(PlannerTest, SafetyBevelReferenceCarriesTheFinishingToolOnARimlessLens)
{
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
    job.lens.Polish.SetValue(false);
    job.lens.BackSBWidth.SetValue(0.4);
    Choose(NJob::NLensToolSelection::BACK_SB, backSB);
    auto planner = Prepared();
    ASSERT_NE(planner->GetPhaseByType(Type::PHASE_BACK_SAFETY_BEVELING), nullptr);
    EXPECT_EQ(planner->Profile().mRimless.GetTool(), &finisher);
    EXPECT_EQ(planner->Profile().mBevel.GetTool(), nullptr);
    auto* reference = dynamic_cast<NEdgeProfile::NLensProfileBevel*>(planner->Profile().mBackSB.GetReferenceProfile());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetTool(), &finisher);
}

// Every tool a safety bevel needs is checked for its kind while the phases
// are prepared, so a job that cannot be cut is refused before the lens is
// roughed: a bevel wheel chosen for a safety bevel, and a bevelled lens whose
// frame bevel is cut by a plain wheel (no bevel to place the safety bevel from).
TEST_F(PlannerTest, SafetyBevelToolsAreCheckedForTheirKindBeforeAnythingMoves)
{
    struct Case {
        const char* name;
        std::function<void(PlannerTest&)> setUp;
        const char* key;
        std::vector<std::string> inText;
        // The front builder on its own: the whole preparation builds the
        // back safety bevel first, which meets a missing reference first.
        bool frontBuilder = false;
    };
    const auto frontSegment = [](PlannerTest& t) {
        NJob::NEdgeStyleSegment segment("Segment", nullptr);
        segment.Type.GoToID(NJob::FRAME_FRONT_SAFETY_BEVEL);
        segment.UpdateAngles(NAngle(30.0, NAngle::DEGREES), NAngle(90.0, NAngle::DEGREES));
        t.job.eye.EdgeStyle.AddSegment(segment);
        t.job.eye.EdgeStyle.UpdateNumSegments();
    };
    const std::vector<Case> cases = {
        {"back bevel wheel", [](PlannerTest& t) { t.Choose(NJob::NLensToolSelection::BACK_SB, t.spareBevel); },
         "ERR_TOOL_NOT_ANGLED_FOR_PHASE", {"Back Safety Beveling", "SpareBevel"}},
        // The front wheel's cone faces the front surface: it cannot cut the back.
        {"back on the front wheel", [](PlannerTest& t) { t.Choose(NJob::NLensToolSelection::BACK_SB, t.frontSB); },
         "ERR_TOOL_NOT_ANGLED_FOR_PHASE", {"Back Safety Beveling", "FrontSB"}},
        {"front bevel wheel",
         [&](PlannerTest& t) {
             frontSegment(t);
             t.Choose(NJob::NLensToolSelection::BACK_SB, t.backSB);
             t.Choose(NJob::NLensToolSelection::FRONT_SB, t.finisher);
         },
         "ERR_TOOL_NOT_ANGLED_FOR_PHASE", {"Front Safety Beveling", "Finisher"}},
        {"back reference plain",
         [](PlannerTest& t) {
             t.Choose(NJob::NLensToolSelection::FINISHING, t.rougher);
             t.Choose(NJob::NLensToolSelection::BACK_SB, t.backSB);
         },
         "ERR_NO_REF_FOR_BACK_SB_TOOL", {"reference tool for back sb"}},
        {"front reference plain",
         [&](PlannerTest& t) {
             frontSegment(t);
             t.Choose(NJob::NLensToolSelection::FINISHING, t.rougher);
             t.Choose(NJob::NLensToolSelection::FRONT_SB, t.frontSB);
         },
         "ERR_NO_REF_FOR_FRONT_SB_TOOL", {"reference tool for front sb"}, true},
    };
    for (const Case& c : cases) {
        selection.ResetLists();
        Choose(NJob::NLensToolSelection::ROUGHING, rougher);
        Choose(NJob::NLensToolSelection::FINISHING, finisher);
        job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
        job.eye.EdgeStyle.ClearSegments();
        job.eye.EdgeStyle.UpdateNumSegments();
        job.lens.BackSBWidth.SetValue(0.4);
        c.setUp(*this);
        StandInPlanner planner(job, &selection);
        const NUtils::NWException error = ArvexTest::ErrorOf([&] {
            if (c.frontBuilder) {
                NCyclePhase* link = nullptr;
                planner.PrepareFinishingPhase(&link);
                planner.PrepareFrontSafetyBevelingPhase(&link);
            } else {
                planner.PrepareForCalculations();
            }
        });
        EXPECT_EQ(ArvexTest::KeyOf(error), c.key) << c.name;
        const std::string text = error.ToString();
        for (const std::string& part : c.inText)
            EXPECT_NE(text.find(part), std::string::npos) << c.name << ": " << text;
        // Nothing that moves the lens was calculated.
        EXPECT_FALSE(planner.ArePhasesPrepared()) << c.name;
    }

    // The same job with angled wheels and a bevel finishing wheel is planned.
    selection.ResetLists();
    Choose(NJob::NLensToolSelection::ROUGHING, rougher);
    Choose(NJob::NLensToolSelection::FINISHING, finisher);
    Choose(NJob::NLensToolSelection::BACK_SB, backSB);
    Choose(NJob::NLensToolSelection::FRONT_SB, frontSB);
    job.eye.EdgeStyle.ClearSegments();
    frontSegment(*this);
    job.lens.BackSBWidth.SetValue(0.4);
    auto planner = Prepared();
    const std::vector<int> types = planner->Types();
    EXPECT_NE(std::find(types.begin(), types.end(), int{Type::PHASE_BACK_SAFETY_BEVELING}), types.end());
    // The front one from the frame's segment.
    EXPECT_NE(std::find(types.begin(), types.end(), int{Type::PHASE_FRONT_SAFETY_BEVELING}), types.end())
        << testing::PrintToString(types);
    EXPECT_EQ(planner->Profile().mBackSB.GetTool(), &backSB);
    EXPECT_EQ(planner->Profile().mFrontSB.GetTool(), &frontSB);
}

// A frame-library or trace-only job carries no lens material: it is refused
// naming what is missing (or the material the job gave that the machine does
// not know), never with a missing tool.
TEST_F(PlannerTest, ALensWithoutAKnownMaterialIsRefusedNamingTheMaterial)
{
    struct Case {
        int lmatId;
        int lmatType;
        const char* key;
        const char* inText;
    };
    const std::vector<Case> cases = {
        {-1, -1, "ERR_NO_LENS_MATERIAL", "no lens material"},
        {57, -1, "ERR_UNKNOWN_LENS_MATERIAL", "LMATID 57"},
        {-1, 12, "ERR_UNKNOWN_LENS_MATERIAL", "LMATTYPE 12"},
        // Neither code known: both named.
        {57, 12, "ERR_UNKNOWN_LENS_MATERIAL", "(LMATID 57, LMATTYPE 12)"},
    };
    // The material list as the library fills it: "?" first, for no material.
    job.lens.Material.AddItem(std::make_unique<NUtils::NListItem>("?", "", -1, false));
    for (const Case& c : cases) {
        job.lens.Material.GoToID(-1, NUtils::NListParam::CURRENT_MOVED);
        job.lens.LMATID.SetValue(c.lmatId);
        job.lens.LMATTYPE.SetValue(c.lmatType);
        StandInPlanner planner(job, &selection);
        const NUtils::NWException error = ArvexTest::ErrorOf([&] { planner.PrepareForCalculations(); });
        EXPECT_EQ(ArvexTest::KeyOf(error), c.key) << c.inText;
        EXPECT_NE(error.ToString().find(c.inText), std::string::npos) << error.ToString();
        EXPECT_EQ(planner.GetNbrPhases(), 0) << c.inText;
    }
    // The same lens with its material is planned.
    job.lens.Material.GoToID(1);
    EXPECT_GT(Prepared()->GetNbrPhases(), 0);
}

// A lens that asks for polish the wheels cannot give (no polishing wheel, or
// none paired with the bevel wheel that finishes it) is planned without the
// polish, and the planner says so for the operator to be asked.
TEST_F(PlannerTest, PolishTheWheelsCannotGiveIsReportedAsLeftOut)
{
    struct Case {
        const char* name;
        bool polish;
        NTool* dry;
        bool leftOut;
    };
    const std::vector<Case> cases = {
        {"no polishing wheel", true, nullptr, true},
        {"a polishing wheel not paired with the finishing wheel", true, &spareBevel, true},
        {"the paired polishing wheel", true, &dry, false},
        {"no polish asked", false, nullptr, false},
    };
    for (const Case& c : cases) {
        selection.ResetLists();
        Choose(NJob::NLensToolSelection::ROUGHING, rougher);
        Choose(NJob::NLensToolSelection::FINISHING, finisher);
        if (c.dry != nullptr)
            Choose(NJob::NLensToolSelection::DRY_POLISHING, *c.dry);
        job.lens.Polish.SetValue(c.polish);
        auto planner = Prepared();
        EXPECT_EQ(planner->IsPolishLeftOut(), c.leftOut) << c.name;
        const std::vector<int> types = planner->Types();
        EXPECT_EQ(std::count(types.begin(), types.end(), int{Type::PHASE_DRY_POLISHING}), c.leftOut || !c.polish ? 0 : 1)
            << c.name;
    }
}

// Where the final outline has a notch narrower than the finishing wheel,
// the planner measures how far the finished edge will stand outside it; on
// an outline the wheel follows all round it finds nothing to tell.
TEST_F(PlannerTest, MeasuresHowFarTheFinishingWheelLeavesTheEdgeOutsideTheOutline)
{
    struct Case {
        const char* name;
        double notchBottom; // mm; 0: no notch
        double least;       // mm the edge stands out, at least and at most
        double most;
    };
    const std::vector<Case> cases = {
        {"round", 0.0, 0.0, NFinishedShapeCheck::kSizingTolerance},
        // Ordered at 13 mm, 7 degrees wide: the 10 mm wheel stays at the rim.
        {"notched", 13.0, 10.0, 11.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.lens.EdgeShape.ClearPoints();
        for (int i = 0; i < 400; ++i) {
            const double degrees = i * 0.9;
            const bool notch = c.notchBottom > 0.0 && (degrees < 3.5 || degrees > 356.5);
            job.lens.EdgeShape.AddPoint(notch ? c.notchBottom : 24.0, NAngle(degrees, NAngle::DEGREES), 0.0);
        }
        auto planner = Prepared();
        EXPECT_GE(planner->GetFinishedShapeDeparture(), c.least);
        EXPECT_LE(planner->GetFinishedShapeDeparture(), c.most);
    }
}

TEST_F(PlannerTest, TheMachinesOwnProbeAndDrillingPhasesAreBuiltByDefault)
{
    Choose(NJob::NLensToolSelection::DRILLING, driller);
    job.eye.Drill.AddFeature(NJob::NDrillFeature("Feature", nullptr));
    job.eye.Drill.UpdateNumFeatures();
    StandInPlanner planner(job, &selection, false);
    StartedRun started(planner);
    ASSERT_TRUE(started.ended);
    ASSERT_FALSE(planner.HasError());
    ASSERT_TRUE(planner.ArePhasesPrepared());
    EXPECT_EQ(planner.Types(), (std::vector<int>{Type::PHASE_BLANK, Type::PHASE_INITIAL_PROBING, Type::PHASE_ROUGHING,
                                                 Type::PHASE_PROBING, Type::PHASE_PROBING, Type::PHASE_PAUSING,
                                                 Type::PHASE_FINISHING, Type::PHASE_DRILLING}));
    EXPECT_NE(dynamic_cast<NInitialProbePhase*>(planner.Phase(1)), nullptr);
    EXPECT_TRUE(planner.Phase(1)->NeedDecentration());
    EXPECT_NE(dynamic_cast<NProbePhase*>(planner.Phase(3)), nullptr);
    EXPECT_NE(dynamic_cast<NDrillingPhase*>(planner.Phase(7)), nullptr);

    // A shelf crossing the edge is cut by the segmented shelving phases.
    AddShelf([](double a) { return a <= 60 || a >= 300 ? 24.0 : 27.0; });
    StandInPlanner shelved(job, &selection, false);
    StartedRun run(shelved);
    ASSERT_TRUE(run.ended);
    ASSERT_FALSE(shelved.HasError());
    int segmented = 0;
    for (int i = 0; i < shelved.GetNbrPhases(); ++i)
        if (dynamic_cast<NSegmentedShelvingPhase*>(shelved.Phase(i)) != nullptr)
            ++segmented;
    EXPECT_EQ(segmented, 3);
}

} // namespace
