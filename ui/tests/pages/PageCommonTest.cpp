// What every page builds with: numbers as text, buttons, menu slots,
// numbered data-tree items, the command parameter, and the guard that brings
// a handler's error to the operator.

#include "PageFixture.h"

#include "ui/pages/common/PageCommon.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

using namespace NUtils;

namespace {

using PageTest::RoundTrip;

// Keeps the value carried by each notification, so a test can check how many there were as well as
// what they said.
struct WordCounter : NObserver {
    void UpdateObserver(NObservable* source, void*) override
    {
        // The first cast goes down to NParam and the second to NStringParam, both unchecked. This
        // holds only while the observer is attached to string parameters; on another kind of
        // parameter the read would be undefined.
        words.push_back(static_cast<NStringParam*>(static_cast<NParam*>(source))->GetValue());
    }
    std::vector<std::string> words;
};

using PageCommonTest = BindingFixture;

} // namespace

TEST(PageCommon, NumbersAsText)
{
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int and
    // the minus sign is applied only after the literal has its type.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "0"}, {-12, "-12"}, {7, "7"}, {100, "100"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto& [number, text] : cases)
        EXPECT_EQ(NBR2STR(number), text);
}

TEST(PageCommon, ButtonsOfBothKindsPublishOnlyWhatTheySet)
{
    const UxCommand change = RoundTrip(NPage::PageChangeButton("Backup", "backup", "file://icons/backup.svg"));
    EXPECT_EQ(change.commandType, UxCommandType::CHANGE_PAGE);
    EXPECT_EQ(change.label.value, "Backup");
    // The __isset flags tell a field that was left out from one that holds its default. An unset
    // value_URI means the label is fixed text with no address behind it.
    EXPECT_FALSE(change.label.__isset.value_URI);
    EXPECT_EQ(change.newPageId, "backup");
    EXPECT_FALSE(change.__isset.valueData);
    EXPECT_FALSE(change.__isset.value_URI);
    // The single icon argument has to reach all four button states.
    for (const UxString* icon : {&change.iconNormal, &change.iconTouched, &change.iconDisabled, &change.iconRunning})
        EXPECT_EQ(icon->value, "file://icons/backup.svg");
    // The schema's defaults always travel.
    EXPECT_TRUE(change.__isset.running && change.__isset.disable && change.__isset.label && change.__isset.bgColor);
    EXPECT_EQ(change.bgColor.value, "bg-white");
    EXPECT_FALSE(change.__isset.visible || change.__isset.eventId);

    const UxCommand command =
        RoundTrip(NPage::CommandButton("Clean", "CLEAN_WHEEL", NPage::CommandAddress("amqp://pagecleaning")));
    EXPECT_EQ(command.commandType, UxCommandType::SET_VALUE);
    EXPECT_EQ(command.valueData.value, "CLEAN_WHEEL");
    EXPECT_FALSE(command.valueData.__isset.value_URI);
    // CommandAddress adds "_Command_Value" to the page's base, the same ending that
    // MakeCommandParam listens on below. If the two drifted apart, a pressed button would reach no
    // page.
    EXPECT_EQ(command.value_URI, "amqp://pagecleaning_Command_Value");
    EXPECT_FALSE(command.__isset.newPageId);
    EXPECT_FALSE(command.__isset.iconNormal || command.__isset.iconTouched || command.__isset.iconDisabled ||
                 command.__isset.iconRunning);
}

TEST(PageCommon, AMenuFillsItsSlotsInOrderWithoutGaps)
{
    UxPageMenu menu;
    NPage::FillMenu(menu, {NPage::PageChangeButton("A", "a"), NPage::PageChangeButton("B", "b")});
    const UxPageMenu read = RoundTrip(menu);
    EXPECT_EQ(read.button1.newPageId, "a");
    EXPECT_EQ(read.button2.newPageId, "b");
    EXPECT_FALSE(read.__isset.button3 || read.__isset.button4 || read.__isset.button5 || read.__isset.button6 ||
                 read.__isset.button7 || read.__isset.button8 || read.__isset.button9);

    // Nine slots exist, so ten buttons must throw rather than lose the last one. After pop_back
    // the same menu takes nine, which shows that the failed call does not spoil it for a later
    // fill.
    std::vector<UxCommand> ten(10, NPage::PageChangeButton("X", "x"));
    UxPageMenu full;
    EXPECT_THROW(NPage::FillMenu(full, ten), std::length_error);
    ten.pop_back();
    NPage::FillMenu(full, ten);
    EXPECT_TRUE(RoundTrip(full).__isset.button9);
}

TEST(PageCommon, NumberedItemsCarryTheirPositionAndAnEmptySelectedTab)
{
    // The last argument asks for a number. The first three items get uid and index 1 to 3, counted
    // from one and not from zero; the fourth is added without and has no index.
    UxPageDataTree tree;
    for (const char* label : {"Axes", "Spindle", "Drill"})
        NPage::AddListItem(tree, label, true);
    NPage::AddListItem(tree, "Unnumbered", false);
    const UxPageDataTree read = RoundTrip(tree);
    ASSERT_EQ(read.listItems.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.listItems[i].itemUid, std::to_string(i + 1));
        EXPECT_EQ(read.listItems[i].itemIndex, i + 1);
        // An empty selected tab must still be marked as set, otherwise it would be missing after
        // the round trip instead of arriving as an empty string.
        EXPECT_TRUE(read.listItems[i].__isset.selectedTabUid);
        EXPECT_EQ(read.listItems[i].selectedTabUid.value, "");
    }
    EXPECT_EQ(read.listItems[1].itemLabel.value, "Spindle");
    EXPECT_FALSE(read.listItems[3].__isset.itemIndex);
}

TEST_F(PageCommonTest, TheCommandParameterTakesWordsFromItsAddressAndItsResetIsPublished)
{
    StartInbound();
    NStringParam command;
    WordCounter page;
    std::unique_ptr<NUxString> binding = NPage::MakeCommandParam(command, "amqp://pagetest", &page);
    EXPECT_EQ(command.GetName(), "Command");
    EXPECT_EQ(binding->GetRecord().currentValue.value_URI, "amqp://pagetest_Command_Value");
    EXPECT_EQ(binding->GetRecord().currentValue.value, "");

    Write("amqp://pagetest_Command_Value", "RESET_MACHINE");
    // Comparing the whole list also proves that one write gives one notification. It is checked
    // before the reset below, which changes the parameter again.
    EXPECT_EQ(page.words, std::vector<std::string>{"RESET_MACHINE"});
    // The page sets its command back to empty; the HMI learns it.
    command.SetValue("");
    // An optional holding "" means an empty value was sent; an empty optional would mean that
    // nothing was sent at all.
    EXPECT_EQ(LastSent(Drain(), "amqp://pagetest_Command_Value"), std::optional<std::string>(""));
    // Locals are destroyed in reverse order, so the observer goes before the parameter. It is
    // detached while both still exist.
    command.RemoveObserver(&page);
}

TEST(PageCommon, AFailingHandlerReachesTheOperatorWhateverItThrows)
{
    struct Case {
        const char* name;
        std::function<void()> handler;
        std::string reported; // empty: nothing reported
    };
    // The three throwing cases take different catch paths: the project's own exception, a standard
    // one, and an int that carries no text and is therefore reported as "Unknown error".
    const std::vector<Case> cases = {
        {"keyed error", [] { throw NWException(std::string("Clamp did not close")); }, "message: Clamp did not close"},
        {"standard error", [] { throw std::runtime_error("bad value"); }, "message: bad value"},
        {"anything else", [] { throw 42; }, "message: Unknown error"},
        {"no error", [] {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link for each case keeps the errors of earlier cases out of the comparison.
        FakeHmiCycleLink link;
        EXPECT_NO_THROW(NPage::RunHandler(&link, "message", c.handler));
        const std::vector<std::string> expected =
            c.reported.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.reported};
        EXPECT_EQ(link.Errors(), expected);
    }
    // Without a link the error is only written out.
    EXPECT_NO_THROW(NPage::RunHandler(nullptr, "message", [] { throw std::runtime_error("x"); }));
}
