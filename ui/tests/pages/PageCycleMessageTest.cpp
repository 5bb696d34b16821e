// The cycle-message page: the published page, what a posted dialog shows,
// answers through the HMI's writes, screen changes, the page watcher, the
// picture, the selection list, and answers that come too late.

#include "PageFixture.h"

#include "ui/pages/message/PageCycleMessage.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <set>
#include <sstream>

namespace PageCycleMessageTests {

using namespace NUtils;
using namespace std::chrono_literals;

namespace {

const std::string kBase = "amqp://page_cyclemessage_";
const std::string kResponse = kBase + "Response_Value";

using PageTest::RoundTrip;

const std::vector<std::string> kWords = {"YES", "NO", "OK", "CANCEL"};

// Plays both neighbours of the page: the shared record a cycle posts its dialogs to, and a fake
// link that records page switches and errors. Tests either call Show and check at once, or let a
// CycleSide wait for the answer.
class PageCycleMessageTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        StartInbound();
    }
    void TearDown() override
    {
        // The page goes first because it was given the addresses of the shared record and the
        // link, and the base fixture's tear-down should not run under a living page.
        page.reset();
        BindingFixture::TearDown();
    }
    // Kept out of SetUp so that a test can prepare the link before the page is built.
    void Make() { page = std::make_unique<PageCycleMessage>(&shared, &link); }

    // Posts a dialog on this thread, as the cycle does before it waits.
    uint64_t Show(NCycleMessage& dialog)
    {
        // Post only stores the dialog; NotifyPosted makes the page look at it. Callers check the
        // page right after this returns, so the reaction has to be finished by then. The returned
        // id names this dialog for a later Cancel.
        const uint64_t id = shared.Post(dialog);
        shared.NotifyPosted();
        return id;
    }

    // Asks the page's own parameters and not the sent messages, so buttons whose visibility did
    // not change are counted too.
    std::set<std::string> VisibleButtons()
    {
        std::set<std::string> visible;
        for (const std::string& word : kWords)
            if (page->GetButtonParam(word).IsVisible())
                visible.insert(word);
        return visible;
    }

    // The order of these members matters: page comes last and so is destroyed before the two
    // objects it points to, even if TearDown is not reached.
    NCycleMessage shared;
    FakeHmiCycleLink link;
    std::unique_ptr<PageCycleMessage> page;
};

// The caller owns the returned dialog and puts it into a unique_ptr.
NCycleMessage* Dialog(int type, int buttons, const std::string& text)
{
    auto* dialog = new NCycleMessage;
    dialog->type = type;
    dialog->buttons = buttons;
    dialog->text = text;
    return dialog;
}

} // namespace

TEST_F(PageCycleMessageTest, ThePublishedPageCarriesTheDialogWidgetsAndFourButtonsForTheResponse)
{
    Make();
    // The cast selects the UxPage base, so what is sent through the round trip is the plain page
    // message without the class around it.
    const UxPage read = RoundTrip(static_cast<const UxPage&>(*page));
    EXPECT_EQ(read.id, "cyclemessage");
    // Fatal on failure, because the member is dereferenced just below.
    ASSERT_TRUE(read.__isset.pageMessage);
    EXPECT_FALSE(read.__isset.pageHome || read.__isset.pageMenu || read.__isset.pageDataTree ||
                 read.__isset.pageCustom || read.__isset.pageBirdView || read.__isset.pageSimpleCycle ||
                 read.__isset.header || read.__isset.disableBackBtn);
    const UxPageMessage& m = *read.pageMessage;

    struct Button {
        // A reference into the page read back above, which therefore has to outlive the table of
        // buttons.
        const UxCommand& command;
        std::string word;
        std::string label;
        std::string param;
    };
    const std::vector<Button> buttons = {{m.buttonYes, "YES", "Yes", "YesButton"},
                                         {m.buttonNo, "NO", "No", "NoButton"},
                                         {m.buttonOk, "OK", "Ok", "OkButton"},
                                         {m.buttonCancel, "CANCEL", "Cancel", "CancelButton"}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.word);
        EXPECT_EQ(b.command.commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(b.command.label.value, b.label);
        EXPECT_EQ(b.command.valueData.value, b.word);
        EXPECT_EQ(b.command.value_URI, kResponse);
        // Buttons start hidden and are bound to an address, for example "YesButton" to its
        // "_Visible" address, so a dialog can show them later without publishing the page again.
        EXPECT_FALSE(b.command.visible.value);
        EXPECT_EQ(b.command.visible.value_URI, kBase + b.param + "_Visible");
        EXPECT_FALSE(b.command.__isset.iconNormal || b.command.__isset.newPageId || b.command.__isset.eventId);
    }
    EXPECT_EQ(m.text.value_URI, kBase + "text_Value");
    EXPECT_EQ(m.intergerInput.currentValue.value_URI, kBase + "intValueA_Value");
    EXPECT_EQ(m.doubleInput.currentValue.value_URI, kBase + "doubleValueA_Value");
    EXPECT_EQ(m.stringInput.currentValue.value_URI, kBase + "stringValueA_Value");
    EXPECT_EQ(m.selectionInput.currentUID.value_URI, kBase + "listValueA_Value");
    for (const UxString* label :
         {&m.intergerInput.label, &m.doubleInput.label, &m.stringInput.label, &m.selectionInput.label})
        EXPECT_EQ(label->value, "");
    EXPECT_FALSE(m.intergerInput.visible.value || m.doubleInput.visible.value || m.stringInput.visible.value ||
                 m.selectionInput.visible.value);
    // The cycle shows an input through its visibility.
    EXPECT_EQ(m.intergerInput.visible.value_URI, kBase + "intValueA_Visible");
    EXPECT_EQ(m.selectionInput.visible.value_URI, kBase + "listValueA_Visible");
    // The page has its full number of selection slots from the start. A dialog later fills or
    // hides them but cannot add more.
    EXPECT_EQ(m.selectionInput.items.size(), PageCycleMessage::kSelectionItems);
    EXPECT_EQ(m.image.enableZoom.value_URI, kBase + "CanZoomParam_Value");
    EXPECT_EQ(m.image.enableDoubleTap.value_URI, kBase + "CanDoubleTapParam_Value");
    EXPECT_FALSE(m.image.enableZoom.value || m.image.enableDoubleTap.value || m.image.pointerEnable.value);
    EXPECT_FALSE(m.__isset.cycleControl) << "no cycle-control widget without one from the link";
    EXPECT_EQ(page->GetResponseValue().value_URI, kResponse);

    // The checks above name single fields; the stored text covers the complete page, so a change
    // in any other printed field shows up here.
    std::ostringstream text;
    read.printTo(text);
    EXPECT_TRUE(MatchesGoldenText("pages/cyclemessage_page.txt", text.str()));
}

TEST_F(PageCycleMessageTest, TheCycleControlWidgetComesFromTheLinkOverTheCopysControlValues)
{
    // Has to be set before Make, since the page asks the link for the widget while it is being
    // built.
    link.buildsCycleControl = true;
    Make();
    EXPECT_TRUE(page->pageMessage->__isset.cycleControl);
    EXPECT_EQ(page->pageMessage->cycleControl.processName.value_URI,
              "amqp://page_cyclemessage_cyclecontrol_ProcessName_Value");
    // Compares addresses, not values: the widget must be tied to the control values in the page's
    // own copy and not to those in the shared record.
    EXPECT_EQ(link.controlParams, &page->GetCopy().control);
    EXPECT_EQ(link.controlAddress, "amqp://system_Command_Value");
    EXPECT_TRUE(link.controlNoPauseSwitch);
}

TEST_F(PageCycleMessageTest, EachButtonSetShowsExactlyItsButtonsAndHoldsThePage)
{
    struct Case {
        int type;
        int buttons;
        std::set<std::string> shown;
        int state; // of the shared record afterwards
        bool onPage;
    };
    // The button code selects a set: 1 is OK, 2 adds CANCEL, 3 is YES and NO, 4 adds CANCEL to
    // those. Code 0 needs no answer and is acknowledged at once. The unknown code 7 shows no
    // button, yet it still waits and holds the page.
    const std::vector<Case> cases = {
        {NCycleMessage::MSG_TYPE_SILENT, 0, {}, NCycleMessage::STATE_ANSWERED, false},
        {NCycleMessage::MSG_TYPE_INPUT, 1, {"OK"}, NCycleMessage::STATE_POSTED, true},
        {NCycleMessage::MSG_TYPE_INPUT, 2, {"OK", "CANCEL"}, NCycleMessage::STATE_POSTED, true},
        {NCycleMessage::MSG_TYPE_ERROR, 3, {"YES", "NO"}, NCycleMessage::STATE_POSTED, true},
        {NCycleMessage::MSG_TYPE_INPUT, 4, {"YES", "NO", "CANCEL"}, NCycleMessage::STATE_POSTED, true},
        {NCycleMessage::MSG_TYPE_INPUT, 7, {}, NCycleMessage::STATE_POSTED, true},
    };
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE("buttons " + std::to_string(c.buttons));
        // Starting each case on another page makes a switch to the message page visible, and
        // draining drops what the previous case sent.
        link.SetCurrentPage("production");
        Drain();
        std::unique_ptr<NCycleMessage> dialog(Dialog(c.type, c.buttons, "Text " + std::to_string(c.buttons)));
        Show(*dialog);
        EXPECT_EQ(VisibleButtons(), c.shown);
        EXPECT_EQ(shared.GetState(), c.state);
        EXPECT_EQ(link.GetCurrentPage(), c.onPage ? "cyclemessage" : "production");
        EXPECT_EQ(page->IsIdle(), c.buttons == 0);
        const Sent sent = Drain();
        // The text is published in every case of this table, also for the silent dialog that
        // leaves the operator's page alone.
        EXPECT_EQ(LastSent(sent, kBase + "text_Value"), std::optional<std::string>(dialog->text.GetValue()));
        for (const std::string& word : kWords) {
            const std::string param = word == "YES"  ? "YesButton"
                                      : word == "NO" ? "NoButton"
                                      : word == "OK" ? "OkButton"
                                                     : "CancelButton";
            // Only shown buttons are checked for a message. One that was hidden before and stays
            // hidden sends nothing, so its absence here is no error.
            const std::optional<std::string> visible = LastSent(sent, kBase + param + "_Visible");
            // A button is published only when its visibility changed.
            if (c.shown.count(word)) {
                EXPECT_EQ(visible, std::optional<std::string>("true")) << word;
            }
        }
        // The cycle ends the dialog before the next one (a stop).
        shared.Cancel(shared.GetDialogId());
    }
}

TEST_F(PageCycleMessageTest, TheOperatorsButtonAnswersTheWaitingStateAndHidesTheButtons)
{
    Make();
    std::unique_ptr<NCycleMessage> dialog(Dialog(NCycleMessage::MSG_TYPE_ERROR, 3, "Retract the probe?"));
    CycleSide cycle(shared, *dialog);
    // The answer may be written only after the dialog is posted; before that there would be
    // nothing to answer.
    ASSERT_TRUE(cycle.WaitPosted());
    EXPECT_EQ(link.GetCurrentPage(), "cyclemessage");
    EXPECT_EQ(VisibleButtons(), (std::set<std::string>{"YES", "NO"}));

    // Two limits are at work: 5000 ms only stops a hung test, while the 500 ms below is the real
    // demand on how soon the cycle notices the answer.
    const auto pressed = std::chrono::steady_clock::now();
    Write(kResponse, "NO");
    ASSERT_TRUE(cycle.WaitDone(5000));
    // The cycle looks every 100 ms (the bound leaves room for a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 500ms);
    // The answer must arrive in both places: the cycle reads its own dialog, while the page and
    // later posts work with the shared record.
    EXPECT_EQ(dialog->responseId.GetValue(), NCycleMessage::RES_NO);
    EXPECT_EQ(dialog->state.GetValue(), NCycleMessage::STATE_ANSWERED);
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_ANSWERED);
    EXPECT_TRUE(VisibleButtons().empty());
    // The response is emptied in the parameter and on the HMI, so no old word is left standing
    // when the next dialog appears.
    EXPECT_EQ(page->GetResponseParam().GetValue(), "");
    EXPECT_EQ(LastSent(Drain(), kResponse), std::optional<std::string>(""));
}

TEST_F(PageCycleMessageTest, EachWordGivesItsResponseAndAButtonTheDialogDoesNotOfferAnswersNothing)
{
    struct Case {
        int buttons;
        std::string word;
        int response;
        bool answered;
    };
    // Two kinds of unexpected word are told apart. "MAYBE" belongs to no button and ends the
    // dialog with RES_NONE. "YES" for an OK dialog is a real button that was not offered, so the
    // dialog stays posted and keeps its buttons.
    const std::vector<Case> cases = {
        {3, "YES", NCycleMessage::RES_YES, true},     {3, "NO", NCycleMessage::RES_NO, true},
        {1, "OK", NCycleMessage::RES_OK, true},       {2, "CANCEL", NCycleMessage::RES_CANCEL, true},
        {1, "MAYBE", NCycleMessage::RES_NONE, true},  {1, "YES", NCycleMessage::RES_NONE, false},
        {3, "CANCEL", NCycleMessage::RES_NONE, false},
    };
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + " for buttons " + std::to_string(c.buttons));
        std::unique_ptr<NCycleMessage> dialog(Dialog(NCycleMessage::MSG_TYPE_INPUT, c.buttons, "Question"));
        Show(*dialog);
        Write(kResponse, c.word);
        EXPECT_EQ(shared.GetState(), c.answered ? NCycleMessage::STATE_ANSWERED : NCycleMessage::STATE_POSTED);
        // RES_NONE alone does not show whether an answer was taken, since an unanswered dialog has
        // it too. The state checked above makes the difference.
        EXPECT_EQ(shared.responseId.GetValue(), c.response);
        // An answer not meant for this dialog leaves its buttons.
        EXPECT_EQ(VisibleButtons().empty(), c.answered);
        // Ends the cases that were left posted, so the next dialog does not meet one still
        // waiting.
        shared.Cancel(shared.GetDialogId());
    }
}

TEST_F(PageCycleMessageTest, OnlyTheInputsTheCycleShowedAreCopiedBack)
{
    Make();
    std::unique_ptr<NCycleMessage> dialog(Dialog(NCycleMessage::MSG_TYPE_INPUT, 2, "Enter the sizes"));
    dialog->intValueA.SetVisible(true);
    dialog->intValueA.SetUILabel("Count");
    dialog->stringValueA.SetVisible(true);
    dialog->doubleValueA = 9.5; // hidden
    // The entries get the ids 10, 11 and 12. The HMI later writes an id and not a position, so
    // "12" selects the third entry.
    for (int i = 0; i < 3; ++i)
        dialog->listValueA.AddItem(new NListItem("choice" + std::to_string(i), "", 10 + i, true, nullptr));
    CycleSide cycle(shared, *dialog);
    ASSERT_TRUE(cycle.WaitPosted());
    EXPECT_TRUE(page->GetCopy().intValueA.IsVisible());
    EXPECT_EQ(page->GetCopy().intValueA.GetUILabel(), "Count");
    // The test never calls SetVisible on the list, yet the page shows it once the dialog brings
    // entries.
    EXPECT_TRUE(page->GetCopy().listValueA.IsVisible());
    EXPECT_FALSE(page->GetCopy().doubleValueA.IsVisible());

    Write(kBase + "intValueA_Value", "17");
    Write(kBase + "stringValueA_Value", "abc");
    Write(kBase + "listValueA_Value", "12");
    // Written although the input is hidden. Copying it back would replace the dialog's 9.5 with
    // 3.25, which the check below rules out.
    Write(kBase + "doubleValueA_Value", "3.25");
    Write(kResponse, "OK");
    ASSERT_TRUE(cycle.WaitDone());
    EXPECT_EQ(dialog->responseId.GetValue(), NCycleMessage::RES_OK);
    EXPECT_EQ(dialog->intValueA.GetValue(), 17);
    EXPECT_EQ(dialog->stringValueA.GetValue(), "abc");
    EXPECT_EQ(dialog->listValueA.GetId(), 12);
    EXPECT_EQ(dialog->doubleValueA.GetValue(), 9.5) << "a hidden input keeps its value";
    EXPECT_FALSE(page->GetCopy().intValueA.IsVisible()) << "the inputs are hidden after the answer";
}

TEST_F(PageCycleMessageTest, ANumberTheDialogCannotTakeIsRefusedShownAgainAndTold)
{
    Make();
    link.SetCurrentPage("cyclemessage");
    // Refusals are passed to the link for as long as this object lives, so it needs a name and has
    // to stay until the end of the test.
    RefusalsToldTo telling(&link);
    std::unique_ptr<NCycleMessage> dialog(Dialog(NCycleMessage::MSG_TYPE_INPUT, 2, "How many lenses?"));
    // The arguments are start value, minimum and maximum: 2 within 1 to 5. The start value is what
    // the HMI must be shown again after a refusal.
    dialog->intValueA.Init(2, 1, 5, "intValueA");
    dialog->intValueA.SetUILabel("Lenses");
    dialog->intValueA.SetVisible(true);
    dialog->doubleValueA.Init(1.0, 0.0, 3.0, "doubleValueA");
    dialog->doubleValueA.SetUILabel("Depth");
    dialog->doubleValueA.SetVisible(true);
    CycleSide cycle(shared, *dialog);
    ASSERT_TRUE(cycle.WaitPosted());
    struct Case {
        std::string address;
        const char* written;
        const char* shownAgain;
        const char* told;
    };
    // 4294967298 is 2^32 + 2. Cut down to 32 bits it would become 2, a number within range, so it
    // has to be refused while still text. "-1e9" can be read but is out of range, and "nan" must
    // be caught by itself because comparing it with either limit is false.
    const std::vector<Case> cases = {
        {kBase + "intValueA_Value", "9", "2", "cyclemessage: Lenses was not changed: 9 is outside its range, 1 to 5."},
        {kBase + "intValueA_Value", "4294967298", "2",
         "cyclemessage: Lenses was not changed: \"4294967298\" is not a whole number within its range, 1 to 5."},
        {kBase + "doubleValueA_Value", "-1e9", "1.000000",
         "cyclemessage: Depth was not changed: -1e9 is outside its range, 0 to 3."},
        {kBase + "doubleValueA_Value", "nan", "1.000000",
         "cyclemessage: Depth was not changed: \"nan\" is not a finite number. Its range is 0 to 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " <- " + c.written);
        Drain();
        // Holds back what a refusal prints, so it does not clutter the test's output. Each capture
        // must be closed by GetCapturedStdout before the next one starts.
        testing::internal::CaptureStdout();
        Write(c.address, c.written);
        testing::internal::GetCapturedStdout();
        // The old value is sent again because the HMI still displays the refused entry. The double
        // comes back with six decimals, as "1.000000".
        EXPECT_EQ(LastSent(Drain(), c.address), c.shownAgain);
        ASSERT_FALSE(link.Errors().empty());
        EXPECT_EQ(link.Errors().back(), c.told);
    }
    // One message for each refused write, neither doubled nor missing.
    EXPECT_EQ(link.Errors().size(), cases.size());

    Write(kBase + "intValueA_Value", "4");
    Write(kBase + "doubleValueA_Value", "2.5");
    Write(kResponse, "OK");
    ASSERT_TRUE(cycle.WaitDone());
    EXPECT_EQ(dialog->intValueA.GetValue(), 4);
    EXPECT_EQ(dialog->doubleValueA.GetValue(), 2.5);
    EXPECT_EQ(link.Errors().size(), cases.size()) << "numbers within range are taken without a word";
}

TEST_F(PageCycleMessageTest, AShowScreenDialogSwitchesToItsScreenAndIsAcknowledgedAtOnce)
{
    struct Case {
        int screen;
        std::optional<std::string> page;
    };
    // Screens 6, 1 and 7 have a page to switch to. For 2 and 99 no switch happens, but the dialog
    // must still be acknowledged or the cycle would wait for good.
    const std::vector<Case> cases = {{6, "cleaning"},     {1, "production"}, {7, "home"},
                                     {2, std::nullopt},   {99, std::nullopt}};
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen));
        link.SetCurrentPage("cyclemessage");
        // The link's list of switches grows through the whole loop, so each case compares with the
        // count taken just before it.
        const size_t before = link.Switches().size();
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_SHOW_SCREEN;
        // For this type of dialog intValueA carries the screen number and is not an input for the
        // operator.
        dialog.intValueA = c.screen;
        CycleSide cycle(shared, dialog);
        // Nothing is written to the response address here; the page itself has to release the
        // cycle.
        ASSERT_TRUE(cycle.WaitDone(2000));
        EXPECT_EQ(dialog.state.GetValue(), NCycleMessage::STATE_ANSWERED);
        const std::vector<std::string> switches = link.Switches();
        if (c.page) {
            ASSERT_EQ(switches.size(), before + 1);
            EXPECT_EQ(switches.back(), *c.page);
        } else {
            EXPECT_EQ(switches.size(), before);
        }
    }
}

TEST_F(PageCycleMessageTest, AnInputOrErrorWithoutButtonsIsAcknowledgedAndLeavesThePageAsItWas)
{
    Make();
    for (int type : {NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_TYPE_ERROR}) {
        SCOPED_TRACE(type);
        Drain();
        std::unique_ptr<NCycleMessage> dialog(Dialog(type, 0, "Probing the lens"));
        CycleSide cycle(shared, *dialog);
        ASSERT_TRUE(cycle.WaitDone(2000));
        EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_ANSWERED);
        // Unlike a silent dialog, which does publish its text, this one must not touch the page's
        // text at all.
        EXPECT_EQ(page->GetCopy().text.GetValue(), "");
        // The test sets no page, so "home" is where the fake link starts.
        EXPECT_EQ(link.GetCurrentPage(), "home");
        EXPECT_TRUE(link.Switches().empty());
        EXPECT_FALSE(LastSent(Drain(), kBase + "text_Value").has_value());
    }
}

TEST_F(PageCycleMessageTest, TheWatcherHoldsThePageWhileAnAnswerIsAwaitedAndNotAfter)
{
    Make();
    std::unique_ptr<NCycleMessage> dialog(Dialog(NCycleMessage::MSG_TYPE_INPUT, 3, "Load the lens"));
    CycleSide cycle(shared, *dialog);
    ASSERT_TRUE(cycle.WaitPosted());
    ASSERT_EQ(link.GetCurrentPage(), "cyclemessage");

    // Stands for an operator who leaves the message page while the cycle still waits for an
    // answer.
    link.SetCurrentPage("home");
    const auto switched = std::chrono::steady_clock::now();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return link.GetCurrentPage() == "cyclemessage"; }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - switched, 500ms) << "one watcher period, and room for a loaded machine";

    Write(kResponse, "YES");
    ASSERT_TRUE(cycle.WaitDone());
    link.SetCurrentPage("home");
    // Once the page is idle nothing should pull the operator back. That can only be shown by
    // letting time pass, so the test then sleeps long enough for the watcher to act if it were
    // still holding the page.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return page->IsIdle(); }, 5000));
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(link.GetCurrentPage(), "home");
}

TEST_F(PageCycleMessageTest, APictureIsPublishedAsPngTextWithItsZoomFlag)
{
    Make();
    // cv::Mat takes rows before columns, so this picture is 20 wide and 10 high. The unequal sides
    // would reveal a swap after decoding.
    cv::Mat picture(10, 20, CV_8UC3, cv::Scalar(10, 200, 30));
    std::vector<unsigned char> png;
    ASSERT_TRUE(cv::imencode(".png", picture, png));

    // True runs first, so that false in the second round is a change from the value before it and
    // not just the starting state.
    for (bool zoom : {true, false}) {
        SCOPED_TRACE(zoom);
        std::unique_ptr<NCycleMessage> dialog(Dialog(NCycleMessage::MSG_TYPE_INPUT, 1, "Look"));
        dialog->image.Set(png);
        dialog->ALlowImageZoom = zoom;
        Show(*dialog);
        const std::string image = page->GetImageParam().GetValue();
        // rfind with position 0 tests only the start of the text. The prefix "png64." has six
        // characters, which is why the decoder gets the text from index 6.
        ASSERT_EQ(image.rfind("png64.", 0), 0u);
        NImagePNG decoded;
        decoded.Base64Decode(image.substr(6));
        EXPECT_EQ(decoded.Get(), png);
        const cv::Mat shown = cv::imdecode(decoded.Get(), cv::IMREAD_COLOR);
        EXPECT_EQ(shown.cols, 20);
        EXPECT_EQ(shown.rows, 10);
        const Sent sent = Drain();
        // One permission in the dialog controls both zooming and double tapping, so the two flags
        // must always agree.
        const std::optional<std::string> flag(zoom ? "true" : "false");
        EXPECT_EQ(LastSent(sent, kBase + "CanZoomParam_Value"), flag);
        EXPECT_EQ(LastSent(sent, kBase + "CanDoubleTapParam_Value"), flag);
        shared.Cancel(shared.GetDialogId());
    }

    // Follows dialogs that had a picture, so it shows that the old picture is removed and does not
    // stay beside a new question.
    std::unique_ptr<NCycleMessage> plain(Dialog(NCycleMessage::MSG_TYPE_INPUT, 1, "No picture"));
    Show(*plain);
    EXPECT_EQ(page->GetImageParam().GetValue(), "");
}

TEST_F(PageCycleMessageTest, TheSelectionOffersAtMostTenEntriesAndHidesTheRest)
{
    struct Case {
        int items;
        int shown;
    };
    Make();
    // The long list comes first on purpose. Of 12 entries ten are shown and the last two dropped;
    // with 3 entries the slots 3 to 9, just in use, must be hidden again.
    for (const Case c : {Case{12, 10}, Case{3, 3}}) {
        SCOPED_TRACE(c.items);
        Drain();
        std::unique_ptr<NCycleMessage> dialog(Dialog(NCycleMessage::MSG_TYPE_INPUT, 2, "Choose"));
        // The number of items is part of each label, so "entry12-1" left over from the first round
        // cannot pass for "entry3-1" in the second.
        const std::string prefix = "entry" + std::to_string(c.items) + "-";
        for (int i = 0; i < c.items; ++i)
            dialog->listValueA.AddItem(new NListItem(prefix + std::to_string(i), "", 100 + i, true, nullptr));
        Show(*dialog);
        const NUIListParam& list = page->GetCopy().listValueA;
        // The number of slots stays fixed whatever the dialog brings; only their labels and
        // whether they are displayed change.
        ASSERT_EQ(list.GetItemCount(), PageCycleMessage::kSelectionItems);
        for (int i = 0; i < static_cast<int>(PageCycleMessage::kSelectionItems); ++i) {
            EXPECT_EQ(list.GetListItem(i)->IsDisplayed(), i < c.shown) << i;
            if (i < c.shown) {
                EXPECT_EQ(list.GetListItem(i)->GetLabel(), prefix + std::to_string(i));
                EXPECT_EQ(page->pageMessage->selectionInput.items[i].label.value, prefix + std::to_string(i));
            }
        }
        const Sent sent = Drain();
        EXPECT_EQ(LastSent(sent, kBase + "listValueA_Item_1_Label"), std::optional<std::string>(prefix + "1"));
        // Slot 5 was visible in the first round, so hiding it is a real change and has to be sent
        // to the HMI.
        if (c.shown < 10) {
            EXPECT_EQ(LastSent(sent, kBase + "listValueA_Item_5_Visible"), std::optional<std::string>("false"));
        }
        shared.Cancel(shared.GetDialogId());
    }
}

TEST_F(PageCycleMessageTest, AnAnswerToADialogThatEndedNeverAnswersTheNextOne)
{
    Make();
    std::unique_ptr<NCycleMessage> first(Dialog(NCycleMessage::MSG_TYPE_INPUT, 3, "First"));
    // The id is kept because the cancel must name this very dialog, as the cycle does when it is
    // stopped while waiting.
    const uint64_t firstId = Show(*first);
    // The operator's stop ends it on the cycle's side.
    shared.Cancel(firstId, first.get());
    Write(kResponse, "YES");
    // The late "YES" neither turns the cancelled state into an answered one nor leaves a response
    // behind. Its one effect is that the page clears away the dead buttons.
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_CANCELLED);
    EXPECT_EQ(shared.responseId.GetValue(), 0);
    EXPECT_TRUE(VisibleButtons().empty()) << "the ended dialog's buttons go";

    std::unique_ptr<NCycleMessage> second(Dialog(NCycleMessage::MSG_TYPE_INPUT, 1, "Second"));
    CycleSide cycle(shared, *second);
    ASSERT_TRUE(cycle.WaitPosted());
    // A press meant for the first dialog arrives now.
    Write(kResponse, "NO");
    // "NO" is not among the buttons of the second dialog, so it is turned away and the cycle goes
    // on waiting. The 300 ms span several of the cycle's 100 ms looks, enough for a wrong answer
    // to show.
    EXPECT_FALSE(cycle.WaitDone(300));
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_POSTED);
    EXPECT_EQ(VisibleButtons(), std::set<std::string>{"OK"});
    Write(kResponse, "OK");
    ASSERT_TRUE(cycle.WaitDone());
    EXPECT_EQ(second->responseId.GetValue(), NCycleMessage::RES_OK);
}

TEST_F(PageCycleMessageTest, ASecretEntryIsHandedToTheCycleAndThenClearedFromTheHmi)
{
    Make();
    std::unique_ptr<NCycleMessage> dialog(Dialog(NCycleMessage::MSG_TYPE_INPUT, 2, "Technician password"));
    dialog->stringValueA.SetVisible(true);
    // Marks the text entry as secret, which is what makes the page empty it after the answer.
    dialog->SetSecret(true);
    CycleSide cycle(shared, *dialog);
    ASSERT_TRUE(cycle.WaitPosted());
    Write(kBase + "stringValueA_Value", "pw-5150");
    // Drops everything sent up to the entry, so the last message found at the end must come from
    // the answer.
    Drain();
    Write(kResponse, "OK");
    ASSERT_TRUE(cycle.WaitDone());
    // The order matters: the cycle must receive the entry before the page clears its copy,
    // otherwise it would be handed an empty text.
    EXPECT_EQ(dialog->stringValueA.GetValue(), "pw-5150");
    EXPECT_EQ(page->GetCopy().stringValueA.GetValue(), "");
    // Clearing the copy alone would leave the entry on the HMI, so the empty value has to be
    // published as well.
    EXPECT_EQ(LastSent(Drain(), kBase + "stringValueA_Value"), std::optional<std::string>(""));
}

} // namespace PageCycleMessageTests
