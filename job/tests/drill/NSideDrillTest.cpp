/*
 * Checks side drill features one at a time and then as a list. Single features are flipped,
 * compared and validated; the list has to keep its count, group names and shape pointers right
 * through inserts, deletes, copies and reallocation. The flip results from the first part are what
 * the list flip and the flipped add rely on.
 */
#include "job/drill/NSideDrill.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NSideDrill;
using NJob::NSideDrillFeature;

namespace {
// Lateral angle, diameter and distances get fixed nonzero values, so comparisons and flips also
// run over fields the caller did not choose.
NSideDrillFeature Feature(double start, double end, double rotational, double depth = 2.0)
{
    NSideDrillFeature f("Source", nullptr);
    f.Type.GoToID(NSideDrillFeature::TYPE_HOLE_SLOT);
    f.StartAngle.SetDegrees(start);
    f.EndAngle.SetDegrees(end);
    f.RotationalAngle.SetDegrees(rotational);
    f.LateralAngle.SetDegrees(5.0);
    f.Depth.SetValue(depth);
    f.Diameter.SetValue(1.2);
    f.StartDistance.SetValue(3.0);
    f.EndDistance.SetValue(3.0);
    return f;
}
} // namespace

TEST(NSideDrill, FreshFeatureFlipAndEquality)
{
    NSideDrillFeature fresh("Feature0", nullptr);
    EXPECT_EQ(fresh.Type.GetId(), NSideDrillFeature::TYPE_NONE);
    EXPECT_EQ(fresh.Depth.GetValue(), 0.0);
    EXPECT_NO_THROW(fresh.CheckIsJobValid(0xFFFFFFFF));

    NSideDrillFeature f = Feature(30, -20, 10);
    NSideDrillFeature flipped(f);
    // Start and end are mirrored as 180 minus the angle: 30 becomes 150 and -20 becomes 200. The
    // rotational angle changes sign and the lateral angle stays at 5.
    flipped.FlipFeature();
    EXPECT_NEAR(flipped.StartAngle.GetDegrees(), 150.0, 1e-9);
    EXPECT_NEAR(flipped.EndAngle.GetDegrees(), 200.0, 1e-9);
    EXPECT_NEAR(flipped.RotationalAngle.GetDegrees(), -10.0, 1e-9);
    EXPECT_NEAR(flipped.LateralAngle.GetDegrees(), 5.0, 1e-9);
    EXPECT_TRUE(flipped.IsMirrorImage(f, nullptr));
    EXPECT_TRUE(f.IsMirrorImage(flipped, nullptr));
    EXPECT_FALSE(f == flipped);
    // A second flip restores the feature closely enough for ==. That comparison is still tight: a
    // shift of 1e-9 radians in one angle makes the features unequal.
    flipped.FlipFeature();
    EXPECT_TRUE(f == flipped);
    flipped.LateralAngle.SetRadians(flipped.LateralAngle.GetRadians() + 1e-9);
    EXPECT_FALSE(f == flipped);

    f.Depth.SetValue(12.0);
    EXPECT_EQ(KeyOf([&] { f.CheckIsJobValid(4); }), "ERR_DEPTH_INVALID");
}

TEST(NSideDrill, ListInsertDeleteNamesAndStorage)
{
    NSetupGroup eye("RightEye");
    NJob::NShape edge("EdgeShape", nullptr);
    NSideDrill list("SideDrill", &eye);
    list.SetShapePointer(&edge);
    EXPECT_EQ(eye.GetGroup("SideDrill"), list.GetGroup());
    list.AddFeature(Feature(10, 20, 0, 1.0));
    list.AddFeature(Feature(40, 50, 0, 2.0));
    // The depths are now 3, 1, 2 by position, which lets the checks below tell the features apart.
    list.InsertFeature(0, Feature(0, 5, 0, 3.0));
    EXPECT_EQ(list.NumFeatures.GetValue(), 3);
    EXPECT_EQ(list[0].Depth.GetValue(), 3.0);
    EXPECT_EQ(list[0].GetShapePointer(), &edge);
    EXPECT_EQ(list[1].GetGroup()->GetName(), "Feature1");
    EXPECT_EQ(list.GetGroup()->GetGroup("Feature1"), list[1].GetGroup());
    EXPECT_EQ(KeyOf([&] { list.InsertFeature(4, Feature(0, 1, 0)); }), "ERR_DRILL_FEATURE_CANT_INSERT");
    EXPECT_EQ(KeyOf([&] { list.DeleteFeature(3); }), "ERR_DRILL_FEATURE_CANT_DELETE");
    EXPECT_EQ(KeyOf([&] { list[-1]; }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");

    NSideDrill other("SideDrill", nullptr);
    // The copied features do not point at the shape, because the receiving list has none.
    other = list;
    other.FlipFeatures();
    EXPECT_EQ(other.GetNumFeatures(), 3);
    EXPECT_EQ(other[0].GetShapePointer(), nullptr);
    EXPECT_TRUE(other[2].IsMirrorImage(list[2], &edge));
    // other[0] is already the flipped list[0], so flipping list[0] again on the way in must give
    // an equal feature.
    other.AddFlippedFeature(list[0]);
    EXPECT_TRUE(other[3] == other[0]);

    list.DeleteFeature(0);
    EXPECT_EQ(list.GetGroup()->GetNbrOfGroup(), 2u);
    EXPECT_EQ(list[0].GetGroup()->GetName(), "Feature0");
    EXPECT_EQ(list[0].Depth.GetValue(), 1.0);

    // Two features are already there, yet AllocateStorage replaces them with new ones: the type at
    // index 1 is 0 and no longer the hole slot. Data that is still needed must be read before this
    // call.
    list.NumFeatures.SetValue(2);
    list.AllocateStorage();
    EXPECT_EQ(list.GetNumFeatures(), 2);
    EXPECT_EQ(list[1].Type.GetId(), 0);
    EXPECT_EQ(list.GetGroup()->GetNbrOfGroup(), 2u);
    list.Reset();
    EXPECT_EQ(list.NumFeatures.GetValue(), 0);
    EXPECT_EQ(list.GetGroup()->GetNbrOfGroup(), 0u);
}
