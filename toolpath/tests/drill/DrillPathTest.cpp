// Drill paths on the analytic lens: the round-hole cycle with its depths and
// bites, slots, and the milled features (wide hole, rectangle, wide slot)
// with their outlines, laps, skim cuts, blends and lead-outs; and the chain
// through the drilling tilt to drilling tool-path points.

#include "toolpath/tests/PathFixture.h"

#include "job/drill/NDrillFeature.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "toolpath/drill/NFindDrillPathRectangle.h"
#include "toolpath/drill/NFindDrillPathSlotWide.h"
#include "toolpath/drill/NFindDrillPathWide.h"
#include "toolpath/edge/NFindTiltDrilling.h"
#include "toolpath/step/NConvertToPVTDrilling.h"

using namespace pathfixture;

namespace {

// One point of a drill path as the test reads it.
struct Stroke {
    double depth, feed, rpm;
};

class DrillPathTest : public testing::Test {
protected:
    DrillPathTest()
    {
        job.lens.Thickness.SetValue(3.0); // 3 mm at the centre: front -3, back 0
        job.cylinder.SetRadius(1);
        feature.CoordSystem.GoToID(NJob::DRILL_SYSTEM_CENTER);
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
        s.mDrill.biteDepth.SetValue(0.5);
        s.mDrill.pullbackSpeed.SetValue(12.5); // a 0.5 mm bite retracts in two 20 ms steps
        s.mWidening.slotEntrySpeed.SetValue(2);
        s.mWidening.feed.SetValue(50);
        s.mWidening.speed.SetValue(0.001); // every milling candidate is a point
        s.mWidening.skimCutSpeed.SetValue(5);
        s.mWidening.biteDepth.SetValue(25);
        s.mWidening.pullbackSpeed.SetValue(6.25);
        params = job.Params(NSpiralParameters::DRILLING, &job.cylinder, false);
    }

    void Hole(double x, double y, double depth = 0.0, double diameter = 0.0)
    {
        feature.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
        feature.StartX.SetValue(x);
        feature.StartY.SetValue(y);
        feature.Depth.SetValue(depth);
        feature.Diameter.SetValue(diameter);
    }

    void Between(double x1, double y1, double x2, double y2, double depth = 0.0, double diameter = 0.0)
    {
        feature.StartX.SetValue(x1);
        feature.StartY.SetValue(y1);
        feature.EndX.SetValue(x2);
        feature.EndY.SetValue(y2);
        feature.Depth.SetValue(depth);
        feature.Diameter.SetValue(diameter);
    }

    template <typename Finder>
    std::unique_ptr<Finder> Run()
    {
        auto finder = std::make_unique<Finder>(nullptr, params.get(), &feature, &s);
        EXPECT_EQ(finder->GetNumberOfTask(), 1u);
        RunSteps({finder.get()});
        EXPECT_EQ(finder->GetNumberOfTask(), finder->GetListOfPoints()->GetNbrOfTransformedPoint());
        return finder;
    }

    static std::vector<Stroke> Strokes(const NPoint5DTaskProcessor& finder)
    {
        std::vector<Stroke> strokes;
        for (const NPoint5D& p : Points(finder))
            strokes.push_back({-p.GetDrillOffset(), p.GetFeedRate(), p.GetMotorSpeed()});
        return strokes;
    }

    static void ExpectStrokes(const std::vector<Stroke>& actual, const std::vector<Stroke>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].depth, expected[i].depth, 1e-9) << i;
            EXPECT_EQ(actual[i].feed, expected[i].feed) << i;
            EXPECT_EQ(actual[i].rpm, expected[i].rpm) << i;
        }
    }

    Job job;
    NJob::NDrillFeature feature{"Feature", nullptr};
    NDrillToolMaterialSettings s;
    std::unique_ptr<NSpiralParameters> params;
};

TEST_F(DrillPathTest, AThroughHoleEntersDrillsExitsAndReturns)
{
    Hole(0, 0);
    const auto finder = Run<NFindDrillPath>();
    EXPECT_NEAR(finder->GetFront(), -3, 1e-9);
    EXPECT_NEAR(finder->GetBack(), 0, 1e-9);
    // Start -1, Entry 0.5, End 3 + 1 = 4, Exit 4 - 1.5 = 2.5.
    ExpectStrokes(Strokes(*finder), {{-1, 0, 10}, {0.5, 2, 10}, {2.5, 4, 12}, {4, 3, 11}, {0.5, 4, 12}, {-1, 2, 10}});
    for (const NPoint5D& p : Points(*finder)) {
        EXPECT_NEAR(p.GetRadius(), 0, 1e-12);
        EXPECT_NEAR(p.GetZ(), -3, 1e-9); // on the front surface
        EXPECT_EQ(p.GetTilt().GetRadians(), 0);
    }
    EXPECT_EQ(finder->GetTaskName(), "FindDrillPath");
    EXPECT_EQ(finder->ToString(0).substr(0, 7), "X,Y,Z,\n");
}

TEST_F(DrillPathTest, BlindHolesStopAtTheirDepth)
{
    struct Case {
        const char* name;
        double depth;
        std::vector<Stroke> strokes;
        bool drill, exit;
    };
    const Case cases[] = {
        // 0.3 from the front lies inside the entry stroke: no drilling at all.
        {"WithinTheEntry", 0.3, {{-1, 0, 10}, {0.3, 2, 10}, {0.3, 4, 12}, {-1, 2, 10}}, false, false},
        // 1 mm short of the back: drilled to 2, no exit through the back.
        {"ShortOfTheBack", -1, {{-1, 0, 10}, {0.5, 2, 10}, {2, 4, 12}, {0.5, 4, 12}, {-1, 2, 10}}, true, false},
        // 3.5 from the front lies within the exit stroke: the exit stops there.
        {"WithinTheExit", 3.5, {{-1, 0, 10}, {0.5, 2, 10}, {2.5, 4, 12}, {3.5, 3, 11}, {0.5, 4, 12}, {-1, 2, 10}},
         true, true},
    };
    for (const Case& c : cases) {
        Hole(0, 0, c.depth);
        const auto finder = Run<NFindDrillPath>();
        SCOPED_TRACE(c.name);
        ExpectStrokes(Strokes(*finder), c.strokes);
        EXPECT_EQ(finder->GetShouldDrill(), c.drill);
        EXPECT_EQ(finder->GetShouldExit(), c.exit);
        EXPECT_TRUE(finder->GetShouldEnter());
    }
}

TEST_F(DrillPathTest, PullbackBitesRetractInPointPeriods)
{
    s.mDrill.pullback.GoToID(1);
    Hole(0, 0);
    // |Entry - Exit| = 2 with bites of 0.5: four bites, the last at Exit.
    auto finder = Run<NFindDrillPath>();
    EXPECT_EQ(finder->GetPullbacks(), 4);
    std::vector<Stroke> expected = {{-1, 0, 10}, {0.5, 2, 10}};
    for (int i = 1; i <= 4; ++i) {
        const double d = 0.5 + 0.5 * i;
        expected.push_back({d, 4, 12});
        expected.push_back({d - 0.25, 12.5, 12});
        expected.push_back({d - 0.5, 12.5, 12});
    }
    expected.insert(expected.end(), {{4, 3, 11}, {0.5, 4, 12}, {-1, 2, 10}});
    ExpectStrokes(Strokes(*finder), expected);

    // |Entry - Exit| = 1.9: three bites, then the drill goes through to Exit.
    s.mExit.totalDistance.SetValue(1.6);
    finder = Run<NFindDrillPath>();
    EXPECT_EQ(finder->GetPullbacks(), 3);
    const std::vector<Stroke> strokes = Strokes(*finder);
    ASSERT_EQ(strokes.size(), 2u + 9 + 1 + 3);
    EXPECT_NEAR(strokes[2 + 6].depth, 2.0, 1e-12);
    EXPECT_NEAR(strokes[11].depth, 2.4, 1e-12);
    EXPECT_EQ(strokes[11].feed, 4);

    // No pullback: one stroke whatever the bite; a bite of 0 is no bite.
    s.mExit.totalDistance.SetValue(1.5);
    for (auto [pullback, bite] : {std::pair{0, 0.5}, std::pair{1, 0.0}}) {
        s.mDrill.pullback.GoToID(pullback);
        s.mDrill.biteDepth.SetValue(bite);
        finder = Run<NFindDrillPath>();
        EXPECT_EQ(finder->GetPullbacks(), 0);
        ExpectStrokes(Strokes(*finder),
                      {{-1, 0, 10}, {0.5, 2, 10}, {2.5, 4, 12}, {4, 3, 11}, {0.5, 4, 12}, {-1, 2, 10}});
    }
    // A pullback speed of 0 gives bites without retracts.
    s.mDrill.pullback.GoToID(1);
    s.mDrill.biteDepth.SetValue(0.5);
    s.mDrill.pullbackSpeed.SetValue(0);
    finder = Run<NFindDrillPath>();
    EXPECT_EQ(Strokes(*finder).size(), 2u + 4 + 3);
}

TEST_F(DrillPathTest, ASlotRunsAtFullDepthToItsStartAndBack)
{
    feature.Type.GoToID(NJob::NDrillFeature::TYPE_SLOT);
    Between(-20, 5, -26, 5);
    const auto finder = Run<NFindDrillPathSlot>();
    EXPECT_NEAR(finder->GetX(), -26, 1e-12); // plunged at the slot's end
    const std::vector<NPoint5D> out = Points(*finder);
    // Enter (2), drill, exit back, 150 points each way (6 mm at 2 mm/s in 20 ms periods), return (2).
    ASSERT_EQ(out.size(), 2u + 1 + 1 + 150 + 150 + 2);
    const double end = finder->GetEnd();
    for (int i = 1; i <= 150; ++i) {
        const NPoint5D& p = out[3 + i];
        EXPECT_NEAR(p.GetX(), -26 + 0.04 * i, 1e-9) << i;
        EXPECT_NEAR(p.GetY(), 5, 1e-12);
        EXPECT_NEAR(p.GetZ(), job.Front(p.GetX(), 5), 1e-9);
        EXPECT_NEAR(-p.GetDrillOffset(), end, 1e-12);
        EXPECT_EQ(p.GetFeedRate(), 2);
        EXPECT_EQ(p.GetMotorSpeed(), 10);
    }
    EXPECT_NEAR(out[3 + 150].GetX(), -20, 1e-9);
    EXPECT_NEAR(out[3 + 300].GetX(), -26, 1e-9);
    EXPECT_NEAR(out.back().GetX(), -26, 1e-9);
    EXPECT_EQ(finder->GetTaskName(), "FindDrillPathSlot");
}

TEST_F(DrillPathTest, BlindAndShallowSlots)
{
    feature.Type.GoToID(NJob::NDrillFeature::TYPE_SLOT);
    // Plunged at the lens centre, where the lens is 3 mm thick: a depth of
    // 1.5 stops before the exit stroke (Exit 2.5).
    Between(6, 0, 0, 0, 1.5);
    auto finder = Run<NFindDrillPathSlot>();
    EXPECT_FALSE(finder->GetShouldExit());
    const std::vector<NPoint5D> out = Points(*finder);
    ASSERT_EQ(out.size(), 2u + 1 + 300 + 2);
    EXPECT_NEAR(-out[100].GetDrillOffset(), 1.5, 1e-12); // the runs at the final depth
    Between(6, 0, 0, 0, 0.2);
    finder = Run<NFindDrillPathSlot>();
    EXPECT_EQ(Points(*finder).size(), 4u); // entry and return only
    // Coinciding ends or no entry speed: no runs.
    Between(0, 0, 0, 0);
    EXPECT_EQ(Points(*Run<NFindDrillPathSlot>()).size(), 6u);
    Between(6, 0, 0, 0);
    s.mWidening.slotEntrySpeed.SetValue(0);
    EXPECT_EQ(Points(*Run<NFindDrillPathSlot>()).size(), 6u);
}

TEST_F(DrillPathTest, SlotPointsAreOrderedByX)
{
    struct Case {
        double x1, y1, x2, y2;
        bool swapped;
    };
    for (const Case c : {Case{1, 2, 3, 4, true}, Case{3, 4, 1, 2, false}, Case{2, 1, 2, 9, false}}) {
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        NFindDrillPathSlot::SwapPointsIfNeeded(x1, y1, x2, y2);
        EXPECT_EQ(x1, c.swapped ? c.x2 : c.x1);
        EXPECT_EQ(y1, c.swapped ? c.y2 : c.y1);
        EXPECT_EQ(y2, c.swapped ? c.y1 : c.y2);
    }
}

// The points of a milled feature after the plunge: everything between the
// exit through the back and the return to the front.
std::vector<NPoint5D> Milling(const std::vector<NPoint5D>& all, size_t before, size_t after)
{
    // A path too short for its plunge and return has no milling.
    if (all.size() < before + after)
        return {};
    return std::vector<NPoint5D>(all.begin() + static_cast<std::ptrdiff_t>(before),
                                 all.end() - static_cast<std::ptrdiff_t>(after));
}

TEST_F(DrillPathTest, AWideHoleIsSpiralledOutToItsCircle)
{
    Hole(-10, 4, 0, 5); // tool radius 1: the tool centre runs on radius 1.5
    const auto finder = Run<NFindDrillPathWide>();
    NJob::NShape& outline = finder->GetMilling().GetToolCentreOutline();
    ASSERT_EQ(outline.GetNumPoints(), 360);
    EXPECT_NEAR(outline[0].X.GetValue(), -8.5, 1e-12);
    EXPECT_NEAR(outline[0].Y.GetValue(), 4, 1e-12);
    EXPECT_NEAR(outline[90].Y.GetValue(), 5.5, 1e-9);
    // No skim: size 5 / stepover 1 = 5 laps of 360 candidates (the first at
    // the plunge point itself is left out), the closing lap, the lead-out,
    // and the way back to the centre.
    const std::vector<NPoint5D> all = Points(*finder);
    const std::vector<NPoint5D> mill = Milling(all, 4, 2);
    const size_t back = mill.size() - (1800 - 1) - 360 - 19;
    ASSERT_GE(mill.size(), 1800u - 1 + 360 + 19);
    // Laps: after 360 k candidates the spiral has come k / 5 of the way out.
    EXPECT_NEAR(std::hypot(mill[360 - 1].GetX() + 10, mill[360 - 1].GetY() - 4), 1.5 / 5, 1e-9);
    for (size_t k = 0; k < 360; ++k) {
        const NPoint5D& p = mill[1799 + k];
        EXPECT_NEAR(p.GetX(), outline[static_cast<int>(k)].X.GetValue(), 1e-12);
        EXPECT_EQ(p.GetFeedRate(), 0.001);
        EXPECT_NEAR(-p.GetDrillOffset(), finder->GetEnd(), 1e-12);
        EXPECT_EQ(p.GetMotorSpeed(), 12);
    }
    // The lead-out draws in 0.5 % per step along the outline.
    const NPoint5D& lead = mill[1799 + 360 + 18];
    EXPECT_NEAR(std::hypot(lead.GetX() + 10, lead.GetY() - 4), 1.5 * (1 - 0.005 * 19), 1e-4); // on a chord
    // Back to the centre at the slot entry speed, not thinned.
    EXPECT_GT(back, 0u);
    EXPECT_NEAR(mill.back().GetX(), -10, 1e-9);
    EXPECT_EQ(mill.back().GetFeedRate(), 2);
    EXPECT_EQ(mill.back().GetMotorSpeed(), 10);
    EXPECT_NEAR(all.back().GetX(), -10, 1e-9);
}

TEST_F(DrillPathTest, ASkimCutSpiralsToASmallerCircleAndBlendsOut)
{
    Hole(-10, 4, 0, 5);
    s.mWidening.skimCutTakeOffX.SetValue(0.2);
    const auto finder = Run<NFindDrillPathWide>();
    NDrillMilling& milling = finder->GetMilling();
    ASSERT_TRUE(milling.CanSkimCut());
    NJob::NShape& skim = milling.GetSkimOutline();
    ASSERT_EQ(skim.GetNumPoints(), 360);
    for (int k = 0; k < 360; k += 45)
        EXPECT_NEAR(std::hypot(skim[k].X.GetValue() + 10, skim[k].Y.GetValue() - 4), 1.4, 1e-9) << k;
    // Size 5 - 0.4 = 4.6 at stepover 1: 5 laps; the lap on the skim circle at
    // the skim speed. The outline's first point (-8.5, 4) lies nearer the
    // lens centre than the skim's (-8.6, 4): the blend takes 20 steps.
    std::vector<NPoint5D> mill = Milling(Points(*finder), 4, 2);
    ASSERT_GE(mill.size(), 1800u - 1 + 360 + 20);
    EXPECT_NEAR(std::hypot(mill[1798].GetX() + 10, mill[1798].GetY() - 4), 1.4 * 1799 / 1800, 1e-6);
    for (size_t k = 0; k < 360; ++k)
        EXPECT_EQ(mill[1799 + k].GetFeedRate(), 5) << k;
    for (size_t t = 1; t < 20; ++t) {
        const NPoint5D& p = mill[1799 + 360 + t - 1];
        EXPECT_NEAR(std::hypot(p.GetX() + 10, p.GetY() - 4), 1.4 + 0.1 * t / 20, 1e-9) << t;
        EXPECT_EQ(p.GetFeedRate(), 0.001);
    }
    const NPoint5D& finalLap = mill[1799 + 360 + 19];
    EXPECT_NEAR(std::hypot(finalLap.GetX() + 10, finalLap.GetY() - 4), 1.5, 1e-9);
    // On the other side of the lens centre the gap is positive: the radii of
    // (11.5, 4) and (11.4, 4) from the lens centre, at stepover 1.
    Hole(10, 4, 0, 5);
    const size_t total = static_cast<size_t>(std::round((std::hypot(11.5, 4) - std::hypot(11.4, 4)) * 360));
    ASSERT_GT(total, 20u);
    mill = Milling(Points(*Run<NFindDrillPathWide>()), 4, 2);
    ASSERT_GE(mill.size(), 1800u - 1 + 360 + total);
    const NPoint5D& last = mill[1799 + 360 + total - 2];
    EXPECT_NEAR(std::hypot(last.GetX() - 10, last.GetY() - 4), 1.4 + 0.1 * (total - 1.0) / total, 1e-9);
    const NPoint5D& onOutline = mill[1799 + 360 + total - 1];
    EXPECT_NEAR(std::hypot(onOutline.GetX() - 10, onOutline.GetY() - 4), 1.5, 1e-9);

    // An allowance of the full drill radius leaves no room for a skim cut.
    s.mWidening.skimCutTakeOffX.SetValue(1.5);
    EXPECT_FALSE(Run<NFindDrillPathWide>()->GetMilling().CanSkimCut());
}

TEST_F(DrillPathTest, CounterClockwiseWalksTheOutlinesBackwards)
{
    Hole(-10, 4, 0, 5);
    s.mWidening.method.GoToID(1);
    const auto finder = Run<NFindDrillPathWide>();
    const std::vector<NPoint5D> mill = Milling(Points(*finder), 4, 2);
    NJob::NShape& outline = finder->GetMilling().GetToolCentreOutline();
    ASSERT_EQ(outline.GetNumPoints(), 360);
    ASSERT_GE(mill.size(), 1800u - 1 + 3);
    // The closing lap: outline points 0, 359, 358, ...
    EXPECT_NEAR(mill[1799].GetY(), outline[0].Y.GetValue(), 1e-12);
    EXPECT_NEAR(mill[1800].GetY(), outline[359].Y.GetValue(), 1e-12);
    EXPECT_LT(mill[1800].GetY(), 4);
    EXPECT_NEAR(mill[1801].GetY(), outline[358].Y.GetValue(), 1e-12);
}

TEST_F(DrillPathTest, AnOutlineTooSmallForALapStartsWithItsClosingLap)
{
    // Diameter 2.8: radius 0.4, size 2.8 / stepover 10 rounds to no lap.
    Hole(-10, 4, 0, 2.8);
    s.mWidening.feed.SetValue(500);
    const auto finder = Run<NFindDrillPathWide>();
    const std::vector<NPoint5D> mill = Milling(Points(*finder), 4, 2);
    ASSERT_FALSE(mill.empty());
    EXPECT_NEAR(mill[0].GetX(), -9.6, 1e-9); // straight from the plunge to the outline's first point
    EXPECT_NEAR(mill[0].GetY(), 4, 1e-9);
}

TEST_F(DrillPathTest, BlendsAreBoundedEvenWhenNoStepFits)
{
    // Outlines 0.1 mm across with a step of 0.3 mm: no candidate is ever far
    // enough from the plunge point, so every blend step is skipped and would
    // stretch the blend for ever. The blend stops at its bound; with no
    // milling point at all the lead-out then has nothing to follow.
    Hole(-10, 4, 0, 2.1);
    s.mWidening.skimCutTakeOffX.SetValue(0.01);
    s.mWidening.speed.SetValue(15);
    NFindDrillPathWide finder(nullptr, params.get(), &feature, &s);
    ASSERT_TRUE(finder.GetMilling().CanSkimCut());
    EXPECT_EQ(KeyOf([&] { RunSteps({&finder}); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_EQ(finder.GetListOfPoints()->GetNbrOfPoint(), 4u); // entry, drill and exit only
}

TEST_F(DrillPathTest, ALeadOutWithoutMillingPointsIsAnError)
{
    // Every milling candidate lies within one step of the plunge point.
    Hole(-10, 4, 0, 2.1);
    s.mWidening.speed.SetValue(15);
    EXPECT_EQ(KeyOf([&] { Run<NFindDrillPathWide>(); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
}

TEST_F(DrillPathTest, ARectangleIsMilledInsideItsInsetBoundsAndLogsItsOutlines)
{
    WorkingFolder here;
    std::filesystem::create_directory("temp");
    feature.Type.GoToID(NJob::NDrillFeature::TYPE_RECT);
    Between(-3, -2, 3, 2);
    const auto finder = Run<NFindDrillPathRectangle>();
    EXPECT_NEAR(finder->GetX(), 0, 1e-12);
    EXPECT_NEAR(finder->GetY(), 0, 1e-12);
    EXPECT_NEAR(finder->GetRight(), 2, 1e-12);
    EXPECT_NEAR(finder->GetLeft(), -2, 1e-12);
    EXPECT_NEAR(finder->GetTop(), 1, 1e-12);
    EXPECT_NEAR(finder->GetBottom(), -1, 1e-12);
    NJob::NShape& outline = finder->GetMilling().GetToolCentreOutline();
    ASSERT_EQ(outline.GetNumPoints(), 360);
    EXPECT_NEAR(outline[0].X.GetValue(), 2, 1e-12);
    EXPECT_NEAR(outline[0].Y.GetValue(), 0, 1e-12);
    EXPECT_NEAR(outline[45].Y.GetValue(), 1, 1e-12);   // the top right corner
    EXPECT_NEAR(outline[135].X.GetValue(), -2, 1e-12); // top left
    EXPECT_NEAR(outline[225].Y.GetValue(), -1, 1e-12); // bottom left
    EXPECT_NEAR(outline[315].X.GetValue(), 2, 1e-12);  // bottom right
    // Start, Entry, End at the drill speed, End at the exit speed, ... Start.
    const std::vector<Stroke> strokes = Strokes(*finder);
    ASSERT_GE(strokes.size(), 5u);
    ExpectStrokes({strokes.begin(), strokes.begin() + 4}, {{-1, 0, 10}, {0.5, 2, 10}, {4, 4, 12}, {4, 3, 11}});
    ExpectStrokes({strokes.end() - 1, strokes.end()}, {{-1, 3, 11}});
    EXPECT_EQ(ReadFile("temp/RectShape.csv").substr(0, 12), "X,Y,corner,\n");
    EXPECT_FALSE(std::filesystem::exists("temp/SkimCutRect.csv"));
    // The same allowance that is too large for a round hole still skims here.
    s.mWidening.skimCutTakeOffX.SetValue(1.5);
    EXPECT_TRUE(Run<NFindDrillPathRectangle>()->GetMilling().CanSkimCut());
    EXPECT_TRUE(std::filesystem::exists("temp/SkimCutRect.csv"));
    // Without a temp folder the inspection files are skipped, the cut is not.
    std::filesystem::remove_all("temp");
    EXPECT_GT(Points(*Run<NFindDrillPathRectangle>()).size(), 100u);
}

TEST_F(DrillPathTest, RectangleBites)
{
    WorkingFolder here;
    feature.Type.GoToID(NJob::NDrillFeature::TYPE_RECT);
    Between(-3, -2, 3, 2);
    s.mWidening.pullback.GoToID(1);
    // The widening count alone makes no bites while the drill's pullback is off.
    auto finder = Run<NFindDrillPathRectangle>();
    EXPECT_EQ(finder->GetPullbacks(), 4);
    std::vector<Stroke> strokes = Strokes(*finder);
    ASSERT_GE(strokes.size(), 4u);
    ExpectStrokes({strokes.begin() + 2, strokes.begin() + 4}, {{4, 4, 12}, {4, 3, 11}});
    // Both on: bites of 2 * 1 * 25 % = 0.5, each backed off by the drill's bite depth.
    s.mDrill.pullback.GoToID(1);
    s.mDrill.biteDepth.SetValue(0.3);
    finder = Run<NFindDrillPathRectangle>();
    strokes = Strokes(*finder);
    std::vector<Stroke> expected;
    for (int i = 1; i <= 4; ++i) {
        expected.push_back({0.5 + 0.5 * i, 2, 12});
        expected.push_back({0.5 + 0.5 * i - 0.3, 12.5, 12});
    }
    ASSERT_GE(strokes.size(), 11u);
    ExpectStrokes({strokes.begin() + 2, strokes.begin() + 10}, expected);
    EXPECT_EQ(strokes[10].depth, 4); // then out through the back
}

TEST_F(DrillPathTest, ARectangleNarrowerThanTheToolStillGetsItsOutline)
{
    WorkingFolder here;
    feature.Type.GoToID(NJob::NDrillFeature::TYPE_RECT);
    Between(-11.5, 2, -10.5, 6);
    const auto finder = Run<NFindDrillPathRectangle>();
    EXPECT_GT(finder->GetLeft(), finder->GetRight());
    EXPECT_EQ(finder->GetMilling().GetToolCentreOutline().GetNumPoints(), 360);
}

TEST_F(DrillPathTest, AWideSlotIsMilledToItsStadiumFromTheMiddle)
{
    feature.Type.GoToID(NJob::NDrillFeature::TYPE_SLOT);
    Between(-20, 5, -26, 5, 0, 4); // Rm = 1
    const auto finder = Run<NFindDrillPathSlotWide>();
    EXPECT_NEAR(finder->GetX(), -23, 1e-12);
    EXPECT_NEAR(finder->GetFarX(), -23, 1e-12);
    NJob::NShape& outline = finder->GetMilling().GetToolCentreOutline();
    ASSERT_EQ(outline.GetNumPoints(), 360);
    // P1 is the end with the larger X (-20): the stadium starts beyond it.
    EXPECT_NEAR(outline[0].X.GetValue(), -19, 1e-12);
    EXPECT_NEAR(outline[0].Y.GetValue(), 5, 1e-12);
    // Each straight run starts on the arc's last point, which so occurs twice.
    EXPECT_NEAR(outline[60].X.GetValue(), outline[59].X.GetValue(), 1e-12);
    EXPECT_NEAR(outline[60].Y.GetValue(), 5 + std::sin(Deg(88.5)), 1e-12);
    EXPECT_NEAR(outline[180].X.GetValue(), -27, 1e-9); // the far end of the half arc
    for (int k = 0; k < 360; ++k) {
        const double x = outline[k].X.GetValue(), y = outline[k].Y.GetValue();
        const double nearest = x > -20   ? std::hypot(x + 20, y - 5)
                               : x < -26 ? std::hypot(x + 26, y - 5)
                                         : std::fabs(y - 5);
        EXPECT_NEAR(nearest, 1, 1e-3) << k; // the runs start half a step short of the tangent
    }
    EXPECT_EQ(finder->GetTaskName(), "FindDrillPathSlotWide");
    // Skim: the same stadium one allowance smaller.
    s.mWidening.skimCutTakeOffX.SetValue(0.25);
    const auto skimmed = Run<NFindDrillPathSlotWide>();
    NJob::NShape& skim = skimmed->GetMilling().GetSkimOutline();
    ASSERT_EQ(skim.GetNumPoints(), 360);
    EXPECT_NEAR(skim[0].X.GetValue(), -19.25, 1e-12);
}

TEST_F(DrillPathTest, WideSlotBitesUseTheWideningSettings)
{
    feature.Type.GoToID(NJob::NDrillFeature::TYPE_SLOT);
    Between(3, 0, -3, 0, 0, 4); // plunged at the lens centre
    s.mWidening.pullback.GoToID(1);
    s.mExit.totalDistance.SetValue(1.6); // |Entry - Exit| = 1.9: three bites of 0.5, then through
    const auto finder = Run<NFindDrillPathSlotWide>();
    EXPECT_EQ(finder->GetPullbacks(), 3);
    const std::vector<Stroke> strokes = Strokes(*finder);
    // Each bite at the slot entry speed, retracted in 0.5 / 6.25 / 0.02 = 4 steps.
    std::vector<Stroke> expected;
    for (int i = 1; i <= 3; ++i) {
        const double d = 0.5 + 0.5 * i;
        expected.push_back({d, 2, 12});
        for (int j = 1; j <= 4; ++j)
            expected.push_back({d - j * 0.125, 6.25, 12});
    }
    expected.push_back({2.4, 2, 12});
    expected.push_back({4, 3, 11});
    ExpectStrokes({strokes.begin() + 2, strokes.begin() + 2 + 17}, expected);
}

TEST_F(DrillPathTest, AShallowFeatureIsNeitherDrilledNorMilled)
{
    Hole(-10, 4, 0.2, 5);
    ExpectStrokes(Strokes(*Run<NFindDrillPathWide>()), {{-1, 0, 10}, {0.2, 2, 10}, {0.2, 4, 12}, {-1, 2, 10}});
}

TEST_F(DrillPathTest, TheDrillingChainGivesTimedToolPathPoints)
{
    Hole(-12, 5);
    feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
    feature.Angle.SetRadians(0.1);
    params->SetZOffset(0.5);
    NFindDrillPath finder(nullptr, params.get(), &feature, &s);
    NFindTiltDrilling tilt(&finder, params.get(), &feature);
    std::vector<NToolPathPoint> path;
    NConvertToPVTDrilling convert(&tilt, &path, params.get(), &feature);
    RunSteps({&finder, &tilt, &convert});
    ASSERT_EQ(path.size(), 6u);
    const double depths[6] = {finder.GetStart(), finder.GetEntry(), finder.GetExit(),
                              finder.GetEnd(),   finder.GetEntry(), finder.GetStart()};
    const double feeds[6] = {0, 2, 4, 3, 4, 2}; // mm/s; the first takes the block's feed (0 here)
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_NEAR(path[i].GetX(), 13, 1e-9);
        EXPECT_NEAR(path[i].GetB(), 0.1, 1e-12);
        EXPECT_NEAR(path[i].GetZRotationOffset(), 0.5 - depths[i], 1e-9);
        EXPECT_NEAR(path[i].GetFeedRate(), feeds[i] * 0.06 * 1000 / 60, 1e-9) << i;
    }
    // 1.5 mm of depth at 2 mm/s.
    EXPECT_NEAR(path[1].GetTime(), 0.75, 1e-9);
}
} // namespace
