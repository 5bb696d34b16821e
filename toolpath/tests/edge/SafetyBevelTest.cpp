// Safety-bevel Z on the analytic lens: placement on the reference points,
// the limit offset of thin edges, the collateral-damage term and smoothing.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/edge/NFindSBZPosition.h"

using namespace pathfixture;

namespace {

class SafetyBevelTest : public testing::Test {
protected:
    SafetyBevelTest()
    {
        job.SetFourAxes(true);
        job.lens.FrontSBWidth.SetValue(1.0);
        job.lens.BackSBWidth.SetValue(0.8);
    }

    // A path of points at radius 40 with the outline indices of the lens's
    // edge (36 points, radius 25).
    static std::vector<NPoint5D> Path(int n)
    {
        std::vector<NPoint5D> points;
        for (int i = 0; i < n; ++i) {
            NPoint5D p(40, NAngle(360.0 * i / n, NAngle::DEGREES), 7.0, 0.3);
            p.SetShapeIndex(36.0 * i / n);
            points.push_back(p);
        }
        return points;
    }

    template <typename Step>
    std::vector<NPoint5D> Run(const std::vector<NPoint5D>& input, double minEdge)
    {
        given.Set(input);
        params = job.Params(NSpiralParameters::FRONT_SAFETY_BEVELING, &job.angled);
        step = std::make_unique<Step>(&given, params.get(), minEdge);
        RunSteps({step.get()});
        return Points(*step);
    }

    Job job;
    Given given{{}};
    std::unique_ptr<NSpiralParameters> params;
    std::unique_ptr<NFindSBZPosition> step;
};

TEST_F(SafetyBevelTest, WidthTermsOfBothSides)
{
    // Angled tool at 30 degrees.
    params = job.Params(NSpiralParameters::FRONT_SAFETY_BEVELING, &job.angled);
    EXPECT_NEAR(NFindAltFSBZPosition(&given, params.get(), 0).GetWidthTerm(), 0.5 * 1.0, 1e-12);
    EXPECT_NEAR(NFindBSBZPosition(&given, params.get(), 0).GetWidthTerm(), std::cos(Deg(30)) * 0.8, 1e-12);
    EXPECT_EQ(NFindAltFSBZPosition(&given, params.get(), 0).GetTaskName(), "FindAltFrontSBZPosition");
    EXPECT_EQ(NFindBSBZPosition(&given, params.get(), 0).GetTaskName(), "FindBackSBZPosition");
}

TEST_F(SafetyBevelTest, PointsSitOnTheReferenceWithoutTiltAndThinEdgesGoDeeper)
{
    const double thickness = BackAt(25) - FrontAt(25); // edge of the round lens
    struct Case {
        bool front;
        double minEdge;
        double widthTerm; // the side's k, added with the missing thickness
    };
    for (const Case c : {Case{true, thickness - 0.1, 0.5}, Case{true, thickness + 0.2, 0.5},
                         Case{false, thickness - 0.1, std::cos(Deg(30)) * 0.8},
                         Case{false, thickness + 0.2, std::cos(Deg(30)) * 0.8}}) {
        const std::vector<NPoint5D> out = c.front ? Run<NFindAltFSBZPosition>(Path(36), c.minEdge)
                                                  : Run<NFindBSBZPosition>(Path(36), c.minEdge);
        ASSERT_EQ(out.size(), 36u);
        const int type = c.front ? NEdgeProfile::PROFILE_FRONT_SB : NEdgeProfile::PROFILE_BACK_SB;
        for (size_t i = 0; i < out.size(); ++i) {
            const NEdgeProfile::NLensProfileReference ref = job.profile->GetRefPoint(type, static_cast<double>(i));
            // The edge's thickness where the reference puts the point.
            const double edge = BackAt(ref.R.GetValue()) - FrontAt(ref.R.GetValue());
            const double offset = c.minEdge > edge ? c.widthTerm + (c.minEdge - edge) : 0.0;
            EXPECT_NEAR(out[i].GetZ(), ref.Z.GetValue() + (c.front ? -offset : offset), 1e-9) << c.front << i;
            EXPECT_NEAR(out[i].GetFinalRadius(), ref.R.GetValue(), 1e-12);
            EXPECT_NEAR(out[i].GetFinalAngle().GetRadians(), ref.A.GetRadians(), 1e-12);
            EXPECT_EQ(out[i].GetTilt().GetRadians(), 0);
            EXPECT_NEAR(out[i].GetRadius(), 40, 1e-12); // the position stays
        }
    }
}

TEST_F(SafetyBevelTest, TheConeKeepsClearOfHigherPointsWithinTheToolRadius)
{
    // An oval edge (30 by 20): the reference at 0 degrees sits higher than the
    // one at 90 degrees. The first point's position lies the tool radius
    // (12) beyond the second point's final position; its Z must drop by how
    // far it rises above the cone there: l - |h - r| / tan(beta).
    job.lens.EdgeShape.Clear();
    for (int i = 0; i < 36; ++i)
        job.lens.EdgeShape.AddPoint(30 * std::cos(2 * kPi * i / 36), 20 * std::sin(2 * kPi * i / 36), 0);
    const NEdgeProfile::NLensProfileReference high = job.profile->GetRefPoint(NEdgeProfile::PROFILE_FRONT_SB, 0.0);
    const NEdgeProfile::NLensProfileReference low = job.profile->GetRefPoint(NEdgeProfile::PROFILE_FRONT_SB, 9.0);
    ASSERT_GT(high.Z.GetValue(), low.Z.GetValue());
    const double lowX = low.R.GetValue() * std::cos(low.A.GetRadians());
    const double lowY = low.R.GetValue() * std::sin(low.A.GetRadians());
    NPoint5D a(lowX, lowY + 12, 0), b(lowX, lowY + 40, 0);
    a.SetShapeIndex(0);
    b.SetShapeIndex(9);
    const double cutting = job.angled.GetCuttingRadius();
    const double beta = job.angled.GetComplementaryAngle().GetRadians();
    const double rise = (high.Z.GetValue() - low.Z.GetValue()) - std::fabs(12 - cutting) / std::tan(beta);
    ASSERT_GT(rise, 0);
    // Either order of the points: each reads the heights as placed.
    for (const std::vector<NPoint5D>& input : {std::vector<NPoint5D>{a, b}, std::vector<NPoint5D>{b, a}}) {
        const std::vector<NPoint5D> out = Run<NFindAltFSBZPosition>(input, 0);
        ASSERT_EQ(out.size(), 2u);
        const NPoint5D& outA = out[input[0].GetShapeIndex() == 0 ? 0 : 1];
        const NPoint5D& outB = out[input[0].GetShapeIndex() == 0 ? 1 : 0];
        EXPECT_NEAR(outA.GetZ(), high.Z.GetValue() - rise, 1e-9);
        EXPECT_NEAR(outB.GetZ(), low.Z.GetValue(), 1e-9); // lower than its neighbour: nothing to clear
    }
    // Just beyond the tool radius the front cone no longer reaches.
    a.SetXY(lowX, lowY + 12.001);
    const std::vector<NPoint5D> out = Run<NFindAltFSBZPosition>({a, b}, 0);
    EXPECT_NEAR(out[0].GetZ(), high.Z.GetValue(), 1e-9);
}

TEST_F(SafetyBevelTest, SmoothingAndExport)
{
    job.lens.EdgeShape.Clear();
    for (int i = 0; i < 36; ++i)
        job.lens.EdgeShape.AddPoint((25 + (i == 18 ? 3 : 0)) * std::cos(2 * kPi * i / 36),
                                    (25 + (i == 18 ? 3 : 0)) * std::sin(2 * kPi * i / 36), 0);
    const std::vector<NPoint5D> out = Run<NFindAltFSBZPosition>(Path(36), 0);
    const double flat = job.profile->GetRefPoint(NEdgeProfile::PROFILE_FRONT_SB, 0.0).Z.GetValue();
    const double bump = job.profile->GetRefPoint(NEdgeProfile::PROFILE_FRONT_SB, 18.0).Z.GetValue();
    EXPECT_NEAR(out[0].GetZ(), flat, 1e-9);
    EXPECT_NEAR(out[35].GetZ(), flat, 1e-9);
    EXPECT_GT(out[17].GetZ(), flat + 1e-6); // the bump spreads to its neighbours
    EXPECT_LT(out[18].GetZ(), bump);
    const std::string rows = Export(*step);
    EXPECT_EQ(rows.substr(0, rows.find('\n')), "X,Y,Z,CX,CY,FX,FY");
    std::ostringstream row1;
    row1 << out[1].GetX() << "," << out[1].GetY() << "," << out[1].GetZ() << "," << out[1].GetBaseX() << ","
         << out[1].GetBaseY() << "," << out[1].GetFinalX() << "," << out[1].GetFinalY();
    EXPECT_NE(rows.find("\n" + row1.str() + "\n"), std::string::npos);
}

TEST_F(SafetyBevelTest, AnotherToolOrAnEmptyPath)
{
    given.Set(Path(4));
    params = job.Params(NSpiralParameters::BACK_SAFETY_BEVELING, &job.cylinder);
    NFindBSBZPosition notAngled(&given, params.get(), 0);
    EXPECT_EQ(KeyOf([&] { RunSteps({&notAngled}); }), "ERR_TOOL_NOT_ANGLED");
    EXPECT_TRUE(Run<NFindBSBZPosition>({}, 0).empty());
    EXPECT_TRUE(step->IsDone());
}

TEST_F(SafetyBevelTest, SpiralingAddsTheInputHeights)
{
    Run<NFindAltFSBZPosition>(Path(3), 0);
    const double before = step->GetListOfPoints()->GetPoint(1).GetZ();
    step->AddZSpiraling();
    EXPECT_NEAR(step->GetListOfPoints()->GetPoint(1).GetZ(), before + 7.0, 1e-12);
}
} // namespace
