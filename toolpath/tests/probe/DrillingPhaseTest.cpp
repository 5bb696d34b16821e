// The drilling phase: the path finder chosen by the feature's type and its
// size against the drill, the exported step files in the folder of the
// feature's number, equal features sharing a number, a phase without a
// drilling tool, a feature of no known type, and a stop before the run.

#include "ProbeFixture.h"

#include "job/drill/NDrillFeature.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "toolpath/phase/drill/NDrillingPhase.h"

using namespace pathfixture;
using namespace probefixture;

namespace {

// Gives each test a working folder, a job and drill settings of its own, with helpers that add
// features and build a phase. The phase gets pointers into these members, so it has to be gone
// before the fixture is.
class DrillingPhaseTest : public testing::Test {
protected:
    DrillingPhaseTest()
    {
        job.lens.Thickness.SetValue(3.0);
        // The four tool speeds differ, 9 for general, 10 for entry, 11 for exit and 12 for
        // drilling, so a motor speed of 9 points to the general one. In the same way the feed rate
        // of 4 differs from the entry and exit speeds, 2 and 3.
        s.mGeneral.toolRpm.SetValue(9);
        s.mEntry.safetyDistance.SetValue(1);
        s.mEntry.totalDistance.SetValue(1.5);
        s.mEntry.toolRpm.SetValue(10);
        s.mEntry.speed.SetValue(2);
        s.mExit.safetyDistance.SetValue(1);
        s.mExit.totalDistance.SetValue(1.5);
        s.mExit.toolRpm.SetValue(11);
        s.mExit.speed.SetValue(3);
        s.mDrill.toolRpm.SetValue(12);
        s.mDrill.speed.SetValue(4);
        s.mWidening.slotEntrySpeed.SetValue(2);
        s.mWidening.feed.SetValue(50);
        s.mWidening.speed.SetValue(0.001); // few milling points: a quick path
        s.mWidening.skimCutSpeed.SetValue(5);
        s.mWidening.biteDepth.SetValue(25);
        s.mWidening.pullbackSpeed.SetValue(6.25);
        // The folder name is relative to the current folder. The members, and so the working
        // folder, are built before this constructor body runs.
        std::filesystem::create_directory("temp");
    }

    // Appends a feature to the eye's drill block and returns the eye's copy.
    NJob::NDrillFeature& AddFeature(int type, double x1, double y1, double x2, double y2, double diameter)
    {
        NJob::NDrillFeature feature("Feature", nullptr);
        feature.CoordSystem.GoToID(NJob::DRILL_SYSTEM_CENTER);
        feature.Type.GoToID(type);
        feature.StartX.SetValue(x1);
        feature.StartY.SetValue(y1);
        feature.EndX.SetValue(x2);
        feature.EndY.SetValue(y2);
        feature.Diameter.SetValue(diameter);
        job.eye.Drill.AddFeature(feature);
        // The local feature ends with this method, so the one held by the drill block is looked up
        // again. The new feature is the last, at count minus one.
        return job.eye.Drill.GetFeature(job.eye.Drill.GetNumFeatures() - 1);
    }

    // Builds the phase for one feature; a null tool is allowed and stands for a phase without a
    // drilling tool. Set the tool's radius before calling this, since the tests read the blade
    // radius from the phase before Calculate.
    std::unique_ptr<NDrillingPhase> Phase(NJob::NDrillFeature& feature, NTool* tool)
    {
        auto params = std::make_unique<NSpiralParameters>(NSpiralParameters::DRILLING, &job.lens, &job.eye,
                                                          job.profile.get(), tool, &job.cycle, nullptr, true);
        // release gives up the unique_ptr's ownership, so the parameters are not freed when this
        // helper returns and the phase can go on using them.
        return std::make_unique<NDrillingPhase>(params.release(), &job.lens.EdgeShape, &feature, &s);
    }

    // Declared before the job, so it is built first and destroyed last.
    WorkingFolder here;
    Job job;
    NDrillToolMaterialSettings s;
};

TEST_F(DrillingPhaseTest, PicksThePathFinderByTypeAndSizeAndWritesItsSteps)
{
    using F = NJob::NDrillFeature;
    // The feature's diameter is compared with twice the tool radius. 3.0 against 2 x 1.5 is the
    // drill's own size and takes the plain finder; against 2 x 1.0 it takes the wide one. A hole
    // of 1.0 is wider than its 0.8 drill but not above 1.05, so it stays with the plain finder. A
    // slot of 2.0 fits the 2.0 drill, one of 2.5 is wide.
    struct Case {
        const char* name;
        int type;
        double diameter, toolRadius;
        const char* finder;
    } cases[] = {
        {"hole the drill's size", F::TYPE_HOLE, 3.0, 1.5, "FindDrillPath"},
        {"hole wider than the drill", F::TYPE_HOLE, 3.0, 1.0, "FindDrillPathWide"},
        {"small hole, not above 1.05", F::TYPE_HOLE, 1.0, 0.4, "FindDrillPath"},
        {"slot", F::TYPE_SLOT, 2.0, 1.0, "FindDrillPathSlot"},
        {"wide slot", F::TYPE_SLOT, 2.5, 1.0, "FindDrillPathSlotWide"},
        // Whatever its size against the drill.
        {"rectangle", F::TYPE_RECT, 9.0, 1.0, "FindDrillPathRectangle"},
    };
    for (const Case& c : cases) {
        // Files of the case before must go, or the checks for existing files could be met by old
        // ones.
        std::filesystem::remove_all("temp/Drilling");
        job.eye.Drill.ClearFeatures();
        // Two other holes come first, so the feature under test gets number 2, counted from 0.
        // That number names the folder checked below.
        AddFeature(F::TYPE_HOLE, 12, 0, 12, 0, 2);
        AddFeature(F::TYPE_HOLE, -12, 0, -12, 0, 2);
        NJob::NDrillFeature& feature = AddFeature(c.type, -1.5, -1, 1.5, 1, c.diameter); // the third: number 2
        job.cylinder.SetRadius(c.toolRadius);
        auto phase = Phase(feature, &job.cylinder);
        EXPECT_EQ(phase->GetFeatureIndex(), 2) << c.name;
        // Feed rate, motor speed and blade radius are set when the phase is built, so they can be
        // read before Calculate.
        EXPECT_EQ(phase->mFeedRate, 4.0);
        EXPECT_EQ(phase->GetMotorSpeed(), 9.0);
        EXPECT_EQ(phase->mBladeRadius, c.toolRadius);
        phase->Calculate();
        EXPECT_FALSE(phase->GetToolPath()->empty()) << c.name;
        EXPECT_NE(phase->mPvtProfile, nullptr) << c.name;
        ASSERT_NE(phase->mCalculationSystem, nullptr);
        // The system's name has a back slash, while the files are looked for in temp/Drilling/2.
        EXPECT_EQ(phase->mCalculationSystem->GetName(), "Drilling\\2");
        // The step files are checked only after this wait; before it the export may still be
        // writing them.
        phase->WaitForExport();
        // The number in front of each file name is the step's place: first the path finder, then
        // tilt and wrap, then the conversion to PVT.
        for (const std::string& file : {std::string("0_") + c.finder, std::string("1_FindTiltAndWrap"),
                                       std::string("2_Convert to PVT")})
            EXPECT_TRUE(here.Exists("temp/Drilling/2/" + file + ".csv")) << c.name << ": " << file;
    }
    // The log is read once after the loop and has to hold lines from all the cases. The diameters
    // 3 and 2 come from the hole drilled with radius 1.
    const std::string log = TplLog();
    for (const char* line : {"Feature Diameter: 3.000000 Drill Diameter: 2.000000", "WIDE Feature", "WIDE Drill Hole",
                             "Drill Hole", "Drill Slot", "WIDE Drill Slot", "Drill Shape", "Created tool path ("})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DrillingPhaseTest, EqualFeaturesShareTheLaterNumber)
{
    NJob::NDrillFeature& first = AddFeature(NJob::NDrillFeature::TYPE_HOLE, 10, 3, 10, 3, 2);
    // All values equal those of the first feature. The number is found by comparing values, so the
    // phase for the first feature gets the number of the last match, 1.
    AddFeature(NJob::NDrillFeature::TYPE_HOLE, 10, 3, 10, 3, 2);
    job.cylinder.SetRadius(1);
    auto phase = Phase(first, &job.cylinder);
    EXPECT_EQ(phase->GetFeatureIndex(), 1);
    phase->Calculate();
    phase->WaitForExport();
    EXPECT_TRUE(here.Exists("temp/Drilling/1/0_FindDrillPath.csv"));
    // Nothing may be written under the first feature's own number.
    EXPECT_FALSE(here.Exists("temp/Drilling/0"));
}

TEST_F(DrillingPhaseTest, NoToolNoKnownTypeOrAStopLeaveNoPath)
{
    NJob::NDrillFeature& hole = AddFeature(NJob::NDrillFeature::TYPE_HOLE, 10, 3, 10, 3, 2);
    auto toolless = Phase(hole, nullptr);
    EXPECT_FALSE(toolless->NeedToExecute());
    // Calculate may be called even though NeedToExecute said no: it logs the reason, leaves the
    // path empty and creates no folder.
    toolless->Calculate();
    EXPECT_TRUE(toolless->GetToolPath()->empty());
    EXPECT_FALSE(here.Exists("temp/Drilling"));
    EXPECT_NE(TplLog().find("Nothing to do ... no tool."), std::string::npos);

    job.cylinder.SetRadius(1);
    auto stopped = Phase(hole, &job.cylinder);
    // The stop is asked for before Calculate starts, so not even the first step may run: no path,
    // no PVT profile and no step file.
    stopped->PrepareToTerminate();
    stopped->Calculate();
    stopped->WaitForExport();
    EXPECT_TRUE(stopped->GetToolPath()->empty());
    EXPECT_EQ(stopped->mPvtProfile, nullptr);
    EXPECT_FALSE(here.Exists("temp/Drilling/0/0_FindDrillPath.csv"));

    NJob::NDrillFeature& unknown = AddFeature(NJob::NDrillFeature::TYPE_HOLE, 5, 3, 5, 3, 2);
    // With its items cleared the type reads as id 0, which matches none of the hole, slot and
    // rectangle types.
    unknown.Type.ClearItems(); // no type chosen
    ASSERT_EQ(unknown.Type.GetId(), 0);
    auto phase = Phase(unknown, &job.cylinder);
    // An unknown type is reported as an error with this key and not passed over in silence. The
    // path must still be empty afterwards.
    EXPECT_EQ(KeyOf([&] { phase->Calculate(); }), "ERR_UNKNOWN_DRILL_FEATURE");
    EXPECT_TRUE(phase->GetToolPath()->empty());
}

} // namespace
