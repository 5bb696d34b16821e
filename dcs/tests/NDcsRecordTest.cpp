// Field values, labels, record line decoding and rendering.

#include "dcs/protocol/NDcsElement.h"
#include "dcs/protocol/NDcsFieldValue.h"
#include "dcs/protocol/NDcsLabel.h"
#include "dcs/protocol/NDcsRecord.h"
#include "dcs/tests/DcsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nutils/text/NWException.h"

using dcstest::KeyOf;

namespace {

// Flattens a record into its value texts in index order, so a test compares one vector instead of
// value after value. A failed comparison then prints the whole list.
std::vector<std::string> Values(const NDcsRecord& record)
{
    std::vector<std::string> values;
    for (unsigned i = 0; i < record.GetNumberOfValue(); ++i) {
        values.push_back(record.GetValue(i)->Get());
    }
    return values;
}

} // namespace

// In this mode an inner empty field counts, while a run of separators at the end leaves one empty
// field: "a;;;" gives "a" and "". Text that is empty or holds just blanks or separators gives two
// empty fields. Blanks go from the outer ends of the text but stay next to a separator, so "  a ;
// b  " becomes "a " and " b".
TEST(NDcsElementTest, SplitInFieldModeKeepsEmptyFieldsAndOneTrailingEmpty)
{
    struct Case {
        std::string text;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {"a;b", {"a", "b"}},      {"a;;b", {"a", "", "b"}}, {";a", {"", "a"}},  {"a;", {"a", ""}},
        {"a;;;", {"a", ""}},      {"", {"", ""}},           {";", {"", ""}},    {";;", {"", ""}},
        {"  a ; b  ", {"a ", " b"}}, {"   ", {"", ""}},      {"x", {"x"}},
    };
    for (const auto& c : cases) {
        // The leftover entry shows that Split replaces what the vector held; if it appended,
        // "stale" would turn up in front of the fields.
        std::vector<std::string> out{"stale"};
        const unsigned n = NDcsElement::Split(c.text, ";", out);
        EXPECT_EQ(out, c.fields) << "text '" << c.text << "'";
        EXPECT_EQ(n, c.fields.size());
    }
}

TEST(NDcsElementTest, SplitInTokenModeDropsEmptyRuns)
{
    std::vector<std::string> out;
    // The separator text works as a set of characters, not as a fixed pair: "\n\r" in the reverse
    // order parts B=2 from C just as well. Runs at either end give no token.
    EXPECT_EQ(NDcsElement::Split("\r\nA=1\r\n\r\nB=2\n\rC\r\n", "\r\n", out), 3u);
    EXPECT_EQ(out, (std::vector<std::string>{"A=1", "B=2", "C"}));
    EXPECT_EQ(NDcsElement::Split("\r\n\r\n", "\r\n", out), 0u);
    // The vector still held three tokens from the call before, so a Split that finds nothing has
    // to clear it too.
    EXPECT_TRUE(out.empty());
}

TEST(NDcsElementTest, TrimRemovesOnlyBlanksAndRemoveSpecialCharsOnlyFraming)
{
    EXPECT_EQ(NDcsElement::Trim("  a b  "), "a b");
    EXPECT_EQ(NDcsElement::Trim("\ta\t"), "\ta\t");
    EXPECT_EQ(NDcsElement::Trim("    "), "");
    // The byte above ASCII has to pass through unchanged; upper-casing touches a to z here.
    EXPECT_EQ(NDcsElement::Ucase("job=ab1\xe9"), "JOB=AB1\xe9");

    // The pieces are joined with + because a hex escape swallows following hex digits: "\x1CA"
    // would be read as one escape. The two NULs come from a counted string, as appending a literal
    // would stop at the first NUL.
    const std::string framed = std::string("\x1C") + "A=1\r\n\x1E" + "CRC=5\r\n\x1D\x1A" + std::string(2, '\0');
    EXPECT_EQ(NDcsElement::RemoveSpecialChars(framed), "A=1\r\nCRC=5\r\n");
    // These control bytes belong to the content and stay. The NUL stays as well, since "x" follows
    // it; the NULs dropped above stood at the very end.
    const std::string kept = std::string("\x06\x15\x1B") + std::string(1, '\0') + "x";
    EXPECT_EQ(NDcsElement::RemoveSpecialChars(kept), kept);
}

TEST(NDcsFieldValueTest, ClassifiesTexts)
{
    struct Case {
        std::string text;
        bool empty, unknown, integer, string, character;
    };
    // The flags follow the order empty, unknown, integer, string, character. A lone sign counts as
    // an integer, "1.5" counts as a string, a single letter is both string and character, and a
    // single digit is an integer but no character.
    const std::vector<Case> cases = {
        {"", true, false, false, false, false},    {"?", false, true, false, false, false},
        {"+", false, false, true, false, false},   {"-", false, false, true, false, false},
        {"+12", false, false, true, false, false}, {"-7", false, false, true, false, false},
        {"5", false, false, true, false, false},   {"1.5", false, false, false, true, false},
        {"12a", false, false, false, true, false}, {"A", false, false, false, true, true},
        {"1 2", false, false, false, true, false},
    };
    for (const auto& c : cases) {
        const NDcsFieldValue v(c.text);
        EXPECT_EQ(v.IsEmpty(), c.empty) << c.text;
        EXPECT_EQ(v.IsUnknown(), c.unknown) << c.text;
        EXPECT_EQ(v.IsInt(), c.integer) << c.text;
        EXPECT_EQ(v.IsString(), c.string) << c.text;
        EXPECT_EQ(v.IsChar(), c.character) << c.text;
    }
}

TEST(NDcsFieldValueTest, ReadsNumbersAndCharacters)
{
    // The readers return a neutral value for text of another kind instead of raising: 0 from
    // GetInt for "?" and "1.5" (it does not cut down to 1), and '\0' from GetChar for "5".
    // GetFloat takes the leading number and ignores what follows, so "1.25mm" reads as 1.25.
    EXPECT_EQ(NDcsFieldValue("?").GetChar(), '?');
    EXPECT_EQ(NDcsFieldValue("?").GetFloat(), 0.0);
    EXPECT_EQ(NDcsFieldValue("?").GetInt(), 0);
    EXPECT_EQ(NDcsFieldValue("-").GetInt(), 0);
    EXPECT_EQ(NDcsFieldValue("+12").GetInt(), 12);
    EXPECT_EQ(NDcsFieldValue("-7").GetInt(), -7);
    EXPECT_EQ(NDcsFieldValue("1.5").GetInt(), 0);
    EXPECT_EQ(NDcsFieldValue("5").GetChar(), '\0');
    EXPECT_EQ(NDcsFieldValue("A").GetChar(), 'A');
    EXPECT_DOUBLE_EQ(NDcsFieldValue("1.25mm").GetFloat(), 1.25);
    EXPECT_DOUBLE_EQ(NDcsFieldValue("abc").GetFloat(), 0.0);
    EXPECT_EQ(NDcsFieldValue("2147483647").GetInt(), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type.
    EXPECT_EQ(NDcsFieldValue("-2147483648").GetInt(), -2147483647 - 1);
    // The range check has to go by the value, not by the number of digits; leading zeros do not
    // count.
    EXPECT_EQ(NDcsFieldValue("000000000000000000042").GetInt(), 42);
}

TEST(NDcsFieldValueTest, NumbersBeyondRangeRaiseKeyedErrors)
{
    // One past each end of a 32-bit int, then a number that would not fit 64 bits either.
    for (const char* text : {"2147483648", "-2147483649", "99999999999999999999999"}) {
        try {
            (void)NDcsFieldValue(text).GetInt();
            ADD_FAILURE() << text;
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), "ERR_NUMBER_OUT_OF_RANGE");
            // The rejected text has to appear in the message, so the user can find the bad field.
            EXPECT_NE(std::string(e.GetText().GetUTF8()).find(text), std::string::npos);
        }
    }
    EXPECT_THROW((void)NDcsFieldValue("1e999").GetFloat(), NUtils::NWException);
    EXPECT_THROW((void)NDcsFieldValue("-1e999").GetFloat(), NUtils::NWException);
    // A number too small for a double is no error, unlike one too big in either direction.
    EXPECT_NO_THROW((void)NDcsFieldValue("1e-999").GetFloat());
}

TEST(NDcsFieldValueTest, SetsTexts)
{
    // The overload of Set follows the argument type: a float is written with two decimals, an int
    // without any, a char as itself. Texts and characters are trimmed, so ' ' ends up empty, and
    // -0.004 rounds to zero but keeps its sign.
    NDcsFieldValue v("  a b  ");
    EXPECT_EQ(v.Get(), "a b");
    v.Set("    ");
    EXPECT_TRUE(v.IsEmpty());
    v.Set(1.5f);
    EXPECT_EQ(v.Get(), "1.50");
    v.Set(-0.004f);
    EXPECT_EQ(v.Get(), "-0.00");
    v.Set(' ');
    EXPECT_EQ(v.Get(), "");
    v.Set('x');
    EXPECT_EQ(v.Get(), "x");
    v.Set(-3);
    EXPECT_EQ(v.Get(), "-3");
    v.SetUnknown();
    EXPECT_EQ(v.Get(), "?");
    EXPECT_EQ(v.GetLength(), 1u);
    v.SetEmpty();
    EXPECT_EQ(v.GetLength(), 0u);

    EXPECT_EQ(DCS2STR(42u), "42");
    EXPECT_EQ(DCS2STR(-3), "-3");
    EXPECT_EQ(DCS2STR(2.5), "2.5");
    EXPECT_EQ(DCS2STR(1.0 / 3.0), "0.333333");
    EXPECT_EQ(DCS2STR(1e20), "1e+20");
    EXPECT_EQ(DCS2STR('B'), "B");
}

TEST(NDcsFieldValueTest, NumbersWithAFractionReadAsADefaultStreamWritesThem)
{
    // A default stream writes six significant digits, so 1234567.0 becomes 1.23457e+06 and
    // 0.00001234 becomes 1.234e-05. The list takes in values where a hand-made conversion easily
    // differs: negative zero, the smallest denormal, infinities and NaN. Expected texts come from
    // a real stream.
    const double cases[] = {0.0, -0.0, 1.0, -2.5, 0.1, 1.0 / 3.0, 123456.0, 1234567.0, 0.0001, 0.00001234,
                            -987654.321, 1e300, -1e-300, 4.9e-324, 49.999999, 50.0000004,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double value : cases) {
        std::ostringstream stream;
        stream << value;
        EXPECT_EQ(DCS2STR(value), stream.str()) << value;
        std::ostringstream single;
        single << static_cast<float>(value);
        EXPECT_EQ(DCS2STR(static_cast<float>(value)), single.str()) << value;
    }
}

TEST(NDcsLabelTest, NormalisesAndCompares)
{
    NDcsLabel label("  fcrv ");
    EXPECT_EQ(label.Get(), "FCRV");
    EXPECT_EQ(label.GetRaw(), "  fcrv ");
    // Is puts its argument through the same trimming and upper-casing as the label, then compares
    // the whole text; a longer name with the same start does not match.
    EXPECT_TRUE(label.Is("Fcrv"));
    EXPECT_TRUE(label.Is(" FCRV  "));
    EXPECT_FALSE(label.Is("FCRV2"));
}

TEST(NDcsRecordTest, DecodesAndRendersLines)
{
    struct Case {
        std::string line;
        std::string label;
        std::vector<std::string> values;
        std::string rendered;
    };
    // Commas separate values like semicolons on reading, but rendering writes semicolons:
    // "x=a,b;c" becomes "X=a;b;c". The first '=' ends the label and a later one belongs to the
    // value. "JOB=" holds two empty values, hence "JOB=;". With an empty label the values are
    // decoded, yet the record renders as nothing.
    const std::vector<Case> cases = {
        {"FCRV=4.25;4.50", "FCRV", {"4.25", "4.50"}, "FCRV=4.25;4.50"},
        {"JOB=", "JOB", {"", ""}, "JOB=;"},
        {"x=a;;b", "X", {"a", "", "b"}, "X=a;;b"},
        {"x=a;;", "X", {"a", ""}, "X=a;"},
        {"x=a,b;c", "X", {"a", "b", "c"}, "X=a;b;c"},
        {"x=1.5,2.5;3", "X", {"1.5", "2.5", "3"}, "X=1.5;2.5;3"},
        {"x=a,,b", "X", {"a", "", "b"}, "X=a;;b"},
        {"x=a,", "X", {"a", ""}, "X=a;"},
        {"  ipd  =  32.0 ;  31.5  ", "IPD", {"32.0", "31.5"}, "IPD=32.0;31.5"},
        {"REM=a=b", "REM", {"a=b"}, "REM=a=b"},
        {"=1;2", "", {"1", "2"}, ""},
        {"DO=B", "DO", {"B"}, "DO=B"},
        {"R= ? ; 2 ", "R", {"?", "2"}, "R=?;2"},
    };
    for (const auto& c : cases) {
        const NDcsRecord record(c.line);
        // Has to stop the test here, since the next line dereferences the label.
        ASSERT_NE(record.GetLabel(), nullptr) << c.line;
        EXPECT_EQ(record.GetLabel()->Get(), c.label) << c.line;
        EXPECT_EQ(Values(record), c.values) << c.line;
        EXPECT_EQ(record.ToString(), c.rendered) << c.line;
        EXPECT_EQ(record.mLine, c.line);
        EXPECT_TRUE(record.HasLabelSeparator());
    }
}

TEST(NDcsRecordTest, TextWithoutSeparatorIsALabelAlone)
{
    NDcsRecord record("  trcfmt ");
    EXPECT_EQ(record.GetLabel()->Get(), "TRCFMT");
    EXPECT_EQ(record.GetNumberOfValue(), 0u);
    EXPECT_EQ(record.mLine, "");
    EXPECT_FALSE(record.HasLabelSeparator());
    EXPECT_EQ(record.ToString(), "TRCFMT=");

    // Text without '=' became the label in the constructor; handed to AddLine it is read as values
    // and the label stays.
    record.AddLine("1;2");
    EXPECT_EQ(record.GetLabel()->Get(), "TRCFMT");
    EXPECT_EQ(Values(record), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(record.mLine, "1;2");
    // A line with its own label replaces the old one, but its values join those already there. The
    // raw lines are put together without a separator.
    record.AddLine("new=3");
    EXPECT_EQ(record.GetLabel()->Get(), "NEW");
    EXPECT_EQ(Values(record), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(record.mLine, "1;2new=3");

    // DecodeLine adds values like AddLine but leaves the raw line alone.
    record.DecodeLine("4");
    EXPECT_EQ(record.GetNumberOfValue(), 4u);
    EXPECT_EQ(record.mLine, "1;2new=3");
}

TEST(NDcsRecordTest, DefaultRecordHasNoLabelAndRendersEmpty)
{
    NDcsRecord record;
    EXPECT_EQ(record.GetLabel(), nullptr);
    EXPECT_EQ(record.ToString(), "");
    record.AddValue(new NDcsFieldValue("1"));
    EXPECT_EQ(record.ToString(), "");
    // Decoding gives a record without a label an empty one, even if the text has no '='.
    record.DecodeLine("2");
    ASSERT_NE(record.GetLabel(), nullptr);
    EXPECT_EQ(record.GetLabel()->Get(), "");
    EXPECT_EQ(record.GetNumberOfValue(), 2u);
}

TEST(NDcsRecordTest, IndexPastTheValuesRaisesInvalidIndex)
{
    // Three values: "1", the unknown mark and an empty one after the last separator. HasValue
    // answers false for unknown, empty and past the end alike, so it can be asked with an index
    // that makes GetValue raise.
    const NDcsRecord record("A=1;?;");
    EXPECT_TRUE(record.HasValue(0));
    EXPECT_FALSE(record.HasValue(1));
    EXPECT_FALSE(record.HasValue(2));
    EXPECT_FALSE(record.HasValue(3));
    try {
        (void)record.GetValue(3);
        FAIL();
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(KeyOf(e), "ERR_INVALID_INDEX");
        EXPECT_STREQ(e.GetText().GetUTF8(), "Index out of range.");
    }
}

TEST(NDcsRecordTest, AssignmentCopiesLabelAndValuesButNotTheLine)
{
    const NDcsRecord source(" bsiz =1;2");
    NDcsRecord target("OLD=0");
    // Assignment replaces the label but appends the values, so the target's own "0" stays in
    // front. A caller who wants an exact copy has to use the copy constructor, which starts
    // without values.
    target = source;
    EXPECT_EQ(target.GetLabel()->Get(), "BSIZ");
    EXPECT_EQ(Values(target), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(target.mLine, "OLD=0");

    const NDcsRecord copy(source);
    EXPECT_EQ(copy.ToString(), "BSIZ=1;2");
    EXPECT_EQ(copy.mLine, "");
}
