/*
 * Checks the parameters that add display settings, such as label, unit and visibility, to the
 * value kinds. Watched puts a normal and an HMI observer on one parameter, which shows whom a
 * change reaches: a display setting is told to the HMI observer alone, a value change to both.
 * Further tests pin down the type codes, the stored bytes, what copying carries over, and how a
 * button handles incoming texts. The two-thread test uses latches to force one exact order of
 * events.
 */
#include "nutils/param/NUIParam.h"

#include "nutils/param/NParamGroup.h"
#include "nutils/tests/ParamBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>

using namespace NUtils;

namespace {
struct CallCounter : NObserver {
    int calls = 0;
    void UpdateObserver(NObservable*, void*) override { ++calls; }
};

// One ordinary observer and one HMI binding on a parameter.
struct Watched {
    explicit Watched(NParam& param) : mParam(param)
    {
        param.AddObserver(&ordinary, OBSERVER_NORMAL);
        param.AddObserver(&hmi, OBSERVER_HMI);
    }
    // Uses the parameter again, so a Watched must be declared after the parameter it watches and
    // be destroyed before it.
    ~Watched()
    {
        mParam.RemoveObserver(&ordinary);
        mParam.RemoveObserver(&hmi);
    }
    NParam& mParam;
    CallCounter ordinary;
    CallCounter hmi;
};
} // namespace

TEST(NUIParam, DecorationReachesOnlyTheHmiBindings)
{
    NUIDoubleParam param;
    param.Init(1.0, 0.0, 10.0, "speed");
    // Clears the changed flag left by Init, so the later check speaks for the decoration alone.
    param.SetSaved();
    Watched watched(param);

    param.SetVisible(false);
    EXPECT_EQ(watched.ordinary.calls, 0);
    EXPECT_EQ(watched.hmi.calls, 1);
    // Neither call differs from what is already there, as the parameter is hidden and its label
    // empty.
    param.SetVisible(false);
    param.SetUILabel("");
    EXPECT_EQ(watched.hmi.calls, 1) << "unchanged decoration tells nobody";
    EXPECT_FALSE(param.HasValueChanged()) << "decoration is not a value change";

    // The restriction is lifted again: a value change reaches both.
    param.SetValue(2.0);
    EXPECT_EQ(watched.ordinary.calls, 1);
    EXPECT_EQ(watched.hmi.calls, 2);

    // The steps build on each other: the second SetEnabled(false) and the second label are silent
    // because the step before already made that change.
    struct Step {
        std::function<void()> change;
        bool notifies;
    } steps[] = {
        {[&] { param.SetEnabled(false); }, true},   {[&] { param.SetEnabled(false); }, false},
        {[&] { param.SetUnit(1); }, true},          {[&] { param.SetPrecision(3); }, true},
        {[&] { param.SetFormatOptions(4); }, true}, {[&] { param.SetUILabel("Speed"); }, true},
        {[&] { param.SetUILabel("Speed"); }, false},
    };
    for (auto& step : steps) {
        int before = watched.hmi.calls;
        step.change();
        EXPECT_EQ(watched.hmi.calls - before, step.notifies ? 1 : 0);
    }
    // Still the one call from SetValue(2.0); none of the steps reached the normal observer.
    EXPECT_EQ(watched.ordinary.calls, 1);
    EXPECT_EQ(param.GetUILabel(), "Speed");
    EXPECT_TRUE(param.IsDisabled());
    EXPECT_EQ(param.GetPrecision(), 3u);
    EXPECT_EQ(param.GetFormatOptions(), 4u);

    // A tree's root is not told of decoration changes either.
    NParamGroup group("root");
    // The group is marked as changed by a new value in a member, but not by hiding that member.
    NUIBoolParam flag;
    group.Add(flag);
    flag.SetVisible(false);
    EXPECT_FALSE(group.IsChanged());
    flag = true;
    EXPECT_TRUE(group.IsChanged());
}

// A decoration is changed on one thread (the HMI's) while the value changes
// on another (the link's delivery, a part's update): the decoration's
// notification reaches the HMI bindings alone, and the value's change still
// reaches every observer once, whichever comes first.
TEST(NUIParam, DecorationOnOneThreadLeavesAValueChangeOnAnotherWhole)
{
    struct Binding : NObserver {
        std::atomic<int> calls{0};
        std::latch inside{1};
        std::latch go{1};
        bool holdFirst = false;
        void UpdateObserver(NObservable*, void*) override
        {
            // Just the first call is held. The value change enters here a second time from the
            // other thread before go is released, and would wait for ever if it were held too.
            if (calls++ == 0 && holdFirst) {
                inside.count_down();
                go.wait();
            }
        }
    };
    struct Counting : NObserver {
        std::atomic<int> calls{0};
        void UpdateObserver(NObservable*, void*) override { ++calls; }
    };

    // The value changes and is told while the decoration's notification is
    // still running on the HMI's thread.
    {
        NUIDoubleParam param;
        param.Init(1.0, 0.0, 10.0, "speed");
        Counting ordinary;
        Binding hmi;
        // Set before the thread starts, so the plain bool needs no protection.
        hmi.holdFirst = true;
        param.AddObserver(&ordinary, OBSERVER_NORMAL);
        param.AddObserver(&hmi, OBSERVER_HMI);
        std::thread decorating([&] { param.SetVisible(false); });
        // From here on the decorating thread is known to stand inside its notification.
        hmi.inside.wait();
        // Has to run through while the other notification is still open, and must not inherit its
        // limit to HMI observers.
        param.SetValue(2.0);
        EXPECT_EQ(ordinary.calls.load(), 1) << "the value's change reaches the ordinary observer";
        // Must precede the join, because the decorating thread waits for it.
        hmi.go.count_down();
        decorating.join();
        EXPECT_EQ(hmi.calls.load(), 2);
        EXPECT_EQ(ordinary.calls.load(), 1);
        EXPECT_FALSE(param.IsVisible());
        // The limit set for the decoration is gone once both notifications are over.
        EXPECT_EQ(param.GetRestriction(), OBSERVER_NORMAL);
    }

    // The value's change is marked on the link's thread, the decoration
    // changes on the HMI's, then the link's thread tells its change.
    {
        NUIDoubleParam param;
        param.Init(1.0, 0.0, 10.0, "speed");
        Counting ordinary;
        Binding hmi;
        param.AddObserver(&ordinary, OBSERVER_NORMAL);
        param.AddObserver(&hmi, OBSERVER_HMI);
        int link = 0;
        // The two latches fix the order: the value is marked, the decoration is changed and told,
        // and then the value is told.
        std::latch marked{1};
        std::latch decorated{1};
        std::thread changing([&] {
            // The two closing false arguments hold back the notification and the link update, so
            // the change is only marked.
            param.SetValue(3.0, false, &link, false, false);
            marked.count_down();
            decorated.wait();
            param.NotifyObservers();
        });
        marked.wait();
        param.SetUILabel("Speed");
        // The decoration was told to the HMI observer, and the value change is still waiting for
        // its own notification.
        EXPECT_EQ(hmi.calls.load(), 1);
        EXPECT_EQ(ordinary.calls.load(), 0);
        EXPECT_TRUE(param.HasChanged()) << "the decoration took the value's change";
        decorated.count_down();
        changing.join();
        EXPECT_EQ(ordinary.calls.load(), 1);
        EXPECT_EQ(hmi.calls.load(), 2);
        // The decoration left the recorded updater of the value in place.
        EXPECT_EQ(param.GetLastUpdater(), &link);
        EXPECT_DOUBLE_EQ(param.GetValue(), 3.0);
    }
}

TEST(NUIParam, TextSettersUnitsAndUserLevels)
{
    NUIIntParam param;
    NParam* valuePart = &param;
    // From the value side of the object FromParam finds its display side; a plain integer
    // parameter has none and gives nullptr.
    ASSERT_EQ(NUIParam::FromParam(valuePart), static_cast<NUIParam*>(&param));
    NIntParam plain(false);
    EXPECT_EQ(NUIParam::FromParam(&plain), nullptr);

    NUIParam::StaticSetDisabled(valuePart, "0");
    EXPECT_TRUE(param.IsEnabled());
    // The text 0 means not disabled, but no is not read as a negative and disables the parameter.
    NUIParam::StaticSetDisabled(valuePart, "no");
    EXPECT_FALSE(param.IsEnabled());
    NUIParam::StaticSetVisible(valuePart, "False");
    EXPECT_FALSE(param.IsVisible());
    // The trailing blank keeps this from matching as false, so the parameter becomes visible
    // again.
    NUIParam::StaticSetVisible(valuePart, "FALSE ");
    EXPECT_TRUE(param.IsVisible());
    NUIParam::StaticSetUILabel(valuePart, "Axis");
    EXPECT_EQ(param.GetUILabel(), "Axis");
    NUIParam::StaticSetUnit(valuePart, "7");
    EXPECT_EQ(param.GetDisplayUnit(), "%");
    // The number at the start is taken and the rest ignored.
    NUIParam::StaticSetFormatOptions(valuePart, "12abc");
    EXPECT_EQ(param.GetFormatOptions(), 12u);

    // Levels are held within 0..2: 5 is cut to 2 and -3 raised to 0.
    struct Level {
        int given, stored;
    } levels[] = {{5, 2}, {-3, 0}, {1, 1}, {0, 0}, {2, 2}};
    for (auto& l : levels) {
        param.SetRequiredUserLevel(l.given);
        EXPECT_EQ(param.GetRequiredUserLevel(), l.stored) << l.given;
    }

    // Codes outside the list, such as 12 and -1, give an empty text, and so does 4 inside it.
    struct Unit {
        int code;
        const char* text;
    } units[] = {{0, ""},    {1, "mm"},  {2, "\xC2\xB0"}, {3, "rad"}, {4, ""},  {5, "dpt"}, {6, "lbs"},
                 {7, "%"},   {8, "kRPM"}, {9, "mm/s"},   {10, "m/min"}, {11, "s"}, {12, ""},  {-1, ""}};
    for (auto& u : units)
        EXPECT_EQ(NUIParam::GetDisplayUnit(u.code), u.text) << u.code;
}

TEST(NUIParam, TypeCodesSurviveCopiesAndTheBinaryFormHoldsNoDecoration)
{
    NUIBoolParam b;
    NUIIntParam i;
    NUIDoubleParam d;
    NUIStringParam s("text");
    NUIListParam l;
    NUIAngleParam a;
    NUIButtonParam button;
    // These numbers open the binary form of each parameter, so changing one would no longer match
    // bytes already stored.
    EXPECT_EQ(b.GetType(), 6);
    EXPECT_EQ(i.GetType(), 7);
    EXPECT_EQ(d.GetType(), 8);
    EXPECT_EQ(s.GetType(), 9);
    EXPECT_EQ(l.GetType(), 10);
    EXPECT_EQ(a.GetType(), 11);
    EXPECT_EQ(button.GetType(), 12);
    // Copying must keep the code of the display kind and not fall back to that of the value class,
    // 1 for an integer.
    EXPECT_EQ(NUIBoolParam(b).GetType(), 6);
    EXPECT_EQ(NUIIntParam(i).GetType(), 7);
    EXPECT_EQ(NUIDoubleParam(d).GetType(), 8);
    EXPECT_EQ(NUIStringParam(s).GetType(), 9);
    EXPECT_EQ(NUIListParam(l).GetType(), 10);
    EXPECT_EQ(NUIAngleParam(a).GetType(), 11);
    EXPECT_EQ(NUIButtonParam(button).GetType(), 12);
    EXPECT_EQ(s.GetValue(), "text");
    // The constructor text becomes the value but not the default, unlike in NStringParam.
    EXPECT_EQ(s.GetDefaultValue(), "");

    // Value requirements of the kinds.
    EXPECT_FALSE(b.GetValue());
    EXPECT_TRUE(i.IsValueRequired());
    EXPECT_TRUE(d.IsValueRequired());
    EXPECT_TRUE(a.IsValueRequired());
    EXPECT_FALSE(button.IsValueRequired());

    // The same bytes as the value class, apart from the type code.
    i.Init(5, 0, 10, "n");
    i.SetUILabel("Number");
    i.SetUnit(1);
    NIntParam plain(false);
    plain.Init(5, 0, 10, "n");
    // The display kind requires a value from the start; without this the flag bytes would differ.
    plain.SetValueRequired(true);
    auto ui = ParamBytes::Written(i), value = ParamBytes::Written(plain);
    // Checked first because the comparison below reads as many bytes from value as ui holds.
    ASSERT_EQ(ui.size(), value.size());
    EXPECT_EQ(ui[0], 7);
    EXPECT_EQ(value[0], 1);
    EXPECT_TRUE(std::equal(ui.begin() + 1, ui.end(), value.begin() + 1));

    // A button writes the bare header.
    button.SetName("go");
    // Type code 12 in four bytes with the low one first, three flag bytes, then the name with its
    // closing zero. The last flag is 00 because a button requires no value.
    EXPECT_EQ(ParamBytes::Written(button), (std::vector<uint8_t>{12, 0, 0, 0, 0xFF, 0xFF, 0x00, 'g', 'o', 0}));
}

TEST(NUIParam, CopyAssignmentsCopyTheirListedFieldsAndNotifyOnce)
{
    NUIIntParam source, target;
    source.Init(4, 0, 9, "n");
    // Same value as the source, so the notification after the assignment cannot come from a moved
    // value.
    target.Init(4, 0, 9, "n");
    source.SetFormatOptions(8);
    source.SetRequiredUserLevel(1);
    Watched watched(target);
    target = source;
    EXPECT_EQ(target.GetFormatOptions(), 0u) << "format options are not copied";
    EXPECT_EQ(target.GetRequiredUserLevel(), 1);
    EXPECT_EQ(watched.ordinary.calls, 1);
    EXPECT_EQ(watched.hmi.calls, 1);
    EXPECT_TRUE(target.HasValueChanged());

    source.SetUILabel("Count");
    source.SetPrecision(0);
    source.SetValue(7);
    target = source;
    EXPECT_EQ(target.GetUILabel(), "Count");
    EXPECT_EQ(target.GetPrecision(), 0u);
    EXPECT_EQ(target.GetValue(), 7);
    EXPECT_EQ(watched.ordinary.calls, 2);
    // From 1 to 4: one call each for label and precision and one at the end. The normal observer
    // gets just the last, and the move from 4 to 7 adds none of its own.
    EXPECT_EQ(watched.hmi.calls, 4) << "label and precision, then the closing notification";

    // Assigning a plain integer parameter copies value, range and default only.
    NIntParam plain(false);
    plain.Init(-2, -5, 5, "m");
    // The cast selects the assignment from a plain integer parameter, so the display settings of
    // the target stay as they were.
    target = static_cast<const NIntParam&>(plain);
    EXPECT_EQ(target.GetValue(), -2);
    EXPECT_EQ(target.GetMinRange(), -5);
    EXPECT_EQ(target.GetDefaultValue(), -2);
    EXPECT_EQ(target.GetUILabel(), "Count");
    // The comparison looks at the value: the names and labels differ, yet the two count as equal.
    EXPECT_FALSE(target != plain);

    NUIStringParam text1, text2;
    text1.SetValue("abc");
    text1.SetUnit(11);
    text1.SetPrecision(5);
    text2 = text1;
    EXPECT_EQ(text2.GetValue(), "abc");
    EXPECT_EQ(text2.GetUnit(), 11);
    // The target keeps its own starting precision of 2.
    EXPECT_EQ(text2.GetPrecision(), 2u) << "precision is not copied for texts";
    EXPECT_FALSE(text2 != "abc");

    NUIBoolParam flag1, flag2;
    flag1 = true;
    flag1.SetEnabled(false);
    flag1.SetUILabel("On");
    flag2 = flag1;
    EXPECT_TRUE(flag2 == true);
    EXPECT_FALSE(flag2.IsEnabled());
    EXPECT_EQ(flag2.GetUILabel(), "") << "the label of a boolean is not copied";

    NUIAngleParam angle1;
    angle1.InitAngle(NAngle(90, NAngle::DEGREES), NAngle(0, NAngle::DEGREES), NAngle(180, NAngle::DEGREES), "tilt");
    angle1.SetFormatOptions(3);
    NUIAngleParam angle2;
    angle2 = angle1;
    // No label was set on the source: InitAngle took it from the name, and the assignment carried
    // it on.
    EXPECT_EQ(angle2.GetUILabel(), "tilt");
    // Angles copy their format options, where the integer kind above does not.
    EXPECT_EQ(angle2.GetFormatOptions(), 3u);
    EXPECT_NEAR(angle2.GetDegrees(), 90.0, 1e-9);
    NUIAngleParam angle3(angle1);
    EXPECT_EQ(angle3.GetUILabel(), "tilt");
    EXPECT_NEAR(angle3.GetDegrees(), 90.0, 1e-9);

    NUIDoubleParam real;
    real.Init(1.5, 0, 2, "r");
    EXPECT_EQ(real.GetUILabel(), "") << "Init leaves the label";
    NUIDoubleParam realCopy(real);
    EXPECT_DOUBLE_EQ(realCopy.GetValue(), 1.5);
}

TEST(NUIParam, ListKindFollowsTheOtherListsChoice)
{
    NUIListParam list;
    list.AddItem(std::make_unique<NListItem>(std::string("one"), std::string(), 1));
    list.AddItem(std::make_unique<NListItem>(std::string("two"), std::string(), 2));
    // Selects the item whose id is 2, not a position in the list.
    list = 2;
    EXPECT_EQ(list.GetId(), 2);
    list.SetVisible(false);
    list.SetUILabel("Choice");
    NUIListParam copy(list);
    EXPECT_EQ(copy.GetId(), 2);
    EXPECT_FALSE(copy.IsVisible());
    // The copy constructor takes the label along, while the assignment further down leaves it out.
    EXPECT_EQ(copy.GetUILabel(), "Choice");

    NUIListParam other;
    Watched watched(other);
    other = list;
    EXPECT_EQ(other.GetId(), 2);
    EXPECT_FALSE(other.IsVisible());
    EXPECT_EQ(other.GetUILabel(), "") << "the label of a list is not copied";
    // The assignment may notify more than once, so only a lower bound is fixed.
    EXPECT_GE(watched.ordinary.calls, 1);
}

TEST(NUIButtonParam, PressesArriveAsReceivedValues)
{
    NUIButtonParam button;
    // The text serves as action value, default and name at once; the copy at the end of the test
    // still shows it as its name.
    button.Init(true, "START");
    EXPECT_EQ(button.GetActionValue(), "START");
    EXPECT_EQ(button.GetDefaultToString(), "START");
    EXPECT_TRUE(button.IsValid());
    EXPECT_TRUE(button.IsSetToDefault());

    Watched watched(button);
    button.SetActionValue("GO");
    EXPECT_EQ(button.GetActionValue(), "GO");
    EXPECT_EQ(watched.ordinary.calls, 1);
    button.SetActionValue("GO");
    EXPECT_EQ(watched.ordinary.calls, 2) << "every time";

    // The line printed for each received text is part of what is checked, so the output is
    // captured around the calls.
    testing::internal::CaptureStdout();
    button.SetReceivedValue("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NUIButtonParam::SetReceivedValue \n");
    // An empty text is printed but then dropped: no observer hears of it.
    EXPECT_EQ(watched.ordinary.calls, 2);
    EXPECT_EQ(watched.hmi.calls, 2);

    testing::internal::CaptureStdout();
    NUIButtonParam::StaticSetReceivedValue(&button, "RESET");
    // Text set in the general way counts as a received press too. With the call before it, the
    // normal observer goes from 2 to 4.
    button.SetValueAsString("PRESSED");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "NUIButtonParam::SetReceivedValue RESET\nNUIButtonParam::SetValueAsString PRESSED\n");
    EXPECT_EQ(button.ToString(), "PRESSED");
    EXPECT_EQ(watched.ordinary.calls, 4);

    button.SetButtonState(true);
    EXPECT_TRUE(button.IsButtonPressed());
    EXPECT_EQ(watched.ordinary.calls, 4);
    // The pressed state is told as decoration, so the HMI observer goes from 4 to 5 while the
    // normal one stays at 4; repeating the same state is silent.
    EXPECT_EQ(watched.hmi.calls, 5);
    button.SetButtonState(true);
    EXPECT_EQ(watched.hmi.calls, 5);

    // The copy is observed by the source's observers.
    NUIButtonParam copy(button);
    EXPECT_EQ(copy.GetName(), "START");
    EXPECT_EQ(copy.GetReceivedValue(), "PRESSED");
    EXPECT_TRUE(copy.IsButtonPressed());
    EXPECT_TRUE(copy.IsObserver(&watched.ordinary));
    // Watched detaches its observers from the button alone, so the copy has to let go of them
    // here.
    copy.RemoveObserver(&watched.ordinary);
    copy.RemoveObserver(&watched.hmi);
}
