// Step base and start shape: CSV rows, duplicate removal, task counts and
// the failures of outlines too short to convert.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/step/NStartShape.h"

using namespace pathfixture;

namespace {

// Runs the start shape step, and the plain step base without input, and checks the points and CSV
// text they give. Outline turns x, y, z triples into a shape, the step takes it along with a
// spline flag, and RunSteps must execute the step before its points or rows are read.
NJob::NShape Outline(std::initializer_list<std::array<double, 3>> points)
{
    NJob::NShape shape("", nullptr);
    for (const auto& p : points)
        shape.AddPoint(p[0], p[1], p[2]);
    return shape;
}

TEST(StartShape, RowsStartWithTheSelectedTitles)
{
    NStartShape step(Outline({{1.5, 2, 0}, {3, -4.25, 0}}), false);
    RunSteps({&step});
    EXPECT_EQ(step.GetTaskName(), "StartShape");
    // Only row 0 carries the title line, and an index past the last point gives an empty string.
    EXPECT_EQ(step.ToString(0), "X,Y,\n1.5,2,");
    EXPECT_EQ(step.ToString(1), "3,-4.25,");
    EXPECT_EQ(step.ToString(2), "");
    EXPECT_EQ(Export(step), "X,Y,\n1.5,2,\n3,-4.25,\n");
    EXPECT_TRUE(step.GetExportData());
    EXPECT_EQ(step.GetParameters(), nullptr);
    // Other masks add their columns in the fixed order.
    step.SetColumnMask(NPoint5DTaskProcessor::COLUMN_Z | NPoint5DTaskProcessor::COLUMN_RADIUS |
                       NPoint5DTaskProcessor::COLUMN_BASE_Y);
    // Rows are formatted when asked for, so a new mask works without another run. The radius of
    // (1.5, 2) is the root of 2.25 + 4, which is 2.5.
    EXPECT_EQ(step.ToString(0), "Z,Radius,Base Y,\n0,2.5,0,");
}

TEST(StartShape, DropsPointsOnTopOfTheirPredecessorInThePlane)
{
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> points;
        std::vector<double> keptX;
    };
    const Case cases[] = {
        {"NearInXYFarInZ", {{10, 0, 0}, {10.03, 0, 1}, {12, 0, 0}}, {10, 12}},
        {"ExactlyTheLimitApart", {{0, 0, 0}, {0.05, 0, 0}, {2, 0, 0}}, {0, 0.05, 2}},
        {"ARunOfClosePointsCollapsesToItsFirst", {{5, 0, 0}, {5.02, 0, 0}, {5.04, 0, 0}, {5.06, 0, 0}, {8, 0, 0}},
         {5, 5.06, 8}},
        {"LastIsNotComparedWithFirst", {{5, 0, 0}, {8, 0, 0}, {5, 0, 0}}, {5, 8, 5}},
    };
    for (const Case& c : cases) {
        NJob::NShape shape("", nullptr);
        for (const auto& p : c.points)
            shape.AddPoint(p[0], p[1], p[2]);
        NStartShape step(shape, false);
        RunSteps({&step});
        const std::vector<NPoint5D> out = Points(step);
        ASSERT_EQ(out.size(), c.keptX.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i].GetX(), c.keptX[i], 1e-12) << c.name << " " << i;
        // After the run the task count is the number of output points.
        EXPECT_EQ(step.GetNumberOfTask(), out.size()) << c.name;
        EXPECT_EQ(Export(step).find(",\n") != std::string::npos, !out.empty());
    }
}

TEST(StartShape, PointsKeepTheirOutlineIndexAndHeight)
{
    NStartShape step(Outline({{20, 0, 1.5}, {0, 20, -2}, {-20, 0, 0}}), false);
    RunSteps({&step});
    const std::vector<NPoint5D> out = Points(step);
    ASSERT_EQ(out.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(out[i].GetShapeIndex(), static_cast<double>(i));
    EXPECT_EQ(out[0].GetZ(), 1.5);
    EXPECT_EQ(out[1].GetZ(), -2);
    EXPECT_EQ(out[1].GetTilt().GetRadians(), 0);
    EXPECT_NEAR(out[1].GetAngle().GetDegrees(), 90, 1e-12);
}

// The constructor accepts such outlines; the failure comes out of RunSteps.
TEST(StartShape, OutlinesOfFewerThanTwoPointsFailTheStep)
{
    for (const NJob::NShape& shape : {Outline({}), Outline({{1, 2, 0}})}) {
        NStartShape step(shape, false);
        EXPECT_EQ(KeyOf([&] { RunSteps({&step}); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    }
}

TEST(StartShape, TheSplineOptionReplacesTheOutlineWithItsFit)
{
    NStartShape plain(Circle(20, 90), false);
    NStartShape smoothed(Circle(20, 90), true);
    RunSteps({&plain, &smoothed});
    // Neighbours on this circle are about 1.4 apart, so duplicate removal takes none of the 90.
    EXPECT_EQ(plain.GetNumShapePoints(), 90u);
    ASSERT_GT(Points(smoothed).size(), 10u);
    // The fit need not pass through the outline's points or keep their number, so only closeness
    // to the circle is checked.
    for (const NPoint5D& p : Points(smoothed))
        EXPECT_NEAR(p.GetRadius(), 20, 0.5);
}

TEST(StepBase, AnEmptyListHasNoRows)
{
    NPoint5DTaskProcessor step(nullptr);
    EXPECT_EQ(step.ToString(0), "");
    EXPECT_EQ(step.GetNumberOfTask(), 0u);
    EXPECT_FALSE(step.CanExecuteTask(0));
    EXPECT_EQ(step.GetColumnMask(), 7);
    // With no tasks to execute, the run must still mark the step as done.
    RunSteps({&step});
    EXPECT_TRUE(step.IsDone());
}
} // namespace
