// Lens-type, index and status records against job parameters.

#include "dcs/protocol/records/NDcsRecordLensType.h"

#include <gtest/gtest.h>

#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"

using NUtils::NDoubleParam;
using NUtils::NIntParam;
using NUtils::NParam;
using NUtils::NStringParam;

namespace {

// Checks lens-type, index and status records, where a text line meets integer, double or string
// parameters. A lens type is a sum: the low byte holds the type and higher bits hold options, and
// the record turns it into keywords and back. TypePair supplies one such integer for each eye with
// a range wide enough for all the bits used. In these three records a single value is not spread
// to both sides, and the tests show what the second parameter gets instead.
struct TypePair {
    NIntParam right{true};
    NIntParam left{true};
    TypePair(int r, int l)
    {
        right.Init(r, 0, 2147483647, "Type");
        left.Init(l, 0, 2147483647, "Type");
    }
};

} // namespace

TEST(NDcsRecordLTYPETest, ReadingAddsTheCodeOfEveryKeyFound)
{
    struct Case {
        const char* line;
        int right;
        int left; // 77: left unchanged
    };
    // Each key adds its own number: TR 60 FT AS is 3 + 512 + 16384 + 1048576 = 1065475. Keys are
    // found inside longer words, so SVFT gives 1 + 16384 and FT28 gives 16384. Text without a
    // known key gives 0, while an empty, ? or missing side leaves the parameter alone.
    const Case cases[] = {
        {"LTYPE=SV;PR", 1, 4},
        {"LTYPE=SV", 1, 77},
        {"LTYPE=TR 60 FT AS;?", 3 + 512 + 16384 + 1048576, 77},
        {"LTYP=SVFT;", 1 + 16384, 77},
        {"LTYPE=FT28;SV BI", 16384, 1 + 2},
        {"LTYPE=xyz;NV 70 CT EX RD AT LT FF SO OR",
         0, 7 + 0x300 + (0xB << 12) + (1 << 21) + (1 << 22) + (1 << 23) + (1 << 24) + (1 << 25)},
        {"LTYPE=;DS 40", 77, 6 + 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TypePair types(77, 77);
        NDcsRecordLTYPE(c.line).Parse(static_cast<NParam*>(&types.right), &types.left);
        EXPECT_EQ(types.right.GetValue(), c.right);
        EXPECT_EQ(types.left.GetValue(), c.left);
    }
    // A target of another kind is skipped.
    NDoubleParam notAnInt(false);
    NDcsRecordLTYPE("LTYPE=SV;SV").Parse(&notAnInt, nullptr);
    EXPECT_TRUE(notAnInt.IsEmpty());
}

TEST(NDcsRecordLTYPETest, WritingGivesKeysInKeyOrderAndBothSides)
{
    struct Case {
        int right;
        int left;
        const char* line;
    };
    // Equal sides are both written, because a missing left value would leave the left eye
    // unchanged on reading. A low byte of 0 or above 7 has no type key, so the whole side becomes
    // ? and its options are not written: 16384 alone gives ?, although TR with the same bit gives
    // TR FT.
    const Case cases[] = {
        {3 + 512 + 16384 + 1048576, 0, "LTYPE=TR 60 FT AS;?"},
        {3 + 16384, 3 + 16384, "LTYPE=TR FT;TR FT"},
        {16384, 1 + (1 << 22) + (1 << 23), "LTYPE=?;SV FF LT"},
        {7 + 0x300 + (0xF << 12) + (0x3F << 20), 8, "LTYPE=NV 70 CT EX FT RD AS AT FF LT OR SO;?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TypePair types(c.right, c.left);
        NDcsRecordLTYPE record("LTYPE");
        record.Parse(static_cast<const NParam*>(&types.right), &types.left);
        EXPECT_EQ(record.ToString(), c.line);

        // What was written with a lens type reads back to the same value.
        TypePair back(0, 0);
        NDcsRecordLTYPE(record.mLine).Parse(static_cast<NParam*>(&back.right), &back.left);
        // Limits the comparison to low bytes 1 to 7, because a side written as ? leaves the fresh
        // 0 in place.
        if ((c.right & 0xFF) != 0 && (c.right & 0xFF) <= 7) {
            EXPECT_EQ(back.right.GetValue(), c.right);
        }
    }
    NDcsRecordLTYPE rightOnly("LTYP");
    TypePair types(1, 1);
    rightOnly.Parse(static_cast<const NParam*>(&types.right), nullptr);
    EXPECT_EQ(rightOnly.ToString(), "LTYP=SV;");
}

TEST(NDcsRecordINDEXTest, MissingIndexGivesTheDefaultPerEye)
{
    struct Case {
        const char* line;
        double right;
        double left;
    };
    // One value serves the right eye alone, and the left gets 1.53. A ? counts as missing, but
    // text that is no number gives 0.0, which lies outside the 1.0 to 2.0 passed to Init.
    const Case cases[] = {
        {"TIND=1.6", 1.6, 1.53},
        {"TIND=;1.5", 1.53, 1.5},
        {"TIND=1.74;1.67", 1.74, 1.67},
        {"TIND=?;abc", 1.53, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        NDoubleParam right(true), left(true);
        right.Init(1.53, 1.0, 2.0, "TIND");
        left.Init(1.53, 1.0, 2.0, "TIND");
        NDcsRecordINDEX(c.line).Parse(static_cast<NParam*>(&right), &left);
        EXPECT_DOUBLE_EQ(right.GetRawValue(), c.right);
        EXPECT_DOUBLE_EQ(left.GetRawValue(), c.left);
    }
    NDoubleParam right(true), left(true);
    right.Init(1.53, 1.0, 2.0, "TIND");
    left.Init(1.53, 1.0, 2.0, "TIND");
    NDcsRecordINDEX record("TIND");
    record.Parse(static_cast<const NParam*>(&right), &left);
    // Both sides are written although they are equal, each with six decimals.
    EXPECT_EQ(record.ToString(), "TIND=1.530000;1.530000");
}

TEST(NDcsRecordSTATUSTest, CodeAndTextBothWays)
{
    struct Read {
        const char* line;
        int code;
        const char* text;
    };
    // An empty code ends at 42, the value given to Init, while letters give 0 and too large a
    // number stops at 2147483647. Without a second value the text stays as it was.
    const Read reads[] = {
        {"STATUS=3;Job not found", 3, "Job not found"},
        {"STATUS=;x", 42, "x"},
        {"STATUS=abc", 0, "old"},
        {"STATUS=99999999999;big", 2147483647, "big"},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.line);
        NIntParam code(true);
        code.Init(42, 0, 2147483647, "Status");
        NStringParam text;
        text.SetValue("old");
        NDcsRecordSTATUS(c.line).Parse(static_cast<NParam*>(&code), &text);
        EXPECT_EQ(code.GetRawValue(), c.code);
        EXPECT_EQ(text.GetValue(), c.text);
    }

    struct Write {
        const char* text;
        const char* line;
    };
    // The text is dropped when it equals the code, so 0 with text 0 gives one value. An empty text
    // differs from it and leaves the semicolon.
    const Write writes[] = {{"OK", "STATUS=0;OK"}, {"0", "STATUS=0"}, {"", "STATUS=0;"}};
    for (const auto& c : writes) {
        NIntParam code(true);
        code.Init(0, 0, 100, "Status");
        NStringParam text;
        text.SetValue(c.text);
        NDcsRecordSTATUS record("STATUS");
        record.Parse(static_cast<const NParam*>(&code), &text);
        EXPECT_EQ(record.ToString(), c.line);
    }
    // This constructor builds the finished line at once, without parameters or a Parse call.
    EXPECT_EQ(NDcsRecordSTATUS("STATUS", 0, "OK").mLine, "STATUS=0;OK");
}
