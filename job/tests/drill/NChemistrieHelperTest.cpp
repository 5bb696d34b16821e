/*
 * Checks how the bridge size of a clip is computed from hole positions, the frame DBL and the
 * boxes, and how an entered size is turned back into hole positions. Every test starts from a
 * fresh job in which the helper is linked to the drill manager and the DBL parameter. Data runs
 * both ways: the bridge holes give a computed size, shown as text, and the entered size shifts
 * those holes, half the difference on each eye. Refusals are read as exception texts, and the
 * holes are then checked to be where they were.
 */
#include "job/drill/NChemistrieHelper.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using NJob::NDrillFeature;

namespace {
// Right lens 50 x 40 mm whose nasal edge runs at x = 23 between heights 5 and
// 15, 2 mm inside the half box width.
struct ClipJob {
    NSetupGroup root{"Frame"};
    NJob::NEye right{"RightEye", &root};
    NJob::NEye left{"LeftEye", &root};
    // Members are built in declaration order, so both eyes exist before the manager receives them,
    // and they outlive it.
    NJob::NDrillFeatureMgr mgr{right, left};
    NUtils::NIntParam dbl{18, true};
    NChemistrieHelper helper;

    ClipJob()
    {
        // The outline is symmetric about both axes, so the same points serve both eyes.
        for (NJob::NShape* s : {&right.EdgeTrace, &left.EdgeTrace})
            jobtest::AddXY(*s, {{25, 0}, {23, 5}, {23, 15}, {0, 20}, {-23, 15}, {-23, 5}, {-25, 0}, {-23, -5},
                                {-23, -15}, {0, -20}, {23, -15}, {23, -5}});
        right.EdgeTrace.SetFrameSide('R');
        left.EdgeTrace.SetFrameSide('L');
        right.Drill.SetShapePointer(&right.EdgeTrace);
        left.Drill.SetShapePointer(&left.EdgeTrace);
        mgr.SetShapePointers(&right.EdgeTrace, &left.EdgeTrace);
        mgr.AddChemistrieFeatures("Sun");
        // Magnet hole active; the inner bridge hole 3 mm from the edge, the
        // outer one 3 mm further out, both at height 10.
        right.Drill.SelectedIndex.SetValue(0);
        for (int i : {1, 2}) {
            const double x = i == 1 ? 3.0 : 0.0;
            for (NJob::NEye* eye : {&right, &left}) {
                eye->Drill[i].StartX.SetValue(x);
                eye->Drill[i].EndX.SetValue(x);
                eye->Drill[i].StartY.SetValue(10.0);
                eye->Drill[i].EndY.SetValue(10.0);
            }
        }
        right.Drill.EdgeChemClip.SetValue(true);
        helper.LinkDrillManager(&mgr);
        helper.LinkFrameDBL(&dbl);
    }
};
} // namespace

TEST(NChemistrieHelper, BridgeSizeFromTheInnerHole)
{
    ClipJob j;
    EXPECT_DOUBLE_EQ(j.helper.GetInnerBridgeHole().StartX.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(j.helper.GetClipInnerEdge(), 4.75);
    EXPECT_DOUBLE_EQ(j.helper.GetClipShapeOffset(), -1.0);
    // DBL 18 plus, for each eye, 2 (edge inside the half box) + 4.75 - 1.0 = 5.75, so 18 + 11.5 =
    // 29.5.
    EXPECT_DOUBLE_EQ(j.helper.CalcBridgeSize(), 29.5);
    j.helper.UpdateBridgeSize();
    EXPECT_EQ(j.helper.BridgeSize.GetValue(), "29.50mm");

    // A Sun clip is 1.6 mm larger; in the lens pass the oversize counts once more.
    j.helper.UpdateShapeBox(50.0);
    j.helper.UpdateClipBox(51.6);
    const double clipPass = j.helper.CalcBridgeSize();
    EXPECT_NEAR(clipPass, 31.1, 1e-9);
    j.right.Drill.EdgeChemClip.SetValue(false);
    // 31.1 + 1.6 = 32.7.
    EXPECT_NEAR(j.helper.CalcBridgeSize(), clipPass + 1.6, 1e-9);
    j.helper.UpdateBridgeSize();
    EXPECT_EQ(j.helper.BridgeSize.GetValue(), "Unknown"); // no clip selected
}

TEST(NChemistrieHelper, UnknownWithoutExactlyTwoBridgeHoles)
{
    ClipJob j;
    NDrillFeature third("Third", nullptr);
    third.SetTag(NJob::NDrillFeatureMgr::TAG_BRIDGE);
    j.right.Drill.AddFeature(third);
    EXPECT_EQ(jobtest::KeyOf([&] { j.helper.GetInnerBridgeHole(); }), "No Inner Bridge Hole");
    EXPECT_DOUBLE_EQ(j.helper.CalcBridgeSize(), 0.0);
    j.helper.UpdateBridgeSize();
    EXPECT_EQ(j.helper.BridgeSize.GetValue(), "Unknown");
    // With no computable size the entry keeps its default 31 instead of being fitted to 0.
    j.helper.AdjustActualBridgeToClosest(false);
    EXPECT_DOUBLE_EQ(j.helper.ActualBridgeSize.GetValue(), 31.0);
}

TEST(NChemistrieHelper, ActualBridgeSizeMovesTheHoles)
{
    ClipJob j;
    j.helper.AdjustActualBridgeToClosest(false); // 29.50 -> 30
    EXPECT_DOUBLE_EQ(j.helper.ActualBridgeSize.GetValue(), 30.0);
    // The missing 30 - 29.5 = 0.5 mm is split between the eyes, 0.25 mm each.
    EXPECT_NEAR(j.right.Drill[1].StartX.GetValue(), 3.25, 1e-9);
    EXPECT_NEAR(j.right.Drill[2].StartX.GetValue(), 0.25, 1e-9); // kept 3 mm away
    EXPECT_EQ(j.helper.BridgeSize.GetValue(), "30.00mm");
    EXPECT_EQ(j.right.Drill.SelectedIndex.GetValue(), 0); // the selection is given back

    // Below 0.01 mm nothing moves.
    j.helper.ActualBridgeSize.SetValue(30.015);
    // The entry differs by 0.015 mm, but that is only 0.0075 mm per eye, which is under the limit.
    EXPECT_NEAR(j.right.Drill[1].StartX.GetValue(), 3.25, 1e-9);

    ClipJob up;
    up.helper.UpdateClipBox(-0.49); // computed 29.01
    EXPECT_NEAR(up.helper.CalcBridgeSize(), 29.01, 1e-9);
    // True rounds up: 29.01 becomes 30, where the nearest whole size would be 29.
    up.helper.AdjustActualBridgeToClosest(true);
    EXPECT_DOUBLE_EQ(up.helper.ActualBridgeSize.GetValue(), 30.0);
}

TEST(NChemistrieHelper, BridgeSizeOutsideItsRangeIsRefused)
{
    ClipJob j;
    j.dbl.SetValue(40); // computed 51.50 mm
    EXPECT_NE(jobtest::KeyOf([&] { j.helper.AdjustActualBridgeToClosest(false); }), "");
    // The refusal comes before the entry or a hole is changed.
    EXPECT_DOUBLE_EQ(j.helper.ActualBridgeSize.GetValue(), 31.0);
    EXPECT_DOUBLE_EQ(j.right.Drill[1].StartX.GetValue(), 3.0);

    // An entry outside 26..38 is not fitted as the default 31.
    ClipJob k;
    k.helper.ActualBridgeSize.SetValue(45.0);
    // Fitting 31 would have moved the hole by (31 - 29.5) / 2 = 0.75 mm, to 3.75.
    EXPECT_DOUBLE_EQ(k.right.Drill[1].StartX.GetValue(), 3.0);
    EXPECT_NE(jobtest::KeyOf([&] { k.helper.UpdateBridgeHoleLocations(); }), "");
}
