// The widget generator: the widget by type code, the kept widgets and Clear.

#include "BindingFixture.h"

#include "nutils/param/NAngleParam.h"
#include "nutils/param/NListParam.h"
#include "nutils/param/NUIParam.h"
#include "ui/binding/generator/NUxGenerator.h"
#include "ui/binding/widgets/NUxComboEntryList.h"
#include "ui/binding/widgets/NUxDouble.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NUtils;

// A parameter of a kind this system does not know.
class StrangeParam : public NParam {
public:
    // Type code 13 is one past 12, the highest code in the table of the type code test, so it
    // stands for a kind without a widget. The overrides do nothing and return fixed values, as the
    // conversion is expected to give up on the code alone.
    StrangeParam() : NParam(13, "Strange", false) {}
    bool IsValid() const override { return true; }
    void SetValueAsString(const std::string&, bool, void*, bool) override {}
    void SetDefaultValueAsString(const std::string&) override {}
    bool IsSetToDefault() const override { return true; }
    void ResetToDefault() override {}
    std::string GetDefaultToString() const override { return {}; }
    std::string ToString() const override { return {}; }
    void UpdateFromLink() override {}
    void AutoEnableLink() override {}
};

// Sums the nine registries. Comparing the sum before and after a conversion shows whether a second
// registry grew as well, which the size of the expected registry alone would not tell.
size_t Kept()
{
    return gCreatedAngles.size() + gCreatedBools.size() + gCreatedDoubles.size() + gCreatedImages.size() +
           gCreatedInts.size() + gCreatedLists.size() + gCreatedStrings.size() + gCreatedCommands.size() +
           gCreatedControls.size();
}

// Holds a plain and a UI variant of each parameter kind, plus a button. The registries are globals
// shared by all tests, so they are emptied both before and after a test; the parameters are
// members and so still exist when TearDown clears the widgets that watch them.
class GeneratorTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        NUxGenerator::Clear();
        boolPlain.Init(false, "BoolPlain");
        boolUi.Init(false, "BoolUi");
        // The numbers are the value, the minimum and the maximum: 1 within 0 to 10.
        intPlain.Init(1, 0, 10, "IntPlain");
        intUi.Init(1, 0, 10, "IntUi");
        doublePlain.Init(1.0, 0.0, 10.0, "DoublePlain");
        doubleUi.Init(1.0, 0.0, 10.0, "DoubleUi");
        textPlain.Init("a", "TextPlain");
        textUi.Init("a", "TextUi");
        listPlain.SetName("ListPlain");
        listUi.SetName("ListUi");
        anglePlain.SetName("AnglePlain");
        angleUi.SetName("AngleUi");
        button.SetName("Button");
        // Gives listPlain the items L0 and L1 with the numbers 1 and 2. The combo entry test
        // counts on exactly these two items, while listUi stays empty.
        for (int i = 0; i < 2; ++i)
            listPlain.AddItem(std::make_unique<NListItem>("L" + std::to_string(i), "", i + 1, true, nullptr));
    }
    void TearDown() override
    {
        // The kept widgets observe this fixture's parameters.
        NUxGenerator::Clear();
        BindingFixture::TearDown();
    }

    NBoolParam boolPlain{false};
    NUIBoolParam boolUi;
    NIntParam intPlain{false};
    NUIIntParam intUi;
    NDoubleParam doublePlain{false};
    NUIDoubleParam doubleUi;
    NStringParam textPlain;
    NUIStringParam textUi;
    NListParam listPlain;
    NUIListParam listUi;
    NAngleParam anglePlain{false};
    NUIAngleParam angleUi;
    NUIButtonParam button;
};

TEST_F(GeneratorTest, TypeCodeChoosesTheWidgetAndItsRegistry)
{
    // Joins the names of all the fields that are set instead of returning the first. A widget with
    // two fields set would give "bool int " and fail the comparison, and one with none gives the
    // empty string.
    auto fieldOf = [](const UxWidget& w) -> std::string {
        const auto& s = w.__isset;
        std::string set;
        if (s.boolWidget) set += "bool ";
        if (s.intWidget) set += "int ";
        if (s.doubleWidget) set += "double ";
        if (s.stringWidget) set += "string ";
        if (s.selectionWidget) set += "selection ";
        if (s.actionWidget) set += "action ";
        if (s.comboEntryWidget) set += "combo ";
        return set;
    };
    // The plain kinds have the codes 0 to 5 and their UI variants the same code plus 6, for
    // example 1 and 7 for the integers; the button has 12. An angle fills the double field but is
    // kept in a registry of its own, so field and registry are listed separately.
    const struct {
        NParam* param;
        int code;
        std::string field;
        std::function<size_t()> registry;
    } cases[] = {
        {&boolPlain, 0, "bool ", [] { return gCreatedBools.size(); }},
        {&boolUi, 6, "bool ", [] { return gCreatedBools.size(); }},
        {&intPlain, 1, "int ", [] { return gCreatedInts.size(); }},
        {&intUi, 7, "int ", [] { return gCreatedInts.size(); }},
        {&doublePlain, 2, "double ", [] { return gCreatedDoubles.size(); }},
        {&doubleUi, 8, "double ", [] { return gCreatedDoubles.size(); }},
        {&textPlain, 3, "string ", [] { return gCreatedStrings.size(); }},
        {&textUi, 9, "string ", [] { return gCreatedStrings.size(); }},
        {&listPlain, 4, "selection ", [] { return gCreatedLists.size(); }},
        {&listUi, 10, "selection ", [] { return gCreatedLists.size(); }},
        {&anglePlain, 5, "double ", [] { return gCreatedAngles.size(); }},
        {&angleUi, 11, "double ", [] { return gCreatedAngles.size(); }},
        {static_cast<NParam*>(&button), 12, "action ", [] { return gCreatedCommands.size(); }},
    };
    for (const auto& c : cases) {
        // A wrong code ends the test here, because the field and registry expected below would
        // then belong to another kind.
        ASSERT_EQ(c.param->GetType(), c.code);
        const size_t before = c.registry();
        const size_t total = Kept();
        const UxWidget widget = NUxGenerator::ConvertParamToWidget(c.param, "amqp://gen");
        EXPECT_EQ(fieldOf(widget), c.field) << c.code;
        // The expected registry and the total must both grow by one. Together they show that the
        // widget was kept once and in no other registry.
        EXPECT_EQ(c.registry(), before + 1) << c.code;
        EXPECT_EQ(Kept(), total + 1) << c.code;
    }
    // The button's action is bound over the enclosing button parameter.
    const UxWidget action = NUxGenerator::ConvertParamToWidget(&button, "amqp://gen");
    EXPECT_NE(action.actionWidget->label.value_URI.find("amqp://gen_Button_"), std::string::npos);

    StrangeParam strange;
    // Taken after the extra button conversion above, which keeps a widget too. The unknown kind
    // and the null pointer must then leave the total as it is and return a widget with no field
    // set.
    const size_t total = Kept();
    EXPECT_EQ(fieldOf(NUxGenerator::ConvertParamToWidget(&strange, "amqp://gen")), "");
    EXPECT_EQ(fieldOf(NUxGenerator::ConvertParamToWidget(nullptr, "amqp://gen")), "");
    EXPECT_EQ(Kept(), total);
}

TEST_F(GeneratorTest, GroupIndexesWidgetsInOrder)
{
    const UxWidgetGroup group =
        NUxGenerator::ConvertListToWidgetGroup({&intPlain, &textPlain, &boolPlain}, "amqp://gen");
    ASSERT_EQ(group.widgets.size(), 3u);
    for (int16_t i = 0; i < 3; ++i) {
        // The flag is checked besides the value because the first index is 0, which a widget whose
        // index was never set could hold as well.
        EXPECT_TRUE(group.widgets[i].__isset.index);
        EXPECT_EQ(group.widgets[i].index, i);
    }
    EXPECT_TRUE(group.widgets[0].__isset.intWidget);
    EXPECT_TRUE(group.widgets[1].__isset.stringWidget);
    EXPECT_TRUE(group.widgets[2].__isset.boolWidget);
    EXPECT_EQ(group.groupUid, "");
}

TEST_F(GeneratorTest, KeptWidgetOutlivesItsCopyAndIsSilentAfterClear)
{
    StartInbound();
    {
        // The copy lives only in this inner block. Its destructor has run before the checks below,
        // so whatever still works afterwards is the work of the widget in the registry.
        NUxDouble copy = NUxGenerator::ConvertDouble(&doublePlain, "amqp://gen");
        EXPECT_EQ(copy.GetRecord().currentValue.value_URI, "amqp://gen_DoublePlain_Value");
    }
    EXPECT_EQ(gCreatedDoubles.size(), 1u);
    // Throws away what was sent so far. The next Drain is compared as a whole and must hold the
    // one message for 2.5, written with six decimals.
    Drain();
    doublePlain.SetValue(2.5);
    EXPECT_EQ(Drain(), (Sent{{"amqp://gen_DoublePlain_Value", "2.500000"}}));
    // Dropping the copy left the kept widget's write registration in force.
    Write("amqp://gen_DoublePlain_Value", "4.25");
    EXPECT_DOUBLE_EQ(doublePlain.GetValue(), 4.25);

    NUxGenerator::Clear();
    EXPECT_EQ(Kept(), 0u);
    // The write of 4.25 may have left messages behind. Emptying them first means that a message
    // found after SetValue(3.5) could only come from a widget that still observes the parameter.
    Drain();
    doublePlain.SetValue(3.5);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(GeneratorTest, ComboEntryListsByValueKind)
{
    // bound tells whether the record should carry the list's items. Integer, double and text
    // values can be paired with a list; a bool, an angle, a null value or a null list gives a
    // record with no items.
    struct Case {
        NParam* value;
        NListParam* list;
        bool bound;
    };
    const Case cases[] = {
        {&intPlain, &listPlain, true},  {&doubleUi, &listPlain, true}, {&textPlain, &listPlain, true},
        {&boolPlain, &listPlain, false}, {&anglePlain, &listPlain, false}, {nullptr, &listPlain, false},
        {&intPlain, nullptr, false},
    };
    for (const Case& c : cases) {
        const UxComboEntryList record =
            NUxGenerator::ConvertParamsToComboEntryList(c.value, c.list, "amqp://combo").GetRecord();
        // Only the presence of items is compared, which works because listPlain is never empty.
        // The name is chosen with a null check, as one case has no value parameter to ask.
        EXPECT_EQ(!record.selection.items.empty(), c.bound) << (c.value ? c.value->GetName() : "null");
    }
    const UxWidget widget = NUxGenerator::ConvertParamsToWidget(&intPlain, &listPlain, "amqp://combo");
    EXPECT_TRUE(widget.__isset.comboEntryWidget);
    EXPECT_EQ(widget.comboEntryWidget->selection.items.size(), 2u);
    // Without a value parameter the list alone also yields a combo entry widget, and it carries
    // the same two items.
    const UxWidget listOnly = NUxGenerator::ConvertToComboEntryList(&listPlain, "amqp://combo");
    EXPECT_EQ(listOnly.comboEntryWidget->selection.items.size(), 2u);
}

} // namespace
