// The five value widgets: fields and addresses as bound, writes from the HMI
// and their single echo, the fields the HMI may not write, the disable rule
// by user level, copies, destruction and non-finite values.

#include "BindingFixture.h"

#include "dcs/convert/NDcsOptions.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/param/NUIParam.h"
#include "nutils/system/NDiskSpace.h"
#include "ui/binding/widgets/NUxAngle.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/NHmiCycleLink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ValueWidgetTests {

using namespace NUtils;

namespace {

const std::string kPrefix = "amqp://page_test";

// Gives a field's address, or the text (none) when the address flag is unset. Reading value_URI
// alone could not tell an address that was never set from one set to an empty text.
template <class F>
std::string Address(const F& field)
{
    return field.__isset.value_URI ? field.value_URI : std::string("(none)");
}

// Collects the addresses that have watchers, without the watchers themselves. As a set it can be
// compared whole, so one writable address too many fails a test just as a lacking one does.
std::set<std::string> Watched()
{
    std::set<std::string> out;
    for (const auto& [address, watchers] : HmiToParamBroker::GetInstance()->GetObserverMap())
        out.insert(address);
    return out;
}

// Counts the notifications of what it observes.
struct Counter : NObserver {
    // Ignores who notified and with what; the bare count is enough to tell one run of a setter
    // from two.
    void UpdateObserver(NObservable*, void*) override { ++count; }
    int count = 0;
};

using ValueWidgetTest = BindingFixture;

TEST_F(ValueWidgetTest, DoubleWidgetBindsEveryFieldUnderItsOwnAddress)
{
    NUIDoubleParam feed;
    // The arguments are value, minimum, maximum and name. The start value also becomes the
    // default, which is why 2.5 is expected in both fields below.
    feed.Init(2.5, 0.0, 10.0, "Feed");
    feed.SetUnit(NUIParam::UNIT_MM);
    feed.SetPrecision(4);
    feed.SetFormatOptions(1);
    NUxDouble widget(&feed, kPrefix);
    const std::string base = kPrefix + "_Feed_";

    const UxDataDouble r = widget.GetRecord();
    EXPECT_EQ(r.label.value, "Feed") << "an empty label shows the name";
    EXPECT_EQ(Address(r.label), base + "UILabel");
    EXPECT_EQ(r.currentValue.value, 2.5);
    EXPECT_EQ(Address(r.currentValue), base + "Value");
    EXPECT_FALSE(r.readonly.value);
    // The read-only flag is part of the record but has no address, so no later message can carry a
    // change of it.
    EXPECT_EQ(Address(r.readonly), "(none)");
    EXPECT_FALSE(r.disable.value);
    EXPECT_EQ(Address(r.disable), base + "Disable");
    EXPECT_EQ(r.defaultValue.value, 2.5);
    EXPECT_EQ(Address(r.defaultValue), base + "DefaultValue");
    EXPECT_TRUE(r.visible.value);
    EXPECT_EQ(Address(r.visible), base + "Visible");
    EXPECT_EQ(r.minValue.value, 0.0);
    EXPECT_EQ(Address(r.minValue), base + "MinValue");
    EXPECT_EQ(r.maxValue.value, 10.0);
    EXPECT_EQ(Address(r.maxValue), base + "MaxValue");
    EXPECT_EQ(r.unit.value, "mm");
    EXPECT_EQ(Address(r.unit), base + "Unit");
    EXPECT_FALSE(r.defaultPosEntry.value) << "false only for format options 1";
    EXPECT_EQ(Address(r.defaultPosEntry), base + "DefaultPosEntry");
    EXPECT_EQ(r.numDigits, 4);
    // Only the value takes writes from the HMI.
    EXPECT_EQ(Watched(), std::set<std::string>{base + "Value"});
    EXPECT_TRUE(Drain().empty()) << "nothing is sent while binding";

    // The precision is read once, on construction.
    feed.SetPrecision(1);
    EXPECT_EQ(widget.GetRecord().numDigits, 4);
}

TEST_F(ValueWidgetTest, PlainBindingsCarryOnlyValueDefaultAndLimits)
{
    // These are the plain parameter types, which have no label, unit, visibility or format to
    // offer. The widgets must leave those fields unset instead of publishing addresses on which
    // nothing would ever arrive.
    NDoubleParam d(true);
    d.Init(1.5, -1.0, 3.0, "D");
    NIntParam i(true);
    i.Init(4, 1, 9, "I");
    NBoolParam b(true);
    b.Init(true, "B");
    NStringParam s;
    s.Init("text", "S");
    NAngleParam a(true);
    // Given in radians with limits 0 and pi; the record must show pi/2 as 90 and the upper limit
    // as 180 degrees.
    a.InitAngle(NAngle(M_PI / 2, NAngle::RADIANS), NAngle(0.0, NAngle::RADIANS), NAngle(M_PI, NAngle::RADIANS), "A");

    NUxDouble wd(&d, kPrefix);
    NUxInteger wi(&i, kPrefix);
    NUxBool wb(&b, kPrefix);
    NUxString ws(&s, kPrefix);
    NUxAngle wa(&a, kPrefix);

    EXPECT_EQ(wd.currentValue.value, 1.5);
    EXPECT_EQ(Address(wd.minValue), kPrefix + "_D_MinValue");
    EXPECT_EQ(wd.maxValue.value, 3.0);
    // A plain double offers no precision, so the widget falls back to 6 digits. A widget bound to
    // nothing, further down, keeps 3.
    EXPECT_EQ(wd.numDigits, 6);
    EXPECT_EQ(Address(wd.label), "(none)");
    EXPECT_FALSE(wd.__isset.visible);
    EXPECT_FALSE(wd.__isset.unit);
    EXPECT_FALSE(wd.__isset.defaultPosEntry);
    EXPECT_EQ(Address(wd.disable), "(none)");

    EXPECT_EQ(wi.currentValue.value, 4);
    EXPECT_EQ(wi.minValue.value, 1);
    EXPECT_EQ(Address(wi.maxValue), kPrefix + "_I_MaxValue");
    EXPECT_TRUE(wb.currentValue.value);
    EXPECT_EQ(Address(wb.defaultValue), kPrefix + "_B_DefaultValue");
    EXPECT_EQ(ws.currentValue.value, "text");
    EXPECT_EQ(ws.label.value, "");
    EXPECT_DOUBLE_EQ(wa.currentValue.value, 90.0) << "angles in degrees";
    EXPECT_DOUBLE_EQ(wa.maxValue.value, 180.0);
    EXPECT_EQ(wa.numDigits, 6);

    // A label without an address changes in the record but is never sent.
    NUxDouble unbound;
    EXPECT_EQ(unbound.numDigits, 3);
    // The notifier is a parameter this widget was never bound to. Its fields have no addresses, so
    // the refresh has nowhere to send anything.
    unbound.UpdateObserver(&d, nullptr);
    EXPECT_TRUE(Drain().empty());
}

struct WriteCase {
    const char* name;
    const char* written;
    const char* echoed; // none: nothing changes, nothing is sent
};

// One widget per kind over a UI parameter; each case writes to its "Value".
class WriteFixture : public ValueWidgetTest {
protected:
    void SetUp() override
    {
        ValueWidgetTest::SetUp();
        d.Init(1.0, 0.0, 10.0, "D");
        i.Init(3, 0, 10, "I");
        b.Init(false, "B");
        s.Init("", "S");
        // The limits of minus pi and pi are what the HMI sees as -180 and 180 degrees.
        a.InitAngle(NAngle(0.0, NAngle::RADIANS), NAngle(-M_PI, NAngle::RADIANS), NAngle(M_PI, NAngle::RADIANS), "A");
        StartInbound();
    }
    // The parameters belong to the fixture and the widgets to the test bodies, so the parameters
    // outlive the widgets that observe them.
    NUIDoubleParam d;
    NUIIntParam i;
    NUIBoolParam b;
    NUIStringParam s;
    NUIAngleParam a;
};

TEST_F(WriteFixture, AWriteReachesTheParameterAndIsEchoedOnceAsText)
{
    // All five widgets are alive at once, so the checks also show that a write to one address
    // sends nothing for the other four.
    NUxDouble wd(&d, kPrefix);
    NUxInteger wi(&i, kPrefix);
    NUxBool wb(&b, kPrefix);
    NUxString ws(&s, kPrefix);
    NUxAngle wa(&a, kPrefix);
    // The function applied is called after the write and looks at the parameter itself. The echo
    // is the complete list of expected messages, so a second echo of the same write fails the
    // case.
    struct Case {
        const char* address;
        const char* written;
        std::function<bool()> applied;
        Sent echo;
    };
    // The cases build on each other: the refused 99 must leave the 7 of an earlier case, and the
    // text that is no number must leave 2.5. Real numbers come back in the sender's own form with
    // six decimals, so a written 2.5 returns as 2.500000 and an angle of 45 as 45.000000.
    const std::vector<Case> cases = {
        {"_D_Value", "2.5", [&] { return d.GetValue() == 2.5; }, {{kPrefix + "_D_Value", "2.500000"}}},
        {"_I_Value", "7", [&] { return i.GetValue() == 7; }, {{kPrefix + "_I_Value", "7"}}},
        {"_B_Value", "yes", [&] { return b.GetValue(); }, {{kPrefix + "_B_Value", "true"}}},
        {"_S_Value", "text", [&] { return s.GetValue() == "text"; }, {{kPrefix + "_S_Value", "text"}}},
        {"_A_Value", "45", [&] { return std::abs(a.GetRadians() - M_PI / 4) < 1e-12; },
         {{kPrefix + "_A_Value", "45.000000"}}},
        // Outside the limits the write is refused: the value kept is sent again.
        {"_I_Value", "99", [&] { return i.GetValue() == 7; }, {{kPrefix + "_I_Value", "7"}}},
        // The same text again: the string parameter tells, the field did not change.
        {"_S_Value", "text", [&] { return s.GetValue() == "text"; }, {}},
        // Text that is no number is refused: the value kept is sent again.
        {"_D_Value", "not a number", [&] { return d.GetValue() == 2.5; }, {{kPrefix + "_D_Value", "2.500000"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " <- " + c.written);
        Write(kPrefix + c.address, c.written);
        EXPECT_TRUE(c.applied());
        // Draining in each pass also empties the queue for the next case.
        EXPECT_EQ(Drain(), c.echo);
    }
}

TEST_F(WriteFixture, AValueTheParameterCannotHoldIsRefusedAndTheKeptValueShownAgain)
{
    NUxDouble wd(&d, kPrefix);
    NUxInteger wi(&i, kPrefix);
    NUxAngle wa(&a, kPrefix);
    d.SetValue(4.0);
    i.SetValue(6);
    a.SetDegrees(30.0);
    Drain();
    struct Case {
        const char* address;
        const char* written;
        bool applied;
    };
    // Ranges: D 0 to 10, I 0 to 10, A -180 to 180 degrees.
    const std::vector<Case> cases = {
        {"_D_Value", "1e6", false},
        {"_D_Value", "-1e9", false},
        {"_D_Value", "10.0001", false},
        {"_D_Value", "10", true},
        {"_D_Value", "0", true},
        {"_I_Value", "nan", false},
        {"_I_Value", "", false},
        {"_I_Value", "4294967297", false}, // would wrap to 1
        {"_I_Value", "-4294967296", false}, // would wrap to 0
        {"_I_Value", "99999999999999999999", false},
        {"_I_Value", "2.5", false},
        {"_I_Value", "7x", false},
        {"_I_Value", "11", false},
        {"_I_Value", "-1", false},
        {"_I_Value", "10", true},
        {"_I_Value", " 0 ", true},
        {"_A_Value", "180.5", false},
        {"_A_Value", "-1e9", false},
        // A real number or an angle is its whole text, a finite decimal number.
        {"_D_Value", "", false},
        {"_D_Value", "abc", false},
        {"_D_Value", "5 mm", false},
        {"_D_Value", "0x8", false},
        {"_D_Value", "inf", false},
        {"_D_Value", "1e999", false},
        {"_D_Value", ".", false},
        {"_D_Value", "2e", false},
        {"_D_Value", "- 2", false},
        {"_A_Value", "abc", false},
        {"_A_Value", "", false},
        {"_A_Value", "45deg", false},
        {"_A_Value", "0x10", false},
        {"_A_Value", "nan", false},
        {"_D_Value", " +2.5 ", true},
        {"_D_Value", ".5", true},
        {"_D_Value", "5.", true},
        {"_D_Value", "1E-1", true},
        {"_A_Value", "-90", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " <- \"" + c.written + "\"");
        // All three values are noted, not just the one addressed, because a refused write must
        // leave its neighbours alone as well.
        const double dBefore = d.GetValue();
        const int iBefore = i.GetValue();
        const double aBefore = a.GetDegrees();
        testing::internal::CaptureStdout();
        Write(kPrefix + c.address, c.written);
        const std::string said = testing::internal::GetCapturedStdout();
        const Sent sent = Drain();
        // One message is due in both outcomes: an accepted write is echoed, a refused one is
        // answered with the value kept. Without that answer the HMI would go on showing a text the
        // parameter does not hold.
        ASSERT_EQ(sent.size(), 1u) << "the HMI is told the value the parameter holds";
        EXPECT_EQ(sent[0].first, kPrefix + c.address);
        if (c.applied) {
            EXPECT_EQ(said.find("refused"), std::string::npos) << said;
            // An accepted write skips the checks below, which demand that nothing changed. The
            // values it leaves behind are checked after the loop.
            continue;
        }
        EXPECT_NE(said.find("refused"), std::string::npos) << "the reason is told";
        EXPECT_EQ(d.GetValue(), dBefore);
        EXPECT_EQ(i.GetValue(), iBefore);
        EXPECT_EQ(a.GetDegrees(), aBefore);
        // A refused write must not leave a parameter marked as invalid either.
        EXPECT_TRUE(d.IsValid() && i.IsValid() && a.IsValid());
        // The expected text depends on the kind: std::to_string gives six decimals for the real
        // number and the angle (4.000000) and bare digits for the whole number (6). The angle is
        // taken in degrees, the unit used on its address.
        const std::string kept = std::string(c.address) == "_D_Value"   ? std::to_string(dBefore)
                                 : std::string(c.address) == "_I_Value" ? std::to_string(iBefore)
                                                                        : std::to_string(aBefore);
        EXPECT_EQ(sent[0].second, kept);
    }
    // What remains is the last accepted write of each kind: 1E-1 for D, the 0 between blanks for
    // I, and -90 for A. The many refused texts in between left no trace.
    EXPECT_EQ(d.GetValue(), 0.1);
    EXPECT_EQ(i.GetValue(), 0);
    EXPECT_DOUBLE_EQ(a.GetDegrees(), -90.0);
}

// A whole-number field that takes decimals (the distance between lenses, which
// a lab may send as 20.00) takes them from a page as from a job: rounded, half
// away from zero; text that is no number, or that rounds out of range, is
// refused and the kept value shown again.
TEST_F(WriteFixture, AWholeNumberFieldThatTakesDecimalsRoundsThemFromAPageToo)
{
    // Without this switch the same parameter refuses 2.5, as the test before this one shows.
    i.SetTakesDecimals(true);
    NUxInteger wi(&i, kPrefix);
    i.SetValue(6);
    Drain();
    struct Case {
        const char* written;
        int kept;
    };
    // With limits 0 to 10, 8.5 rounds to 9, and 10.4 rounds to 10, which is still in range. 10.5
    // rounds to 11 and -0.6 to -1, so both are refused. The last four cases keep 10 because 10.4
    // put it there; the range is applied to the rounded number, not to the text as written.
    const std::vector<Case> cases = {
        {"2.00", 2}, {"8.5", 9}, {"3.49", 3}, {"10.4", 10}, {"10.5", 10}, {"-0.6", 10}, {"abc", 10}, {"nan", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("_I_Value <- \"") + c.written + "\"");
        testing::internal::CaptureStdout();
        Write(kPrefix + "_I_Value", c.written);
        testing::internal::GetCapturedStdout();
        const Sent sent = Drain();
        EXPECT_EQ(i.GetValue(), c.kept);
        // One message follows whether the write was taken or refused, and it carries the whole
        // number the parameter holds: 2.00 comes back as 2.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].second, std::to_string(c.kept));
    }
}

TEST_F(WriteFixture, TheHmiCannotWriteLimitsDefaultsOrDecoration)
{
    NUxDouble wd(&d, kPrefix);
    // Goes through the widget's other published addresses. They carry values to the HMI only; if
    // one were watched, the HMI could widen the limits and then write a value the machine's own
    // limits forbid.
    for (const char* property : {"MinValue", "MaxValue", "DefaultValue", "UILabel", "Visible", "Disable", "Unit",
                                 "DefaultPosEntry"}) {
        SCOPED_TRACE(property);
        EXPECT_FALSE(In()->IsWatched(kPrefix + "_D_" + property));
        // 5 differs from the minimum 0, the maximum 10 and the default 1, so a write that reached
        // one of them would show below.
        Write(kPrefix + "_D_" + property, "5");
    }
    EXPECT_EQ(d.GetMin(), 0.0);
    EXPECT_EQ(d.GetMax(), 10.0);
    EXPECT_EQ(d.GetDefaultValue(), 1.0);
    EXPECT_TRUE(d.IsVisible());
    EXPECT_TRUE(d.IsEnabled());
    EXPECT_EQ(d.GetUnit(), 0);
    EXPECT_EQ(d.GetFormatOptions(), 0u);
    // A write that nobody watches for gets no answer at all, unlike a refused write to Value,
    // which is answered with the value kept.
    EXPECT_TRUE(Drain().empty());
}

TEST_F(WriteFixture, DecorationChangesAreSentAlsoForWidgetsThatFollowTheUserLevel)
{
    // Level 1 is required while the user level still stands at 0, so this widget is due to be
    // disabled as soon as it applies the level rule.
    i.SetRequiredUserLevel(1);
    NUxInteger wi(&i, kPrefix);
    NUxDouble wd(&d, kPrefix);
    Drain();
    // The first notification since binding. Besides the unit it applies the level rule, so Disable
    // goes out first, as true, and the unit follows.
    i.SetUnit(NUIParam::UNIT_MM);
    // The text (none) counts as no label. The field goes on showing the name D, so nothing changed
    // and no label is sent.
    d.SetUILabel("(none)");
    // Only format options 1 turn DefaultPosEntry off, so moving from 0 to 1 flips it from true to
    // false and sends it.
    d.SetFormatOptions(1);
    i.SetVisible(false);
    const Sent sent = Drain();
    EXPECT_EQ(sent, (Sent{{kPrefix + "_I_Disable", "true"},
                          {kPrefix + "_I_Unit", "mm"},
                          {kPrefix + "_D_DefaultPosEntry", "false"},
                          {kPrefix + "_I_Visible", "false"}}))
        << "the double's label stays its name";
}

TEST_F(WriteFixture, DisableFollowsTheRequiredUserLevelAndWritesBelowItAreRefused)
{
    i.SetRequiredUserLevel(2);
    // Set before the widget exists and below the required 2, so the widget has not been notified
    // of it. This is what lets the first record still say enabled.
    Users()->GetUserLevel()->SetValue(1);
    NUxInteger wi(&i, kPrefix);
    // The counterpart without a required level: it must not register with the user level at all,
    // or each login would notify widgets that have nothing to update.
    NUxDouble free(&d, kPrefix);
    EXPECT_FALSE(wi.GetRecord().disable.value) << "as first published: the parameter's own state";
    EXPECT_FALSE(Users()->GetUserLevel()->IsObserver(&free)) << "no level required: not following it";

    Users()->GetUserLevel()->SetValue(0); // any notification applies the full rule
    EXPECT_EQ(Drain(), (Sent{{kPrefix + "_I_Disable", "true"}}));

    testing::internal::CaptureStdout();
    Write(kPrefix + "_I_Value", "8");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(i.GetValue(), 3) << "refused below the required level";
    EXPECT_EQ(Drain(), (Sent{{kPrefix + "_I_Value", "3"}})) << "the HMI gets the value back";

    // Reaching the required level is enough: 2 against 2 enables the field again.
    Users()->GetUserLevel()->SetValue(2);
    EXPECT_EQ(Drain(), (Sent{{kPrefix + "_I_Disable", "false"}}));
    Write(kPrefix + "_I_Value", "8");
    EXPECT_EQ(i.GetValue(), 8);

    // A disabled parameter refuses writes whatever the level.
    i.SetEnabled(false);
    // The user level is still 2 here, so the refusal below can come only from the disabled state.
    Drain();
    testing::internal::CaptureStdout();
    Write(kPrefix + "_I_Value", "9");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(i.GetValue(), 8);
}

// The operator's side of the page errors: the page shown and what it was told.
class ToldLink : public NHmiCycleLink {
public:
    NUtils::NStringParam* GetCurrentPageParam() override { return nullptr; }
    // A fixed page name, so the expected texts below all begin with "settings: ".
    std::string GetCurrentPage() const override { return "settings"; }
    void SetCurrentPage(const std::string&) override {}
    std::map<std::string, int> GetScreenTable() const override { return {}; }
    // Joins page and text with a colon and a blank, the form in which the tests write their
    // expectations. The lock lets a report arrive on another thread than the one calling Take.
    void ReportPageError(const std::string& pageId, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        told.push_back(pageId + ": " + text);
    }
    // Hands out the collected texts and empties the list in one step under the lock, so no text is
    // returned twice or lost between reading and clearing. A test that calls it after each write
    // sees the texts of that write alone.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(told, {});
    }

private:
    // Guards the list of texts below, which is filled by ReportPageError and emptied by Take.
    std::mutex mutex;
    std::vector<std::string> told;
};

TEST_F(WriteFixture, EveryRefusedWriteIsToldOnThePageShownWithTheSettingAndWhy)
{
    // Some settings get a label and others none: the texts name a setting by its label (Feed,
    // Passes, Side) and otherwise by its parameter name (A, B).
    d.SetUILabel("Feed");
    i.SetUILabel("Passes");
    i.SetRequiredUserLevel(2);
    // The level meets the required 2 at first, so the early cases for Passes are refused for their
    // value alone. The access case lowers it to 1 right before its write.
    Users()->GetUserLevel()->SetValue(2);
    NUxDouble wd(&d, kPrefix);
    NUxInteger wi(&i, kPrefix);
    NUxAngle wa(&a, kPrefix);
    NUxBool wb(&b, kPrefix);
    NUIListParam l;
    l.SetName("L");
    l.SetUILabel("Side");
    l.AddItem(std::make_unique<NListItem>("Right", "", 1));
    l.AddItem(std::make_unique<NListItem>("Left", "", 2));
    NUxList wl(&l, kPrefix);
    ToldLink link;
    // Held in an optional so that the test can end the registration in the middle with reset(),
    // while the link itself lives on and can be asked what it was told.
    std::optional<RefusalsToldTo> telling(&link);
    struct Case {
        const char* address;
        std::string written;
        std::function<void()> before; // none: nothing
        const char* told;             // none: accepted, nothing told
    };
    // Ranges: D (Feed) 0 to 10, I (Passes) 0 to 10, A (no label) -180 to 180 degrees.
    const std::vector<Case> cases = {
        {"_D_Value", "1e6", {}, "settings: Feed was not changed: 1e6 is outside its range, 0 to 10."},
        {"_D_Value", "-0.5", {}, "settings: Feed was not changed: -0.5 is outside its range, 0 to 10."},
        {"_D_Value", "nan", {}, "settings: Feed was not changed: \"nan\" is not a finite number. Its range is 0 to 10."},
        {"_D_Value", "2.5", {}, nullptr},
        {"_I_Value", "4294967297", {},
         "settings: Passes was not changed: \"4294967297\" is not a whole number within its range, 0 to 10."},
        {"_I_Value", "7x", {}, "settings: Passes was not changed: \"7x\" is not a whole number within its range, 0 to 10."},
        {"_I_Value", "11", {}, "settings: Passes was not changed: 11 is outside its range, 0 to 10."},
        {"_I_Value", "4", {}, nullptr},
        {"_A_Value", "-200", {}, "settings: A was not changed: -200 is outside its range, -180 to 180."},
        // What the operator reads of a written text is its start, control characters shown as "?".
        {"_A_Value", std::string("nan\x1b[2J") + std::string(40, '9'), {},
         "settings: A was not changed: \"nan?[2J9999999999999999999999999...\" is not a finite number. Its range is "
         "-180 to 180."},
        {"_A_Value", "45", {}, nullptr},
        // Text that is no decimal number, for a real number or an angle.
        {"_D_Value", "5 mm", {}, "settings: Feed was not changed: \"5 mm\" is not a finite number. Its range is 0 to 10."},
        {"_D_Value", "", {}, "settings: Feed was not changed: \"\" is not a finite number. Its range is 0 to 10."},
        {"_A_Value", "abc", {}, "settings: A was not changed: \"abc\" is not a finite number. Its range is -180 to 180."},
        {"_A_Value", "0x10", {}, "settings: A was not changed: \"0x10\" is not a finite number. Its range is -180 to 180."},
        // A yes/no takes the words its parameter reads, a list the ids of its items.
        {"_B_Value", "maybe", {}, "settings: B was not changed: \"maybe\" is neither yes nor no."},
        {"_B_Value", "True", {}, "settings: B was not changed: \"True\" is neither yes nor no."},
        {"_B_Value", "", {}, "settings: B was not changed: \"\" is neither yes nor no."},
        {"_B_Value", "yes", {}, nullptr},
        {"_B_Value", "false", {}, nullptr},
        {"_L_Value", "7", {}, "settings: Side was not changed: \"7\" is none of its choices."},
        {"_L_Value", "-1", {}, "settings: Side was not changed: \"-1\" is none of its choices."},
        {"_L_Value", "abc", {}, "settings: Side was not changed: \"abc\" is none of its choices."},
        {"_L_Value", "2", {}, nullptr},
        // Access: below the required level, and while disabled.
        {"_I_Value", "5", [&] { Users()->GetUserLevel()->SetValue(1); },
         "settings: Passes was not changed: it is disabled now or needs a higher user level."},
        {"_D_Value", "5", [&] { d.SetEnabled(false); },
         "settings: Feed was not changed: it is disabled now or needs a higher user level."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " <- \"" + c.written + "\"");
        // A change made here stays in force for the cases that follow, which is why the two access
        // cases come last: placed earlier, they would turn later refusals by value into refusals
        // by access.
        if (c.before)
            c.before();
        // Drained after the step above, since lowering the level or disabling a parameter sends
        // messages of its own.
        Drain();
        testing::internal::CaptureStdout();
        Write(kPrefix + c.address, c.written);
        testing::internal::GetCapturedStdout();
        const Sent sent = Drain();
        // Accepted and refused writes alike end with the field being sent. Only the last message
        // is compared, so others may come before it.
        ASSERT_FALSE(sent.empty()) << "the field is sent again";
        EXPECT_EQ(sent.back().first, kPrefix + c.address);
        const std::vector<std::string> told = link.Take();
        if (c.told == nullptr)
            EXPECT_TRUE(told.empty());
        else
            EXPECT_EQ(told, std::vector<std::string>{c.told});
    }
    // The accepted writes are what remains: 2.5, 4, 45 degrees, false after an earlier yes, and
    // the list entry with id 2.
    EXPECT_DOUBLE_EQ(d.GetValue(), 2.5);
    EXPECT_EQ(i.GetValue(), 4);
    EXPECT_DOUBLE_EQ(a.GetDegrees(), 45.0);
    EXPECT_FALSE(b.GetValue());
    EXPECT_EQ(l.GetId(), 2);

    // A link that withdrew is told nothing more.
    telling.reset();
    testing::internal::CaptureStdout();
    Write(kPrefix + "_A_Value", "1e6");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(link.Take().empty());
}

TEST_F(WriteFixture, TheHostLinksSerialLineTakesOnlyASerialDeviceAndOnlyFromATechnician)
{
    NDcsOptions options;
    NUxString widget(&options.SimulationSerialPort, kPrefix);
    ToldLink link;
    // Declared after the link and so destroyed before it: the registration never points to a link
    // that is gone. The other tests that use a link keep this order too.
    RefusalsToldTo telling(&link);
    const std::string file = (folder.Path() / "setup" / "users.xml").string();
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before a case writes its path to the setting.
    std::ofstream(file) << "keep";
    // A pseudo terminal provides a real terminal device without serial hardware. O_NOCTTY keeps it
    // from becoming the controlling terminal of the test process. The device at its other end can
    // be opened only after grantpt and unlockpt, so these calls must come before its path is used.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // ptsname may return a pointer to static storage, so the path is copied into a string at once.
    const std::string device = ::ptsname(terminal);
    struct Case {
        int level;
        std::string written;
        const char* told; // a part of what the operator reads; none: taken
    };
    // The first case writes the good device at level 0, so the level alone can refuse it, and the
    // last writes the same path at level 1 and is taken. Between them, at level 1, come a regular
    // file, a folder, a path that names no device and an empty text, each refused for what it is.
    const std::vector<Case> cases = {
        {0, device, "it is disabled now or needs a higher user level"},
        {1, file, "is no serial device"},
        {1, (folder.Path() / "setup").string(), "is no serial device"},
        {1, "/dev/arvex-no-such-line", "is no serial device"},
        {1, "", "is no serial device"},
        {1, device, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " <- \"" + c.written + "\"");
        Users()->GetUserLevel()->SetValue(c.level);
        // Noted anew for each case, because a refusal must keep whatever the setting held right
        // before this write.
        const std::string before = options.SimulationSerialPort.GetValue();
        Drain();
        testing::internal::CaptureStdout();
        Write(kPrefix + "_SimulationSerialPort_Value", c.written);
        testing::internal::GetCapturedStdout();
        const std::vector<std::string> told = link.Take();
        if (c.told == nullptr) {
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(options.SimulationSerialPort.GetValue(), c.written);
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
        EXPECT_EQ(options.SimulationSerialPort.GetValue(), before);
    }
    ::close(terminal);
    // Reads the file back whole. Checking a path for being a serial device must not alter what
    // lies there, and a truncated or overwritten file would show here.
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

// Texts from the HMI: bounded in length whatever they are written to, a
// choice among its parameter's choices, a host address where the parameter
// names the laboratory host. A refused text is told and leaves the value.
TEST_F(WriteFixture, TextsAreBoundedTakeOnlyTheirChoicesAndTheLabHostOnlyAnAddress)
{
    NDcsOptions options;
    NUIStringParam tab;
    tab.Init("1", "Tab");
    // Choices are texts and are matched exactly: " 2" with a leading blank is refused although 2
    // is a choice.
    tab.SetChoices({"1", "2", "3"});
    NUxString wTab(&tab, kPrefix);
    NUxString wHost(&options.IpAddress, kPrefix);
    NUxString ws(&s, kPrefix);
    NUxDouble wd(&d, kPrefix);
    ToldLink link;
    RefusalsToldTo telling(&link);
    // Exactly the longest text allowed. It is taken, while the case with one more character is
    // refused, which pins the limit from both sides.
    const std::string limit(NUxBinding::kMaxTextLength, 'x');
    // A label of a host name may have at most 63 characters: these 63 followed by .local are
    // taken, and with one more a they are refused.
    const std::string label63(63, 'a');
    struct Case {
        NStringParam* param; // none: the number D
        std::string written;
        const char* told; // a part of what the operator reads; none: taken
    };
    // Parts of the expected texts, looked up with find, because the full text also names the
    // setting and quotes what was written.
    const char* const kTooLong = "more than the 1024 a setting takes";
    const char* const kNoChoice = "is none of its choices";
    const char* const kNoHost = "is neither an IPv4 address (such as 192.168.0.10) nor a host name";
    const std::vector<Case> cases = {
        // Any text: the length only.
        {&s, limit + "x", kTooLong},
        {&s, std::string(100000, 'y'), kTooLong},
        {&s, limit, nullptr},
        {&s, "", nullptr},
        // A number is refused for its length before it is read.
        {nullptr, std::string(100000, '1'), kTooLong},
        {nullptr, "2", nullptr},
        // Choices: exactly one of them.
        {&tab, "99", kNoChoice},
        {&tab, "-1", kNoChoice},
        {&tab, "abc", kNoChoice},
        {&tab, "", kNoChoice},
        {&tab, " 2", kNoChoice},
        {&tab, std::string(100000, '2'), kTooLong},
        {&tab, "3", nullptr},
        // The laboratory host: an IPv4 address or a host name.
        {&options.IpAddress, "999.999.1.1", kNoHost},
        {&options.IpAddress, "256.1.1.1", kNoHost},
        {&options.IpAddress, "10.1.1", kNoHost},
        {&options.IpAddress, "010.1.1.1", kNoHost},
        {&options.IpAddress, "", kNoHost},
        {&options.IpAddress, "lab host", kNoHost},
        {&options.IpAddress, "lab_host", kNoHost},
        {&options.IpAddress, "-lab.local", kNoHost},
        {&options.IpAddress, "lab-.local", kNoHost},
        {&options.IpAddress, "lab..local", kNoHost},
        {&options.IpAddress, "lab.local;reboot", kNoHost},
        {&options.IpAddress, label63 + "a.local", kNoHost},
        {&options.IpAddress, std::string(100000, '1'), kTooLong},
        {&options.IpAddress, "192.168.0.10", nullptr},
        {&options.IpAddress, "lab-host", nullptr},
        {&options.IpAddress, "Lab1.example.com", nullptr},
        {&options.IpAddress, label63 + ".local", nullptr},
        {&options.IpAddress, "127.0.0.1", nullptr},
    };
    for (const Case& c : cases) {
        // A null parameter stands for the number D, whose address uses that letter; otherwise the
        // parameter's own name gives the address.
        const std::string address = kPrefix + "_" + (c.param != nullptr ? c.param->GetName() : "D") + "_Value";
        // Just the first 40 characters and the length go into the trace, since some of the texts
        // are 100000 characters long.
        SCOPED_TRACE(address + " <- \"" + c.written.substr(0, 40) + "\" (" + std::to_string(c.written.size()) + ")");
        // The number is noted in the form std::to_string gives, such as 1.000000. That is also the
        // form in which it is sent, so the same text serves for the comparison with the last
        // message.
        const std::string before = c.param != nullptr ? c.param->GetValue() : std::to_string(d.GetValue());
        Drain();
        testing::internal::CaptureStdout();
        Write(address, c.written);
        testing::internal::GetCapturedStdout();
        const std::vector<std::string> told = link.Take();
        const std::string after = c.param != nullptr ? c.param->GetValue() : std::to_string(d.GetValue());
        if (c.told == nullptr) {
            EXPECT_TRUE(told.empty()) << (told.empty() ? "" : told[0]);
            // For the number the two texts differ in form (2 against 2.000000), so only text
            // parameters are compared with what was written.
            if (c.param != nullptr)
                EXPECT_EQ(after, c.written);
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
        EXPECT_LT(told[0].size(), 300u) << "the operator reads the start of the text only";
        EXPECT_EQ(after, before) << "the value is kept";
        const Sent sent = Drain();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), (std::pair<std::string, std::string>{address, before})) << "and shown again";
    }
}

// A full disk: the lab host's address the HMI writes cannot be saved, so it
// is not taken; the operator reads why (the folder, no space left) and the
// page shows the address its file keeps. With room again the next write is
// saved at once.
TEST_F(WriteFixture, ALabHostAddressAFullDiskCannotSaveIsRefusedAndTheKeptOneShown)
{
    NDcsOptions options;
    // As the machine keeps it: in its setup file, withdrawn before it goes.
    NSetupSystem::Add(NDcsOptions::kSetupAddress, &options.IpAddress);
    // Takes the parameter out of the setup system when the test ends, also when a failed ASSERT
    // returns early. It is declared after options and so destroyed before it, which keeps the
    // setup system from holding a pointer to a destroyed parameter.
    struct Withdraw {
        NUtils::NParam* param;
        ~Withdraw() { NSetupSystem::Remove(NDcsOptions::kSetupAddress, param); }
    } withdraw{&options.IpAddress};
    NUxString wHost(&options.IpAddress, kPrefix);
    ToldLink link;
    RefusalsToldTo telling(&link);
    const std::string address = kPrefix + "_IpAddress_Value";
    const std::string setup = (folder.Path() / "setup").string();
    // Reads the file again on each call, so the checks see what is on disk at that moment and not
    // what the parameter holds.
    const auto saved = [&] { return folder.ReadFile("setup/commPreferences.xml"); };

    // A first write with room on the disk, so that there is a saved address to fall back on later.
    Write(address, "192.168.0.20");
    EXPECT_TRUE(link.Take().empty());
    EXPECT_NE(saved().find(">192.168.0.20<"), std::string::npos) << "saved as it is taken";

    auto disk = std::make_shared<NFakeDiskSpace>();
    // From here until the end of the test the free space is whatever the fake reports. The test
    // keeps its own pointer to it and can change the figure in between.
    NScopedDiskSpace scoped(disk);
    disk->SetFreeBytes(0);
    // Drops the echo of the first write, which carries the very address expected back after the
    // refusal.
    Drain();
    testing::internal::CaptureStdout();
    Write(address, "10.0.0.7");
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> told = link.Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("was not changed: \"10.0.0.7\" could not be saved"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(setup + ": no space left"), std::string::npos) << told[0];
    // The parameter and the file must both keep the old address. If only one did, the running
    // program and its setup file would disagree until the next start.
    EXPECT_EQ(options.IpAddress.GetValue(), "192.168.0.20");
    EXPECT_EQ(saved().find("10.0.0.7"), std::string::npos);
    EXPECT_NE(saved().find(">192.168.0.20<"), std::string::npos);
    const Sent sent = Drain();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (std::pair<std::string, std::string>{address, "192.168.0.20"})) << "the page shows it";

    // With no figure set the disk has room again. The same address is now taken and saved, so the
    // refusal left nothing behind that blocks a second try.
    disk->SetFreeBytes(std::nullopt);
    Write(address, "10.0.0.7");
    EXPECT_TRUE(link.Take().empty());
    EXPECT_EQ(options.IpAddress.GetValue(), "10.0.0.7");
    EXPECT_NE(saved().find(">10.0.0.7<"), std::string::npos);
}

// Any other save that fails (the autosave's, a job's files) is told on the
// page shown with the file and the cause, once a minute per file at most;
// without a link to tell it to, nothing is.
TEST_F(WriteFixture, AFailedSaveIsToldWithTheFileAndTheCauseOnceAMinute)
{
    auto disk = std::make_shared<NFakeDiskSpace>();
    NScopedDiskSpace scoped(disk);
    disk->SetFreeBytes(0);
    const std::string path = (folder.Path() / "setup" / "counters.xml").string();
    const std::string other = (folder.Path() / "setup" / "tray.xml").string();
    {
        // The inner scope ends the registration before the last part, which needs a failed save
        // with no link registered.
        ToldLink link;
        RefusalsToldTo telling(&link);
        EXPECT_FALSE(NSafeFile::Replace(path, "<root/>"));
        const std::vector<std::string> told = link.Take();
        ASSERT_EQ(told.size(), 1u);
        // The text runs from effect to cause: the file that was to be saved, the temporary file
        // beside it that could not be written, and the folder that has no space.
        EXPECT_NE(told[0].find(path + " could not be saved: cannot write " + path + ".tmp: " +
                               (folder.Path() / "setup").string() + ": no space left"),
                  std::string::npos)
            << told[0];
        // The call still returns false to its caller; only the telling is held back. The limit
        // counts per file, so tray.xml right after it is told at once.
        EXPECT_FALSE(NSafeFile::Replace(path, "<root/>"));
        EXPECT_TRUE(link.Take().empty()) << "told once a minute";
        EXPECT_FALSE(NSafeFile::Replace(other, "<root/>"));
        EXPECT_EQ(link.Take().size(), 1u) << "each file";
    }
    ToldLink gone;
    // A third file name, not used above, so the silence cannot come from the once-a-minute rule.
    EXPECT_FALSE(NSafeFile::Replace((folder.Path() / "setup" / "x.xml").string(), "<root/>"));
    EXPECT_TRUE(gone.Take().empty());
}

TEST_F(WriteFixture, ACopyBindsAnewWithoutASecondSetterAndWidgetsUnregisterAsTheyGo)
{
    Counter counter;
    // Registered directly with the parameter, next to the widgets, to count how often a write from
    // the HMI sets it.
    s.AddObserver(&counter);
    auto original = std::make_unique<NUxString>(&s, kPrefix);
    // Changes the original's record only, not the parameter. A copy that took over the record
    // would carry this false along.
    original->visible.__set_value(false); // as a page might
    auto copy = std::make_unique<NUxString>(*original);
    EXPECT_TRUE(copy->GetRecord().visible.value) << "built from the parameter, not the record";
    EXPECT_EQ(In()->GetObserverMap().at(kPrefix + "_S_Value").size(), 2u) << "one per widget, one serving";

    // Two widgets now watch this address. If both ran the setter, the parameter would notify twice
    // and the count would be 2.
    Write(kPrefix + "_S_Value", "once");
    EXPECT_EQ(counter.count, 1) << "the setter ran once";

    copy.reset();
    Write(kPrefix + "_S_Value", "after the copy");
    EXPECT_EQ(s.GetValue(), "after the copy") << "the original serves again";
    NUxString assigned;
    // Assignment binds a widget that was built without a parameter, so it can take over the
    // address once the original is gone.
    assigned = *original;
    original.reset();
    Write(kPrefix + "_S_Value", "assigned");
    EXPECT_EQ(s.GetValue(), "assigned");
    EXPECT_FALSE(s.IsObserver(original.get()));
    // The counter is a local and the parameter outlives it, so it must be taken off before the
    // test ends, or the parameter would keep a pointer to a destroyed observer.
    s.RemoveObserver(&counter);
}

TEST_F(WriteFixture, ADestroyedWidgetLeavesNoWatcherAndNoObserver)
{
    {
        // With a required level the widget registers in three places: as watcher of its address,
        // as observer of its parameter and as observer of the user level. Its destructor has to
        // undo all three.
        i.SetRequiredUserLevel(1);
        NUxInteger wi(&i, kPrefix);
        EXPECT_TRUE(In()->IsWatched(kPrefix + "_I_Value"));
        EXPECT_EQ(Users()->GetUserLevel()->GetNumberOfObserver(), 1u);
    }
    EXPECT_FALSE(In()->IsWatched(kPrefix + "_I_Value"));
    EXPECT_EQ(i.GetNumberOfObserver(), 0u);
    EXPECT_EQ(Users()->GetUserLevel()->GetNumberOfObserver(), 0u);
    // The address has no watcher left, so the write reaches nothing and the value stays at the 3
    // from SetUp.
    Write(kPrefix + "_I_Value", "9");
    EXPECT_EQ(i.GetValue(), 3);
}

TEST_F(ValueWidgetTest, ANaNIsSentAgainOnEveryNotification)
{
    NDoubleParam d(true);
    d.Init(1.0, -1e9, 1e9, "D");
    NUxDouble widget(&d, kPrefix);
    // Outside its limits the parameter reads as its default, here not a number.
    d.SetDefaultValue(std::nan(""));
    // 2e9 lies above the maximum of 1e9, so reading the value falls back on the default, which was
    // just made not a number.
    d.SetValue(2e9, false, nullptr, false);
    ASSERT_TRUE(std::isnan(d.GetValue()));
    // A NaN is unequal to itself, so comparing old and new finds a change each time. Both rounds
    // therefore send the value and the default again, while the unchanged limits stay silent.
    for (int round = 0; round < 2; ++round) {
        widget.UpdateObserver(&d, nullptr);
        const Sent sent = Drain();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].first, kPrefix + "_D_Value");
        EXPECT_EQ(sent[1].first, kPrefix + "_D_DefaultValue");
        for (const auto& [address, text] : sent)
            EXPECT_NE(text.find("nan"), std::string::npos) << address;
    }
    widget.UpdateObserver(nullptr, nullptr);
    EXPECT_TRUE(Drain().empty()) << "no notifier: nothing";
}

TEST_F(ValueWidgetTest, LabelsShowTheNameOnlyForNumbersAndAngles)
{
    NUIDoubleParam d;
    d.Init(0, 0, 1, "Feed");
    // One label is the text (none) and the other is empty; both count as no label, and the name is
    // shown in their place. The whole number below has no label either, but its field stays empty.
    d.SetUILabel("(none)");
    NUIAngleParam a;
    a.InitAngle(NAngle(0.0, NAngle::RADIANS), NAngle(0.0, NAngle::RADIANS), NAngle(1.0, NAngle::RADIANS), "Tilt");
    a.SetUILabel("");
    NUIIntParam i;
    i.Init(0, 0, 1, "Count");
    NUxDouble wd(&d, kPrefix);
    NUxAngle wa(&a, kPrefix);
    NUxInteger wi(&i, kPrefix);
    EXPECT_EQ(wd.label.value, "Feed");
    EXPECT_EQ(wa.label.value, "Tilt");
    EXPECT_EQ(wi.label.value, "");
    // A change of value runs a refresh, after which the field must still show the name and not the
    // text (none).
    d.SetValue(0.5);
    EXPECT_EQ(wd.GetRecord().label.value, "Feed");
}

TEST_F(WriteFixture, AWriteOnlyEntryNeverShowsOrSendsTheText)
{
    // Set before the widget is built, so an ordinary string widget would show this text in its
    // record from the start.
    s.SetValue("typed before");
    NUxString secret(&s, kPrefix, true);
    EXPECT_EQ(secret.GetRecord().currentValue.value, "");
    // The write reaches the parameter as usual, but the single echo an ordinary string widget
    // sends is left out here, since it would carry the typed text back.
    Write(kPrefix + "_S_Value", "4615");
    EXPECT_EQ(s.GetValue(), "4615");
    EXPECT_EQ(secret.GetRecord().currentValue.value, "");
    EXPECT_TRUE(Drain().empty());
    s.SetValue("");
    EXPECT_EQ(Drain(), (Sent{{kPrefix + "_S_Value", ""}})) << "emptied: the HMI clears its field";
}

} // namespace

} // namespace ValueWidgetTests
