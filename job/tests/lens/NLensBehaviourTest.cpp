/*
 * Each test builds a fresh pair of lenses, assigns fields as if they were plain numbers and reads
 * back what the lens derived from them. An assignment can trigger a recalculation of other fields,
 * so the order of the assignments is part of what is tested. Two tests follow a switch to clip
 * data and back, where the lens has to remember its own values and register an extra check only
 * while the clip data is in force. The remaining tests cover resets, invalidation and the
 * visibility of fields by edge style.
 */
#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NLens;

namespace {
// Both lenses receive the addresses of root and dbl in their constructors, so these two have to be
// declared first; they are then also destroyed last.
struct Lenses {
    NSetupGroup root{"root"};
    NUtils::NIntParam dbl{true};
    NLens right{"RightLens", &root, &dbl};
    NLens left{"LeftLens", &root, &dbl};
};

// These values differ from the ones clip data brings (-4.0 for both back curves, diameter 80.0,
// thickness 3.0), so the round trip shows whether each was replaced and then restored.
void GiveGeneratorData(NLens& l)
{
    l.FrontCurve.BaseCurve = 4.0;
    l.BackCurve.BaseCurve = 6.0;
    l.BackCurve.CrossCurve = 7.0;
    l.Thickness = 2.5;
    l.Diameter = 70.0;
}
} // namespace

TEST(NLensBehaviour, CribRuleAndDownloadGate)
{
    Lenses t;
    NLens& l = t.right;
    l.Diameter = 70.0;
    // A negative crib is an amount to take off the current diameter: 70.0 - 2.0 = 68.0. A positive
    // crib is the new diameter itself, and zero leaves the diameter as it is.
    l.Crib = -2.0;
    EXPECT_DOUBLE_EQ(l.Diameter.GetValue(), 68.0);
    l.Crib = 65.0;
    EXPECT_DOUBLE_EQ(l.Diameter.GetValue(), 65.0);
    l.Crib = 0.0;
    EXPECT_DOUBLE_EQ(l.Diameter.GetValue(), 65.0);

    // While this flag is set, assignments are stored but nothing is derived from them, because a
    // job delivers its fields one by one and the set is incomplete until the end.
    l.DownloadingFromJob = true;
    l.Type = NJob::LENS_BI;
    l.IPD = 64.0;
    l.NPD = 60.0;
    l.Crib = -5.0;
    EXPECT_DOUBLE_EQ(l.PD.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(l.Diameter.GetValue(), 65.0);
    // Clearing the flag does the postponed work: the bifocal type picks NPD, 60.0, and the crib
    // gives 65.0 - 5.0 = 60.0.
    l.DownloadingFromJob = false;
    EXPECT_DOUBLE_EQ(l.PD.GetValue(), 60.0);
    EXPECT_DOUBLE_EQ(l.Diameter.GetValue(), 60.0); // crib applied once
}

TEST(NLensBehaviour, PupillaryDistanceAndLensTypeCode)
{
    Lenses t;
    NLens& l = t.left;
    l.IPD = 64.0;
    l.NPD = 60.0;
    l.Type = NJob::LENS_BI;
    EXPECT_DOUBLE_EQ(l.PD.GetValue(), 60.0);
    l.Type = NJob::LENS_PR;
    EXPECT_DOUBLE_EQ(l.PD.GetValue(), 64.0);
    // The progressive type normally takes IPD, but an invalid IPD makes GetPD fall back to NPD.
    l.IPD.SetValid(false);
    l.NPD = 61.0;
    EXPECT_DOUBLE_EQ(l.GetPD(), 61.0);

    // The type is a set of bits joined with OR. IsLensType has to recognise the progressive part
    // although segment and attribute bits are set beside it.
    l.Type = NJob::LENS_PR | NJob::LENS_SEGMENT_FT | NJob::LENS_ATTR_AS;
    EXPECT_TRUE(l.IsLensType(NJob::LENS_PR));
    EXPECT_FALSE(l.IsLensType(NJob::LENS_SV));
    EXPECT_TRUE(l.HasLensAttribute(NJob::LENS_ATTR_AS));
    EXPECT_FALSE(l.HasLensAttribute(NJob::LENS_ATTR_AT));
    // No trifocal power bits are set here, which counts as power 0.
    EXPECT_TRUE(l.IsTrifocalPower(0));
    l.Type = NJob::LENS_TR | NJob::LENS_TRIFOCAL_60;
    EXPECT_TRUE(l.IsTrifocalPower(NJob::LENS_TRIFOCAL_60));
}

TEST(NLensBehaviour, FrameToBlockBySide)
{
    Lenses t;
    for (NLens* l : {&t.right, &t.left}) {
        l->FBOCIN = 1.0;
        l->FCOCIN = 3.0;
    }
    // Both lenses hold the same labels, but the sign depends on the side: the right lens gives 1.0
    // - 3.0 = -2.0, the left lens 3.0 - 1.0 = 2.0.
    EXPECT_DOUBLE_EQ(t.right.GetFrameToBlockX(), -2.0);
    EXPECT_DOUBLE_EQ(t.left.GetFrameToBlockX(), 2.0);
    EXPECT_DOUBLE_EQ(t.right.FrameToBlockX.GetValue(), -2.0);
    t.left.FBOCIN = 2.0; // the frame label alone recomputes nothing
    EXPECT_DOUBLE_EQ(t.left.FrameToBlockX.GetValue(), 2.0);
    // Assigning BCOCIN starts the recalculation, which now picks up the earlier FBOCIN: 3.0 - 2.0
    // = 1.0. The 0.5 itself does not enter the result.
    t.left.BCOCIN = 0.5;
    EXPECT_DOUBLE_EQ(t.left.FrameToBlockX.GetValue(), 1.0);
    t.left.FBOCUP = 1.0;
    t.left.FCOCUP = 4.0;
    EXPECT_DOUBLE_EQ(t.left.FrameToBlockY.GetValue(), 3.0);

    // A value set directly also marks the X axis as initialised, which keeps later label
    // calculations from replacing it.
    t.left.SetBlankToBlockX(1.5);
    EXPECT_TRUE(t.left.GetDecentration().IsXInitialized());
    EXPECT_DOUBLE_EQ(t.left.GetBlankToBlockX(), 1.5);
}

TEST(NLensBehaviour, FieldVisibilityByEdgeStyle)
{
    Lenses t;
    NLens& l = t.right;
    l.UpdateFieldVisibility(NJob::FRAME_GROOVE);
    EXPECT_TRUE(l.GrooveAngle.Type.IsVisible());
    // Rimless does not accept this shelf type and moves it to BEVEL_FIXED, whereas BEVEL_BASE,
    // chosen further down, survives the same call.
    l.ShelfPosition.Type.GoToID(NJob::BEVEL_BEVEL);
    l.UpdateFieldVisibility(NJob::FRAME_RIMLESS);
    EXPECT_FALSE(l.BevelPosition.Type.IsVisible());
    EXPECT_FALSE(l.GrooveAngle.Type.IsVisible());
    EXPECT_EQ(l.ShelfPosition.Type.GetId(), NJob::BEVEL_FIXED);
    l.ShelfPosition.Type.GoToID(NJob::BEVEL_BASE);
    l.UpdateFieldVisibility(NJob::FRAME_RIMLESS);
    EXPECT_EQ(l.ShelfPosition.Type.GetId(), NJob::BEVEL_BASE);
    l.UpdateFieldVisibility(NJob::FRAME_METAL);
    EXPECT_TRUE(l.BevelPosition.Type.IsVisible());
    EXPECT_FALSE(l.GrooveAngle.Modifier.IsVisible());
}

TEST(NLensBehaviour, ClearingTwiceAddsNothingTwice)
{
    Lenses t;
    NLens& l = t.right;
    // Both counts are taken before clearing, so a reset that registered its checks or parameters
    // again would show up as a higher number.
    const size_t checks = l.GetNumberOfChecks();
    const unsigned params = l.GetGroup()->GetNbrOfParam();
    NUtils::NListParam library;
    library.AddItem(std::make_unique<NUtils::NListItem>("CR39", "", 1, true));
    library.AddItem(std::make_unique<NUtils::NListItem>("Poly", "", 5, true));
    l.UpdateMaterialList(library);
    // The two library entries come on top of the placeholder with id -1 that a new lens already
    // has. Clearing selects the placeholder again but keeps the list.
    ASSERT_EQ(l.Material.GetItemCount(), 3u);
    l.Material.GoToID(5);
    l.Manufacturer = "Maker";
    l.Thickness = 3.0;
    l.UserCircSize.SetVisible(true);
    l.Recut = true;
    l.ClearLens();
    l.ClearLens();
    EXPECT_EQ(l.GetNumberOfChecks(), checks);
    EXPECT_EQ(l.GetGroup()->GetNbrOfParam(), params);
    EXPECT_EQ(l.Material.GetItemCount(), 3u);
    EXPECT_EQ(l.Material.GetId(), -1);
    EXPECT_EQ(l.Manufacturer.GetValue(), "");
    EXPECT_TRUE(l.Thickness.IsEmpty());
    EXPECT_FALSE(l.UserCircSize.IsVisible());
    EXPECT_FALSE(l.Recut.GetValue());
    // -50.0 is the raw value of a curve that was not given.
    EXPECT_DOUBLE_EQ(l.BackCurve.BaseCurve.GetRawValue(), -50.0);
    EXPECT_FALSE(l.ShelfPosition.HasHeight());
}

TEST(NLensBehaviour, ClipSwitchRoundTrip)
{
    Lenses t;
    NLens& l = t.right;
    NUtils::NListParam library;
    library.AddItem(std::make_unique<NUtils::NListItem>("CR39", "", 1, true));
    library.AddItem(std::make_unique<NUtils::NListItem>("Poly", "", 5, true));
    l.UpdateMaterialList(library);
    l.Material.GoToID(1);
    GiveGeneratorData(l);
    l.FrontSB = true;
    l.BackSB = true;
    l.Polish = false;
    const size_t checks = l.GetNumberOfChecks();

    // Both switches print to standard output. Capturing it keeps the test log quiet and lets the
    // messages be compared below.
    testing::internal::CaptureStdout();
    l.SwitchToChemClipData("Reader");
    EXPECT_DOUBLE_EQ(l.BackCurve.BaseCurve.GetValue(), -4.0);
    EXPECT_DOUBLE_EQ(l.BackCurve.CrossCurve.GetValue(), -4.0);
    EXPECT_DOUBLE_EQ(l.Diameter.GetValue(), 80.0);
    EXPECT_DOUBLE_EQ(l.Thickness.GetValue(), 3.0);
    EXPECT_TRUE(l.Polish.GetValue());
    EXPECT_FALSE(l.FrontSB.GetValue());
    EXPECT_FALSE(l.BackSB.GetValue());
    EXPECT_EQ(l.Material.GetId(), 5);
    // Clip data brings one additional check with it. The count has to stay at checks + 1 on a
    // repeated switch and drop back once the lens data returns.
    EXPECT_EQ(l.GetNumberOfChecks(), checks + 1);

    // A second switch keeps the lens data of the first.
    l.SwitchToChemClipData("Reader");
    EXPECT_EQ(l.GetNumberOfChecks(), checks + 1);

    l.SwitchToLensData();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Switch To Clip Data\n"), std::string::npos);
    EXPECT_NE(out.find("Switch TO Lens Data\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(l.BackCurve.BaseCurve.GetValue(), 6.0);
    EXPECT_DOUBLE_EQ(l.BackCurve.CrossCurve.GetValue(), 7.0);
    EXPECT_DOUBLE_EQ(l.Diameter.GetValue(), 70.0);
    EXPECT_DOUBLE_EQ(l.Thickness.GetValue(), 2.5);
    EXPECT_FALSE(l.Polish.GetValue());
    EXPECT_TRUE(l.FrontSB.GetValue());
    EXPECT_TRUE(l.BackSB.GetValue());
    EXPECT_EQ(l.Material.GetId(), 1);
    EXPECT_EQ(l.GetNumberOfChecks(), checks);
}

TEST(NLensBehaviour, ClipWithoutGeneratorDataFailsTheFrontCurveCheck)
{
    Lenses t;
    NLens& l = t.left;
    // An outline without points fails under any mask and would hide the front curve error expected
    // below.
    jobtest::MakePolygon(l.EdgeShape, 36, 25.0);
    l.Material.GoToID(-1);
    testing::internal::CaptureStdout();
    l.SwitchToChemClipData("Sun");
    // Without curves, diameter and thickness the switch leaves polish and material untouched.
    EXPECT_FALSE(l.Polish.GetValue());
    EXPECT_EQ(l.Material.GetId(), -1);
    EXPECT_EQ(KeyOf([&] { l.CheckIsJobValid(4); }), "ERR_FRNT_INVALID");
    l.SwitchToLensData();
    testing::internal::GetCapturedStdout();
    // The same mask passes again, because the clip check went away with the clip data.
    EXPECT_EQ(KeyOf([&] { l.CheckIsJobValid(4); }), "");
}

TEST(NLensBehaviour, InvalidationAndDownloadStates)
{
    Lenses t;
    NLens& l = t.right;
    l.BCOCIN = 2.0;
    l.GetDecentration().SetXInitialized(true);
    l.SetDecentrationInvalid();
    EXPECT_FALSE(l.BCOCIN.IsValid());
    EXPECT_FALSE(l.GetDecentration().IsXInitialized());

    l.IPD = 30.0;
    l.SetLensInvalid();
    EXPECT_FALSE(l.Index.IsValid());
    EXPECT_TRUE(l.IPD.IsValid());

    l.FrontSB = true;
    l.Polish = true;
    l.SavedPolish = true;
    // FrontSB ends up empty, and an empty flag reads as false; Polish keeps its true value.
    l.ResetToJobDownloadStates();
    EXPECT_FALSE(l.FrontSB.GetValue());
    EXPECT_TRUE(l.FrontSB.IsEmpty());
    EXPECT_TRUE(l.Polish.GetValue());
}
