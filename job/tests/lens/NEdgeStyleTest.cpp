/*
 * Checks an edge style made of a general type and a list of angle segments with types of their
 * own. Unlike windows that exclude each other, these segments may overlap, and a lookup asks
 * whether a given style occurs at an angle. Each segment checks its two angles as they are
 * written, so flipping has to replace both ends without passing through a bad pair. The list keeps
 * its count field and group names in step, and rebuilds itself when a different count is written.
 */
#include "job/lens/NEdgeStyle.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NEdgeStyle;
using NJob::NEdgeStyleSegment;

namespace {
NEdgeStyleSegment Seg(int type, double start, double end)
{
    NEdgeStyleSegment s("Source", nullptr);
    s.Type.GoToID(type);
    s.StartAngle.SetDegrees(start);
    s.EndAngle.SetDegrees(end);
    return s;
}
NAngle D(double d) { return NAngle(d, NAngle::DEGREES); }
} // namespace

TEST(NEdgeStyle, FreshStyleAndListRules)
{
    NSetupGroup eye("RightEye");
    NEdgeStyle style("EdgeStyle", &eye);
    EXPECT_EQ(eye.GetGroup("EdgeStyle"), style.GetGroup());
    // A new style starts as metal although the default value of the field is 0, so resetting to
    // the default and a fresh start are not the same.
    EXPECT_EQ(style.Type.GetId(), NJob::FRAME_METAL);
    EXPECT_EQ(style.Type.GetDefaultValue(), 0);
    EXPECT_EQ(style.Type.GetLabel(), "Metal");
    // Item 5 is in the list but is not offered for display.
    EXPECT_FALSE(style.Type.GetListItem(5)->IsDisplayed());
    EXPECT_EQ(style.GetSavedType(), -1);

    EXPECT_EQ(KeyOf([&] { style.InsertSegment(1, Seg(4, 30, 90)); }), "ERR_EDGE_STYLE_CANT_INSERT");
    style.InsertSegment(0, Seg(4, 30, 90));
    style.AddSegment(Seg(6, 60, 120)); // overlapping is fine
    // An insert at the current count appends. The types are then 4, 6, 7, and deleting the first
    // leaves 6 at index 0 under the name Segment0.
    style.InsertSegment(2, Seg(7, 200, 250));
    EXPECT_EQ(style.GetNumSegments(), 3);
    EXPECT_EQ(KeyOf([&] { style.DeleteSegment(3); }), "ERR_EDGE_STYLE_CANT_DELETE");
    EXPECT_EQ(KeyOf([&] { std::as_const(style)[3]; }), "ERR_EDGE_STYLE_OUT_OF_RANGE");
    style.DeleteSegment(0);
    EXPECT_EQ(style.NumSegments.GetValue(), 2);
    ASSERT_EQ(style.GetGroup()->GetNbrOfGroup(), 2u);
    EXPECT_EQ(style.GetGroup()->GetGroup(0u)->GetName(), "Segment0");
    EXPECT_EQ(style.GetGroup()->GetGroup(1u)->GetName(), "Segment1");
    EXPECT_EQ(style[0].Type.GetId(), 6);
}

TEST(NEdgeStyle, SegmentAngleChecks)
{
    NEdgeStyleSegment s("Segment0", nullptr);
    s.StartAngle.SetDegrees(60);
    // An end of 50 lies before the start of 60.
    EXPECT_EQ(KeyOf([&] { s.EndAngle.SetDegrees(50); }), "ERR_EDGE_STYLE_ANGLE_ERROR");
    struct {
        double start, end;
        // A full turn is refused while 359.9 degrees passes. Equal angles are allowed, and so is a
        // start below zero.
        const char* key;
    } const table[] = {{0, 360, "ERR_EDGE_STYLE_RANGE_ERROR"}, {0, 359.9, ""}, {45, 45, ""}, {-30, 30, ""}};
    for (const auto& row : table) {
        // Each row gets a new segment, because angles left by the row before would take part in
        // the check of the next write.
        NEdgeStyleSegment t("Segment0", nullptr);
        t.StartAngle.SetDegrees(row.start);
        EXPECT_EQ(KeyOf([&] { t.EndAngle.SetDegrees(row.end); }), row.key) << row.start << " " << row.end;
    }
    NEdgeStyleSegment fresh("Segment0", nullptr);
    EXPECT_EQ(KeyOf([&] { fresh.CheckIsJobValid(4); }), "ERR_START_ANGLE_INVALID");
}

TEST(NEdgeStyle, FlipAndMirror)
{
    NEdgeStyleSegment s = Seg(4, 10, 50);
    // Both ends are mirrored as 180 minus the angle and then swap roles: 10 to 50 becomes 130 to
    // 170, so the start stays below the end.
    s.FlipSegment();
    EXPECT_NEAR(s.StartAngle.GetDegrees(), 130, 1e-9);
    EXPECT_NEAR(s.EndAngle.GetDegrees(), 170, 1e-9);
    s.FlipSegment();
    EXPECT_NEAR(s.StartAngle.GetDegrees(), 10, 1e-9);
    NEdgeStyleSegment across = Seg(4, -30, 30);
    // The result is 150 to 210. Writing 150 as the start while the end was still 30 would raise
    // the order error, so the flip has to avoid that state.
    EXPECT_NO_THROW(across.FlipSegment());
    EXPECT_NEAR(across.StartAngle.GetDegrees(), 150, 1e-9);
    EXPECT_NEAR(across.EndAngle.GetDegrees(), 210, 1e-9);

    NEdgeStyleSegment original = Seg(6, 20, 80);
    NEdgeStyleSegment mirror(original);
    mirror.FlipSegment();
    // A mirror image is recognised only against its flipped partner; a segment from 20 to 80 is
    // not its own mirror.
    EXPECT_TRUE(mirror.IsMirrorImage(original));
    EXPECT_FALSE(original.IsMirrorImage(original));

    NEdgeStyle right("EdgeStyle", nullptr);
    right.Type.GoToID(NJob::FRAME_GROOVE);
    right.AddSegment(Seg(4, 10, 50));
    NEdgeStyle left("EdgeStyle", nullptr);
    left = right;
    // Only the segments are flipped; the general type stays groove.
    left.FlipSegments();
    EXPECT_EQ(left.Type.GetId(), NJob::FRAME_GROOVE);
    EXPECT_NEAR(left[0].StartAngle.GetDegrees(), 130, 1e-9);
    // The flip is applied on the way in, so 0 to 20 is stored as 160 to 180.
    left.AddFlippedSegment(Seg(7, 0, 20));
    EXPECT_NEAR(left[1].StartAngle.GetDegrees(), 160, 1e-9);
    EXPECT_TRUE(left[0].IsMirrorImage(right[0]));
}

TEST(NEdgeStyle, StyleLookupsAcrossZeroAndUnsetSegments)
{
    NEdgeStyle style("EdgeStyle", nullptr);
    // The segment passes zero, from 350 to 370. It covers 5, -5 (which is 355) and 725 (two turns
    // plus 5).
    style.AddSegment(Seg(4, 350, 370));
    style.AddSegment(Seg(6, 20, 40));
    EXPECT_TRUE(style.HasStyleAtAngle(NJob::FRAME_GROOVE, D(5)));
    EXPECT_TRUE(style.HasStyleAtAngle(NJob::FRAME_GROOVE, D(-5)));
    EXPECT_TRUE(style.HasStyleAtAngle(NJob::FRAME_GROOVE, D(725)));
    EXPECT_FALSE(style.HasStyleAtAngle(NJob::FRAME_BACK_SAFETY_BEVEL, D(10)));
    EXPECT_TRUE(style.HasStyleAtAngle(NJob::FRAME_BACK_SAFETY_BEVEL, D(30)));
    // The general type is found at every tried angle, also at 0 and 30, where a segment with
    // another type lies on top.
    for (double a : {0.0, 30.0, 200.0})
        EXPECT_TRUE(style.HasStyleAtAngle(NJob::FRAME_METAL, D(a))) << a;
    EXPECT_TRUE(style.HasStyle(NJob::FRAME_GROOVE));
    EXPECT_FALSE(style.HasStyle(NJob::FRAME_RIMLESS));

    // Segments whose angles were never set are skipped, not looped on.
    style.NumSegments.SetValue(3);
    ASSERT_EQ(style.GetNumSegments(), 3);
    // The new count differs from the two segments present, so the list is rebuilt at once and the
    // old segments are lost: index 1 held type 6 and now holds 0.
    EXPECT_EQ(style[1].Type.GetId(), 0);
    EXPECT_FALSE(style.HasStyleAtAngle(NJob::FRAME_NONE, D(10)));
    EXPECT_EQ(KeyOf([&] { style.CheckIsJobValid(4); }), "ERR_START_ANGLE_INVALID");
    // The type is changed as a marker that would be lost if writing the same count rebuilt the
    // list.
    style[0].Type.GoToID(4);
    style.NumSegments.SetValue(3); // same count: nothing happens
    EXPECT_EQ(style[0].Type.GetId(), 4);

    // Type and saved type are moved away from their starting values first, so the checks show that
    // the reset restores both.
    style.Type.GoToID(NJob::FRAME_PLASTIC);
    style.SetSavedType(NJob::FRAME_GROOVE);
    style.Reset();
    EXPECT_EQ(style.Type.GetId(), NJob::FRAME_METAL);
    EXPECT_EQ(style.GetNumSegments(), 0);
    EXPECT_EQ(style.NumSegments.GetValue(), 0);
    EXPECT_EQ(style.GetSavedType(), -1);
}

TEST(NEdgeStyle, AllocateStorageAndCopy)
{
    NEdgeStyle style("EdgeStyle", nullptr);
    style.AddSegment(Seg(4, 30, 90));
    style.AddSegment(Seg(7, 100, 120));
    NEdgeStyle copy(style);
    ASSERT_EQ(copy.GetNumSegments(), 2);
    EXPECT_EQ(copy.GetGroup()->GetNbrOfGroup(), 2u);
    EXPECT_NEAR(copy[1].EndAngle.GetDegrees(), 120, 1e-9);

    // A direct call rebuilds even though the count is unchanged, unlike writing the same count to
    // the field. The segments lose their angles but the general type stays.
    copy.AllocateStorage();
    EXPECT_EQ(copy.GetNumSegments(), 2);
    EXPECT_FALSE(copy[1].EndAngle.IsValid());
    EXPECT_EQ(copy.Type.GetId(), NJob::FRAME_METAL);
    // The segments are unset as well, yet the key reported is the one for the general type.
    EXPECT_EQ(KeyOf([&] { copy.Type.GoToID(0); copy.CheckIsJobValid(1); }), "ERR_TYPE_INVALID");
}
