// Radius and angle lines of a text trace written in every shape a host may
// send them (blanks, commas, empty and unknown values, signs, no '='): the
// outline gets exactly the values a record decoded from each line holds, in
// order, up to its first empty or unknown value.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "job/outline/NShape.h"
#include "nutils/text/NWException.h"

namespace {

// What a record decoded from the line holds while HasValue is true, in
// hundredths.
std::vector<int> RecordValues(const std::string& line)
{
    const NDcsRecordRA record(line);
    std::vector<int> values;
    for (unsigned k = 0; record.HasValue(k); ++k) {
        values.push_back(record.GetValue(k)->GetInt());
    }
    return values;
}

const std::vector<std::string>& OddLines()
{
    static const std::vector<std::string> lines = {
        "R=2500;2510;2520",
        "R= 2530 ; 2540 ;;2550",   // an empty field ends the line's values
        "R=2560,2570;2580",        // codes inside a field are values of their own
        "R=2590;?;2600",           // so does an unknown value
        "  R = 2610;2620;  ",      // blanks around label and values
        "R=",                      // no values
        "R",                       // a label alone
        "R=;2630",                 // a leading empty field
        "R=+2640;-0;+;2650",       // signs, a lone sign reads 0
        "R=26x0;2660",             // not a number reads 0
        "R=2670 , 2680,;2690",     // an empty code
        "R=2700;;;",               // trailing separators
        "R=2710\t;2720",           // a tab is not a blank
        "R=0000000002730;123456789;1234567890;2740", // leading zeros, nine and ten digits
    };
    return lines;
}

// Reads the packet's trace block into a right and a left outline.
void ReadTrace(NDcsPacket& packet, NJob::NShape& right, NJob::NShape& left)
{
    NDcsRecordTRCFMT record("TRCFMT");
    record.Parse(&packet, &right, &left, nullptr, nullptr);
}

// A text trace block for the right eye holding the given radius lines.
std::string Block(const std::vector<std::string>& lines, int points)
{
    std::string text = "JOB=T-1\r\nTRCFMT=1;" + std::to_string(points) + ";E;R;F\r\n";
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

} // namespace

TEST(NDcsTraceTextValuesTest, OutlineTakesTheValuesEachDecodedLineHolds)
{
    std::vector<int> expected;
    for (const std::string& line : OddLines()) {
        const std::vector<int> values = RecordValues(line);
        expected.insert(expected.end(), values.begin(), values.end());
    }
    ASSERT_GT(expected.size(), 10u);

    NJob::NShape trace("", nullptr);
    NJob::NShape left("", nullptr);
    NDcsPacket packet(Block(OddLines(), static_cast<int>(expected.size())));
    ReadTrace(packet, trace, left);
    ASSERT_EQ(trace.GetNumPoints(), static_cast<int>(expected.size()));
    for (int i = 0; i < trace.GetNumPoints(); ++i) {
        const double want = expected[static_cast<std::size_t>(i)] / 100.0;
        const double got = trace.GetOrigPoint(i).R.GetRawValue();
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "point " << i << ": " << got << " vs " << want;
    }
}

TEST(NDcsTraceTextValuesTest, BadValuesFailAsTheDecodedRecordDoes)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int points;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"a value beyond int", {"R=2500;99999999999"}, 2, "ERR_NUMBER_OUT_OF_RANGE"},
        {"more values than points", {"R=2500;2510", "R=2520"}, 2, "ERR_TRACE_DATA_TOO_LONG"},
        {"fewer values than points", {"R=2500;;2510"}, 2, "ERR_TRACE_DATA_TOO_SHORT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NJob::NShape right("", nullptr);
        NJob::NShape left("", nullptr);
        NDcsPacket packet(Block(c.lines, c.points));
        std::string key;
        try {
            ReadTrace(packet, right, left);
        } catch (const NUtils::NWException& e) {
            key = e.GetErrorID().GetID().GetKey();
        }
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(right.GetNumPoints(), 0);
    }
}
