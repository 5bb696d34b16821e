#include "edgeprofile/NLensProfileBase.h"

#include "AngleSupport.h"
#include "LensFixture.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace NEdgeProfile;
using lensfixture::Back;
using lensfixture::Front;

namespace {
using EdgeProfileTest::Deg;

// A probing pass on a sphere of radius R centred on the axis, crossing it at z0.
NProbeData BasePass(double R, double z0, unsigned ring = 12)
{
    NProbeData data;
    for (unsigned i = 0; i < ring; ++i)
        data.AddPoint(Deg(360.0 * i / ring), 25.0, z0 + lensfixture::Sag(R, 25.0), 0.0);
    data.AddPoint(Deg(45), 5.0, z0 + lensfixture::Sag(R, 5.0), 0.0);
    data.AddPoint(Deg(45), 15.0, z0 + lensfixture::Sag(R, 15.0), 0.0);
    return data;
}

// The quick initial probing: four points at different radii.
NProbeData InitPass(double R, double z0)
{
    NProbeData data;
    for (double r : {10.0, 20.0, 30.0, 15.0})
        data.AddPoint(Deg(r), r, z0 + lensfixture::Sag(R, r), 0.0);
    return data;
}

// A base profile whose reference point is the outline point itself.
class OutlineProfile : public NLensProfileBase {
public:
    using NLensProfileBase::NLensProfileBase;
    NLensProfileReference GetRefPoint(double index) override
    {
        NLensProfileReference ref(GetLens()->EdgeShape.GetPoint(index, false));
        ref.Z.SetValue(1.0);
        ref.Tilt.SetDegrees(mTilt);
        return ref;
    }
    double mTilt = 0.0;
};
} // namespace

TEST(NLensProfileBase, SurfacesFromCurvesAndProbeData)
{
    NLensProfileBase none(nullptr, nullptr);
    EXPECT_EQ(none.GetFront(20.0, Deg(10)), 0.0);
    EXPECT_EQ(none.GetBack(20.0, Deg(10)), 0.0);
    double t = 0.0;
    none.GetThinnest(0.0, &t);
    EXPECT_EQ(t, static_cast<double>(FLT_MAX));
    none.GetThickest(0.0, &t);
    EXPECT_EQ(t, -static_cast<double>(FLT_MAX));
    EXPECT_EQ(none.GetNumberOfEdgePoints(), 0);

    lensfixture::Lens f;
    NLensProfileBase base(nullptr, &f.lens);
    EXPECT_NEAR(base.GetFront(20.0, Deg(33)), Front(20.0), 1e-9);
    EXPECT_NEAR(base.GetBack(20.0, Deg(33)), Back(20.0), 1e-9);
    EXPECT_NEAR(base.GetFrontCurveSag(NLensProfileBase::MakeRef(20.0, Deg(0))), lensfixture::Sag(100, 20), 1e-9);

    // Only the initial surfaces: they are used. Probed front 2 D lower curve at
    // z = 1, back at z = 6; the lens thickness becomes 5 and its Z offset 1.
    NProbeData front = InitPass(265.0, 1.0), back = InitPass(150.0, 6.0);
    base.SetInitProbeData(std::make_shared<NLensCurveProbed>(&front, 0.0),
                          std::make_shared<NLensCurveProbed>(&back, 0.0));
    EXPECT_NEAR(f.lens.Thickness.GetValue(), 5.0, 1e-9);
    EXPECT_NEAR(f.lens.ZOffset.GetValue(), 1.0, 1e-9);
    EXPECT_NEAR(base.GetFront(20.0, Deg(0)), lensfixture::Sag(265.0, 20.0) - 5.0 + 1.0, 1e-9);
    EXPECT_NEAR(base.GetBack(20.0, Deg(0)), lensfixture::Sag(150.0, 20.0) + 1.0, 1e-9);

    // Sector surfaces win once set. An empty back pointer leaves the lens alone.
    NProbeData front2 = BasePass(530.0, 2.0), back2 = BasePass(106.0, 5.0);
    base.SetProbeData(std::make_shared<NLensCurveProbedBySector>(front2, 0.0, true), nullptr);
    EXPECT_NEAR(f.lens.Thickness.GetValue(), 5.0, 1e-9);
    EXPECT_NEAR(base.GetFront(20.0, Deg(0)), lensfixture::Sag(530.0, 20.0) - 5.0 + 1.0, 1e-6);
    base.SetProbeData(std::make_shared<NLensCurveProbedBySector>(front2, 0.0, true),
                      std::make_shared<NLensCurveProbedBySector>(back2, 0.0, false));
    EXPECT_NEAR(f.lens.Thickness.GetValue(), 3.0, 1e-6);
    EXPECT_NEAR(f.lens.ZOffset.GetValue(), 2.0, 1e-6);
    EXPECT_NEAR(base.GetBack(20.0, Deg(0)), lensfixture::Sag(106.0, 20.0) + 2.0, 1e-6);
}

TEST(NLensProfileBase, LocalSpheresFollowTheSurfaces)
{
    lensfixture::Lens f;
    NLensProfileBase base(nullptr, &f.lens);
    const NSphere front = base.GetFrontSphere(25.0, Deg(40));
    EXPECT_TRUE(front.IsValid());
    EXPECT_NEAR(front.GetRadius(), 100.0, 1e-6);
    EXPECT_NEAR(front.GetCenter().GetZ(), 96.0, 1e-6);
    const NSphere back = base.GetBackSphere(25.0, Deg(40));
    EXPECT_NEAR(back.GetRadius(), 200.0, 1e-4);
    EXPECT_NEAR(back.GetZ(NUtils::NPoint2D(25.0, Deg(40))), Back(25.0), 1e-6);
}

TEST(NLensProfileBase, ThinnestAndThickestEdge)
{
    // The edge is thinnest where the outline is widest (angles 0 and 180: the
    // earlier index wins) and thickest at 90 and 270 degrees.
    lensfixture::Lens f;
    NLensProfileBase base(nullptr, &f.lens);
    double t = 0.0;
    const NLensProfileReference thin = base.GetThinnest(0.0, &t);
    EXPECT_NEAR(thin.R.GetValue(), 30.0, 1e-9);
    EXPECT_NEAR(thin.A.GetDegrees(), 0.0, 1e-9);
    EXPECT_NEAR(t, Back(30.0) - Front(30.0), 1e-9);
    const NLensProfileReference thick = base.GetThickest(0.0, &t);
    EXPECT_NEAR(thick.A.GetDegrees(), 90.0, 1e-9);
    EXPECT_NEAR(t, Back(20.0) - Front(20.0), 1e-9);
    base.GetThinnest(-2.0, &t); // every point taken 2 mm inside
    EXPECT_NEAR(t, Back(28.0) - Front(28.0), 1e-9);
    EXPECT_NEAR(base.GetThinnest(0.0, nullptr).R.GetValue(), 30.0, 1e-9);
}

TEST(NLensProfileBase, TiltFromEdgeAngles)
{
    lensfixture::Lens f;
    NLensProfileBase base(nullptr, &f.lens);
    const NLensProfileReference ref = NLensProfileBase::MakeRef(50.0, Deg(20));
    NJob::NEdgeAngle& angle = f.lens.BevelPosition.EdgeAngle;
    angle.Type.GoToID(NJob::EDGE_ANGLE_FIXED);
    angle.Modifier.SetDegrees(12.0);
    EXPECT_NEAR(base.GetTiltAngle(angle, ref).GetDegrees(), 12.0, 1e-9);
}

TEST(NLensProfileBase, ToolShapedCrossSection)
{
    lensfixture::Lens f;
    OutlineProfile profile(nullptr, &f.lens);
    EXPECT_EQ(profile.CreateEdgeProfile(0, TOOL_SEGMENT_BEVEL, 1).GetSize(), 0u); // no tool

    profile.SetTool(&f.tool);
    // Tool points (R, Z): (12, 10), (12, 7), (11, 6), (10, 5) bevel, (12, 3), (12, -10).
    // The bevel point sits at the reference (R 30, Z 1); the others follow mirrored in Z.
    const NLensProfileSegment bevel = profile.CreateEdgeProfile(0, TOOL_SEGMENT_BEVEL, 1);
    const double expected[][3] = {{28, -4, 1}, {28, -1, 1}, {29, 0, 1}, {30, 1, 1 + 0x1000000}, {28, 3, 1}, {28, 16, 1}};
    ASSERT_EQ(bevel.GetSize(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(bevel[i].R.GetValue(), expected[i][0], 1e-9) << i;
        EXPECT_NEAR(bevel[i].Z.GetValue(), expected[i][1], 1e-9) << i;
        EXPECT_EQ(bevel[i].Type.GetValue(), static_cast<int>(expected[i][2])) << i;
    }
    // The groove segment's own points are left out; no groove point at all is an error.
    NCylinderTool cylinder("Groove");
    cylinder.SetRadius(10);
    cylinder.SetLength(20);
    profile.SetTool(&cylinder);
    const NToolProfile cp = cylinder.GetToolProfile();
    unsigned groovePoints = 0;
    for (unsigned j = 0; j < cp.Size(); ++j)
        groovePoints += (cp[static_cast<int>(j)].Type.GetValue() & TOOL_SEGMENT_GROOVE) ? 1 : 0;
    ASSERT_GT(groovePoints, 0u);
    EXPECT_EQ(profile.CreateEdgeProfile(0, TOOL_SEGMENT_GROOVE, 2).GetSize(), cp.Size() - groovePoints);
    EXPECT_THROW(profile.CreateEdgeProfile(0, TOOL_SEGMENT_FRONT_SB, 16), NUtils::NWException);
}

TEST(NLensProfileBase, TiltTurnsOnlyOnFourAxisLocations)
{
    lensfixture::Lens f;
    OutlineProfile profile(nullptr, &f.lens);
    profile.mTilt = 90.0;
    profile.SetTool(&f.tool);
    NLensProfileSegment s;
    s.AddPoint(NLensProfilePoint());
    s[0].R.SetValue(31.0);
    s[0].Z.SetValue(1.0);
    profile.TiltProfile(&s, 0); // not installed
    EXPECT_DOUBLE_EQ(s[0].R.GetValue(), 31.0);
    NToolStoreLocation three("three", false, 0), four("four", true, 1);
    f.tool.SetLocation(&three);
    profile.TiltProfile(&s, 0);
    EXPECT_DOUBLE_EQ(s[0].R.GetValue(), 31.0);
    f.tool.SetLocation(&four);
    profile.TiltProfile(&s, 0); // turned by 90 degrees about (30, 1)
    EXPECT_NEAR(s[0].R.GetValue(), 30.0, 1e-9);
    EXPECT_NEAR(s[0].Z.GetValue(), 2.0, 1e-9);
    f.tool.SetLocation(nullptr);
}
