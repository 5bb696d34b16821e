// Groove and bevel tilts of a left-eye (mirrored) profile on an elliptic
// outline, where every point leans differently: each run of the tilt step
// reads the reference points of the outline as it is when the step runs.

#include "toolpath/tests/PathFixture.h"

#include "job/lens/NEdgeAngle.h"
#include "toolpath/edge/NFindTiltAndWrap.h"

using namespace pathfixture;

namespace {

// An ellipse whose list starts `shift` points further on.
void SetEllipse(NJob::NShape& shape, int shift, double b = 18)
{
    shape.Clear();
    for (int i = 0; i < 36; ++i) {
        const double t = 2 * kPi * (i + shift) / 36;
        shape.AddPoint(30 * std::cos(t), b * std::sin(t), 0);
    }
}

class MirroredTiltTest : public testing::Test {
protected:
    MirroredTiltTest()
    {
        job.SetFourAxes(true);
        job.lens.BevelPosition.EdgeAngle.Type.GoToID(NJob::EDGE_ANGLE_DYNAMIC);
        job.lens.GrooveAngle.Type.GoToID(NJob::EDGE_ANGLE_DYNAMIC);
        job.eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
        SetEllipse(job.lens.EdgeShape, 0);
        job.profile = std::make_unique<NEdgeProfile::NLensProfile>(NEdgeProfile::VIEW_MIRRORED,
                                                                   NEdgeProfile::BASE_NONE, &job.eye, &job.lens);
        job.profile->SetOptions(&job.options);
        job.profile->mBevel.SetTool(&job.bevel);
    }

    // Points along the outline, at whole and half indices.
    static std::vector<NPoint5D> Path()
    {
        std::vector<NPoint5D> points;
        for (int i = 0; i < 48; ++i) {
            const NAngle a(7.5 * i, NAngle::DEGREES);
            NPoint5D p(40, a, 0.5, 0.0, 0.0);
            p.SetFinalRA(24, a);
            p.SetBaseRA(23, a);
            p.SetShapeIndex(0.75 * i);
            points.push_back(p);
        }
        return points;
    }

    std::vector<NPoint5D> Run(int type)
    {
        given.Set(Path());
        params = job.Params(type);
        step = std::make_unique<NFindTiltAndWrap>(&given, &given, params.get(), nullptr, kReduction, nullptr);
        RunSteps({step.get()});
        return Points(*step);
    }

    // The profile's tilt at every path point, less the reduction, smoothed
    // as the step smooths.
    std::vector<double> Expected(int profileType)
    {
        std::vector<double> tilts;
        for (const NPoint5D& p : Path())
            tilts.push_back(job.profile->GetRefPoint(profileType, p.GetShapeIndex()).Tilt.GetRadians() - kReduction);
        for (int pass = 0; pass < 10; ++pass)
            NFindTiltAndWrap::Smooth(tilts);
        return tilts;
    }

    static constexpr double kReduction = 0.03;
    Job job;
    Given given{{}};
    std::unique_ptr<NSpiralParameters> params;
    std::unique_ptr<NFindTiltAndWrap> step;
};

TEST_F(MirroredTiltTest, TiltsFollowTheOutlineOfEachRun)
{
    struct Case {
        const char* name;
        int type;
        int profileType;
    } const cases[] = {{"Grooving", NSpiralParameters::GROOVING, NEdgeProfile::PROFILE_GROOVE},
                       {"Bevel", 13, NEdgeProfile::PROFILE_BEVEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEllipse(job.lens.EdgeShape, 0);
        const std::vector<double> first = Expected(c.profileType);
        // The points lean differently, so a point looked up at a wrong index shows.
        ASSERT_GT(std::fabs(first[0] - first[6]), 1e-3);
        std::vector<NPoint5D> out = Run(c.type);
        ASSERT_EQ(out.size(), first.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i].GetTilt().GetRadians(), first[i], 1e-12) << i;

        // The outline now starts elsewhere and is narrower: its turning
        // point, so every mirrored index, and the leans move. The next run
        // sees it.
        SetEllipse(job.lens.EdgeShape, 5, 16);
        ASSERT_EQ(job.lens.EdgeShape.Get180Index(), 13.0);
        const std::vector<double> second = Expected(c.profileType);
        out = Run(c.type);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i].GetTilt().GetRadians(), second[i], 1e-12) << i;
    }
}

} // namespace
