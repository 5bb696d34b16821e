// The selection list with its entries, the image and the button widgets.

#include "BindingFixture.h"

#include "nutils/param/NUIParam.h"
#include "ui/binding/widgets/NUxCommand.h"
#include "ui/binding/widgets/NUxImage.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"

namespace ListWidgetsTests {

using namespace NUtils;

namespace {

// Every address checked in these tests begins with this text, followed by an underscore, the
// parameter's name and the property.
const std::string kPrefix = "amqp://page_list";

// Holds one list parameter with two entries whose ids (5 and 7) differ from their positions (0 and
// 1), so a widget that mixed up id and position would fail. The default is 7 while the current
// choice starts at 5, which keeps those two fields apart as well.
class ListWidgetsTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        list.SetName("Choice");
        list.SetUILabel("Choose");
        list.AddItem(std::make_unique<NListItem>("Five", "icons/five.svg", 5));
        list.AddItem(std::make_unique<NListItem>("Seven", "images/seven.png", 7));
        list.SetDefaultValue(7);
        StartInbound();
    }
    // A member of the fixture, while the widgets are locals of the tests: a widget is destroyed
    // first and can still unregister from a living parameter.
    NUIListParam list;
    const std::string base = kPrefix + "_Choice_";
};

TEST_F(ListWidgetsTest, EntriesCarryTheirItemsAndTheirOwnAddresses)
{
    NUxList widget(&list, kPrefix);
    // The same expectations run twice. Round 0 reads the record as the constructor filled it,
    // round 1 after the UpdateObserver call that ends round 0, so a refresh that lost an address
    // or filled a field differently would show.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as built" : "after a notification");
        const UxDataSelection r = widget.GetRecord();
        EXPECT_EQ(r.label.value, "Choose");
        EXPECT_EQ(r.currentUID.value, 5);
        EXPECT_EQ(r.currentUID.value_URI, base + "Value");
        EXPECT_EQ(r.defaultUID.value, 7);
        EXPECT_EQ(r.defaultUID.value_URI, base + "DefaultValue");
        EXPECT_TRUE(r.__isset.visible);
        ASSERT_EQ(r.items.size(), 2u);
        const UxDataSelectionItem& second = r.items[1];
        EXPECT_EQ(second.index.value, 1);
        // The index address carries no entry number, unlike those of label and visible, which
        // contain Item_1.
        EXPECT_EQ(second.index.value_URI, base + "Index");
        EXPECT_EQ(second.uID.value, 7);
        // An entry's id has no address of its own; a choice is made through the list's Value
        // address instead.
        EXPECT_FALSE(second.uID.__isset.value_URI);
        EXPECT_EQ(second.label.value, "Seven");
        EXPECT_EQ(second.label.value_URI, base + "Item_1_Label");
        EXPECT_EQ(second.visible.value_URI, base + "Item_1_Visible");
        EXPECT_EQ(second.image_data.value, "") << "only vector images travel";
        EXPECT_EQ(r.items[0].image_data.value, "icons/five.svg");
        EXPECT_FALSE(r.items[0].image_data.__isset.value_URI);
        // Sets the label it already has and notifies by hand, so the refresh runs with nothing
        // changed. That is why the queue must still be empty at the end.
        list.SetUILabel("Choose");
        widget.UpdateObserver(&list, nullptr);
    }
    ASSERT_EQ(In()->GetObserverMap().size(), 1u) << "only the choice takes writes";
    EXPECT_EQ(In()->GetObserverMap().begin()->first, base + "Value");
    EXPECT_TRUE(Drain().empty());
}

TEST_F(ListWidgetsTest, TheChoiceTravelsBothWaysAndEntriesFollowTheirItems)
{
    NUxList widget(&list, kPrefix);
    // Taken while 5 is still chosen; the changes below must not reach it.
    const NUxList snapshot(widget);
    list.GoToID(7);
    // The message carries the id 7, not the position 1 of that entry.
    EXPECT_EQ(Drain(), (Sent{{base + "Value", "7"}}));
    Write(base + "Value", "5");
    EXPECT_EQ(list.GetId(), 5);
    EXPECT_EQ(Drain(), (Sent{{base + "Value", "5"}}));

    // These changes are made on the entries, not on the list, so they are sent only if the widget
    // follows each entry. The messages keep the order of the changes: entry 1 first, then entry 0.
    list.GetListItem(1)->SetDisplayed(false);
    list.GetListItem(0)->SetLabel("Fünf");
    EXPECT_EQ(Drain(), (Sent{{base + "Item_1_Visible", "false"}, {base + "Item_0_Label", "Fünf"}}));
    list.SetVisible(false);
    EXPECT_EQ(Drain(), (Sent{{base + "Visible", "false"}}));
    EXPECT_EQ(list.GetDefaultValue(), 7);

    EXPECT_EQ(snapshot.GetRecord().currentUID.value, 5) << "a copy is a snapshot";
    EXPECT_EQ(snapshot.GetRecord().items.size(), 2u);
}

TEST_F(ListWidgetsTest, ReplacedItemsAreFollowedAndAnEmptyListHasNoEntries)
{
    NUxList widget(&list, kPrefix);
    list.ClearItems();
    // Clearing the list drops the chosen id to 0, and that is the single message; the removed
    // entries send nothing of their own.
    EXPECT_EQ(Drain(), (Sent{{base + "Value", "0"}}));
    list.AddItem(std::make_unique<NListItem>("One", "", 1));
    // Whatever adding the entry sent is thrown away, so the next comparison sees the label change
    // alone.
    Drain();
    // The entry at position 0 is a new object, added after the widget was built, so the widget
    // must have started to follow it.
    list.GetListItem(0)->SetLabel("Uno");
    EXPECT_EQ(Drain(), (Sent{{base + "Item_0_Label", "Uno"}}));

    NUIListParam empty;
    empty.SetName("Empty");
    NUxList none(&empty, kPrefix);
    EXPECT_EQ(none.currentUID.value, 0);
    EXPECT_TRUE(none.items.empty());
}

TEST_F(ListWidgetsTest, ImageIsHiddenUntilItsTextIsTold)
{
    NStringParam picture;
    picture.Init("png64.iVBORw0KGgo=", "Picture");
    NUxImage image(&picture, kPrefix);
    const UxImage built = image.GetRecord();
    EXPECT_EQ(built.image_data.value, "png64.iVBORw0KGgo=");
    EXPECT_EQ(built.image_data.value_URI, kPrefix + "_Picture_ImageString");
    // The text is already in the record, yet binding alone does not show the image; that takes a
    // notification from the parameter.
    EXPECT_FALSE(built.visible.value);
    EXPECT_EQ(built.visible.value_URI, kPrefix + "_Picture_Visible");
    EXPECT_TRUE(In()->GetObserverMap().empty()) << "output only";

    // Setting the same text still notifies, so visible turns true. The image string did not change
    // and is therefore not sent.
    picture.SetValue("png64.iVBORw0KGgo=");
    EXPECT_EQ(Drain(), (Sent{{kPrefix + "_Picture_Visible", "true"}}));
    picture.SetValue("");
    EXPECT_EQ(Drain(), (Sent{{kPrefix + "_Picture_ImageString", ""}, {kPrefix + "_Picture_Visible", "false"}}));
}

TEST_F(ListWidgetsTest, ButtonPressReachesTheButtonOrItsTextTarget)
{
    NUIButtonParam start;
    start.Init(false, "StartBtn");
    start.SetUILabel("Start");
    // The capture starts before the widget is built and ends after the press, so lines printed at
    // either moment are found in the output.
    testing::internal::CaptureStdout();
    NUxCommand button(&start, kPrefix);
    const UxCommand r = button.GetRecord();
    EXPECT_EQ(r.commandType, UxCommandType::SET_VALUE);
    EXPECT_EQ(r.label.value, "Start");
    EXPECT_EQ(r.value_URI, kPrefix + "_StartBtn_Value");
    EXPECT_EQ(r.valueData.value, "StartBtn") << "no action value: the name";
    EXPECT_EQ(r.valueData.value_URI, kPrefix + "_StartBtn_ActionValue");
    EXPECT_EQ(r.bgColor.value, "bg-white");

    Write(kPrefix + "_StartBtn_Value", "StartBtn");
    EXPECT_EQ(start.GetReceivedValue(), "StartBtn");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NUIButtonParam::SetReceivedValue StartBtn\n"), std::string::npos) << out;
    EXPECT_NE(out.find("NUxCommand::UpdateObserver\n"), std::string::npos) << out;

    // The address says Disable, so the sense is inverted: enabled false is sent as true.
    start.SetEnabled(false);
    EXPECT_EQ(Drain(), (Sent{{kPrefix + "_StartBtn_Disable", "true"}}));
    testing::internal::CaptureStdout();
    Write(kPrefix + "_StartBtn_Value", "again");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(start.GetReceivedValue(), "StartBtn") << "a disabled button takes no press";

    // With a text target the press sets the target's parameter.
    NStringParam command;
    command.Init("", "Command");
    NUxString target(&command, kPrefix);
    NUIButtonParam ok;
    ok.Init(false, "OkBtn");
    ok.SetActionValue("VERIFY");
    NUxCommand tied(&ok, kPrefix, &target);
    // With a target the button publishes the target's Value address instead of one with its own
    // name, so the HMI writes the action text straight to the string parameter.
    EXPECT_EQ(tied.GetRecord().value_URI, kPrefix + "_Command_Value");
    EXPECT_EQ(tied.GetRecord().valueData.value, "VERIFY");
    testing::internal::CaptureStdout();
    Write(kPrefix + "_Command_Value", "VERIFY");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(command.GetValue(), "VERIFY");
    EXPECT_EQ(ok.GetReceivedValue(), "");
}

} // namespace

} // namespace ListWidgetsTests
