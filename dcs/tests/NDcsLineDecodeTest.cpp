// Record lines and packet texts cut up in place give exactly what cutting
// them into copies (trim, split at ';', trim, split at ',') gave: label,
// raw label and every value, for awkward lines and for many random ones.

#include "dcs/protocol/NDcsElement.h"
#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/NDcsRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Decoded {
    std::string raw;
    std::string label;
    std::vector<std::string> values;
    bool operator==(const Decoded&) const = default;
};

// The decoding of one line the way it was done with copies.
Decoded ReferenceDecode(const std::string& text)
{
    Decoded out;
    const std::string line = NDcsElement::Trim(text);
    std::string valueText;
    const auto separator = line.find('=');
    if (separator != std::string::npos) {
        out.raw = line.substr(0, separator);
        out.label = NDcsElement::Ucase(NDcsElement::Trim(out.raw));
        valueText = NDcsElement::Trim(line.substr(separator + 1));
    } else {
        valueText = line;
    }
    std::vector<std::string> fields;
    NDcsElement::Split(valueText, ";", fields);
    for (const auto& rawField : fields) {
        const std::string field = NDcsElement::Trim(rawField);
        std::string::size_type start = 0;
        while (true) {
            const auto comma = field.find(',', start);
            if (comma == std::string::npos) {
                out.values.push_back(NDcsElement::Trim(field.substr(start)));
                break;
            }
            out.values.push_back(NDcsElement::Trim(field.substr(start, comma - start)));
            start = comma + 1;
        }
    }
    return out;
}

Decoded Actual(const NDcsRecord& record)
{
    Decoded out;
    if (record.GetLabel()) {
        out.raw = record.GetLabel()->GetRaw();
        out.label = record.GetLabel()->Get();
    }
    for (unsigned i = 0; i < record.GetNumberOfValue(); ++i) {
        out.values.push_back(record.GetValue(i)->Get());
    }
    return out;
}

std::string RandomText(std::mt19937& random, std::size_t maxLength, const std::string& alphabet)
{
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(length(random), ' ');
    for (char& c : text) {
        c = alphabet[pick(random)];
    }
    return text;
}

} // namespace

TEST(NDcsLineDecodeTest, LinesDecodeAsWithCopies)
{
    std::vector<std::string> lines = {
        "",
        " ",
        "=",
        " = ",
        "JOB",
        "JOB=",
        "JOB= ",
        "job = J-1 ",
        "A=1;2;3",
        "A=1;;3",
        "A=;",
        "A=;;;",
        "A=1;2;;",
        "A= ; ;",
        "A=1,2;3,,4",
        "A=,",
        "A= 1 , 2 ; 3 ",
        "A=x=y;z",
        "  r = 2500;2499 ;2498  ",
        ";;",
        "1;2",
        "DRILLE=B;C;20;3;1.2;20;3;0;1;F;0;;;;;;0",
        "R=\x01\x7f;,= \x1b\x1d",
        "TRCFMT=1;400;E;R;F",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        NDcsRecord record;
        record.DecodeLine(line);
        EXPECT_EQ(Actual(record), ReferenceDecode(line));
        if (line.find('=') != std::string::npos) {
            const NDcsRecord built(line);
            EXPECT_EQ(Actual(built), ReferenceDecode(line));
            EXPECT_EQ(built.mLine, line);
        }
    }

    std::mt19937 random(87);
    for (int i = 0; i < 4000; ++i) {
        const std::string line = RandomText(random, 24, " ;,=aB1-.");
        NDcsRecord record;
        record.DecodeLine(line);
        ASSERT_EQ(Actual(record), ReferenceDecode(line)) << '"' << line << '"';
    }
}

TEST(NDcsLineDecodeTest, PacketTextsSplitIntoTheSameRecords)
{
    // Lines are the runs between line ends; a run of blanks holds no record.
    std::mt19937 random(1042);
    for (int i = 0; i < 1500; ++i) {
        const std::string text = RandomText(random, 60, " \r\n;=Ab1");
        std::vector<Decoded> expected;
        std::string::size_type pos = 0;
        while (pos < text.size()) {
            const auto begin = text.find_first_not_of("\r\n", pos);
            if (begin == std::string::npos) {
                break;
            }
            auto end = text.find_first_of("\r\n", begin);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string line = text.substr(begin, end - begin);
            pos = end;
            if (NDcsElement::Trim(line).empty()) {
                continue;
            }
            Decoded record = ReferenceDecode(line);
            if (line.find('=') == std::string::npos) {
                // A line without '=' is a label alone.
                record = Decoded{line, NDcsElement::Ucase(NDcsElement::Trim(line)), {}};
            }
            if (record.label != "CRC") {
                expected.push_back(record);
            }
        }
        const NDcsPacket packet(text);
        std::vector<Decoded> actual;
        for (const auto& record : packet.GetRecords()) {
            actual.push_back(Actual(*record));
        }
        ASSERT_EQ(actual, expected) << '"' << text << '"';
    }
}
