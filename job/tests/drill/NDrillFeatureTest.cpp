/*
 * Checks a single drill feature without a manager: its parameters, its position in the three
 * coordinate systems, its collision test against a lens, and mirroring and copying. Positions mean
 * something only together with an outline, so tests that convert them set the shape pointer first.
 * Reactions between the parameters, such as hiding a field or converting values when the system
 * changes, are tested after the internal observers have been enabled. Expected numbers follow from
 * a small outline whose nasal and temporal widths differ, so a mix-up of the sides changes the
 * result.
 */
#include "job/drill/NDrillFeature.h"
#include "job/lens/NLens.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NDrillFeature;

namespace {
// Right-eye outline from X -25 to 24, Y -10 to 10.
void Outline(NJob::NShape& s, char side = 'R')
{
    s.SetFrameSide(side);
    jobtest::AddXY(s, {{24, 0}, {12, 9}, {0, 10}, {-12, 9}, {-25, 0}, {-12, -9}, {0, -10}, {12, -9}});
}

// The lens is given the address of the DBL parameter, which is therefore declared first and
// outlives it.
struct Lens {
    NUtils::NIntParam dbl{true};
    NJob::NLens lens{"RightLens", nullptr, &dbl};
};

// Places a 1 mm feature at the given X on the horizontal axis with a fixed drilling angle and runs
// the collision test. Type and end point are left alone, so a test can set them beforehand; out
// may be null when no suggestion is wanted.
bool Collides(NDrillFeature& f, const NJob::NLens& lens, double radius, double angle, NAngle* out)
{
    f.Diameter.SetValue(1.0);
    f.StartX.SetValue(radius);
    f.StartY.SetValue(0.0);
    f.AngleMode.GoToID(NDrillFeature::ANGLE_ANGLE);
    f.Angle.SetDegrees(angle);
    return f.DoesFeatureCollide(lens, out);
}
} // namespace

TEST(NDrillFeature, FreshFeatureAndDepthFields)
{
    NDrillFeature f("Feature0", nullptr);
    EXPECT_EQ(f.Type.GetId(), NDrillFeature::TYPE_HOLE);
    EXPECT_EQ(f.CoordSystem.GetId(), NJob::DRILL_SYSTEM_CENTER);
    EXPECT_EQ(f.Side.GetId(), NDrillFeature::SIDE_NASAL);
    EXPECT_EQ(f.AngleMode.GetId(), NDrillFeature::ANGLE_FRONT);
    EXPECT_FALSE(f.Angle.IsVisible());
    EXPECT_FALSE(f.UIDepthEntry.IsVisible());
    EXPECT_EQ(f.GetGroup()->GetNbrOfParam(), 14u);
    EXPECT_EQ(f.Type.GetLabel(), "Hole");

    f.EnableInternalObservers();
    f.UIDepthEntry.SetValue(1.5);
    f.UIDepthType.GoToID(NDrillFeature::DEPTH_REMAIN);
    // One signed number holds both the depth and its kind: material to be left is negative, and
    // drilling through is 0.
    EXPECT_DOUBLE_EQ(f.Depth.GetValue(), -1.5);
    EXPECT_TRUE(f.UIDepthEntry.IsVisible());
    f.UIDepthType.GoToID(NDrillFeature::DEPTH_THROUGH);
    EXPECT_DOUBLE_EQ(f.Depth.GetValue(), 0.0);
    EXPECT_FALSE(f.UIDepthEntry.IsVisible());
    f.AngleMode.GoToID(NDrillFeature::ANGLE_ANGLE);
    EXPECT_TRUE(f.Angle.IsVisible());
    f.Diameter.SetValue(6.0);
    EXPECT_EQ(KeyOf([&] { f.CheckIsJobValid(4); }), "ERR_DIAMETER_INVALID");
}

TEST(NDrillFeature, ReferencePointConversions)
{
    NJob::NShape edge("EdgeShape", nullptr);
    Outline(edge);
    NDrillFeature f("Feature0", nullptr);
    f.SetShapePointer(&edge);
    f.CoordSystem.GoToID(NJob::DRILL_SYSTEM_BOX);
    f.StartX.SetValue(3.0);
    // Nasal side of a right eye: 24 - 3 = 21.
    EXPECT_DOUBLE_EQ(f.GetStartXFromCenter(), 21.0);
    // EndX was not set; a hole takes its end from its start.
    EXPECT_DOUBLE_EQ(f.GetEndXFromCenter(), 21.0);
    f.Side.GoToID(NDrillFeature::SIDE_TEMPORAL);
    // Temporal side: -25 + 3 = -22.
    EXPECT_DOUBLE_EQ(f.GetStartXFromCenter(), -22.0);
    EXPECT_DOUBLE_EQ(f.StartX.GetValue(), 3.0); // the feature itself is unchanged

    // Round trip through the three systems with the internal observers on.
    NDrillFeature slot("Feature1", nullptr);
    slot.SetShapePointer(&edge);
    slot.Type.GoToID(NDrillFeature::TYPE_SLOT);
    slot.StartX.SetValue(18.0);
    slot.StartY.SetValue(2.0);
    slot.EndX.SetValue(20.0);
    slot.EndY.SetValue(-1.0);
    // States which system the numbers already are in. This comes before the observers are enabled,
    // since from then on a change of system converts the values.
    slot.SetValueCoordSystem(NJob::DRILL_SYSTEM_CENTER);
    slot.EnableInternalObservers();
    slot.CoordSystem.GoToID(NJob::DRILL_SYSTEM_BOX);
    // 24 - 18 = 6.
    EXPECT_NEAR(slot.StartX.GetValue(), 6.0, 1e-9);
    slot.CoordSystem.GoToID(NJob::DRILL_SYSTEM_EDGE);
    // At height 2 the outline is at 24 - 12 * 2 / 9, about 21.33, and not at the box edge 24, so
    // the distance differs from 6.
    EXPECT_NE(slot.StartX.GetValue(), 6.0);
    slot.CoordSystem.GoToID(NJob::DRILL_SYSTEM_CENTER);
    EXPECT_NEAR(slot.StartX.GetValue(), 18.0, 1e-9);
    EXPECT_NEAR(slot.EndX.GetValue(), 20.0, 1e-9);
    EXPECT_DOUBLE_EQ(slot.StartY.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(slot.EndY.GetValue(), -1.0);

    // A centre hole at X 0 is nasal on a right eye, temporal on a left eye.
    NJob::NShape leftEdge("EdgeShape", nullptr);
    Outline(leftEdge, 'L');
    NDrillFeature centre("Feature2", nullptr);
    centre.SetShapePointer(&leftEdge);
    centre.Side.GoToID(NDrillFeature::SIDE_NASAL);
    centre.ConvertToCenterCoords();
    EXPECT_EQ(centre.Side.GetId(), NDrillFeature::SIDE_TEMPORAL);
    centre.SetShapePointer(&edge);
    centre.ConvertToCenterCoords();
    EXPECT_EQ(centre.Side.GetId(), NDrillFeature::SIDE_NASAL);
}

TEST(NDrillFeature, CollisionSuggestions)
{
    Lens l;
    struct {
        double radius, angle;
        bool collides;
        double suggestion; // -1: none
    } const table[] = {
        {15.0, 10.0, true, 12.5}, {14.0, 25.0, true, 15.5}, {13.0, 10.0, true, -1.0},
        {20.0, 0.0, false, -1.0}, {15.0, 16.7, false, -1.0}, {19.0, 35.0, false, -1.0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.radius);
        SCOPED_TRACE(row.angle);
        NDrillFeature f("Feature0", nullptr);
        // -1 is put in beforehand and survives when no suggestion is written, both for a free
        // drill and for a collision without a way out, as in the row 13 at 10 degrees.
        NAngle out(-1.0, NAngle::DEGREES);
        EXPECT_EQ(Collides(f, l.lens, row.radius, row.angle, &out), row.collides);
        EXPECT_NEAR(out.GetDegrees(), row.suggestion, 1e-9);
    }
}

TEST(NDrillFeature, ASlotIsTestedAtItsNearerEndAndAHoleAtItsStart)
{
    Lens l;
    NDrillFeature hole("Feature0", nullptr);
    hole.EndX.SetValue(1.0); // ignored for a hole
    EXPECT_FALSE(Collides(hole, l.lens, 20.0, 0.0, nullptr));
    NDrillFeature slot("Feature1", nullptr);
    slot.Type.GoToID(NDrillFeature::TYPE_SLOT);
    // 13 mm at 10 degrees is a colliding row of the table above, and here it is the end, not the
    // start, that lies there.
    slot.EndX.SetValue(13.0);
    EXPECT_TRUE(Collides(slot, l.lens, 20.0, 10.0, nullptr));
}

TEST(NDrillFeature, AnUncheckableDrillCountsAsACollision)
{
    Lens l;
    l.lens.FrontCurve.BaseCurve = 10.0; // radius 53 mm
    l.lens.FrontCurve.CrossCurve = 10.0;
    NDrillFeature f("Feature0", nullptr);
    f.StartX.SetValue(45.0);
    f.StartY.SetValue(35.0); // 57 mm from the centre: beyond the curve
    NAngle out(-1.0, NAngle::DEGREES);
    // No angle can be worked out beyond the curve, so the answer errs towards a collision and out
    // keeps its -1.
    EXPECT_TRUE(f.DoesFeatureCollide(l.lens, &out));
    EXPECT_DOUBLE_EQ(out.GetDegrees(), -1.0);
}

TEST(NDrillFeature, EqualityMirrorAndCopy)
{
    NJob::NShape right("EdgeShape", nullptr);
    Outline(right, 'R');
    NJob::NShape left("EdgeShape", nullptr);
    Outline(left, 'L');
    NDrillFeature a("Feature0", nullptr);
    a.SetShapePointer(&right);
    a.StartX.SetValue(10.0);
    a.StartY.SetValue(2.0);
    a.Diameter.SetValue(1.2);
    NDrillFeature b(a);
    b.StartX.SetValue(10.000005);
    // A difference of 0.000005 mm is within the tolerance of the comparison.
    EXPECT_TRUE(a == b);
    b.CoordSystem.GoToID(NJob::DRILL_SYSTEM_BOX);
    EXPECT_FALSE(a == b);

    NDrillFeature mirrored(a);
    mirrored.SetShapePointer(&left);
    mirrored.FlipFeature();
    EXPECT_DOUBLE_EQ(mirrored.StartX.GetValue(), -10.0);
    EXPECT_TRUE(mirrored.IsMirrorImage(a, &left));
    // Without the other eye's outline there is nothing to compare positions by, so the answer is
    // no.
    EXPECT_FALSE(mirrored.IsMirrorImage(a, nullptr));
    mirrored.FlipFeature();
    EXPECT_DOUBLE_EQ(mirrored.StartX.GetValue(), 10.0);

    NDrillFeature box(b);
    box.FlipFeature();
    // Box values are distances from the edge, equal on both eyes, so flipping leaves X alone.
    EXPECT_DOUBLE_EQ(box.StartX.GetValue(), 10.000005);

    NSetupGroup list("DrillList");
    {
        NDrillFeature child("Feature0", &list);
        child.CopyFromFeature(a);
        EXPECT_TRUE(child == a);
        // Copying the values does not take the child out of its parent group.
        EXPECT_EQ(list.GetNbrOfGroup(), 1u);
    }
    // The destructor takes the feature out of the group, so no dead entry stays behind.
    EXPECT_EQ(list.GetNbrOfGroup(), 0u);
}
