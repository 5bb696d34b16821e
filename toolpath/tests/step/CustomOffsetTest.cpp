// Custom edge styles: a partial pass moves clear of the parts of the edge
// whose style does not ask for its feature, with ramps at each change.

#include "toolpath/tests/PathFixture.h"

#include "job/lens/NEdgeStyle.h"
#include "toolpath/step/NOffsetCustomPoints.h"

using namespace pathfixture;

namespace {


// A path of n points round the lens at radius 30, base radius 25.
std::vector<NPoint5D> OffsetRing(int n)
{
    std::vector<NPoint5D> points;
    for (int i = 0; i < n; ++i) {
        NPoint5D p(30, NAngle(360.0 * i / n, NAngle::DEGREES), 0.5 * i);
        p.SetBaseRA(25, NAngle(360.0 * i / n, NAngle::DEGREES));
        points.push_back(p);
    }
    return points;
}

class CustomOffsetTest : public testing::Test {
protected:
    // The eye's style: whole-lens type plus segments (type, start, end in
    // degrees of the frame's view, which mirrors the lens angle).
    void Style(int type, std::initializer_list<std::tuple<int, double, double>> segments)
    {
        job.eye.EdgeStyle.Type.GoToID(type);
        for (const auto& [segmentType, start, end] : segments) {
            NJob::NEdgeStyleSegment segment("Segment", nullptr);
            segment.Type.GoToID(segmentType);
            segment.UpdateAngles(NAngle(start, NAngle::DEGREES), NAngle(end, NAngle::DEGREES));
            job.eye.EdgeStyle.AddSegment(segment);
        }
    }

    std::vector<NPoint5D> Offset(int type, const std::vector<NPoint5D>& input)
    {
        Given given(input);
        params = job.Params(type);
        NOffsetCustomPoints step(&given, params.get(), &job.eye.EdgeStyle);
        RunSteps({&step});
        EXPECT_EQ(step.GetNumberOfTask(), step.GetListOfPoints()->GetNbrOfTransformedPoint());
        EXPECT_EQ(step.GetTaskName(), "OffsetCustomPoints");
        return Points(step);
    }

    Job job;
    std::unique_ptr<NSpiralParameters> params;
};

TEST_F(CustomOffsetTest, AWholeCuttingStyleLeavesThePathAlone)
{
    Style(NJob::FRAME_PLASTIC, {});
    const std::vector<NPoint5D> in = OffsetRing(36);
    for (int type : {NSpiralParameters::PARTIAL_FINISHING, NSpiralParameters::PARTIAL_DRY_POLISHING}) {
        const std::vector<NPoint5D> out = Offset(type, in);
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].GetRadius(), 30);
            EXPECT_EQ(out[i].GetZ(), in[i].GetZ());
        }
    }
}

TEST_F(CustomOffsetTest, ASegmentOfAnotherStyleIsClearedWithRampsAtBothEnds)
{
    // Metal everywhere but a rimless segment from 95 to 175 degrees of the
    // frame's view: lens angles 5 to 85 degrees.
    Style(NJob::FRAME_CUSTOM, {{NJob::FRAME_METAL, 175, 455}, {NJob::FRAME_RIMLESS, 95, 175}});
    const std::vector<NPoint5D> in = OffsetRing(36); // every 10 degrees
    const std::vector<NPoint5D> out = Offset(NSpiralParameters::PARTIAL_FINISHING, in);
    ASSERT_EQ(out.size(), in.size() + 38);
    // Point 0 (0 deg) cuts, point 1 (10 deg) and on to point 8 (80 deg) are
    // cleared, point 9 cuts again. After point 0: a ramp out of 19 points.
    EXPECT_EQ(out[0].GetRadius(), 30);
    for (int k = 1; k <= 19; ++k) {
        EXPECT_NEAR(out[k].GetRadius(), 30 + 0.1 * k, 1e-9) << k;
        EXPECT_NEAR(out[k].GetBaseRadius(), 25 + 0.1 * k, 1e-9) << k;
        EXPECT_NEAR(out[k].GetAngle().GetDegrees(), 0, 1e-9); // ramps stay at the point's angle
    }
    for (int i = 1; i <= 8; ++i) {
        const NPoint5D& p = out[19 + i];
        EXPECT_NEAR(p.GetRadius(), 32, 1e-9) << i;
        EXPECT_NEAR(p.GetBaseRadius(), 27, 1e-9) << i;
        EXPECT_NEAR(p.GetAngle().GetDegrees(), 10.0 * i, 1e-9);
    }
    // After point 8 a ramp back in, ending 0.1 mm outside the path.
    for (int k = 1; k <= 19; ++k)
        EXPECT_NEAR(out[27 + k].GetRadius(), 32 - 0.1 * k, 1e-9) << k;
    EXPECT_NEAR(out[47].GetRadius(), 30, 1e-9);
    EXPECT_NEAR(out[47].GetAngle().GetDegrees(), 90, 1e-9);
}

TEST_F(CustomOffsetTest, TransitionsAcrossTheEndOfThePathRampAfterTheLastPoint)
{
    // Lens angle 350 degrees (frame view 190, or -170) is the only one that
    // is not metal: the last point of the path.
    Style(NJob::FRAME_CUSTOM, {{NJob::FRAME_METAL, -165, 185}});
    const std::vector<NPoint5D> in = OffsetRing(36);
    const std::vector<NPoint5D> out = Offset(NSpiralParameters::PARTIAL_WET_POLISHING, in);
    ASSERT_EQ(out.size(), in.size() + 38);
    // Point 0 cuts and point 1 cuts: nothing after point 0.
    EXPECT_NEAR(out[1].GetAngle().GetDegrees(), 10, 1e-9);
    // Point 34 cuts, point 35 (350 deg) is cleared: ramp out after point 34.
    EXPECT_NEAR(out[34 + 19].GetRadius(), 31.9, 1e-9);
    EXPECT_NEAR(out[54].GetRadius(), 32, 1e-9);
    EXPECT_NEAR(out[54].GetAngle().GetDegrees(), 350, 1e-9);
    // Point 35 to point 0: ramp in after the last point.
    EXPECT_NEAR(out.back().GetRadius(), 30.1, 1e-9);
    EXPECT_NEAR(out.back().GetAngle().GetDegrees(), 350, 1e-9);
}

TEST_F(CustomOffsetTest, EachPassCutsOnlyItsOwnFeature)
{
    // Groove on lens angles 0 to 170, back safety bevel on 180 to 350 (frame
    // view 180 down to 10, and 0 down to -170).
    Style(NJob::FRAME_CUSTOM, {{NJob::FRAME_GROOVE, 10, 180}, {NJob::FRAME_BACK_SAFETY_BEVEL, -170, 0}});
    const std::vector<NPoint5D> in = OffsetRing(36);
    struct Case {
        int type;
        int firstCutting, lastCutting; // point indices that cut
    };
    for (const Case c : {Case{NSpiralParameters::PARTIAL_GROOVING, 0, 17},
                         Case{NSpiralParameters::PARTIAL_BACK_SAFETY_BEVELING, 18, 35},
                         Case{NSpiralParameters::PARTIAL_FRONT_SAFETY_BEVELING, 18, 35}}) {
        const std::vector<NPoint5D> out = Offset(c.type, in);
        ASSERT_EQ(out.size(), in.size() + 38) << c.type;
        for (const NPoint5D& p : out) {
            if (std::fabs(p.GetRadius() - 30) > 1e-9 && std::fabs(p.GetRadius() - 32) > 1e-9)
                continue; // ramp points
            const int index = static_cast<int>(std::lround(p.GetZ() / 0.5));
            const bool cuts = index >= c.firstCutting && index <= c.lastCutting;
            EXPECT_NEAR(p.GetRadius(), cuts ? 30 : 32, 1e-9) << c.type << " " << index;
        }
    }
    // A finishing pass cuts nothing here (neither plastic nor metal).
    const std::vector<NPoint5D> finishing = Offset(NSpiralParameters::PARTIAL_FINISHING, in);
    ASSERT_EQ(finishing.size(), in.size());
    for (const NPoint5D& p : finishing)
        EXPECT_NEAR(p.GetRadius(), 32, 1e-9);
}

TEST_F(CustomOffsetTest, AnEmptyPathStaysEmpty)
{
    Style(NJob::FRAME_CUSTOM, {});
    EXPECT_TRUE(Offset(NSpiralParameters::PARTIAL_FINISHING, {}).empty());
}
} // namespace
