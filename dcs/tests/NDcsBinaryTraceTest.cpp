/*
 * Checks the trace codec in formats 2, 3 and 4 against hand-worked bytes and by round trips.
 * Encode gives packed and escaped bytes, while Pack calls OMAPackData directly and shows the bytes
 * without escapes. Decode goes the other way: it first removes the escapes, then hands the plain
 * bytes to the extractor for the format. Values travel as ints, are cast to short on the way in
 * and come back as doubles. Decode needs the value count from its caller, since a trailing half
 * byte may be padding.
 */
#include "dcs/protocol/NDcsBinaryTrace.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"
#include "dcs/tests/DcsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "nutils/text/NWException.h"

using dcstest::KeyOf;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Encode(const std::vector<int>& values, int format)
{
    std::vector<short> shorts;
    for (int v : values) {
        // The mask and the two casts keep the low 16 bits, so 0x8000 goes in as the short -32768
        // and 65535 as -1.
        shorts.push_back(static_cast<short>(static_cast<std::uint16_t>(v & 0xFFFF)));
    }
    NDcsBinaryTrace codec;
    return codec.ConvertToBinaryData(shorts, format);
}

Bytes Pack(const std::vector<int>& values, char format)
{
    std::vector<short> shorts;
    for (int v : values) {
        shorts.push_back(static_cast<short>(static_cast<std::uint16_t>(v & 0xFFFF)));
    }
    // OMAPackData is not told the size of the buffer, so it is made generous: four bytes per value
    // and two more. The 0xEE filler shows up in a comparison if the returned length counts bytes
    // that were not written.
    Bytes out(shorts.size() * 4 + 2, 0xEE);
    const int length = OMAPackData(shorts.data(), out.data(), static_cast<int>(shorts.size()), format);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::vector<int> Decode(const Bytes& escaped, int format, int count)
{
    // The escapes have to go first, because the extractors count plain bytes: 1B 8D 1B 8A is four
    // bytes long but holds the single word 0D 0A.
    const Bytes data =
        NDcsRecordRA::RemoveEscapeCharacters(std::string(escaped.begin(), escaped.end()));
    NDcsBinaryTrace codec;
    std::vector<double> out;
    // Formats 2 and 4 get a vector that already holds count elements, format 3 an empty one. Every
    // format other than 2 and 3 goes to the packed extractor.
    if (format == 3) {
        codec.ExtractBinaryDifferential(&out, data.data(), data.size(), count);
    } else {
        out.assign(static_cast<std::size_t>(count), 0.0);
        if (format == 2) {
            codec.ExtractAbsoluteBinaryData(&out, data.data(), data.size(), count);
        } else {
            codec.ExtractPackedBinaryData(&out, data.data(), data.size(), count);
        }
    }
    return std::vector<int>(out.begin(), out.end());
}

std::vector<int> Unsigned16(const std::vector<int>& values)
{
    std::vector<int> out;
    for (int v : values) {
        out.push_back(v & 0xFFFF);
    }
    return out;
}

} // namespace

TEST(NDcsBinaryTraceTest, WorkedExamplesEncodeToTheirExactBytes)
{
    struct Case {
        int format;
        std::vector<int> values;
        Bytes escaped;
    };
    // Words are stored low byte first: 2500 is 0x09C4, hence C4 09. In the first format-4 case 00
    // 80 switches to byte mode, 02 gives 3002 and 80 switches to nibble mode. Nibbles hold changes
    // of the step: 0 and 0 give 3004 and 3006, and 2 raises the step to 4 and gives 3010. Nibble 8
    // goes back to byte mode, where 5A adds 90 and gives 3100.
    const std::vector<Case> cases = {
        {2, {2500, 2510, 2520}, {0xC4, 0x09, 0xCE, 0x09, 0xD8, 0x09}},
        {2, {2573}, {0x1B, 0x8D, 0x1B, 0x8A}},
        {3, {1000, 1005, 1300}, {0xE8, 0x03, 0x05, 0x80, 0x14, 0x05}},
        {4, {3000, 3002, 3004, 3006, 3010, 3100}, {0xB8, 0x0B, 0x00, 0x80, 0x02, 0x80, 0x00, 0x28, 0x5A}},
        {4, {3000, 3010, 3021, 3033, 3046}, {0xB8, 0x0B, 0x00, 0x80, 0x1B, 0x8A, 0x80, 0x1B, 0x91, 0x10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Encode(c.values, c.format), c.escaped);
        EXPECT_EQ(Decode(c.escaped, c.format, static_cast<int>(c.values.size())), c.values);
    }
    EXPECT_EQ(Pack({2573}, '2'), (Bytes{0x0D, 0x0A}));
    // The steps are 10, 11, 12 and 13, so the nibbles are 1, 1, 1, and a 0 fills the last byte. 0A
    // and 11 stand bare here but become 1B 8A and 1B 91 in the escaped case above.
    EXPECT_EQ(Pack({3000, 3010, 3021, 3033, 3046}, '4'), (Bytes{0xB8, 0x0B, 0x00, 0x80, 0x0A, 0x80, 0x11, 0x10}));
}

TEST(NDcsBinaryTraceTest, PackedLengthsAtTheRangeLimitsOfEachMode)
{
    struct Case {
        const char* what;
        char format;
        std::vector<int> values;
        Bytes packed;
    };
    // The limits follow from the codes. In format 3 a byte 0x80 announces a word, so a difference
    // of -128 cannot be a byte. In the byte mode of format 4 both 0x80 and 0x81 are codes, which
    // leaves -126 as the lowest difference: 973 - 1100 = -127 would read as 0x81, so 81 is
    // followed by the whole word 973, CD 03.
    const std::vector<Case> cases = {
        {"empty 2", '2', {}, {}},
        {"empty 3", '3', {}, {}},
        {"empty 4", '4', {}, {}},
        {"single 2", '2', {5}, {0x05, 0x00}},
        {"single 3", '3', {5}, {0x05, 0x00}},
        {"single value below 128 is a word in 4", '4', {5}, {0x05, 0x00}},
        {"3: +127 is a byte", '3', {1000, 1127}, {0xE8, 0x03, 0x7F}},
        {"3: -127 is a byte", '3', {1000, 873}, {0xE8, 0x03, 0x81}},
        {"3: +128 is code and word", '3', {1000, 1128}, {0xE8, 0x03, 0x80, 0x68, 0x04}},
        {"3: -128 is code and word", '3', {1000, 872}, {0xE8, 0x03, 0x80, 0x68, 0x03}},
        // word 1000, 0x8000 + byte 100, then byte -126 (dd far from 100).
        {"4: -126 stays a byte", '4', {1000, 1100, 974}, {0xE8, 0x03, 0x00, 0x80, 0x64, 0x82}},
        {"4: -127 leaves byte mode", '4', {1000, 1100, 973}, {0xE8, 0x03, 0x00, 0x80, 0x64, 0x81, 0xCD, 0x03}},
        {"4: -128 leaves byte mode", '4', {1000, 1100, 972}, {0xE8, 0x03, 0x00, 0x80, 0x64, 0x81, 0xCC, 0x03}},
        // word, 0x8000 + byte, 0x80 + nibble, nibble, nibble: half a byte at the end.
        {"4: constant step", '4', {0, 126, 252, 378, 504}, {0x00, 0x00, 0x00, 0x80, 0x7E, 0x80, 0x00, 0x00}},
        {"4: constant step ending mid-byte", '4', {0, 10, 20, 30}, {0x00, 0x00, 0x00, 0x80, 0x0A, 0x80, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pack(c.values, c.format), c.packed);
    }
    EXPECT_EQ(Pack({1, 2}, '7'), Bytes{});
}

TEST(NDcsBinaryTraceTest, EscapeLayerCoversExactlyTheElevenLinkBytes)
{
    const Bytes escaped = {0x06, 0x0A, 0x0D, 0x11, 0x13, 0x15, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E};
    // Trying all 256 values catches a byte added to the set as well as one dropped from it. A
    // listed byte becomes 0x1B and the byte with its top bit set, so 0x0D gives 1B 8D.
    for (int b = 0; b < 256; ++b) {
        const bool listed = std::find(escaped.begin(), escaped.end(), b) != escaped.end();
        EXPECT_EQ(IsTraceEscapedByte(static_cast<unsigned char>(b)), listed) << b;
        // A format-2 word whose low byte is b (high byte 0x20, never escaped).
        const Bytes out = Encode({0x2000 | b}, 2);
        if (listed) {
            EXPECT_EQ(out, (Bytes{0x1B, static_cast<unsigned char>(b | 0x80), 0x20})) << b;
        } else {
            EXPECT_EQ(out, (Bytes{static_cast<unsigned char>(b), 0x20})) << b;
        }
        EXPECT_EQ(Decode(out, 2, 1), std::vector<int>{0x2000 | b}) << b;
    }
}

TEST(NDcsBinaryTraceTest, UnescapingStopsAtAnUnescapedLineEnd)
{
    // The escaped 8D turns into a data byte 0D and reading goes on, while the bare \r ends the
    // data and drops the 03 behind it.
    EXPECT_EQ(NDcsRecordRA::RemoveEscapeCharacters(std::string("\x01\x1B\x8D\x02\r\x03", 6)),
              (Bytes{0x01, 0x0D, 0x02}));
    EXPECT_EQ(NDcsRecordRA::RemoveEscapeCharacters(std::string("\x01\n\x03", 3)), (Bytes{0x01}));
    // An escape byte with nothing after it adds no byte.
    EXPECT_EQ(NDcsRecordRA::RemoveEscapeCharacters(std::string("\x01\x1B", 2)), (Bytes{0x01}));
}

TEST(NDcsBinaryTraceTest, RandomTracesRoundTripThroughEveryFormat)
{
    std::mt19937 random(23);
    std::uniform_int_distribution<int> kind(0, 9);
    // -7 to 7 is what a nibble can hold as a change of step, since 8 is the code that leaves
    // nibble mode. The range of 140 below goes past the 127 that fits a byte.
    std::uniform_int_distribution<int> small(-7, 7);
    std::uniform_int_distribution<int> medium(-140, 140);
    std::uniform_int_distribution<int> any(0, 65535);
    std::uniform_int_distribution<int> length(0, 400);
    for (int run = 0; run < 300; ++run) {
        std::vector<int> values;
        int value = any(random);
        int step = 0;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            // Mostly smooth curves (nibble mode), some byte steps, some jumps:
            // every mode switch of format 4 and the escapes are met.
            switch (kind(random)) {
            case 0:
                value = any(random);
                break;
            case 1:
            case 2:
                step = medium(random);
                value += step;
                break;
            default:
                step += small(random);
                value += step;
                break;
            }
            // The running value may leave the 16-bit range; the mask wraps it, so steps across
            // 65535 and 0 can occur as well.
            values.push_back(value & 0xFFFF);
        }
        for (int format : {2, 3, 4}) {
            SCOPED_TRACE(::testing::Message() << "run " << run << " format " << format);
            const Bytes escaped = Encode(values, format);
            // 0x1B is not among these bytes, because it is the escape prefix itself and is
            // expected in the output.
            for (unsigned char b : escaped) {
                ASSERT_FALSE(b == 0x0D || b == 0x0A || b == 0x1C || b == 0x1D || b == 0x1E || b == 0x1A);
            }
            ASSERT_EQ(Decode(escaped, format, n), Unsigned16(values));
        }
    }
}

TEST(NDcsBinaryTraceTest, AbsoluteDataIsReadAsPlainWords)
{
    // 0x8000 is the packed decoder's byte-mode code, but an ordinary format-2 value.
    const std::vector<int> values = {0x8000, 0x1234, 0x8000};
    const Bytes escaped = Encode(values, 2);
    // The word 00 80 must come back as 32768, neither dropped as a code nor turned negative by the
    // short.
    EXPECT_EQ(Decode(escaped, 2, 3), values);
}

TEST(NDcsBinaryTraceTest, ExplicitZeroBytesContinueTheSlopeOrRepeatTheValue)
{
    // Nibble mode: second differences of 0 keep the step of 2.
    EXPECT_EQ(Decode({0xB8, 0x0B, 0x00, 0x80, 0x02, 0x80, 0x00, 0x00}, 4, 6),
              (std::vector<int>{3000, 3002, 3004, 3006, 3008, 3010}));
    // Byte mode: differences of 0.
    EXPECT_EQ(Decode({0xB8, 0x0B, 0x00, 0x80, 0x05, 0x00, 0x00}, 4, 4),
              (std::vector<int>{3000, 3005, 3005, 3005}));
}

TEST(NDcsBinaryTraceTest, DataThatCannotFillTheCountIsRefused)
{
    struct Case {
        int format;
        Bytes data;
        int count;
    };
    // The data end in the middle of a word, in the middle of the word after code 80, after a code
    // without its byte, or before they begin. The last case enters byte mode with 00 80, leaves it
    // with 81 and does so again, so the input runs out without a value.
    const std::vector<Case> cases = {
        {2, {0xC4, 0x09, 0xCE}, 2},
        {3, {0xE8, 0x03, 0x80, 0x14}, 3},
        {4, {0xB8, 0x0B, 0x00, 0x80}, 2},
        {4, {}, 1},
        // Mode codes alone never yield a value.
        {4, {0x00, 0x80, 0x81, 0x00, 0x80, 0x81}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        try {
            Decode(c.data, c.format, c.count);
            ADD_FAILURE() << "short data accepted";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), "ERR_TRACE_DATA_TOO_SHORT");
        }
    }
}

TEST(NDcsBinaryTraceTest, UnknownEncodingFormatIsRefused)
{
    // Encode throws for an unknown format, whereas OMAPackData above answers one with a length of
    // 0.
    for (int format : {0, 1, 5}) {
        try {
            Encode({1, 2}, format);
            ADD_FAILURE() << format;
        } catch (const NUtils::NWException& e) {
            EXPECT_NE(e.ToString().find("Unable to convert trace data to appropriate format"), std::string::npos);
        }
    }
}

TEST(NDcsBinaryTraceTest, UnpackTablesReadNibblesAtEitherParity)
{
    // An even position starts at the high nibble of a byte, an odd one at the low nibble. One or
    // two nibbles are sign-extended, so A becomes 0xFFFA, or -6. Four nibbles make a word with the
    // low byte first: B C D E gives 0xDEBC.
    const unsigned char data[] = {0xAB, 0xCD, 0xEF};
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack1Nibble(data).mValue, 0xFFFA);
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack1Nibble(data).mPosition, data);
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack2Nibble(data).mValue, 0xFFAB);
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack4Nibble(data).mValue, 0xCDAB);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack1Nibble(data).mValue, 0xFFFB);
    // mPosition is the byte that holds the next nibble: the even read stops inside the first byte
    // and stays there, the odd read uses up its low half and moves on.
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack1Nibble(data).mPosition, data + 1);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack2Nibble(data).mValue, 0xFFBC);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack4Nibble(data).mValue, 0xDEBC);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack4Nibble(data).mPosition, data + 2);

    NDcsBinaryTrace codec;
    std::vector<double> out;
    codec.ExtractBinaryDifferential(&out, data, sizeof data, 0);
    EXPECT_EQ(codec.Unpack(3), 0); // no table entry: 0, still counted
}
