/*
 * Tests the chamfers cut on the front and back edge of a lens: the triangle solver alone, then
 * reference points on a rimless edge, then whether a chamfer fits beside a frame bevel. The
 * fixture gives both profiles the same blade and options. The tests steer them by changing edge
 * style, widths and bevel position in the shared eye and lens between calls.
 */
#include "edgeprofile/NLensProfileSB.h"

#include "job/tray/NEye.h"

#include "AngleSupport.h"
#include "LensFixture.h"

#include <gtest/gtest.h>

using namespace NEdgeProfile;
using lensfixture::Back;
using lensfixture::Front;

namespace {
using EdgeProfileTest::Deg;

class SafetyBevelTest : public testing::Test {
protected:
    SafetyBevelTest()
    {
        sbTool.SetAngle(Deg(45));
        sbTool.SetRadius(10);
        front.SetTool(&sbTool);
        back.SetTool(&sbTool);
        front.SetOptions(&options);
        back.SetOptions(&options);
    }
    void Style(int type) { eye.EdgeStyle.Type.GoToID(type); }

    // Declaration order matters: front and back are built from the addresses of eye and f.lens, so
    // those must come first and be destroyed last.
    lensfixture::Lens f{25.0, 25.0};
    NJob::NEye eye{"RightEye", nullptr};
    NLensProfileOptions options;
    NAngledTool sbTool{"SB"};
    NLensProfileFrontSB front{&eye, &f.lens};
    NLensProfileBackSB back{&eye, &f.lens};
};

TEST(NLensProfileSB, ChamferTriangles)
{
    NAngle A, B, C;
    double p = 0, o = 0, q = 0;
    // Each side lies opposite the angle of the same triple, and q is the given width. Front: B =
    // 90 + 10 = 100, A = 45 - 10 = 35, C = 45, so p = sin 45 / sin 100 = 0.718. At the back the 10
    // degrees count the other way: B = 80, C = 65.
    NLensProfileSB::GetFrontSBData(1.0, Deg(45), Deg(0), Deg(10), &C, &p, &A, &o, &B, &q);
    EXPECT_NEAR(B.GetDegrees(), 100.0, 1e-9);
    EXPECT_NEAR(A.GetDegrees(), 35.0, 1e-9);
    EXPECT_NEAR(C.GetDegrees(), 45.0, 1e-9);
    EXPECT_DOUBLE_EQ(q, 1.0);
    EXPECT_NEAR(o, std::sin(35 * M_PI / 180) / std::sin(100 * M_PI / 180), 1e-12);
    EXPECT_NEAR(p, std::sin(45 * M_PI / 180) / std::sin(100 * M_PI / 180), 1e-12);
    NLensProfileSB::GetBackSBData(2.0, Deg(45), Deg(0), Deg(10), &C, &p, &A, &o, &B, &q);
    EXPECT_NEAR(B.GetDegrees(), 80.0, 1e-9);
    EXPECT_NEAR(A.GetDegrees(), 35.0, 1e-9);
    EXPECT_NEAR(C.GetDegrees(), 65.0, 1e-9);
    EXPECT_NEAR(p, 2.0 * std::sin(65 * M_PI / 180) / std::sin(80 * M_PI / 180), 1e-12);
}

TEST_F(SafetyBevelTest, RimlessEdgeWithoutWidthSitsOnTheSurface)
{
    Style(NJob::FRAME_RIMLESS);
    f.lens.FrontSBWidth.SetValue(0.0);
    f.lens.BackSBWidth.SetValue(0.0);
    const NLensProfileReference a = front.GetRefPoint(0.0);
    EXPECT_NEAR(a.R.GetValue(), 25.0, 1e-9);
    EXPECT_NEAR(a.Z.GetValue(), Front(25.0), 1e-9);
    // An exact comparison works here because a negated zero still equals 0.0.
    EXPECT_EQ(a.Tilt.GetRadians(), 0.0); // minus the option tilt, which is 0
    const NLensProfileReference b = back.GetRefPoint(0.0);
    EXPECT_NEAR(b.R.GetValue(), 25.0, 1e-9);
    EXPECT_NEAR(b.Z.GetValue(), Back(25.0), 1e-9);
}

TEST_F(SafetyBevelTest, ChamferWidthMovesTheReference)
{
    Style(NJob::FRAME_RIMLESS);
    f.lens.FrontSBWidth.SetValue(1.0);
    const NLensProfileReference a = front.GetRefPoint(0.0);
    EXPECT_LT(a.R.GetValue(), 25.0);
    EXPECT_GT(a.Z.GetValue(), Front(25.0));
    EXPECT_LT(25.0 - a.R.GetValue(), 1.0);
}

TEST_F(SafetyBevelTest, FitBesideTheFrameBevel)
{
    EXPECT_TRUE(NLensProfileFrontSB(&eye, &f.lens).CanSafetyBevelFit()); // no tool
    Style(NJob::FRAME_PLASTIC);
    f.SetBevel(NJob::BEVEL_FIXED, 3.5);
    front.GetReferenceProfile()->SetTool(&f.tool);
    // Front shelf length beside the bevel: 3.5 - 2 = 1.5 mm.
    f.lens.FrontSBWidth.SetValue(1.5 / std::cos(M_PI / 4)); // wc exactly the shelf length
    // Equality still fits: 2.121 * cos 45 = 1.5. The width of 3.0 below projects to 2.12 mm and
    // does not.
    EXPECT_TRUE(front.CanSafetyBevelFit());
    f.lens.FrontSBWidth.SetValue(3.0);
    EXPECT_FALSE(front.CanSafetyBevelFit());
    Style(NJob::FRAME_RIMLESS);
    EXPECT_TRUE(front.CanSafetyBevelFit());

    // At a bevelled point with enough shelf the flank depth is the bevel height.
    Style(NJob::FRAME_PLASTIC);
    f.lens.FrontSBWidth.SetValue(1.0);
    const NJob::NShapePoint sp = front.CalculateShapePoint(0.0, Deg(45));
    // The edge radius of 25 less the bevel height of 2.
    EXPECT_NEAR(sp.R.GetValue(), 23.0, 1e-9);
    EXPECT_NEAR(sp.Z.GetValue(), Front(23.0) + 3.5, 1e-9);
    EXPECT_NEAR(front.GetEdgeAngle(0.0, Deg(45)).GetRadians(), 0.0, 1e-12);

    // A copy must hold a reference profile of its own, or a change made through one would show in
    // the other.
    NLensProfileFrontSB copy(front);
    EXPECT_NE(copy.GetReferenceProfile(), front.GetReferenceProfile());
    front.SetReferenceProfile(new NLensProfileBevel(&eye, &f.lens));
    // The tool given to the previous reference profile does not carry over to its replacement.
    EXPECT_EQ(front.GetReferenceProfile()->GetTool(), nullptr);
}

} // namespace
