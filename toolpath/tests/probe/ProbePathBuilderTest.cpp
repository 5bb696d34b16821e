// The probe path builders: segments, dwells and the Z-trigger sequence with
// their measurement points and times, soft approaches and departures with
// their turn direction, single moves slowed to the axis limits, and the
// smallest safe probe radius next to chuck, clamp and block.

#include "ProbeFixture.h"

#include "job/outline/NShapePoint.h"
#include "tooling/NChuckStore.h"
#include "toolpath/phase/probe/NProbePhaseBase.h"

#include <cmath>

using namespace probefixture;

namespace {

class Builder : public NProbePhaseBase {
public:
    explicit Builder(int triggerAxis = 0) : NProbePhaseBase(nullptr, triggerAxis) {}
    void Calculate() override {}
    // A start point at (x, c, z).
    void Start(double x, double c, double z = 0.0)
    {
        mToolPath.push_back(MakePoint(x, c, z, 0.0, false));
    }
    std::vector<NToolPathPoint>& Path() { return mToolPath; }
    const std::vector<NToolPathPoint>& Path() const { return mToolPath; }
};

std::vector<double> Times(const std::vector<NToolPathPoint>& path, size_t from = 0)
{
    std::vector<double> times;
    for (size_t i = from; i < path.size(); ++i)
        times.push_back(path[i].GetTime());
    return times;
}

NJob::NShapePoint PolarShapePoint(double r, double a)
{
    NJob::NShapePoint point("", nullptr);
    point.R.SetValue(r);
    point.A.SetRadians(a);
    return point;
}

} // namespace

TEST(ProbePathBuilder, SegmentsAndDwellsPlaceTheMeasurementInTheirMiddle)
{
    Builder b;
    b.AddSegment(10, 0, 0, 20, 1, 0, 200, true);
    const auto& path = b.Path();
    ASSERT_EQ(path.size(), 4u);
    ExpectNear({path[0].GetX(), path[1].GetX(), path[2].GetX(), path[3].GetX()}, {11, 15, 19, 20}, 1e-12, "X");
    ExpectNear({path[0].GetC(), path[1].GetC(), path[2].GetC(), path[3].GetC()}, {0.1, 0.5, 0.9, 1.0}, 1e-12, "C");
    ExpectNear(Times(path), {0.05, 0.05, 0.05, 0.05}, 1e-12, "time");
    EXPECT_EQ(Flagged(path), std::vector<size_t>{1});
    for (const NToolPathPoint& p : path) {
        EXPECT_EQ(p.GetPlaneX(), p.GetX());
        EXPECT_EQ(p.GetPlaneY(), 0.0);
        EXPECT_EQ(p.GetY(), 0.0);
        EXPECT_EQ(p.GetB(), 0.0);
    }
    b.AddSegment(20, 1, 0, 30, 1, 0, 200, false);
    EXPECT_EQ(Flagged(path), std::vector<size_t>{1});

    // A shape point's dwell: 75 ms in three points, the middle one flagged.
    Builder dwell;
    dwell.AddProbePoint(PolarShapePoint(30, 0.5));
    ASSERT_EQ(dwell.Path().size(), 3u);
    ExpectNear(Times(dwell.Path()), {0.025, 0.025, 0.025}, 1e-12);
    EXPECT_EQ(Flagged(dwell.Path()), std::vector<size_t>{1});
    EXPECT_EQ(dwell.Path()[1].GetX(), 30);
    EXPECT_EQ(dwell.Path()[1].GetC(), 0.5);
}

TEST(ProbePathBuilder, ZTriggerSequenceDipsMeasuresOnceAndSkipsTheApproachWhenAlreadyDown)
{
    Builder b(NProbePhaseBase::kTriggerAxisZ);
    b.Start(20, 1);
    b.AddZTriggerProbePoint(22, 1);
    auto& path = b.Path();
    ASSERT_EQ(path.size(), 17u); // start + 16
    EXPECT_EQ(Flagged(path), std::vector<size_t>{14});
    EXPECT_EQ(path[14].GetZ(), 0.0);
    EXPECT_EQ(path[14].GetX(), 22.0);
    EXPECT_NEAR(path[4].GetZ(), -0.1, 1e-12); // end of the 200 ms approach
    double total = 0;
    for (double t : Times(path))
        total += t;
    EXPECT_NEAR(total, 0.45, 1e-12);
    EXPECT_EQ(path.back().GetZ(), 0.0);

    // After another sequence (which ends at Z 0): 16 again.
    b.AddZTriggerProbePoint(24, 1);
    EXPECT_EQ(path.size(), 33u);
    // From a point exactly at Z -0.1: the 200 ms approach is left out.
    b.Start(24, 1, -0.1);
    b.AddZTriggerProbePoint(24, 1);
    EXPECT_EQ(path.size(), 34u + 12u);
    EXPECT_EQ(Flagged(path).size(), 3u);

    // AddProbePoint with a Z trigger runs the sequence, whatever dwell and flag.
    Builder probe(NProbePhaseBase::kTriggerAxisZ);
    probe.Start(20, 1);
    probe.AddProbePoint(20, 1, 75, false);
    EXPECT_EQ(probe.Path().size(), 17u);
    EXPECT_EQ(Flagged(probe.Path()).size(), 1u);
}

TEST(ProbePathBuilder, MoveAndProbeRadialAndWithZTrigger)
{
    Builder radial;
    radial.Start(19, 0.3);
    radial.AddMoveToAndProbePoint(20, 0.3, 50); // 1 mm at 50 mm/s
    const auto& path = radial.Path();
    ASSERT_EQ(path.size(), 12u);
    ExpectNear(Times(path, 1), {0.02, 0.02, 0.02, 0.02, 0.02, 0.1 / 3, 0.1 / 3, 0.1 / 3, 0.2 / 3, 0.2 / 3, 0.2 / 3},
               1e-12);
    EXPECT_EQ(Flagged(path), std::vector<size_t>{10}); // the tenth of the eleven
    EXPECT_NEAR(path[5].GetX(), 19 + (1 - std::exp(-5.0)), 1e-12);
    EXPECT_EQ(path[10].GetX(), 20);

    Builder z(NProbePhaseBase::kTriggerAxisZ);
    z.Start(19, 0.3);
    z.AddMoveToAndProbePoint(20, 0.3, 50);
    ASSERT_EQ(z.Path().size(), 1u + 1u + 16u);
    EXPECT_NEAR(z.Path()[1].GetTime(), 0.02, 1e-12);
    EXPECT_EQ(Flagged(z.Path()).size(), 1u);
}

TEST(ProbePathBuilder, SoftApproachTurnsForwardAndDepartureEndsOnTheTarget)
{
    struct Case {
        double fromC, toC, turn;
    } cases[] = {
        {6.0, 0.2, 0.2 - 6.0 + 2 * kPi}, // across 0: forward by 0.483
        {0.2, 6.0, 5.8},                 // forward by 5.8, not back by 0.483
        {1.0, 0.5, -0.5},                // a small step back stays back
    };
    for (const Case& c : cases) {
        Builder approach;
        approach.Start(10, c.fromC);
        approach.AddMoveToPoint(12, c.toC, 20, false);
        ASSERT_EQ(approach.Path().size(), 6u);
        for (int i = 0; i < 5; ++i) {
            const double f = 1 - std::exp(-(i + 1.0));
            EXPECT_NEAR(approach.Path()[1 + i].GetC(), c.fromC + f * c.turn, 1e-12) << c.fromC;
            EXPECT_NEAR(approach.Path()[1 + i].GetX(), 10 + 2 * f, 1e-12);
        }
        EXPECT_TRUE(Flagged(approach.Path()).empty());

        Builder departure;
        departure.Start(10, c.fromC);
        departure.AddMoveToPointReversed(12, c.toC, 20);
        const double fractions[] = {std::exp(-4.0), std::exp(-3.0), std::exp(-2.0), std::exp(-1.0), 1.0};
        ASSERT_EQ(departure.Path().size(), 6u);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(departure.Path()[1 + i].GetC(), c.fromC + fractions[i] * c.turn, 1e-12) << c.fromC;
        EXPECT_EQ(departure.Path().back().GetX(), 12.0);
    }

    // Every step of approach and departure takes the whole move's time.
    Builder timed;
    timed.Start(10, 0);
    timed.AddMoveToPoint(13, 0, 30, false);
    Builder back;
    back.Start(13, 0);
    back.AddMoveToPointReversed(10, 0, 30);
    for (const Builder* b : {&timed, &back})
        ExpectNear(Times(b->Path(), 1), {0.1, 0.1, 0.1, 0.1, 0.1}, 1e-12);
}

TEST(ProbePathBuilder, ShortMovesAreLeftOutWhereTheBuilderSaysSo)
{
    struct Case {
        const char* name;
        double distance; // at 100 mm/s
        bool normalKept, zTriggerKept;
    } cases[] = {
        {"7 ms", 0.7, false, false},
        {"9 ms", 0.9, true, true},
        {"no move", 0.0, false, false},
    };
    for (const Case& c : cases) {
        Builder normal;
        normal.Start(10, 0);
        normal.AddMoveToPoint(10 + c.distance, 0, 100, true);
        EXPECT_EQ(normal.Path().size(), c.normalKept ? 2u : 1u) << c.name;
        Builder z;
        z.Start(10, 0);
        z.AddMoveToZTriggerPoint(10 + c.distance, 0, 100);
        EXPECT_EQ(z.Path().size(), c.zTriggerKept ? 2u : 1u) << c.name;
        // A single move is always appended.
        Builder single;
        single.Start(10, 0);
        single.AddSingleMoveToPoint(10 + c.distance, 0, 100, true);
        ASSERT_EQ(single.Path().size(), 2u) << c.name;
        EXPECT_TRUE(single.Path()[1].GetMeasurePoint());
    }
    // With the Z trigger the normal and single moves are the Z-trigger move.
    Builder z(NProbePhaseBase::kTriggerAxisZ);
    z.Start(10, 0);
    z.AddMoveToPoint(10.7, 0, 100, false);
    z.AddSingleMoveToPoint(10.7, 0, 100, true);
    EXPECT_EQ(z.Path().size(), 1u);
}

TEST(ProbePathBuilder, SingleMovesAreSlowedUntilNoAxisIsTooFast)
{
    Builder b;
    b.Start(10, 0);
    NToolPathPoint far;
    far.SetP(40, 0, 0, 0, 0, 0, 40, 0);
    EXPECT_DOUBLE_EQ(b.GetFeedModifierForPoint(far, 30), 0.421875); // X 12.66 mm/s
    b.AddSingleMoveToPoint(40, 0, 30, false);
    EXPECT_NEAR(b.Path().back().GetTime(), 30 / (30 * 0.421875), 1e-12);

    // A quarter turn at 10 mm: the table, not X, sets the limit (0.75^7).
    Builder turn;
    turn.Start(10, 0);
    NToolPathPoint quarter;
    quarter.SetP(10, 0, 0, 0, 0, kPi / 2, 10, 0);
    const double m = turn.GetFeedModifierForPoint(quarter, 100);
    EXPECT_NEAR(m, std::pow(0.75, 7), 1e-12);
    const double seconds = 10 * std::sqrt(2.0) / (100 * m);
    EXPECT_LE(90 / seconds, 90.0);
    EXPECT_GT(90 / (seconds * 0.75), 90.0);

    // Across angle 0 the short way counts: from 6.2 to 0.1 is a small step.
    Builder across;
    across.Start(10, 6.2);
    NToolPathPoint near0;
    near0.SetP(10, 0, 0, 0, 0, 0.1, 10, 0);
    EXPECT_EQ(across.GetFeedModifierForPoint(near0, 2), 1.0);

    // A move to where the probe already is: no limit, no time.
    Builder still;
    still.Start(10, 0.4);
    NToolPathPoint same;
    same.SetP(10, 0, 0, 0, 0, 0.4, 10, 0);
    EXPECT_EQ(still.GetFeedModifierForPoint(same, 30), 1.0);
    still.AddSingleMoveToPoint(10, 0.4, 30, false);
    EXPECT_EQ(still.Path().back().GetTime(), 0.0);
}

TEST(ProbePathBuilder, MovesOnAnEmptyPathStartAtTheirTarget)
{
    Builder b;
    EXPECT_EQ(b.GetLastToolPathPoint(), nullptr);
    b.AddSingleMoveToPoint(20, 1, 30, false);
    ASSERT_EQ(b.Path().size(), 1u);
    EXPECT_EQ(b.Path()[0].GetTime(), 0.0);
    EXPECT_EQ(b.GetLastToolPathPoint(), &b.Path()[0]);

    Builder approach;
    approach.AddMoveToPoint(20, 1, 30, false);
    ASSERT_EQ(approach.Path().size(), 5u);
    for (const NToolPathPoint& p : approach.Path()) {
        EXPECT_EQ(p.GetX(), 20);
        EXPECT_EQ(p.GetTime(), 0.0);
    }
    Builder z(NProbePhaseBase::kTriggerAxisZ);
    z.AddZTriggerProbePoint(20, 1);
    EXPECT_EQ(z.Path().size(), 16u);
}

TEST(ProbePathBuilder, SmallProbeRadiusKeepsClearOfChuckClampAndBlock)
{
    NChuck round("Round", "chucks", 40, 40, 7, true); // 20.5 mm at every angle
    NTopSideClamp clamp("Clamp", 3, 44, 44);          // 22.5 mm
    NCycleParams cycle;
    struct Case {
        const char* name;
        NChuck* chuck;
        NTopSideClamp* clamp;
        double block;
        int32_t type;
        bool inside;
        double minimum;
        double expected;
    } cases[] = {
        {"nothing in the way", nullptr, nullptr, 0, NCyclePhase::PHASE_PROBING, false, 12, 12},
        {"half the block", nullptr, nullptr, 30, NCyclePhase::PHASE_PROBING, false, 12, 15},
        {"minimum beyond the block", nullptr, nullptr, 20, NCyclePhase::PHASE_PROBING, false, 25, 25},
        {"chuck", &round, nullptr, 20, NCyclePhase::PHASE_PROBING, false, 12, 20.5},
        {"clamp over chuck", &round, &clamp, 20, NCyclePhase::PHASE_PROBING, false, 12, 22.5},
        {"initial, inside allowed", nullptr, nullptr, 20, NCyclePhase::PHASE_INITIAL_PROBING, true, 30, 15},
        {"initial, inside not allowed", nullptr, nullptr, 20, NCyclePhase::PHASE_INITIAL_PROBING, false, 30, 30},
        {"initial, chuck beyond the limit", &round, nullptr, 20, NCyclePhase::PHASE_INITIAL_PROBING, true, 30,
         20.5},
        {"edge probing is never limited", nullptr, nullptr, 20, NCyclePhase::PHASE_PROBING, true, 30, 30},
    };
    for (const Case& c : cases) {
        Builder b;
        b.mChuck = c.chuck;
        b.mTopSideClamp = c.clamp;
        b.mPhaseType = c.type;
        cycle.SetBlockDimensions(c.block, 10);
        cycle.SetCanInitialProbeInsideShape(c.inside);
        b.mCycleParams = &cycle;
        EXPECT_NEAR(b.GetSmallProbeRadius(Deg(30), c.minimum), c.expected, 1e-12) << c.name;
    }
}
