// Shelf extension, entry, exit and lift-off: point counts, spacing, feeds,
// heights and offsets.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/shelf/NExtendShelf.h"
#include "toolpath/shelf/NShelfEntryExit.h"

using namespace pathfixture;

namespace {

// An arc of the path: n points at radius 30 from `from` degrees in steps.
std::vector<NPoint5D> EntryArc(int n, double from = 0, double step = 2, double radius = 30)
{
    std::vector<NPoint5D> points;
    for (int i = 0; i < n; ++i) {
        const NAngle a(from + step * i, NAngle::DEGREES);
        NPoint5D p(radius, a, 1.0);
        p.SetBaseRA(radius - 5, a);
        p.SetFeedRate(4);
        points.push_back(p);
    }
    return points;
}

TEST(ShelfExtension, AddsHalfMillimetreStepsAlongTheOutlinesEnds)
{
    Job job;
    // The outline runs along the x axis at y = 20 from x = 10 to x = -10; its
    // path the same 5 mm further out.
    std::vector<NPoint5D> outline, path;
    for (int i = 0; i <= 20; ++i) {
        outline.push_back(NPoint5D(10.0 - i, 20, 0));
        NPoint5D p(10.0 - i, 25, 0);
        p.SetBaseXY(10.0 - i, 20);
        p.SetShelfOffset(0.25);
        path.push_back(p);
    }
    Given outlineStep(outline), pathStep(path);
    struct Case {
        double extension;
        int added;
    };
    for (const Case c : {Case{1.0, 2}, Case{1.2, 2}, Case{0.4, 0}, Case{0, 0}, Case{-1, 0}}) {
        const auto params = job.Params(NSpiralParameters::SEGMENTED_SHELVING);
        NMaterialSegmentedShelfSettings settings;
        settings.pathExtension.SetValue(c.extension);
        params->SetSegmentedShelvingSettings(&settings);
        NExtendShelf extend(&pathStep, &outlineStep, params.get());
        RunSteps({&extend});
        const std::vector<NPoint5D> out = Points(extend);
        ASSERT_EQ(out.size(), path.size() + 2 * c.added) << c.extension;
        for (int k = 1; k <= c.added; ++k) {
            // In front: further along +x; behind: further along -x.
            const NPoint5D& front = out[c.added - k];
            const NPoint5D& back = out[out.size() - 1 - c.added + k];
            EXPECT_NEAR(front.GetX(), 10 + 0.5 * k, 1e-9);
            EXPECT_NEAR(front.GetY(), 25, 1e-9);
            EXPECT_NEAR(front.GetBaseX(), 10 + 0.5 * k, 1e-9);
            EXPECT_NEAR(front.GetShelfOffset(), 0.25 + 0.5 * k, 1e-12);
            EXPECT_TRUE(front.IsOffShape());
            EXPECT_NEAR(back.GetX(), -10 - 0.5 * k, 1e-9);
            EXPECT_NEAR(back.GetBaseY(), 20, 1e-9);
            EXPECT_TRUE(back.IsOffShape());
        }
        EXPECT_FALSE(out[c.added].IsOffShape());
        EXPECT_EQ(extend.GetNumberOfTask(), out.size());
    }
    // Without three outline points there is no direction.
    const auto params = job.Params(NSpiralParameters::SEGMENTED_SHELVING);
    NMaterialSegmentedShelfSettings settings;
    settings.pathExtension.SetValue(1);
    params->SetSegmentedShelvingSettings(&settings);
    Given twoPoints({outline[0], outline[1]});
    NExtendShelf extend(&pathStep, &twoPoints, params.get());
    EXPECT_EQ(KeyOf([&] { RunSteps({&extend}); }), "ERR_OUTLINE_TOO_SHORT");
}

TEST(ShelfExtension, AverageOfTwoDirectionsTheShortWayRound)
{
    struct Case {
        double a, b, mean;
    };
    for (const Case c : {Case{350, 10, 360}, Case{10, 30, 20}, Case{170, -170, 180}, Case{-90, 90, 180},
                         Case{10, 350, 360}, Case{300, 100, 20}}) {
        EXPECT_NEAR(NExtendShelf::AverageAngles(Deg(c.a), Deg(c.b)), Deg(c.mean), 1e-12) << c.a << " " << c.b;
    }
}

class EntryExitTest : public testing::Test {
protected:
    EntryExitTest()
    {
        job.cylinder.SetLength(0);
        job.settings.mSpiralIn.speed.SetValue(6); // 100 mm/s
        job.settings.mSpiralOut.speed.SetValue(3);
    }

    std::vector<NPoint5D> Run(const std::vector<NPoint5D>& input, bool segmented, double blade = 10)
    {
        path.Set(input);
        params = job.Params(segmented ? NSpiralParameters::SEGMENTED_SHELVING : NSpiralParameters::SHELVING);
        params->SetBladeRadius(blade);
        step = std::make_unique<NShelfEntryExit>(&path, &shape, &startPath, params.get(), nullptr, 0.0, segmented);
        RunSteps({step.get()});
        return Points(*step);
    }

    Job job;
    Given path{{}};
    Given shape{{}};
    Given startPath{EntryArc(180, 0, 2)};
    std::unique_ptr<NSpiralParameters> params;
    std::unique_ptr<NShelfEntryExit> step;
};

TEST_F(EntryExitTest, SinglePointEntryAndExit)
{
    job.settings.mSpiralIn.distance.SetValue(2);
    const std::vector<NPoint5D> out = Run(EntryArc(10), false);
    // Entry: 2 + 0 + 0.5 mm at 100 mm/s is 2.5 steps, raised to 25, 0.1 mm apart.
    // Exit: half the blade radius, 5 mm at 100 mm/s: 5 steps of 1 mm.
    ASSERT_EQ(out.size(), 25u + 10 + 5);
    for (int k = 0; k < 25; ++k) {
        EXPECT_NEAR(out[k].GetRadius(), 30 + 0.1 * (25 - k), 1e-9) << k;
        EXPECT_NEAR(out[k].GetBaseRadius(), 25 + 0.1 * (25 - k), 1e-9);
        EXPECT_NEAR(out[k].GetShelfOffset(), 0.1 * (25 - k), 1e-9);
        EXPECT_NEAR(out[k].GetAngle().GetDegrees(), 0, 1e-9);
        // The outermost keeps the path's feed; the others take the start speed.
        EXPECT_EQ(out[k].GetFeedRate(), k == 0 ? 4 : 6) << k;
    }
    EXPECT_EQ(out[25].GetFeedRate(), 6);
    EXPECT_EQ(out[26].GetFeedRate(), 4);
    for (int k = 1; k <= 5; ++k) {
        const NPoint5D& p = out[34 + k];
        EXPECT_NEAR(p.GetRadius(), 30 + k, 1e-9);
        EXPECT_NEAR(p.GetZ(), 1.0 + 0.1 * k, 1e-9);
        EXPECT_EQ(p.GetFeedRate(), 3);
        EXPECT_NEAR(p.GetAngle().GetDegrees(), 18, 1e-9);
    }
    EXPECT_EQ(step->GetNumberOfTask(), out.size());
}

TEST_F(EntryExitTest, SegmentedShelvesRiseTwiceAsFastAndAlwaysEnterStraight)
{
    job.settings.mSpiralIn.distance.SetValue(2);
    job.settings.mSpiralIn.angle.SetAngle(NAngle(10, NAngle::DEGREES));
    job.settings.mSpiralOut.distance.SetValue(3);
    job.settings.mSpiralOut.angle.SetAngle(NAngle(45, NAngle::DEGREES));
    job.settings.mTwoPhase.skimCutTakeOffZ.SetValue(0.3);
    std::vector<NPoint5D> input = EntryArc(10);
    input[4].SetOffShape(true);
    input[4].SetPhaseTwoPoint(true);
    input[5].SetPhaseTwoPoint(true);
    const std::vector<NPoint5D> out = Run(input, true);
    ASSERT_EQ(out.size(), 25u + 10 + 5);
    EXPECT_EQ(params->GetStartAngle(), 0); // the step took it back
    EXPECT_NEAR(out[25 + 4].GetZ(), 1.0 + 0.3 + 0.1, 1e-12);
    EXPECT_NEAR(out[25 + 5].GetZ(), 1.0 + 0.3, 1e-12);
    EXPECT_NEAR(out.back().GetZ(), 1.0 + 1.0, 1e-9);
}

TEST_F(EntryExitTest, AStartAngleAndDistanceMeanNoStraightEntry)
{
    job.settings.mSpiralIn.distance.SetValue(2);
    job.settings.mSpiralIn.angle.SetAngle(NAngle(10, NAngle::DEGREES));
    const std::vector<NPoint5D> out = Run(EntryArc(10), false);
    ASSERT_EQ(out.size(), 10u + 5);
    EXPECT_NEAR(out[0].GetRadius(), 30, 1e-12);
}

TEST_F(EntryExitTest, LiftOffFollowsTheStartPathOutward)
{
    job.settings.mSpiralIn.distance.SetValue(2);
    job.settings.mSpiralIn.angle.SetAngle(NAngle(10, NAngle::DEGREES));
    job.settings.mSpiralOut.distance.SetValue(4.6);
    job.settings.mSpiralOut.angle.SetAngle(NAngle(45, NAngle::DEGREES));
    std::vector<NPoint5D> input = EntryArc(10, 100, 2);
    input.back().SetTilt(NAngle(0.2, NAngle::RADIANS));
    const std::vector<NPoint5D> out = Run(input, false);
    // The start path has points every 2 degrees: the angle sum first reaches
    // 45 degrees at 46, after 23 points.
    ASSERT_EQ(out.size(), 10u + 23);
    // The path ends at 118 degrees: the start path's point there comes first.
    for (int i = 0; i < 23; ++i) {
        const NPoint5D& p = out[10 + i];
        EXPECT_NEAR(p.GetAngle().GetDegrees(), 118 + 2 * i, 1e-9) << i;
        EXPECT_NEAR(p.GetRadius(), 30 + 4.6 * i / 23, 1e-9) << i;
        EXPECT_NEAR(p.GetBaseRadius(), 25 + 4.6 * i / 23, 1e-9);
        EXPECT_NEAR(p.GetZ(), 1.5, 1e-12);
        EXPECT_NEAR(p.GetTilt().GetRadians(), 0.2, 1e-12);
        EXPECT_EQ(p.GetFeedRate(), 3);
        EXPECT_NEAR(p.GetShelfOffset(), 5 + 0 * i, 1e-9); // radius and base radius move together
    }
}

TEST_F(EntryExitTest, ALiftOffAlongAPathThatDoesNotTurnForwardStops)
{
    job.settings.mSpiralIn.distance.SetValue(2);
    job.settings.mSpiralIn.angle.SetAngle(NAngle(10, NAngle::DEGREES));
    job.settings.mSpiralOut.distance.SetValue(3);
    job.settings.mSpiralOut.angle.SetAngle(NAngle(45, NAngle::DEGREES));
    startPath.Set(EntryArc(180, 358, -2)); // clockwise
    EXPECT_EQ(KeyOf([&] { Run(EntryArc(10, 100, 2), false); }), "ERR_LIFT_OFF_NOT_REACHED");
}

TEST_F(EntryExitTest, AStartSpeedOfZeroStillGivesABoundedEntry)
{
    // Without settings every speed is 0: the entry and exit take their
    // minimum number of steps instead of an endless count.
    path.Set(EntryArc(3));
    params = job.Params(NSpiralParameters::SHELVING, nullptr, false);
    params->SetBladeRadius(10);
    NShelfEntryExit bare(&path, &shape, &startPath, params.get(), nullptr, 0.0, false);
    RunSteps({&bare});
    EXPECT_EQ(Points(bare).size(), 25u + 3 + 4);
}

TEST_F(EntryExitTest, StartIndexOnTheStartPath)
{
    Run(EntryArc(3), false);
    EXPECT_EQ(step->FindStartIndex(0.0), 0u);
    EXPECT_EQ(step->FindStartIndex(Deg(5)), 3u);  // between the points at 4 and 6 degrees
    EXPECT_EQ(step->FindStartIndex(Deg(6)), 3u);  // the first pair that holds it
    EXPECT_EQ(step->FindStartIndex(Deg(359)), 179u); // only the closing pair would hold it
    EXPECT_EQ(step->DetermineLiftOffTasks(0), 0u); // an end angle of 0 is reached before any point
}
} // namespace
