// Label table, kind table and DEF label lists.

#include "dcs/protocol/NDcsParser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Pins the static tables that NDcsParser serves: label to kind, kind to field type, and the
// ordered DEF label lists for edger, blocker and tracer. The first test looks labels up, the
// second asks for the type and the one-value rule by kind number, and the third ties the lists
// back to the label table. Nothing is parsed here, so the parser is built with a null first
// argument, and a changed table entry shows up as a changed count, kind or position.
TEST(NDcsParserTest, LabelTableHoldsEveryLabelWithItsKind)
{
    const NDcsParser parser(nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_TEXT);
    const auto& table = parser.GetLabelTable();
    EXPECT_EQ(table.size(), 112u);

    std::map<unsigned, unsigned> groupSizes;
    for (const auto& [label, kind] : table) {
        ++groupSizes[kind];
    }
    const std::map<unsigned, unsigned> expected = {{0, 8},  {1, 2},  {2, 1},  {3, 23}, {4, 10}, {5, 42},
                                                   {7, 6},  {9, 3},  {10, 2}, {11, 3}, {12, 2}, {13, 1},
                                                   {14, 1}, {15, 1}, {16, 1}, {17, 3}, {18, 1}, {19, 1},
                                                   {20, 1}};
    EXPECT_EQ(groupSizes, expected);

    const std::vector<std::pair<std::string, unsigned>> samples = {
        {"SWIDTH", 3}, {"ADD2", 5},     {"FCRV", 4},       {"JOB", 7},     {"_ZRV_GRVA", 10}, {"LTYP", 12},
        {"TIND", 18},  {"STATUS", 19},  {"_SHLFH", 20},    {"DBL", 2},     {"LMATID", 1},     {"TINT", 9},
        {"_SHLFFMT", 17}, {"POLISH", 0}, {"_USERCSIZ", 5}, {"_BEVAM", 3}};
    for (const auto& [label, kind] : samples) {
        // 999 is no kind in the table. Starting from 0 would hide a lookup that left the output
        // untouched for a kind 0 label such as POLISH.
        unsigned found = 999;
        EXPECT_TRUE(parser.FindLabel(label, found)) << label;
        EXPECT_EQ(found, kind) << label;
    }
    unsigned kind = 0;
    // The lookup is exact: lower case, a leading blank and the empty string all miss. TNORM and
    // ZTILT appear in the tracer DEF list yet have no kind.
    for (const char* unknown : {"TNORM", "ZTILT", "fcrv", " FCRV", "CRC", ""}) {
        EXPECT_FALSE(parser.FindLabel(unknown, kind)) << unknown;
    }
}

TEST(NDcsParserTest, KindTableAndOptionalChiral)
{
    const NDcsParser parser(nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_TEXT);
    const std::vector<NDcsFieldValue::NDcsFieldType> types = {
        NDcsFieldValue::FIELD_INTEGER, NDcsFieldValue::FIELD_INTEGER, NDcsFieldValue::FIELD_DECIMAL,
        NDcsFieldValue::FIELD_DECIMAL, NDcsFieldValue::FIELD_DECIMAL, NDcsFieldValue::FIELD_DECIMAL,
        NDcsFieldValue::FIELD_DECIMAL, NDcsFieldValue::FIELD_TEXT,    NDcsFieldValue::FIELD_TEXT,
        NDcsFieldValue::FIELD_TEXT};
    // Runs past the ten typed kinds up to 24, so kinds 10 to 24 must answer FIELD_NONE rather than
    // read beyond the table.
    for (unsigned kind = 0; kind < 25; ++kind) {
        const auto expected = kind < types.size() ? types[kind] : NDcsFieldValue::FIELD_NONE;
        EXPECT_EQ(parser.DcsRecordType(kind), expected) << kind;
        // The one-value form depends on the kind, not on the field type: kinds 3 and 4 are both
        // decimal, but just kind 4 has it.
        EXPECT_EQ(parser.OptionalChiral(kind), kind == 4 || kind == 6 || kind == 9) << kind;
    }
}

TEST(NDcsParserTest, DefListsAreFreshAndInOrder)
{
    auto edger = NDcsParser::EdgerDefRecords();
    ASSERT_EQ(edger.size(), 46u);
    EXPECT_EQ(edger.front(), "JOB");
    EXPECT_EQ(edger[14], "DRILLE");
    EXPECT_EQ(edger[30], "_ZRV_GRVA");
    EXPECT_EQ(edger[31], "_ZRV_BEVA");
    EXPECT_EQ(edger.back(), "SEGHT");
    // Emptying the returned list must leave the next call at 46 labels, so callers may edit what
    // they get.
    edger.clear();
    EXPECT_EQ(NDcsParser::EdgerDefRecords().size(), 46u);

    const auto blocker = NDcsParser::BlockerDefRecords();
    ASSERT_EQ(blocker.size(), 49u);
    EXPECT_EQ(blocker[12], "LTYPE");
    EXPECT_EQ(blocker[35], "BCOCIN");
    EXPECT_EQ(blocker.back(), "FCOCUP");

    const auto tracer = NDcsParser::TracerDefRecords();
    EXPECT_EQ(tracer, (std::vector<std::string>{"JOB", "STATUS", "DO", "BSIZ", "CIRC", "CSIZ", "DBL", "FCRV", "FTYP",
                                                "HBOX", "TNORM", "VBOX", "ZTILT"}));

    // Every edger and blocker label except the DEF-only ones is in the label table.
    const NDcsParser parser(nullptr, NDcsRecordTRCFMT::TRACE_FORMAT_TEXT);
    unsigned kind = 0;
    for (const auto& label : NDcsParser::EdgerDefRecords()) {
        EXPECT_TRUE(parser.FindLabel(label, kind)) << label;
    }
    for (const auto& label : blocker) {
        EXPECT_TRUE(parser.FindLabel(label, kind)) << label;
    }
}
