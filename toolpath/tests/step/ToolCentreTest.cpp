// Tool-centre path, corner rounding and damage removal, alone and chained
// from the start shape as the cutting phases chain them.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/step/NAddCorners.h"
#include "toolpath/step/NFindToolPath.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NStartShape.h"

#include <algorithm>
#include <limits>

using namespace pathfixture;

namespace {


class ToolCentreTest : public testing::Test {
protected:
    Job job;
};

TEST_F(ToolCentreTest, ACircleIsOffsetByTheBladeRadius)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    params->SetBladeRadius(50);
    NStartShape shape(Circle(20, 72, 3.0), false);
    NFindToolPath path(&shape, params.get());
    RunSteps({&shape, &path});
    const std::vector<NPoint5D> out = Points(path);
    ASSERT_EQ(out.size(), 72u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i].GetRadius(), 70, 1e-9) << i;
        EXPECT_NEAR(NAngle::AngleDelta(out[i].GetAngle().GetRadians(), 2 * kPi * i / 72), 0, 1e-9) << i;
        EXPECT_NEAR(out[i].GetBaseRadius(), 20, 1e-9);
        EXPECT_NEAR(out[i].GetFinalX(), out[i].GetBaseX(), 1e-12);
        EXPECT_NEAR(out[i].GetFinalY(), out[i].GetBaseY(), 1e-12);
        EXPECT_EQ(out[i].GetZ(), 0); // whatever the outline's height
        EXPECT_EQ(out[i].GetShapeIndex(), static_cast<double>(i));
    }
    EXPECT_EQ(path.GetTaskName(), "FindToolPath");
    EXPECT_EQ(path.ToString(0).substr(0, 5), "X,Y,\n");
    // A negative blade radius offsets inwards.
    params->SetBladeRadius(-5);
    NFindToolPath inward(&shape, params.get());
    RunSteps({&inward});
    EXPECT_NEAR(Points(inward)[10].GetRadius(), 15, 1e-9);
}

TEST_F(ToolCentreTest, RemovingTheEndPointsDropsTheFirstAndTheLast)
{
    const auto params = job.Params(NSpiralParameters::SEGMENTED_SHELVING);
    params->SetBladeRadius(5);
    NStartShape shape(Circle(20, 100), false);
    NFindToolPath path(&shape, params.get());
    path.SetRemoveEndPoints(true);
    RunSteps({&shape, &path});
    const std::vector<NPoint5D> out = Points(path);
    ASSERT_EQ(out.size(), 98u);
    EXPECT_EQ(out.front().GetShapeIndex(), 1);
    EXPECT_EQ(out.back().GetShapeIndex(), 98);
    EXPECT_EQ(path.GetNumberOfTask(), 98u);
    const std::string rows = Export(path);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 99); // titles and 98 rows
}

TEST_F(ToolCentreTest, SquareCornersAreRoundedWithTheirOutlineIndex)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    params->SetBladeRadius(2);
    NStartShape shape(Square(10, 4), false);
    NFindToolPath path(&shape, params.get());
    NAddCorners corners(&path, &shape, params.get());
    RunSteps({&shape, &path, &corners});
    const std::vector<NPoint5D> outline = Points(shape);
    ASSERT_EQ(outline.size(), 16u);
    const std::vector<NPoint5D> out = Points(corners);
    ASSERT_EQ(out.size(), 12u + 4 * 89);
    EXPECT_EQ(corners.GetNumberOfTask(), out.size());
    // Outline: 2 edge points, corner (index 2), 3 edge points, corner (6), ...
    size_t k = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const bool isCorner = i % 4 == 2;
        if (!isCorner) {
            const bool nextToCorner = i % 4 == 1 || i % 4 == 3;
            EXPECT_EQ(out[k].IsCorner(), nextToCorner) << i;
            EXPECT_EQ(out[k].GetShapeIndex(), static_cast<double>(i));
            EXPECT_NEAR(out[k].GetBaseX(), outline[i].GetX(), 1e-9);
            ++k;
            continue;
        }
        for (size_t a = 0; a < 89; ++a, ++k) {
            const NPoint5D& p = out[k];
            EXPECT_TRUE(p.IsCorner());
            EXPECT_EQ(p.GetShapeIndex(), static_cast<double>(i));
            EXPECT_NEAR(p.GetBaseX(), outline[i].GetX(), 1e-9);
            EXPECT_NEAR(p.GetBaseY(), outline[i].GetY(), 1e-9);
            const double fromCentre = std::hypot(p.GetX() - outline[i].GetX(), p.GetY() - outline[i].GetY());
            // The arc points lie at the cutting radius; the corner point is the offset point.
            if (a != 44) {
                EXPECT_NEAR(fromCentre, 2, 1e-9) << i << " " << a;
            }
            EXPECT_EQ(p.GetFinalRadius(), 0); // inserted points carry their position only
        }
    }
}

TEST_F(ToolCentreTest, DamageRemovalDropsPointsThatWouldCutTheOutline)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    params->SetBladeRadius(50);
    Given outline({NPoint5D(0, 0, 0)});
    Given path({NPoint5D(49.9, 0, 0), NPoint5D(0, 49.99999, 0), NPoint5D(-35, -35, 0), NPoint5D(50.1, 0, 0)});
    std::vector<NPoint> plain(1);
    NRemoveDamage damage(&path, &outline, params.get(), &plain);
    RunSteps({&damage});
    const std::vector<NPoint5D> out = Points(damage);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].GetY(), 49.99999, 1e-9);
    EXPECT_NEAR(out[1].GetX(), 50.1, 1e-9);
    // The tool path gets the kept points appended.
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_NEAR(plain[2].GetX(), 50.1, 1e-9);
    EXPECT_EQ(plain[2].GetZ(), 0);
    EXPECT_EQ(damage.GetNumberOfTask(), 2u);
}

TEST_F(ToolCentreTest, FinalPositionsTakeTheBasePositions)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    params->SetBladeRadius(1e-5); // keeps every point
    NPoint5D a(30, 0, 0), b(0, 30, 0);
    a.SetBaseRA(20, NAngle(0.1, NAngle::RADIANS));
    b.SetBaseRA(21, NAngle(1.6, NAngle::RADIANS));
    b.SetFinalRA(99, NAngle(3, NAngle::RADIANS));
    Given path({a, b});
    Given outline({NPoint5D(30, 0, 0)});
    NRemoveDamage damage(&path, &outline, params.get(), nullptr);
    RunSteps({&damage});
    for (const NPoint5D& p : Points(damage)) {
        EXPECT_EQ(p.GetFinalRadius(), p.GetBaseRadius());
        EXPECT_EQ(p.GetFinalAngle().GetRadians(), p.GetBaseAngle().GetRadians());
    }
    EXPECT_EQ(Points(damage).size(), 2u);
}

TEST_F(ToolCentreTest, SegmentedShelvingCarriesBasePositionsOutFromTheMiddle)
{
    auto points = [] {
        std::vector<NPoint5D> p;
        const double base[4] = {30, 30, 36, 36};
        for (int i = 0; i < 4; ++i) {
            NPoint5D q(80, NAngle(0.1 * i, NAngle::RADIANS));
            q.SetBaseRA(base[i], NAngle(0.1 * i + 0.05, NAngle::RADIANS));
            p.push_back(q);
        }
        return p;
    };
    Given outline({NPoint5D(0, 0, 0)});
    Given path(points());
    const auto segmented = job.Params(NSpiralParameters::SEGMENTED_SHELVING);
    segmented->SetBladeRadius(1);
    NRemoveDamage repaired(&path, &outline, segmented.get(), nullptr);
    const auto plain = job.Params(NSpiralParameters::SHELVING);
    plain->SetBladeRadius(1);
    NRemoveDamage untouched(&path, &outline, plain.get(), nullptr);
    RunSteps({&repaired, &untouched});
    const std::vector<NPoint5D> out = Points(repaired);
    ASSERT_EQ(out.size(), 4u);
    // Point 1 from point 2, then point 0 from the repaired point 1.
    EXPECT_NEAR(out[1].GetBaseRadius(), 36, 1e-12);
    EXPECT_NEAR(out[1].GetBaseAngle().GetRadians(), 0.25 + (0.1 - 0.2), 1e-12);
    EXPECT_NEAR(out[0].GetBaseRadius(), 36, 1e-12);
    EXPECT_NEAR(out[0].GetBaseAngle().GetRadians(), 0.15 + (0.0 - 0.1), 1e-12);
    EXPECT_NEAR(out[3].GetBaseAngle().GetRadians(), 0.35, 1e-12);
    EXPECT_NEAR(out[0].GetFinalRadius(), 36, 1e-12);
    EXPECT_NEAR(Points(untouched)[0].GetBaseRadius(), 30, 1e-12);
}

// No kept tool-centre point may lie closer to the outline than the blade
// radius (less the damage test's tolerance).
void ExpectClearOfOutline(const std::vector<NPoint5D>& path, const std::vector<NPoint5D>& outline, double radius)
{
    for (size_t i = 0; i < path.size(); ++i) {
        double nearest = std::numeric_limits<double>::max();
        for (const NPoint5D& q : outline)
            nearest = std::min(nearest, path[i].GetDistance2D(q));
        EXPECT_GE(nearest, radius - 1e-5) << i;
    }
}

TEST_F(ToolCentreTest, TheChainKeepsTheToolClearOfCircleAndSquare)
{
    struct Case {
        const char* name;
        NJob::NShape outline;
        double radius;
    };
    const Case cases[] = {{"Circle", Circle(20, 360), 50}, {"Square", Square(15, 40), 10},
                          {"SmallTool", Square(15, 10), 0.5}};
    for (const Case& c : cases) {
        const auto params = job.Params(NSpiralParameters::FINISHING);
        params->SetBladeRadius(c.radius);
        NStartShape shape(c.outline, false);
        NFindToolPath path(&shape, params.get());
        NAddCorners corners(&path, &shape, params.get());
        NRemoveDamage damage(&corners, &shape, params.get(), nullptr);
        RunSteps({&shape, &path, &corners, &damage});
        const std::vector<NPoint5D> out = Points(damage);
        ASSERT_FALSE(out.empty()) << c.name;
        ExpectClearOfOutline(out, Points(shape), c.radius);
        // Every step exports one row per output point.
        for (const NPoint5DTaskProcessor* step : {static_cast<NPoint5DTaskProcessor*>(&shape),
                                                  static_cast<NPoint5DTaskProcessor*>(&path),
                                                  static_cast<NPoint5DTaskProcessor*>(&corners),
                                                  static_cast<NPoint5DTaskProcessor*>(&damage)}) {
            const std::string rows = Export(*step);
            EXPECT_EQ(static_cast<size_t>(std::count(rows.begin(), rows.end(), '\n')),
                      step->GetListOfPoints()->GetNbrOfTransformedPoint() + 1)
                << c.name << " " << step->GetTaskName();
        }
        EXPECT_EQ(Export(damage).substr(0, 34), "X,Y,Z,Radius,Angle,Base X,Base Y,\n");
    }
}

TEST_F(ToolCentreTest, DamageRemovalTrimsACutIntoAConcaveOutline)
{
    // A crescent-like outline: the offset path of its inner bend would cut
    // back into the outline and must lose those points.
    NJob::NShape outline("", nullptr);
    for (int i = 0; i < 120; ++i) {
        const double t = 2 * kPi * i / 120;
        const double r = 20 - 8 * std::exp(-std::pow(std::remainder(t - kPi / 2, 2 * kPi) / 0.3, 2));
        outline.AddPoint(r * std::cos(t), r * std::sin(t), 0);
    }
    const auto params = job.Params(NSpiralParameters::FINISHING);
    params->SetBladeRadius(12);
    NStartShape shape(outline, false);
    NFindToolPath path(&shape, params.get());
    NAddCorners corners(&path, &shape, params.get());
    NRemoveDamage damage(&corners, &shape, params.get(), nullptr);
    RunSteps({&shape, &path, &corners, &damage});
    EXPECT_LT(Points(damage).size(), Points(corners).size());
    ExpectClearOfOutline(Points(damage), Points(shape), 12);
}
} // namespace
