// Typed records: eye addressing, typed getters and conversions to and from
// job parameters.

#include "dcs/protocol/records/NDcsRecordChiral.h"
#include "dcs/tests/DcsTestSupport.h"

#include <gtest/gtest.h>

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWException.h"

using NUtils::NBoolParam;
using NUtils::NDoubleParam;
using NUtils::NIntParam;
using NUtils::NStringParam;
using dcstest::KeyOf;

namespace {

// Covers the typed records that hold one or two text values and convert them to and from job
// parameters. Values are kept as text, and the field type matters once a typed getter or a
// parameter conversion uses them. The constructor's flag decides whether a single value may stand
// for both eyes, in reading as well as in writing. ErrorKey runs a call and returns the message
// key of an NWException, or a fixed text if nothing was thrown; any other exception passes through
// and fails the test.
template <typename F>
std::string ErrorKey(F&& f)
{
    try {
        f();
    } catch (const NUtils::NWException& e) {
        return KeyOf(e);
    }
    return "no error";
}

} // namespace

TEST(NDcsRecordChiralTest, EyeAddressingOnExistingValuesOnly)
{
    NDcsRecordChiral record(NDcsFieldValue::FIELD_DECIMAL, false, "SPH=1.00;2.00");
    // A double is stored with two decimals, so 3.456 becomes 3.46.
    record.SetValue(NDcsFieldValue::LEFT_EYE, 3.456);
    EXPECT_EQ(record.ToString(), "SPH=1.00;3.46");
    // Text is trimmed and goes to both sides. It is not checked against the decimal field type at
    // this point.
    record.SetValue(NDcsFieldValue::BOTH_EYES, " x ");
    EXPECT_EQ(record.ToString(), "SPH=x;x");
    record.SetValue(NDcsFieldValue::RIGHT_EYE, -4);
    EXPECT_EQ(record.ToString(), "SPH=-4;x");
    // Clearing empties the value but keeps its place, so the record still counts two values at the
    // end.
    record.ClearValue(NDcsFieldValue::RIGHT_EYE);
    EXPECT_TRUE(record.IsEmpty(NDcsFieldValue::RIGHT_EYE));
    EXPECT_FALSE(record.IsEmpty(NDcsFieldValue::LEFT_EYE));
    // Both eyes count as empty here just when neither has a value; the left one still holds x.
    EXPECT_FALSE(record.IsEmpty(NDcsFieldValue::BOTH_EYES));
    record.ClearValue(NDcsFieldValue::BOTH_EYES);
    EXPECT_TRUE(record.IsEmpty(NDcsFieldValue::BOTH_EYES));
    EXPECT_EQ(record.GetNumberOfValue(), 2u);

    NDcsRecordChiral single(NDcsFieldValue::FIELD_DECIMAL, false, "SPH=1.00");
    // Setting or clearing an eye that has no value does nothing, so the record never grows from
    // one value to two this way.
    single.SetValue(NDcsFieldValue::LEFT_EYE, "5");
    single.ClearValue(NDcsFieldValue::LEFT_EYE);
    EXPECT_EQ(single.ToString(), "SPH=1.00");
    EXPECT_FALSE(single.IsEmpty(NDcsFieldValue::RIGHT_EYE));
    EXPECT_TRUE(single.IsEmpty(NDcsFieldValue::LEFT_EYE));
    // With one value, the left eye and both eyes count as empty although the right eye is filled.
    EXPECT_TRUE(single.IsEmpty(NDcsFieldValue::BOTH_EYES));

    NDcsRecordChiral labelOnly(NDcsFieldValue::FIELD_TEXT, false, "LNAM");
    // A bare label has no values at all, so even a write to both eyes is dropped.
    labelOnly.SetValue(NDcsFieldValue::BOTH_EYES, "x");
    EXPECT_EQ(labelOnly.GetNumberOfValue(), 0u);
    EXPECT_TRUE(labelOnly.IsEmpty(NDcsFieldValue::RIGHT_EYE));
}

TEST(NDcsRecordChiralTest, TypedGettersCheckIndexThenType)
{
    const NDcsRecordChiral integers(NDcsFieldValue::FIELD_INTEGER, false, "LMATID=12;-3");
    EXPECT_EQ(integers.GetIntValue(NDcsFieldValue::LEFT_EYE), -3);
    // Both eyes is no single value, so a getter refuses it. The integer getter reports this under
    // a different key than the double getter does below.
    EXPECT_EQ(ErrorKey([&] { (void)integers.GetIntValue(NDcsFieldValue::BOTH_EYES); }), "ERR_EYE_INDEX");
    EXPECT_EQ(ErrorKey([&] { (void)integers.GetDoubleValue(NDcsFieldValue::RIGHT_EYE); }),
              "ERR_DOUBLE_INVALID_ARGUMENT");
    EXPECT_EQ(ErrorKey([&] { (void)integers.GetStringValue(NDcsFieldValue::RIGHT_EYE); }),
              "ERR_STRING_INVALID_ARGUMENT");
    // Both the index and the type are wrong here, and the index key comes back, so the index is
    // checked first.
    EXPECT_EQ(ErrorKey([&] { (void)integers.GetDoubleValue(NDcsFieldValue::BOTH_EYES); }), "ERR_INVALID_INDEX");

    // The OTHER variants of the integer and decimal types are served by the same getters as the
    // plain ones.
    const NDcsRecordChiral other(NDcsFieldValue::FIELD_INTEGER_OTHER, false, "X=7");
    EXPECT_EQ(other.GetIntValue(NDcsFieldValue::RIGHT_EYE), 7);
    const NDcsRecordChiral decimals(NDcsFieldValue::FIELD_DECIMAL_OTHER, false, "X=1.25;2.5");
    EXPECT_DOUBLE_EQ(decimals.GetDoubleValue(NDcsFieldValue::LEFT_EYE), 2.5);
    EXPECT_EQ(ErrorKey([&] { (void)decimals.GetIntValue(NDcsFieldValue::RIGHT_EYE); }), "ERR_INT_INVALID_ARGUMENT");
    const NDcsRecordNonChiral text(NDcsFieldValue::FIELD_TEXT, "JOB=A12");
    EXPECT_EQ(text.GetStringValue(), "A12");
    const NDcsRecordNonChiral none(NDcsFieldValue::FIELD_NONE, "JOB=1");
    EXPECT_EQ(ErrorKey([&] { (void)none.GetIntValue(); }), "ERR_INT_INVALID_ARGUMENT");

    // No standard-library exception leaves the DCS layer.
    const NDcsRecordChiral huge(NDcsFieldValue::FIELD_INTEGER, false, "X=99999999999");
    EXPECT_EQ(ErrorKey([&] { (void)huge.GetIntValue(NDcsFieldValue::RIGHT_EYE); }), "ERR_NUMBER_OUT_OF_RANGE");
}

TEST(NDcsRecordChiralTest, RecordToParameters)
{
    struct Case {
        bool optional;
        std::string line;
        bool rightEmpty;
        double right;
        bool leftEmpty;
        double left;
    };
    // With the flag set, one value fills both eyes; without it, the left parameter is emptied. A
    // trailing semicolon is an explicit empty left value, so 2.00; does not spread even with the
    // flag set. A ? empties its side, and a third value is ignored.
    const std::vector<Case> cases = {
        {true, "FCRV=2.00", false, 2.0, false, 2.0},
        {false, "FCRV=2.00", false, 2.0, true, 0.0},
        {true, "FCRV=2.00;", false, 2.0, true, 0.0},
        {true, "FCRV=;3.5", true, 0.0, false, 3.5},
        {false, "FCRV=?;3.5", true, 0.0, false, 3.5},
        {false, "FCRV=1;2;3", false, 1.0, false, 2.0},
    };
    for (const auto& c : cases) {
        const NDcsRecordChiral record(NDcsFieldValue::FIELD_DECIMAL, c.optional, c.line);
        NDoubleParam right(false);
        NDoubleParam left(false);
        right.Init(-1, -100, 100, "R");
        left.Init(-1, -100, 100, "L");
        // No row yields -9, so a parameter that the record failed to touch shows up in the
        // comparison.
        right.SetValue(-9);
        left.SetValue(-9);
        record.Parse(&right, &left);
        EXPECT_EQ(right.IsEmpty(), c.rightEmpty) << c.line;
        EXPECT_EQ(left.IsEmpty(), c.leftEmpty) << c.line;
        if (!c.rightEmpty) {
            EXPECT_DOUBLE_EQ(right.GetValue(), c.right) << c.line;
        }
        if (!c.leftEmpty) {
            EXPECT_DOUBLE_EQ(left.GetValue(), c.left) << c.line;
        }
        record.Parse(nullptr, nullptr); // absent parameters are skipped
    }

    const NDcsRecordNonChiral single(NDcsFieldValue::FIELD_INTEGER, "EYESIZ=52");
    NIntParam first(false);
    NIntParam second(false);
    first.Init(0, 0, 100, "A");
    second.Init(0, 0, 100, "B");
    // A non-chiral record gives its one value to both targets, whatever the eye.
    single.Parse(&first, &second);
    EXPECT_EQ(first.GetValue(), 52);
    EXPECT_EQ(second.GetValue(), 52);
    const NDcsRecordNonChiral unknown(NDcsFieldValue::FIELD_INTEGER, "EYESIZ=?");
    unknown.Parse(&first, nullptr);
    EXPECT_TRUE(first.IsEmpty());
    // The second parameter was not passed to the last call and keeps its 52.
    EXPECT_FALSE(second.IsEmpty());
}

TEST(NDcsRecordChiralTest, ParametersToRecord)
{
    NStringParam right;
    NStringParam left;
    right.Init("A", "R");
    left.Init("A", "L");

    NDcsRecordChiral optional(NDcsFieldValue::FIELD_TEXT, true, "LNAM");
    optional.Parse("LNAM", &right, &left);
    // Equal sides shrink to one value because the flag is set; the plain record below writes A;A.
    EXPECT_EQ(optional.ToString(), "LNAM=A");
    EXPECT_EQ(optional.mLine, "LNAM=A");

    NDcsRecordChiral plain(NDcsFieldValue::FIELD_TEXT, false, "LNAM");
    // The label passed to Parse replaces the one given to the constructor.
    plain.Parse("OTHER", &right, &left);
    EXPECT_EQ(plain.ToString(), "OTHER=A;A");

    NDcsRecordChiral rightOnly(NDcsFieldValue::FIELD_TEXT, true, "LNAM");
    rightOnly.Parse("LNAM", &right, nullptr);
    // The semicolon stays, since LNAM=A alone would read back as a value for both eyes.
    EXPECT_EQ(rightOnly.ToString(), "LNAM=A;");
    NDcsRecordChiral leftOnly(NDcsFieldValue::FIELD_TEXT, true, "LNAM");
    leftOnly.Parse("LNAM", nullptr, &left);
    EXPECT_EQ(leftOnly.ToString(), "LNAM=;A");
    NDcsRecordChiral neither(NDcsFieldValue::FIELD_TEXT, true, "LNAM");
    neither.Parse("LNAM", nullptr, nullptr);
    // With no parameter at all the line is empty, not a bare label.
    EXPECT_EQ(neither.mLine, "");

    NDoubleParam value(false);
    value.Init(1.5, 0, 10, "V");
    NDcsRecordNonChiral dbl(NDcsFieldValue::FIELD_DECIMAL, "DBL");
    dbl.Parse(&value);
    // A double parameter is written with six decimals, unlike the two that SetValue gives for a
    // double.
    EXPECT_EQ(dbl.mLine, "DBL=1.500000");

    NBoolParam flag(true);
    NDcsRecordNonChiral polish(NDcsFieldValue::FIELD_INTEGER, "POLISH");
    polish.Parse(&flag);
    EXPECT_EQ(polish.ToString(), "POLISH=1");
}

TEST(NDcsRecordChiralTest, FormatRecord)
{
    const NDcsRecordChiral optional(NDcsFieldValue::FIELD_DECIMAL, true, "FCRV");
    // Two empty texts give no line at all, not even the label.
    EXPECT_EQ(optional.FormatRecord("", ""), "");
    EXPECT_EQ(optional.FormatRecord("4.00", "4.00"), "FCRV=4.00");
    EXPECT_EQ(optional.FormatRecord("4.00", ""), "FCRV=4.00;");
    // FormatRecord just returns a text, so the record still has no value after the calls above.
    EXPECT_EQ(optional.ToString(), "FCRV=");
    const NDcsRecordChiral plain(NDcsFieldValue::FIELD_DECIMAL, false, "CYL");
    EXPECT_EQ(plain.FormatRecord("1", "1"), "CYL=1;1");
    // Without the flag both places are written, whether the sides are equal or one is missing.
    EXPECT_EQ(plain.FormatRecord("", "2"), "CYL=;2");
}
