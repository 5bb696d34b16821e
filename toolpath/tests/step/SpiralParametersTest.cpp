// The phase parameter block: phase-type folding, beveled lens, revolution
// rules, start and end speeds, AR and thick reductions, chuck pressures.

#include "toolpath/tests/PathFixture.h"

#include "tooling/NDrillToolMaterialSettings.h"

using namespace pathfixture;

namespace {

// Checks the block of phase parameters that job.Params builds from a phase type and the settings,
// options, material and lens held by the shared Job. The tests write their inputs into the Job
// first, then build a block, then read it back through its getters. That order matters, because a
// block picks up settings such as the spiral type when it is built. The AdjustXxx calls then
// change the block itself, scaling feeds and speeds by percentages of the material.
class SpiralParametersTest : public testing::Test {
protected:
    // Built anew for each test, so changes do not leak between tests. Within one test they stay,
    // so the table loops set every field they vary again for each row.
    Job job;
};

// The raw phase type and the edge style go in; the other three fields are expected results. A
// revolutions value of -1 means that no count is fixed, and 3.2 is takeOff over feed, 0.16 / 0.05.
struct TypeCase {
    int raw;
    int folded;
    int edgeStyle;
    bool beveled;
    double revolutions; // takeOff 0.16, feed 0.05, three-axis tool
};

// In this table the second type of a pair folds to the number below it, as 14 to 13, while the raw
// type stays readable. The bevel flag needs both raw type and edge style: 13 is beveled on metal
// but not on rimless, and 16 on plastic but not on groove.
TEST_F(SpiralParametersTest, FoldsBevelsAndCountsRevolutions)
{
    const TypeCase cases[] = {
        TypeCase{3, 3, NJob::FRAME_PLASTIC, false, -1},
        TypeCase{13, 13, NJob::FRAME_METAL, true, 3.2},
        TypeCase{13, 13, NJob::FRAME_RIMLESS, false, 3.2},
        TypeCase{14, 13, NJob::FRAME_RIMLESS, true, 3.2},
        TypeCase{15, 15, NJob::FRAME_PLASTIC, false, -1},
        TypeCase{16, 15, NJob::FRAME_PLASTIC, true, -1},
        TypeCase{16, 15, NJob::FRAME_GROOVE, false, -1},
        TypeCase{17, 17, NJob::FRAME_METAL, true, -1},
        TypeCase{19, 19, NJob::FRAME_RIMLESS, false, 4},
        TypeCase{20, 19, NJob::FRAME_RIMLESS, true, 4},
        TypeCase{21, 21, NJob::FRAME_PLASTIC, true, 4},
        TypeCase{22, 21, NJob::FRAME_RIMLESS, true, 4},
        TypeCase{23, 23, NJob::FRAME_PLASTIC, true, -1},
        TypeCase{24, 23, NJob::FRAME_PLASTIC, false, -1},
        TypeCase{25, 25, NJob::FRAME_METAL, true, -1},
        TypeCase{26, 25, NJob::FRAME_METAL, false, -1},
        TypeCase{27, 27, NJob::FRAME_RIMLESS, false, -1},
        TypeCase{30, 30, NJob::FRAME_PLASTIC, true, -1},
        TypeCase{31, 31, NJob::FRAME_CUSTOM, false, -1},
    };
    for (const TypeCase& c : cases) {
        // The subtraction gives the row number only because c is a reference into the array; with
        // a copy the pointers would be unrelated.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        job.eye.EdgeStyle.Type.GoToID(c.edgeStyle);
        const auto params = job.Params(c.raw);
        EXPECT_EQ(params->GetRawPhaseType(), c.raw);
        EXPECT_EQ(params->GetPhaseType(), c.folded);
        EXPECT_EQ(params->GetBeveledLens(), c.beveled);
        // The quotient 0.16 / 0.05 is not exact in binary, so the comparison allows a few units in
        // the last place.
        EXPECT_DOUBLE_EQ(params->GetSpiralRevolutions(), c.revolutions);
    }
}

// A fourth axis takes the fixed count away from finishing, while dry polishing keeps its 4
// revolutions on the same tool.
TEST_F(SpiralParametersTest, FinishingOnAFourAxisToolLeavesTheRevolutionsToTheSpiral)
{
    job.SetFourAxes(true);
    EXPECT_EQ(job.Params(NSpiralParameters::FINISHING)->GetSpiralRevolutions(), -1);
    EXPECT_EQ(job.Params(NSpiralParameters::DRY_POLISHING)->GetSpiralRevolutions(), 4);
    // Without settings nothing is copied and no count is fixed.
    const auto bare = job.Params(NSpiralParameters::DRY_POLISHING, nullptr, false);
    EXPECT_EQ(bare->GetSpiralRevolutions(), -1);
    EXPECT_EQ(bare->GetFeed(), 0);
}

// The settings receive angles in radians and the getters return plain degrees, so those checks
// need a tolerance while copied numbers compare exactly. Most inputs differ from each other, so a
// getter wired to the wrong setting shows up.
TEST_F(SpiralParametersTest, CopiesTheSettingsWithAnglesInDegrees)
{
    job.settings.mSpiralIn.distance.SetValue(2);
    job.settings.mSpiralIn.speed.SetValue(3);
    job.settings.mSpiralIn.angle.SetAngle(NAngle(Deg(15), NAngle::RADIANS));
    job.settings.mSpiralIn.contactAngle.SetAngle(NAngle(Deg(5), NAngle::RADIANS));
    job.settings.mSpiralOut.distance.SetValue(4);
    job.settings.mSpiralOut.speed.SetValue(7);
    job.settings.mSpiralOut.angle.SetAngle(NAngle(Deg(45), NAngle::RADIANS));
    job.settings.mTwoPhase.skimCutTakeOffX.SetValue(0.3);
    job.settings.mTwoPhase.skimCutTakeOffZ.SetValue(0.2);
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    // This value, the next three and the end Z distance are not set in this test; they come from
    // the fixture's defaults.
    EXPECT_EQ(params->GetMotorRPM(), 12);
    EXPECT_EQ(params->GetRoughDifferential(), 0.16);
    EXPECT_EQ(params->GetFeed(), 0.05);
    EXPECT_EQ(params->GetFeedRate(), 6);
    EXPECT_EQ(params->GetStartDistance(), 2);
    EXPECT_EQ(params->GetStartSpeed(), 3);
    EXPECT_NEAR(params->GetStartAngle(), 15, 1e-9);
    EXPECT_NEAR(params->GetEntryAngle(), 5, 1e-9);
    EXPECT_EQ(params->GetEndDistance(), 4);
    EXPECT_EQ(params->GetEndSpeed(), 7);
    EXPECT_NEAR(params->GetEndAngle(), 45, 1e-9);
    // The skim cut take-off in X is read back as the final shape buffer, and the one in Z as the Z
    // buffer.
    EXPECT_EQ(params->GetFinalShapeBuffer(), 0.3);
    EXPECT_EQ(params->GetFinalShapeZBuffer(), 0.2);
    EXPECT_EQ(params->GetSpiralType(), NSpiralParameters::SPIRAL_STANDARD);
    EXPECT_EQ(params->GetMaterialName(), "CR-39");
    EXPECT_TRUE(params->IsSimulation());
    EXPECT_TRUE(params->GetSpiralClockwise());
    EXPECT_EQ(params->GetEndZDistance(), 0.5);
    params->SetEndAngle(NAngle(30, NAngle::DEGREES));
    EXPECT_NEAR(params->GetEndAngle(), 30, 1e-12);
}

// With no spiral-in or spiral-out speed set, a standard spiral starts and ends at the feed rate of
// 6. A two-phase spiral takes the first cut speed, 4, for its start and the skim cut speed, 2, for
// its end.
TEST_F(SpiralParametersTest, StartAndEndSpeedsDefaultByTheSpiralType)
{
    // Both speeds are set before the standard block is built, which shows that the standard type
    // ignores them.
    job.settings.mTwoPhase.firstCutSpeed.SetValue(4);
    job.settings.mTwoPhase.skimCutSpeed.SetValue(2);
    const auto standard = job.Params(NSpiralParameters::FINISHING);
    EXPECT_EQ(standard->GetStartSpeed(), 6);
    EXPECT_EQ(standard->GetEndSpeed(), 6);
    job.settings.mSpiral.method.GoToID(NSpiralParameters::SPIRAL_TWO_PHASE);
    const auto twoPhase = job.Params(NSpiralParameters::FINISHING);
    EXPECT_EQ(twoPhase->GetSpiralType(), 4);
    EXPECT_EQ(twoPhase->GetSpiralRevolutions(), -1);
    EXPECT_EQ(twoPhase->GetStartSpeed(), 4);
    EXPECT_EQ(twoPhase->GetEndSpeed(), 2);
}

TEST_F(SpiralParametersTest, ARisesTheRimlessPointPeriodToTenMilliseconds)
{
    for (const auto& [stored, expected] : {std::pair{8, 10}, {9, 10}, {10, 10}, {20, 20}}) {
        job.options.Rimless.TimeBtwPoints.SetValue(stored);
        // The returned block is dropped on purpose: building it writes the raised period back into
        // the options. So 8 becomes 10 and 20 stays, and the loop must store its value afresh each
        // time.
        job.Params(NSpiralParameters::ROUGHING);
        EXPECT_EQ(job.options.Rimless.TimeBtwPoints.GetValue(), expected) << stored;
    }
}

struct Reduction {
    bool ar, thickFlag;
    double factor; // Regular 50, AR 80, Thick 60 (feed) and 90, 70, 40 (speed)
    double speedFactor;
};

// When both flags are set the thick block wins over AR, and the two percentages are not combined.
TEST_F(SpiralParametersTest, PicksTheBlockByCoatingAndThickness)
{
    const Reduction cases[] = {
        Reduction{false, false, 0.5, 0.9},
        Reduction{true, false, 0.8, 0.7},
        Reduction{false, true, 0.6, 0.4},
        Reduction{true, true, 0.6, 0.4},
    };
    for (const Reduction& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // The three blocks hold different percentages, so the resulting factor tells which one was
        // used.
        job.material->regular.RoughFeedPct.SetValue(50);
        job.material->ar.RoughFeedPct.SetValue(80);
        job.material->thick.RoughFeedPct.SetValue(60);
        job.material->regular.RoughSpeedPct.SetValue(90);
        job.material->ar.RoughSpeedPct.SetValue(70);
        job.material->thick.RoughSpeedPct.SetValue(40);
        job.material->roughTriggerThick.SetValue(30); // the lens is never thick by measure
        job.lens.AR.SetValue(c.ar);
        job.lens.Thick.SetValue(c.thickFlag);
        job.settings.mTwoPhase.firstCutFeed.SetValue(0.1);
        job.settings.mTwoPhase.skimCutFeed.SetValue(0.02);
        job.settings.mTwoPhase.firstCutSpeed.SetValue(4);
        const auto params = job.Params(NSpiralParameters::ROUGHING);
        params->AdjustRoughingParamsForARThick();
        // One feed percentage scales all three feeds. For the AR row, 80 percent turns 0.05 into
        // 0.04, 0.1 into 0.08 and 0.02 into 0.016.
        EXPECT_NEAR(params->GetFeed(), 0.05 * c.factor, 1e-12);
        EXPECT_NEAR(params->GetPhaseOneFeed(), 0.1 * c.factor, 1e-12);
        EXPECT_NEAR(params->GetPhaseTwoFeed(), 0.02 * c.factor, 1e-12);
        EXPECT_NEAR(params->GetFeedRate(), 6 * c.speedFactor, 1e-12);
        // No start or end speed is set here, so both begin at the feed rate and shrink with it: 6
        // becomes 4.2 at 70 percent.
        EXPECT_NEAR(params->GetStartSpeed(), 6 * c.speedFactor, 1e-12);
        EXPECT_NEAR(params->GetEndSpeed(), 6 * c.speedFactor, 1e-12);
        EXPECT_NEAR(params->GetPhaseOneSpeed(), 4 * c.speedFactor, 1e-12);
    }
}

// A lens exactly as thick as the trigger still uses the regular block. The speed percentages are
// all 100, so only the feed shows the choice.
TEST_F(SpiralParametersTest, ThicknessByMeasureMustExceedTheTrigger)
{
    job.material->regular.RoughFeedPct.SetValue(100);
    job.material->thick.RoughFeedPct.SetValue(50);
    job.material->regular.RoughSpeedPct.SetValue(100);
    job.material->thick.RoughSpeedPct.SetValue(100);
    const double thickness = job.profile->GetMaxThickness(35);
    // A thickness of zero would make the later trigger, 0.01 below it, negative, so the test stops
    // here.
    ASSERT_GT(thickness, 0);
    job.material->roughTriggerThick.SetValue(thickness);
    auto equal = job.Params(NSpiralParameters::ROUGHING);
    equal->AdjustRoughingParamsForARThick();
    EXPECT_NEAR(equal->GetFeed(), 0.05, 1e-12);
    job.material->roughTriggerThick.SetValue(thickness - 0.01);
    auto above = job.Params(NSpiralParameters::ROUGHING);
    above->AdjustRoughingParamsForARThick();
    // The trigger now lies 0.01 under the thickness, so the thick block applies and 50 percent of
    // 0.05 is 0.025.
    EXPECT_NEAR(above->GetFeed(), 0.025, 1e-12);
    // The polishing rule measures along the edge only, against its own trigger.
    job.material->regular.PolishFeedPct.SetValue(100);
    job.material->thick.PolishFeedPct.SetValue(20);
    job.material->regular.PolishSpeedPct.SetValue(100);
    job.material->thick.PolishSpeedPct.SetValue(100);
    job.material->polishTriggerThick.SetValue(job.profile->GetMaxThickness(-1) - 0.01);
    auto polish = job.Params(NSpiralParameters::DRY_POLISHING);
    polish->AdjustPolishingParamsForARThick();
    EXPECT_NEAR(polish->GetFeed(), 0.01, 1e-12);
    // Each call multiplies again.
    polish->AdjustPolishingParamsForARThick();
    // 0.05 at 20 percent is 0.01, and a second call makes it 0.002. A caller that wants one
    // reduction must adjust a block only once.
    EXPECT_NEAR(polish->GetFeed(), 0.002, 1e-12);
}

TEST_F(SpiralParametersTest, AnUnsetPercentageReducesNothingAndIsNamedForTheLog)
{
    // Percentages default to 0, below their range of 20 to 100.
    ASSERT_EQ(job.material->regular.RoughFeedPct.GetValue(), 0);
    // Keeps the lens on the regular block, whose percentages this test varies.
    job.material->roughTriggerThick.SetValue(30);
    // A value beyond the range reads as the default as well.
    job.material->regular.RoughSpeedPct.SetValue(250);
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    params->AdjustRoughingParamsForARThick();
    // An unset 0 counts as a factor of 1; multiplied in literally, it would stop the feed.
    EXPECT_NEAR(params->GetFeed(), 0.05, 1e-12);
    EXPECT_NEAR(params->GetFeedRate(), 6.0, 1e-12);
    EXPECT_NEAR(params->GetStartSpeed(), 6.0, 1e-12);

    // The lowest valid value is a real reduction, not an unset one.
    job.material->regular.RoughFeedPct.SetValue(20);
    const auto lowest = job.Params(NSpiralParameters::ROUGHING);
    lowest->AdjustRoughingParamsForARThick();
    EXPECT_NEAR(lowest->GetFeed(), 0.05 * 0.2, 1e-12);

    // Every unset percentage of the material is named once, block by block.
    job.material->regular.RoughSpeedPct.SetValue(50);
    job.material->regular.PolishFeedPct.SetValue(50);
    job.material->regular.PolishSpeedPct.SetValue(50);
    // With the regular block filled above, where the rough feed still holds 20, this leaves no
    // percentage unset until one is cleared on purpose.
    for (NCommonMaterialSettingsBlock* block : {&job.material->ar, &job.material->thick}) {
        block->RoughFeedPct.SetValue(70);
        block->RoughSpeedPct.SetValue(70);
        block->PolishFeedPct.SetValue(70);
        block->PolishSpeedPct.SetValue(70);
    }
    job.material->thick.PolishSpeedPct.SetValue(0);
    EXPECT_EQ(NSpiralParameters::UnsetReductions(*job.material),
              (std::vector<std::string>{"Thick PolishSpeedPct"}));
    // 100 also reduces nothing, but it lies in the range and so is not reported.
    job.material->thick.PolishSpeedPct.SetValue(100);
    EXPECT_TRUE(NSpiralParameters::UnsetReductions(*job.material).empty());
}

// Here AR wins when both flags are set, the reverse of the feed and speed reductions. Type 3 reads
// the rough pressure; 13, 17 and 30 read the finish pressure.
TEST_F(SpiralParametersTest, ChuckPressuresFollowTheLensFlagsWithARFirst)
{
    job.material->regular.RoughChuckPressure.SetValue(10);
    job.material->ar.RoughChuckPressure.SetValue(20);
    job.material->thick.RoughChuckPressure.SetValue(30);
    job.material->regular.FinishChuckPressure.SetValue(11);
    job.material->ar.FinishChuckPressure.SetValue(21);
    job.material->thick.FinishChuckPressure.SetValue(31);
    struct Case {
        bool ar, thick;
        int type;
        double pressure;
    };
    for (const Case c : {Case{false, false, 3, 10}, Case{true, true, 3, 20}, Case{false, true, 3, 30},
                         Case{true, false, 13, 21}, Case{false, false, 30, 11}, Case{false, true, 17, 31}}) {
        job.lens.AR.SetValue(c.ar);
        job.lens.Thick.SetValue(c.thick);
        EXPECT_EQ(job.Params(c.type)->GetChuckPressure(), c.pressure) << c.ar << c.thick << c.type;
    }
}

TEST_F(SpiralParametersTest, MaterialLookupFailuresLeaveTheBlockAlone)
{
    job.lens.Material.ClearItems();
    job.lens.Material.AddItem(std::make_unique<NUtils::NListItem>("Glass", "", 2, true));
    const auto unknown = job.Params(NSpiralParameters::ROUGHING);
    EXPECT_EQ(KeyOf([&] { unknown->AdjustRoughingParamsForARThick(); }), "MATERIAL_NOT_FOUND");
    // The lookup fails before any value is multiplied, so the feed keeps its full 0.05.
    EXPECT_EQ(unknown->GetFeed(), 0.05);
    NCylinderTool orphan("Orphan");
    const auto noLibrary = job.Params(NSpiralParameters::ROUGHING, &orphan);
    EXPECT_EQ(KeyOf([&] { noLibrary->GetChuckPressure(); }), "Material library pointer not set.");
}

TEST_F(SpiralParametersTest, ExtraSettingBlocks)
{
    NMaterialSegmentedShelfSettings shelf;
    shelf.cwFeed.SetValue(0.2);
    shelf.ccwFeed.SetValue(-0.3);
    shelf.cwSpeed.SetValue(4);
    shelf.ccwSpeed.SetValue(5);
    shelf.pathExtension.SetValue(1.2);
    shelf.feedZOffset.SetValue(-0.5);
    NMaterialGrooveWideningSettings groove;
    groove.wideningFeed.SetValue(0.1);
    const auto params = job.Params(NSpiralParameters::SEGMENTED_SHELVING);
    params->SetSegmentedShelvingSettings(&shelf);
    params->SetGrooveSettings(&groove);
    EXPECT_EQ(params->GetForwardFeed(), 0.2);
    EXPECT_EQ(params->GetBackwardFeed(), -0.3);
    EXPECT_EQ(params->GetForwardSpeed(), 4);
    EXPECT_EQ(params->GetBackwardSpeed(), 5);
    EXPECT_EQ(params->GetShelfEndExtension(), 1.2);
    EXPECT_EQ(params->GetZFeed(), -0.5);
    EXPECT_EQ(params->GetGrooveWideningFeed(), 0.1);
    NMaterialAdvancedRoughSettings rough;
    rough.cwFeed.SetValue(0.7);
    // The shelving and rough settings share the forward feed, so the later call wins and 0.2
    // becomes 0.7.
    params->SetAdvancedRoughSettings(&rough);
    EXPECT_EQ(params->GetForwardFeed(), 0.7);
    EXPECT_EQ(params->GetShelfEndExtension(), 1.2); // not touched by the rough block
}
} // namespace
