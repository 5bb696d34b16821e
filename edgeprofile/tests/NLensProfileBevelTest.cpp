#include "edgeprofile/NLensProfileBevel.h"

#include "nutils/text/NWException.h"

#include "AngleSupport.h"
#include "LensFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace NEdgeProfile;
using lensfixture::Back;
using lensfixture::Front;

namespace {
using EdgeProfileTest::Deg;

std::string FullKeyOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const NUtils::NWException& e) {
        const NUtils::NWStringIdVar idVar = e.GetErrorID();
        const NUtils::NWStringID id = idVar.GetID();
        return id.GetClassID().GetProjectName() + ":" + id.GetClassID().GetClassName() + ":" + id.GetKey();
    }
    return "";
}

class BevelTest : public testing::Test {
protected:
    void SetUp() override
    {
        profile.SetOptions(&options);
        profile.SetTool(&f.tool);
    }
    double At25(int type, double modifier = 0.0, double curve = 0.0)
    {
        f.SetBevel(type, modifier, curve);
        return profile.GetBevel(NLensProfileBase::MakeRef(25.0, Deg(0)), f.lens.BevelPosition, f.lens.EdgeShape);
    }

    lensfixture::Lens f;
    NLensProfileOptions options;
    NLensProfileBevel profile{nullptr, &f.lens};
    const double front = Front(25.0), back = Back(25.0), t = Back(25.0) - Front(25.0);
};

TEST_F(BevelTest, PlacementByType)
{
    // The bevel tool: height 2, bevel widths 2, front rimless width 3, so the
    // apex may lie at most 2 + 3 - 0.25 behind the front surface.
    struct Case {
        int type;
        double modifier, curve, expected;
    } cases[] = {
        {NJob::BEVEL_NONE, 0, 0, 0.0},
        {NJob::BEVEL_BACK, 0.5, 0, back - 0.5},
        {NJob::BEVEL_CENTER, 0, 0, (front + back) / 2},
        {NJob::BEVEL_FIXED, 1, 0, front + 1},
        {NJob::BEVEL_FIXED, 10, 0, front + 4.75}, // front-shelf limit
        {NJob::BEVEL_PERCENT, 40, 0, front + 0.4 * t},
        {NJob::BEVEL_FRONT, 0, 0, front + 2},
        // Base: a 5.3 D curve through the smallest-radius point 0.5 behind
        // the front surface follows the front surface itself.
        {NJob::BEVEL_BASE, 0.5, 5.3, front + 0.5},
        {NJob::BEVEL_BASE, 3, 5.3, back - 0.25}, // kept BevelBackMin before the back
    };
    for (const auto& c : cases)
        EXPECT_NEAR(At25(c.type, c.modifier, c.curve), c.expected, 1e-9) << c.type << " " << c.modifier;

    // Front and back minimums that cross: the back limit wins.
    options.Bevel.BevelFrontMin.SetValue(2.0);
    options.Bevel.BevelBackMin.SetValue(2.0);
    EXPECT_NEAR(At25(NJob::BEVEL_BASE, 0.5, 5.3), back - 2.0, 1e-9);
}

TEST_F(BevelTest, AutomaticRuleOnThinAndThickEdges)
{
    // No default percentage: 33%. The edge (2.39 mm) is thinner than the
    // centring trigger (3 mm): the smaller of 0.33 x 3 and mid-edge.
    testing::internal::CaptureStdout();
    EXPECT_NEAR(At25(NJob::BEVEL_AUTOMATIC), front + std::min(0.99, t / 2), 1e-9);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "bad bevel position defaulting to 33%\n");

    f.lens.BevelPosition.SetDefaultPercentModifier(49);
    EXPECT_NEAR(At25(NJob::BEVEL_AUTOMATIC), front + std::min(0.49 * 3, t / 2), 1e-9);
    f.lens.BevelPosition.SetDefaultPercentModifier(50);
    EXPECT_NEAR(At25(NJob::BEVEL_AUTOMATIC), front + std::max(1.5, t / 2), 1e-9);
    // An edge exactly as thick as the trigger is not thin.
    options.Bevel.BevelMinEdgeThick.SetValue(t);
    EXPECT_NEAR(At25(NJob::BEVEL_AUTOMATIC), front + 0.5 * t, 1e-9);
    options.Bevel.CenterIfThinBevel.SetValue(false);
    options.Bevel.BevelMinEdgeThick.SetValue(3.0);
    EXPECT_NEAR(At25(NJob::BEVEL_AUTOMATIC), front + 0.5 * t, 1e-9);

    // Centring was used when the thinnest edge (taken the bevel height
    // inside) is below the trigger.
    f.SetBevel(NJob::BEVEL_AUTOMATIC);
    EXPECT_FALSE(profile.WasAutomaticCenteringUsed());
    options.Bevel.CenterIfThinBevel.SetValue(true);
    EXPECT_TRUE(profile.WasAutomaticCenteringUsed());
    f.SetBevel(NJob::BEVEL_FIXED, 1);
    EXPECT_FALSE(profile.WasAutomaticCenteringUsed());
}

TEST_F(BevelTest, ReferencePointsToolAndTilt)
{
    f.SetBevel(NJob::BEVEL_FIXED, 1.0);
    // Evaluated 2 mm (the bevel height) inside the outline, reported on it.
    NLensProfileReference ref = profile.GetRefPoint(0.0);
    EXPECT_NEAR(ref.R.GetValue(), 30.0, 1e-9);
    EXPECT_NEAR(ref.Z.GetValue(), Front(28.0) + 1.0, 1e-9);
    EXPECT_EQ(ref.Tilt.GetRadians(), 0.0);
    const NLensProfileReference free = profile.GetRefPoint(25.0, Deg(10));
    EXPECT_NEAR(free.Z.GetValue(), Front(25.0) + 1.0, 1e-9);

    f.lens.BevelPosition.EdgeAngle.Type.GoToID(NJob::EDGE_ANGLE_FIXED);
    f.lens.BevelPosition.EdgeAngle.Modifier.SetDegrees(10.0);
    ref = profile.GetRefPoint(0.0);
    EXPECT_NEAR(ref.Tilt.GetDegrees(), 10.0, 1e-9);
    EXPECT_NEAR(ref.Z.GetValue(), Front(28.0) + 1.0 + std::sin(10.0 * M_PI / 180.0) * 2.0, 1e-9);

    NLensProfileBevel noTool(nullptr, &f.lens);
    EXPECT_EQ(FullKeyOf([&] { noTool.GetRefPoint(0.0); }), "NJob:NLensProfileBevel:ERR_INVALID_TOOL");
    EXPECT_EQ(FullKeyOf([&] { noTool.GetRefPoint(25.0, Deg(0)); }), "");

    const NLensProfileSegment section = profile.GetEdgeProfile(0.0);
    ASSERT_EQ(section.GetSize(), 6u);
    EXPECT_EQ(section[3].Type.GetValue(), 1 + 0x1000000);
    EXPECT_NEAR(section[3].R.GetValue(), 30.0, 1e-9);
}

TEST_F(BevelTest, BasePercentFitAndRecalculation)
{
    f.SetBevel(NJob::BEVEL_BASE_PERCENT, 40.0, 5.3);
    EXPECT_TRUE(profile.IsRecalculatePending());
    const NLensProfileReference ref = profile.GetRefPoint(0.0);
    EXPECT_FALSE(profile.IsRecalculatePending());
    EXPECT_TRUE(profile.IsBevelValid());
    // The thinnest edge (index 0, taken at R 28) is no thicker than the tool's
    // bevel (4 mm): the apex sits mid-edge there and opposite.
    const double mid = (Front(28.0) + Back(28.0)) / 2;
    EXPECT_NEAR(ref.Z.GetValue(), mid, 1e-9);
    EXPECT_NEAR(profile.GetRefPoint(18.0).Z.GetValue(), mid, 1e-9);
    EXPECT_NEAR(profile.GetPrism(), 0.0, 1e-9);

    // A curve bent the other way leaves the lens between the surfaces.
    testing::internal::CaptureStdout();
    f.lens.BevelPosition.Curve.SetValue(-10.0);
    EXPECT_TRUE(profile.IsRecalculatePending());
    EXPECT_EQ(FullKeyOf([&] { profile.GetRefPoint(0.0); }), "NJob:NLensProfileBevel:ERR_INVALID_BASE_PCT_BEVEL");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GAMMA"), std::string::npos);
    EXPECT_NE(out.find("GOING ROUTE 1!!!"), std::string::npos);
    // Every type throws until a new fit succeeds.
    f.SetBevel(NJob::BEVEL_FIXED, 1.0, -10.0);
    EXPECT_EQ(FullKeyOf([&] { profile.GetRefPoint(25.0, Deg(0)); }), "NJob:NLensProfileBevel:ERR_INVALID_BEVEL");
    f.SetBevel(NJob::BEVEL_BASE_PERCENT, 40.0, 5.3);
    EXPECT_EQ(FullKeyOf([&] { profile.GetRefPoint(0.0); }), "");

    // A copy keeps the fit and does not follow the job.
    NLensProfileBevel copy(profile);
    f.lens.BevelPosition.Curve.SetValue(4.0);
    EXPECT_TRUE(profile.IsRecalculatePending());
    EXPECT_FALSE(copy.IsRecalculatePending());
}

TEST_F(BevelTest, ShelfLengthsBesideTheBevel)
{
    f.SetBevel(NJob::BEVEL_FIXED, 1.5);
    // At index 0 the apex lies 1.5 behind the front at R 28; the flanks are 2 wide.
    EXPECT_NEAR(profile.GetFrontShelfLength(0.0), 1.5 - 2.0, 1e-9);
    EXPECT_NEAR(profile.GetBackShelfLength(0.0), Back(28.0) - (Front(28.0) + 1.5) - 2.0, 1e-9);
}

} // namespace
