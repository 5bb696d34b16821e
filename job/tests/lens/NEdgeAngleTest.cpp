/*
 * Tests a ring of angle segments that each override the edge angle over part of the lens. A
 * segment is a window of four angles that ramps its weight up, holds it at 1 and ramps it down;
 * outside the windows a lookup falls back to the list's own type and modifier. Windows are checked
 * both when an angle is written and when a segment is added, and overlapping ones are refused. The
 * remaining tests cover indexing, names, validation, allocation and copying.
 */
#include "job/lens/NEdgeAngle.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NEdgeAngle;
using NJob::NEdgeAngleSegment;

namespace {
// The four angles are given in the order they are met around the lens: ramp start, plateau start,
// plateau end, ramp end. The plateau end is EndAngleMax, so it comes before EndAngleMin.
NEdgeAngleSegment Window(double a, double b, double c, double d, double modifier = 10.0, int type = 70)
{
    NEdgeAngleSegment s("Source", nullptr);
    s.Type.GoToID(type);
    s.Modifier.SetDegrees(modifier);
    s.StartAngleMin.SetDegrees(a);
    s.StartAngleMax.SetDegrees(b);
    s.EndAngleMax.SetDegrees(c);
    s.EndAngleMin.SetDegrees(d);
    return s;
}

// The starting weight of -1 lies outside the range 0 to 1, so a lookup that leaves it unwritten
// cannot pass for a real result.
struct Lookup {
    int type = 0;
    NAngle modifier;
    double weight = -1.0;
};

Lookup At(const NEdgeAngle& e, double degrees)
{
    Lookup l;
    EXPECT_TRUE(e.GetEdgeAngle(NAngle(degrees, NAngle::DEGREES), &l.type, &l.modifier, &l.weight));
    return l;
}
} // namespace

TEST(NEdgeAngle, RampsOfASegment)
{
    NEdgeAngle e("GrooveAngle", nullptr);
    e.Modifier.SetDegrees(5.0);
    // The weight rises from 10 to 20 and falls from 80 to 90, so 15 gives (15 - 10) / 10 = 0.5 and
    // 85 gives (90 - 85) / 10 = 0.5. The outer limits 10 and 90 still belong to the segment, with
    // weight 0. At 5 and 95 the list's own modifier of 5 applies with full weight.
    e.AddSegment(Window(10, 20, 80, 90, 10.0));
    struct {
        double at;
        int type;
        double modifier;
        double weight;
    } const table[] = {
        {15, 70, 10, 0.5}, {50, 70, 10, 1.0}, {85, 70, 10, 0.5}, {90, 70, 10, 0.0}, {10, 70, 10, 0.0},
        {95, 70, 5, 1.0},  {5, 70, 5, 1.0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.at);
        Lookup l = At(e, row.at);
        EXPECT_EQ(l.type, row.type);
        EXPECT_NEAR(l.modifier.GetDegrees(), row.modifier, 1e-9);
        EXPECT_NEAR(l.weight, row.weight, 1e-9);
    }
}

TEST(NEdgeAngle, SegmentAcrossZeroDegrees)
{
    NEdgeAngle e("GrooveAngle", nullptr);
    // Lookups must fold angles into the window: 358 counts as -2 and is on the plateau, and 352
    // counts as -8, giving (-8 + 10) / 5 = 0.4. 345 counts as -15 and falls outside.
    e.AddSegment(Window(-10, -5, 5, 10, 20.0, 68));
    EXPECT_NEAR(At(e, 358).weight, 1.0, 1e-9);
    EXPECT_EQ(At(e, 358).type, 68);
    EXPECT_NEAR(At(e, 352).weight, 0.4, 1e-9);
    Lookup outside = At(e, 345);
    EXPECT_EQ(outside.type, 70);
    EXPECT_DOUBLE_EQ(outside.weight, 1.0);

    int type;
    NAngle modifier;
    double weight;
    // A null output pointer makes the lookup return false; the weight and the type are each tried
    // as the missing one.
    EXPECT_FALSE(e.GetEdgeAngle(NAngle(), &type, &modifier, nullptr));
    EXPECT_FALSE(e.GetEdgeAngle(NAngle(), nullptr, &modifier, &weight));
}

TEST(NEdgeAngle, OverlapConflictsLeaveTheListUnchanged)
{
    NEdgeAngle e("GrooveAngle", nullptr);
    e.AddSegment(Window(0, 10, 80, 90));
    struct {
        double a, d;
        const char* key;
    } const table[] = {
        {90, 180, "ERR_EDGE_ANGLE_CONFLICT"}, // touching counts
        {20, 40, "ERR_EDGE_ANGLE_CONFLICT"},  // inside
        {0, 359, "ERR_EDGE_ANGLE_CONFLICT"},  // around
        {-30, 0, "ERR_EDGE_ANGLE_CONFLICT"},
        {91, 180, ""},
    };
    // The rows run against one shared list. Only the last one is accepted, which is why two
    // segments are expected afterwards. Each window repeats its limits, so it has no ramps and
    // only its extent matters.
    for (const auto& row : table) {
        SCOPED_TRACE(row.a);
        EXPECT_EQ(KeyOf([&] { e.AddSegment(Window(row.a, row.a, row.d, row.d)); }), row.key);
    }
    EXPECT_EQ(e.GetNumSegments(), 2);
    EXPECT_EQ(e.NumSegments.GetValue(), 2);
    EXPECT_EQ(e.GetGroup()->GetNbrOfGroup(), 2u);
}

TEST(NEdgeAngle, IndexErrorsAndNames)
{
    NSetupGroup bevel("BevelPosition");
    NEdgeAngle e("EdgeAngle", &bevel);
    EXPECT_EQ(bevel.GetGroup("EdgeAngle"), e.GetGroup());
    // The list is still empty, so 0 is the only position an insert can use.
    EXPECT_EQ(KeyOf([&] { e.InsertSegment(1, Window(0, 1, 2, 3)); }), "ERR_EDGE_ANGLE_CANT_INSERT");
    e.InsertSegment(0, Window(100, 110, 120, 130));
    e.InsertSegment(0, Window(0, 1, 2, 3));
    // Inserting at index 2, equal to the count, appends. The windows now start at 0, 100 and 200.
    e.InsertSegment(2, Window(200, 210, 220, 230));
    EXPECT_NEAR(e[0].StartAngleMin.GetDegrees(), 0.0, 1e-9);
    EXPECT_NEAR(e[2].StartAngleMin.GetDegrees(), 200.0, 1e-9);
    EXPECT_EQ(KeyOf([&] { e[3]; }), "ERR_EDGE_ANGLE_OUT_OF_RANGE");
    EXPECT_EQ(KeyOf([&] { std::as_const(e)[-1]; }), "ERR_EDGE_ANGLE_OUT_OF_RANGE");
    EXPECT_EQ(KeyOf([&] { e.DeleteSegment(3); }), "ERR_EDGE_ANGLE_CANT_DELETE");

    // The segments behind the deleted one move down and are renamed, so the group has no gap in
    // its numbering.
    e.DeleteSegment(0);
    ASSERT_EQ(e.GetGroup()->GetNbrOfGroup(), 2u);
    EXPECT_EQ(e.GetGroup()->GetGroup(0u)->GetName(), "Segment0");
    EXPECT_EQ(e.GetGroup()->GetGroup(1u)->GetName(), "Segment1");
    EXPECT_NEAR(e[0].StartAngleMin.GetDegrees(), 100.0, 1e-9);
    EXPECT_EQ(NEdgeAngle::NameSegment(12), "Segment12");

    // A const lookup hands out a copy without a parent.
    NEdgeAngleSegment copy = std::as_const(e)[0];
    copy.StartAngleMin.SetDegrees(101.0);
    EXPECT_NEAR(e[0].StartAngleMin.GetDegrees(), 100.0, 1e-9);
}

TEST(NEdgeAngle, WindowChecksOnWriteAndInsert)
{
    NEdgeAngleSegment s("Segment0", nullptr);
    s.StartAngleMin.SetDegrees(10);
    s.StartAngleMax.SetDegrees(50);
    // The first three writes pass because the fourth angle is still unset. Writing 40 completes
    // the window with a plateau that ends before it starts at 50, which is an order error.
    s.EndAngleMin.SetDegrees(90);
    EXPECT_EQ(KeyOf([&] { s.EndAngleMax.SetDegrees(40); }), "ERR_EDGE_ANGLE_ANGLE_ERROR");
    EXPECT_NEAR(s.EndAngleMax.GetDegrees(), 40.0, 1e-9); // the written value stays

    NEdgeAngleSegment range("Segment0", nullptr);
    range.StartAngleMin.SetDegrees(0);
    range.StartAngleMax.SetDegrees(0);
    // The window runs from 0 to 360, a full turn, and is refused with its own key. A span of 359
    // in the conflict test is refused only for overlapping.
    range.EndAngleMax.SetDegrees(360);
    EXPECT_EQ(KeyOf([&] { range.EndAngleMin.SetDegrees(360); }), "ERR_EDGE_ANGLE_RANGE_ERROR");

    NEdgeAngle e("GrooveAngle", nullptr);
    // The angle that failed on writing is still in s, so the add checks it again and leaves both
    // the list and its group empty.
    EXPECT_EQ(KeyOf([&] { e.AddSegment(s); }), "ERR_EDGE_ANGLE_ANGLE_ERROR");
    EXPECT_EQ(e.GetNumSegments(), 0);
    EXPECT_EQ(e.GetGroup()->GetNbrOfGroup(), 0u);

    // Assigning one valid window over another never fails half way.
    NEdgeAngleSegment target = Window(10, 20, 30, 40);
    // Checked writes made one by one would fail here: a start of 100 against the old limits 20, 30
    // and 40 breaks the order for a moment.
    EXPECT_NO_THROW(target = Window(100, 110, 120, 130));
    EXPECT_NEAR(target.EndAngleMin.GetDegrees(), 130.0, 1e-9);
}

TEST(NEdgeAngle, TypeVisibilityChecksAndText)
{
    NEdgeAngle e("GrooveAngle", nullptr);
    // Type 70 is written as F followed by the modifier with two decimals, type 68 as D alone,
    // because its modifier is hidden.
    EXPECT_EQ(e.ToString(), "F;0.00");
    e.Modifier.SetDegrees(12.5);
    EXPECT_EQ(e.ToString(), "F;12.50");
    // 60 is not a valid modifier for type 70. After the switch to 68 the same value no longer
    // counts, since a hidden modifier is not checked.
    e.Modifier.SetDegrees(60.0);
    EXPECT_EQ(KeyOf([&] { e.CheckIsJobValid(4); }), "ERR_MODIFIER_INVALID");
    e.Type.GoToID(68);
    EXPECT_FALSE(e.Modifier.IsVisible());
    EXPECT_NO_THROW(e.CheckIsJobValid(4));
    EXPECT_EQ(e.ToString(), "D");
    e.Type.GoToID(70);
    EXPECT_TRUE(e.Modifier.IsVisible());

    // A segment with no angles can be added; the missing angles come up only in the job check, and
    // only for 4, not for 16, as its argument.
    e.AddSegment(NEdgeAngleSegment("Fresh", nullptr)); // A..D not set
    EXPECT_EQ(KeyOf([&] { e.CheckIsJobValid(4); }), "ERR_START_ANGLE_MIN_INVALID");
    EXPECT_EQ(KeyOf([&] { e.CheckIsJobValid(16); }), "");
}

TEST(NEdgeAngle, AllocateStorageAndCopy)
{
    NEdgeAngle e("GrooveAngle", nullptr);
    // Writing the count does not create segments by itself. They appear when AllocateStorage is
    // called, with type 70 and unset angles.
    e.NumSegments.SetValue(3);
    EXPECT_EQ(e.GetNumSegments(), 0);
    e.AllocateStorage();
    EXPECT_EQ(e.GetNumSegments(), 3);
    EXPECT_EQ(e.GetGroup()->GetGroup(2u)->GetName(), "Segment2");
    EXPECT_EQ(e[1].Type.GetId(), 70);
    EXPECT_FALSE(e[1].StartAngleMin.IsValid());

    NEdgeAngle source("GrooveAngle", nullptr);
    source.Type.GoToID(68);
    source.UseAux.SetValue(true);
    source.AddSegment(Window(10, 20, 30, 40, 7.0));
    source.AddSegment(Window(100, 120, 130, 150, 9.0, 68));
    // The target held three segments and the source has two, so the assignment must also drop the
    // surplus one from the group.
    e = source;
    ASSERT_EQ(e.GetNumSegments(), 2);
    EXPECT_EQ(e.GetGroup()->GetNbrOfGroup(), 2u);
    EXPECT_EQ(e.Type.GetId(), 68);
    EXPECT_TRUE(e.UseAux.GetValue());
    EXPECT_EQ(e[1].Type.GetId(), 68);
    EXPECT_NEAR(e[1].EndAngleMin.GetDegrees(), 150.0, 1e-9);
    NEdgeAngle copy(source);
    EXPECT_EQ(copy.NumSegments.GetValue(), 2);
    EXPECT_NEAR(copy[0].Modifier.GetDegrees(), 7.0, 1e-9);
}
