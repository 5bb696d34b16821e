/*
 * Drives a drill list through its public calls and reads back the features, the count field, the
 * selection and the setup group, which have to stay in step with each other. Positions decide the
 * group names, so an insert or delete renames the features behind it. The later tests cover
 * geometry (flip, rotation, coordinate systems), copying and appending, and the step after a job
 * is loaded that makes features react to their own fields. The last test compares a drill that
 * reuses cleared features with one that never held any, using a text of each feature's visible
 * state.
 */
#include "job/drill/NDrill.h"
#include "job/tests/JobTestUtil.h"
#include "job/tests/TrayTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NDrill;
using NJob::NDrillFeature;
using traytest::Hole;

TEST(NDrill, InsertDeleteRenameAndSelection)
{
    NSetupGroup eye("RightEye");
    NDrill list("Drill", &eye);
    EXPECT_EQ(eye.GetGroup("Drill"), list.GetGroup());
    EXPECT_EQ(list.SelectedIndex.GetValue(), -1);
    EXPECT_EQ(list.RecutPref.GetId(), NDrill::RECUT_ALL_FEATURES);
    EXPECT_TRUE(list.EdgeChemLens.GetValue());

    // The first feature moves the selection from -1 to 0 and updates the count field, without a
    // separate call for either.
    list.AddFeature(Hole(1, 0));
    EXPECT_EQ(list.NumFeatures.GetValue(), 1);
    EXPECT_EQ(list.SelectedIndex.GetValue(), 0);
    EXPECT_EQ(list[0].GetGroup()->GetName(), "Feature0");
    list.AddFeature(Hole(2, 0));
    // Start x values were 1 and 2, so putting 3 in front gives 3, 1, 2. The names follow the new
    // positions: the feature that was Feature0 is now Feature1.
    list.InsertFeature(0, Hole(3, 0));
    EXPECT_DOUBLE_EQ(list[0].StartX.GetValue(), 3.0);
    EXPECT_EQ(list[1].GetGroup()->GetName(), "Feature1");
    EXPECT_EQ(list.GetGroup()->GetGroup("Feature2"), list[2].GetGroup());
    // With three features, inserting at 4 and deleting or reading at 3 are refused, each kind of
    // call with its own key. The const and non-const index operators share one key.
    EXPECT_EQ(KeyOf([&] { list.InsertFeature(4, Hole(0, 0)); }), "ERR_DRILL_FEATURE_CANT_INSERT");
    EXPECT_EQ(KeyOf([&] { list.DeleteFeature(3); }), "ERR_DRILL_FEATURE_CANT_DELETE");
    EXPECT_EQ(KeyOf([&] { list[-1]; }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    EXPECT_EQ(KeyOf([&] { std::as_const(list)[3]; }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");

    // Deleting the middle of 3, 1, 2 leaves 3, 2, so x = 2 moves down to index 1 and is renamed.
    // The selection still says 2, one past the last feature, so a caller that uses it after a
    // delete must check it first.
    list.SelectedIndex.SetValue(2);
    list.DeleteFeature(1);
    EXPECT_EQ(list.GetGroup()->GetNbrOfGroup(), 2u);
    EXPECT_EQ(list[1].GetGroup()->GetName(), "Feature1");
    EXPECT_DOUBLE_EQ(list[1].StartX.GetValue(), 2.0);
    EXPECT_EQ(list.SelectedIndex.GetValue(), 2); // not adjusted

    // The wanted count is written first because AllocateStorage takes its size from it. The third
    // feature then exists with a start x of 0 and is in the group.
    list.NumFeatures.SetValue(3);
    list.AllocateStorage();
    EXPECT_EQ(list.GetNumFeatures(), 3);
    EXPECT_DOUBLE_EQ(list[2].StartX.GetValue(), 0.0);
    EXPECT_EQ(list.GetGroup()->GetNbrOfGroup(), 3u);
}

TEST(NDrill, FlipRotateCopyAndAppend)
{
    NJob::NShape edge("EdgeShape", nullptr);
    jobtest::MakePolygon(edge, 36, 25.0);
    NDrill list("Drill", nullptr);
    list.SetShapePointer(&edge);
    // Flipping negates x for the first hole, 12 to -12, but leaves the hole in box coordinates at
    // 4. The list also gives its own shape pointer to what it adds.
    list.AddFlippedFeature(Hole(12, 1));
    list.AddFlippedFeature(Hole(4, 1, NJob::DRILL_SYSTEM_BOX));
    EXPECT_DOUBLE_EQ(list[0].StartX.GetValue(), -12.0);
    EXPECT_DOUBLE_EQ(list[1].StartX.GetValue(), 4.0);
    EXPECT_EQ(list[1].GetValueCoordSystem(), NJob::DRILL_SYSTEM_BOX);
    EXPECT_EQ(list[0].GetShapePointer(), &edge);

    NDrill rotated("Drill", nullptr);
    rotated.AddFeature(Hole(10, 0));
    rotated.AddFeature(Hole(10, 0, NJob::DRILL_SYSTEM_EDGE));
    // A quarter turn takes (10, 0) to (0, 10). The tolerance is needed because the cosine of 90
    // degrees is not exactly zero in floating point. The hole in edge coordinates does not turn
    // and keeps x = 10.
    rotated.RotateFeatures(NAngle(90.0, NAngle::DEGREES));
    EXPECT_NEAR(rotated[0].StartX.GetValue(), 0.0, 1e-12);
    EXPECT_NEAR(rotated[0].StartY.GetValue(), 10.0, 1e-12);
    EXPECT_DOUBLE_EQ(rotated[1].StartX.GetValue(), 10.0);

    NDrill copy("Drill", nullptr);
    // Assignment brings over the features together with their shape pointers, while the list's own
    // pointer stays null. The two can therefore differ until SetShapePointer is called.
    copy = list;
    EXPECT_EQ(copy.GetNumFeatures(), 2);
    EXPECT_EQ(copy[0].GetShapePointer(), &edge); // until the owner sets its own
    EXPECT_EQ(copy.GetShapePointer(), nullptr);
    EXPECT_TRUE(copy[0] == list[0]);

    copy.SetShapePointer(&edge);
    copy += rotated;
    EXPECT_EQ(copy.GetNumFeatures(), 4);
    EXPECT_EQ(copy[3].GetGroup()->GetName(), "Feature3");
    // Appending a list to itself reads and grows the same storage. The four features present at
    // the start must be added once, giving 8; a loop that ran up to the growing count would not
    // end.
    copy += copy;
    EXPECT_EQ(copy.NumFeatures.GetValue(), 8);
}

TEST(NDrill, BridgeSizeTextAndPostJobInitialize)
{
    NDrill list("Drill", nullptr);
    // A first argument of 0 gives 30.00mm even with 99 as the second, while 18 and 0 give 33.00mm.
    // The field holds text with two decimals and the unit, so the comparison is on the exact
    // string.
    list.UpdateInitialBridgeSize(0.0, 99.0);
    EXPECT_EQ(list.ChemBridgeSize.GetValue(), "30.00mm");
    list.UpdateInitialBridgeSize(18.0, 0.0);
    EXPECT_EQ(list.ChemBridgeSize.GetValue(), "33.00mm");

    // On an empty list there is nothing to select, so the selection stays at -1. With two features
    // the same call ends with the first one selected.
    list.PostJobInitialize();
    EXPECT_EQ(list.SelectedIndex.GetValue(), -1);
    NJob::NShape edge("EdgeShape", nullptr);
    jobtest::MakePolygon(edge, 36, 25.0);
    list.SetShapePointer(&edge);
    list.AddFeature(Hole(10, 0));
    list.AddFeature(Hole(-10, 0));
    list.PostJobInitialize();
    EXPECT_EQ(list.SelectedIndex.GetValue(), 0);
    // The features now observe their own fields: a depth entry becomes the depth.
    list[1].UIDepthEntry.SetValue(2.0);
    // The entry of 2.0 is written before the type, and the depth is read only after both writes.
    // The last test in this group repeats these two writes without observers and expects the depth
    // to stay at 0.
    list[1].UIDepthType.GoToID(NDrillFeature::DEPTH_REMOVE);
    EXPECT_DOUBLE_EQ(list[1].Depth.GetValue(), 2.0);

    list[1].DrillTag.SetValue(1);
    // The hole goes to box coordinates and back to center, and must end at the x it was added
    // with, -10, within 1e-6.
    list[1].CoordSystem.GoToID(NJob::DRILL_SYSTEM_BOX);
    list.ConvertChemFeaturesToCenter();
    EXPECT_EQ(list[1].CoordSystem.GetId(), NJob::DRILL_SYSTEM_CENTER);
    EXPECT_NEAR(list[1].StartX.GetValue(), -10.0, 1e-6);
}

namespace {

// Everything a feature holds that a caller can see, as one text.
std::string StateOf(const NDrillFeature& f)
{
    std::string text;
    // The fields are read through their common base, so lists, numbers, angles and flags can share
    // one loop. A field missing from this array is not compared by the reuse test.
    const NUtils::NParam* const values[] = {&f.Linked, &f.Type,  &f.CoordSystem, &f.Side,      &f.UIDepthType,
                                            &f.UIDepthEntry, &f.StartX, &f.StartY, &f.EndX, &f.EndY,
                                            &f.Diameter, &f.Depth, &f.AngleMode, &f.Angle, &f.DrillTag, &f.Edited};
    for (const NUtils::NParam* p : values)
        text += p->ToString() + ";";
    // Visibility is recorded apart from the values, so a field left hidden by an earlier use shows
    // up as "-" where a new feature has "v".
    const NUtils::NUIParam* const shown[] = {&f.Side, &f.UIDepthEntry, &f.Angle};
    for (const NUtils::NUIParam* p : shown)
        text += p->IsVisible() ? "v" : "-";
    text += f.IsEnabled() ? " enabled" : " disabled";
    text += " system " + std::to_string(f.GetValueCoordSystem());
    // Only the presence of a shape is recorded, not which shape it is.
    text += f.GetShapePointer() ? " shape" : " no shape";
    return text + " " + f.GetGroup()->GetName();
}

} // namespace

// A drill that keeps its cleared features fills them again as new ones:
// nothing of the features before shows, and the drill's group holds exactly
// the features in use.
TEST(NDrill, ClearedFeaturesKeptForReuseComeBackAsNewOnes)
{
    NJob::NShape edge("EdgeShape", nullptr);
    jobtest::MakePolygon(edge, 36, 25.0);
    NSetupGroup eye("RightEye");
    NDrill kept("Drill", &eye);
    kept.KeepClearedFeatures(true);
    kept.SetShapePointer(&edge);

    // The fields are moved to distinctive values so that whatever survives the reuse makes the two
    // state texts differ.
    NDrillFeature odd = Hole(7, -3, NJob::DRILL_SYSTEM_BOX, 2.5);
    odd.Linked.SetValue(true);
    odd.DrillTag.SetValue(4);
    odd.Type.GoToID(NDrillFeature::TYPE_RECT);
    odd.Side.GoToID(NDrillFeature::SIDE_TEMPORAL);
    odd.UIDepthType.GoToID(NDrillFeature::DEPTH_REMAIN);
    odd.UIDepthEntry.SetValue(1.5);
    odd.Depth.SetValue(-1.5);
    odd.AngleMode.GoToID(NDrillFeature::ANGLE_ANGLE);
    odd.Angle.SetDegrees(20.0);
    odd.SetEnabled(false);
    for (int i = 0; i < 3; ++i)
        kept.AddFeature(odd, true);
    // These two changes are made on the stored features themselves, after adding, so they test
    // what clearing leaves behind and not what copying brings in.
    kept[2].Edited.SetValue(true);
    kept[1].Side.SetVisible(false);
    kept.ClearFeatures();
    EXPECT_EQ(kept.GetNumFeatures(), 0);
    EXPECT_EQ(kept.NumFeatures.GetValue(), 0);
    EXPECT_EQ(kept.GetGroup()->GetNbrOfGroup(), 0u);

    // Two of the three kept features come back; the one left over stays out
    // of the group, also when it goes.
    kept.SetShapePointer(nullptr);
    // The reference drill has never held a feature. Both drills then get the same calls, and the
    // insert at 0 pushes the first hole to index 1, so reused features must also take the right
    // names.
    NDrill fresh("Drill", nullptr);
    for (NDrill* drill : {&kept, &fresh}) {
        drill->AddFeature(Hole(1, 2));
        drill->InsertFeature(0, Hole(-4, 0, NJob::DRILL_SYSTEM_EDGE));
    }
    ASSERT_EQ(kept.GetNumFeatures(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(StateOf(kept[i]), StateOf(fresh[i]));
        EXPECT_EQ(kept.GetGroup()->GetGroup(NDrill::NameFeature(i)), kept[i].GetGroup());
    }
    kept.KeepClearedFeatures(false);
    EXPECT_EQ(kept.GetGroup()->GetNbrOfGroup(), 2u);
    EXPECT_EQ(kept.GetGroup()->GetGroup("Feature0"), kept[0].GetGroup());

    // Without observers switched on, a kept feature does not act on its own
    // fields: the depth stays as set.
    kept.KeepClearedFeatures(true);
    // Keeping is switched on again before the clear, so the next add has a kept feature to take.
    kept.ClearFeatures();
    kept.AddFeature(Hole(0, 0));
    kept[0].UIDepthEntry.SetValue(2.0);
    kept[0].UIDepthType.GoToID(NDrillFeature::DEPTH_REMOVE);
    EXPECT_DOUBLE_EQ(kept[0].Depth.GetValue(), 0.0);
}
