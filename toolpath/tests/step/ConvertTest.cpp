// Conversion of 5-D points to timed machine-axis tool-path points: axis
// values, fixed and feed timing, the velocity pass, rotation offsets, the
// drilling conversion, the tilt-status step, and golden outputs of two
// fixed jobs (a circle finished with fixed timing, a square shelved with
// feed timing).

#include "toolpath/tests/PathFixture.h"

#include "job/drill/NDrillFeature.h"
#include "toolpath/step/NAddCorners.h"
#include "toolpath/step/NCheckTiltStatus.h"
#include "toolpath/step/NConvertToPVT.h"
#include "toolpath/step/NConvertToPVTDrilling.h"
#include "toolpath/step/NFindToolPath.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NStartShape.h"

#include <cstdio>

using namespace pathfixture;

namespace {


// Feeds small hand-made outlines through the converters and compares axis values, times and
// velocities with numbers worked out from the geometry. Points are built here or by the earlier
// tool-path steps, a converter writes them into the fixture's path, and the velocity pass then
// derives speeds from neighbouring points and their times. Fixed timing gives each step the same
// period, while feed timing divides distance by feed. The two golden tests run the whole chain
// from the start shape on and compare the exported rows together with the velocities.
NPoint5D PathPointAt(double radius, double degrees, double z = 0.0)
{
    NPoint5D p(radius, NAngle(degrees, NAngle::DEGREES), z);
    // Base and final point lie 5 mm further in on the same ray. Tests that need the final point
    // off the ray set it again.
    p.SetBaseRA(radius - 5, NAngle(degrees, NAngle::DEGREES));
    p.SetFinalRA(radius - 5, NAngle(degrees, NAngle::DEGREES));
    return p;
}

// Time is in seconds and C in radians. Y and the other axes stay 0, so that differences show up in
// X, Z and C alone.
NToolPathPoint Timed(double x, double z, double c, double time)
{
    NToolPathPoint p;
    p.SetP(x, 0, z, 0, 0, c, 0, 0);
    p.SetTime(time);
    return p;
}

// The velocities the drives get, one line per point.
std::string Velocities(const std::vector<NToolPathPoint>& path)
{
    std::string text = "VelX,VelZ,VelC\n";
    // Six decimals; rounding noise around zero prints as 0.
    auto clean = [](double v) {
        v = std::round(v * 1e6) / 1e6;
        // Negative zero equals 0.0, so this also drops its sign. A value of -0.0000002 rounds to
        // -0.0 and would print as -0.000000, which would upset a comparison of text.
        return v == 0.0 ? 0.0 : v;
    };
    char line[128];
    for (const NToolPathPoint& p : path) {
        std::snprintf(line, sizeof line, "%.6f,%.6f,%.6f\n", clean(p.GetVelX()), clean(p.GetVelZ()),
                      clean(p.GetVelC()));
        text += line;
    }
    return text;
}

class ConvertTest : public testing::Test {
protected:
    Job job;
    // The converters keep a pointer to this vector and empty it on construction, so loops can use
    // it again without clearing it. Results must be read before the next converter is built.
    std::vector<NToolPathPoint> path;
};

// The outline of radius 20 and the blade of radius 50 put the tool centre at X = 70. The part
// turns under it, so X stays still and only C moves.
TEST_F(ConvertTest, FixedTimingGivesEveryPointTheRimlessPeriod)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    params->SetBladeRadius(50);
    params->SetZOffset(2);
    NStartShape shape(Circle(20, 72), false);
    NFindToolPath offset(&shape, params.get());
    NConvertToPVT convert(&offset, &path, params.get(), false);
    // Each step takes the one before it as its source, so the list has to follow the chain.
    RunSteps({&shape, &offset, &convert});
    ASSERT_EQ(path.size(), 72u);
    EXPECT_EQ(convert.GetNumberOfTask(), 72u);
    EXPECT_EQ(path[0].GetTime(), 0);
    for (size_t i = 0; i < path.size(); ++i) {
        const NToolPathPoint& p = path[i];
        if (i > 0) {
            EXPECT_DOUBLE_EQ(p.GetTime(), 0.02);
            // Five degrees in 20 ms; C velocities are never positive.
            EXPECT_NEAR(p.GetVelC(), -250, 1e-6) << i;
        }
        EXPECT_NEAR(p.GetX(), 70, 1e-9);
        EXPECT_EQ(p.GetY(), 0);
        EXPECT_EQ(p.GetZ(), 2); // three-axis tool: the block's Z offset is added
        // Compared as an angle, because C may differ from the plain sum by a full turn.
        EXPECT_NEAR(NAngle::AngleDelta(p.GetC(), 2 * kPi * i / 72 + kPi), 0, 1e-9);
        EXPECT_NEAR(p.GetPlaneX(), 20, 1e-9);
        EXPECT_NEAR(p.GetXRotationOffset(), 50, 1e-9);
        EXPECT_EQ(p.GetZRotationOffset(), 2);
        EXPECT_NEAR(p.GetVelX(), 0, 1e-9);
    }
    EXPECT_EQ(path[0].GetVelC(), 0);
    const std::string rows = Export(convert);
    // The header is 42 characters long, so a search from 50 starts inside the first data row and
    // finds its end. The text compared is the header plus one row.
    EXPECT_EQ(rows.substr(0, rows.find('\n', 50) + 1), "X,Y,Z,A,B,C,X Rotation,Z Rotation,Time(ms)\n"
                                                       "70,0,2,0,0,3.14159,50,2,0\n");
    EXPECT_NE(rows.find("\n70,0,2,0,0,3.22886,50,2,20\n"), std::string::npos);
    // One past the last row throws here, whereas the drilling converter returns an empty string.
    EXPECT_THROW(convert.ToString(72), std::out_of_range);
}

// Half a turn is added, and one full turn is taken off only beyond ±360 degrees: 540 becomes 720
// and then 360, -600 becomes -420 and then -60. Exactly ±360 stays as it is, which is why 180
// gives 2π and -540 gives -2π instead of 0.
TEST_F(ConvertTest, CIsTheAngleTurnedHalfAWayRoundAndWrappedOnce)
{
    struct Case {
        double degrees;
        double c;
    };
    for (const Case k : {Case{0, kPi}, Case{180, 2 * kPi}, Case{-180, 0}, Case{90, 1.5 * kPi},
                         Case{-90, 0.5 * kPi}, Case{540, 2 * kPi}, Case{-540, -2 * kPi}, Case{-600, Deg(-60)}}) {
        Given input({PathPointAt(30, k.degrees), PathPointAt(30, k.degrees + 10)});
        const auto params = job.Params(NSpiralParameters::ROUGHING);
        NConvertToPVT convert(&input, &path, params.get(), false);
        RunSteps({&convert});
        ASSERT_EQ(path.size(), 2u);
        EXPECT_NEAR(path[0].GetC(), k.c, 1e-9) << k.degrees;
    }
}

// With three axes the block offset is added except for types 17 and 18. With four axes it is left
// out for 13, 14, 15 and 30 but still added for 3 and 19. Types 15 and 16 add the groove offset on
// top, so type 15 gives 1 + 0.5 = 1.5 with four axes and 3.5 with three.
TEST_F(ConvertTest, ZFollowsThePhaseTypeAndTheToolLocation)
{
    struct Case {
        int type;
        bool fourAxes;
        double z;
    };
    // Point Z 1, groove offset 0.5, block Z offset 2.
    for (const Case c : {Case{13, false, 3}, Case{13, true, 1}, Case{14, true, 1}, Case{30, true, 1},
                         Case{30, false, 3}, Case{3, true, 3}, Case{17, false, 1}, Case{18, false, 1},
                         Case{15, true, 1.5}, Case{15, false, 3.5}, Case{16, false, 3.5}, Case{19, true, 3}}) {
        job.SetFourAxes(c.fourAxes);
        NPoint5D a = PathPointAt(30, 0, 1), b = PathPointAt(30, 10, 1);
        a.SetGrooveOffset(0.5);
        b.SetGrooveOffset(0.5);
        Given input({a, b});
        const auto params = job.Params(c.type);
        params->SetZOffset(2);
        NConvertToPVT convert(&input, &path, params.get(), false);
        RunSteps({&convert});
        ASSERT_EQ(path.size(), 2u);
        EXPECT_DOUBLE_EQ(path[0].GetZ(), c.z) << c.type << " " << c.fourAxes;
    }
}

TEST_F(ConvertTest, XRotationOffsetsByPhaseType)
{
    job.eye.Groove.Depth.SetValue(0.8);
    NPoint5D p = PathPointAt(30, 0);
    // The final point is turned 10 degrees away from the tool's ray, so its projection onto that
    // ray counts: 30 - 26 · cos(10) = 4.395 rather than 30 - 26 = 4.
    p.SetFinalRA(26, NAngle(10, NAngle::DEGREES));
    p.SetShelfOffset(1.25);
    // A second point is needed because a path of one point is refused.
    NPoint5D q = PathPointAt(30, 10);
    Given input({p, q});
    struct Case {
        int type;
        double offset;
    };
    // The groove's target lies 0.8 mm beyond the final point, towards the tool.
    const double dx = 30 - 26 * std::cos(Deg(10)), dy = -26 * std::sin(Deg(10));
    const double d = std::hypot(dx, dy);
    const double tx = 26 * std::cos(Deg(10)) + 0.8 * dx / d, ty = 26 * std::sin(Deg(10)) + 0.8 * dy / d;
    // Length times the cosine of the angle is the target's share along the tool's ray. The target
    // lies at about 26.163 there, so the offset is 3.837, less than the 4.395 without the groove
    // depth.
    const double groove = 30 - std::hypot(tx, ty) * std::cos(std::fabs(std::atan2(ty, tx)));
    for (const Case c : {Case{13, 30 - 26 * std::cos(Deg(10))}, Case{17, 1.25}, Case{18, 1.25}, Case{15, groove}}) {
        const auto params = job.Params(c.type);
        NConvertToPVT convert(&input, &path, params.get(), false);
        RunSteps({&convert});
        EXPECT_NEAR(path[0].GetXRotationOffset(), c.offset, 1e-9) << c.type;
    }
}

// The second point repeats the first and would take no time, so it is left out and the task count
// shrinks with the path.
TEST_F(ConvertTest, FeedTimingDropsPointsThatDoNotMove)
{
    NPoint5D a = PathPointAt(30, 0), b = PathPointAt(30, 0), c = PathPointAt(30, 20);
    c.SetFeedRate(3); // m/min, overrides the block's 6
    Given input({a, b, c});
    const auto params = job.Params(NSpiralParameters::SHELVING);
    NConvertToPVT convert(&input, &path, params.get(), true);
    RunSteps({&convert});
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].GetTime(), 0);
    const double chord = 2 * 30 * std::sin(Deg(10));
    // A feed of 3 m/min is 50 mm/s. The distance is the straight chord of 10.419 mm, not the arc
    // of 10.472 mm, which gives about 0.208 s.
    EXPECT_NEAR(path[1].GetTime(), chord / 50, 1e-12);
    EXPECT_EQ(path[1].GetFeedRate(), 50);
    EXPECT_EQ(convert.GetNumberOfTask(), 2u);
    // This checks just the length of the header line, not its wording.
    EXPECT_EQ(Export(convert).find("\n"), 42u);
}

// A time is rounded up to whole milliseconds before dividing, so 20.1 ms counts as 21.
TEST_F(ConvertTest, VelocitiesCountWholeMillisecondsAndNeverDivideByZero)
{
    std::vector<NToolPathPoint> timed = {Timed(10, 1, 0, 0), Timed(12, 0.5, Deg(2), 0.0201),
                                         Timed(12, 0.5, Deg(1), 0.07), Timed(13, 0.5, Deg(1), 0)};
    NConvertToPVT::CalcToolPathVelocity(timed);
    EXPECT_NEAR(timed[1].GetVelX(), 2 / 0.021, 1e-9);
    // Z falls from 1 to 0.5 and the velocity is still positive, so its sign does not tell the
    // direction. C likewise comes out negative whether it rises, as here, or falls, as at the next
    // point.
    EXPECT_NEAR(timed[1].GetVelZ(), 0.5 / 0.021, 1e-9);
    EXPECT_NEAR(timed[1].GetVelC(), -2 / 0.021, 1e-9);
    EXPECT_NEAR(timed[2].GetVelC(), -1 / 0.07, 1e-9); // 70 ms stays 70 ms
    // The first point moves as the second; its C stays still.
    EXPECT_EQ(timed[0].GetVelX(), timed[1].GetVelX());
    EXPECT_EQ(timed[0].GetVelZ(), timed[1].GetVelZ());
    EXPECT_EQ(timed[0].GetVelC(), 0);
    // A point without time gets no velocity instead of an infinite one.
    EXPECT_EQ(timed[3].GetVelX(), 0);
    EXPECT_EQ(timed[3].GetVelC(), 0);

    // One point has no neighbour to take a velocity from and is an error, while an empty path
    // passes without one.
    std::vector<NToolPathPoint> single = {Timed(10, 0, 0, 0)};
    EXPECT_EQ(KeyOf([&] { NConvertToPVT::CalcToolPathVelocity(single); }), "ERR_SINGLE_POINT_PATH");
    std::vector<NToolPathPoint> none;
    EXPECT_NO_THROW(NConvertToPVT::CalcToolPathVelocity(none));
}

TEST_F(ConvertTest, AFeedOfZeroSendsNoInfiniteVelocityToTheDrives)
{
    Given input({PathPointAt(30, 0), PathPointAt(30, 10), PathPointAt(31, 20)});
    const auto params = job.Params(NSpiralParameters::SHELVING, nullptr, false);
    // Guards the setup: with a feed in the block the times below would not be 0 and the division
    // would not be put to the test.
    ASSERT_EQ(params->GetFeedRate(), 0);
    NConvertToPVT convert(&input, &path, params.get(), true);
    RunSteps({&convert});
    // The points do move, so they are kept even though their time is 0.
    ASSERT_EQ(path.size(), 3u);
    for (const NToolPathPoint& p : path) {
        EXPECT_EQ(p.GetTime(), 0);
        EXPECT_TRUE(std::isfinite(p.GetVelX()) && std::isfinite(p.GetVelZ()) && std::isfinite(p.GetVelC()));
    }
}

TEST_F(ConvertTest, EmptyInputGivesAnEmptyPathAndOnePointFails)
{
    Given empty({});
    const auto params = job.Params(NSpiralParameters::FINISHING);
    // A leftover point shows that the constructor clears the vector even when there is nothing to
    // convert.
    path.push_back(NToolPathPoint());
    NConvertToPVT convert(&empty, &path, params.get(), false);
    EXPECT_TRUE(path.empty()); // the constructor empties the vector
    RunSteps({&convert});
    EXPECT_TRUE(convert.IsDone());
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(convert.GetNumberOfTask(), 0u);

    Given one({PathPointAt(30, 0)});
    NConvertToPVT single(&one, &path, params.get(), false);
    EXPECT_EQ(KeyOf([&] { RunSteps({&single}); }), "ERR_SINGLE_POINT_PATH");
}

TEST_F(ConvertTest, TiltStatusHandsOnItsReductionAndEmptiesThePath)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    // The content does not matter. The five points are there to show that the step empties the
    // path.
    path.resize(5);
    NCheckTiltStatus status(&path, params.get(), nullptr, 0.125);
    EXPECT_FALSE(status.GetExportData());
    RunSteps({&status});
    EXPECT_EQ(status.GetCollisionStatus(), 0);
    EXPECT_EQ(status.GetTiltReduction(), 0.125);
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(status.TiltAdjustmentRequired());
    EXPECT_FALSE(status.TiltAdjustmentRequiredDrilling());
    EXPECT_EQ(status.GetTaskName(), "CheckTiltStatus");
}

// The hole stays at one place and only the depth changes, from 1 to -0.5 to -2.5, so the times
// come from the differences in depth.
TEST_F(ConvertTest, DrillingTakesFeedsInMillimetresPerSecond)
{
    NJob::NDrillFeature feature("Feature", nullptr);
    auto drillPoint = [](double z, double depth, double feed, double rpm) {
        NPoint5D p(-20, 5, z);
        p.SetBaseXY(-20, 5);
        p.SetDrillOffset(depth);
        p.SetFeedRate(feed);
        p.SetMotorSpeed(rpm);
        return p;
    };
    // Feed 0 takes the block's feed rate (6 m/min) unchanged; 50 mm/s is 3 m/min.
    Given input({drillPoint(1, 1, 0, 0), drillPoint(1, -0.5, 0, 15), drillPoint(1, -2.5, 50, 0)});
    const auto params = job.Params(NSpiralParameters::DRILLING);
    params->SetZOffset(0.25);
    NConvertToPVTDrilling convert(&input, &path, params.get(), &feature);
    RunSteps({&convert});
    ASSERT_EQ(path.size(), 3u);
    EXPECT_NEAR(path[0].GetX(), std::hypot(20, 5), 1e-12);
    // C is the negated angle of the hole, about -166 degrees, without the half turn that the other
    // converter adds.
    EXPECT_NEAR(path[0].GetC(), -std::atan2(5, -20), 1e-12);
    EXPECT_NEAR(path[0].GetPlaneX(), -20, 1e-12);
    EXPECT_NEAR(path[0].GetPlaneY(), 5, 1e-12);
    EXPECT_EQ(path[0].GetZ(), 1);
    // The depth of the point is taken off the block's Z offset, giving -0.75, while Z itself keeps
    // the point's value.
    EXPECT_EQ(path[0].GetZRotationOffset(), 0.25 - 1);
    EXPECT_EQ(path[0].GetXRotationOffset(), 0);
    EXPECT_EQ(path[0].GetMotorSpeed(), 12); // the block's
    EXPECT_EQ(path[1].GetMotorSpeed(), 15);
    EXPECT_DOUBLE_EQ(path[1].GetFeedRate(), 100);
    // The step from 1 to -0.5 is 1.5 mm, and the block's 6 m/min is 100 mm/s, so it takes 15 ms.
    EXPECT_NEAR(path[1].GetTime(), 1.5 / 100, 1e-12);
    EXPECT_DOUBLE_EQ(path[2].GetFeedRate(), 50);
    EXPECT_NEAR(path[2].GetTime(), 2 / 50.0, 1e-12);
    EXPECT_NEAR(path[2].GetVelZ(), 0, 1e-12); // Z of the points does not change; the depth rides on the offset
    EXPECT_EQ(convert.ToString(0).substr(0, 44), "X,Y,Z,A,B,C,X Rotation,Z Rotation,FeedRate\n2");
    EXPECT_NE(convert.ToString(2).find(",50"), std::string::npos);
    EXPECT_EQ(convert.ToString(3), "");
    EXPECT_EQ(convert.GetNumberOfTask(), 3u);
}

// Corners and damage removal run between offset and conversion, so a change in an earlier step can
// alter this output too. Export and velocities are joined into one text so that a single golden
// file covers both.
TEST_F(ConvertTest, GoldenCircleFinishedWithFixedTiming)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    params->SetBladeRadius(50);
    params->SetZOffset(2);
    NStartShape shape(Circle(20, 72), false);
    NFindToolPath offset(&shape, params.get());
    NAddCorners corners(&offset, &shape, params.get());
    NRemoveDamage damage(&corners, &shape, params.get(), nullptr);
    NConvertToPVT convert(&damage, &path, params.get(), false);
    RunSteps({&shape, &offset, &corners, &damage, &convert});
    const std::string text = Export(convert) + "\n" + Velocities(path);
    EXPECT_EQ(text, Golden("convert_circle_finishing.csv", text));
}

// The square brings in corners and uneven distances between points, and feed timing turns those
// distances into differing times. The circle with its fixed period covers neither.
TEST_F(ConvertTest, GoldenSquareShelvedWithFeedTiming)
{
    const auto params = job.Params(NSpiralParameters::SHELVING);
    params->SetBladeRadius(5);
    NStartShape shape(Square(10, 4), false);
    NFindToolPath offset(&shape, params.get());
    NAddCorners corners(&offset, &shape, params.get());
    NRemoveDamage damage(&corners, &shape, params.get(), nullptr);
    NConvertToPVT convert(&damage, &path, params.get(), true);
    RunSteps({&shape, &offset, &corners, &damage, &convert});
    const std::string text = Export(convert) + "\n" + Velocities(path);
    EXPECT_EQ(text, Golden("convert_square_shelving.csv", text));
}
} // namespace
