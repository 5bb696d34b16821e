// The combo widget (value form and list-only form), the text-choice widget
// and its chain of levels.

#include "BindingFixture.h"

#include "nutils/param/NUIParam.h"
#include "ui/binding/widgets/NUxComboEntryList.h"
#include "ui/binding/widgets/NUxStringSelect.h"

using namespace NUtils;

namespace {

const std::string kVacuum = "amqp://page_cycle_preferences_Vacuum";

class ChoiceWidgetsTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        list.SetName("Stage");
        list.SetUILabel("Vacuum stage");
        for (int i = 0; i < 3; ++i) {
            flags[i].Init(i == 1, "Flag" + std::to_string(i));
            flags[i].SetUILabel("Stage " + std::to_string(i));
            list.AddItem(std::make_unique<NListItem>("S" + std::to_string(i), "", 10 + i, true,
                                                     static_cast<NParam*>(&flags[i])));
        }
        StartInbound();
    }
    NUIBoolParam flags[3];
    NUIListParam list;
    const std::string base = kVacuum + "_Stage_";
};

TEST_F(ChoiceWidgetsTest, ListOnlyComboEditsTheSelectedItemThroughItsInternalParameter)
{
    NUxComboEntryList combo(&list, kVacuum);
    ASSERT_TRUE(combo.IsListOnly());
    ASSERT_NE(combo.GetInternal(), nullptr);
    EXPECT_EQ(combo.GetInternal()->GetName(), "Internal");
    EXPECT_EQ(combo.GetInternal()->GetType(), NParam::UI_BOOL_PARAM);

    const UxComboEntryList r = combo.GetRecord();
    EXPECT_EQ(r.label.value, "Vacuum stage");
    EXPECT_FALSE(r.label.__isset.value_URI);
    EXPECT_EQ(r.visible.value_URI, base + "Visible");
    ASSERT_TRUE(r.__isset.boolValue);
    EXPECT_FALSE(r.__isset.intValue);
    EXPECT_TRUE(r.boolValue->visible.value);
    EXPECT_FALSE(r.boolValue->visible.__isset.value_URI);
    EXPECT_EQ(r.boolValue->currentValue.value_URI, base + "_Internal_Value");
    EXPECT_FALSE(r.boolValue->currentValue.value) << "the internal parameter's start until the list tells";
    EXPECT_EQ(r.selection.currentUID.value_URI, base + "_Stage_Value");

    // Choosing an item shows its value and decoration in the entry.
    flags[1].SetEnabled(false);
    Write(base + "_Stage_Value", "11");
    EXPECT_EQ(list.GetId(), 11);
    EXPECT_TRUE(dynamic_cast<NBoolParam*>(combo.GetInternal())->GetValue());
    const Sent shown = Drain();
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::make_pair(base + "_Internal_Value", std::string("true"))),
              shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::make_pair(base + "_Internal_Disable", std::string("true"))),
              shown.end());

    // An edit of the entry reaches the selected item only (the disabled one refuses).
    testing::internal::CaptureStdout();
    Write(base + "_Internal_Value", "false");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(flags[1].GetValue());
    Write(base + "_Stage_Value", "12");
    Write(base + "_Internal_Value", "true");
    EXPECT_TRUE(flags[2].GetValue());
    EXPECT_FALSE(flags[0].GetValue());
    EXPECT_TRUE(flags[1].GetValue());
}

TEST_F(ChoiceWidgetsTest, ListOnlyComboWithoutOneKindHasNoEntryField)
{
    NUIIntParam number;
    number.Init(1, 0, 5, "Number");
    NAngleParam angle(true);
    angle.SetName("Angle");
    NUIListParam mixed, angles, empty;
    mixed.SetName("Mixed");
    mixed.AddItem(std::make_unique<NListItem>("a", "", 1, true, static_cast<NParam*>(&flags[0])));
    mixed.AddItem(std::make_unique<NListItem>("b", "", 2, true, static_cast<NParam*>(&number)));
    angles.SetName("Angles");
    angles.AddItem(std::make_unique<NListItem>("a", "", 1, true, static_cast<NParam*>(&angle)));
    empty.SetName("Empty");
    for (NUIListParam* l : {&mixed, &angles, &empty}) {
        SCOPED_TRACE(l->GetName());
        NUxComboEntryList combo(l, kVacuum);
        const UxComboEntryList r = combo.GetRecord();
        EXPECT_EQ(combo.GetInternal(), nullptr);
        EXPECT_FALSE(r.__isset.boolValue || r.__isset.intValue || r.__isset.doubleValue || r.__isset.stringValue);
        EXPECT_EQ(r.selection.currentUID.value_URI, kVacuum + "_" + l->GetName() + "__" + l->GetName() + "_Value");
        EXPECT_TRUE(r.visible.value);
    }
}

TEST_F(ChoiceWidgetsTest, ValueFormShowsBothAndHidesWhenEitherIsHidden)
{
    NUIDoubleParam depth;
    depth.Init(0.5, 0.0, 2.0, "Depth");
    NUxComboEntryList combo(&depth, &list, kVacuum);
    const std::string comboBase = kVacuum + "_Depth_Stage_";
    const UxComboEntryList r = combo.GetRecord();
    EXPECT_FALSE(combo.IsListOnly());
    EXPECT_EQ(r.visible.value_URI, comboBase + "Visible");
    EXPECT_EQ(r.doubleValue->currentValue.value_URI, comboBase + "_Depth_Value");
    EXPECT_EQ(r.selection.currentUID.value_URI, comboBase + "_Stage_Value");
    EXPECT_TRUE(r.visible.value);

    const NUxComboEntryList copy(combo);
    EXPECT_EQ(copy.GetRecord().doubleValue->currentValue.value_URI, comboBase + "_Depth_Value");
    EXPECT_EQ(copy.GetRecord().visible.value_URI, comboBase + "Visible");

    Drain();
    depth.SetVisible(false);
    const Sent sent = Drain();
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::make_pair(comboBase + "Visible", std::string("false"))),
              sent.end());
    Write(comboBase + "_Depth_Value", "1.25");
    EXPECT_EQ(depth.GetValue(), 1.25);
}

TEST_F(ChoiceWidgetsTest, TextChoiceSelectionFollowsItsEntries)
{
    NUIStringParam models;
    models.Init("A1;B2;C3", "Models");
    models.SetUILabel("Model");
    NStringParam chosen;
    chosen.Init("B2", "Chosen");
    NUxStringSelect select(&models, &chosen, "amqp://page_db");
    const std::string b = "amqp://page_db_Models_";
    const UxStringList r = select.GetRecord();
    EXPECT_EQ(r.label.value, "Model");
    EXPECT_EQ(r.items.value, "A1;B2;C3");
    EXPECT_EQ(r.items.value_URI, b + "Items");
    EXPECT_EQ(r.selection.value, "B2");
    EXPECT_EQ(r.selection.value_URI, b + "Selection");

    Write(b + "Selection", "C3");
    EXPECT_EQ(chosen.GetValue(), "C3");
    Write(b + "Items", "A1");
    EXPECT_EQ(chosen.GetValue(), "A1") << "the items address writes the selection";
    EXPECT_EQ(models.GetValue(), "A1;B2;C3");
    Drain();

    models.SetValue("D4;E5");
    EXPECT_EQ(chosen.GetValue(), "A1");
    models.SetValue("");
    EXPECT_EQ(chosen.GetValue(), "");
    // One value per address waits: the items' latest, then the emptied selection.
    EXPECT_EQ(Drain(), (Sent{{b + "Items", ""}, {b + "Selection", ""}}));

    NStringParam plainItems;
    plainItems.Init("x;y", "Plain");
    NUxStringSelect plain(&plainItems, &chosen, "amqp://page_db");
    EXPECT_EQ(plain.label.value, "");
    EXPECT_FALSE(plain.label.__isset.value_URI);
    EXPECT_FALSE(plain.visible.value);
    EXPECT_FALSE(plain.visible.__isset.value_URI);
}

TEST_F(ChoiceWidgetsTest, AChoiceAtOneLevelEmptiesTheDeeperOnes)
{
    NStringParam overall, items[3], chosen[3];
    overall.Init("", "Search");
    NUxMultiStringSelect::Levels levels;
    for (int i = 0; i < 3; ++i) {
        items[i].Init("a;b", "Items" + std::to_string(i));
        chosen[i].Init("a", "Chosen" + std::to_string(i));
        levels.emplace_back(&items[i], &chosen[i]);
    }
    testing::internal::CaptureStdout();
    NUxMultiStringSelect multi(&overall, levels, "amqp://page_db");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("NUxMultiStringSelect now has 3"), std::string::npos);
    ASSERT_EQ(multi.GetRecord().items.size(), 3u);
    EXPECT_EQ(multi.GetRecord().items[1].selection.value_URI, "amqp://page_db_1__Items1_Selection");
    EXPECT_EQ(multi.GetRecord().selection.value_URI, "amqp://page_db_Search_Selection");
    EXPECT_TRUE(multi.GetRecord().visible.value);

    const auto choices = [&] { return chosen[0].GetValue() + chosen[1].GetValue() + chosen[2].GetValue(); };
    Write("amqp://page_db_2__Items2_Selection", "b");
    EXPECT_EQ(choices(), "aab") << "the last level clears nothing";
    Write("amqp://page_db_1__Items1_Selection", "b");
    EXPECT_EQ(choices(), "ab");
    chosen[2].SetValue("a");
    Write("amqp://page_db_0__Items0_Selection", "b");
    EXPECT_EQ(choices(), "b");
    chosen[1].SetValue("a");
    chosen[2].SetValue("a");
    items[0].SetValue("");
    EXPECT_EQ(choices(), "") << "no entries at the top: nothing chosen below";

    NUxMultiStringSelect none(&overall, {}, "amqp://page_db");
    EXPECT_TRUE(none.visible.value);
    EXPECT_FALSE(none.selection.__isset.value_URI);
}

} // namespace
