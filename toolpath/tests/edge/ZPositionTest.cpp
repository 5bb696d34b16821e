// Z of cutting paths on the analytic lens: the groove, bevel and rimless
// rules, the three-axis drop, the smoothing and the export.

#include "toolpath/tests/PathFixture.h"

#include "job/outline/NJobTypes.h"
#include "toolpath/edge/NFindZPosition.h"

using namespace pathfixture;

namespace {

// A ring of n path points at radius 40 around final radius `final` and base
// radius `base`; the input Z rises linearly (a straight run stays straight
// under the smoothing).
std::vector<NPoint5D> ZRing(int n, double final, double base, double zStep = 0.1)
{
    std::vector<NPoint5D> points;
    for (int i = 0; i < n; ++i) {
        const NAngle a(360.0 * i / n, NAngle::DEGREES);
        NPoint5D p(40, a, zStep * i);
        p.SetFinalRA(final, a);
        p.SetBaseRA(base, a);
        points.push_back(p);
    }
    return points;
}

class ZPositionTest : public testing::Test {
protected:
    std::vector<NPoint5D> Run(int type, const std::vector<NPoint5D>& input)
    {
        given.Set(input);
        params = job.Params(type, tool);
        step = std::make_unique<NFindZPosition>(&given, &given, params.get());
        RunSteps({step.get()});
        return Points(*step);
    }

    Job job;
    NTool* tool = &job.bevel;
    Given given{{}};
    std::unique_ptr<NSpiralParameters> params;
    std::unique_ptr<NFindZPosition> step;
};

struct ZRuleCase {
    const char* name;
    int type;
    int edgeStyle;
    bool fourAxes;
    bool bevelTool;
    // The profile's reference point that must give the Z (type 0: the input
    // Z stays), the radius it is taken at for final radius 24, base radius
    // 23, bevel height 1.5 and groove depth 0.5, and the drop below it.
    int profile;
    double radius;
    double drop;
};

// The radii differ by rule: the groove below the final shape by its depth,
// the bevel apex inside the final shape or the base by the bevel height.
TEST_F(ZPositionTest, PlacesEveryPointOnItsFeature)
{
    const ZRuleCase cases[] = {
        ZRuleCase{"GroovingEvenOnABeveledLens", 15, NJob::FRAME_PLASTIC, true, true, 2, 24.5, 0},
        ZRuleCase{"PartialGrooving", 16, NJob::FRAME_GROOVE, true, true, 2, 24.5, 0},
        ZRuleCase{"FinishingOnTheFinalShape", 13, NJob::FRAME_PLASTIC, true, true, 1, 22.5, 0},
        ZRuleCase{"DryPolishingOnTheFinalShape", 19, NJob::FRAME_METAL, true, true, 1, 22.5, 0},
        ZRuleCase{"WetPolishingOnTheFinalShape", 22, NJob::FRAME_RIMLESS, true, true, 1, 22.5, 0},
        ZRuleCase{"AdvancedRoughingOnTheBase", 30, NJob::FRAME_METAL, true, true, 1, 21.5, 0},
        ZRuleCase{"ShelvingOnTheBase", 17, NJob::FRAME_PLASTIC, false, true, 1, 21.5, 0},
        ZRuleCase{"BeveledWithoutBevelWheelKeepsItsZ", 13, NJob::FRAME_PLASTIC, true, false, 0, 0, 0},
        ZRuleCase{"RimlessFourAxes", 13, NJob::FRAME_RIMLESS, true, true, 4, 23, 0},
        ZRuleCase{"RimlessThreeAxesOneLower", 13, NJob::FRAME_RIMLESS, false, true, 4, 23, 1},
        ZRuleCase{"RoughingIsNeverBeveled", 3, NJob::FRAME_PLASTIC, false, false, 4, 23, 1},
    };
    for (const ZRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        tool = c.bevelTool ? static_cast<NTool*>(&job.bevel) : &job.cylinder;
        job.eye.EdgeStyle.Type.GoToID(c.edgeStyle);
        job.SetFourAxes(c.fourAxes);
        job.cycle.SetGrooveDepth(0.5);
        const std::vector<NPoint5D> out = Run(c.type, ZRing(24, 24, 23));
        ASSERT_EQ(out.size(), 24u);
        for (size_t i = 0; i < out.size(); ++i) {
            const double feature =
                c.profile == 0 ? 0.0
                               : job.profile->GetRefPoint(c.profile, c.radius, out[i].GetFinalAngle()).Z.GetValue();
            EXPECT_NEAR(out[i].GetZ(), feature - c.drop + 0.1 * i, 1e-9) << c.name << " " << i;
        }
        EXPECT_EQ(step->GetNumberOfTask(), 24u);
    }
}

TEST_F(ZPositionTest, TheRulesReadDifferentFeatures)
{
    // Guards the table above: the analytic lens's features differ there.
    const NAngle a(0.0, NAngle::RADIANS);
    const double bevel225 = job.profile->GetRefPoint(1, 22.5, a).Z.GetValue();
    const double bevel215 = job.profile->GetRefPoint(1, 21.5, a).Z.GetValue();
    const double rimless = job.profile->GetRefPoint(4, 23, a).Z.GetValue();
    EXPECT_GT(std::fabs(bevel225 - bevel215), 0.05);
    EXPECT_GT(std::fabs(bevel225 - rimless), 0.05);
    EXPECT_NEAR(rimless, FrontAt(23), 1e-9);
}

TEST_F(ZPositionTest, SmoothingKeepsTheEndsAndEvensOutABump)
{
    job.SetFourAxes(true);
    std::vector<NPoint5D> input = ZRing(20, 24, 23, 0.0);
    input[0].SetZ(0.7);
    input[10].SetZ(1.0);
    input[19].SetZ(-0.4);
    const std::vector<NPoint5D> out = Run(NSpiralParameters::FINISHING, input);
    const double base = FrontAt(23); // rimless on the base radius
    EXPECT_NEAR(out.front().GetZ(), base + 0.7, 1e-9);
    EXPECT_NEAR(out.back().GetZ(), base - 0.4, 1e-9);
    // The bump is spread, its sum kept away from the ends.
    EXPECT_LT(out[10].GetZ(), base + 0.5);
    EXPECT_GT(out[10].GetZ(), base + 0.1);
    EXPECT_GT(out[7].GetZ(), base);
}

TEST_F(ZPositionTest, ExportShowsTheGrooveOffsetAndZeroZOffsets)
{
    job.SetFourAxes(true);
    std::vector<NPoint5D> input = ZRing(4, 24, 23, 0.0);
    for (NPoint5D& p : input)
        p.SetGrooveOffset(0.25);
    const std::vector<NPoint5D> out = Run(NSpiralParameters::FINISHING, input);
    const std::string rows = Export(*step);
    std::istringstream lines(rows);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "X,Y,Z,FinalR,FinalA,ZOffsets");
    for (size_t i = 0; i < 4; ++i) {
        std::getline(lines, line);
        std::ostringstream expected;
        expected << out[i].GetX() << "," << out[i].GetY() << "," << out[i].GetZ() + 0.25 << ",24,"
                 << out[i].GetFinalAngle().GetRadians() << ",0";
        EXPECT_EQ(line, expected.str());
    }
    EXPECT_EQ(step->ToString(4), "");
}

TEST_F(ZPositionTest, AnEmptyPathLeavesTheStepEmpty)
{
    EXPECT_TRUE(Run(NSpiralParameters::FINISHING, {}).empty());
    EXPECT_EQ(step->GetNumberOfTask(), 0u);
    EXPECT_TRUE(step->IsDone());
}

TEST_F(ZPositionTest, BaseRadiusLookupRaisesWhenTheAngleIsNotCrossed)
{
    given.Set({});
    params = job.Params(NSpiralParameters::FINISHING);
    NFindZPosition z(&given, &given, params.get());
    std::vector<NPoint5D> arc;
    for (int deg : {0, 30, 60}) {
        NPoint5D p;
        p.SetBaseRA(20 + deg / 10.0, NAngle(deg, NAngle::DEGREES));
        arc.push_back(p);
    }
    uint32_t start = 1;
    EXPECT_NEAR(z.InterpolateBase(arc, Deg(45), &start), 24.5, 1e-9);
    EXPECT_EQ(start, 1u);
    // The closing pair from 60 back to 0 degrees holds 20 degrees too, but the
    // walk from the start finds the first pair first.
    EXPECT_NEAR(z.InterpolateBase(arc, Deg(20)), 22, 1e-9);
    EXPECT_EQ(KeyOf([&] { z.InterpolateBase(arc, Deg(200)); }), "ERR_RADIUS_NOT_FOUND");
    EXPECT_EQ(KeyOf([&] { z.InterpolateBase({}, Deg(20)); }), "ERR_RADIUS_NOT_FOUND");
}

TEST_F(ZPositionTest, ExportDataWritesTheSurfacesAtTheContactPoints)
{
    job.SetFourAxes(true);
    Run(NSpiralParameters::FINISHING, ZRing(2, 24, 23, 0.0));
    step->ExportData(job.folder / "z.csv");
    const std::string text = ReadFile(job.folder / "z.csv");
    ASSERT_EQ(text.substr(0, 41), "Point,Back,Front,Bevel,ContactX,ContactY,");
    char expected[128];
    // Heights inside the base by the bevel wheel's height (1.5); the Z the rule gave.
    std::snprintf(expected, sizeof expected, "0,%f,%f,%f,%f,%f,\n", BackAt(21.5), FrontAt(21.5), FrontAt(23), 23.0,
                  0.0);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}
} // namespace
