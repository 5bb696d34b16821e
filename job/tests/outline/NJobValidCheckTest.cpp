/*
 * Covers a list of validity checks, each tying a parameter to a bit mask and an error key. Run is
 * given a requested mask and raises the error of the first matching check whose parameter is
 * invalid. A language object has to be bound before any error is raised. The last test looks at
 * the checks a shape point brings with it.
 */
#include "job/outline/NJobValidCheck.h"
#include "job/outline/NShapePoint.h"
#include "job/tests/JobTestUtil.h"

#include "nutils/param/NIntParam.h"

#include <gtest/gtest.h>

using NJob::NJobValidCheck;
using jobtest::KeyOf;

namespace {
class Owner_Language : public NUtils::NWLanguageDefinition {
public:
    Owner_Language() : NWLanguageDefinition("NJob", "CheckOwner") { LoadText(); }
    void DefineText() override
    {
        SetText("ERR_FIRST", "first");
        SetText("ERR_SECOND", "second");
    }
};
// Shared constants rather than repeated literals, because RemoveCheck tells keys apart by address
// and not by text.
const char* const ERR_FIRST = "ERR_FIRST";
const char* const ERR_SECOND = "ERR_SECOND";
} // namespace

TEST(NJobValidCheck, MaskTable)
{
    // Constructing the temporary definition loads its texts; the language is then opened by the
    // class ID.
    NUtils::NWLanguage language(Owner_Language().GetClassID());
    NUtils::NIntParam bad(true);
    bad.Init(0, 0, 10, "bad");
    bad.SetValue(20); // invalid
    // A check fires when the two masks share a bit. 21 is 16 + 4 + 1, so it answers to 4 but not
    // to 32, and a zero on either side never fires.
    struct Case {
        uint32_t checkMask;
        uint32_t requested;
        bool fires;
    } cases[] = {
        {0, 16, false},          {0, 0xFFFFFFFF, false}, {4, 4, true},   {4, 16, false},
        {5, 1, true},            {5, 16, false},         {16, 16, true}, {21, 4, true},
        {21, 32, false},         {32, 16, false},        {36, 32, true}, {48, 4, false},
        {0xFFFFFFFF, 4, true},   {0xFFFFFFFF, 16, true}, {21, 0, false},
    };
    for (const Case& c : cases) {
        NJobValidCheck list;
        list.SetLanguage(&language);
        list.AddCheck(&bad, c.checkMask, ERR_FIRST);
        EXPECT_EQ(KeyOf([&] { list.Run(c.requested); }), c.fires ? "ERR_FIRST" : "")
            << c.checkMask << " under " << c.requested;
    }
}

TEST(NJobValidCheck, OrderLanguageAndRemoval)
{
    NUtils::NWLanguage language(Owner_Language().GetClassID());
    NUtils::NIntParam a(true), b(true);
    a.Init(0, 0, 1, "a");
    b.Init(0, 0, 1, "b");
    a.SetValue(5);
    b.SetValue(5);
    NJobValidCheck list;
    list.AddCheck(&a, 16, ERR_FIRST);
    list.AddCheck(&b, 16, ERR_SECOND);
    EXPECT_EQ(KeyOf([&] { list.Run(16); }), ""); // no language bound yet
    list.SetLanguage(&language);
    EXPECT_EQ(KeyOf([&] { list.Run(16); }), "ERR_FIRST");

    static const char otherFirst[] = "ERR_FIRST"; // same text, other constant
    list.RemoveCheck(&a, 16, otherFirst);
    // Nothing was removed, though the text is equal.
    EXPECT_EQ(list.GetNumberOfChecks(), 2u);
    list.RemoveCheck(&a, 16, ERR_FIRST);
    EXPECT_EQ(KeyOf([&] { list.Run(16); }), "ERR_SECOND");
    list.ClearChecks();
    EXPECT_EQ(KeyOf([&] { list.Run(16); }), "");
}

TEST(NJobValidCheck, PointWithEveryValueInvalid)
{
    NJob::NShapePoint p("", nullptr);
    p.A.SetDegrees(1000.0);
    p.X.SetValue(500.0);
    EXPECT_EQ(KeyOf([&] { p.CheckIsJobValid(32); }), "");
    // The error names R although only A and X were set here.
    EXPECT_EQ(KeyOf([&] { p.CheckIsJobValid(4); }), "ERR_R_INVALID");
}
