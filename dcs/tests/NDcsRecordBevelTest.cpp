// Edge-angle, bevel-position, edge-angle segment and shelf-height records
// against the job's edge angles, bevels and step bevels.

#include "dcs/protocol/records/NDcsRecordBevel.h"

#include <gtest/gtest.h>

#include "job/lens/NBevel.h"
#include "job/lens/NEdgeAngle.h"
#include "job/outline/NJobTypes.h"
#include "job/outline/NShape.h"
#include "job/lens/NStepBevel.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/text/NWException.h"

namespace {

// Exercises the bevel-related records in both directions, from DCS text into job objects and back.
// The constness of the first job argument picks the direction: a mutable pointer selects the
// reading Parse and a const one the writing Parse, which is why the calls carry casts. Some forms
// go through an NDcsPacket, which collects lines in the order written, while others work on a
// single record and its own line. The tests cover when one value serves both eyes, what an unknown
// or empty value does, and which incomplete lines are dropped.
std::string PacketText(const NDcsPacket& packet)
{
    return packet.toString(false);
}

// Holds a step bevel and a flag for each eye. The shapes must stay declared before the step
// bevels, because members are initialised in declaration order and each bevel is constructed from
// its two shapes.
struct Shelves {
    NJob::NShape rightShelf{"ShelfShape", nullptr}, rightEdge{"EdgeShape", nullptr};
    NJob::NShape leftShelf{"ShelfShape", nullptr}, leftEdge{"EdgeShape", nullptr};
    NJob::NStepBevel right{rightShelf, rightEdge, "ShelfPosition", nullptr};
    NJob::NStepBevel left{leftShelf, leftEdge, "ShelfPosition", nullptr};
    NUtils::NBoolParam rightFlag{false}, leftFlag{false};
};

} // namespace

TEST(NDcsRecordBEVATest, PacketReadingTakesTheFirstRecordForBothEyes)
{
    struct Case {
        const char* lines;
        int type;
        double modifier;
    };
    // The job's edge angle holds "FIXED" and "DYNAMIC"; a type letter other
    // than F asks for dynamic.
    const Case cases[] = {
        {"_ZRV_GRVA=F;12.5\r\n", NJob::EDGE_ANGLE_FIXED, 12.5},
        {"_ZRV_GRVA=F;12.5;D\r\n", NJob::EDGE_ANGLE_FIXED, 12.5},
        {"_ZRV_GRVA=D\r\n", NJob::EDGE_ANGLE_DYNAMIC, 3.0},
        {"_ZRV_GRVA=;7\r\n", NJob::EDGE_ANGLE_FIXED, 7.0},
        {"_ZRV_GRVA=F;9\r\n_ZRV_GRVA=D;1\r\n", NJob::EDGE_ANGLE_FIXED, 9.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        NDcsPacket packet(c.lines);
        NJob::NEdgeAngle right("GrooveAngle", nullptr), left("GrooveAngle", nullptr);
        // 3.0 marks an angle the record did not touch. The row with D and no number expects to
        // find it again.
        right.Modifier.SetDegrees(3.0);
        left.Modifier.SetDegrees(3.0);
        NDcsRecordBEVA record("_ZRV_GRVA");
        record.Parse(&packet, &right, &left);
        for (const NJob::NEdgeAngle* angle : {&right, &left}) {
            EXPECT_EQ(angle->Type.GetId(), c.type);
            EXPECT_NEAR(angle->Modifier.GetDegrees(), c.modifier, 1e-9);
        }
    }
}

TEST(NDcsRecordBEVATest, WritingGivesOneSettingWhenBothAgree)
{
    NJob::NEdgeAngle right("BevelAngle", nullptr), left("BevelAngle", nullptr);
    right.Modifier.SetDegrees(12.5);
    left.Modifier.SetDegrees(12.5);
    NDcsPacket packet;
    // The const pointer selects the writing form, which appends a line to the packet; a second
    // call adds another line and does not replace the first.
    NDcsRecordBEVA("_ZRV_BEVA").Parse(&packet, static_cast<const NJob::NEdgeAngle*>(&right), &left);
    left.Modifier.SetDegrees(10.0);
    NDcsRecordBEVA("_ZRV_BEVA").Parse(&packet, static_cast<const NJob::NEdgeAngle*>(&right), &left);
    // Equal angles give one setting. Once the left is 10.0, both settings are written, right
    // first, each with two decimals.
    EXPECT_EQ(PacketText(packet), "_ZRV_BEVA=F;12.50\r\n_ZRV_BEVA=F;12.50;F;10.00\r\n");

    // Read back, the first setting serves both eyes.
    NJob::NEdgeAngle r2("a", nullptr), l2("b", nullptr);
    NDcsRecordBEVA("_ZRV_BEVA").Parse(&packet, &r2, &l2);
    // The later line carries 10.00 for the left eye, but reading stops at the first matching
    // record, so the left eye gets 12.5.
    EXPECT_NEAR(l2.Modifier.GetDegrees(), 12.5, 1e-9);
}

TEST(NDcsRecordBEVATest, ParameterWritingFormWritesTheListCharacter)
{
    NJob::NEdgeAngle right("a", nullptr), left("b", nullptr);
    NDcsRecordBEVA record("_ZRV_BEVA");
    // This form takes the two type lists without a packet and fills the record itself. Both lists
    // agree, so one character is enough.
    record.Parse(static_cast<const NUtils::NParam*>(&right.Type), &left.Type);
    EXPECT_EQ(record.ToString(), "_ZRV_BEVA=F");
}

TEST(NDcsRecordBEVPTest, ReadingMapsCodesThroughTheLabelsTable)
{
    struct Case {
        const char* line;
        int right; // -1: emptied
        int left;
    };
    const int a = NJob::BEVEL_AUTOMATIC;
    // A single value serves both eyes, while an empty side or a ? empties that list. Code 9, the
    // letter x and a number too large for an int all end at automatic, which is also the state of
    // a fresh bevel. In BEVP=1;8 code 1 gives fixed on the right and code 8 front on the left.
    const Case bevel[] = {
        {"BEVP=3", NJob::BEVEL_BASE, NJob::BEVEL_BASE},
        {"BEVP=1;8", NJob::BEVEL_FIXED, NJob::BEVEL_FRONT},
        {"BEVP=9", a, a},
        {"BEVP=;5", -1, NJob::BEVEL_BACK},
        {"BEVP=4;?", NJob::BEVEL_CENTER, -1},
        {"BEVP=x;6", a, NJob::BEVEL_BASE_PERCENT},
        {"BEVP=99999999999;7", a, NJob::BEVEL_AUTOMATIC},
        {"BEVP=2;1", NJob::BEVEL_PERCENT, NJob::BEVEL_FIXED},
    };
    for (const auto& c : bevel) {
        SCOPED_TRACE(c.line);
        // Fresh bevels for each row keep one row's result from passing for the next one's.
        NJob::NBevel right("BevelPosition", nullptr), left("BevelPosition", nullptr);
        NDcsRecordBEVP(c.line).Parse(static_cast<NUtils::NParam*>(&right.Type), &left.Type);
        // Pairs each list with its expected id so that both eyes go through the same check; a
        // negative id stands for an emptied list.
        for (const auto& [list, want] : {std::pair{&right.Type, c.right}, std::pair{&left.Type, c.left}}) {
            if (want < 0) {
                EXPECT_TRUE(list->IsEmpty());
            } else {
                EXPECT_EQ(list->GetId(), want);
            }
        }
    }
    // The label chooses the code table: 6 means BEVEL_BEVEL under SHLFP but BEVEL_BASE_PERCENT
    // under BEVP, and 2 means fixed here but percent there. The label with a leading underscore
    // uses the shelf codes too.
    const Case shelf[] = {
        {"SHLFP=6", NJob::BEVEL_BEVEL, NJob::BEVEL_BEVEL},
        {"_SHLFP=3;1", NJob::BEVEL_BASE, NJob::BEVEL_FIXED},
        {"SHLFP=2", NJob::BEVEL_FIXED, NJob::BEVEL_FIXED},
    };
    for (const auto& c : shelf) {
        SCOPED_TRACE(c.line);
        Shelves s;
        s.right.Type.GoToID(NJob::BEVEL_BASE);
        // The right list stands on fixed before the read, so the first two rows show that it was
        // moved.
        s.right.Type.GoToID(NJob::BEVEL_FIXED);
        NDcsRecordBEVP(c.line).Parse(static_cast<NUtils::NParam*>(&s.right.Type), &s.left.Type);
        EXPECT_EQ(s.right.Type.GetId(), c.right);
        EXPECT_EQ(s.left.Type.GetId(), c.left);
    }
}

TEST(NDcsRecordBEVPTest, WritingAndReadingBackEveryRow)
{
    struct Case {
        int right;
        int left;
        const char* line;
    };
    // Writing applies the same codes in reverse. Equal sides shrink to one value, as in BEVP=7,
    // and a side at BEVEL_NONE becomes a ?.
    const Case cases[] = {
        {NJob::BEVEL_BASE_PERCENT, NJob::BEVEL_FRONT, "BEVP=6;8"},
        {NJob::BEVEL_AUTOMATIC, NJob::BEVEL_AUTOMATIC, "BEVP=7"},
        {NJob::BEVEL_NONE, NJob::BEVEL_FIXED, "BEVP=?;1"},
        {NJob::BEVEL_PERCENT, NJob::BEVEL_BASE, "BEVP=2;3"},
        {NJob::BEVEL_CENTER, NJob::BEVEL_BACK, "BEVP=4;5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        NJob::NBevel right("BevelPosition", nullptr), left("BevelPosition", nullptr);
        right.Type.GoToID(c.right);
        left.Type.GoToID(c.left);
        NDcsRecordBEVP record("BEVP");
        record.Parse(static_cast<const NUtils::NParam*>(&right.Type), &left.Type);
        EXPECT_EQ(record.ToString(), c.line);

        NJob::NBevel r2("BevelPosition", nullptr), l2("BevelPosition", nullptr);
        // Starts the right list away from the value it should receive, so a read that changes
        // nothing is noticed.
        r2.Type.GoToID(NJob::BEVEL_FRONT);
        // Reads from mLine, not from ToString, which shows that the writing form also refreshes
        // the stored line.
        NDcsRecordBEVP(record.mLine).Parse(static_cast<NUtils::NParam*>(&r2.Type), &l2.Type);
        // BEVEL_NONE went out as ?, and reading a ? empties the list, so there is no id to compare
        // on that side.
        if (c.right != NJob::BEVEL_NONE) {
            EXPECT_EQ(r2.Type.GetId(), c.right);
        }
        EXPECT_EQ(l2.Type.GetId(), c.left);
    }

    Shelves s;
    s.right.Type.GoToID(NJob::BEVEL_BEVEL);
    s.left.Type.GoToID(NJob::BEVEL_BASE);
    NDcsRecordBEVP shelf("SHLFP");
    shelf.Parse(static_cast<const NUtils::NParam*>(&s.right.Type), &s.left.Type);
    // Bevel becomes 6 and base 3, matching the shelf codes used for reading.
    EXPECT_EQ(shelf.ToString(), "SHLFP=6;3");
    NDcsRecordBEVP rightOnly("BEVP");
    NJob::NBevel bevel("BevelPosition", nullptr);
    rightOnly.Parse(static_cast<const NUtils::NParam*>(&bevel.Type), nullptr);
    // A null left side keeps its separator. Without the trailing semicolon the line would read
    // back as one value for both eyes.
    EXPECT_EQ(rightOnly.ToString(), "BEVP=7;");
}

TEST(NDcsRecordLBEVELTest, SegmentsRoundTripRightThenLeft)
{
    NJob::NEdgeAngle right("a", nullptr), left("b", nullptr);
    // One segment object is changed and added twice. This relies on AddSegment taking a copy: the
    // left eye must still hold dynamic 30 after the object has become fixed 20.
    NJob::NEdgeAngleSegment segment("", nullptr);
    segment.Type.GoToID(NJob::EDGE_ANGLE_DYNAMIC);
    segment.Modifier.SetDegrees(30.0);
    segment.StartAngleMin.SetDegrees(0.0);
    segment.StartAngleMax.SetDegrees(10.0);
    // The record lists the end limits as maximum, then minimum, the reverse of the start limits,
    // so 170 comes before 180 in the line.
    segment.EndAngleMax.SetDegrees(170.0);
    segment.EndAngleMin.SetDegrees(180.0);
    left.AddSegment(segment);
    segment.Type.GoToID(NJob::EDGE_ANGLE_FIXED);
    segment.Modifier.SetDegrees(20.0);
    right.AddSegment(segment);

    NDcsPacket packet;
    NDcsRecordLBEVEL("_LBEVEL").Parse(&packet, static_cast<const NJob::NEdgeAngle*>(&right), &left);
    // The left segment was added first, yet the right eye is written first. Each segment gets its
    // own line, and whole degrees carry no decimals.
    EXPECT_EQ(PacketText(packet), "_LBEVEL=R;0;10;170;180;F;20\r\n_LBEVEL=L;0;10;170;180;D;30\r\n");

    NJob::NEdgeAngle r2("a", nullptr), l2("b", nullptr);
    NDcsPacket received(packet.toString(false));
    NDcsRecordLBEVEL("_LBEVEL").Parse(&received, &r2, &l2);
    // The count has to stop the test here, since the checks below index the first segment of each
    // eye.
    ASSERT_EQ(r2.GetNumSegments(), 1);
    ASSERT_EQ(l2.GetNumSegments(), 1);
    EXPECT_EQ(l2[0].Type.GetId(), NJob::EDGE_ANGLE_DYNAMIC);
    EXPECT_NEAR(l2[0].Modifier.GetDegrees(), 30.0, 1e-9);
    EXPECT_NEAR(r2[0].EndAngleMax.GetDegrees(), 170.0, 1e-9);
    EXPECT_NEAR(r2[0].EndAngleMin.GetDegrees(), 180.0, 1e-9);
}

TEST(NDcsRecordLBEVELTest, EyeAndCompletenessRules)
{
    struct Case {
        const char* lines;
        int right;
        int left;
    };
    // Q lands on the left eye, while the word Right counts as right. A line without the angle at
    // the end, or with ? in its place, adds no segment to either eye.
    const Case cases[] = {
        {"_LBEVEL=Q;0;10;170;180;F;20\r\n", 0, 1},
        {"_LBEVEL=R;0;10;170;180;F\r\n", 0, 0},
        {"_LBEVEL=Right;0;10;170;180;F;5\r\n_LBEVEL=L;0;10;170;180;F;?\r\n", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        NDcsPacket packet(c.lines);
        NJob::NEdgeAngle right("a", nullptr), left("b", nullptr);
        NDcsRecordLBEVEL("_LBEVEL").Parse(&packet, &right, &left);
        EXPECT_EQ(right.GetNumSegments(), c.right);
        EXPECT_EQ(left.GetNumSegments(), c.left);
    }

    // A segment overlapping one already read stops the reading with the job's error.
    NDcsPacket overlap("_LBEVEL=R;0;10;170;180;F;5\r\n_LBEVEL=R;20;30;40;50;F;5\r\n");
    NJob::NEdgeAngle right("a", nullptr), left("b", nullptr);
    EXPECT_THROW(NDcsRecordLBEVEL("_LBEVEL").Parse(&overlap, &right, &left), NUtils::NWException);
    // Segments read before the error stay in place, so a caller that catches it holds a partly
    // filled edge angle.
    EXPECT_EQ(right.GetNumSegments(), 1);
}

TEST(NDcsRecordSHLFHTest, ReadingSetsHeightsAndFlags)
{
    struct Case {
        const char* lines;
        double right; // < 0: emptied, flag false
        double left;
    };
    // The left eye falls back on the right one when its value is missing or ?, so 2;? gives 2.0
    // twice and a lone ? empties both. The right eye has no such fallback: in ;1.5 it is emptied
    // while the left gets 1.5.
    const Case cases[] = {
        {"_SHLFH=1.5\r\n", 1.5, 1.5},
        {"_SHLFH=;1.5\r\n", -1, 1.5},
        {"_SHLFH=0.8;1.2\r\n", 0.8, 1.2},
        {"_SHLFH=?\r\n", -1, -1},
        {"_SHLFH=2;?\r\n", 2.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Shelves s;
        s.rightFlag.SetValue(!(c.right < 0));
        s.leftFlag.SetValue(!(c.left < 0));
        // 9.0 occurs in no row, so a height that the read left alone cannot pass for a result.
        s.right.HeightAll.SetValue(9.0);
        s.left.HeightAll.SetValue(9.0);
        NDcsPacket packet(c.lines);
        NDcsRecordSHLFH record("_SHLFH");
        record.Parse(&packet, &s.right, &s.left, &s.rightFlag, &s.leftFlag);
        // A line whose value is ? still counts as found, although it empties both heights.
        ASSERT_NE(record.GetFoundRecord(), nullptr);
        for (const auto& [shelf, flag, want] :
             {std::tuple{&s.right, &s.rightFlag, c.right}, std::tuple{&s.left, &s.leftFlag, c.left}}) {
            // The flag tells whether the eye ended up with a height, and it must agree with the
            // emptiness check below.
            EXPECT_EQ(flag->GetValue(), want >= 0);
            if (want >= 0) {
                EXPECT_DOUBLE_EQ(shelf->HeightAll.GetValue(), want);
            } else {
                EXPECT_TRUE(shelf->HeightAll.IsEmpty());
            }
        }
    }
}

TEST(NDcsRecordSHLFHTest, WritingGivesOneHeightWhenBothAgree)
{
    Shelves s;
    s.right.HeightAll.SetValue(1.5);
    s.left.HeightAll.SetValue(1.5);
    NDcsPacket packet;
    NDcsRecordSHLFH("_SHLFH").Parse(&packet, static_cast<const NJob::NStepBevel*>(&s.right), &s.left);
    s.left.HeightAll.SetValue(0.75);
    NDcsRecordSHLFH("_SHLFH").Parse(&packet, static_cast<const NJob::NStepBevel*>(&s.right), &s.left);
    // Equal heights give one value and different ones give two, with two decimals in both cases.
    EXPECT_EQ(PacketText(packet), "_SHLFH=1.50\r\n_SHLFH=1.50;0.75\r\n");
}
