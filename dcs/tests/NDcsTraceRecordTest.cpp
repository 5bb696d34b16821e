/*
 * Checks how outlines of the right and left eye are written into trace packets and read back from
 * them. One Parse of NDcsRecordTRCFMT turns outlines into a format record followed by data
 * records, the other fills two outlines and their side flags from a packet. Fill, Radii and Angles
 * translate between outlines and whole hundredths, so tests compare integers, and Read holds the
 * targets of a reading. Packets come from literal text, from the writer or through the link
 * framing. Many tests pin down one rule: a reading that fails on a block leaves outlines and flags
 * as they were.
 */
#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"
#include "dcs/tests/DcsTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "job/outline/NShape.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/text/NWException.h"

using dcstest::KeyOf;

namespace {

// Points in hundredths of a millimetre and of a degree.
void Fill(NJob::NShape& shape, const std::vector<int>& radii, const std::vector<int>& angles)
{
    // Clearing first lets a test refill an outline that already has points.
    shape.Clear();
    for (std::size_t i = 0; i < radii.size(); ++i) {
        // The loop runs over the radii, so there must be at least as many angles. A radius of 2510
        // becomes 25.10 mm and an angle of 9000 becomes 90 degrees.
        shape.AddPoint(radii[i] / 100.0, NAngle(angles[i] / 100.0, NAngle::DEGREES), 0.0);
    }
}

// Undoes Fill with the record's own conversion: 25.10 becomes 2510 again. Comparing these integers
// keeps rounding noise of the doubles out of the tests.
std::vector<int> Radii(const NJob::NShape& shape)
{
    std::vector<int> out;
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        out.push_back(NDcsRecordRA::ToHundredths(shape[i].R.GetValue()));
    }
    return out;
}

std::vector<int> Angles(const NJob::NShape& shape)
{
    std::vector<int> out;
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        out.push_back(NDcsRecordRA::ToHundredths(shape[i].A.GetDegrees()));
    }
    return out;
}

// Label and number of values of every record, as one line per record.
std::string Layout(const NDcsPacket& packet)
{
    std::string out;
    for (const auto& record : packet.GetRecords()) {
        // Needs a label on each record. The blank after each entry also ends the text, which is
        // why the expected layouts close with one.
        out += record->GetLabel()->Get() + ":" + std::to_string(record->GetNumberOfValue()) + " ";
    }
    return out;
}

// What one reading needs: two outlines without points, two flags and the record that does the
// parsing. A test that wants to see what happens to existing points fills the outlines before
// calling From.
struct Read {
    NJob::NShape right{"", nullptr};
    NJob::NShape left{"", nullptr};
    NUtils::NBoolParam rightFlag;
    NUtils::NBoolParam leftFlag;
    NDcsRecordTRCFMT record;

    explicit Read(const std::string& label = "TRCFMT") : record(label)
    {
        // Both flags start as false, so one found true afterwards was set by the reading.
        rightFlag.Init(false, "R");
        leftFlag.Init(false, "L");
    }
    void From(NDcsPacket& packet) { record.Parse(&packet, &right, &left, &rightFlag, &leftFlag); }
};

} // namespace

TEST(NDcsTraceRecordTest, TextBlockFillsTheRightOutlineAndMirrorsItToTheLeft)
{
    // Both letters name the right eye and have to give the same result.
    for (const char* side : {"R", "B"}) {
        SCOPED_TRACE(side);
        NDcsPacket packet(std::string("TRCFMT=1;4;E;") + side + ";F\r\nR=2500;2510;2520;2530\r\n");
        Read read;
        read.From(packet);
        EXPECT_EQ(Radii(read.right), (std::vector<int>{2500, 2510, 2520, 2530}));
        // The block has no angle record, so its four points are spread over the circle in steps of
        // 36000 / 4 = 9000.
        EXPECT_EQ(Angles(read.right), (std::vector<int>{0, 9000, 18000, 27000}));
        EXPECT_TRUE(read.rightFlag.GetValue());
        // The left outline gets points, but by mirroring; the flag tells that the host sent no
        // left trace.
        EXPECT_FALSE(read.leftFlag.GetValue());
        ASSERT_EQ(read.left.GetNumPoints(), 4);
        NJob::NShape expected("", nullptr);
        expected = read.right;
        // Flipping about the axis at 90 degrees takes an angle a to 180 - a: 0 goes to 180, 90
        // stays, and 270 stays as well.
        expected.FlipPoints(NAngle(90.0, NAngle::DEGREES));
        EXPECT_EQ(Radii(read.left), Radii(expected));
        EXPECT_EQ(Angles(read.left), Angles(expected));
        // Mirrored about the vertical axis: the point at 0 degrees goes to 180.
        EXPECT_NEAR(read.left.GetPointAtAngle(NAngle(180.0, NAngle::DEGREES)).R.GetValue(), 25.00, 1e-9);
    }
}

TEST(NDcsTraceRecordTest, LeftBlockMirrorsIntoAnEmptyRightOutline)
{
    NDcsPacket packet("TRCFMT=1;4;E;L;F\r\nR=2500;2510;2520;2530\r\n");
    Read read;
    read.From(packet);
    // Mirroring works in the other direction too, and again just the side that was sent gets its
    // flag.
    EXPECT_FALSE(read.rightFlag.GetValue());
    EXPECT_TRUE(read.leftFlag.GetValue());
    EXPECT_EQ(read.right.GetNumPoints(), 4);
    EXPECT_NEAR(read.right.GetPointAtAngle(NAngle(180.0, NAngle::DEGREES)).R.GetValue(), 25.00, 1e-9);
}

TEST(NDcsTraceRecordTest, WrittenBlockLayoutFollowsFormatAndSpacing)
{
    NJob::NShape uneven("", nullptr);
    std::vector<int> radii;
    std::vector<int> angles;
    for (int i = 0; i < 25; ++i) {
        radii.push_back(2500 + i);
        // The small addition makes the steps 1410, 1410 and 1380 in turn, uneven enough for mode U
        // and an angle record of its own.
        angles.push_back(i * 1400 + (i % 3) * 10);
    }
    Fill(uneven, radii, angles);
    NJob::NShape even("", nullptr);
    Fill(even, {2500, 2600, 2700, 2800}, {0, 9000, 18000, 27000});
    NJob::NShape backwards("", nullptr);
    // The third angle falls back from 9000 to 8000, so the steps are not ascending and the mode
    // becomes C.
    Fill(backwards, {2500, 2600, 2700, 2800}, {0, 9000, 8000, 27000});

    struct Case {
        const NJob::NShape* right;
        const NJob::NShape* left;
        NDcsRecordTRCFMT::NTraceFormat format;
        std::string layout;
        std::string firstLine;
    };
    // Text data is cut into records of ten values, so 25 points give 10, 10 and 5, while a binary
    // format puts them into one record with a single value. Angle records are written for modes U
    // and C; the even outline goes without them.
    const std::vector<Case> cases = {
        {&uneven, nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_TEXT, "TRCFMT:5 R:10 R:10 R:5 A:10 A:10 A:5 ",
         "TRCFMT=1;25;U;R;F"},
        {&even, nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_TEXT, "TRCFMT:5 R:4 ", "TRCFMT=1;4;E;R;F"},
        {&even, nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_PACKED, "TRCFMT:5 R:1 ", "TRCFMT=4;4;E;R;F"},
        {&backwards, nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_DIFFERENTIAL, "TRCFMT:5 R:1 A:1 ",
         "TRCFMT=3;4;C;R;F"},
        {&even, &even, NDcsRecordTRCFMT::TRACE_FORMAT_TEXT, "TRCFMT:5 R:4 ", "TRCFMT=1;4;E;R;F"},
        {nullptr, &even, NDcsRecordTRCFMT::TRACE_FORMAT_ABSOLUTE, "TRCFMT:5 R:1 ", "TRCFMT=2;4;E;L;F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine + " " + c.layout);
        // A fresh packet per case, because the writer adds its records to the packet it is given.
        NDcsPacket packet;
        NDcsRecordTRCFMT writer("TRCFMT");
        writer.Parse(&packet, c.right, c.left, c.format);
        EXPECT_EQ(Layout(packet), c.layout);
        EXPECT_EQ(packet.GetRecords().front()->ToString(), c.firstLine);
    }
    NDcsPacket packet;
    NDcsRecordTRCFMT writer("TRCFMT");
    writer.Parse(&packet, &even, nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_TEXT);
    // The format record comes first and the radii follow; the reader takes the data records after
    // a format record as belonging to it.
    EXPECT_EQ(packet.toString(false), "TRCFMT=1;4;E;R;F\r\nR=2500;2600;2700;2800\r\n");

    // An unknown format: the format record says 1, the data cannot be encoded.
    NDcsPacket bad;
    EXPECT_THROW(writer.Parse(&bad, &even, nullptr, static_cast<NDcsRecordTRCFMT::NTraceFormat>(7)),
                 NUtils::NWException);
    // Writing does not roll back: the format record went into the packet before the data failed to
    // encode. A caller that catches this error holds a packet without radii.
    EXPECT_EQ(Layout(bad), "TRCFMT:5 ");
    EXPECT_EQ(bad.GetRecords().front()->ToString(), "TRCFMT=1;4;E;R;F");
}

TEST(NDcsTraceRecordTest, RandomOutlinesRoundTripThroughEveryFormatAndLabel)
{
    // A fixed seed repeats the same outlines on each run, so a failure can be reproduced from the
    // format, label and run in the trace message.
    std::mt19937 random(109);
    std::uniform_int_distribution<int> count(3, 300);
    std::uniform_int_distribution<int> wobble(-300, 300);
    std::uniform_int_distribution<int> jump(0, 9);
    for (int run = 0; run < 12; ++run) {
        for (const char* label : {"TRCFMT", "SHLFFMT", "_SHLFFMT"}) {
            for (unsigned format = 1; format <= 4; ++format) {
                SCOPED_TRACE(::testing::Message() << label << " format " << format << " run " << run);
                // Drawn once for both eyes, so the two outlines have the same number of points but
                // different values.
                const int n = count(random);
                std::vector<int> radii[2];
                std::vector<int> angles[2];
                for (int eye = 0; eye < 2; ++eye) {
                    int r = 2500;
                    for (int i = 0; i < n; ++i) {
                        // About one step in ten jumps by up to 3000 hundredths, the others move by
                        // at most 10. Small and large differences between neighbours therefore
                        // both occur, which matters for formats that store differences.
                        r += jump(random) == 0 ? 10 * wobble(random) : wobble(random) / 30;
                        // The upper limit keeps the radii below 4600, which the reader marks as
                        // invalid in a frame trace.
                        r = std::clamp(r, 100, 4400);
                        radii[eye].push_back(r);
                        // Uneven: steps of the even spacing plus or minus up to 0.3 degree.
                        angles[eye].push_back(std::clamp(i * 36000 / n + (i ? wobble(random) / 10 : 0), 0, 35999));
                    }
                    std::sort(angles[eye].begin(), angles[eye].end());
                }
                NJob::NShape right("", nullptr);
                NJob::NShape left("", nullptr);
                Fill(right, radii[0], angles[0]);
                Fill(left, radii[1], angles[1]);

                NDcsPacket written;
                NDcsRecordTRCFMT writer(label);
                writer.Parse(&written, &right, &left, static_cast<NDcsRecordTRCFMT::NTraceFormat>(format));
                // Through the link framing and back.
                auto stream = std::make_shared<NUtils::NInputStream>();
                // The bytes take the way of a real transfer, so escaping or framing that damages
                // binary trace data would show up here and not just in the record code.
                stream->Write(written.toBinary(true));
                NDcsPacket received;
                received.RecvPacket(stream);
                // Stops here on a damaged packet, as comparing its outlines would just add
                // misleading failures.
                ASSERT_TRUE(received.IsValid());

                Read read(label);
                read.From(received);
                // Compared for exact equality: none of the four formats may lose a hundredth.
                EXPECT_EQ(Radii(read.right), radii[0]);
                EXPECT_EQ(Angles(read.right), angles[0]);
                // With a block for each eye nothing is mirrored, so the left outline has to match
                // its own data.
                EXPECT_EQ(Radii(read.left), radii[1]);
                EXPECT_EQ(Angles(read.left), angles[1]);
                EXPECT_TRUE(read.rightFlag.GetValue());
                EXPECT_TRUE(read.leftFlag.GetValue());
            }
        }
    }
}

TEST(NDcsTraceRecordTest, BinaryDataWithBlanksAndSeparatorsStaysWhole)
{
    // Format 2 radii 20 09 | 3B 0C | 20 09 start with a blank and hold ';';
    // angles 00 00 | 2C 0C | 20 20 hold ',' and end with blanks.
    NJob::NShape shape("", nullptr);
    // The numbers are chosen by their bytes, low byte first: 0x0920 is 2336, a radius of 23.36 mm,
    // stored as 20 09. The uneven angles 0, 3116 and 8224 make sure that an angle record is
    // written.
    Fill(shape, {0x0920, 0x0C3B, 0x0920}, {0, 0x0C2C, 0x2020});
    NDcsPacket written;
    NDcsRecordTRCFMT writer("TRCFMT");
    writer.Parse(&written, &shape, nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_ABSOLUTE);
    EXPECT_EQ(written.GetRecords()[1]->ToString(), std::string("R=\x20\x09\x3B\x0C\x20\x09"));
    // The angle bytes begin with NULs, so the length is given: two characters for "A=" and six
    // data bytes. Without it the string would end after the '='.
    EXPECT_EQ(written.GetRecords()[2]->ToString(), std::string("A=\x00\x00\x2C\x0C\x20\x20", 8));

    NDcsPacket received(written.toBinary(true));
    Read read;
    // Handling this data like ordinary values, with trimming and splitting, would drop the blank
    // bytes and break the radii apart at 3B.
    read.From(received);
    EXPECT_EQ(Radii(read.right), (std::vector<int>{0x0920, 0x0C3B, 0x0920}));
    EXPECT_EQ(Angles(read.right), (std::vector<int>{0, 0x0C2C, 0x2020}));
}

TEST(NDcsTraceRecordTest, ReadingErrorsAndPassedOverBlocks)
{
    struct Case {
        const char* what;
        std::string text;
        const char* key; // expected NWException key, "" for none
        int rightPoints;
    };
    // A block at the cap: 10,000 radii in records of ten.
    std::string atCap = "TRCFMT=1;10000;E;R;F\r\n";
    // 1000 records of ten radii give exactly the 10,000 points that are still accepted; one more
    // is refused.
    for (int r = 0; r < 1000; ++r) {
        atCap += "R=2500;2510;2520;2530;2540;2550;2560;2570;2580;2590\r\n";
    }
    // A failed block leaves the outline as it was (here: without points).
    const std::vector<Case> cases = {
        {"more values than points", "TRCFMT=1;3;E;R;F\r\nR=2500;2510;2520;2530\r\n", "ERR_TRACE_DATA_TOO_LONG", 0},
        {"count above the cap", "TRCFMT=1;10001;E;R;F\r\nR=2500\r\n", "ERR_TRACE_POINT_COUNT", 0},
        {"negative count", "TRCFMT=1;-5;E;R;F\r\nR=2500\r\n", "ERR_TRACE_POINT_COUNT", 0},
        {"binary data too short", "TRCFMT=2;3;E;R;F\r\nR=\xC4\x09\xCE\r\n", "ERR_TRACE_DATA_TOO_SHORT", 0},
        {"format 0 passed over", "TRCFMT=0;4;E;R;F\r\nR=2500;2510;2520;2530\r\n", "", 0},
        {"format not a number", "TRCFMT=X;4;E;R;F\r\nR=2500;2510;2520;2530\r\n", "", 0},
        {"side other than R, B, L", "TRCFMT=1;4;E;Q;F\r\nR=2500;2510;2520;2530\r\n", "", 0},
        {"count at the cap", atCap, "", 10000},
        {"count at the cap, one radius", "TRCFMT=1;10000;E;R;F\r\nR=2500\r\n", "ERR_TRACE_DATA_TOO_SHORT", 0},
        {"count beyond the radii", "TRCFMT=1;5;E;R;F\r\nR=2500;2510;2520;2530\r\n", "ERR_TRACE_DATA_TOO_SHORT", 0},
        {"no radius record", "TRCFMT=1;4;E;R;F\r\n", "ERR_TRACE_DATA_TOO_SHORT", 0},
        {"no binary radius record", "TRCFMT=3;4;E;R;F\r\n", "ERR_TRACE_DATA_TOO_SHORT", 0},
    };
    // The cases fall into two groups. A format of 0, one that is not a number, or an unknown side
    // makes the reader pass over the block without an error. A bad point count or data that does
    // not match the count raises one: three points in format 2 need six bytes, and three bytes are
    // too short.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NDcsPacket packet(c.text);
        Read read;
        try {
            read.From(packet);
            // Reached when nothing was raised, so a case that expects an error fails here; the
            // catch below fails a case that expects none.
            EXPECT_STREQ(c.key, "");
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), c.key);
            EXPECT_FALSE(read.rightFlag.GetValue());
            // Checked after an error alone, since a block that is read properly also mirrors into
            // the left outline.
            EXPECT_EQ(read.left.GetNumPoints(), 0);
        }
        EXPECT_EQ(read.right.GetNumPoints(), c.rightPoints);
    }

    // A format this machine has no reader for is named, with what to send
    // instead; the outline stays as it was.
    for (const char* text : {"TRCFMT=7;2;E;R;F\r\nR=2500;2510\r\n", "TRCFMT=6;4;E;R;F\r\nR=ab cd ef\r\n",
                             "TRCFMT=6;4;E;R;F\r\n"}) {
        SCOPED_TRACE(text);
        NDcsPacket unknown(text);
        Read read;
        try {
            // The format is judged before the data: the last text has no radius record at all and
            // still gets the format error, while format 3 without radii is reported as too short.
            read.From(unknown);
            ADD_FAILURE() << "read";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), "ERR_TRACE_FORMAT_NOT_READ");
            // "TRCFMT=" takes up seven characters, so the digit at index 7 is the format.
            const std::string format = std::string(text).substr(7, 1);
            EXPECT_EQ(e.GetStringTranslatedForUI(false),
                      "The host sent the trace in format " + format +
                          ", which this machine does not read: send it in format 1, 2, 3 or 4.");
        }
        EXPECT_EQ(read.right.GetNumPoints(), 0);
        EXPECT_FALSE(read.rightFlag.GetValue());
    }
}

// A text trace holding more radii or angles than the points it announces is
// refused with a message that names both counts (not as a point index out of
// range), however the values are spread over records; the outline stays as
// it was. Without an announced count, values beyond the outline's points are
// still the outline's error.
TEST(NDcsTraceRecordTest, ATraceLongerThanItsPointCountNamesBothCounts)
{
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // The count in the message is the total over the block's records: 10 + 10 + 3 = 23 radii
    // against 12 announced. Radii and angles are counted separately, so five angles to two radii
    // are an error as well.
    const std::vector<Case> cases = {
        {"one radius too many", "TRCFMT=1;3;E;R;F\r\nR=2500;2510;2520;2530\r\n",
         "The host's trace holds more points (4) than it announces (3)."},
        {"radii over several records",
         "TRCFMT=1;12;E;R;F\r\nR=2500;2510;2520;2530;2540;2550;2560;2570;2580;2590\r\n"
         "R=2500;2510;2520;2530;2540;2550;2560;2570;2580;2590\r\nR=2500;2510;2520\r\n",
         "The host's trace holds more points (23) than it announces (12)."},
        {"angles too many", "TRCFMT=1;2;U;L;F\r\nR=2500;2510\r\nA=0;100;200;300;400\r\n",
         "The host's trace holds more points (5) than it announces (2)."},
        {"none announced", "TRCFMT=1;0;E;R;F\r\nR=2500\r\n",
         "The host's trace holds more points (1) than it announces (0)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NDcsPacket packet(c.text);
        Read read;
        // Three points of their own on both sides show that a refused trace neither resizes nor
        // mirrors anything.
        Fill(read.right, {3000, 3100, 3200}, {0, 12000, 24000});
        Fill(read.left, {3000, 3100, 3200}, {0, 12000, 24000});
        try {
            read.From(packet);
            ADD_FAILURE() << "no error";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), "ERR_TRACE_DATA_TOO_LONG");
            EXPECT_STREQ(e.GetText().GetUTF8(), c.message);
        }
        EXPECT_EQ(Radii(read.right), (std::vector<int>{3000, 3100, 3200}));
        EXPECT_EQ(Radii(read.left), (std::vector<int>{3000, 3100, 3200}));
    }

    // Four fields: no count announced; the values fill the outline's points.
    NDcsPacket four("TRCFMT=1;2;E;R\r\nR=2500;2600;2700;2800\r\n");
    Read partial;
    Fill(partial.right, {1000, 1000, 1000}, {0, 12000, 24000});
    try {
        partial.From(four);
        ADD_FAILURE() << "no error";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(KeyOf(e), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    }
}

TEST(NDcsTraceRecordTest, EvenSpacingDefaultsAndFourFieldRecords)
{
    // A binary angle record stays as read; only a block without angles is spread evenly.
    NJob::NShape shape("", nullptr);
    // Steps of 100 degrees are equal but do not close the circle. Spreading three points evenly
    // would give 0, 12000 and 24000, so the original angles come back just when they were sent and
    // kept.
    Fill(shape, {2500, 2600, 2700}, {0, 10000, 20000});
    NDcsPacket written;
    NDcsRecordTRCFMT writer("TRCFMT");
    writer.Parse(&written, &shape, nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_PACKED);
    NDcsPacket binary(written.toString(false));
    Read binaryRead;
    binaryRead.From(binary);
    EXPECT_EQ(Angles(binaryRead.right), (std::vector<int>{0, 10000, 20000}));

    // Mode U promises angles, but none follow; the reader falls back to even spacing, 36000 / 3 =
    // 12000.
    NDcsPacket noAngles("TRCFMT=1;3;U;R;F\r\nR=2500;2600;2700\r\n");
    Read even;
    even.From(noAngles);
    EXPECT_EQ(Angles(even.right), (std::vector<int>{0, 12000, 24000}));

    // Four fields: no point count; the values fill the points the outline has.
    NDcsPacket four("TRCFMT=1;2;E;R\r\nR=2500;2600\r\n");
    Read partial;
    Fill(partial.right, {1000, 1000, 1000}, {0, 12000, 24000});
    partial.From(four);
    // Two values for three points: the last keeps the radius it had.
    EXPECT_EQ(Radii(partial.right), (std::vector<int>{2500, 2600, 1000}));
}

TEST(NDcsTraceRecordTest, OnlyFrameRadiiAreCheckedForInvalidValues)
{
    for (const char* label : {"TRCFMT", "SHLFFMT"}) {
        SCOPED_TRACE(label);
        const bool frame = std::string(label) == "TRCFMT";
        // A shelf trace carries its radii under S, a frame trace under R.
        NDcsPacket packet(std::string(label) + "=1;3;E;R;F\r\n" + (frame ? "R" : "S") + "=0;4600;2500\r\n");
        Read read(label);
        read.From(packet);
        ASSERT_EQ(read.right.GetNumPoints(), 3);
        // A radius of 0 or 46.00 mm still makes a point, but in a frame trace that radius is
        // marked invalid. Whoever uses the outline has to ask IsValid, as the number of points
        // does not tell.
        EXPECT_EQ(read.right[0].R.IsValid(), !frame);
        EXPECT_EQ(read.right[1].R.IsValid(), !frame);
        EXPECT_TRUE(read.right[2].R.IsValid());
    }
}

TEST(NDcsTraceRecordTest, AngleModeAndIntegerTraces)
{
    struct Case {
        std::vector<int> angles;
        const char* mode;
    };
    // Steps may differ by one hundredth and still count as even, so 0, 100, 201 is E. A step of
    // 150 after one of 100 makes U, and a falling angle makes C. A single angle is E. The last
    // case takes the difference of the extreme ints, which overflows unless it is calculated in a
    // wider type.
    const std::vector<Case> cases = {
        {{0, 100, 200, 300}, "E"}, {{0, 100, 250}, "U"}, {{0, 100, 50}, "C"},
        {{0, 100, 201}, "E"},      {{5}, "E"},          {{0, INT32_MAX, INT32_MIN}, "C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NDcsPacket::GetAngleMode(static_cast<unsigned>(c.angles.size()), c.angles.data()), c.mode);
    }
    EXPECT_EQ(NDcsPacket::GetAngleMode(4, nullptr), "E");

    std::vector<int> radii(25);
    std::vector<int> angles(25);
    for (int i = 0; i < 25; ++i) {
        radii[static_cast<std::size_t>(i)] = 2500 + i;
        // 25 steps of 1440 make exactly 36000, a full even circle.
        angles[static_cast<std::size_t>(i)] = i * 1440;
    }
    NDcsPacket shape;
    // Without angles the helper writes mode E and no angle records.
    shape.addShape("R", 25, radii.data(), nullptr);
    EXPECT_EQ(Layout(shape), "TRCFMT:5 R:10 R:10 R:5 ");
    EXPECT_EQ(shape.GetRecords().front()->ToString(), "TRCFMT=1;25;E;R;F");

    NDcsPacket shelf;
    // Angles that are handed in get written, even though their steps are equal.
    shelf.addShelf("L", 25, radii.data(), angles.data());
    EXPECT_EQ(Layout(shelf), "SHLFFMT:5 S:10 S:10 S:5 SA:10 SA:10 SA:5 ");
    // Index 0 is the format record and 1 to 3 are the S records, so this one holds the last five
    // radii, from 2520 on.
    EXPECT_EQ(shelf.GetRecords()[3]->ToString(), "S=2520;2521;2522;2523;2524");

    // What the helpers write reads back into an outline.
    Read read("SHLFFMT");
    NDcsPacket again(shelf.toString(false));
    read.From(again);
    EXPECT_EQ(Radii(read.left), radii);
    EXPECT_EQ(Angles(read.left), angles);
}

// A block that fails is found before either outline changes: the right
// block may be fine and the left one broken, or the other way round, and
// both outlines stay as they were (no half-filled outline of the announced
// size, no mirror).
TEST(NDcsTraceRecordTest, AFailingBlockLeavesBothOutlinesAsTheyWere)
{
    // A sound right block that most cases put in front of a broken left one. If blocks were
    // applied as they are read, its four points would already be in the outline when the second
    // block fails.
    const std::string good = "TRCFMT=1;4;U;R;F\r\nR=2500;2510;2520;2530\r\nA=0;9000;18000;27000\r\n";
    struct Case {
        const char* what;
        std::string text;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"left: more values than points", good + "TRCFMT=1;2;E;L;F\r\nR=2500;2510;2520\r\n",
         "ERR_TRACE_DATA_TOO_LONG"},
        {"left: more angles than points", good + "TRCFMT=1;2;U;L;F\r\nR=2500;2510\r\nA=0;100;200\r\n",
         "ERR_TRACE_DATA_TOO_LONG"},
        {"left: count above the cap", good + "TRCFMT=1;20000;E;L;F\r\nR=2500\r\n", "ERR_TRACE_POINT_COUNT"},
        {"left: count beyond the radii", good + "TRCFMT=1;400;E;L;F\r\nR=2500;2510\r\n",
         "ERR_TRACE_DATA_TOO_SHORT"},
        {"left: binary data too short", good + "TRCFMT=2;400;E;L;F\r\nR=\xC4\x09\xCE\r\n", "ERR_TRACE_DATA_TOO_SHORT"},
        {"right fails after a good left", "TRCFMT=1;3;E;L;F\r\nR=2500;2510;2520\r\nTRCFMT=3;300;E;R;F\r\nR=ab\r\n",
         "ERR_TRACE_DATA_TOO_SHORT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NDcsPacket packet(c.text);
        Read read;
        // The two outlines differ in size from each other and from the announced counts, so a
        // resized, overwritten or mirrored outline is noticed.
        Fill(read.right, {3000, 3100, 3200}, {0, 12000, 24000});
        Fill(read.left, {2000, 2100}, {0, 18000});
        try {
            read.From(packet);
            ADD_FAILURE() << "no error";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), c.key);
        }
        EXPECT_EQ(Radii(read.right), (std::vector<int>{3000, 3100, 3200}));
        EXPECT_EQ(Angles(read.right), (std::vector<int>{0, 12000, 24000}));
        EXPECT_EQ(Radii(read.left), (std::vector<int>{2000, 2100}));
        // Stays false even where the right block was sound: flags are set together with the
        // outlines, after the last block has been checked.
        EXPECT_FALSE(read.rightFlag.GetValue());
        EXPECT_FALSE(read.leftFlag.GetValue());
    }
}

// Work per packet is bounded: of repeated blocks for one eye only the last
// is read, and no outline is built bigger than the radii its block holds.
TEST(NDcsTraceRecordTest, RepeatedBlocksForOneEyeOnlyTheLastIsRead)
{
    // The repeated block is broken itself: it announces 10,000 points and holds one radius.
    std::string flood;
    for (int i = 0; i < 300; ++i) {
        flood += "TRCFMT=1;10000;E;R;F\r\nR=2500\r\n";
    }
    {
        // 300 blocks announcing 10,000 points each over one radius.
        NDcsPacket packet(flood);
        Read read;
        Fill(read.right, {3000, 3100, 3200}, {0, 12000, 24000});
        try {
            read.From(packet);
            ADD_FAILURE() << "no error";
        } catch (const NUtils::NWException& e) {
            // The last of the 300 blocks is the one that counts, and it is too short.
            EXPECT_EQ(KeyOf(e), "ERR_TRACE_DATA_TOO_SHORT");
        }
        EXPECT_EQ(read.right.GetNumPoints(), 3);
        EXPECT_EQ(read.left.GetNumPoints(), 0);
    }
    {
        // The same with a sound block last: that block is the trace.
        NDcsPacket packet(flood + "TRCFMT=1;4;E;B;F\r\nR=2500;2510;2520;2530\r\n");
        Read read;
        read.From(packet);
        EXPECT_EQ(Radii(read.right), (std::vector<int>{2500, 2510, 2520, 2530}));
        EXPECT_EQ(read.left.GetNumPoints(), 4); // mirrored
        EXPECT_TRUE(read.rightFlag.GetValue());
    }
    {
        // "B" and "R" both name the right eye; the later block counts.
        NDcsPacket packet("TRCFMT=1;3;E;B;F\r\nR=2000;2000;2000\r\nTRCFMT=1;4;E;R;F\r\nR=2500;2510;2520;2530\r\n"
                          "TRCFMT=1;2;E;L;F\r\nR=1000;1100\r\nTRCFMT=1;3;E;L;F\r\nR=1500;1600;1700\r\n");
        Read read;
        read.From(packet);
        EXPECT_EQ(Radii(read.right), (std::vector<int>{2500, 2510, 2520, 2530}));
        // Each eye has its own last block, so the left outline takes the three radii of the second
        // L block and is not mirrored from the right.
        EXPECT_EQ(Radii(read.left), (std::vector<int>{1500, 1600, 1700}));
    }
}
