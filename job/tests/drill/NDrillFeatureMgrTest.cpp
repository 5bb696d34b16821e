/*
 * Checks how the drill manager keeps the features of two eyes in step. Each eye owns its own list
 * with a selected index; the manager follows the selected feature of the active side, pairs it
 * with its partner on the other eye and passes changes across. Most tests change one feature or
 * one index and then read the other eye to see what arrived. The Chemistrie tests add a magnet
 * hole and two bridge holes, then switch features on and off and resize them for the lens pass and
 * the clip pass. Both eyes carry the same round outline, so expected distances can be worked out
 * by hand.
 */
#include "job/drill/NDrillFeatureMgr.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NDrillFeature;
using NJob::NDrillFeatureMgr;

namespace {
// A frame with two equal round lenses and a manager over both. Members are built in declaration
// order, so the eyes exist before the manager receives them. Each side letter and outline is set
// before a test adds features, because edge distances and mirroring depend on them.
struct Frame {
    NSetupGroup root{"Frame"};
    NJob::NEye right{"RightEye", &root};
    NJob::NEye left{"LeftEye", &root};
    NDrillFeatureMgr mgr{right, left};

    Frame()
    {
        // Round lenses of radius 25 mm, box 50 x 50.
        jobtest::MakePolygon(right.EdgeTrace, 720, 25.0);
        // 720 points put one at each half degree, 0, 90, 180 and 270 among them, so the box is 50
        // mm to rounding.
        jobtest::MakePolygon(left.EdgeTrace, 720, 25.0);
        right.EdgeTrace.SetFrameSide('R');
        left.EdgeTrace.SetFrameSide('L');
        right.Drill.SetShapePointer(&right.EdgeTrace);
        left.Drill.SetShapePointer(&left.EdgeTrace);
        mgr.SetShapePointers(&right.EdgeTrace, &left.EdgeTrace);
    }
    int Sel(const NJob::NEye& e) const { return e.Drill.SelectedIndex.GetValue(); }
};
} // namespace

TEST(NDrillFeatureMgr, AddFeatureOnBothEyesAndSelect)
{
    Frame f;
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_EDGE);
    ASSERT_EQ(f.right.Drill.GetNumFeatures(), 1);
    ASSERT_EQ(f.left.Drill.GetNumFeatures(), 1);
    for (NJob::NEye* eye : {&f.right, &f.left}) {
        NDrillFeature& d = eye->Drill[0];
        EXPECT_DOUBLE_EQ(d.StartX.GetValue(), 2.0);
        EXPECT_DOUBLE_EQ(d.EndX.GetValue(), 2.0);
        EXPECT_EQ(d.Side.GetId(), NDrillFeature::SIDE_NASAL);
        EXPECT_EQ(d.CoordSystem.GetId(), NJob::DRILL_SYSTEM_EDGE);
        EXPECT_DOUBLE_EQ(d.Diameter.GetValue(), 1.0);
        EXPECT_NEAR(d.Angle.GetDegrees(), 10.0, 1e-9);
        EXPECT_EQ(d.Type.GetId(), NDrillFeature::TYPE_HOLE);
        EXPECT_TRUE(d.Linked.GetValue());
        EXPECT_EQ(f.Sel(*eye), 0);
    }
    // After an add the right eye is the active side and the left one holds the partner.
    EXPECT_EQ(f.mgr.GetActiveFeature(), &f.right.Drill[0]);
    EXPECT_EQ(f.mgr.GetLinkedFeature(), &f.left.Drill[0]);
    EXPECT_TRUE(f.mgr.HasLink());

    // A second feature copies the active one 2 mm further, and is selected.
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_CENTER);
    ASSERT_EQ(f.right.Drill.GetNumFeatures(), 2);
    // 2 + 2 = 4 mm.
    EXPECT_DOUBLE_EQ(f.right.Drill[1].StartX.GetValue(), 4.0);
    // Edge distances carry no sign for the eye, so the left value is 4 as well and not -4.
    EXPECT_DOUBLE_EQ(f.left.Drill[1].EndX.GetValue(), 4.0);
    // The centre system asked for is passed over, because the copy keeps the system of the active
    // feature.
    EXPECT_EQ(f.right.Drill[1].CoordSystem.GetId(), NJob::DRILL_SYSTEM_EDGE);
    EXPECT_EQ(f.Sel(f.right), 1);
    EXPECT_EQ(f.Sel(f.left), 1);
    EXPECT_EQ(f.mgr.GetActiveFeature(), &f.right.Drill[1]);

    // Features present but none selected: index 0 is selected, not the new one.
    f.mgr.ClearAllFeatures();
    // The call drops the selection but deletes nothing: the next add brings the count to 3.
    EXPECT_EQ(f.mgr.GetActiveFeature(), nullptr);
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_CENTER);
    EXPECT_EQ(f.right.Drill.GetNumFeatures(), 3);
    // With no active feature to copy, the new one gets the starting X of the centre system, 20,
    // not 4 + 2.
    EXPECT_DOUBLE_EQ(f.right.Drill[2].StartX.GetValue(), 20.0);
    EXPECT_EQ(f.Sel(f.right), 0);
    EXPECT_EQ(f.Sel(f.left), 0);
}

TEST(NDrillFeatureMgr, ActiveChangesReachTheMirroredFeature)
{
    Frame f;
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_CENTER);
    NDrillFeature& a = *f.mgr.GetActiveFeature();
    NDrillFeature& l = f.left.Drill[0];
    a.StartX.SetValue(12.0);
    EXPECT_DOUBLE_EQ(a.EndX.GetValue(), 12.0); // a hole's end follows
    // In centre coordinates the partner is mirrored: X changes sign, while Y below keeps it.
    EXPECT_DOUBLE_EQ(l.StartX.GetValue(), -12.0);
    EXPECT_DOUBLE_EQ(l.EndX.GetValue(), -12.0);
    a.StartY.SetValue(-3.0);
    EXPECT_DOUBLE_EQ(a.EndY.GetValue(), -3.0);
    EXPECT_DOUBLE_EQ(l.StartY.GetValue(), -3.0);
    a.Diameter.SetValue(2.5);
    EXPECT_DOUBLE_EQ(l.Diameter.GetValue(), 2.5);

    a.Type.GoToID(NDrillFeature::TYPE_SLOT);
    EXPECT_EQ(l.Type.GetId(), NDrillFeature::TYPE_SLOT);
    a.StartX.SetValue(10.0);
    // The end keeps the 12 it was given while the feature was still a hole.
    EXPECT_DOUBLE_EQ(a.EndX.GetValue(), 12.0); // a slot's end stays

    // Unlinking the active feature unlinks and forgets its partner.
    a.Linked.SetValue(false);
    EXPECT_FALSE(l.Linked.GetValue());
    EXPECT_EQ(f.mgr.GetLinkedFeature(), nullptr);
    a.Diameter.SetValue(3.0);
    // The partner still has 2.5 because the change to 3.0 was made while the link was off.
    EXPECT_DOUBLE_EQ(l.Diameter.GetValue(), 2.5);
    a.Linked.SetValue(true);
    // The diameters differ here, 3.0 against 2.5, so finding the partner again does not need them
    // to be equal.
    EXPECT_EQ(f.mgr.GetLinkedFeature(), &l);

    // Selection follows from one eye to the other, and to the left side.
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_CENTER);
    // The add above left index 1 selected on both eyes; choosing 0 on the left, which is not the
    // active side, must pull the right along.
    f.left.Drill.SelectedIndex.SetValue(0);
    EXPECT_EQ(f.Sel(f.right), 0);
    f.mgr.SetActiveFeature('L');
    EXPECT_EQ(f.mgr.GetActiveSide(), 'L');
    EXPECT_EQ(f.mgr.GetActiveFeature(), &f.left.Drill[0]);
    EXPECT_EQ(f.mgr.GetLinkedFeature(), &f.right.Drill[0]);
    // A letter other than the two sides is ignored and leaves the active side as it was.
    f.mgr.SetActiveFeature('X');
    EXPECT_EQ(f.mgr.GetActiveSide(), 'L');
}

TEST(NDrillFeatureMgr, RemoveFeature)
{
    Frame f;
    // An empty list has no selection to remove, and this is reported as an error rather than
    // passed over.
    EXPECT_EQ(KeyOf([&] { f.mgr.RemoveFeature(f.right.Drill); }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_CENTER);
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_CENTER);
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_CENTER);
    f.mgr.RemoveFeature(f.right.Drill); // the selected one, index 2
    EXPECT_EQ(f.right.Drill.GetNumFeatures(), 2);
    EXPECT_EQ(f.left.Drill.GetNumFeatures(), 2);
    // The selection falls back to the first feature, not to index 1, the neighbour of the deleted
    // one.
    EXPECT_EQ(f.Sel(f.right), 0);
    EXPECT_EQ(f.Sel(f.left), 0);
    EXPECT_EQ(f.mgr.GetActiveFeature(), &f.right.Drill[0]);

    // A selection the other eye does not hold fails, and nothing is deleted.
    NDrillFeature extra("Extra", nullptr);
    // The flags stand for right and left: the right list grows to 3 while the left stays at 2, so
    // index 2 exists on one eye only.
    f.mgr.AddFeature(extra, true, false);
    f.right.Drill.SelectedIndex.SetValue(2);
    EXPECT_EQ(KeyOf([&] { f.mgr.RemoveFeature(f.right.Drill); }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    // The index is checked against both lists before either is touched; deleting on the right
    // first would leave 2 here.
    EXPECT_EQ(f.right.Drill.GetNumFeatures(), 3);
    // ... and the selection there leaves no linked feature.
    EXPECT_EQ(f.mgr.GetActiveFeature(), &f.right.Drill[2]);
    EXPECT_EQ(f.mgr.GetLinkedFeature(), nullptr);
    EXPECT_FALSE(f.mgr.HasLink());

    Frame g;
    g.mgr.AddFeature(NJob::DRILL_SYSTEM_BOX);
    // Removal may be asked for through either eye's list and takes the feature from both.
    g.mgr.RemoveFeature(g.left.Drill);
    EXPECT_EQ(g.right.Drill.GetNumFeatures(), 0);
    // -1 is the index of an empty list, so a caller must test it before using it to reach a
    // feature.
    EXPECT_EQ(g.Sel(g.right), -1);
    EXPECT_EQ(g.Sel(g.left), -1);
    EXPECT_EQ(g.mgr.GetActiveFeature(), nullptr);
}

TEST(NDrillFeatureMgr, LinkFeaturesNeedsEqualCounts)
{
    Frame f;
    NDrillFeature hole("Hole", nullptr);
    hole.CoordSystem.GoToID(NJob::DRILL_SYSTEM_CENTER);
    hole.StartX.SetValue(10.0);
    hole.EndX.SetValue(10.0);
    // Features go straight into the lists here, past the manager, so that LinkFeatures is what has
    // to pair them.
    f.right.Drill.AddFeature(hole);
    f.left.Drill.AddFlippedFeature(hole);
    hole.StartX.SetValue(-8.0);
    hole.EndX.SetValue(-8.0);
    f.right.Drill.AddFeature(hole);
    f.left.Drill.AddFlippedFeature(hole);
    // The left list now holds -10, 8 and -8 against 10 and -8 on the right. Two mirrored pairs
    // exist, yet the counts 2 and 3 differ, so none may be linked.
    f.left.Drill.AddFeature(hole);
    f.mgr.LinkFeatures();
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(f.right.Drill[i].Linked.GetValue());

    f.left.Drill.DeleteFeature(2);
    f.mgr.LinkFeatures();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(f.right.Drill[i].Linked.GetValue()) << i;
        EXPECT_TRUE(f.left.Drill[i].Linked.GetValue()) << i;
    }
}

TEST(NDrillFeatureMgr, ChemistrieFeaturesAndPasses)
{
    Frame f;
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_CENTER); // a feature of the job
    f.mgr.AddChemistrieFeatures("Sun");
    ASSERT_EQ(f.right.Drill.GetNumFeatures(), 4);
    ASSERT_EQ(f.left.Drill.GetNumFeatures(), 4);
    struct Want {
        int tag, side;
        double x, diameter;
        bool enabled;
    };
    // Rows share the index of the drill list. Row 0 is the job's own feature, which the loop below
    // leaves out; then come the magnet hole and the two bridge holes, 6 - 3 = 3 mm apart. The
    // bridge holes start disabled because these are the lens-pass values.
    const Want want[] = {{0, NDrillFeature::SIDE_NASAL, 20, 1.0, true},
                         {1, NDrillFeature::SIDE_TEMPORAL, 4, 2.7, true},
                         {2, NDrillFeature::SIDE_NASAL, 6, 1.4, false},
                         {2, NDrillFeature::SIDE_NASAL, 3, 1.4, false}};
    for (NJob::NEye* eye : {&f.right, &f.left})
        for (int i = 1; i < 4; ++i) {
            NDrillFeature& d = eye->Drill[i];
            const Want& w = want[i];
            EXPECT_EQ(d.GetTag(), w.tag) << i;
            EXPECT_EQ(d.Side.GetId(), w.side) << i;
            EXPECT_DOUBLE_EQ(d.StartX.GetValue(), w.x) << i;
            EXPECT_DOUBLE_EQ(d.Diameter.GetValue(), w.diameter) << i;
            EXPECT_EQ(d.IsEnabled(), w.enabled) << i;
            EXPECT_EQ(d.CoordSystem.GetId(), NJob::DRILL_SYSTEM_EDGE);
            // The holes sit a third of the 50 mm box above the centre, about 16.667 mm.
            EXPECT_NEAR(d.StartY.GetValue(), 50.0 / 3.0, 1e-3);
            EXPECT_TRUE(d.Linked.GetValue()) << eye->GetEyeSide() << i;
        }
    EXPECT_EQ(f.right.Drill[1].UIDepthType.GetId(), NDrillFeature::DEPTH_REMOVE);
    EXPECT_DOUBLE_EQ(f.right.Drill[1].UIDepthEntry.GetValue(), 1.4);
    EXPECT_TRUE(f.right.Drill[0].IsEnabled());
    // The last feature added is the active one, here the bridge hole nearer the edge.
    EXPECT_EQ(f.mgr.GetActiveFeature(), &f.right.Drill[3]);

    // Clip pass of a reader clip: round magnet 2.55 through, bridge holes on.
    NDrillFeatureMgr reader(f.right, f.left);
    reader.AddChemistrieFeatures("Reader");
    // True chooses the clip pass, which turns the job's own feature off and the bridge holes on.
    reader.UpdateChemFeatures(true);
    EXPECT_DOUBLE_EQ(f.right.Drill[1].Diameter.GetValue(), 2.55);
    EXPECT_EQ(f.left.Drill[1].UIDepthType.GetId(), NDrillFeature::DEPTH_THROUGH);
    EXPECT_TRUE(f.right.Drill[3].IsEnabled());
    EXPECT_FALSE(f.left.Drill[0].IsEnabled());
}

TEST(NDrillFeatureMgr, ClipOversizeNeedsTheExactText)
{
    Frame f;
    // "Sunny" starts with a known type and still gets 0, which rules out matching by prefix; an
    // empty type also means no oversize.
    const std::pair<const char*, double> cases[] = {{"Sun", 1.6}, {"Reader", -0.4}, {"", 0.0}, {"Sunny", 0.0}};
    for (const auto& [type, want] : cases)
        EXPECT_DOUBLE_EQ(f.mgr.GetClipOversize(type), want) << type;
}

TEST(NDrillFeatureMgr, MagnetHoleTypeChangeKeepsItsCentre)
{
    Frame f;
    f.mgr.AddChemistrieFeatures("Sun");
    f.mgr.SetActiveFeature('R', 0);
    NDrillFeature& magnet = *f.mgr.GetActiveFeature();
    ASSERT_EQ(magnet.GetTag(), 1);
    const double y = magnet.StartY.GetValue();
    magnet.Type.GoToID(NDrillFeature::TYPE_RECT);
    const double h = 2.85 / 2.0; // lens-pass diameter of a square magnet
    EXPECT_DOUBLE_EQ(magnet.Diameter.GetValue(), 2.85);
    // A square is stored as two opposite corners around the old centre: h is 1.425, so X runs from
    // 2.575 to 5.425 and its middle stays at 4.
    EXPECT_DOUBLE_EQ(magnet.StartX.GetValue(), 4.0 - h);
    EXPECT_DOUBLE_EQ(magnet.EndX.GetValue(), 4.0 + h);
    EXPECT_DOUBLE_EQ(magnet.StartY.GetValue(), y - h);
    EXPECT_DOUBLE_EQ(magnet.EndY.GetValue(), y + h);
    magnet.Type.GoToID(NDrillFeature::TYPE_HOLE);
    // Going back takes the middle of the corners, (2.575 + 5.425) / 2 = 4, and puts start and end
    // there again.
    EXPECT_DOUBLE_EQ(magnet.StartX.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(magnet.EndY.GetValue(), y);
}

TEST(NDrillFeatureMgr, BridgeHolesStayThreeMillimetresApart)
{
    Frame f;
    // -1 says that there are no bridge holes.
    EXPECT_EQ(f.mgr.GetInnerBridgeHoleIndex(), -1);
    f.mgr.MoveBridgeHoles(1.0); // nothing to move
    f.mgr.AddChemistrieFeatures("Sun");
    NDrillFeature& active = *f.mgr.GetActiveFeature(); // right index 2, 3 mm from the edge
    ASSERT_EQ(&active, &f.right.Drill[2]);

    // Already 3 mm apart: nothing moves.
    active.StartY.SetValue(10.0);
    EXPECT_DOUBLE_EQ(f.right.Drill[1].StartX.GetValue(), 6.0);
    // Only X is left alone: the height still follows the active hole, from about 16.667 down to
    // 10.
    EXPECT_NEAR(f.right.Drill[1].StartY.GetValue(), 10.0, 1e-12);

    // 5 mm from the edge: the other hole lies nearer the centre, so +3.
    active.StartX.SetValue(5.0);
    // 5 + 3 = 8; the hole was at 6, only 1 mm away.
    EXPECT_DOUBLE_EQ(f.right.Drill[1].StartX.GetValue(), 8.0);
    EXPECT_DOUBLE_EQ(f.right.Drill[1].EndX.GetValue(), 8.0);
    EXPECT_DOUBLE_EQ(f.left.Drill[1].StartX.GetValue(), 8.0);
    EXPECT_DOUBLE_EQ(f.left.Drill[2].StartX.GetValue(), 5.0); // the linked hole

    // The inner hole is the one nearer the centre; moving it drags the other.
    f.right.Drill.SelectedIndex.SetValue(0);
    // In edge distances the larger value is the one nearer the centre, 8 against 5.
    EXPECT_EQ(f.mgr.GetInnerBridgeHoleIndex(), 1);
    f.mgr.MoveBridgeHoles(0.5);
    EXPECT_DOUBLE_EQ(f.right.Drill[1].StartX.GetValue(), 8.5);
    // Both move by 0.5 mm, which keeps 8.5 - 5.5 = 3.
    EXPECT_DOUBLE_EQ(f.right.Drill[2].StartX.GetValue(), 5.5);
    // Moving the holes leaves the user's selection, the magnet hole, as it was.
    EXPECT_EQ(f.Sel(f.right), 0);
}

TEST(NDrillFeatureMgr, LensAndClipStepsKeepCoordinateSystems)
{
    Frame f;
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_CENTER);
    f.mgr.AddChemistrieFeatures("Sun");
    f.right.Drill.EdgeChemClip.SetValue(true);
    // The pre and post calls belong together as a pair around the edging step: the coordinate
    // systems in force at the first are put back by the second.
    f.mgr.ExecutePreClip(f.right, f.left);
    // Stands in for work during the step that leaves a feature in another system.
    f.right.Drill[1].CoordSystem.GoToID(NJob::DRILL_SYSTEM_CENTER);
    f.mgr.ExecutePostClip(f.right, f.left);
    EXPECT_EQ(f.right.Drill[1].CoordSystem.GetId(), NJob::DRILL_SYSTEM_EDGE);
    EXPECT_FALSE(f.right.Drill[0].IsEnabled());
    EXPECT_EQ(f.Sel(f.right), 1); // the first enabled feature
    // The switch was set on the right eye only; the pass carries it to the left.
    EXPECT_TRUE(f.left.Drill.EdgeChemClip.GetValue());
    EXPECT_FALSE(f.left.Drill.EdgeChemLens.GetValue());

    f.mgr.ExecutePreLens(f.right, f.left);
    f.mgr.ExecutePostLens(f.right, f.left);
    // The lens pass reverses the clip pass: the job's feature is on again and the bridge hole is
    // off.
    EXPECT_TRUE(f.right.Drill[0].IsEnabled());
    EXPECT_FALSE(f.right.Drill[2].IsEnabled());
    EXPECT_TRUE(f.left.Drill.EdgeChemLens.GetValue());
    EXPECT_FALSE(f.left.Drill.EdgeChemClip.GetValue());
}

// A new job's features replace the old ones while the manager follows the
// selected one (a job loaded while a drill tab had a feature active): the
// manager lets go of the feature before it is gone and follows the new one.
TEST(NDrillFeatureMgr, LetsGoOfAFeatureClearedUnderIt)
{
    Frame f;
    f.mgr.AddFeature(NJob::DRILL_SYSTEM_EDGE);
    ASSERT_EQ(f.mgr.GetActiveFeature(), &f.right.Drill[0]);
    // The list is emptied directly, not through the manager, so the manager has to learn of it
    // from the list.
    f.right.Drill.ClearFeatures();
    EXPECT_EQ(f.mgr.GetActiveFeature(), nullptr) << "the manager still points at a deleted feature";
    NDrillFeature feature("", nullptr);
    feature.Diameter.SetValue(1.5);
    f.right.Drill.AddFeature(feature);
    // Adding to the emptied list selects the new feature without a call to the manager.
    EXPECT_EQ(f.Sel(f.right), 0);
    EXPECT_EQ(f.mgr.GetActiveFeature(), &f.right.Drill[0]);
    // The new feature is followed: a change of it reaches the manager (and
    // the manager's observers of the old one are gone with it).
    f.right.Drill[0].Diameter.SetValue(2.0);
}
