/*
 * Checks the integer, real, boolean, text and angle parameters: their stored bytes, text forms,
 * ranges, notifications, copies and links, and reads made while another thread writes.
 * Notifications runs one step under a temporary observer and returns the number of calls, which
 * separates silent changes from announced ones. Many checks set the stored value against the one
 * handed out: GetRawValue gives what was stored, whereas GetValue falls back to the default while
 * the parameter is not valid.
 */
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"

#include "nutils/tests/ParamBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <optional>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace NUtils;
using ParamBytes::Bytes;

namespace {

// Besides counting, it fails the running test when a notification carries a code other than 0.
struct NotificationCounter : NObserver {
    int calls = 0;
    NObservable* source = nullptr;
    void UpdateObserver(NObservable* s, void* a) override
    {
        ++calls;
        source = s;
        EXPECT_EQ(NObservable::CodeOf(a), 0);
    }
};

// Runs f and reports how many notifications the parameter sent.
int Notifications(NParam& p, const std::function<void()>& f)
{
    // The counter is attached just for the run of f, so earlier and later changes of p are not
    // counted.
    NotificationCounter c;
    p.AddObserver(&c);
    f();
    p.RemoveObserver(&c);
    return c.calls;
}

} // namespace

// ---- Binary object form: golden bytes, read back equal

TEST(NScalarParamBytes, EveryKindMatchesItsGoldenBytesAndReadsBack)
{
    NBoolParam b(false);
    b.Init(true, "flag");
    NIntParam i(true);
    i.Init(5, 0, 10, "abc");
    NIntParam fresh(false);
    NDoubleParam d(true);
    d.Init(1.0, -2.5, 10.0, "d");
    NStringParam s;
    s.Init("xyz", "s");
    NAngleParam a(true);
    a.InitAngle(NAngle(90, NAngle::DEGREES), NAngle(0, NAngle::DEGREES), NAngle(180, NAngle::DEGREES), "a");

    // The readers start out different from their writers, for example i2 not required against i
    // required, so equal bytes afterwards must come from the read.
    NBoolParam b2(false);
    NIntParam i2(false), fresh2(true);
    NDoubleParam d2(false);
    NStringParam s2("other text");
    NAngleParam a2(false);

    struct Case {
        const char* file;
        NParam* written;
        NParam* readBack;
    } cases[] = {
        {"params/bool.hex", &b, &b2},     {"params/int.hex", &i, &i2},      {"params/int_fresh.hex", &fresh, &fresh2},
        {"params/double.hex", &d, &d2},   {"params/string.hex", &s, &s2},   {"params/angle.hex", &a, &a2},
    };
    for (const auto& c : cases) {
        Bytes golden = ParamBytes::LoadHex(c.file);
        // An empty list would leave nothing to compare or to read back, so the test stops here.
        ASSERT_FALSE(golden.empty()) << c.file;
        EXPECT_EQ(ParamBytes::Written(*c.written), golden) << c.file;

        int told = Notifications(*c.readBack, [&] {
            // Clears the changed flag first; that it is still clear after ReadObject shows that
            // reading does not count as a value change.
            c.readBack->SetSaved();
            auto in = ParamBytes::Stream(golden);
            c.readBack->ReadObject(in);
            EXPECT_TRUE(in->IsEmpty()) << c.file;
        });
        EXPECT_EQ(told, 0) << c.file;
        EXPECT_FALSE(c.readBack->HasValueChanged()) << c.file;
        // Writing the object again after the read proves that no stored field was lost on the way
        // in.
        EXPECT_EQ(ParamBytes::Written(*c.readBack), golden) << c.file;
        EXPECT_EQ(c.readBack->GetName(), c.written->GetName());
        EXPECT_EQ(c.readBack->IsValid(), c.written->IsValid()) << c.file;
        EXPECT_EQ(c.readBack->ToString(), c.written->ToString()) << c.file;
        EXPECT_EQ(c.readBack->GetDefaultToString(), c.written->GetDefaultToString()) << c.file;
    }
    // The writer was initialised with true, yet its default stayed false: Init of a boolean sets
    // the value alone.
    EXPECT_FALSE(b2.GetDefaultValue());
    EXPECT_EQ(i2.GetMaxRange(), 10);
    // The reader was built from a ten character text, so the hint of 32 is there because of the
    // read.
    EXPECT_EQ(s2.GetSizeHint(), 32);
    EXPECT_DOUBLE_EQ(a2.GetDegrees(), 90.0);
}

TEST(NScalarParamBytes, ReadKeepsHeaderValidityEvenOutsideTheRange)
{
    NIntParam i(true);
    i.Init(5, 0, 10, "abc");
    Bytes bytes = ParamBytes::Written(i);
    // The low byte of the value lies eight bytes from the end. The value 5 has zeros in its upper
    // three bytes, so this one byte turns it into 50.
    bytes[bytes.size() - 8] = 50; // value 50, outside 0..10
    NIntParam r(true);
    r.ReadObject(ParamBytes::Stream(bytes));
    // The valid flag comes from the header and is not worked out again from the range. GetValue
    // therefore hands out 50 and does not fall back to the default 5.
    EXPECT_EQ(r.GetRawValue(), 50);
    EXPECT_TRUE(r.IsValid());
    EXPECT_EQ(r.GetValue(), 50);
}

// ---- Integer kind

TEST(NIntParam, FreshInitRangeAndNotifications)
{
    // Required and still empty means not valid, which the texts show as a question mark. The
    // default before Init is INT_MIN.
    NIntParam p(true);
    EXPECT_EQ(p.GetValue(), INT_MIN);
    EXPECT_FALSE(p.IsValid());
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.ToString(), "?");
    EXPECT_EQ(p.ToChar(), "?");
    EXPECT_TRUE(p.IsSetToDefault());

    p.Init(5, 0, 10, "n");
    EXPECT_EQ(p.GetValue(), 5);
    EXPECT_EQ(p.GetDefaultValue(), 5);
    EXPECT_TRUE(p.IsValid());
    EXPECT_FALSE(p.IsEmpty());

    // Just its address is used, as the mark of who made the change.
    int dummy;
    NotificationCounter c;
    p.AddObserver(&c);
    // A value outside 0..10 is stored and announced but marks the parameter not valid: raw gives
    // 11, GetValue the default 5, and the clamped value the nearer limit 10.
    p.SetValue(11, false, &dummy);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.source, &p);
    EXPECT_EQ(p.GetLastUpdater(), &dummy);
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetValue(), 5);
    EXPECT_EQ(p.GetRawValue(), 11);
    EXPECT_EQ(p.GetClampedValue(), 10);
    EXPECT_EQ(p.ToString(), "?");
    EXPECT_TRUE(p.IsSetToDefault()); // not valid answers the default

    // SetRange, unlike the single limits further down, checks the stored 11 against the new limits
    // at once, and does so without a notification.
    p.SetRange(0, 20);
    EXPECT_TRUE(p.IsValid());
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(p.ToString(), "11");

    // Same value twice: one notification, both set the changed flag.
    p.SetSaved();
    // Moves 11 to 12, which is the second notification counted. The repeat below moves nothing, so
    // it sets the changed flag and stays silent.
    p.SetValue(12);
    p.SetSaved();
    p.SetValue(12);
    EXPECT_TRUE(p.HasValueChanged());
    EXPECT_EQ(c.calls, 2);

    // Limits alone leave a stale validity until the next setter.
    p.SetMaxValue(11);
    EXPECT_TRUE(p.IsValid());
    // Blanks around the number are accepted. The minimum 13 now lies above the maximum 11, so no
    // value can fit.
    NIntParam::StaticSetMinValue(&p, "  13 ");
    EXPECT_EQ(p.GetMinRange(), 13);
    // The stored value is already 12, but the setter checks the limits again even when nothing
    // moves, and the parameter becomes not valid.
    p.SetValue(12);
    EXPECT_FALSE(p.IsValid());

    // Notify off: the change stays pending for the next notification.
    p.SetRange(0, 100);
    c.calls = 0;
    p.SetThisValue(40, false, nullptr, false);
    EXPECT_EQ(c.calls, 0);
    EXPECT_TRUE(p.HasChanged());
    p.SetEmpty(false);
    p.RemoveObserver(&c);
}

TEST(NIntParam, TextFormsAndCopies)
{
    // The last two entries are the exact ends of int, which must still be read; one step further
    // is refused in the test below.
    struct Case { const char* text; int value; } cases[] = {
        {"42", 42}, {"+3", 3}, {"  -7 ", -7}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
    };
    for (const auto& c : cases) {
        NIntParam p(true);
        p.SetValueAsString(c.text);
        EXPECT_EQ(p.GetValue(), c.value) << c.text;
        p.SetDefaultValueAsString(c.text);
        EXPECT_EQ(p.GetDefaultValue(), c.value) << c.text;
    }
    NIntParam p(65, true);
    // ToChar takes the number as a character code, 65 being A, while the text form of the default
    // holds its digits.
    EXPECT_EQ(p.ToChar(), "A");
    EXPECT_EQ(p.GetDefaultToString(), "65");

    NIntParam q(65, false);
    q.SetName("q");
    // Assignment takes over the value but keeps the target's own name and its requirement flag, as
    // the next checks show.
    EXPECT_EQ(Notifications(q, [&] { q = p; }), 1); // equal values still notify
    EXPECT_EQ(q.GetName(), "q");
    EXPECT_FALSE(q.IsValueRequired());
    EXPECT_TRUE(q == p);

    p.Init(3, 0, 5, "orig");
    NIntParam copy(p);
    // The copy constructor carries value, range and type code, but the name starts afresh.
    EXPECT_EQ(copy.GetName(), "(none)");
    EXPECT_EQ(copy.GetValue(), 3);
    EXPECT_EQ(copy.GetMaxRange(), 5);
    EXPECT_EQ(copy.GetType(), NParam::INT_PARAM);
}

// Text that is no whole number within int never reaches an integer: no
// wrapping past the int range, no number read from the start of other text.
TEST(NIntParam, TextThatIsNoWholeIntChangesNothing)
{
    // The length is given because the plain constructor would stop at the zero byte and yield 7, a
    // good number. The split literal keeps the 8 apart from the escape.
    const std::string withNul("7\0" "8", 3);
    const std::vector<std::string> refused = {
        "2147483648",  "-2147483649", "4294967297" /* wraps to 1 */, "-4294967296" /* wraps to 0 */,
        "99999999999999999999", "  -7abc", "13xyz", "2.5", "1e3", "0x10", "nan", "abc", "", "   ", "-", "+",
        "- 5", "7 8", withNul,
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE("\"" + text + "\"");
        NIntParam p(true);
        p.Init(5, 0, 10, "i");
        NotificationCounter c;
        p.AddObserver(&c);
        p.SetValueAsString(text);
        // Text can enter as value, default or either limit; each way in must refuse the same texts
        // and leave its field as Init set it.
        NParam::StaticSetValueAsString(&p, text);
        p.SetDefaultValueAsString(text);
        NIntParam::StaticSetMinValue(&p, text);
        NIntParam::StaticSetMaxValue(&p, text);
        p.RemoveObserver(&c);
        EXPECT_EQ(c.calls, 0);
        EXPECT_EQ(p.GetRawValue(), 5);
        EXPECT_TRUE(p.IsValid());
        EXPECT_EQ(p.GetDefaultValue(), 5);
        EXPECT_EQ(p.GetMinRange(), 0);
        EXPECT_EQ(p.GetMaxRange(), 10);
        EXPECT_FALSE(NParam::ReadInt(text).has_value());
    }
    // A whole number outside the parameter's own range is stored and marks
    // it not valid, as a value set directly does.
    NIntParam p(true);
    p.Init(5, 0, 10, "i");
    // 11 is a proper whole number, so it gets past the text check and is judged by the range
    // 0..10. GetValue then answers with the default 5.
    p.SetValueAsString("11");
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetValue(), 5);
}

// A whole-number field that others write with decimals takes them rounded to
// the nearest whole number, halves away from zero; what is no finite number,
// or rounds beyond int, stays refused. A plain field still refuses decimals.
TEST(NIntParam, AFieldThatTakesDecimalsRoundsThemHalvesAwayFromZero)
{
    struct Case {
        const char* text;
        std::optional<int> value; // none: refused
    };
    // The range is checked after rounding: 2147483647.4 rounds down to the largest int and is
    // taken, while 2147483647.5 rounds to 2147483648 and is refused. 1e400 is beyond a double, and
    // 0x1p3 is refused although C's own number reader would make 8 of it.
    const Case cases[] = {
        {"20.00", 20}, {"18.5", 19}, {"17.49", 17}, {"-1.5", -2}, {"-0.5", -1}, {"0.49", 0}, {" 2.5 ", 3},
        {"1e1", 10}, {"2147483647.4", 2147483647}, {"-2147483648.4", -2147483647 - 1},
        {"2147483647.5", std::nullopt}, {"-2147483648.5", std::nullopt}, {"1e10", std::nullopt},
        {"1e400", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"abc", std::nullopt},
        {"2.5x", std::nullopt}, {"0x1p3", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NIntParam p(true);
        // The range spans the whole of int, so a failing case can come from the text alone. The
        // smallest int is written as a subtraction because 2147483648 does not fit an int literal.
        p.Init(5, -2147483647 - 1, 2147483647, "i");
        p.SetTakesDecimals(true);
        EXPECT_EQ(p.ReadValue(c.text), c.value);
        p.SetValueAsString(c.text);
        // A refused text leaves the 5 from Init in place.
        EXPECT_EQ(p.GetValue(), c.value.value_or(5));
        NIntParam plain(true);
        plain.Init(5, -2147483647 - 1, 2147483647, "i");
        plain.SetValueAsString(c.text);
        // Without the decimals switch the field must agree with ReadInt, so 20.00 leaves it at 5.
        EXPECT_EQ(plain.GetValue(), NParam::ReadInt(c.text).value_or(5));
    }
}

// ---- Real kind

TEST(NDoubleParam, MovesOfMoreThanAMillionth)
{
    NDoubleParam p(true);
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetValue(), -2147483648.0);
    p.Init(1.0, 0.0, 10.0, "r");
    // The steps run in order, each measured from the value stored before it. 1.0000005 to 1.000002
    // moves 0.0000015 and is told; 1.000002 to 1.000003 moves about a millionth and is not. NaN is
    // silent both on the way in and on the way out, since a comparison with a NaN difference is
    // false.
    struct Case { double value; int notifications; } cases[] = {
        {1.0000005, 0}, {1.000002, 1}, {1.000003, 0}, {5.0, 1}, {NAN, 0}, {2.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Notifications(p, [&] { p.SetValue(c.value); }), c.notifications) << c.value;
        // NaN does not equal itself, so it cannot be checked with EXPECT_EQ.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(p.GetRawValue(), c.value); // stored even when silent
        }
    }
    p.SetValue(NAN);
    // NaN lies in no range, so the parameter is not valid. The clamped and raw getters pass it on,
    // while GetValue answers with the default 1.0.
    EXPECT_FALSE(p.IsValid());
    EXPECT_TRUE(std::isnan(p.GetClampedValue()));
    EXPECT_EQ(p.GetValue(), 1.0);
    EXPECT_TRUE(std::isnan(p.GetRawValue()));

    p.SetValue(1.5);
    EXPECT_EQ(p.ToString(), "1.500000");
    p.SetValue(20.0);
    EXPECT_EQ(p.ToString(), "20.000000"); // the stored value, valid or not
    EXPECT_EQ(p.GetClampedValue(), 10.0);
    // Texts of any length come out whole (127 characters and more).
    const std::pair<double, std::size_t> bigOnes[] = {{1e120, 127}, {2e120, 128}, {1e121, 129}, {1e300, 308},
                                                      {-1e300, 309}};
    for (const auto& [big, length] : bigOnes) {
        SCOPED_TRACE(big);
        p.SetValue(big);
        const std::string text = p.ToString();
        EXPECT_EQ(text.size(), length);
        EXPECT_EQ(text.substr(text.size() - 7), ".000000");
        // Reading the text back must give the same double, so no digit that matters was cut.
        EXPECT_EQ(std::stod(text), big);
    }
    // The real kind reads the number at the start of the text, 2.5e1 being 25, and takes text
    // without one as 0. The integer kind refuses both.
    p.SetValueAsString("2.5e1junk");
    EXPECT_EQ(p.GetRawValue(), 25.0);
    p.SetValueAsString("junk");
    EXPECT_EQ(p.GetRawValue(), 0.0);

    NDoubleParam e(false);
    e.SetValueIfEmpty(3.0);
    // The first call filled the parameter, so this one finds it not empty and changes nothing.
    e.SetValueIfEmpty(4.0);
    EXPECT_EQ(e.GetRawValue(), 3.0);
}

// ---- Boolean kind

TEST(NBoolParam, TextsNotificationsAndCopies)
{
    // The words are matched exactly and by case: true counts, True does not, and a word outside
    // the accepted ones means false.
    struct Case { const char* text; bool value; } cases[] = {
        {"1", true}, {"true", true}, {"yes", true}, {"oui", true}, {"ja", true},
        {"True", false}, {"YES", false}, {"0", false}, {"", false}, {"on", false},
    };
    for (const auto& c : cases) {
        // Starts from the opposite value, so the result has to come from the text.
        NBoolParam p(!c.value);
        p.SetValueAsString(c.text);
        EXPECT_EQ(p.GetValue(), c.value) << c.text;
    }
    NBoolParam p(false);
    EXPECT_TRUE(p.IsValid());
    // Assigning a plain bool is told only when the value moves, in contrast to assigning another
    // parameter further down.
    EXPECT_EQ(Notifications(p, [&] { p = false; }), 0);
    EXPECT_EQ(Notifications(p, [&] { p = true; }), 1);
    EXPECT_EQ(p.ToString(), "true");
    EXPECT_EQ(p.ToStringAsNumber(), "1");
    EXPECT_FALSE(p.IsSetToDefault());
    EXPECT_EQ(Notifications(p, [&] { p.ResetToDefault(); }), 1);

    p.Init(true, "b");
    EXPECT_FALSE(p.GetDefaultValue());
    NBoolParam q(true);
    q.SetDefaultValue(true);
    // Both hold true already, and the assignment still notifies once.
    EXPECT_EQ(Notifications(q, [&] { q = p; }), 1);
    NBoolParam copy(q);
    EXPECT_TRUE(copy.GetValue());
    // The default of true that was set on q does not get through the assignment and the copy.
    EXPECT_FALSE(copy.GetDefaultValue());
    EXPECT_FALSE(copy.IsEmpty());
    p.ClearThisValue();
    EXPECT_FALSE(p.IsValid());
}

// ---- Text kind

TEST(NStringParam, NotifiesEveryTimeAndValidity)
{
    NStringParam p;
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_FALSE(p.IsValid()); // empty text
    // Texts are told on each set, even when the same text comes again; the numeric kinds stay
    // silent there.
    EXPECT_EQ(Notifications(p, [&] { p.SetValue(std::string("a")); }), 1);
    EXPECT_EQ(Notifications(p, [&] { p.SetValue(std::string("a")); }), 1);
    // Setting an empty text still leaves the parameter not valid.
    p.SetValue(std::string(""));
    EXPECT_FALSE(p.IsValid());

    p.SetValue(3.14159, 2);
    EXPECT_EQ(p.GetValue(), "3.14");
    // 2.5 lies exactly halfway and goes to the even digit 2. An integer field that takes decimals
    // makes 3 of the same number.
    p.SetValue(2.5, 0);
    EXPECT_EQ(p.GetValue(), "2");

    NStringParam t("Mixed Case");
    EXPECT_EQ(t.GetSizeHint(), 10);
    // Clears the changed flag, so the check below shows that a change of case notifies without
    // counting as a value change.
    t.SetSaved();
    EXPECT_EQ(Notifications(t, [&] { t.ToUpper(); }), 1);
    EXPECT_EQ(t.GetValue(), "MIXED CASE");
    EXPECT_FALSE(t.HasValueChanged());
    t.ToLower();
    EXPECT_TRUE(t == "mixed case");

    NStringParam emptyOne;
    // With no characters to convert there is nothing to tell.
    EXPECT_EQ(Notifications(emptyOne, [&] { emptyOne.ToUpper(); }), 0);

    NStringParam copy(t);
    EXPECT_EQ(copy.GetValue(), "mixed case");
    // The copy takes the text and its default, but its size hint is 32 and not the 10 of the
    // source.
    EXPECT_EQ(copy.GetSizeHint(), 32);
    EXPECT_EQ(copy.GetDefaultValue(), "Mixed Case");
    EXPECT_FALSE(copy.IsSetToDefault());
    copy.ResetToDefault();
    EXPECT_TRUE(copy.IsSetToDefault());
}

// The MQTT link's delivery and the parts' update set values that the cycle
// and the HMI read meanwhile: a reader sees one of the values written, and
// a value that is set stays valid and not empty.
TEST(NScalarParams, AValueReadWhileAnotherThreadSetsItIsOneOfTheValuesWritten)
{
    NBoolParam flag(false);
    NIntParam count(true);
    count.Init(0, INT_MIN, INT_MAX, "count");
    NDoubleParam force(true);
    force.Init(0.0, -1e9, 1e9, "force");
    // Its count is a plain int: the writer thread raises it and this thread reads it after the
    // join.
    NotificationCounter told;
    flag.AddObserver(&told);
    constexpr int kWrites = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Odd steps write true and even ones false, starting from false, so each write moves the
        // flag. The number of writes is even, so the run ends on false, 123456 and 2.25e6.
        for (int i = 1; i <= kWrites; ++i) {
            flag.SetValue(i % 2 == 1);
            count.SetValue(i % 2 == 1 ? -7 : 123456);
            force.SetValue(i % 2 == 1 ? -0.5 : 2.25e6);
        }
        done = true;
    });
    int strange = 0;
    while (!done.load()) {
        const int c = count.GetValue();
        const double f = force.GetValue();
        // Zero is allowed because the reader may come before the first write. The two written
        // numbers differ across their bytes, so halves of both mixed together would give a value
        // outside this set.
        if ((c != 0 && c != -7 && c != 123456) || (f != 0.0 && f != -0.5 && f != 2.25e6))
            ++strange;
        if (flag.IsEmpty() || !flag.IsValid())
            ++strange;
    }
    writer.join();
    EXPECT_EQ(strange, 0);
    EXPECT_EQ(told.calls, kWrites); // every write moved the flag
    EXPECT_FALSE(flag.GetValue());
    EXPECT_EQ(count.GetValue(), 123456);
    EXPECT_EQ(force.GetValue(), 2.25e6);
}

// ---- Links of every kind

TEST(NStringParam, ATextReadWhileAnotherThreadReplacesItIsOneOfTheTextsWhole)
{
    // The HMI's writes, the cycle and the drawing threads replace texts that
    // other threads read meanwhile (the page the HMI shows, the pictures).
    const std::string shortText = "home";
    // A string this long needs memory of its own, while a short one usually sits inside the string
    // object, so each write also changes where the characters live.
    const std::string longText(4096, 'p');
    NStringParam page(shortText);
    std::atomic<bool> stop{false};
    // It only counts progress and orders no other data, so relaxed access is enough.
    std::atomic<int> writes{0};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            page.SetValue(i % 2 == 0 ? longText : shortText);
            writes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    int torn = 0;
    // Reads for as long as the writer takes for its first 20,000 texts.
    for (int i = 0; i < 2000000 && writes.load(std::memory_order_relaxed) < 20000; ++i) {
        // Each read takes its own copy and compares the whole of it, so a wrong length or a mix of
        // both texts counts as torn.
        const std::string seen = page.GetValue();
        if (seen != shortText && seen != longText)
            ++torn;
    }
    // Must come before the join, as the writer loops until it sees the flag.
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}

// The kinds differ in what crosses a link. Integers carry their default along and follow a reset,
// booleans and texts follow a reset, and reals keep the partner out of it.
TEST(NScalarParamLinks, PartnersFollowAndResetRules)
{
    NIntParam ia(true), ib(true);
    ia.Init(1, 0, 10, "a");
    ib.Init(2, 0, 10, "b");
    // Both are filled, so linking copies at once, from the caller to the argument: the 2 in ib
    // becomes 1.
    ia.LinkWith(&ib, true);
    EXPECT_EQ(ib.GetValue(), 1);
    ia.SetDefaultValue(7);
    ia.SetValue(4);
    EXPECT_EQ(ib.GetValue(), 4);
    EXPECT_EQ(ib.GetDefaultValue(), 7); // the partner's default comes along
    ia.ResetToDefault();
    EXPECT_EQ(ib.GetValue(), 7);

    NDoubleParam da(true), db(true);
    da.Init(1.0, 0, 10, "a");
    db.Init(2.0, 0, 10, "b");
    da.LinkWith(&db, true);
    da.SetValue(3.0);
    EXPECT_EQ(db.GetValue(), 3.0);
    da.SetDefaultValue(9.0);
    da.ResetToDefault(); // real kind: the partner is not told
    EXPECT_EQ(db.GetValue(), 3.0);
    // The last argument keeps the value from the partner, so da holds 5.0 while db stays at 3.0.
    da.SetValue(5.0, false, nullptr, true, false);
    EXPECT_EQ(db.GetValue(), 3.0);

    NBoolParam ba(false), bb(false);
    ba.LinkWith(&bb, true);
    ba.SetDefaultValue(true);
    ba.ResetToDefault();
    EXPECT_TRUE(bb.GetValue());

    NStringParam sa("x"), sb("y");
    // The two know each other, but the link is off. AutoEnableLink switches it on when both hold
    // the same text: x against y leaves it off, x against x turns it on.
    sa.LinkWith(&sb, false);
    sa.AutoEnableLink();
    EXPECT_FALSE(sa.IsLinkEnabled());
    sb.SetValue(std::string("x"));
    sa.AutoEnableLink();
    EXPECT_TRUE(sa.IsLinkEnabled());
    // A link works both ways: writing to sb changes sa and tells the observers of sa.
    EXPECT_EQ(Notifications(sa, [&] { sb = std::string("z"); }), 1);
    EXPECT_EQ(sa.GetValue(), "z");
    sa.SetDefaultValue("d");
    sa.ResetToDefault();
    EXPECT_EQ(sb.GetValue(), "d");
    EXPECT_EQ(sb.GetDefaultValue(), "y"); // text links copy no default

    NIntParam lone(true);
    lone.AutoEnableLink();
    EXPECT_FALSE(lone.IsLinkEnabled());
}

// ---- Angle kind

TEST(NAngleParam, DegreesInTextRadiansInside)
{
    NAngleParam p(true);
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetType(), NParam::ANGLE_PARAM);
    // The first angle is both value and default, the other two are the limits.
    p.InitAngle(NAngle(90, NAngle::DEGREES), NAngle(-720, NAngle::DEGREES), NAngle(720, NAngle::DEGREES), "a");
    p.SetRadians(M_PI);
    EXPECT_EQ(p.ToString(), "180.000000000000");
    // Text is in degrees whatever the getter's unit: 45 is an eighth of a turn, hence 50 gradians
    // and 0.125 turns.
    p.SetValueAsString("45");
    EXPECT_DOUBLE_EQ(p.GetRadians(), M_PI / 4);
    EXPECT_DOUBLE_EQ(p.GetDegrees(), 45.0);
    EXPECT_DOUBLE_EQ(p.GetGradians(), 50.0);
    EXPECT_DOUBLE_EQ(p.GetTurns(), 0.125);

    // Neighbouring entries give different angles and each lies within the 720 degrees either way,
    // so each setter must notify once and reach the partner.
    struct Case {
        std::function<void()> set;
        double degrees;
    } cases[] = {
        {[&] { p.SetDegrees(30); }, 30},     {[&] { p.SetGradians(100); }, 90},
        {[&] { p.SetTurns(0.5); }, 180},     {[&] { p.SetAngle(NAngle(-1, NAngle::TURNS)); }, -360},
        {[&] { p.SetRadians(M_PI / 2, false, nullptr, false, false); }, 90}, // trailing arguments ignored
    };
    NAngleParam partner(true);
    p.LinkWith(&partner, true);
    for (auto& c : cases) {
        EXPECT_EQ(Notifications(p, c.set), 1) << c.degrees;
        EXPECT_NEAR(p.GetDegrees(), c.degrees, 1e-9);
        EXPECT_NEAR(partner.GetDegrees(), c.degrees, 1e-9);
    }
    p.SetDegrees(800);
    // 800 is above the limit of 720. GetAngle still shows the stored angle.
    EXPECT_FALSE(p.IsValid());
    EXPECT_NEAR(p.GetAngle().GetDegrees(), 800, 1e-9);
    EXPECT_NEAR(p.GetDegrees(), 90, 1e-9); // the default while not valid
    EXPECT_NEAR(p.GetMaxAngle().GetDegrees(), 720, 1e-9);
}

// Text and setup use degrees while the inside uses radians. A default kept in the wrong unit would
// turn 30 degrees into 30 radians, about 1719 degrees, on the next reset.
TEST(NAngleParam, DefaultKeepsOneUnitSoResetGivesTheRightAngle)
{
    // Set from a setup file (degrees in text), read back, reset.
    NAngleParam p(true);
    p.InitAngle(NAngle(10, NAngle::DEGREES), NAngle(-360, NAngle::DEGREES), NAngle(360, NAngle::DEGREES), "a");
    EXPECT_NEAR(p.GetDefaultAngle().GetDegrees(), 10, 1e-9);
    // Moves away from the default, so the reset has something to undo.
    p.SetDegrees(50);
    p.ResetToDefault();
    EXPECT_NEAR(p.GetDegrees(), 10, 1e-9);
    EXPECT_TRUE(p.IsSetToDefault());

    p.SetDefaultValueAsString("30");
    EXPECT_EQ(p.GetDefaultToString(), "30.000000000000");
    EXPECT_NEAR(p.GetDefaultAngle().GetRadians(), M_PI / 6, 1e-12);
    p.ResetToDefault();
    EXPECT_NEAR(p.GetDegrees(), 30, 1e-9);
    EXPECT_TRUE(p.IsSetToDefault());

    // The text form of the default reads back to the same default.
    NAngleParam q(true);
    q.InitAngle(NAngle(0, NAngle::DEGREES), NAngle(-360, NAngle::DEGREES), NAngle(360, NAngle::DEGREES), "q");
    q.SetDefaultValueAsString(p.GetDefaultToString());
    EXPECT_NEAR(q.GetDefaultAngle().GetDegrees(), 30, 1e-9);

    // A reset notifies and reaches the partner like every angle setter.
    NAngleParam partner(true);
    // The move to 70 makes the reset to 30 a real change, and linking first hands the partner 70.
    p.SetDegrees(70);
    p.LinkWith(&partner, true);
    EXPECT_EQ(Notifications(p, [&] { p.ResetToDefault(); }), 1);
    EXPECT_NEAR(partner.GetDegrees(), 30, 1e-9);

    NAngleParam copy(p);
    EXPECT_EQ(copy.GetType(), NParam::ANGLE_PARAM);
    EXPECT_NEAR(copy.GetDefaultAngle().GetDegrees(), 30, 1e-9);
}
