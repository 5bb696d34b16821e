// The final cut shape of a spiral: offset with rounded joins, loop removal,
// crowded points, segment crossings and the 400-sample result.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/spiral/NSpiralToolPath.h"

using namespace pathfixture;

namespace {

std::vector<NPoint5D> Polyline(std::initializer_list<std::pair<double, double>> xy)
{
    std::vector<NPoint5D> points;
    for (auto [x, y] : xy)
        points.emplace_back(x, y);
    return points;
}

// A counter-clockwise square of side 2a, corners only.
std::vector<NPoint5D> SquareCorners(double a)
{
    return Polyline({{a, -a}, {a, a}, {-a, a}, {-a, -a}});
}

class FinalCutShapeTest : public testing::Test {
protected:
    FinalCutShapeTest() : params(job.Params(NSpiralParameters::FINISHING)) {}

    Job job;
    std::unique_ptr<NSpiralParameters> params;
    Given start{SquareCorners(30)};
    Given final{SquareCorners(20)};
    NSpiralToolPath spiral{&start, &final, params.get()};
};

TEST_F(FinalCutShapeTest, OutwardOffsetRoundsConvexCornersOnly)
{
    std::vector<NPoint5D> out;
    spiral.AdjustPathAlongNormal(SquareCorners(10), out, 2, false);
    ASSERT_EQ(out.size(), 4u);
    ASSERT_EQ(spiral.GetCorners().size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const CornerStruct& c = spiral.GetCorners()[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(c.mIndex, static_cast<int>(k));
        EXPECT_NEAR(c.mSpan, Deg(90), 1e-12);
        EXPECT_EQ(c.mFillCount, 16);
        ASSERT_EQ(c.mArcBefore.size(), 8u);
        ASSERT_EQ(c.mArcAfter.size(), 8u);
        // Every arc point lies on the circle about the corner, and the
        // offset point sits on the bisector between the two arcs.
        for (const NPoint& p : c.mArcBefore)
            EXPECT_NEAR(std::hypot(p.GetX() - c.mCornerPoint.GetX(), p.GetY() - c.mCornerPoint.GetY()), 2, 1e-12);
        EXPECT_NEAR(std::hypot(out[k].GetX(), out[k].GetY()), 10 * std::sqrt(2.0) + 2, 1e-12);
    }
    // The join points go in around their offset point.
    std::vector<NPoint> plane(4);
    for (size_t k = 0; k < 4; ++k)
        plane[k].SetXY(out[k].GetX(), out[k].GetY());
    spiral.IncludeCorners(plane);
    ASSERT_EQ(plane.size(), 4u + 4 * 16);
    EXPECT_NEAR(plane[8].GetX(), out[0].GetX(), 1e-12);
    EXPECT_NEAR(plane[8 + 17].GetY(), out[1].GetY(), 1e-12);

    // Inward, and along a straight stretch, nothing is rounded.
    NSpiralToolPath inward(&start, &final, params.get());
    inward.AdjustPathAlongNormal(SquareCorners(10), out, -2, false);
    EXPECT_TRUE(inward.GetCorners().empty());
    const auto line = Polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    inward.AdjustPathAlongNormal(line, out, 2, true);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_TRUE(inward.GetCorners().empty());
}

TEST_F(FinalCutShapeTest, SegmentsCrossOnlyStrictlyInsideBoth)
{
    const struct {
        double x1, y1, x2, y2, x3, y3, x4, y4;
        bool crosses;
        double px, py;
    } cases[] = {
        {0, 0, 2, 2, 0, 2, 2, 0, true, 1, 1},
        // Segments parallel to the axes cross like any others.
        {0, 0, 2, 0, 1, -1, 1, 1, true, 1, 0},
        {0, 0, 2, 0, 1, -1, 1, -0.5, false, 0, 0},
        // Touching at an end is not a crossing.
        {0, 0, 2, 2, 2, 2, 3, 0, false, 0, 0},
        // Parallel segments leave the outputs alone.
        {0, 0, 2, 0, 0, 1, 2, 1, false, 7, 7},
    };
    for (const auto& c : cases) {
        double px = 7, py = 7;
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x3 << "," << c.y3);
        EXPECT_EQ(NSpiralToolPath::LinesIntersect(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, px, py),
                  c.crosses);
        EXPECT_NEAR(px, c.px, 1e-12);
        EXPECT_NEAR(py, c.py, 1e-12);
    }
}

TEST_F(FinalCutShapeTest, RemovesLoopsAndCrowdedPoints)
{
    // Segment 1-2 crosses segment 4-5: the points between go, point 2 moves
    // to the crossing.
    auto loop = Polyline({{0, -10}, {10, 0}, {10, 10}, {14, 8}, {12, 4}, {0, 10}, {-10, 0}, {-8, -8}});
    spiral.RemoveBadShapePoints(loop);
    ASSERT_EQ(loop.size(), 6u);
    EXPECT_NEAR(loop[2].GetX(), 10, 1e-12);
    EXPECT_NEAR(loop[2].GetY(), 5, 1e-12);
    EXPECT_NEAR(loop[3].GetX(), 0, 1e-12);

    auto close = Polyline({{10, 0}, {10.04, 0}, {0.06, 10}, {0, 10}, {-10, 0}, {0, -10}});
    spiral.RemoveBadShapePoints(close);
    ASSERT_EQ(close.size(), 5u);
    EXPECT_NEAR(close[1].GetX(), 0.06, 1e-12);
    EXPECT_NEAR(close[2].GetX(), 0, 1e-12);
}

TEST_F(FinalCutShapeTest, SamplesTheCutOutline400Times)
{
    // A tool of radius 10 running round a 36-point circle of radius 30
    // leaves a circle of radius 20.
    params->SetBladeRadius(10);
    std::vector<NPoint5D> path;
    for (int i = 0; i < 36; ++i)
        path.emplace_back(30 * std::cos(Deg(10 * i)), 30 * std::sin(Deg(10 * i)));
    spiral.FindFinalCutShape(path.begin(), path.end());
    const auto& shape = spiral.GetFinalCutShape();
    ASSERT_EQ(shape.size(), 400u);
    EXPECT_EQ(shape[0].GetAngle().GetRadians(), 0);
    for (size_t k = 0; k < shape.size(); ++k) {
        ASSERT_NEAR(shape[k].GetRadius(), 20, 0.35) << k;
        ASSERT_NEAR(NAngle::AngleDelta(shape[k].GetAngle().GetRadians(), Deg(0.9 * k)), 0, 1e-9) << k;
    }
    EXPECT_TRUE(spiral.GetCorners().empty());

    // A square path leaves rounded corners; a second run on the same object
    // starts afresh instead of inserting the first run's joins again.
    const auto square = SquareCorners(20);
    NSpiralToolPath twice(&start, &final, params.get());
    twice.FindFinalCutShape(square.begin(), square.end());
    const auto first = twice.GetFinalCutShape();
    twice.FindFinalCutShape(square.begin(), square.end());
    ASSERT_EQ(twice.GetFinalCutShape().size(), 400u);
    for (size_t k = 0; k < 400; ++k)
        ASSERT_EQ(twice.GetFinalCutShape()[k].GetRadius(), first[k].GetRadius()) << k;
}

} // namespace
