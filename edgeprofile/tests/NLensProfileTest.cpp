/*
 * Tests the composite lens profile, which combines bevel, groove, shelf and safety bevel profiles
 * and presents them in a chosen view and Z base. The tests compare its reference points and
 * cross-sections with the member profiles or the surface formulas, drive the placement checks to
 * both sides of their limits, and send probe data through an XML file. Make builds a new composite
 * on the fixture's eye, lens and options, so any other tool has to be set again after it. Expected
 * failures are compared by error key through KeyOrTextOf.
 */
#include "edgeprofile/NLensProfile.h"

#include "job/tray/NEye.h"
#include "nutils/text/NWException.h"

#include "AngleSupport.h"
#include "LensFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace NEdgeProfile;
using lensfixture::Back;
using lensfixture::Front;

namespace {
using EdgeProfileTest::Deg;

// Returns an empty string when the call raises nothing, so comparing with "" means no error. An
// exception of another type passes through and fails the test. dblA is written only if the error
// carries a DBL_A variable; otherwise it keeps the caller's value.
std::string KeyOrTextOf(const std::function<void()>& call, double* dblA = nullptr)
{
    try {
        call();
    } catch (const NUtils::NWException& e) {
        const NUtils::NWStringIdVar idVar = e.GetErrorID();
        if (dblA && idVar.GetVars().GetDoubleVariables().count("DBL_A"))
            *dblA = idVar.GetVars().GetDoubleVariables().at("DBL_A");
        // Errors raised with plain text have no key of their own, so their message is returned
        // instead, as for the null probe data in ProbeDataFiles.
        const std::string key = idVar.GetID().GetKey();
        return key.empty() || key == "NON_TRANSLATED_ERROR" ? e.GetText().Str() : key;
    }
    return "";
}

// Simulates probing a surface of radius R whose centre height is z0. The twelve points share one
// radius, and a single circle lies on many spheres, so the two inner points are needed to settle
// the curvature.
NProbeData Pass(double R, double z0)
{
    NProbeData data;
    for (int i = 0; i < 12; ++i)
        data.AddPoint(Deg(30.0 * i), 25.0, z0 + lensfixture::Sag(R, 25.0), 0.0);
    data.AddPoint(Deg(45), 5.0, z0 + lensfixture::Sag(R, 5.0), 0.0);
    data.AddPoint(Deg(45), 15.0, z0 + lensfixture::Sag(R, 15.0), 0.0);
    return data;
}

class CompositeTest : public testing::Test {
protected:
    explicit CompositeTest(double a = 30.0, double b = 20.0) : f(a, b) {}
    void Make(int view, int base)
    {
        // Replaces any earlier composite, and with it the tools set on its members. Only the bevel
        // tool is set again here.
        profile = std::make_unique<NLensProfile>(view, base, &eye, &f.lens);
        profile->SetOptions(&options);
        profile->mBevel.SetTool(&f.tool);
    }
    lensfixture::Lens f;
    NJob::NEye eye{"RightEye", nullptr};
    NLensProfileOptions options;
    // Declared last so that it is destroyed before the lens, eye and options it points to.
    std::unique_ptr<NLensProfile> profile;
};

// With both half-axes equal the edge lies at radius 25 in all directions, so expected values can
// be written as Front(25.0) and Back(25.0).
class RoundCompositeTest : public CompositeTest {
protected:
    RoundCompositeTest() : CompositeTest(25.0, 25.0) {}
};

TEST_F(CompositeTest, ViewsAndZBase)
{
    f.SetBevel(NJob::BEVEL_FIXED, 1.0);
    Make(VIEW_MIRRORED, BASE_ADD_THICKNESS);
    // The mirrored index below is worked out from this value, so the test stops here if the
    // outline is laid out differently.
    ASSERT_EQ(f.lens.EdgeShape.Get180Index(), 18.0);
    // Index 20 is mirrored to 18 - 20 + 36 = 34; X negated; Z gains the thickness.
    const NLensProfileReference member = profile->mBevel.GetRefPoint(34.0);
    const NLensProfileReference ref = profile->GetRefPoint(PROFILE_BEVEL, 20.0);
    EXPECT_NEAR(ref.X.GetValue(), -member.X.GetValue(), 1e-9);
    EXPECT_NEAR(ref.Y.GetValue(), member.Y.GetValue(), 1e-9);
    EXPECT_NEAR(ref.Z.GetValue(), member.Z.GetValue() + 4.0, 1e-9);

    Make(VIEW_NEGATED_Z, BASE_ADD_THICKNESS);
    // The thickness is added before the sign is turned: -(2 + 4) = -6, not -2 + 4 = 2.
    EXPECT_NEAR(profile->AdjustZPosition(2.0), -(2.0 + 4.0), 1e-12);
    // This view turns only Z, so index 34 is used unmirrored and meets the same raw point.
    EXPECT_NEAR(profile->GetRefPoint(PROFILE_BEVEL, 34.0).Z.GetValue(), -(member.Z.GetValue() + 4.0), 1e-9);

    Make(VIEW_AS_IS, BASE_NONE);
    EXPECT_EQ(profile->AdjustZPosition(2.0), 2.0);
    EXPECT_EQ(KeyOrTextOf([&] { profile->GetRefPoint(3, 0.0); }), "ERR_INVALID_PROFILE_TYPE");
    // The drill type is refused in the radius-and-angle form too, not just unknown numbers such as
    // 3.
    EXPECT_EQ(KeyOrTextOf([&] { profile->GetRefPoint(PROFILE_DRILL, 20.0, Deg(0)); }), "ERR_INVALID_PROFILE_TYPE");
    EXPECT_EQ(profile->GetRefPoints(PROFILE_BEVEL).size(), 36u);
    // The radius-and-angle surface forms mirror the angle in every view.
    EXPECT_NEAR(profile->GetFront(20.0, Deg(10)), Front(20.0), 1e-9);
}

TEST_F(CompositeTest, CrossSectionMergedAndTrimmed)
{
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
    f.SetBevel(NJob::BEVEL_PERCENT, 50.0);
    Make(VIEW_AS_IS, BASE_NONE);
    const NLensProfileSegment section = profile->GetEdgeProfile(PROFILE_BEVEL, 0.0);
    // Also guards the front() and back() calls below, which need a section that is not empty.
    ASSERT_GE(section.GetSize(), 3u);
    const auto& first = section.GetPoints().front();
    const auto& last = section.GetPoints().back();
    EXPECT_NEAR(first.Z.GetValue(), Front(first.R.GetValue()), 1e-3);
    EXPECT_NEAR(last.Z.GetValue(), Back(last.R.GetValue()), 1e-3);
    bool apex = false;
    for (const auto& p : section.GetPoints()) {
        apex = apex || (p.Type.GetValue() & 0x1000000) != 0;
        // The flag marks sections that miss the back surface; this one was trimmed there, so no
        // point may carry it.
        EXPECT_EQ(p.Type.GetValue() & NLensProfile::kNoBackType, 0);
    }
    EXPECT_TRUE(apex);
    // Starts at a value other than 0 so that the check proves the call wrote the count.
    unsigned count = 7;
    profile->GetProfileInfo(PROFILE_DRILL, &count);
    EXPECT_EQ(count, 0u);

    // The back safety bevel is merged when a width is given; the lens flag is not written.
    f.lens.BackSBWidth.SetValue(0.5);
    NAngledTool sb("SB");
    sb.SetAngle(Deg(-45)); // a back safety-bevel blade
    profile->mBackSB.SetTool(&sb);
    // The bevel that the back chamfer is measured against is a separate profile inside mBackSB and
    // needs its own tool; setting mBevel's tool does not reach it.
    profile->mBackSB.GetReferenceProfile()->SetTool(&f.tool);
    EXPECT_NO_THROW(profile->GetEdgeProfile(PROFILE_BEVEL, 0.0));
    EXPECT_FALSE(f.lens.BackSB.GetValue());
}

TEST_F(CompositeTest, SectionThatNeverReachesTheBack)
{
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
    f.lens.Thickness.SetValue(30.0); // the back lies 30 mm behind the front
    f.SetBevel(NJob::BEVEL_FIXED, 1.0);
    Make(VIEW_AS_IS, BASE_NONE);
    const NLensProfileSegment section = profile->GetEdgeProfile(PROFILE_BEVEL, 0.0);
    // Stops the test before section[1] is read if the section is shorter.
    ASSERT_EQ(section.GetSize(), 2u);
    EXPECT_NEAR(section[1].Z.GetValue(), -50.0, 1e-9);
    for (const auto& p : section.GetPoints())
        EXPECT_NE(p.Type.GetValue() & NLensProfile::kNoBackType, 0);
    // The lens gets thinner towards the edge, so its greatest thickness is the centre value set
    // above.
    EXPECT_NEAR(profile->GetMaxThickness(-1), 30.0, 1e-9);
}

TEST_F(RoundCompositeTest, GrooveAndBevelChecks)
{
    Make(VIEW_MIRRORED, BASE_ADD_THICKNESS);
    EXPECT_NO_THROW(profile->CheckGroovePlacement()); // no groove style
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    const double thin = Back(25.0) - Front(25.0);
    // The limit is inclusive: an edge exactly as thick as the setting passes, and a setting 0.01
    // mm larger is refused.
    options.Groove.GrooveThinEdge.SetValue(thin);
    EXPECT_NO_THROW(profile->CheckGroovePlacement());
    options.Groove.GrooveThinEdge.SetValue(thin + 0.01);
    EXPECT_EQ(KeyOrTextOf([&] { profile->CheckGroovePlacement(); }), "ERR_THIN_GROOVE_EDGE");

    // The bevel apex 3.3 mm behind the front surface, the tool's front rimless width 3.
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    // The bevel position counts from the front surface at R = 23, but the limit is measured from
    // the surface at the edge, R = 25. Adding Front(25) - Front(23) cancels that difference and
    // leaves the apex 3.3 mm behind the edge.
    f.SetBevel(NJob::BEVEL_FIXED, 3.3 + Front(25.0) - Front(23.0));
    double dblA = 0.0;
    EXPECT_EQ(KeyOrTextOf([&] { profile->CheckBevelPlacement(); }, &dblA), "ERR_BEVEL_Z_LIMIT");
    // The error reports 0.05 more than the 3.3 mm set up here.
    EXPECT_NEAR(dblA, 3.35, 1e-9);
    // Staying 1e-9 under 3.0 keeps rounding from tipping the case over the limit.
    f.SetBevel(NJob::BEVEL_FIXED, 3.0 + Front(25.0) - Front(23.0) - 1e-9);
    EXPECT_NO_THROW(profile->CheckBevelPlacement());
}

TEST_F(RoundCompositeTest, ShelfChecksAtTheirBoundaries)
{
    Make(VIEW_MIRRORED, BASE_ADD_THICKNESS);
    NCylinderTool shelver("Shelf");
    shelver.SetRadius(10);
    shelver.SetLength(20);
    profile->mShelf.SetTool(&shelver);
    f.lens.ShelfPosition.Type.GoToID(NJob::BEVEL_FIXED);
    f.lens.ShelfPosition.Modifier.SetValue(1.0);
    // Writes the same circle to the lens shape and the eye's trace, so the two agree. Clearing
    // first makes a later call replace the shelf instead of adding points to it.
    auto shelf = [&](double r) {
        f.lens.ShelfShape.ClearPoints();
        eye.ShelfTrace.ClearPoints();
        for (int i = 0; i < 36; ++i) {
            const double t = 2.0 * M_PI * i / 36;
            f.lens.ShelfShape.AddPoint(r * std::cos(t), r * std::sin(t), 0.0);
            eye.ShelfTrace.AddPoint(r * std::cos(t), r * std::sin(t), 0.0);
        }
    };
    shelf(18.0); // 7.0 wide
    EXPECT_EQ(KeyOrTextOf([&] { profile->CheckShelfPlacement(0.0); }), "");
    // The argument tightens the limit: 25 - 18 = 7.0 mm passes with 0 but not with 0.5. Without
    // it, 25 - 17.99 = 7.01 mm is already too wide.
    EXPECT_EQ(KeyOrTextOf([&] { profile->CheckShelfPlacement(0.5); }), "ERR_SHELF_POSITION_WIDTH");
    shelf(17.99);
    EXPECT_EQ(KeyOrTextOf([&] { profile->CheckShelfPlacement(0.0); }), "ERR_SHELF_POSITION_WIDTH");
    shelf(20.99); // 4.01 wide on a lens 13 mm thick
    // The bracket is how much the thickness at this radius differs from the centre. It is
    // negative, so the centre has to be set to more than 13.
    f.lens.Thickness.SetValue(13.0 - (Back(20.99) - lensfixture::Sag(100.0, 20.99))); // 13 mm at the shelf
    EXPECT_EQ(KeyOrTextOf([&] { profile->CheckShelfPlacement(0.0); }), "ERR_SHELF_POSITION");
    f.lens.Thickness.SetValue(4.0);
    // Removal behind the shelf: back - (front + 1) = 2.18 mm at R 18.
    shelf(18.0);
    const double removal = Back(18.0) - (Front(18.0) + 1.0);
    // One pass takes the tool length less 0.1. Here the length is 1.09 + 0.15 = 1.24, so a pass
    // takes 1.14: one is too little for 2.18, two reach 2.28.
    shelver.SetLength(removal / 2 + 0.1 + 0.05); // above length - 0.1, below twice that
    EXPECT_EQ(KeyOrTextOf([&] { profile->CheckShelfPlacement(0.0); }), "ERR_SECOND_SHELF_NEEDED");
    // Now the length is 1.14 and a pass takes 1.04; two reach only 2.08, so a third is needed.
    shelver.SetLength(removal / 2 + 0.1 - 0.05);
    EXPECT_EQ(KeyOrTextOf([&] { profile->CheckShelfPlacement(0.0); }), "ERR_THIRD_SHELF_NEEDED");
}

TEST_F(RoundCompositeTest, DrillInsideTheGrooveCollides)
{
    Make(VIEW_MIRRORED, BASE_ADD_THICKNESS);
    eye.Groove.Depth.SetValue(1.0);
    NJob::NDrillFeature hole("", nullptr);
    hole.Type.GoToID(1);
    hole.StartX.SetValue(10.0);
    hole.EndX.SetValue(10.0);
    hole.Diameter.SetValue(2.0);
    eye.Drill.AddFeature(hole);
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    EXPECT_NO_THROW(profile->CheckAuxGrooveDrillCollision(nullptr, nullptr));
    // The groove bottom lies at 25 - 1 = 24. A hole of radius 1 at X = 10 reaches 11 and stays
    // clear; at 23.5 it reaches 24.5 and cuts into the groove.
    eye.Drill[0].StartX.SetValue(23.5);
    eye.Drill[0].EndX.SetValue(23.5);
    EXPECT_EQ(KeyOrTextOf([&] { profile->CheckAuxGrooveDrillCollision(nullptr, nullptr); }),
              "ERR_DRILL_BIT_GROOVE_COLLISION");
    // The same hole passes once the edge style has no groove.
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
    EXPECT_NO_THROW(profile->CheckAuxGrooveDrillCollision(nullptr, nullptr));
}

TEST_F(CompositeTest, ProbeDataFiles)
{
    TempFolder tmp;
    Make(VIEW_MIRRORED, BASE_ADD_THICKNESS);
    const NProbeData front = Pass(106.0, 1.0), back = Pass(265.0, 5.0);
    profile->SetProbeData(std::make_shared<NLensCurveProbedBySector>(front, 0.0, true), nullptr);
    // Both surfaces are needed for saving. The error must come before the file is created, so that
    // no partial file is left behind, while HasProbeData is already true with the front alone.
    EXPECT_EQ(KeyOrTextOf([&] { profile->SaveToXml(tmp / "probe.xml"); }), "Cannot save probe data, its null");
    EXPECT_FALSE(std::filesystem::exists(tmp / "probe.xml"));
    EXPECT_TRUE(profile->HasProbeData());

    profile->SetProbeData(std::make_shared<NLensCurveProbedBySector>(front, 0.0, true),
                          std::make_shared<NLensCurveProbedBySector>(back, 0.0, false));
    profile->SaveToXml(tmp / "probe.xml");
    NProbeData frontRead, backRead;
    // A missing file is no error: the call returns and leaves the output empty.
    profile->LoadFromXml(tmp / "missing.xml", &frontRead, &backRead);
    EXPECT_EQ(frontRead.GetNbrPoints(), 0u);
    profile->LoadFromXml(tmp / "probe.xml", &frontRead, &backRead);
    for (const auto& [read, original] : {std::pair{&frontRead, &front}, std::pair{&backRead, &back}}) {
        ASSERT_EQ(read->GetNbrPoints(), original->GetNbrPoints());
        for (unsigned i = 0; i < read->GetNbrPoints(); ++i) {
            EXPECT_NEAR(read->GetPoint(i)->GetAngle().GetRadians(), original->GetPoint(i)->GetAngle().GetRadians(),
                        1e-9);
            EXPECT_NEAR(read->GetPoint(i)->GetRadius(), original->GetPoint(i)->GetRadius(), 1e-6);
            EXPECT_NEAR(read->GetPoint(i)->GetPosition(), original->GetPoint(i)->GetPosition(), 1e-6);
        }
    }
    // The curves follow from the probed radii: 530 / 106 = 5 and 530 / 265 = 2.
    EXPECT_NEAR(profile->GetFrontCurve(), 5.0, 1e-6);
    EXPECT_NEAR(profile->GetBackCurve(), 2.0, 1e-6);
}

TEST_F(CompositeTest, CrossSectionInEachView)
{
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
    f.SetBevel(NJob::BEVEL_PERCENT, 50.0);
    Make(VIEW_AS_IS, BASE_NONE);
    const NLensProfileSegment plain = profile->GetEdgeProfile(PROFILE_BEVEL, 5.0);
    Make(VIEW_NEGATED_Z, BASE_ADD_THICKNESS);
    const NLensProfileSegment negated = profile->GetEdgeProfile(PROFILE_BEVEL, 5.0);
    ASSERT_EQ(negated.GetSize(), plain.GetSize());
    for (size_t i = 0; i < plain.GetSize(); ++i) {
        EXPECT_NEAR(negated[i].R.GetValue(), plain[i].R.GetValue(), 1e-9);
        // Points keep their order and radius in this view; only Z changes, by the same rule as in
        // AdjustZPosition.
        EXPECT_NEAR(negated[i].Z.GetValue(), -(plain[i].Z.GetValue() + 4.0), 1e-9);
    }
    // Mirrored: index 5 is drawn from outline index 18 - 5 = 13.
    Make(VIEW_MIRRORED, BASE_NONE);
    const NLensProfileSegment mirrored = profile->GetEdgeProfile(PROFILE_BEVEL, 5.0);
    // Neither of the two compared composites adds the thickness, so their Z values can be compared
    // directly.
    Make(VIEW_AS_IS, BASE_NONE);
    const NLensProfileSegment direct = profile->GetEdgeProfile(PROFILE_BEVEL, 13.0);
    ASSERT_EQ(mirrored.GetSize(), direct.GetSize());
    for (size_t i = 0; i < direct.GetSize(); ++i)
        EXPECT_NEAR(mirrored[i].Z.GetValue(), direct[i].Z.GetValue(), 1e-9);
}

TEST_F(CompositeTest, ProbeDataFileLayout)
{
    TempFolder tmp;
    Make(VIEW_MIRRORED, BASE_ADD_THICKNESS);
    NProbeData front, back;
    for (int i = 0; i < 10; ++i) {
        // Steps of 0.125 and 0.25 are exact in binary, so rounding of the heights cannot disturb
        // the text comparison below.
        front.AddPoint(Deg(36.0 * i), 25.0, 1.0 + 0.125 * i, 0.0);
        back.AddPoint(Deg(36.0 * i), 25.0, 5.0 - 0.25 * i, 0.0);
    }
    profile->SetProbeData(std::make_shared<NLensCurveProbedBySector>(front, 0.0, true),
                          std::make_shared<NLensCurveProbedBySector>(back, 0.0, false));
    profile->SaveToXml(tmp / "probe.xml");
    const std::string golden = ReadText(std::string(ARVEX_TEST_DATA) + "/probe_data_10_points.xml");
    // An empty expected text would otherwise match an empty output.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadText(tmp / "probe.xml"), golden);
}

TEST_F(CompositeTest, FrontSafetyBevelChecksNeedASelectedTool)
{
    Make(VIEW_MIRRORED, BASE_ADD_THICKNESS);
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
    f.lens.FrontSB.SetValue(true);
    f.lens.FrontSBWidth.SetValue(3.0);
    f.lens.Thickness.SetValue(20.0); // far too thick, but no front safety-bevel tool is chosen
    EXPECT_NO_THROW(profile->CheckThicknessForFSB());
    EXPECT_NO_THROW(profile->CheckForFSBandFrameBevelCollision());
    std::vector<NUtils::NWStringIdVar> ids;
    // The condition decides whether an entry is appended: false leaves the list as it was, true
    // adds one ID under the class name NLensProfile.
    profile->AddStringIDIfNeeded(false, "ERR_THIN_FRONT_SB", ids);
    EXPECT_TRUE(ids.empty());
    profile->AddStringIDIfNeeded(true, "ERR_THIN_FRONT_SB", ids);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].GetID().GetKey(), "ERR_THIN_FRONT_SB");
    EXPECT_EQ(ids[0].GetID().GetClassID().GetClassName(), "NLensProfile");
}

} // namespace
