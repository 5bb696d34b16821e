// The standard spiral: its task plan (run-on, spiral, final shape, lift-off),
// revolutions, section points, refusals of unusable input, spacing by time
// with the finishing speed check, contact points and its CSV export.

#include "toolpath/tests/PathFixture.h"
#include "toolpath/tests/RingPath.h"

#include "toolpath/spiral/NSpiralToolPath.h"

#include <bit>
#include <cstdint>

using namespace pathfixture;
using ringpath::Ring;

namespace {

// Opens the protected plan and lists for the tests.
class Spiral : public NSpiralToolPath {
public:
    using NSpiralToolPath::NSpiralToolPath;
    using NSpiralToolPath::RampTilt;
    void SetRevolutions(double revolutions) { mSpiralRevolutions = revolutions; }
    void SetSpeedRatios(std::vector<std::pair<NAngle, double>> ratios) { mSpeedRatios = std::move(ratios); }
    void SetSections(int runOn, int liftOff)
    {
        mRunOnTasks = runOn;
        mLiftOffTasks = liftOff;
    }
    std::vector<NPoint5D>& Out() { return mListOfPoints->GetPoints(); }
    // Runs the plan and every task, without the post-processing.
    void RunTasks()
    {
        PreExecute();
        for (unsigned long i = 0; i < GetNumberOfTask(); ++i)
            ExecuteTask(i);
    }
};

class SpiralTest : public testing::Test {
protected:
    void SetSpiralIn(double distance, double angle, double contactAngle = 0)
    {
        job.settings.mSpiralIn.distance.SetValue(distance);
        job.settings.mSpiralIn.angle.SetAngle(NAngle(Deg(angle), NAngle::RADIANS));
        job.settings.mSpiralIn.contactAngle.SetAngle(NAngle(Deg(contactAngle), NAngle::RADIANS));
    }
    void SetSpiralOut(double distance, double angle)
    {
        job.settings.mSpiralOut.distance.SetValue(distance);
        job.settings.mSpiralOut.angle.SetAngle(NAngle(Deg(angle), NAngle::RADIANS));
    }

    Job job;
};

struct PlanCase {
    int type;
    int points;
    double startDistance, startAngle, entryAngle;
    double endDistance, endAngle;
    double revolutions;
    int runOn, spiral, finalShape, liftOff;
    double absoluteStart; // degrees
};

TEST_F(SpiralTest, PlansTheTasksOfEachSection)
{
    const PlanCase cases[] = {
        // No run-on without angle and distance; revolutions 0 give no spiral.
        {3, 360, 0, 0, 0, 0, 0, 0, 0, 0, 361, 0, 0},
        // 30.5 degrees over a 1-degree path: the first task adds nothing.
        {3, 360, 2, 30.5, 40, 0, 0, 0, 32, 0, 361, 0, 9.5},
        // An angle without distance gives no run-on.
        {3, 360, 0, 30, 10, 0, 0, 0, 0, 0, 361, 0, 340},
        // 0.5525 turns = 198.9 degrees, counted from the point before.
        {3, 360, 0, 0, 0, 0, 0, 0.5525, 0, 199, 361, 0, 0},
        // The lift-off counts from its angle, also without distance.
        {3, 360, 0, 0, 0, 0, 10.5, 0, 0, 0, 361, 11, 0},
        // Safety bevels run 1.005 turns: 400 * 1.005 truncates to 401.
        {23, 400, 0, 0, 0, 0, 0, 0, 0, 0, 402, 0, 0},
        {25, 400, 0, 0, 0, 2, 2.6, 1, 0, 400, 402, 3, 0},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        SetSpiralIn(c.startDistance, c.startAngle, c.entryAngle);
        SetSpiralOut(c.endDistance, c.endAngle);
        const auto params = job.Params(c.type);
        Given start(Ring(40, 35, c.points));
        Given final(Ring(30, 25, c.points));
        Spiral spiral(&start, &final, params.get());
        spiral.SetRevolutions(c.revolutions);
        spiral.PreExecute();
        EXPECT_EQ(spiral.GetRunOnTasks(), c.runOn);
        EXPECT_EQ(spiral.GetSpiralTasks(), c.spiral);
        EXPECT_EQ(spiral.GetFinalShapeTasks(), c.finalShape);
        EXPECT_EQ(spiral.GetLiftOffTasks(), c.liftOff);
        EXPECT_EQ(spiral.GetNumberOfTask(),
                  static_cast<unsigned long>(c.runOn + c.spiral + c.finalShape + c.liftOff));
        EXPECT_NEAR(spiral.GetAbsoluteStartAngle(), c.absoluteStart, 1e-9);
        // The index is back at the start index for the tasks.
        EXPECT_EQ(spiral.GetPointIndex(),
                  static_cast<int>(NSpiralToolPath::FindStartIndex(Points(final), Deg(c.absoluteStart))));
    }
}

TEST_F(SpiralTest, SwitchBacksInTheLiftOffWindowLengthenTheFinalSection)
{
    SetSpiralOut(1, 25);
    auto path = Ring(30, 25, 36);
    // A switch-back (10 -> 8 degrees) in the first step of the lift-off window.
    path[2].SetRA(30, NAngle(Deg(8), NAngle::RADIANS));
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    Given start(Ring(40, 35, 36));
    Given final(path);
    Spiral spiral(&start, &final, params.get());
    spiral.SetRevolutions(0);
    spiral.PreExecute();
    EXPECT_EQ(spiral.GetLiftOffTasks(), 3);
    EXPECT_EQ(spiral.GetFinalShapeTasks(), 38);
}

TEST_F(SpiralTest, CountsRevolutionsFromTheLargestRemoval)
{
    job.settings.mSpiral.feed.SetValue(2);
    {
        // Roughing: 4 mm of stock, 2 mm per turn; no tilt box.
        const auto params = job.Params(NSpiralParameters::ROUGHING);
        Given start(Ring(40, 29, 72));
        Given final(Ring(30, 25, 72, Deg(10)));
        Spiral spiral(&start, &final, params.get());
        spiral.PreExecute();
        EXPECT_NEAR(spiral.GetSpiralRevolutions(), 2.0, 1e-9);
        EXPECT_NEAR(Points(start)[5].GetRadius(), 40, 1e-12);
    }
    {
        // Grooving with a 2 mm tool tilted 10 degrees: a box of tan(10) mm
        // enlarges the start shape.
        const auto params = job.Params(NSpiralParameters::GROOVING, &job.angled);
        job.angled.SetLength(2);
        Given start(Ring(40, 29, 72));
        Given final(Ring(30, 25, 72, Deg(10)));
        Spiral spiral(&start, &final, params.get());
        spiral.PreExecute();
        const double box = std::tan(Deg(10));
        EXPECT_NEAR(spiral.GetSpiralRevolutions(), (4 + box) / 2, 1e-9);
        for (const NPoint5D& p : Points(start))
            ASSERT_NEAR(p.GetRadius(), 40 + box, 1e-9);
        EXPECT_NE(TplLog().find("Adjusting Start Shapes because of tilt by a box of 0.176327 mm"), std::string::npos);
    }
}

TEST_F(SpiralTest, SectionPointsApproachCutAndLeaveTheLens)
{
    // 4 run-on tasks (2.5 degrees), 4 spiral tasks (3.5 degrees of turn),
    // 360 + 1 final-shape tasks and 4 lift-off tasks (3.5 degrees).
    SetSpiralIn(2, 2.5, 2.5);
    SetSpiralOut(2, 3.5);
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    Given start(Ring(40, 35, 360));
    Given final(Ring(30, 25, 360));
    Spiral spiral(&start, &final, params.get());
    spiral.SetRevolutions(3.5 / 360);
    spiral.RunTasks();
    ASSERT_EQ(spiral.GetRunOnTasks(), 4);
    ASSERT_EQ(spiral.GetSpiralTasks(), 4);
    ASSERT_EQ(spiral.GetLiftOffTasks(), 4);
    const auto& out = spiral.Out();
    ASSERT_EQ(out.size(), 4u + 4 + 361 + 4);
    const double expected[] = {42, 41.5, 41, 40.5, 40, 37.5, 35, 32.5};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i].GetRadius(), expected[i], 1e-9) << i;
    for (size_t i = 8; i < 8 + 361; ++i)
        ASSERT_NEAR(out[i].GetRadius(), 30, 1e-9) << i;
    const double liftOff[] = {30, 30.5, 31, 31.5};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(out[369 + i].GetRadius(), liftOff[i], 1e-9) << i;
    // The first point starts at the start angle ahead of the entry angle.
    // The start index is the first point that reaches the angle (here 0).
    EXPECT_NEAR(out[0].GetAngle().GetRadians(), Deg(1), 1e-12);
    EXPECT_EQ(out[0].GetFeedRate(), params->GetStartSpeed());
    EXPECT_EQ(out.back().GetFeedRate(), params->GetEndSpeed());
    // Final-shape points remember their lens point as final position.
    EXPECT_NEAR(std::hypot(out[100].GetFinalX(), out[100].GetFinalY()), 25, 1e-9);
}

TEST_F(SpiralTest, AStartShapeWithoutASegmentLeavesThePointOnTheFinalPath)
{
    // The start outline only covers 0 .. 20 degrees: elsewhere there is no
    // stock to blend towards, and the not-found radius is never used.
    SetSpiralIn(2, 30, 40);
    std::vector<NPoint5D> partial;
    for (int deg : {0, 10, 20}) {
        NPoint5D p;
        p.SetRA(40, NAngle(Deg(deg), NAngle::RADIANS));
        p.SetBaseRA(35, NAngle(Deg(deg), NAngle::RADIANS));
        partial.push_back(p);
    }
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    Given start(partial);
    Given final(Ring(30, 25, 36));
    Spiral spiral(&start, &final, params.get());
    spiral.SetRevolutions(1);
    spiral.RunTasks();
    // The run-on sweeps 10 .. 40 degrees, where only 10 and 20 lie on the start outline.
    EXPECT_EQ(spiral.GetRunOnTasks(), 4);
    for (const NPoint5D& p : spiral.Out())
        ASSERT_LT(p.GetRadius(), 43) << p.GetAngle().GetDegrees();
}

TEST_F(SpiralTest, SpeedRatioSlowsTheFeedWhereTheOutlineIsDense)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    Given start(Ring(40, 35, 36));
    Given final(Ring(30, 25, 36));
    Spiral spiral(&start, &final, params.get());
    EXPECT_EQ(spiral.GetSpeedRatioForCurrentPoint(NAngle(1, NAngle::RADIANS)), 1.0);
    spiral.SetSpeedRatios({{NAngle(0, NAngle::DEGREES), 1.0},
                           {NAngle(90, NAngle::DEGREES), -0.3},
                           {NAngle(180, NAngle::DEGREES), 0.0}});
    const double start6 = params->GetStartSpeed();
    const struct {
        double degrees, ratio, feed;
    } cases[] = {{10, 1.0 / 3, 2.0}, {350, 1.0 / 3, 2.0}, {80, 1.1, start6}, {200, 1.0, start6}};
    for (const auto& c : cases) {
        const NAngle a(c.degrees, NAngle::DEGREES);
        EXPECT_NEAR(spiral.GetSpeedRatioForCurrentPoint(a), c.ratio, 1e-12) << c.degrees;
        EXPECT_NEAR(spiral.SpiralFeedRate(a), c.feed, 1e-12) << c.degrees;
    }
}

TEST_F(SpiralTest, AngleHelpersFollowTheShorterArc)
{
    const struct {
        double from, to, sum;
    } steps[] = {{350, 10, 20}, {10, 350, 20}, {20, 10, -10}};
    for (const auto& s : steps) {
        double sum = 0;
        NSpiralToolPath::AngleDeltaEx(Deg(s.from), Deg(s.to), sum);
        EXPECT_NEAR(sum, Deg(s.sum), 1e-12) << s.from << " -> " << s.to;
    }
    const std::pair<double, double> normalized[] = {{360, 360}, {-30, 330}, {725, 5}, {-1e9, 80}};
    for (auto [in, out] : normalized) {
        NSpiralToolPath::NormalizeAngle0To360(in);
        EXPECT_NEAR(in, out, 1e-6);
    }

    const auto params = job.Params(NSpiralParameters::ROUGHING);
    const auto ring = Ring(30, 25, 36);
    Given start(ring), final(ring);
    NSpiralToolPath spiral(&start, &final, params.get());
    unsigned index = 5;
    EXPECT_NEAR(spiral.Interpolate(ring, NAngle(Deg(25), NAngle::RADIANS), &index), 30, 1e-12);
    EXPECT_EQ(index, 2u) << "from segment 5 the search wraps round to the angle";
    index = NSpiralToolPath::NO_START_INDEX;
    spiral.Interpolate(ring, NAngle(Deg(25), NAngle::RADIANS), &index);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(spiral.GetPointIndex(ring, Deg(25)), 2u);
    EXPECT_EQ(NSpiralToolPath::FindStartIndex(ring, Deg(25)), 3u);
    EXPECT_EQ(NSpiralToolPath::FindStartIndex(ring, Deg(359)), 35u);
}

TEST_F(SpiralTest, ContactPointsLieOneBladeRadiusInside)
{
    job.settings.mSpiral.speed.SetValue(6);
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    params->SetBladeRadius(50);
    Given start(Ring(80, 30, 12)), final(Ring(75, 25, 12));
    Spiral spiral(&start, &final, params.get());
    spiral.Out() = Ring(75, 0, 12);
    spiral.FindContactPoints();
    const auto& out = spiral.Out();
    for (size_t i = 1; i + 1 < out.size(); ++i) {
        EXPECT_NEAR(std::hypot(out[i].GetBaseX(), out[i].GetBaseY()), 25, 1e-9) << i;
        EXPECT_NEAR(NAngle::AngleDelta(std::atan2(out[i].GetBaseY(), out[i].GetBaseX()),
                                       out[i].GetAngle().GetRadians()),
                    0, 1e-9);
    }
    EXPECT_EQ(out[0].GetBaseX(), out[1].GetBaseX());
    EXPECT_EQ(out[11].GetBaseY(), out[10].GetBaseY());
}

TEST_F(SpiralTest, RefusesUnusableInputWithKeyedErrors)
{
    const auto run = [&](NSpiralParameters* params, const std::vector<NPoint5D>& finalPath, double revolutions) {
        return KeyOf([&] {
            Given start(Ring(40, 35, 36)), final(finalPath);
            Spiral spiral(&start, &final, params);
            if (revolutions >= 0)
                spiral.SetRevolutions(revolutions);
            RunSteps({&spiral});
        });
    };
    auto clockwise = Ring(30, 25, 36);
    std::reverse(clockwise.begin(), clockwise.end());

    EXPECT_EQ(run(job.Params(NSpiralParameters::ROUGHING, nullptr, false).get(), Ring(30, 25, 36), 1),
              "ERR_SPIRAL_TYPE");
    EXPECT_EQ(run(job.Params(NSpiralParameters::ROUGHING).get(), Ring(30, 25, 1), 1), "ERR_SPIRAL_PATH_TOO_SHORT");
    EXPECT_EQ(run(job.Params(NSpiralParameters::ROUGHING).get(), clockwise, 1), "ERR_SPIRAL_PATH_DIRECTION");
    EXPECT_EQ(run(job.Params(NSpiralParameters::ROUGHING).get(), Ring(30, 25, 36),
                  std::numeric_limits<double>::infinity()),
              "ERR_SPIRAL_REVOLUTIONS");
    EXPECT_EQ(run(job.Params(NSpiralParameters::ROUGHING).get(), Ring(30, 25, 36), 1e9), "ERR_SPIRAL_TOO_LONG");
}

// ---- Spacing by time

class SpacingTest : public SpiralTest {
protected:
    // Points along the ray at 0.3 rad from radius 10 to 60 (lens points
    // 5 mm inside), each with the given feed rate.
    static std::vector<NPoint5D> Ray(double feedRate, int count = 501)
    {
        std::vector<NPoint5D> points;
        for (int i = 0; i < count; ++i) {
            NPoint5D p;
            p.SetRA(10 + 50.0 * i / (count - 1), NAngle(0.3, NAngle::RADIANS));
            p.SetBaseRA(5 + 50.0 * i / (count - 1), NAngle(0.3, NAngle::RADIANS));
            p.SetFeedRate(feedRate);
            p.SetZ(i * 0.01);
            points.push_back(p);
        }
        return points;
    }
};

TEST_F(SpacingTest, StepsAreTheDistanceOfOneTimeStepAtTheContactFeed)
{
    job.settings.mSpiral.speed.SetValue(6);
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    Given start(Ring(40, 35, 36)), final(Ring(30, 25, 36));
    const struct {
        double feedRate, step;
    } cases[] = {{3, 20 * 0.05 * 1.2}, {0, 20 * 0.1 * 1.2}};
    for (const auto& c : cases) {
        Spiral spiral(&start, &final, params.get());
        // Tool centre at 30, contact at 25: the centre runs 1.2 times as far.
        spiral.Out() = Ring(30, 25, 3600);
        for (NPoint5D& p : spiral.Out())
            p.SetFeedRate(c.feedRate);
        spiral.SpacePointsByTime();
        const auto& out = spiral.Out();
        ASSERT_GT(out.size(), 70u);
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_NEAR(out[i].GetDistance2D(out[i - 1]), c.step, 1e-3) << c.feedRate << " at " << i;
        EXPECT_EQ(out[0].GetGrooveOffset(), 0);
        EXPECT_EQ(out[5].GetFeedRate(), 0);
    }
    // A path shorter than one step keeps only its first point.
    Spiral shortPath(&start, &final, params.get());
    shortPath.Out() = Ray(3, 3);
    for (int i : {1, 2}) {
        shortPath.Out()[i].SetRA(10 + 0.05 * i, NAngle(0.3, NAngle::RADIANS));
        shortPath.Out()[i].SetBaseRA(5 + 0.05 * i, NAngle(0.3, NAngle::RADIANS));
    }
    shortPath.SpacePointsByTime();
    ASSERT_EQ(shortPath.Out().size(), 1u);
    EXPECT_NEAR(shortPath.Out()[0].GetRadius(), 10, 1e-12);
    // Z follows the path between the source points.
    Spiral ray(&start, &final, params.get());
    ray.Out() = Ray(3);
    ray.SpacePointsByTime();
    EXPECT_NEAR(ray.Out()[1].GetZ(), 0.01 * (ray.Out()[1].GetRadius() - 10) / 0.1, 1e-9);
}

TEST_F(SpacingTest, OneRotationEndsAtTheLastPointNearTheEnd)
{
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    Given start(Ring(40, 35, 36)), final(Ring(30, 25, 36));
    Spiral spiral(&start, &final, params.get());
    spiral.Out() = Ring(30, 25, 36);
    EXPECT_EQ(spiral.GetEndIndexForOneRotation(0), 35u);
    EXPECT_EQ(spiral.GetEndIndexForOneRotation(30), 35u);
    EXPECT_EQ(spiral.GetEndIndexForOneRotation(35), 35u);
    spiral.Out().insert(spiral.Out().end(), spiral.Out().begin(), spiral.Out().end());
    EXPECT_EQ(spiral.GetEndIndexForOneRotation(2), 38u);
}

struct MasterCase {
    double feedRate;  // m/min; 20 ms per point
    double master;    // accepted master ratio, 0 for a refusal
    const char* said; // the standard output shows this
};

TEST_F(SpacingTest, FinishingSlowsTheWholePathUntilTheRadialSpeedFits)
{
    // On a radial ray the radius changes by the whole step: 15 mm/s for
    // 0.9 m/min, 24.8 mm/s for 1.488 m/min, 30 mm/s for 1.8 m/min.
    const MasterCase cases[] = {
        {0.48, 1.0, "Max Velo found 8 "},
        {0.9, 0.8, "slowing master ratio to 0.8\n"},
        {1.488, 0.5, "slowing master ratio to 0.5\n"},
        {1.8, 0.0, "slowing master ratio to 0.5\n"},
    };
    for (const MasterCase& c : cases) {
        SCOPED_TRACE(c.feedRate);
        const auto params = job.Params(NSpiralParameters::FINISHING);
        Given start(Ring(40, 35, 36)), final(Ring(30, 25, 36));
        Spiral spiral(&start, &final, params.get());
        spiral.Out() = Ray(c.feedRate);
        spiral.SetSections(0, 1);
        testing::internal::CaptureStdout();
        const std::string key = KeyOf([&] { spiral.SpacePointsByTime(); });
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.master == 0) {
            EXPECT_EQ(key, "ERR_SPIRAL_TOO_FAST");
            continue;
        }
        EXPECT_EQ(key, "");
        EXPECT_NEAR(spiral.GetMasterRatio(), c.master, 1e-9);
        const auto& out = spiral.Out();
        const double step = 20 * c.feedRate / 60 * c.master;
        EXPECT_NEAR(out[1].GetRadius() - out[0].GetRadius(), step, 1e-9);
    }
}

TEST_F(SpacingTest, FinishingIgnoresTheRunOnInTheSpeedCheck)
{
    // A fast radial run-on of 100 points, then a slow arc: only the arc counts.
    auto path = Ray(3.0, 100);
    for (NPoint5D& p : Ring(60, 55, 360)) {
        p.SetFeedRate(3.0);
        path.push_back(p);
    }
    const auto params = job.Params(NSpiralParameters::FINISHING);
    Given start(Ring(40, 35, 36)), final(Ring(30, 25, 36));
    Spiral spiral(&start, &final, params.get());
    spiral.Out() = path;
    spiral.SetSections(100, 1);
    testing::internal::CaptureStdout();
    spiral.SpacePointsByTime();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(spiral.GetMasterRatio(), 1.0);
}

TEST_F(SpacingTest, AZeroOrUnusableFeedIsRefused)
{
    // A spacing step of 0 would place points without ever advancing. The
    // settings' range keeps the feed above 0; a file that widened it does not.
    job.settings.mSpiral.speed.SetMinValue(-10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double settingFeed, pointFeed;
        const char* key;
    } cases[] = {
        {6, 3, ""},
        {6, 0, ""}, // the setting's feed stands in for the point's
        {0, 3, ""}, // the point's own feed is used
        {0, 0, "ERR_SPIRAL_FEED_RATE"},
        {-1, 0, "ERR_SPIRAL_FEED_RATE"},
        {6, -2, "ERR_SPIRAL_FEED_RATE"},
        {6, nan, "ERR_SPIRAL_FEED_RATE"},
    };
    Given start(Ring(40, 35, 36)), final(Ring(30, 25, 36));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting feed " << c.settingFeed << ", point feed " << c.pointFeed);
        job.settings.mSpiral.speed.SetValue(c.settingFeed);
        const auto params = job.Params(NSpiralParameters::ROUGHING);
        ASSERT_EQ(params->GetFeedRate(), c.settingFeed);
        Spiral spiral(&start, &final, params.get());
        spiral.Out() = Ring(30, 25, 360);
        for (NPoint5D& p : spiral.Out())
            p.SetFeedRate(c.pointFeed);
        EXPECT_EQ(KeyOf([&] { spiral.SpacePointsByTime(); }), c.key);
    }
    // The whole spiral refuses a zero feed before it plans anything.
    job.settings.mSpiral.speed.SetValue(0);
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    Spiral spiral(&start, &final, params.get());
    spiral.SetRevolutions(1);
    EXPECT_EQ(KeyOf([&] { RunSteps({&spiral}); }), "ERR_SPIRAL_FEED_RATE");
}

// ---- Pickers with a fitted radius

namespace {

// A path every 10 degrees from start degrees, count points, radius
// 30 + 0.001 a^2 with a the angle from centre degrees: a curve a three-term
// fit follows exactly, unlike the chords between the points. Shape index =
// point number, Z = point number / 10.
double CurveRadius(double degrees, double centre = 0)
{
    const double a = std::remainder(degrees - centre, 360.0);
    return 30.0 + 0.001 * a * a;
}

std::vector<NPoint5D> Curve(double start, int count, double centre = 0)
{
    std::vector<NPoint5D> points;
    for (int i = 0; i < count; ++i) {
        const double degrees = start + 10.0 * i;
        NPoint5D p(CurveRadius(degrees, centre), NAngle(Deg(degrees), NAngle::RADIANS));
        p.SetShapeIndex(i);
        p.SetZ(i / 10.0);
        points.push_back(p);
    }
    return points;
}

// How far the point's angle lies from the degrees, within (-180, 180].
double DegreesOff(const NPoint5D& p, double degrees)
{
    return std::remainder(p.GetAngle().GetRadians() * 180.0 / kPi - degrees, 360.0);
}

} // namespace

struct PickCase {
    const char* name;
    double pathStart, centre; // degrees of the first source point and of the curve's centre
    unsigned cursor;          // segment of the previous point
    double previous;          // degrees of the previous point, on the curve
    double fraction;          // by distance: the step ends this far into the next segment
    double angleStep;         // by angle: degrees
    double byDistance;        // expected degrees and segment of each pick
    unsigned distanceCursor;
    double byAngle;
    unsigned angleCursor;
    double mean;
    unsigned meanCursor;
};

TEST_F(SpacingTest, FittedPickersPlaceThePointOnTheCurveThroughTheSourcePoints)
{
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    Given start(Ring(40, 35, 36)), final(Ring(30, 25, 36));
    const PickCase cases[] = {
        // From point 0: one whole segment plus a quarter of the next.
        {"from a source point", 0, 0, 0, 0, 0.25, 15, 12.5, 1, 15, 1, 13.75, 1},
        // From part-way along segment 1: the rest of it, then half of segment 2.
        {"from inside a segment", 0, 0, 1, 12, 0.5, 6, 25, 2, 18, 1, 21.5, 2},
        // 350 to 0 degrees is ten degrees on, not 350 back.
        {"across angle 0", -40, 0, 3, -10, 0.5, 15, 5, 4, 5, 4, 5, 4},
        {"up to angle 0", -40, 0, 2, -20, 0.5, 15, -5, 3, -5, 3, -5, 3},
        // The mean of 185 and 175 degrees is 180, not 0 on the far side.
        {"across 180 degrees", 140, 180, 3, 170, 0.5, 5, -175, 4, 175, 3, 180, 4},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Spiral spiral(&start, &final, params.get());
        spiral.Out() = Curve(c.pathStart, 12, c.centre);
        const auto& pts = spiral.Out();
        const NPoint5D previous(CurveRadius(c.previous, c.centre), NAngle(Deg(c.previous), NAngle::RADIANS));
        // The step: the rest of the previous point's segment, then the
        // fraction of the next one.
        const double step = previous.GetDistance2D(pts[c.cursor + 1]) +
                            c.fraction * pts[c.cursor + 1].GetDistance2D(pts[c.cursor + 2]);

        unsigned cursor = c.cursor;
        const NPoint5D byDistance = spiral.GetNextPointInterpolatedByDistance(cursor, previous, step);
        EXPECT_EQ(cursor, c.distanceCursor) << "by distance";
        EXPECT_NEAR(DegreesOff(byDistance, c.byDistance), 0, 1e-9) << "by distance";
        EXPECT_NEAR(byDistance.GetRadius(), CurveRadius(c.byDistance, c.centre), 1e-6) << "on the curve, not the chord";
        // Shape index and Z run along the segment the point lies on.
        EXPECT_GT(byDistance.GetShapeIndex(), c.distanceCursor);
        EXPECT_LT(byDistance.GetShapeIndex(), c.distanceCursor + 1);
        EXPECT_NEAR(byDistance.GetZ() * 10, byDistance.GetShapeIndex(), 1e-9);

        cursor = c.cursor;
        const NPoint5D byAngle = spiral.GetNextPointInterpolatedByAngle(cursor, previous, c.angleStep);
        EXPECT_EQ(cursor, c.angleCursor) << "by angle";
        EXPECT_NEAR(DegreesOff(byAngle, c.byAngle), 0, 1e-9) << "by angle";
        EXPECT_NEAR(byAngle.GetRadius(), CurveRadius(c.byAngle, c.centre), 1e-6) << "by angle";

        // The surface-speed pick: radius and angle halfway between the two
        // (its angle pick starts where the distance pick left the cursor).
        cursor = c.cursor;
        const NPoint5D mean = spiral.GetNextPointInterpolatedSurfaceSpeedDistance(cursor, previous, step, c.angleStep);
        EXPECT_EQ(cursor, c.meanCursor) << "mean";
        EXPECT_NEAR(DegreesOff(mean, c.mean), 0, 1e-9) << "mean";
        EXPECT_NEAR(mean.GetRadius(), (byDistance.GetRadius() + byAngle.GetRadius()) / 2, 1e-9) << "mean";
    }

    // The chord between 10 and 20 degrees would give 30.25 at 15 degrees;
    // the fit gives the curve's 30.225.
    Spiral spiral(&start, &final, params.get());
    spiral.Out() = Curve(0, 12);
    unsigned cursor = 0;
    EXPECT_NEAR(spiral.GetNextPointInterpolatedByAngle(cursor, spiral.Out()[0], 15).GetRadius(), 30.225, 1e-9);
}

TEST_F(SpacingTest, FittedPickersAnswerNoPointAtTheEndOfThePath)
{
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    Given start(Ring(40, 35, 36)), final(Ring(30, 25, 36));
    Spiral spiral(&start, &final, params.get());
    spiral.Out() = Curve(0, 12); // 0 to 110 degrees
    const NPoint5D previous = spiral.Out()[9];
    const struct {
        const char* name;
        double step, angleStep;
    } cases[] = {
        {"both past the end", 100, 40},
        {"distance past the end", 100, 5},
        {"angle past the end", 1, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned cursor = 9;
        const NPoint5D mean = spiral.GetNextPointInterpolatedSurfaceSpeedDistance(cursor, previous, c.step, c.angleStep);
        EXPECT_EQ(mean.GetRadius(), 0.0) << "no half-radius point inside the lens";
        EXPECT_EQ(cursor, 11u);
    }
    unsigned cursor = 9;
    EXPECT_EQ(spiral.GetNextPointInterpolatedByDistance(cursor, previous, 100).GetRadius(), 0.0);
    EXPECT_EQ(cursor, 11u);
    cursor = 9;
    EXPECT_EQ(spiral.GetNextPointInterpolatedByAngle(cursor, previous, 40).GetRadius(), 0.0);
    EXPECT_EQ(cursor, 11u);
    cursor = 9;
    EXPECT_EQ(spiral.GetNextPointInterpolatedByAngle(cursor, previous, std::nan("")).GetRadius(), 0.0);
    EXPECT_EQ(cursor, 11u);
    // Fewer than three source points: the radius follows the chord's angles.
    spiral.Out() = Curve(0, 2);
    cursor = 0;
    const NPoint5D two = spiral.GetNextPointInterpolatedByAngle(cursor, spiral.Out()[0], 5);
    EXPECT_NEAR(two.GetRadius(), (CurveRadius(0) + CurveRadius(10)) / 2, 1e-9);
}

// ---- Four-axis finishing tilt and the whole run

TEST_F(SpiralTest, FourAxisFinishingRampsTheTiltOverTheSpiral)
{
    job.SetFourAxes(true);
    const auto params = job.Params(NSpiralParameters::FINISHING);
    Given start(Ring(40, 35, 90)), final(Ring(30, 25, 90, 0.3));
    Spiral spiral(&start, &final, params.get());
    spiral.SetRevolutions(3);
    spiral.Out() = Ring(30, 25, 90);
    for (int turn = 0; turn < 2; ++turn)
        spiral.Out().insert(spiral.Out().end(), spiral.Out().begin(), spiral.Out().begin() + 90);
    spiral.RampTilt();
    const auto& out = spiral.Out();
    ASSERT_EQ(out.size(), 270u);
    for (size_t i = 0; i < out.size(); ++i) {
        const double fraction = i >= 180 ? 1.0 : i / 180.0;
        ASSERT_NEAR(out[i].GetTilt().GetRadians(), 0.3 * fraction, 1e-9) << i;
    }
}

TEST_F(SpiralTest, ARoughingRunExportsItsPath)
{
    SetSpiralIn(1, 20, 30);
    SetSpiralOut(1, 20);
    job.settings.mSpiral.feed.SetValue(2);
    job.settings.mSpiral.speed.SetValue(15);
    const auto params = job.Params(NSpiralParameters::ROUGHING);
    params->SetBladeRadius(10);
    Given start(Ring(36, 26, 36)), final(Ring(32, 22, 36));
    start.SetColumnMask(0);
    NSpiralToolPath spiral(&start, &final, params.get());
    testing::internal::CaptureStdout();
    RunSteps({&spiral});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tasks for spiral 4 73 37 2\n");
    const auto points = Points(spiral);
    ASSERT_EQ(spiral.GetNumberOfTask(), points.size());
    EXPECT_EQ(spiral.GetListOfPoints()->GetNbrOfPoint(), points.size());
    // Consecutive points are 20 ms apart at 30 m/min along the tool centre's
    // path (ratio of tool-centre to contact path lengths, about 32 / 22).
    EXPECT_NEAR(points[40].GetDistance2D(points[41]), 5 * 32 / 22.0, 0.2);
    const std::string csv = Export(spiral);
    EXPECT_EQ(csv, Golden("spiral_roughing.csv", csv));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(points.size()) + 1);
    EXPECT_EQ(csv.rfind("X,Y,Z,Angle,Radius,ContactX,ContactY,ShapeIdx\n", 0), 0u);
}

// Every value of a point, bit for bit.
std::vector<uint64_t> Bits(const NPoint5D& p)
{
    std::vector<uint64_t> bits;
    for (double v : {p.GetRadius(), p.GetAngle().GetRadians(), p.GetBaseRadius(), p.GetBaseAngle().GetRadians(),
                     p.GetFinalRadius(), p.GetFinalAngle().GetRadians(), p.GetZ(), p.GetTilt().GetRadians(),
                     p.GetWrap().GetRadians(), p.GetFeedRate(), p.GetShapeIndex(), p.GetX(), p.GetY()})
        bits.push_back(std::bit_cast<uint64_t>(v));
    return bits;
}

// A long spiral section of the standard spiral is worked out by two threads
// before its first task; its points are those one thread works out task by
// task (the spiral of a derived class, as in the other tests, never shares).
TEST_F(SpiralTest, ALongSectionSharedBetweenTwoThreadsGivesTheSamePoints)
{
    SetSpiralIn(2, 30, 10);
    SetSpiralOut(1, 20);
    // A wavy start outline, so that every point's stock differs.
    auto outline = Ring(40, 35, 300);
    for (size_t i = 0; i < outline.size(); ++i)
        outline[i].SetRA(40 + 1.5 * std::sin(7.0 * static_cast<double>(i) / 300 * 2 * kPi), outline[i].GetAngle());
    Given start(outline);
    Given final(Ring(30, 25, 400));
    // Feeds of about ten turns and of a little more than one.
    for (double feed : {1.0, 8.0}) {
        SCOPED_TRACE(feed);
        job.settings.mSpiral.feed.SetValue(feed);
        const auto params = job.Params(NSpiralParameters::ROUGHING);
        NSpiralToolPath shared(&start, &final, params.get());
        Spiral alone(&start, &final, params.get());
        alone.RunTasks();
        EXPECT_EQ(alone.GetSpiralTasks() >= 2048, feed < 5.0) << alone.GetSpiralTasks();
        shared.PreExecute();
        ASSERT_EQ(shared.GetNumberOfTask(), alone.GetNumberOfTask());
        for (unsigned long i = 0; i < shared.GetNumberOfTask(); ++i)
            shared.ExecuteTask(i);
        const auto& a = alone.Out();
        const auto& b = shared.GetListOfPoints()->GetPoints();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(Bits(a[i]), Bits(b[i])) << i;
    }
}

} // namespace
