// The segmented spirals: shelf pass counts and their fractions, backward
// offsets and Z ramps, advanced-roughing regions (closing, merging across
// 0 degrees, ordering) with their sections, run-on and run-off, the spacing
// by time that carries base and final positions, and the two-phase variant.

#include "toolpath/tests/PathFixture.h"
#include "toolpath/tests/RingPath.h"

#include "tooling/NDrillToolMaterialSettings.h"
#include "toolpath/spiral/NTwoPhaseSegmentedSpiral.h"

#include <algorithm>
#include <cstdio>

using namespace pathfixture;
using ringpath::Ring;

namespace {

template <typename Base>
class Opened : public Base {
public:
    using Base::Base;
    void SetRegions(std::vector<std::pair<double, double>> regions) { this->mRegions = std::move(regions); }
    const std::vector<NPoint5D>& Out() { return this->GetListOfPoints()->GetPoints(); }
    // Plans and cuts without the spacing by time.
    void Cut()
    {
        this->PreExecute();
        for (unsigned long i = 0; i < this->GetNumberOfTask(); ++i)
            this->ExecuteTask(i);
    }
};

// A closed final path with one point per degree from 0: tool centre at
// 30 - stock(angle), lens point at 25 - stock(angle); the start shape (a
// ring at 30 / 25) then has exactly that stock at every degree.
std::vector<NPoint5D> StockPath(const std::function<double(int)>& stock, int first = 0)
{
    std::vector<NPoint5D> points;
    for (int k = 0; k < 360; ++k) {
        const int deg = (first + k) % 360;
        const NAngle a(Deg(deg), NAngle::RADIANS);
        NPoint5D p;
        p.SetRA(30 - stock(deg), a);
        p.SetBaseRA(25 - stock(deg), a);
        p.SetShapeIndex(deg);
        points.push_back(p);
    }
    return points;
}

// An open shelf path from one angle to another, one point per degree.
std::vector<NPoint5D> Arc(int from, int to, double r, double base, double tilt = 0.0)
{
    std::vector<NPoint5D> points;
    for (int deg = from; deg <= to; ++deg) {
        const NAngle a(Deg(deg), NAngle::RADIANS);
        NPoint5D p;
        p.SetRA(r, a);
        p.SetBaseRA(base, a);
        p.SetTilt(NAngle(tilt, NAngle::RADIANS));
        p.SetShapeIndex(deg);
        points.push_back(p);
    }
    return points;
}

double Degrees(const NPoint5D& p)
{
    double d = p.GetAngle().GetDegrees();
    return d < -1e-9 ? d + 360 : d;
}

// Fraction of the stock at which a point on a StockPath with the given stock runs.
double FractionOf(const NPoint5D& p, double stock)
{
    return (p.GetRadius() - (30 - stock)) / stock;
}

// Runs of consecutive points with the same direction: (backward?, points).
std::vector<std::pair<bool, std::vector<NPoint5D>>> Sweeps(const std::vector<NPoint5D>& points, size_t from = 0)
{
    std::vector<std::pair<bool, std::vector<NPoint5D>>> runs;
    for (size_t i = from; i < points.size(); ++i) {
        if (runs.empty() || runs.back().first != points[i].IsBackwardPath())
            runs.push_back({points[i].IsBackwardPath(), {}});
        runs.back().second.push_back(points[i]);
    }
    return runs;
}

class SegmentedSpiralTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetSpiralIn(0, 0);
        SetSpiralOut(0, 0);
        job.settings.mSpiral.feed.SetValue(0.5);
        rough.cwFeed.SetValue(1);
        rough.ccwFeed.SetValue(1);
        rough.cwSpeed.SetValue(5);
        rough.ccwSpeed.SetValue(4);
        shelf.cwFeed.SetValue(1);
        shelf.ccwFeed.SetValue(0);
        shelf.cwSpeed.SetValue(5);
        shelf.ccwSpeed.SetValue(4);
        shelf.feedZOffset.SetValue(0);
    }
    void SetSpiralIn(double distance, double angle)
    {
        job.settings.mSpiralIn.distance.SetValue(distance);
        job.settings.mSpiralIn.angle.SetAngle(NAngle(Deg(angle), NAngle::RADIANS));
    }
    void SetSpiralOut(double distance, double angle)
    {
        job.settings.mSpiralOut.distance.SetValue(distance);
        job.settings.mSpiralOut.angle.SetAngle(NAngle(Deg(angle), NAngle::RADIANS));
    }
    void SetTwoPhase(double buffer, double firstFeed, double skimFeed)
    {
        job.settings.mSpiral.method.GoToID(NSpiralParameters::SPIRAL_TWO_PHASE);
        job.settings.mTwoPhase.skimCutTakeOffX.SetValue(buffer);
        job.settings.mTwoPhase.firstCutFeed.SetValue(firstFeed);
        job.settings.mTwoPhase.skimCutFeed.SetValue(skimFeed);
        job.settings.mTwoPhase.firstCutSpeed.SetValue(4);
        job.settings.mTwoPhase.skimCutSpeed.SetValue(2);
    }
    std::unique_ptr<NSpiralParameters> Rough()
    {
        auto params = job.Params(NSpiralParameters::ADVANCED_ROUGHING);
        params->SetAdvancedRoughSettings(&rough);
        return params;
    }
    std::unique_ptr<NSpiralParameters> Shelf(int type = NSpiralParameters::SEGMENTED_SHELVING)
    {
        auto params = job.Params(type);
        params->SetSegmentedShelvingSettings(&shelf);
        return params;
    }

    Job job;
    NMaterialAdvancedRoughSettings rough;
    NMaterialSegmentedShelfSettings shelf;
};

// ---------------------------------------------------------------- shelving

TEST_F(SegmentedSpiralTest, ShelfPassesAreRoundedUpFromTheLargestStock)
{
    const struct {
        double stock, forward, backward;
        int passes;
        double passFeed;
    } cases[] = {
        {2.0, 1, 0, 2, 1.0},    // exactly two feeds: no third pass
        {2.0015, 1, 0, 3, 1.0}, // a hair more than the tolerance: one more
        {3.0, 1, 0.5, 2, 1.5},  // a positive backward feed adds to the pass feed
        {3.0, 1, -0.2, 3, 1.0}, // a negative one does not
        {0.0, 1, 0, 1, 1.0},    // no stock: one pass on the shelf path
        {1.0, 0, 0, 2, 0.5},    // a forward feed of 0 falls back to the spiral feed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        shelf.cwFeed.SetValue(c.forward);
        shelf.ccwFeed.SetValue(c.backward);
        // The settings never go below 0.001: a block without them stands
        // for a forward feed of 0.
        auto params = c.forward == 0 ? job.Params(NSpiralParameters::SEGMENTED_SHELVING) : Shelf();
        Given start(Ring(30 + c.stock, 25 + c.stock, 360));
        Given final(Arc(10, 30, 30, 25));
        Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
        spiral.PreExecute();
        EXPECT_NEAR(spiral.GetMaxRemoval(), c.stock, 1e-9);
        EXPECT_NEAR(spiral.GetPassFeed(), c.passFeed, 1e-12);
        EXPECT_EQ(spiral.GetNbrOfPasses(), c.passes);
    }
}

TEST_F(SegmentedSpiralTest, TiltEnlargesTheStartShapeOnlyBeyondATolerance)
{
    const struct {
        int type;
        double tiltDegrees;
        bool fourAxes;
        bool enlarged;
    } cases[] = {
        {NSpiralParameters::SEGMENTED_SHELVING, 0, false, false},
        {NSpiralParameters::SEGMENTED_SHELVING, 20, false, true},
        {NSpiralParameters::SEGMENTED_SHELVING, 0.01, false, false}, // a box of 0.025 mm or less stays off
        {NSpiralParameters::FINISHING, 20, true, false},             // four-axis finishing never
        {NSpiralParameters::FINISHING, 20, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        job.SetFourAxes(c.fourAxes);
        auto params = Shelf(c.type);
        Given start(Ring(31, 26, 360));
        Given final(Arc(10, 30, 30, 25, Deg(c.tiltDegrees)));
        Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
        spiral.PreExecute();
        const double grown = Points(start)[5].GetRadius() - 31;
        if (c.enlarged) {
            EXPECT_GT(grown, 0.025);
            EXPECT_EQ(spiral.GetNbrOfPasses(), static_cast<int>(std::ceil(1 + grown - 0.001)));
        } else {
            EXPECT_EQ(grown, 0.0);
        }
    }
}

TEST_F(SegmentedSpiralTest, ShelfSweepIsFineNearBothEndsAndBackwardRetracesIt)
{
    auto params = Shelf();
    Given start(Ring(31, 26, 360));
    Given final(Arc(10, 30, 30, 25));
    Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
    spiral.Cut();
    EXPECT_NEAR(spiral.GetShelfStartAngle(), Deg(10), 1e-12);
    EXPECT_NEAR(spiral.GetShelfEndAngle(), Deg(30), 1e-12);
    const std::vector<double>& angles = spiral.GetPassAngles();
    ASSERT_FALSE(angles.empty());
    EXPECT_NEAR(angles.front(), Deg(10), 1e-12);
    EXPECT_LT(angles.back(), Deg(30));
    EXPECT_GE(angles.back(), Deg(29.6) - 1e-9);
    for (size_t i = 1; i < angles.size(); ++i) {
        const double at = angles[i - 1] * 180 / kPi;
        const double step = (angles[i] - angles[i - 1]) * 180 / kPi;
        if (at < 11.9 || at > 28.1)
            ASSERT_NEAR(step, 0.2, 1e-9) << at;
        else if (at > 12.1 && at < 27.9)
            ASSERT_NEAR(step, 1.0, 1e-9) << at;
        else
            ASSERT_TRUE(std::fabs(step - 0.2) < 1e-9 || std::fabs(step - 1.0) < 1e-9) << at;
    }
    // One pass (1 mm stock, 1 mm feed, backward feed 0): forward on the
    // shelf, backward on the same angles in reverse, then the transition at
    // the shelf start and the pass on the shelf path.
    const auto runs = Sweeps(spiral.Out());
    ASSERT_EQ(runs.size(), 3u);
    ASSERT_EQ(runs[1].second.size(), angles.size());
    for (size_t k = 0; k < angles.size(); ++k)
        ASSERT_NEAR(runs[1].second[k].GetAngle().GetRadians(), angles[angles.size() - 1 - k], 1e-9);
    EXPECT_EQ(runs[2].second.size(), 10 + angles.size());
    for (const NPoint5D& p : spiral.Out())
        ASSERT_NEAR(p.GetRadius(), 30, 1e-9);
    EXPECT_EQ(spiral.Out().front().GetFeedRate(), 5);
    EXPECT_EQ(runs[1].second.front().GetFeedRate(), 4);
}

TEST_F(SegmentedSpiralTest, UnwrappedAnglesAreSweptWithinOneTurn)
{
    // An earlier step may leave angles many turns from (-pi, pi]: the shelf
    // and the regions are still cut within one turn.
    const auto unwrap = [](std::vector<NPoint5D> points) {
        for (size_t i = 0; i < points.size(); ++i) {
            const double turns = 2 * kPi * (1000.0 + 7.0 * static_cast<double>(i));
            points[i].SetRA(points[i].GetRadius(), NAngle(points[i].GetAngle().GetRadians() + turns, NAngle::RADIANS));
        }
        return points;
    };
    auto params = Shelf();
    Given start(Ring(31, 26, 360));
    Given plain(Arc(10, 30, 30, 25));
    Given wound(unwrap(Arc(10, 30, 30, 25)));
    Opened<NSegmentedSpiral> reference(&start, &plain, params.get());
    reference.Cut();
    Opened<NSegmentedSpiral> spiral(&start, &wound, params.get());
    spiral.Cut();
    // The same shelf from 10 to 30 degrees (the fine steps near its ends
    // may fall a hair differently after so many turns).
    const std::vector<double>& angles = spiral.GetPassAngles();
    ASSERT_GE(angles.size(), 30u);
    EXPECT_LE(angles.size(), reference.GetPassAngles().size());
    const auto degrees = [](double radians) {
        return std::fmod(std::fmod(radians, 2 * kPi) + 2 * kPi, 2 * kPi) * 180 / kPi;
    };
    EXPECT_NEAR(degrees(angles.front()), 10, 0.25);
    EXPECT_NEAR(degrees(angles.back()), 29.8, 0.25);
    for (const NPoint5D& p : spiral.Out())
        ASSERT_NEAR(p.GetRadius(), 30, 1e-9);

    auto rough = Rough();
    Given ring(Ring(30, 25, 360));
    Given final(unwrap(StockPath([](int deg) { return deg >= 10 && deg <= 40 ? 1.0 : 0.0; })));
    Opened<NSegmentedSpiral> regions(&ring, &final, rough.get());
    regions.PreExecute();
    ASSERT_EQ(regions.GetRegions().size(), 1u);
    EXPECT_NEAR(regions.GetRegions()[0].first, 10, 1e-6);
    EXPECT_NEAR(regions.GetRegions()[0].second, 41, 1e-6);
}

TEST_F(SegmentedSpiralTest, BackwardFeedSetsTheBackwardFractionAndTheZRamp)
{
    const struct {
        double backward, zFeed;
        double offset; // backward fraction above the forward one
    } cases[] = {
        {-0.2, -0.5, 0.125},
        {-0.1, -0.5, 0.1},
        {0, -0.5, 0},
        {-0.2, 0, 0.125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        shelf.ccwFeed.SetValue(c.backward);
        shelf.feedZOffset.SetValue(c.zFeed);
        auto params = Shelf();
        // 2 mm of stock, two passes; the first forward pass runs at 0.5.
        Given start(Ring(32, 27, 360));
        Given final(Arc(10, 30, 30, 25));
        Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
        spiral.Cut();
        const size_t n = spiral.GetPassAngles().size();
        const auto& out = spiral.Out();
        ASSERT_NEAR(out[0].GetRadius(), 31, 1e-9);
        const bool ramp = c.backward < 0;
        const size_t ramps = ramp ? 10 : 1;
        for (size_t j = 0; j < ramps; ++j) {
            const NPoint5D& p = out[n + j];
            ASSERT_TRUE(p.IsBackwardPath());
            EXPECT_NEAR(p.GetZ(), ramp ? -c.zFeed * static_cast<double>(j + 1) / 10.0 : 0.0, 1e-12);
        }
        for (size_t k = n + ramps; k < 2 * n + ramps - 1; ++k) {
            ASSERT_TRUE(out[k].IsBackwardPath());
            ASSERT_NEAR(out[k].GetRadius(), 31 + 2 * c.offset, 1e-9) << k;
            ASSERT_NEAR(out[k].GetZ(), ramp ? -c.zFeed : 0.0, 1e-12);
        }
        // The transition at the shelf start goes from the first pass's
        // depth to the second's while Z rises back to 0.
        const size_t t = 2 * n + ramps - 1;
        for (int s = 0; s < 10; ++s) {
            const double g = (s + 1) / 10.0;
            ASSERT_NEAR(out[t + s].GetAngle().GetRadians(), Deg(10), 1e-12);
            ASSERT_NEAR(out[t + s].GetRadius(), 31 - g, 1e-9);
            ASSERT_NEAR(out[t + s].GetZ(), -c.zFeed * (1 - g), 1e-12);
        }
    }
}

// ---------------------------------------------------------------- regions

TEST_F(SegmentedSpiralTest, RegionsCloseMergeAcrossZeroAndAreOrderedOnce)
{
    using Regions = std::vector<std::pair<double, double>>;
    const auto band = [](std::vector<std::pair<int, int>> ranges) {
        return [ranges](int deg) {
            for (const auto& r : ranges)
                if (r.first <= r.second ? (deg >= r.first && deg <= r.second) : (deg >= r.first || deg <= r.second))
                    return 1.0;
            return 0.0;
        };
    };
    const struct {
        std::function<double(int)> stock;
        int first;
        Regions expected;
    } cases[] = {
        {band({{10, 40}, {43, 80}}), 0, {{10, 81}}},        // 2 degrees apart: merged
        {band({{10, 40}, {44, 80}}), 0, {{10, 41}, {44, 81}}}, // 3 degrees apart: two
        {band({{350, 10}}), 0, {{350, 371}}},               // open at the end, joined to the first
        {band({{350, 10}}), 180, {{350, 371}}},             // closed across 0 within the scan
        {band({{340, 359}}), 0, {{340, 360}}},              // open at the end, closed at 0
        {band({{0, 359}}), 0, {{0, 360}}},                  // stock all round: one whole turn
        {band({{0, 359}}), 90, {{90, 450}}},
        {band({}), 0, {}},
        // Starts 200, 300, 10 in scan order come out 200, 10, 300.
        {band({{200, 210}, {300, 310}, {10, 20}}), 180, {{200, 211}, {10, 21}, {300, 311}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        auto params = Rough();
        Given start(Ring(30, 25, 360));
        Given final(StockPath(c.stock, c.first));
        Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
        spiral.PreExecute();
        EXPECT_EQ(spiral.GetNumberOfTask(), c.expected.size());
        ASSERT_EQ(spiral.GetRegions().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(spiral.GetRegions()[i].first, c.expected[i].first, 1e-9) << i;
            EXPECT_NEAR(spiral.GetRegions()[i].second, c.expected[i].second, 1e-9) << i;
        }
    }
}

TEST_F(SegmentedSpiralTest, MaxRemovalBetweenAnglesKeepsToTheRange)
{
    auto params = Rough();
    Given start(Ring(30, 25, 360));
    // Stock grows with the angle: 355 degrees carries more than 10.
    Given final(StockPath([](int deg) { return deg / 200.0; }));
    Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
    const struct {
        double a, b, expected;
    } cases[] = {
        {100.5, 120.5, 0.6},
        {350, 10.5, 0.05},   // only 0 .. 10 count for a range given backwards
        {340, 370, 359 / 200.0}, // a region unwrapped past 360 holds both sides of 0
        {10.5, 10.7, -NSegmentedSpiral::NOT_FOUND},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(spiral.GetMaxRemovalBetweenAngle(c.a, c.b), c.expected, 1e-9) << c.a << " " << c.b;
}

TEST_F(SegmentedSpiralTest, AdvancedRoughingWithoutRegionsOrWithStockAllRoundFinishes)
{
    for (double stock : {0.0, 0.02, 1.5}) {
        SCOPED_TRACE(stock);
        auto params = Rough();
        Given start(Ring(30, 25, 360));
        Given final(StockPath([stock](int) { return stock; }));
        NSegmentedSpiral spiral(&start, &final, params.get());
        RunSteps({&spiral});
        ASSERT_TRUE(spiral.IsDone());
        if (stock <= NSegmentedSpiral::REGION_STOCK) {
            EXPECT_EQ(spiral.GetNumberOfTask(), 0u);
            EXPECT_FALSE(spiral.CanExecuteTask(0));
            EXPECT_EQ(spiral.GetListOfPoints()->GetNbrOfPoint(), 0u);
            continue;
        }
        // One whole-turn region, cut down to the final outline.
        ASSERT_EQ(spiral.GetRegions().size(), 1u);
        EXPECT_NEAR(spiral.GetRegions()[0].second - spiral.GetRegions()[0].first, 360, 1e-9);
        const auto& out = Points(spiral);
        ASSERT_GT(out.size(), 100u);
        EXPECT_EQ(spiral.GetNumberOfTask(), out.size());
        double innermost = 1e9;
        for (const NPoint5D& p : out)
            innermost = std::min(innermost, p.GetRadius());
        EXPECT_NEAR(innermost, 30 - stock, 0.01);
    }
}

TEST_F(SegmentedSpiralTest, SectionsStepTheDepthWithinTheFeeds)
{
    const struct {
        double stock, forward, backward;
        std::vector<double> fractions; // forward, backward, ... then the last forward
    } cases[] = {
        {3, 1, 1, {0.75, 0.5, 0.25, 0, 0}},
        // No clamp of large removals: 12 mm at 4 + 2 mm per pair is two pairs.
        {12, 4, 2, {2.0 / 3, 0.5, 1.0 / 6, 0, 0}},
        {3, 2, 0, {0.5, 0.5, 0, 0, 0}},
        // A negative backward feed runs the backward section outside the forward one.
        {2, 1.5, -0.5, {0.25, 0.5, 0, 0.25, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        rough.cwFeed.SetValue(c.forward);
        rough.ccwFeed.SetValue(c.backward);
        auto params = Rough();
        Given start(Ring(30, 25, 360));
        const double stock = c.stock;
        Given final(StockPath([stock](int deg) { return deg >= 10 && deg <= 40 ? stock : 0.0; }));
        Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
        spiral.Cut();
        ASSERT_EQ(spiral.GetRegions().size(), 1u);
        // The run-on point and the travel 0 .. 9 on the start shape, then
        // the sections from 10; the run-off point ends the last one.
        const auto& out = spiral.Out();
        for (size_t i = 1; i < 11; ++i)
            ASSERT_NEAR(Degrees(out[i]), static_cast<double>(i - 1), 1e-9);
        const auto runs = Sweeps(out, 11);
        ASSERT_EQ(runs.size(), c.fractions.size());
        double previous = 1.0;
        for (size_t k = 0; k < runs.size(); ++k) {
            const auto& points = runs[k].second;
            ASSERT_EQ(runs[k].first, k % 2 == 1) << k;
            // Forward 10 .. 40, backward 41 .. 10 (the region ends at 41).
            ASSERT_EQ(points.size(), runs[k].first ? 32u : k + 1 == runs.size() ? 32u : 31u) << k;
            EXPECT_NEAR(Degrees(points.front()), runs[k].first ? 41 : 10, 1e-9);
            const double f = FractionOf(points[points.size() / 2], stock);
            EXPECT_NEAR(f, c.fractions[k], 1e-9) << k;
            if (!runs[k].first) {
                EXPECT_LE((previous - f) * stock, c.forward + 1e-9) << "forward depth " << k;
            }
            previous = f;
            EXPECT_EQ(points.front().GetFeedRate(), runs[k].first ? 4 : 5);
        }
    }
}

TEST_F(SegmentedSpiralTest, RunOnTravelAndRunOff)
{
    SetSpiralIn(2, 0);
    SetSpiralOut(3, 4);
    auto params = Rough();
    Given start(Ring(30, 25, 360));
    Given final(StockPath([](int deg) { return (deg >= 10 && deg <= 20) || (deg >= 40 && deg <= 50) ? 1.0 : 0.0; }));
    Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
    spiral.Cut();
    ASSERT_EQ(spiral.GetRegions().size(), 2u);
    const auto& out = spiral.Out();
    // A run-on angle of 0 with a distance of 2: one point at 0 degrees, 2 mm out.
    EXPECT_NEAR(Degrees(out[0]), 0, 1e-9);
    EXPECT_NEAR(out[0].GetRadius(), 32, 1e-9);
    EXPECT_NEAR(out[0].GetBaseRadius(), 27, 1e-9);
    EXPECT_NEAR(Degrees(out[1]), 0, 1e-9);
    EXPECT_NEAR(out[1].GetRadius(), 30, 1e-9);
    // The travel from the first region's end (21) to the second's start (40).
    const auto it = std::find_if(out.begin() + 1, out.end(), [](const NPoint5D& p) {
        return std::fabs(Degrees(p) - 21) < 1e-9 && !p.IsBackwardPath();
    });
    ASSERT_NE(it, out.end());
    for (int j = 21; j < 40; ++j)
        ASSERT_NEAR(Degrees(*(it + (j - 21))), j, 1e-9);
    // The run-off after the last region: 4 points from its end, 0 .. 2.25 mm out.
    for (int j = 0; j < 4; ++j) {
        const NPoint5D& p = out[out.size() - 4 + j];
        EXPECT_NEAR(Degrees(p), 51 + j, 1e-9);
        EXPECT_NEAR(p.GetRadius(), 30 + 0.75 * j, 1e-9);
    }
}

TEST_F(SegmentedSpiralTest, RefusesFeedsThatDoNotAddUp)
{
    // The settings allow a backward feed as negative as the forward feed.
    rough.cwFeed.SetValue(1);
    rough.ccwFeed.SetValue(-1);
    auto params = Rough();
    Given start(Ring(30, 25, 360));
    Given final(StockPath([](int deg) { return deg >= 10 && deg <= 40 ? 1.0 : 0.0; }));
    NSegmentedSpiral spiral(&start, &final, params.get());
    EXPECT_EQ(KeyOf([&] { RunSteps({&spiral}); }), "ERR_SEGMENTED_FEED");

    // Two-phase sweeps without any feed could never reach the final path.
    auto bare = job.Params(NSpiralParameters::ADVANCED_ROUGHING, nullptr, false);
    bare->SetAdvancedRoughSettings(&rough);
    NTwoPhaseSegmentedSpiral twoPhase(&start, &final, bare.get());
    EXPECT_EQ(KeyOf([&] { RunSteps({&twoPhase}); }), "ERR_SEGMENTED_FEED");

    Given shortPath(Arc(10, 10, 30, 25));
    NSegmentedSpiral tooShort(&start, &shortPath, params.get());
    EXPECT_EQ(KeyOf([&] { tooShort.PreExecute(); }), "ERR_SEGMENTED_PATH_TOO_SHORT");
}

// ---------------------------------------------------------------- look-ups and spacing

TEST_F(SegmentedSpiralTest, LookUpsAnswerNotFoundAndWriteBackTheSegment)
{
    auto params = Rough();
    Given start(Ring(30, 25, 10));
    Given final(Arc(10, 30, 30, 25));
    NSegmentedSpiral spiral(&start, &final, params.get());
    const std::vector<NPoint5D> quarter = Arc(0, 90, 30, 25);
    double baseRadius = -1;
    double baseAngle = -1;
    uint32_t index = 77;
    EXPECT_EQ(spiral.Interpolate(quarter, NAngle(Deg(180), NAngle::RADIANS), baseRadius, baseAngle, index),
              NSegmentedSpiral::NOT_FOUND);
    EXPECT_EQ(baseRadius, -1);
    EXPECT_EQ(baseAngle, -1);
    EXPECT_EQ(index, 77u);
    EXPECT_NEAR(spiral.Interpolate(quarter, NAngle(Deg(45.5), NAngle::RADIANS), baseRadius, baseAngle, index), 30,
                1e-9);
    EXPECT_NEAR(baseRadius, 25, 1e-9);
    EXPECT_NEAR(baseAngle, Deg(45.5), 1e-9);
    EXPECT_EQ(index, 45u);

    const std::vector<NPoint5D> ring = Ring(30, 25, 10);
    // From start index 5 the segments 5 .. 20 are tried, modulo 10.
    for (uint32_t s : {NSegmentedSpiral::NO_START_INDEX, 5u}) {
        uint32_t found = s;
        EXPECT_NEAR(spiral.InterpolateBase(ring, NAngle(Deg(100), NAngle::RADIANS), &found), 25, 1e-9);
        EXPECT_EQ(found, 2u);
    }
    uint32_t late = 5;
    spiral.InterpolateBase(ring, NAngle(Deg(300), NAngle::RADIANS), &late);
    EXPECT_EQ(late, 8u);
}

TEST_F(SegmentedSpiralTest, OffsetPointMovesOnlyTowardsAStartShapeOutside)
{
    auto params = Rough();
    Given start(Ring(30, 25, 360));
    Given final(Arc(10, 30, 30, 25));
    NSegmentedSpiral spiral(&start, &final, params.get());
    NPoint5D p;
    p.SetRA(28, NAngle(Deg(30), NAngle::RADIANS));
    p.SetBaseRA(23, NAngle(Deg(30), NAngle::RADIANS));
    NPoint5D q;
    spiral.OffsetPoint(Ring(30, 25, 360), p, 1.0, q);
    EXPECT_NEAR(q.GetRadius(), 30, 1e-9);
    EXPECT_NEAR(q.GetBaseRadius(), 25, 1e-9);
    EXPECT_NEAR(q.GetFinalRadius(), 23, 1e-9);
    spiral.OffsetPoint(Ring(27, 22, 360), p, 1.0, q);
    EXPECT_NEAR(q.GetRadius(), 28, 1e-9);
    EXPECT_NEAR(q.GetBaseRadius(), 23, 1e-9);
    EXPECT_NEAR(q.GetFinalRadius(), 23, 1e-9);
}

TEST_F(SegmentedSpiralTest, SpacingByTimeKeepsTheStepAndCarriesBaseAndFinal)
{
    // t = 20 ms at 3 m/min is 1 mm, times the ratio of the tool path to the
    // contact path (about 30 / 25 here).
    job.options.Rimless.TimeBtwPoints.SetValue(20);
    rough.cwSpeed.SetValue(3);
    rough.ccwSpeed.SetValue(3);
    auto params = Rough();
    Given start(Ring(30, 25, 360));
    Given final(StockPath([](int deg) { return deg >= 10 && deg <= 100 ? 0.5 : 0.0; }));
    Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
    spiral.Cut();
    const std::vector<NPoint5D> raw = spiral.Out();
    spiral.PostExecute();
    const auto& out = Points(spiral);
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ(spiral.GetNumberOfTask(), out.size());
    EXPECT_NEAR(out[0].GetX(), raw[0].GetX(), 1e-12);
    EXPECT_NEAR(out[0].GetFinalX(), raw[0].GetFinalX(), 1e-12);
    size_t backward = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        // Where the path turns back the step is measured along it, so the
        // straight distance may be shorter; never longer.
        const double d = std::hypot(out[i].GetX() - out[i - 1].GetX(), out[i].GetY() - out[i - 1].GetY());
        ASSERT_LE(d, 1.0 * 30 / 25 * 1.2 + 1e-6) << i;
        ASSERT_EQ(out[i].GetFeedRate(), 0.0);
        // Base and final positions follow the tool: the lens point lies 5 mm
        // inside the tool centre, and the final point on the final outline.
        ASSERT_NEAR(std::hypot(out[i].GetBaseX(), out[i].GetBaseY()), out[i].GetRadius() - 5, 0.01) << i;
        ASSERT_GT(std::hypot(out[i].GetFinalX(), out[i].GetFinalY()), 24.4) << i;
        backward += out[i].IsBackwardPath() ? 1 : 0;
    }
    EXPECT_GT(backward, 0u);

    // Without any speed the spacing could never move on: refused.
    auto still = job.Params(NSpiralParameters::ADVANCED_ROUGHING, nullptr, false);
    still->SetAdvancedRoughSettings(&rough);
    Opened<NSegmentedSpiral> stuck(&start, &final, still.get());
    stuck.Cut();
    for (NPoint5D& p : stuck.GetListOfPoints()->GetPoints())
        p.SetFeedRate(0);
    EXPECT_EQ(KeyOf([&] { stuck.PostExecute(); }), "ERR_SEGMENTED_FEED_RATE");
}

TEST_F(SegmentedSpiralTest, ExportsOneRowOfEightValuesPerPoint)
{
    auto params = Shelf();
    Given start(Ring(30, 25, 360));
    Given final(Arc(10, 30, 30, 25));
    Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
    auto& points = spiral.GetListOfPoints()->GetPoints();
    for (int i = 0; i < 3; ++i) {
        NPoint5D p(i + 1.0, 2.0);
        p.SetBaseXY(0.5, 0.25);
        p.SetFinalXY(3, 4);
        p.SetGamma(0.125);
        p.SetBackwardPath(i == 1);
        points.push_back(p);
    }
    spiral.PostExecute();
    ASSERT_EQ(spiral.GetNumberOfTask(), 3u);
    const std::string text = Export(spiral);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), spiral.GetNumberOfTask() + 1);
    EXPECT_EQ(lines[0], "X,Y,BaseX,BaseY,FinalX,FinalY,Gamma,Backward?");
    EXPECT_EQ(lines[1], "1,2,0.5,0.25,3,4,0.125,0");
    EXPECT_EQ(lines[2], "2,2,0.5,0.25,3,4,0.125,1");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 7) << lines[i];
}

TEST_F(SegmentedSpiralTest, PlainLookUpsTakeTheLastOrOutermostSegment)
{
    auto params = Shelf();
    Given start(Ring(30, 25, 360));
    Given final(Arc(10, 30, 30, 25));
    NSegmentedSpiral spiral(&start, &final, params.get());
    const auto at = [](double r, double deg) {
        NPoint5D p;
        p.SetRA(r, NAngle(Deg(deg), NAngle::RADIANS));
        p.SetBaseRA(r - 5, NAngle(Deg(deg), NAngle::RADIANS));
        return p;
    };
    // A list that doubles back: 50, 60, 80, 70 degrees. The second and the
    // third segment both hold 75 degrees; the later one answers.
    const std::vector<NPoint5D> back = {at(10, 50), at(20, 60), at(30, 80), at(40, 70)};
    EXPECT_NEAR(spiral.InterpolateX(back, Deg(75)), (back[2].GetX() + back[3].GetX()) / 2, 1e-9);
    EXPECT_NEAR(spiral.InterpolateBaseY(back, Deg(75)), (back[2].GetBaseY() + back[3].GetBaseY()) / 2, 1e-9);
    EXPECT_EQ(spiral.InterpolateY(std::vector<NPoint5D>{at(10, 0), at(10, 10)}, Deg(90)), 0.0);
    // The outermost of the two radii at 75 degrees, and no answer from the
    // closing segment (270 back to 0).
    double baseRadius = 0;
    double baseAngle = 0;
    EXPECT_NEAR(spiral.InterpolateMaxR(back, Deg(75), baseRadius, baseAngle), 35, 1e-9);
    EXPECT_NEAR(spiral.InterpolateMaxR(back, Deg(55), baseRadius, baseAngle), 15, 1e-9);
    EXPECT_NEAR(baseRadius, 10, 1e-9);
    EXPECT_NEAR(baseAngle, Deg(55), 1e-9);
    const std::vector<NPoint5D> square = {at(10, 0), at(10, 90), at(10, 180), at(10, 270)};
    EXPECT_NEAR(spiral.InterpolateMaxR(square, Deg(45), baseRadius, baseAngle), 10, 1e-9);
    EXPECT_EQ(spiral.InterpolateMaxR(square, Deg(315), baseRadius, baseAngle), 0.0);
}

TEST_F(SegmentedSpiralTest, ContactPointsKeepTheLastOneAcrossAJump)
{
    job.settings.mSpiral.feed.SetValue(0.5);
    auto params = Shelf();
    params->SetBladeRadius(5);
    Given start(Ring(31, 26, 360));
    Given final(Arc(10, 30, 30, 25));
    Opened<NSegmentedSpiral> spiral(&start, &final, params.get());
    auto& points = spiral.GetListOfPoints()->GetPoints();
    // A counter-clockwise arc at radius 30: the contact lies 5 mm inside.
    for (int deg = 0; deg <= 30; deg += 5) {
        NPoint5D p;
        p.SetRA(30, NAngle(Deg(deg), NAngle::RADIANS));
        points.push_back(p);
    }
    // A backward point has the same bisector as the path run forwards.
    double forward = 0;
    double backward = 0;
    NSegmentedSpiral::FindAnglesNew(3, points, &forward);
    std::vector<NPoint5D> reversed(points.rbegin(), points.rend());
    reversed[3].SetBackwardPath(true);
    NSegmentedSpiral::FindAnglesNew(3, reversed, &backward);
    EXPECT_NEAR(backward, forward, 1e-12);

    spiral.FindContactPoints();
    for (size_t i = 0; i < points.size(); ++i) {
        ASSERT_NEAR(std::hypot(points[i].GetBaseX(), points[i].GetBaseY()), 25, 1e-9) << i;
        ASSERT_NEAR(points[i].GetFinalX(), points[i].GetBaseX(), 1e-12) << i;
    }
    EXPECT_NEAR(std::cos(points[3].GetGamma() - Deg(15)), 1, 1e-9);
    // From point 3 on, a contact point more than 3 mm (in |X| or |Y|) from
    // the last one keeps the last one and its gamma becomes 0.
    points[3].SetBaseXY(0, 0);
    spiral.InterpolateContactPoint(4);
    EXPECT_EQ(points[4].GetBaseX(), 0.0);
    EXPECT_EQ(points[4].GetGamma(), 0.0);
    points[1].SetBaseXY(0, 0);
    spiral.InterpolateContactPoint(2);
    EXPECT_NEAR(std::hypot(points[2].GetBaseX(), points[2].GetBaseY()), 25, 1e-9);
}

// ---------------------------------------------------------------- two-phase

TEST_F(SegmentedSpiralTest, TwoPhaseRegionsKeepEachPhaseWithinItsFeed)
{
    const struct {
        double stock, buffer, f1, f2;
        std::vector<double> fractions; // alternating forward/backward, then the last forward at 0
        std::vector<double> speeds;
    } cases[] = {
        // 2.5 mm of bulk at 1 mm: 3 phase-one cuts; 0.5 mm at 0.25: 2 phase-two cuts.
        {3, 0.5, 1, 0.25, {1, 1 - 2.5 / 9, 1 - 5.0 / 9, 1.0 / 6, 1.0 / 12, 0, 0}, {4, 4, 4, 4, 2, 2, 2}},
        // Less stock than the buffer: phase two only, stepping the whole
        // stock; an odd count of sweeps gets a retrace to end backwards.
        {0.2, 0.5, 1, 0.25, {1, 0.5, 0, 0, 0}, {4, 2, 2, 2, 2}},
        // A buffer thinner than one skim feed still gets one skim pass.
        {2, 0.1, 1, 0.25, {1, 0.525, 0.05, 0, 0}, {4, 4, 4, 2, 2}},
        // No clamp of large removals: 12 mm at 4 mm per pass.
        {12, 0, 4, 0.25, {1, 2.0 / 3, 1.0 / 3, 0, 0}, {4, 4, 4, 4, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        SetTwoPhase(c.buffer, c.f1, c.f2);
        auto params = Rough();
        Given start(Ring(30, 25, 360));
        const double stock = c.stock;
        Given final(StockPath([stock](int deg) { return deg >= 10 && deg <= 40 ? stock : 0.0; }));
        Opened<NTwoPhaseSegmentedSpiral> spiral(&start, &final, params.get());
        spiral.Cut();
        const auto runs = Sweeps(spiral.Out(), 11);
        std::vector<double> fractions;
        std::vector<double> speeds;
        for (const auto& run : runs) {
            fractions.push_back(FractionOf(run.second[run.second.size() / 2], stock));
            speeds.push_back(run.second.front().GetFeedRate());
        }
        const std::vector<double>& expected = c.fractions;
        ASSERT_EQ(fractions.size(), expected.size());
        for (size_t k = 0; k < fractions.size(); ++k) {
            EXPECT_NEAR(fractions[k], expected[k], 1e-9) << k;
            if (k > 0) {
                EXPECT_LE((fractions[k - 1] - fractions[k]) * stock, (speeds[k] == 4 ? c.f1 : c.f2) + 1e-9)
                    << "depth of sweep " << k;
            }
        }
        EXPECT_EQ(speeds, c.speeds);
        EXPECT_EQ(spiral.GetTransitionPath().size(), 0u);
    }
}

TEST_F(SegmentedSpiralTest, TwoPhaseShelfCutsToTheTransitionPathThenMarksTheSkim)
{
    SetTwoPhase(0.5, 1, 0.25);
    auto params = Shelf();
    Given start(Ring(32.5, 27.5, 360));
    Given final(Arc(10, 30, 30, 25));
    WorkingFolder here;
    const std::filesystem::path file = here.Path() / "C:" / "Temp" / "Transition.csv";
    std::filesystem::create_directories(file.parent_path());
    Opened<NTwoPhaseSegmentedSpiral> spiral(&start, &final, params.get());
    spiral.Cut();
    // 2 mm to the transition path at 1 mm, 0.5 mm of skim at 0.25 mm.
    EXPECT_EQ(spiral.GetPhaseOnePasses(), 2);
    EXPECT_EQ(spiral.GetPhaseTwoPasses(), 2);
    EXPECT_EQ(spiral.GetNbrOfPasses(), 4);
    ASSERT_EQ(spiral.GetTransitionPath().size(), 21u);
    EXPECT_NEAR(spiral.GetTransitionPath()[3].GetRadius(), 30.5, 1e-12);

    const std::string text = ReadFile(file.string());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
    char first[160];
    const NPoint5D& p0 = spiral.GetTransitionPath()[0];
    std::snprintf(first, sizeof first, "%f,%f,%f,%f,", p0.GetX(), p0.GetY(), p0.GetRadius(),
                  p0.GetAngle().GetRadians());
    EXPECT_EQ(text.substr(0, text.find('\n')), first);
    EXPECT_EQ(std::string(first), "30.036636,5.296269,30.500000,0.174533,");

    // Phase-one points run between the start shape and the transition path,
    // phase-two points between it and the final path and are marked (the
    // transitions stand at the shelf start).
    size_t phaseTwo = 0;
    for (const NPoint5D& p : spiral.Out()) {
        if (p.GetAngle().GetRadians() < Deg(10.5))
            continue;
        phaseTwo += p.IsPhaseTwoPoint() ? 1 : 0;
        if (p.IsPhaseTwoPoint())
            ASSERT_LE(p.GetRadius(), 30.5 + 1e-9);
        else
            ASSERT_GE(p.GetRadius(), 30.5 - 1e-9);
        ASSERT_TRUE(std::isfinite(p.GetX()));
    }
    EXPECT_GT(phaseTwo, 50u);
    const NPoint5D& last = spiral.Out().back();
    EXPECT_TRUE(last.IsPhaseTwoPoint());
    EXPECT_NEAR(last.GetRadius(), 30, 1e-9);
    EXPECT_EQ(last.GetFeedRate(), 5);
}

} // namespace
