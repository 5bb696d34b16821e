// The production page: its published structure, the download of a job, the
// start-button rule, the clamp, the recut alarm, the tabs and the side link.

#include "ui/tests/pages/PageFixture.h"

#include "cycle/engine/NEdgerCycleStatus.h"
#include "job/tray/NTray.h"
#include "machine/prefs/NPreferences.h"
#include "machine/prefs/NUIPreferences.h"
#include "nutils/param/NListParam.h"
#include "ui/pages/production/NProductionMachine.h"
#include "ui/pages/production/PageProduction.h"
#include "ui/pages/production/PauseModifierGroup.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Tests the production page with a fake machine, a link that records downloads, and a real tray
// and cycle status. A test changes the cycle state, a tray or machine parameter, or one of the
// page's own parameters; the page reacts, and the result is read from the page, the tray, the
// status or the recorded calls. The fixture builds tray, status and page in that order, since each
// is given the one before it, and releases them in reverse. Tests of HMI writes call StartInbound
// before Write, so that the value arrives by its address.
class FakeProductionMachine : public NProductionMachine {
public:
    FakeProductionMachine() : ui(&languages, nullptr)
    {
        // Both soft states start false, so the clamp counts as neither open nor closed until a
        // test sets one.
        isOpen.Init(false, "IsOpen");
        isSoftClosed.Init(false, "IsSoftClosed");
        isSoftOpen.Init(false, "IsSoftOpen");
        scanned.Init("", "Barcode");
    }
    // Hands out the addresses of the fake's own parameters, so a test that sets isSoftClosed
    // changes what the page sees.
    ClampStatus GetClampStatus() override { return {&isOpen, &isSoftClosed, &isSoftOpen}; }
    // Only records the call. The clamp parameters don't move, so a test has to switch them itself
    // after a press.
    void SoftOpenClamp() override { clampCalls.push_back("open"); }
    void SoftCloseClamp() override { clampCalls.push_back("close"); }
    NUtils::NStringParam* GetScannedCode() override { return &scanned; }
    NPreferences* GetPreferences() override { return &preferences; }
    NUIPreferences* GetUIPreferences() override { return &ui; }
    int CountInstalledToolAssemblies() override { return installed; }
    bool DefaultGrooveToolHasFourAxes() override { return fourAxes; }
    bool InSimulation() override { return simulation; }
    bool AuxSpindleSimulated() override { return auxSimulated; }

    NUtils::NUIBoolParam isOpen, isSoftClosed, isSoftOpen;
    NUtils::NStringParam scanned;
    NPreferences preferences;
    // Must stay declared before ui, which gets its address in the constructor: members are built
    // in the order of declaration and destroyed in reverse.
    NUtils::NUIListParam languages;
    NUIPreferences ui;
    // The getters return these at the time of the call, so a test can change them at any point
    // before the action that makes the page ask.
    int installed = 2;
    bool fourAxes = false;
    bool simulation = true;
    bool auxSimulated = true;
    std::vector<std::string> clampCalls;
};

// Keeps the requested job numbers in order and sends nothing; an empty number is recorded like any
// other.
class DownloadLink : public FakeHmiCycleLink {
public:
    void SendDownloadJobRequest(const std::string& number) override { downloads.push_back(number); }
    std::vector<std::string> downloads;
};

class PageProductionTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        tray = std::make_unique<NJob::NTray>();
        status = std::make_unique<NEdgerCycleStatus>(nullptr);
        // The status gets its tray before the page is built on that status.
        status->tray = tray.get();
        // Gives both lenses the same two materials and starts them on -1, no material. Tests that
        // choose id 3 rely on this entry.
        for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens}) {
            lens->Material.AddItem(std::make_unique<NUtils::NListItem>("none", "", -1, true));
            lens->Material.AddItem(std::make_unique<NUtils::NListItem>("Poly", "", 3, true));
            lens->Material.GoToID(-1);
        }
        page = std::make_unique<PageProduction>(&machine, &link, status.get());
    }
    // The reverse of SetUp: the page was given the status, and the status points to the tray.
    void TearDown() override
    {
        page.reset();
        status.reset();
        tray.reset();
        BindingFixture::TearDown();
    }
    // Sets only the name of the state. Whether a cycle is running is a separate switch,
    // SetCycleRunning, so a test can combine the two freely.
    void State(const std::string& name) { status->SetCycleState(name); }
    void Press(const std::string& word) { page->GetCommand().SetValue(word); }
    // The right eye ready to edge: frame type and material chosen, job data ready.
    void ValidRightJob()
    {
        // The ready flag comes last, so whatever reacts to it finds frame type and material
        // already chosen.
        tray->Frame.RightEye.EdgeStyle.Type.GoToID(1);
        tray->RightLens.Material.GoToID(3);
        tray->JobDataReady.SetValue(true);
    }

    FakeProductionMachine machine;
    DownloadLink link;
    std::unique_ptr<NJob::NTray> tray;
    std::unique_ptr<NEdgerCycleStatus> status;
    std::unique_ptr<PageProduction> page;
};

// Dereferences two levels of the published structure, so the page must have its custom part set.
// The reference is into the page and ends with it.
const UxArvexProductionPage& Payload(const PageProduction& page)
{
    return *page.pageCustom->_ArvexProductionPage;
}

TEST_F(PageProductionTest, PublishesTheCustomPageWithItsAddresses)
{
    EXPECT_EQ(page->id, "production");
    ASSERT_TRUE(page->__isset.pageCustom);
    EXPECT_FALSE(page->__isset.pageMenu);
    const UxArvexProductionPage& p = Payload(*page);
    const UxArvexEyeTab& right = p.rightEye;
    const UxArvexEyeTab& left = p.leftEye;

    EXPECT_EQ(right.jobNumberEntry.currentValue.value_URI, "amqp://page_prodution_JobNumber_Value");
    // The job number belongs to the whole job, so both eye tabs carry the same entry; the link of
    // the eyes is shared in the same way, while the ABC sizes have an address per side.
    EXPECT_EQ(right.jobNumberEntry, left.jobNumberEntry);
    EXPECT_EQ(right.jobNumberEntry.keyPadEntry.value_URI, "amqp://page_production_JobNumber_Keypad_NumericalKeyPad_Value");
    EXPECT_EQ(right.linkEyes, left.linkEyes);
    EXPECT_EQ(right.abcSizes.currentValue.value_URI, "amqp://page_production_right_ABCSize_Value");
    EXPECT_EQ(left.abcSizes.currentValue.value_URI, "amqp://page_production_left_ABCSize_Value");
    EXPECT_EQ(p.selectedTab.value_URI, "amqp://page_production_selectedTab_Value");
    EXPECT_EQ(right.selectedTab.value_URI, "amqp://page_production_right_subTab_selectedTab_Value");
    for (const UxString& tab : {p.selectedTab, right.selectedTab, left.selectedTab})
        EXPECT_EQ(tab.value, "1");

    EXPECT_EQ(right.downloadBtn.valueData.value, "Download_Job");
    EXPECT_EQ(right.downloadBtn.value_URI, "amqp://page_production_Command_Value");
    // Button and number field share one disable address, so they are locked and released together.
    EXPECT_EQ(right.downloadBtn.disable.value_URI, right.jobNumberEntry.disable.value_URI);
    // The fake clamp reports neither soft state here, and the label then offers closing.
    EXPECT_EQ(right.clampBtn.label.value, "Close Clamp");
    EXPECT_EQ(right.clampBtn.label.value_URI, "amqp://page_production_ClampStatus_Value");
    EXPECT_EQ(right.clampBtn.iconNormal.value, "file://icons/clamp.svg");
    EXPECT_FALSE(left.clampBtn.__isset.iconNormal);

    ASSERT_EQ(right.dataEntryTabs.size(), 5u);
    const char* labels[] = {"Adjust", "Lens Blank", "Info", "Drill", "Load"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(right.dataEntryTabs[i].tabLabel.value, labels[i]);
    ASSERT_EQ(right.dataEntryTabs[0].groups.size(), 2u);
    EXPECT_EQ(right.dataEntryTabs[0].groups[0].widgets[0].doubleWidget->currentValue.value_URI,
              "amqp://page_production_right_eye_adjust_group1_UserBoxSize_Value");
    // These are the four groups of the drill tab, placed in the eye's fourth data-entry tab.
    EXPECT_EQ(right.dataEntryTabs[3].groups.size(), 4u);
    EXPECT_FALSE(right.dataEntryTabs[2].groups[0].groupEnabled.value);

    EXPECT_EQ(p.pause.tabUid, "pause");
    EXPECT_EQ(p.pause.image.image_data.value, "http://localhost:8080/bgr");
    EXPECT_EQ(p.pause.positionModifierGroup.groupLabel.value, "Modifier");
    EXPECT_EQ(p.combined.tabLabel.value, "Combined View");
}

TEST_F(PageProductionTest, AJobNumberInReadyDownloadsAndSelectsTheRightEye)
{
    State("READY");
    // Both tabs are moved away first, so that their return to "1" shows. Main tab "2" also makes
    // the left eye active, which the download must turn back to the right one.
    page->GetMainTab().SetValue("2");
    page->GetRightSubTab().SetValue("3");
    page->GetJobNumber().SetValue("1234");
    ASSERT_EQ(link.downloads, std::vector<std::string>{"1234"});
    EXPECT_EQ(page->GetMainTab().GetValue(), "1");
    EXPECT_EQ(page->GetRightSubTab().GetValue(), "1");
    EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kRightEye);

    // A scan of the same number downloads again; outside READY nothing is sent.
    machine.scanned.SetValue("1234");
    // The field already held "1234", so a scan has to count as a request of its own and not only
    // as a change of the number.
    EXPECT_EQ(link.downloads.size(), 2u);
    State("DOWNLOAD_JOB");
    // Outside READY neither a new number nor the button sends anything, so the count stays at 2;
    // the command is still cleared.
    page->GetJobNumber().SetValue("99");
    Press("Download_Job");
    EXPECT_EQ(link.downloads.size(), 2u);
    EXPECT_EQ(page->GetCommand().GetValue(), "");

    // The button downloads in READY, also with an empty number.
    State("READY");
    page->GetJobNumber().SetValue("");
    Press("Download_Job");
    // The button sends what the field holds, here the empty string.
    EXPECT_EQ(link.downloads.back(), "");
    EXPECT_EQ(page->GetCommand().GetValue(), "");
}

// A download that leaves no job (refused for its trace format, say) leaves no
// number in the page's job-number field; one that brings its job keeps it.
TEST_F(PageProductionTest, TheJobNumberOfADownloadThatLeftNoJobIsCleared)
{
    // Each pass walks READY, number, DOWNLOAD_JOB and back to READY. On the return the ready flag
    // decides: false empties the field, true leaves "2009" in it.
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        State("READY");
        page->GetJobNumber().SetValue("2009");
        State("DOWNLOAD_JOB");
        tray->JobDataReady.SetValue(loaded);
        State("READY");
        EXPECT_EQ(page->GetJobNumber().GetValue(), loaded ? "2009" : "");
    }
    // Two entries for two passes: an emptied field that asked for a download would have added an
    // empty one.
    EXPECT_EQ(link.downloads, (std::vector<std::string>{"2009", "2009"})) << "clearing the number downloads nothing";
}

TEST_F(PageProductionTest, TheHmisWriteOfAJobNumberReachesTheCycle)
{
    State("READY");
    StartInbound();
    // Same effect as setting the parameter in the test, but by the address the HMI writes to.
    Write("amqp://page_prodution_JobNumber_Value", "5678");
    EXPECT_EQ(link.downloads, std::vector<std::string>{"5678"});
}

// The HMI's writes of the eye tabs and of the page's command: only the tabs'
// uids and the buttons' words; anything else is refused, told and leaves the
// value, the active eye and the cycle alone.
TEST_F(PageProductionTest, TabsAndCommandTakeOnlyTheirKnownValuesFromTheHmi)
{
    State("READY");
    StartInbound();
    // Needs a name: a temporary would be destroyed at the end of this line, before the first
    // write.
    RefusalsToldTo telling(&link);
    const std::string kMain = "amqp://page_production_selectedTab_Value";
    const std::string kRight = "amqp://page_production_right_subTab_selectedTab_Value";
    const std::string kLeft = "amqp://page_production_left_subTab_selectedTab_Value";
    const std::string kCommand = "amqp://page_production_Command_Value";
    struct Case {
        std::string address;
        // Points to the parameter behind the address, so one loop can compare its value before and
        // after the write.
        NUtils::NStringParam* param;
        std::string written;
        const char* told; // a part of what the operator reads; none: taken
    };
    const char* const kNoChoice = "is none of its choices";
    const char* const kTooLong = "more than the 1024 a setting takes";
    // An eye has five sub-tabs, so "5" is taken and "6" refused. Command words are compared with
    // their case: the button's word is "Download_Job", and "download_job" is refused. An empty
    // command is taken, being the value the page itself clears to, but an empty tab is no choice.
    // A text of 100000 characters is refused for its length, with a message of its own.
    const std::vector<Case> cases = {
        {kMain, &page->GetMainTab(), "99", kNoChoice},
        {kMain, &page->GetMainTab(), "-1", kNoChoice},
        {kMain, &page->GetMainTab(), "abc", kNoChoice},
        {kMain, &page->GetMainTab(), "0", kNoChoice},
        {kMain, &page->GetMainTab(), "", kNoChoice},
        {kMain, &page->GetMainTab(), std::string(100000, '2'), kTooLong},
        {kMain, &page->GetMainTab(), "2", nullptr},
        {kRight, &page->GetRightSubTab(), "6", kNoChoice},
        {kRight, &page->GetRightSubTab(), "abc", kNoChoice},
        {kRight, &page->GetRightSubTab(), "5", nullptr},
        {kLeft, &page->GetLeftSubTab(), "99", kNoChoice},
        {kLeft, &page->GetLeftSubTab(), "3", nullptr},
        {kCommand, &page->GetCommand(), "Unknown_Word", kNoChoice},
        {kCommand, &page->GetCommand(), "download_job", kNoChoice},
        {kCommand, &page->GetCommand(), std::string(100000, 'D'), kTooLong},
        {kCommand, &page->GetCommand(), "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " <- \"" + c.written.substr(0, 40) + "\"");
        const std::string before = c.param->GetValue();
        const int side = status->eyeSide.GetValue();
        // The link's errors add up over the cases. Cutting off the first `told` entries below
        // leaves only those of this write.
        const size_t told = link.Errors().size();
        // Empties what was sent before, so that LastSent further down can only find an answer to
        // this write.
        Drain();
        // Captured and dropped, to keep the refusals' output out of the test log.
        testing::internal::CaptureStdout();
        Write(c.address, c.written);
        testing::internal::GetCapturedStdout();
        std::vector<std::string> errors = link.Errors();
        errors.erase(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(told));
        if (c.told == nullptr) {
            EXPECT_TRUE(errors.empty()) << errors.front();
            EXPECT_EQ(c.param->GetValue(), c.written);
            continue;
        }
        // Must stop the test on failure, as the next line reads errors[0].
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.told), std::string::npos) << errors[0];
        EXPECT_EQ(c.param->GetValue(), before) << "the value is kept";
        EXPECT_EQ(status->eyeSide.GetValue(), side);
        // The HMI may still display the refused text, so the kept value has to be sent out once
        // more.
        EXPECT_EQ(LastSent(Drain(), c.address), before) << "and shown again";
    }
    // The accepted main tab chose the left eye; the refused words did nothing.
    EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kLeftEye);
    EXPECT_TRUE(link.downloads.empty());
    EXPECT_TRUE(machine.clampCalls.empty());
}

// Here false means that the start is allowed: of the five rows only the one with READY, job data,
// a closed clamp and a valid frame expects it. One condition missing is enough for true.
TEST_F(PageProductionTest, StartButtonRule)
{
    struct Case {
        const char* state;
        bool jobData;
        bool softClosed;
        bool softOpen;
        bool validFrame;
        bool canBeStarted;
    } cases[] = {
        {"READY", true, true, false, true, false},         // ready, clamp closed, valid job: start
        {"READY", true, false, true, true, true},          // clamp soft open
        {"READY", false, true, false, true, true},         // no job data
        {"DOWNLOAD_JOB", true, true, false, true, true},   // outside READY
        {"PAUSE_PHASE", true, true, false, true, true},    // outside READY
    };
    for (const Case& c : cases) {
        // Set to true before each row, so that a false can only come from the rule applied to this
        // row.
        status->CanBeStarted.SetValue(true);
        State(c.state);
        tray->JobDataReady.SetValue(c.jobData);
        tray->Frame.RightEye.EdgeStyle.Type.GoToID(c.validFrame ? 1 : 0);
        tray->RightLens.Material.GoToID(3);
        machine.isSoftOpen.SetValue(c.softOpen);
        machine.isSoftClosed.SetValue(c.softClosed);
        EXPECT_EQ(status->CanBeStarted.GetValue(), c.canBeStarted) << c.state << " " << c.jobData;
    }

    // A job without frame type leaves the start as it was.
    State("READY");
    ValidRightJob();
    machine.isSoftClosed.SetValue(true);
    ASSERT_FALSE(status->CanBeStarted.GetValue());
    State("DOWNLOAD_JOB");
    // Leaving READY is enough to withdraw the start, with job and clamp unchanged.
    EXPECT_TRUE(status->CanBeStarted.GetValue());
    status->CanBeStarted.SetValue(true);
    // With type 0 the rule doesn't touch the value: it was set to true just above and must still
    // be true after the return to READY, although the clamp is closed and the job data ready.
    tray->Frame.RightEye.EdgeStyle.Type.GoToID(0);
    State("READY");
    EXPECT_TRUE(status->CanBeStarted.GetValue());
}

TEST_F(PageProductionTest, ClampLabelAndCommandFollowTheClamp)
{
    State("READY");
    machine.isSoftClosed.SetValue(true);
    // The label names what a press would do, not the clamp's present state: a closed clamp reads
    // "Open Clamp".
    EXPECT_EQ(page->GetClampStatus().GetValue(), "Open Clamp");
    Press("Cycle_Clamp");
    // The fake has only noted the call, so the test plays the clamp's movement here.
    machine.isSoftClosed.SetValue(false);
    machine.isSoftOpen.SetValue(true);
    EXPECT_EQ(page->GetClampStatus().GetValue(), "Close Clamp");
    Press("Cycle_Clamp");
    EXPECT_EQ(machine.clampCalls, (std::vector<std::string>{"open", "close"}));

    EXPECT_TRUE(link.Errors().empty());

    // While the cycle runs a late press does nothing, and the operator is
    // told so; also in the moment a cycle has started and the state still
    // reads READY, and outside READY with no cycle running.
    const std::string told = "production: The clamp can be opened or closed only while the machine is ready.";
    struct Case {
        const char* state;
        bool running;
    };
    // The running flag and the state each block the press on their own: READY with a running cycle
    // is refused, and so is DIAGNOSTICS_READY without one.
    const Case cases[] = {{"PROBE_PHASE", true}, {"READY", true}, {"DIAGNOSTICS_READY", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        status->SetCycleRunning(c.running);
        State(c.state);
        const size_t before = link.Errors().size();
        Press("Cycle_Clamp");
        // Still the two calls from the accepted presses above.
        EXPECT_EQ(machine.clampCalls.size(), 2u);
        EXPECT_EQ(page->GetCommand().GetValue(), "");
        ASSERT_EQ(link.Errors().size(), before + 1);
        EXPECT_EQ(link.Errors().back(), told);
    }
}

TEST_F(PageProductionTest, ClearGeneratorClearsTheActiveLensOnlyWhenReady)
{
    NJob::NLens& right = tray->RightLens;
    State("READY");
    right.Diameter.SetValue(70.0);
    right.BlankToBlockX.SetValue(2.0);
    tray->LeftLens.Diameter.SetValue(65.0);
    Press("CLEAR_GEN");
    EXPECT_DOUBLE_EQ(right.Diameter.GetValue(), 0.0);
    // Clearing does more than write 0.0: the diameter must also count as not entered.
    EXPECT_TRUE(right.Diameter.IsEmpty());
    EXPECT_DOUBLE_EQ(right.BlankToBlockX.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(tray->LeftLens.Diameter.GetValue(), 65.0);

    right.Diameter.SetValue(70.0);
    // 0 is neither eye, so there is no active lens and nothing may be cleared.
    status->eyeSide.SetValue(0);
    Press("CLEAR_GEN");
    EXPECT_DOUBLE_EQ(right.Diameter.GetValue(), 70.0);

    // The right eye is active again, so only the running cycle and its state can keep the 70.0
    // from being cleared.
    status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
    status->SetCycleRunning(true);
    State("SPINDLE_PHASE");
    Press("CLEAR_GEN");
    EXPECT_DOUBLE_EQ(right.Diameter.GetValue(), 70.0);
}

TEST_F(PageProductionTest, RecutAlarmIsRaisedByThePageAndAcknowledgedByTheOperator)
{
    tray->RightLens.Recut.SetValue(true);
    State("FINISH_PROCESS");
    // False means that the alarm is shown. It comes up because the active lens has its recut set
    // when the state reaches FINISH_PROCESS.
    EXPECT_FALSE(page->GetHideRecut().GetValue());
    EXPECT_TRUE(tray->RightLens.Recut.GetValue()); // the page's own raising keeps the recut
    EXPECT_EQ(tray->RightLens.UserBoxSize.GetFormatOptions(), 1u);

    // The operator's acknowledgement through the HMI.
    StartInbound();
    // The same parameter has two writers: the page raising or lowering the alarm, and the
    // operator. Only a true from the operator is an acknowledgement, which ends the recut and
    // leaves the material open for input.
    Write("amqp://page_production_cyclecontrol_HideRecut_Value", "true");
    EXPECT_FALSE(tray->RightLens.Recut.GetValue());
    EXPECT_TRUE(tray->RightLens.Material.IsEnabled());

    // The loop delay clears both lenses' recut and lowers the alarm.
    tray->LeftLens.Recut.SetValue(true);
    // The alarm looks at the active eye's lens, so the left eye is chosen before the state is set.
    status->eyeSide.SetValue(NEdgerCycleStatus::kLeftEye);
    State("FINISH_PROCESS");
    EXPECT_FALSE(page->GetHideRecut().GetValue());
    State("CYCLE_LOOP_DELAY");
    EXPECT_FALSE(tray->LeftLens.Recut.GetValue());
    EXPECT_TRUE(page->GetHideRecut().GetValue());
}

TEST_F(PageProductionTest, TabsFollowTheActiveEye)
{
    page->GetMainTab().SetValue("2");
    EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kLeftEye);
    page->GetMainTab().SetValue("3");
    // Tab "3" belongs to no single eye, so the left eye chosen by "2" stays active.
    EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kLeftEye);
    status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
    // The link works both ways: a change of the active eye brings the main tab along.
    EXPECT_EQ(page->GetMainTab().GetValue(), "1");

    State("PAUSE_PHASE");
    EXPECT_EQ(page->GetMainTab().GetValue(), "1");
    status->PauseModeActive.SetValue(true);
    // Leaves PAUSE_PHASE so that it can be entered anew, this time with the pause mode active;
    // only then does the page go to tab "4".
    State("READY");
    State("PAUSE_PHASE");
    EXPECT_EQ(page->GetMainTab().GetValue(), "4");
    // The pause modifier follows the eye the tabs choose.
    tray->LeftLens.BackSBWidth.SetValue(1.25);
    // The right eye was active until here, so the 1.25 can only show once the modifier has moved
    // to the left lens.
    page->GetMainTab().SetValue("2");
    EXPECT_DOUBLE_EQ(page->GetPauseModifierGroup()->GetBsbWidth().GetValue(), 1.25);
}

TEST_F(PageProductionTest, ProbeStylesExcludeEachOther)
{
    NPreferences& p = machine.preferences;
    // Index 1 needs a second entry in both lists; with fewer the test is skipped, not failed.
    if (p.InitProbeStyle.GetItemCount() < 2 || p.ActiveProbeOrder.GetItemCount() < 2)
        GTEST_SKIP() << "the preferences offer a single probe style";
    // Choosing an entry in one list sets the other back to id 0. The order is set first and reset
    // by the init style, then the same is done the other way round.
    p.ActiveProbeOrder.GoToIndex(1);
    p.InitProbeStyle.GoToIndex(1);
    EXPECT_EQ(p.ActiveProbeOrder.GetId(), 0);
    p.ActiveProbeOrder.GoToIndex(1);
    EXPECT_EQ(p.InitProbeStyle.GetId(), 0);
}

TEST_F(PageProductionTest, AuxGrooveFollowsTheEdgeStyle)
{
    NUtils::NUIBoolParam& rightAux = tray->RightLens.GrooveAngle.UseAux;
    NUtils::NUIBoolParam& leftAux = tray->LeftLens.GrooveAngle.UseAux;
    NUtils::NListParam& rightType = tray->Frame.RightEye.EdgeStyle.Type;
    // One installed assembly: no choice offered, but the default groove tool may still choose the aux spindle.
    machine.installed = 1;
    machine.fourAxes = true;
    rightType.GoToID(4);
    // Visibility and value are separate: with one assembly the operator gets no switch, yet the
    // value is true because the default groove tool has four axes.
    EXPECT_FALSE(rightAux.IsVisible());
    EXPECT_TRUE(rightAux.GetValue());

    rightType.GoToID(1);
    EXPECT_FALSE(rightAux.IsVisible());
    EXPECT_FALSE(rightAux.GetValue());

    // A real machine with a simulated aux spindle never grooves with it.
    machine.installed = 2;
    machine.simulation = false;
    machine.auxSimulated = true;
    rightType.GoToID(4);
    // Two assemblies bring the switch into view, but it is locked and false, even though fourAxes
    // is still true.
    EXPECT_TRUE(rightAux.IsVisible());
    EXPECT_FALSE(rightAux.IsEnabled());
    EXPECT_FALSE(rightAux.GetValue());

    // The left eye's edge style drives the left lens.
    leftAux.SetVisible(true);
    leftAux.SetValue(true);
    tray->Frame.LeftEye.EdgeStyle.Type.GoToID(2);
    EXPECT_FALSE(leftAux.IsVisible());
    EXPECT_FALSE(leftAux.GetValue());
}

TEST_F(PageProductionTest, SideLinkAndRunningCycleLockTheInputs)
{
    tray->LinkSidesSwitch.SetValue(true);
    // While linked, the right value is copied to the left. After unlinking, the right goes to 0.7
    // and the left keeps the 0.5 it last received.
    tray->RightLens.UserBoxSize.SetValue(0.5);
    EXPECT_DOUBLE_EQ(tray->LeftLens.UserBoxSize.GetValue(), 0.5);
    tray->LinkSidesSwitch.SetValue(false);
    tray->RightLens.UserBoxSize.SetValue(0.7);
    EXPECT_DOUBLE_EQ(tray->LeftLens.UserBoxSize.GetValue(), 0.5);

    // The running flag alone locks the job number, the command and the side link; no state is set
    // in this test.
    status->SetCycleRunning(true);
    EXPECT_FALSE(page->GetJobNumber().IsEnabled());
    EXPECT_FALSE(page->GetCommand().IsEnabled());
    EXPECT_FALSE(tray->LinkSidesSwitch.IsEnabled());
    status->SetCycleRunning(false);
    EXPECT_TRUE(page->GetJobNumber().IsEnabled());
}

} // namespace
