// Records carrying one job element each with an eye code: edge-style
// segments (_BEVEL), drill features (DRILLE) and side-drill features (DRILLS).

#include "dcs/protocol/records/NDcsRecordEdgeStyle.h"
#include "dcs/protocol/records/NDcsRecordDrill.h"

#include <gtest/gtest.h>

#include "job/outline/NJobTypes.h"
#include "job/outline/NShape.h"
#include "nutils/text/NWException.h"

using NJob::NDrillFeature;

namespace {

// Tests the records that carry one edge-style segment, drill or side drill for each line, with an
// eye code in front. On writing, a right element whose mirror image exists on the left becomes one
// B line holding the right eye's values, and what remains is written as R lines and then L lines.
// On reading, a B line is given to the right eye as it stands and to the left eye mirrored. The
// helpers build segments, outlines and drills, and compare a whole drill feature in one call.
NJob::NEdgeStyleSegment Segment(int type, double start, double end)
{
    NJob::NEdgeStyleSegment segment("", nullptr);
    segment.Type.GoToID(type);
    segment.StartAngle.SetDegrees(start);
    segment.EndAngle.SetDegrees(end);
    return segment;
}

// Lists the points for the right eye and negates x for the left, which makes the two outlines
// mirror images. The shape reaches from -25 to 24, so it is not symmetric in itself.
void Outline(NJob::NShape& shape, char side)
{
    shape.SetFrameSide(side);
    for (const auto& [x, y] : std::initializer_list<std::pair<double, double>>{
             {24, 0}, {12, 9}, {0, 10}, {-12, 9}, {-25, 0}, {-12, -9}, {0, -10}, {12, -9}}) {
        shape.AddPoint(side == 'R' ? x : -x, y, 0.0);
    }
}

// Sets up both drills with their own edge shapes. The shape pointers are set even when no outline
// is asked for, so the two variants differ just in whether the shapes have points.
struct Drills {
    NJob::NShape rightEdge{"EdgeTrace", nullptr}, leftEdge{"EdgeTrace", nullptr};
    NJob::NDrill right{"Drill", nullptr}, left{"Drill", nullptr};
    explicit Drills(bool withOutlines = true)
    {
        if (withOutlines) {
            Outline(rightEdge, 'R');
            Outline(leftEdge, 'L');
        }
        right.SetShapePointer(&rightEdge);
        left.SetShapePointer(&leftEdge);
    }
};

// The rows fill this struct by position, so reordering or inserting a member would shift the
// values in each table row and each direct Check call.
struct Expect {
    int type;
    int system;
    int side;
    double sx, sy, ex, ey, diameter, depth;
    int depthType;
    double depthEntry;
    int angleMode;
    double angle;
    int tag;
    bool linked;
};

void Check(const NDrillFeature& f, const Expect& e)
{
    EXPECT_EQ(f.Type.GetId(), e.type);
    EXPECT_EQ(f.CoordSystem.GetId(), e.system);
    EXPECT_EQ(f.Side.GetId(), e.side);
    EXPECT_DOUBLE_EQ(f.StartX.GetValue(), e.sx);
    EXPECT_DOUBLE_EQ(f.StartY.GetValue(), e.sy);
    EXPECT_DOUBLE_EQ(f.EndX.GetValue(), e.ex);
    EXPECT_DOUBLE_EQ(f.EndY.GetValue(), e.ey);
    EXPECT_DOUBLE_EQ(f.Diameter.GetValue(), e.diameter);
    EXPECT_DOUBLE_EQ(f.Depth.GetValue(), e.depth);
    EXPECT_EQ(f.UIDepthType.GetId(), e.depthType);
    EXPECT_DOUBLE_EQ(f.UIDepthEntry.GetValue(), e.depthEntry);
    EXPECT_EQ(f.AngleMode.GetId(), e.angleMode);
    // The angle is compared with a small tolerance; the other numbers have to match to
    // floating-point precision.
    EXPECT_NEAR(f.Angle.GetDegrees(), e.angle, 1e-9);
    EXPECT_EQ(f.DrillTag.GetValue(), e.tag);
    EXPECT_EQ(f.Linked.GetValue(), e.linked);
}

constexpr int C = NJob::DRILL_SYSTEM_CENTER, B = NJob::DRILL_SYSTEM_BOX, E = NJob::DRILL_SYSTEM_EDGE;
constexpr int HOLE = NDrillFeature::TYPE_HOLE, SLOT = NDrillFeature::TYPE_SLOT, RECT = NDrillFeature::TYPE_RECT;
constexpr int NASAL = NDrillFeature::SIDE_NASAL, TEMPORAL = NDrillFeature::SIDE_TEMPORAL;
constexpr int THROUGH = NDrillFeature::DEPTH_THROUGH, REMOVE = NDrillFeature::DEPTH_REMOVE,
              REMAIN = NDrillFeature::DEPTH_REMAIN;
constexpr int FRONT = NDrillFeature::ANGLE_FRONT, ANGLE = NDrillFeature::ANGLE_ANGLE,
              BACK = NDrillFeature::ANGLE_BACK;

} // namespace

TEST(NDcsRecordBEVELTest, MirroredSegmentsAreWrittenOnceAndReadBackToBothEyes)
{
    NJob::NEdgeStyle right("EdgeStyle", nullptr), left("EdgeStyle", nullptr);
    // The mirror image runs from 180 minus the end to 180 minus the start. For 10 to 80 that is
    // 100 to 170, which the left eye has with the same type; for 200 to 230 there is no partner.
    right.AddSegment(Segment(1, 10, 80));
    right.AddSegment(Segment(4, 200, 230)); // no mirror: "R"
    left.AddSegment(Segment(3, 0, 30));     // no mirror: "L"
    left.AddSegment(Segment(1, 100, 170));
    right.AddSegment(Segment(2, 0.005, 30)); // rounded to hundredths

    NDcsPacket packet;
    NDcsRecordBEVEL("_BEVEL").Parse(&packet, static_cast<const NJob::NEdgeStyle*>(&right), &left);
    // Angles are written as hundredths of a degree, so 80 becomes 8000 and 0.005 comes out as 0.
    // Right segments keep the order in which they were added, and the left partner of the B line
    // is not written again.
    EXPECT_EQ(packet.toString(false), "_BEVEL=B;1;1000;8000\r\n"
                                      "_BEVEL=R;4;20000;23000\r\n"
                                      "_BEVEL=R;2;0;3000\r\n"
                                      "_BEVEL=L;3;0;3000\r\n");

    NJob::NEdgeStyle r2("EdgeStyle", nullptr), l2("EdgeStyle", nullptr);
    // Adds a line with an unknown eye code and one without an end angle. Neither may create a
    // segment, so the right eye has three (B, R, R) and the left two (B, L).
    NDcsPacket received(packet.toString(false) + "_BEVEL=X;1;0;100\r\n_BEVEL=R;1;0\r\n");
    NDcsRecordBEVEL("_BEVEL").Parse(&received, &r2, &l2);
    ASSERT_EQ(r2.GetNumSegments(), 3);
    ASSERT_EQ(l2.GetNumSegments(), 2);
    EXPECT_EQ(r2[0].Type.GetId(), 1);
    EXPECT_NEAR(r2[0].StartAngle.GetDegrees(), 10.0, 1e-9);
    EXPECT_NEAR(r2[0].EndAngle.GetDegrees(), 80.0, 1e-9);
    EXPECT_NEAR(l2[0].StartAngle.GetDegrees(), 100.0, 1e-9);
    EXPECT_NEAR(l2[0].EndAngle.GetDegrees(), 170.0, 1e-9);
    EXPECT_NEAR(r2[2].EndAngle.GetDegrees(), 30.0, 1e-9);
    EXPECT_EQ(l2[1].Type.GetId(), 3);

    // Written again, the job read back gives the same records.
    NDcsPacket again;
    NDcsRecordBEVEL("_BEVEL").Parse(&again, static_cast<const NJob::NEdgeStyle*>(&r2), &l2);
    // The left segments are now in a different order than in the first job, with the mirrored one
    // in front, yet the text is the same because pairs follow the right eye.
    EXPECT_EQ(again.toString(false), packet.toString(false));
}

TEST(NDcsRecordDRILLETest, ReadingOneRecord)
{
    struct Case {
        const char* line;
        bool toRight; // else the left drill
        Expect feature;
    };
    // Missing fields get defaults: the end equals the start, a diameter of ? becomes 1.0, and the
    // angle is 15 in angle mode. A different end makes a slot, and type 2 a rectangle. The sign of
    // the depth picks its meaning: -0.8 leaves 0.8 standing, 1 removes 1, and 0 goes through. The
    // letter after the system gives the side, and an unknown system such as Z counts as centre.
    const Case cases[] = {
        {"DRILLE=R;C;-20;5;2", true,
         {HOLE, C, NASAL, -20, 5, -20, 5, 2, 0, THROUGH, 0, ANGLE, 15, 0, false}},
        {"DRILLE=L;BN;3;2;1.2;;;-0.8;1", false,
         {HOLE, B, NASAL, 3, 2, 3, 2, 1.2, -0.8, REMAIN, 0.8, ANGLE, 15, 0, false}},
        {"DRILLE=R;ET;5;0;2;9;0;0;2", true,
         {RECT, E, TEMPORAL, 5, 0, 9, 0, 2, 0, THROUGH, 0, ANGLE, 15, 0, false}},
        {"DRILLE=R;B;1;2;?;1;2", true, {HOLE, B, NASAL, 1, 2, 1, 2, 1.0, 0, THROUGH, 0, ANGLE, 15, 0, false}},
        {"DRILLE=R;Z;1;2", true, {HOLE, C, NASAL, 1, 2, 1, 2, 1.0, 0, THROUGH, 0, ANGLE, 15, 0, false}},
        // The angle fields are read where the record carries them.
        {"DRILLE=R;C;-20;5;2;-20;5;0;1;F;0;;;;;;7", true,
         {HOLE, C, NASAL, -20, 5, -20, 5, 2, 0, THROUGH, 0, FRONT, 0, 7, false}},
        {"DRILLE=R;C;-20;5;2;-20;5;0;1;B;12;;;;;;x", true,
         {HOLE, C, NASAL, -20, 5, -20, 5, 2, 0, THROUGH, 0, BACK, 12, 0, false}},
        {"DRILLE=R;C;-20;5;2;-20;5;0;1;A", true,
         {HOLE, C, NASAL, -20, 5, -20, 5, 2, 0, THROUGH, 0, ANGLE, 15, 0, false}},
        // A centre record with an end of 0 keeps its start point and is a hole.
        {"DRILLE=R;C;-20;5;2;0;0;1", true,
         {HOLE, C, NASAL, -20, 5, -20, 5, 2, 1, REMOVE, 1, ANGLE, 15, 0, false}},
        {"DRILLE=R;C;-20;5;2;0;3", true, {SLOT, C, NASAL, -20, 5, -20, 3, 2, 0, THROUGH, 0, ANGLE, 15, 0, false}},
        {"DRILLE=R;BT;0;5;2;4;0", true, {SLOT, B, TEMPORAL, 0, 5, 4, 0, 2, 0, THROUGH, 0, ANGLE, 15, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Drills d;
        NDcsPacket packet(std::string(c.line) + "\r\n");
        NDcsRecordDRILLE("DRILLE").Parse(&packet, &d.right, &d.left);
        NJob::NDrill& target = c.toRight ? d.right : d.left;
        const NJob::NDrill& other = c.toRight ? d.left : d.right;
        ASSERT_EQ(target.GetNumFeatures(), 1);
        // The eye code must reach one drill alone, so the other one has to stay empty.
        EXPECT_EQ(other.GetNumFeatures(), 0);
        Check(target[0], c.feature);
    }
}

TEST(NDcsRecordDRILLETest, BothEyesAndSkippedRecords)
{
    Drills d;
    // The first line is valid for both eyes. The others are skipped: one lacks its y value, X and
    // RL are no eye codes, and a ? gives no coordinate system.
    NDcsPacket packet("DRILLE=B;C;-20;5;2;-25;5;1.5;1\r\n"
                      "DRILLE=R;C;5\r\n"
                      "DRILLE=X;C;1;1\r\n"
                      "DRILLE=RL;C;1;1\r\n"
                      "DRILLE=L;?;1;1\r\n");
    NDcsRecordDRILLE("DRILLE").Parse(&packet, &d.right, &d.left);
    ASSERT_EQ(d.right.GetNumFeatures(), 1);
    ASSERT_EQ(d.left.GetNumFeatures(), 1);
    Check(d.right[0], {SLOT, C, NASAL, -20, 5, -25, 5, 2, 1.5, REMOVE, 1.5, ANGLE, 15, 0, true});
    // The left copy has x negated, from -20 to 20 and from -25 to 25, while y, the side and the
    // depth are unchanged. Both copies are marked as linked.
    Check(d.left[0], {SLOT, C, NASAL, 20, 5, 25, 5, 2, 1.5, REMOVE, 1.5, ANGLE, 15, 0, true});
}

TEST(NDcsRecordDRILLETest, WritingPairsMirrorsAndReadsBack)
{
    Drills d;
    NDrillFeature hole("", nullptr);
    hole.StartX.SetValue(-20);
    hole.StartY.SetValue(5);
    hole.EndX.SetValue(-20);
    hole.EndY.SetValue(5);
    hole.Diameter.SetValue(2);
    d.right.AddFeature(hole);
    // Gives the left eye the mirror of the hole, at x 20, so the two can be written as one B line.
    d.left.AddFlippedFeature(hole);

    NDrillFeature box("", nullptr);
    box.CoordSystem.GoToID(NJob::DRILL_SYSTEM_BOX);
    box.Side.GoToID(NDrillFeature::SIDE_NASAL);
    box.StartX.SetValue(3);
    box.StartY.SetValue(2);
    box.EndX.SetValue(3);
    box.EndY.SetValue(2);
    box.Diameter.SetValue(1.2);
    box.AngleMode.GoToID(NDrillFeature::ANGLE_ANGLE);
    box.Angle.SetDegrees(30.0);
    box.DrillTag.SetValue(4);
    // With a box system and a side, the same numbers on both eyes count as mirror images, so the
    // identical feature is added twice without flipping.
    d.left.AddFeature(box); // listed first on the left: pairs follow the right order
    d.right.AddFeature(box);

    NDrillFeature rect("", nullptr);
    rect.Type.GoToID(NDrillFeature::TYPE_RECT);
    rect.CoordSystem.GoToID(NJob::DRILL_SYSTEM_EDGE);
    rect.Side.GoToID(NDrillFeature::SIDE_TEMPORAL);
    rect.StartX.SetValue(5);
    rect.EndX.SetValue(9);
    rect.Diameter.SetValue(2);
    rect.Depth.SetValue(-0.5);
    rect.UIDepthType.GoToID(NDrillFeature::DEPTH_REMAIN);
    rect.UIDepthEntry.SetValue(0.5);
    rect.AngleMode.GoToID(NDrillFeature::ANGLE_BACK);
    d.left.AddFeature(rect);

    NDcsPacket packet;
    NDcsRecordDRILLE("DRILLE").Parse(&packet, static_cast<const NJob::NDrill*>(&d.right), &d.left);
    // Written lines carry all seventeen values, even the defaults. This matters for the hole: it
    // has mode F with angle 0, but a line without those fields would read back as mode A with 15.
    const std::string lines = "DRILLE=B;C;-20;5;2;-20;5;0;1;F;0;;;;;;0\r\n"
                              "DRILLE=B;BN;3;2;1.2;3;2;0;1;A;30;;;;;;4\r\n"
                              "DRILLE=L;ET;5;0;2;9;0;-0.5;2;B;0;;;;;;0\r\n";
    EXPECT_EQ(packet.toString(false), lines);

    Drills back;
    NDcsPacket received(lines);
    NDcsRecordDRILLE("DRILLE").Parse(&received, &back.right, &back.left);
    ASSERT_EQ(back.right.GetNumFeatures(), 2);
    ASSERT_EQ(back.left.GetNumFeatures(), 3);
    // A feature that came from a B line is linked and, in the box system, keeps x at 3. The
    // rectangle from the L line below is not linked.
    Check(back.left[1], {HOLE, B, NASAL, 3, 2, 3, 2, 1.2, 0, THROUGH, 0, ANGLE, 30, 4, true});
    Check(back.left[2], {RECT, E, TEMPORAL, 5, 0, 9, 0, 2, -0.5, REMAIN, 0.5, BACK, 0, 0, false});
    NDcsPacket again;
    NDcsRecordDRILLE("DRILLE").Parse(&again, static_cast<const NJob::NDrill*>(&back.right), &back.left);
    EXPECT_EQ(again.toString(false), lines);

    // Without outline points nothing pairs: every feature keeps its own eye.
    Drills bare(false);
    bare.right.AddFeature(hole);
    bare.left.AddFlippedFeature(hole);
    NDcsPacket unpaired;
    NDcsRecordDRILLE("DRILLE").Parse(&unpaired, static_cast<const NJob::NDrill*>(&bare.right), &bare.left);
    EXPECT_EQ(unpaired.toString(false), "DRILLE=R;C;-20;5;2;-20;5;0;1;F;0;;;;;;0\r\n"
                                        "DRILLE=L;C;20;5;2;20;5;0;1;F;0;;;;;;0\r\n");
}

TEST(NDcsRecordDRILLSTest, SideDrillsBothWays)
{
    NJob::NShape rightEdge("EdgeTrace", nullptr), leftEdge("EdgeTrace", nullptr);
    Outline(rightEdge, 'R');
    Outline(leftEdge, 'L');
    NJob::NSideDrill right("SideDrill", nullptr), left("SideDrill", nullptr);
    right.SetShapePointer(&rightEdge);
    left.SetShapePointer(&leftEdge);
    // The second line has nine values where the first has ten; it lacks the rotational angle and
    // is dropped, so the right eye ends with one feature.
    NDcsPacket packet("DRILLS=B;1;30;2;150;2;1;3;10;5\r\nDRILLS=R;1;30;2;150;2;1;3;10\r\nDRILLS=L;2;0;1;10;1;1;1;0;0\r\n");
    NDcsRecordDRILLS("DRILLS").Parse(&packet, &right, &left);
    ASSERT_EQ(right.GetNumFeatures(), 1);
    ASSERT_EQ(left.GetNumFeatures(), 2);
    EXPECT_NEAR(right[0].StartAngle.GetDegrees(), 30.0, 1e-9);
    EXPECT_NEAR(right[0].RotationalAngle.GetDegrees(), 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(right[0].Depth.GetValue(), 3.0);
    // Angles are mirrored as 180 minus the value: 30 becomes 150 and 150 becomes 30. The
    // rotational angle just changes its sign, from 5 to -5.
    EXPECT_NEAR(left[0].StartAngle.GetDegrees(), 150.0, 1e-9);
    EXPECT_NEAR(left[0].EndAngle.GetDegrees(), 30.0, 1e-9);
    EXPECT_NEAR(left[0].RotationalAngle.GetDegrees(), -5.0, 1e-9);
    EXPECT_EQ(left[1].Type.GetId(), 2);

    NDcsPacket out;
    NDcsRecordDRILLS("DRILLS").Parse(&out, static_cast<const NJob::NSideDrill*>(&right), &left);
    // The mirrored pair goes back into one B line with the right eye's angles. Angles are written
    // without padding, while the other measures have six decimals.
    EXPECT_EQ(out.toString(false), "DRILLS=B;1;30;2.000000;150;2.000000;1.000000;3.000000;10;5\r\n"
                                   "DRILLS=L;2;0;1.000000;10;1.000000;1.000000;1.000000;0;0\r\n");
}
