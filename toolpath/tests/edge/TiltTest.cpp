// Tilt of cutting paths, final shapes and drill paths on the analytic lens,
// whose front surface leans asin(r / 100) at radius r.

#include "toolpath/tests/PathFixture.h"

#include "job/drill/NDrillFeature.h"
#include "job/lens/NEdgeAngle.h"
#include "toolpath/edge/NFindTiltAndWrap.h"
#include "toolpath/edge/NFindTiltDrilling.h"
#include "toolpath/step/NCheckTiltStatus.h"

using namespace pathfixture;

namespace {

double FrontTilt(double r)
{
    return std::asin(r / 100);
}

// n points at radius 40 around a final radius and base radius, each with
// its outline index, a tilt and a wrap.
std::vector<NPoint5D> TiltRing(int n, double final, double base, double tilt = 0.0)
{
    std::vector<NPoint5D> points;
    for (int i = 0; i < n; ++i) {
        const NAngle a(360.0 * i / n, NAngle::DEGREES);
        NPoint5D p(40, a, 0.5, tilt, 0.05 * i);
        p.SetFinalRA(final, a);
        p.SetBaseRA(base, a);
        p.SetShapeIndex(36.0 * i / n);
        points.push_back(p);
    }
    return points;
}

class TiltTest : public testing::Test {
protected:
    TiltTest()
    {
        job.SetFourAxes(true);
        // Bevel and rimless tilts follow the front surface; the groove's is fixed.
        job.lens.BevelPosition.EdgeAngle.Type.GoToID(NJob::EDGE_ANGLE_DYNAMIC);
        job.lens.GrooveAngle.Type.GoToID(NJob::EDGE_ANGLE_FIXED);
        job.lens.GrooveAngle.Modifier.SetRadians(0.2);
    }

    std::vector<NPoint5D> Run(int type, const std::vector<NPoint5D>& input, double reduction = 0.0,
                              NPoint5DTaskProcessor* second = nullptr, NCheckTiltStatus* status = nullptr)
    {
        given.Set(input);
        params = job.Params(type);
        step = std::make_unique<NFindTiltAndWrap>(&given, second ? second : &given, params.get(), nullptr, reduction,
                                                  status);
        RunSteps({step.get()});
        return Points(*step);
    }

    Job job;
    Given given{{}};
    std::unique_ptr<NSpiralParameters> params;
    std::unique_ptr<NFindTiltAndWrap> step;
};

struct RuleCase {
    const char* name;
    int type;
    int edgeStyle;
    double tilt; // at every point: final radius 24, base radius 23, reduction 0.05
    int edgeReference; // non-zero: the profile's reference of that type at the outline index, less the reduction
};

TEST_F(TiltTest, EveryPointLeansAsItsFeature)
{
    const RuleCase cases[] = {
        RuleCase{"GroovingEvenOnABeveledLens", 15, NJob::FRAME_PLASTIC, 0.2 - 0.05, 0},
        RuleCase{"ShelvingNormalToTheFrontWithoutReduction", 17, NJob::FRAME_PLASTIC, FrontTilt(24), 0},
        RuleCase{"SegmentedShelvingIsNotShelving", 18, NJob::FRAME_RIMLESS, FrontTilt(23) - 0.05, 0},
        RuleCase{"SegmentedShelvingOnABeveledLens", 18, NJob::FRAME_PLASTIC, 0, 1},
        RuleCase{"BevelOnTheEdgeReference", 13, NJob::FRAME_METAL, 0, 1},
        RuleCase{"RimlessOnTheBase", 19, NJob::FRAME_RIMLESS, FrontTilt(23) - 0.05, 0},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        job.eye.EdgeStyle.Type.GoToID(c.edgeStyle);
        const std::vector<NPoint5D> out = Run(c.type, TiltRing(36, 24, 23), 0.05);
        ASSERT_EQ(out.size(), 36u);
        for (size_t i = 0; i < out.size(); ++i) {
            const double tilt =
                c.edgeReference
                    ? job.profile->GetRefPoint(c.edgeReference, static_cast<double>(i)).Tilt.GetRadians() - 0.05
                    : c.tilt;
            EXPECT_NEAR(out[i].GetTilt().GetRadians(), tilt, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(out[i].GetWrap().GetRadians(), 0.05 * i, 1e-12); // the wrap passes through
        }
    }
}

TEST_F(TiltTest, AThreeAxisToolKeepsTheTiltsItWasGiven)
{
    job.SetFourAxes(false);
    const std::vector<NPoint5D> out = Run(NSpiralParameters::FINISHING, TiltRing(12, 24, 23, 0.3));
    for (const NPoint5D& p : out)
        EXPECT_NEAR(p.GetTilt().GetRadians(), 0.3, 1e-12);
}

TEST_F(TiltTest, FinishingRaisesTiltsNearTheChuckAndCapsThemAt30Degrees)
{
    // Rimless at base radius 15: the surface leans 8.6 degrees, below the
    // floor of 1 + (15 - 18.398) / -0.3335 = 11.19 degrees.
    const double floor = 1 + (15 - 18.398) / -0.3335;
    std::vector<NPoint5D> out = Run(NSpiralParameters::FINISHING, TiltRing(12, 15, 15));
    for (const NPoint5D& p : out)
        EXPECT_NEAR(p.GetTilt().GetDegrees(), floor, 1e-9);
    // Other phases are not bounded.
    out = Run(NSpiralParameters::DRY_POLISHING, TiltRing(12, 15, 15));
    EXPECT_NEAR(out[3].GetTilt().GetRadians(), FrontTilt(15), 1e-9);
    // A fixed rimless angle of 40 degrees is cut to 30 on finishing only.
    job.lens.BevelPosition.EdgeAngle.Type.GoToID(NJob::EDGE_ANGLE_FIXED);
    job.lens.BevelPosition.EdgeAngle.Modifier.SetRadians(Deg(40));
    out = Run(NSpiralParameters::FINISHING, TiltRing(12, 24, 23));
    EXPECT_NEAR(out[5].GetTilt().GetDegrees(), 30, 1e-9);
    out = Run(NSpiralParameters::WET_POLISHING, TiltRing(12, 24, 23));
    EXPECT_NEAR(out[5].GetTilt().GetDegrees(), 40, 1e-9);
}

TEST_F(TiltTest, TheTiltStatusStepGivesTheReduction)
{
    std::vector<NToolPathPoint> path;
    const auto statusParams = job.Params(NSpiralParameters::FINISHING);
    NCheckTiltStatus status(&path, statusParams.get(), nullptr, 0.1);
    job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
    const std::vector<NPoint5D> out = Run(NSpiralParameters::GROOVING, TiltRing(8, 24, 23), 0.05, nullptr, &status);
    EXPECT_NEAR(out[0].GetTilt().GetRadians(), 0.2 - 0.1, 1e-12);
    EXPECT_EQ(step->GetTiltReduction(), 0.1);
}

TEST_F(TiltTest, RimlessTiltsScaleByATiltedFinalShape)
{
    // The final shape leans 0.2 everywhere; the path at base radius 23 leans
    // 0.3 now. The rimless edge there leans asin(0.23), so the path leans
    // 0.3 * asin(0.23) / 0.2.
    Given finalShape(TiltRing(36, 24, 23, 0.2));
    std::vector<NPoint5D> out = Run(NSpiralParameters::DRY_POLISHING, TiltRing(36, 24, 23, 0.3), 0.0, &finalShape);
    EXPECT_TRUE(step->IsSecondStepTilted());
    for (const NPoint5D& p : out)
        EXPECT_NEAR(p.GetTilt().GetRadians(), 0.3 * FrontTilt(23) / 0.2, 1e-9);
    // The final shape's list now holds this step's result.
    EXPECT_NEAR(Points(finalShape)[7].GetTilt().GetRadians(), 0.3 * FrontTilt(23) / 0.2, 1e-9);
    EXPECT_NEAR(finalShape.GetListOfPoints()->GetPoint(7).GetTilt().GetRadians(), 0.3 * FrontTilt(23) / 0.2, 1e-9);

    // An untilted final shape: the path takes the rimless tilt itself.
    Given flat(TiltRing(36, 24, 23, 0.0));
    out = Run(NSpiralParameters::DRY_POLISHING, TiltRing(36, 24, 23, 0.3), 0.0, &flat);
    EXPECT_FALSE(step->IsSecondStepTilted());
    EXPECT_NEAR(out[4].GetTilt().GetRadians(), FrontTilt(23), 1e-9);
}

TEST_F(TiltTest, ANearestCrossingWithoutTiltGivesNoTiltRatherThanADivision)
{
    // One point of the final shape is tilted, so the shape counts as tilted,
    // but the crossings at the path's angles lean 0.
    std::vector<NPoint5D> shape = TiltRing(36, 24, 23, 0.0);
    shape[20].SetTilt(NAngle(0.2, NAngle::RADIANS));
    Given finalShape(shape);
    const std::vector<NPoint5D> out =
        Run(NSpiralParameters::DRY_POLISHING, TiltRing(36, 24, 23, 0.3), 0.0, &finalShape);
    EXPECT_TRUE(std::isfinite(out[5].GetTilt().GetRadians()));
    EXPECT_NEAR(out[5].GetTilt().GetRadians(), 0.0, 1e-12);
}

TEST_F(TiltTest, TheSameStepAsInputAndSecondEndsWithOneResult)
{
    const std::vector<NPoint5D> out = Run(NSpiralParameters::DRY_POLISHING, TiltRing(12, 24, 23));
    ASSERT_EQ(Points(given).size(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(Points(given)[i].GetTilt().GetRadians(), out[i].GetTilt().GetRadians());
}

TEST_F(TiltTest, SmoothingKeepsTheEndsOfThePath)
{
    job.SetFourAxes(false);
    std::vector<NPoint5D> input = TiltRing(12, 24, 23, 0.0);
    input[0].SetTilt(NAngle(0.4, NAngle::RADIANS));
    input[6].SetTilt(NAngle(0.4, NAngle::RADIANS));
    const std::vector<NPoint5D> out = Run(NSpiralParameters::FINISHING, input);
    EXPECT_NEAR(out[0].GetTilt().GetRadians(), 0.4, 1e-12);
    EXPECT_LT(out[6].GetTilt().GetRadians(), 0.2);
    EXPECT_GT(out[5].GetTilt().GetRadians(), 0.0);
    EXPECT_EQ(out[11].GetTilt().GetRadians(), 0.0);
}

TEST_F(TiltTest, ExportShowsTiltAndWrapInRadians)
{
    job.SetFourAxes(false);
    Run(NSpiralParameters::FINISHING, TiltRing(2, 24, 23, 0.25));
    std::ostringstream expected;
    expected << "X,Y,Z,Tilt,Wrap\n40,0,0.5,0.25,0\n" << -40 << "," << NPoint5D(40, NAngle(180, NAngle::DEGREES)).GetY()
             << ",0.5,0.25,0.05\n";
    EXPECT_EQ(Export(*step), expected.str());
}

TEST_F(TiltTest, TiltAtAnAngleIsTheLargestOnTheOpenPath)
{
    Run(NSpiralParameters::DRY_POLISHING, {});
    EXPECT_EQ(step->GetTiltAtAngle(0.3), 0);
    NListOfPoint5D& list = *step->GetListOfPoints();
    for (const NPoint5D& p : {NPoint5D(30, NAngle(0, NAngle::DEGREES), 0, 0.1),
                              NPoint5D(30, NAngle(90, NAngle::DEGREES), 0, 0.3),
                              NPoint5D(30, NAngle(180, NAngle::DEGREES), 0, 0.9)})
        list.AddPoint(&p);
    EXPECT_NEAR(step->GetTiltAtAngle(Deg(45)), 0.2, 1e-12);
    EXPECT_NEAR(step->GetTiltAtAngle(Deg(135)), 0.6, 1e-12);
    // Only the closing pair from 180 degrees back to 0 holds 270 degrees.
    EXPECT_EQ(step->GetTiltAtAngle(Deg(270)), 0);
}

TEST(TiltDrilling, FixedAngleOrNormalToTheFrontAtTheHole)
{
    Job job;
    NJob::NDrillFeature feature("Feature", nullptr);
    feature.CoordSystem.GoToID(NJob::DRILL_SYSTEM_CENTER);
    feature.StartX.SetValue(-12);
    feature.StartY.SetValue(5);
    feature.Angle.SetRadians(0.15);
    std::vector<NPoint5D> path;
    for (double depth : {-1.0, 0.5, 3.0}) {
        NPoint5D p(-12, 5, 0.0);
        p.SetDrillOffset(depth);
        path.push_back(p);
    }
    Given input(path);
    const auto params = job.Params(NSpiralParameters::DRILLING);
    struct Case {
        int mode;
        double tilt;
    };
    for (const Case c :
         {Case{NJob::NDrillFeature::ANGLE_ANGLE, 0.15}, Case{NJob::NDrillFeature::ANGLE_FRONT, FrontTilt(13)},
          Case{NJob::NDrillFeature::ANGLE_BACK, FrontTilt(13)}}) {
        feature.AngleMode.GoToID(c.mode);
        NFindTiltDrilling tilt(&input, params.get(), &feature);
        RunSteps({&tilt});
        const std::vector<NPoint5D> out = Points(tilt);
        ASSERT_EQ(out.size(), 3u);
        for (const NPoint5D& p : out)
            EXPECT_NEAR(p.GetTilt().GetRadians(), c.tilt, 1e-9) << c.mode;
        EXPECT_EQ(out[2].GetDrillOffset(), -3.0);
        EXPECT_EQ(tilt.GetTaskName(), "FindTiltAndWrap");
        EXPECT_EQ(tilt.ToString(0).substr(0, 16), "X,Y,Z,Tilt,Wrap\n");
    }

    // The hole moved: the next run leans every point as the front does at the new place.
    feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_FRONT);
    for (const double x : {-12.0, 20.0, 0.0}) {
        feature.StartX.SetValue(x);
        NFindTiltDrilling tilt(&input, params.get(), &feature);
        RunSteps({&tilt});
        for (const NPoint5D& p : Points(tilt))
            EXPECT_NEAR(p.GetTilt().GetRadians(), FrontTilt(std::hypot(x, 5.0)), 1e-9) << x;
    }
}
} // namespace
