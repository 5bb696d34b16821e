// The start screen, the two navigation menus of the home side and the
// overview: what they publish, reset and set-up only in READY (set-up only
// from the technician's level), the set-up button following the user level,
// and the overview's picture following the machine's situation.

#include "ui/tests/pages/PageFixture.h"

#include "cycle/engine/NEdgerCycle.h"
#include "cycle/states/NEdgerCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "nutils/system/NCommandRunner.h"
#include "job/tray/NTray.h"
#include "machine/io/clamp/NLensClamp.h"
#include "ui/pages/home/PageBirdView.h"
#include "ui/pages/home/PageHome.h"
#include "ui/pages/home/PageMaintenance.h"
#include "ui/pages/home/PagePreferences.h"
#include "ui/pages/system/PageProcess.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

using namespace NUtils;

namespace {

// Builds the home side's pages over a simulated machine and compares what they publish, post and
// send. PageHomeTest supplies the machine and a cycle whose states do nothing, so a posted command
// stays in the cycle's slot, where PostedSince reads it. The tests change state, user level, recut
// flags or clamp and then look at the page's parameters or at the values drained from the outbound
// side. PageBirdViewTest adds a tray and two pictures to the same world.
const std::string kHomeCommand = "amqp://pagehome_Command_Value";

using PageTest::RoundTrip;

// One expected button: its text, the page it leads to and the icon it shows in all four of its
// conditions.
struct HomeTarget {
    std::string label;
    std::string pageId;
    std::string icon;
};

void ExpectPageChanges(const std::vector<const UxCommand*>& buttons, const std::vector<HomeTarget>& targets)
{
    // Buttons and targets are paired by position, so a difference in length ends the check before
    // an index runs past the shorter list.
    ASSERT_EQ(buttons.size(), targets.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const UxCommand& b = *buttons[i];
        EXPECT_EQ(b.commandType, UxCommandType::CHANGE_PAGE) << targets[i].pageId;
        EXPECT_EQ(b.label.value, targets[i].label);
        EXPECT_FALSE(b.label.__isset.value_URI);
        EXPECT_EQ(b.newPageId, targets[i].pageId);
        // A button that changes the page must carry no value, address or event, or touching it
        // would also look like a command.
        EXPECT_FALSE(b.__isset.valueData || b.__isset.value_URI || b.__isset.eventId) << targets[i].pageId;
        for (const UxString* icon : {&b.iconNormal, &b.iconDisabled, &b.iconRunning, &b.iconTouched}) {
            EXPECT_EQ(icon->value, targets[i].icon) << targets[i].pageId;
            EXPECT_FALSE(icon->__isset.value_URI);
        }
    }
}

} // namespace

TEST(PageMaintenance, NineButtonsLeadToTheServicePages)
{
    PageMaintenance page;
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "maintenance");
    ASSERT_TRUE(read.__isset.pageMenu);
    // The page kinds are optional members side by side; a menu page sets its own and leaves these
    // others unset.
    EXPECT_FALSE(read.__isset.pageMessage || read.__isset.pageHome || read.__isset.pageDataTree);
    const UxPageMenu& m = *read.pageMenu;
    const std::string manual = "file://icons/manual.svg";
    const std::string maintenance = "file://icons/maintenance.svg";
    ExpectPageChanges({&m.button1, &m.button2, &m.button3, &m.button4, &m.button5, &m.button6, &m.button7, &m.button8,
                       &m.button9},
                      {{"Cleaning", "cleaning", manual},
                       {"Counters", "counters", maintenance},
                       {"Backup & Restore", "backup", maintenance},
                       {"Calibration", "calibration", manual},
                       {"Diagnostic", "diagnostic", manual},
                       {"Logs", "logs", maintenance},
                       {"Support", "support", maintenance},
                       {"PID Tuning", "pid", maintenance},
                       {"Software Update", "update", manual}});
}

TEST(PagePreferences, TwoShownButtonsAndNoText)
{
    for (int i = 0; i < 2; ++i) { // built twice, the same page
        PagePreferences page;
        const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
        EXPECT_EQ(read.id, "preferences");
        ASSERT_TRUE(read.__isset.pageMenu);
        const UxPageMenu& m = *read.pageMenu;
        const std::string manual = "file://icons/manual.svg";
        // The buttons are given in the order in which they appear on the menu, since
        // ExpectPageChanges goes by position.
        ExpectPageChanges({&m.button1, &m.button2},
                          {{"ToolMaterialProcess", "toolmaterialprocess", manual}, {"Cycle", "cyclepreferences", manual}});
        for (const UxCommand* b : {&m.button1, &m.button2}) {
            EXPECT_TRUE(b->visible.value);
            EXPECT_FALSE(b->disable.value);
        }
        // Unused buttons stay unset in the structure and are not sent as empty ones; the third and
        // the last stand for the rest.
        EXPECT_FALSE(m.__isset.button3 || m.__isset.button9);
    }
}

// The cycle is never started here: its states do nothing.
class IdleState : public NEdgerCycleState {
public:
    IdleState(NEdgerCycleStatus* status, NMachine* machine) : NEdgerCycleState(status, machine) {}
    void ExecuteState() override {}
    // Without a next state the cycle has nowhere to go, which keeps the status as the tests have
    // set it.
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
};

class IdleMaker : public NEdgerStateMaker {
public:
    // The caller hands over the follow-up state, and an IdleState has no use for one, so it is
    // deleted here and not leaked. Deleting a null follow-up does nothing. WaitForReset and Reset
    // do the same.
    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        delete followUp;
        return new IdleState(s, m);
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        delete followUp;
        return new IdleState(s, m);
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        delete followUp;
        return new IdleState(s, m);
    }
    NEdgerCycleState* Ready(NEdgerCycleStatus* s, NMachine* m, bool) override { return new IdleState(s, m); }
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* s, NMachine* m) override { return new IdleState(s, m); }
    NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* s, NMachine* m) override { return new IdleState(s, m); }
    NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* s, NMachine* m) override { return new IdleState(s, m); }
    NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* s, NMachine* m) override { return new IdleState(s, m); }
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* s, NMachine* m) override { return new IdleState(s, m); }
    NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* s, NMachine* m, NPartCommand*) override
    {
        return new IdleState(s, m);
    }
};

// A simulated machine in the binding world's folder, and its cycle, never started.
class PageHomeTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        runner = std::make_shared<NFakeCommandRunner>();
        NCommandRunner::Replace(runner);
        // The working folder belongs to the whole process, so the old one is remembered and set
        // again in TearDown. It changes before the machine is built, because files named by
        // relative paths are then looked up in the test's folder.
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        // Must exist before the machine is built. It asks for simulation and names version 0.9, a
        // value different from the running one, so that a test can see it being replaced.
        folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                              "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                              "<SoftwareVersion valid=\"yes\" empty=\"no\">0.9</SoftwareVersion>\n"
                                              "</hardware>\n</root>\n");
        machine = std::make_unique<NMachine>(false);
        status = new NEdgerCycleStatus(nullptr);
        // Given to the status before the cycle is built on it, so the cycle finds the idle states
        // from the start.
        status->SetStateMaker(std::make_shared<IdleMaker>());
        cycle = std::make_unique<NEdgerCycle>(status, machine.get()); // takes the status
        StartInbound();
    }
    void TearDown() override
    {
        // The cycle holds the machine's pointer and owns the status, so it goes first. From here
        // on the status pointer must not be used, and the working folder is left before the base
        // fixture takes its world down.
        cycle.reset();
        machine.reset();
        std::filesystem::current_path(previousFolder);
        BindingFixture::TearDown();
    }
    // The sequence number tells one post from the next, even when the same command is posted twice
    // in a row.
    uint64_t Posts() const { return cycle->GetCommand()->Peek().sequence; }
    // The command posted since the given count of posts, 0 for none.
    int PostedSince(uint64_t posts) const
    {
        // Two conditions must hold: the sequence moved on, and the slot holds a command not yet
        // taken. An old command left in the slot therefore counts as 0.
        const NCycleCommand::Snapshot slot = cycle->GetCommand()->Peek();
        return slot.sequence != posts && slot.newCommand ? slot.commandId : 0;
    }

    std::shared_ptr<NFakeCommandRunner> runner = std::make_shared<NFakeCommandRunner>();
    // Declared after runner because its initializer uses it; members are initialized in the order
    // of their declaration.
    NScopedCommandRunner scoped{runner};
    std::filesystem::path previousFolder;
    std::unique_ptr<NMachine> machine;
    NEdgerCycleStatus* status = nullptr;
    std::unique_ptr<NEdgerCycle> cycle;
};

TEST_F(PageHomeTest, PublishesTheNavigationTheCommandsAndTheVersion)
{
    PageHome page(machine.get(), cycle.get());
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "home");
    ASSERT_TRUE(read.__isset.pageHome);
    const UxPageHome& h = *read.pageHome;
    // The setup file of the fixture says 0.9, so this text can only come from the page, which also
    // writes it into the machine's parts as the next check shows.
    EXPECT_EQ(h.version.value, "1.6.0~alpha.56");
    EXPECT_EQ(machine->GetMachineParts()->mSoftwareVersion.GetValue(), "1.6.0~alpha.56")
        << "the running version replaces the one loaded";

    EXPECT_EQ(h.buttonPower.newPageId, "exit");
    EXPECT_EQ(h.buttonPower.iconTouched.value, "file://icons/shutDown.svg");
    EXPECT_EQ(h.button2.newPageId, "diagnostic");
    EXPECT_EQ(h.button4.newPageId, "cyclepreferences");
    EXPECT_EQ(h.button5.newPageId, "cyclemessage");
    EXPECT_EQ(h.button6.newPageId, "toolmaterialprocess");

    // Holds references into the structure read above, which lives until the end of the test.
    struct Command {
        const UxCommand& button;
        const char* label;
        const char* word;
    } commands[] = {{h.button7, "Should be Invisible", "RESET_MACHINE"},
                    {h.button8, "Reset Machine", "RESET_MACHINE"},
                    {h.button9, "Setup Machine", "SETUP_MACHINE"}};
    for (const Command& c : commands) {
        EXPECT_EQ(c.button.commandType, UxCommandType::SET_VALUE) << c.label;
        EXPECT_EQ(c.button.label.value, c.label);
        EXPECT_EQ(c.button.valueData.value, c.word);
        EXPECT_EQ(c.button.eventId, "RESET_MACHINE") << "the page acts on the value only";
        EXPECT_EQ(c.button.value_URI, kHomeCommand);
    }
    EXPECT_FALSE(h.button7.visible.value) << "never shown";
    EXPECT_TRUE(h.button8.visible.value);
    EXPECT_EQ(h.button8.disable.value_URI, "amqp://pagehome_resetbtn_CycleRunning_Value");
    EXPECT_EQ(h.button9.visible.value_URI, "amqp://pagehome_setup_ShowSetup_Value");
    // The reset button is disabled through one address and the set-up button through another, so
    // the two can be locked independently.
    EXPECT_EQ(h.button9.disable.value_URI, "amqp://pagehome_resetbtn_DisableSetupBtn_Value");
    EXPECT_FALSE(h.button9.visible.value) << "hidden until the user level says otherwise";
    EXPECT_TRUE(h.button9.disable.value);

    // The start value and the address travel together: the HMI has 120 at once and can follow
    // later changes at the address.
    EXPECT_EQ(h.inactivityTimeout.value, 120);
    EXPECT_EQ(h.inactivityTimeout.value_URI, "amqp://pagehome__InactivityTimeout_Value");
    EXPECT_EQ(h.inactivityStatus.value_URI, "amqp://pagehome__InactivityStatus_Value");
    EXPECT_EQ(h.birdviewTimeout.value_URI, "amqp://pagehome__BirdViewTimeout_Value");
    EXPECT_FALSE(h.hideHeaderBar.value);
    EXPECT_TRUE(h.__isset.userMgmt);
    EXPECT_EQ(page.GetCommandValue().value_URI, kHomeCommand);
}

TEST_F(PageHomeTest, ResetAndSetUpGoToTheCycleOnlyInReady)
{
    struct Case {
        const char* state;
        int level;
        std::string word;
        int posted;       // the cycle command, 0 for none
        // Reset raises this flag besides posting its command; set-up posts without it, so the pair
        // of expected values tells the two apart.
        bool resetFlag;   // the operator's reset request
    } cases[] = {
        {"READY", 0, "RESET_MACHINE", PageHome::kResetCommand, true},
        {"READY", 1, "SETUP_MACHINE", PageHome::kSetupCommand, false},
        {"READY", 2, "SETUP_MACHINE", PageHome::kSetupCommand, false},
        // Whoever writes the address, set-up is for a technician or above.
        {"READY", 0, "SETUP_MACHINE", 0, false},
        {"HOME", 2, "RESET_MACHINE", 0, false},
        {"MACHINE_STARTUP", 2, "SETUP_MACHINE", 0, false},
        // Any other word is refused and told; the command stays cleared.
        {"READY", 2, "reset_machine", 0, false},
        {"READY", 2, "FORMAT", 0, false},
        {"READY", 2, std::string(100000, 'R'), 0, false},
    };
    FakeHmiCycleLink link;
    // Refused values are reported to this link while the object lives. The link is declared before
    // it and so outlives it.
    RefusalsToldTo telling(&link);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.substr(0, 40));
        // The errors of all cases collect in one link, so the number before the case is kept for
        // comparison.
        const size_t told = link.Errors().size();
        // The status is shared by the cases, and the first one raises this flag; without clearing
        // it the following rows would see it still set.
        status->operatorResetRequest = false;
        status->SetCycleState(c.state);
        Users()->GetUserLevel()->SetValue(c.level);
        PageHome page(machine.get(), cycle.get());
        // Counted after the page is built, so the difference comes from the written word alone.
        const uint64_t posts = Posts();
        // Capturing surrounds just the write, so the text examined below is what handling this
        // word has printed.
        testing::internal::CaptureStdout();
        Write(kHomeCommand, c.word);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(PostedSince(posts), c.posted) << c.word << " in " << c.state << " at " << c.level;
        EXPECT_EQ(status->operatorResetRequest.load(), c.resetFlag) << c.word << " in " << c.state;
        const bool known = c.word == "RESET_MACHINE" || c.word == "SETUP_MACHINE";
        EXPECT_EQ(page.GetCommandParam().GetValue(), "") << "known words are cleared, others never taken";
        if (known) {
            // Printed for a known word even when nothing is posted: RESET_MACHINE in HOME is
            // announced and cleared, yet leaves the cycle alone.
            EXPECT_NE(printed.find("Issue "), std::string::npos);
        }
        const std::vector<std::string> errors = link.Errors();
        // A refused command word adds exactly one error, a known one adds none, even if the state
        // or the level stops it. The ASSERT also protects the back() below from an empty list.
        ASSERT_EQ(errors.size(), told + (known ? 0 : 1));
        if (!known) {
            // The length is judged before the choices: the text of 100000 characters is told off
            // for exceeding 1024, while "FORMAT" and the lower-case "reset_machine" are short
            // enough and fail as unknown words.
            EXPECT_NE(errors.back().find(c.word.size() > 1024 ? "more than the 1024" : "is none of its choices"),
                      std::string::npos)
                << errors.back();
        }
    }
}

TEST_F(PageHomeTest, TheSetUpButtonFollowsTheUserLevel)
{
    PageHome page(machine.get(), cycle.get());
    // Empties what building the page has sent, so the later Drain holds just the changes made by
    // the steps.
    Drain();
    // Levels 1 and 2 give the same result; the step back to 0 comes last, so the final values sent
    // must be "false" for showing and "true" for disabling.
    const std::vector<std::tuple<int, bool, bool>> steps = {{1, true, false}, {2, true, false}, {0, false, true}};
    for (const auto& [level, show, disable] : steps) {
        Users()->GetUserLevel()->SetValue(level);
        EXPECT_EQ(page.GetShowSetup().GetValue(), show) << level;
        EXPECT_EQ(page.GetDisableSetupBtn().GetValue(), disable) << level;
    }
    const Sent sent = Drain();
    EXPECT_EQ(LastSent(sent, "amqp://pagehome_setup_ShowSetup_Value"), "false");
    EXPECT_EQ(LastSent(sent, "amqp://pagehome_resetbtn_DisableSetupBtn_Value"), "true");
}

// The overview page over the same machine, with a job tray and the two
// pictures in the working folder (the unload picture red, the idle one green).
class PageBirdViewTest : public PageHomeTest {
protected:
    void SetUp() override
    {
        PageHomeTest::SetUp();
        status->tray = &tray;
        // OpenCV does not create missing folders when it writes a picture, so the folder has to be
        // there first.
        std::filesystem::create_directories(folder.Path() / "CalImages");
        // Four rows by six columns. OpenCV orders the channels blue, green, red, which makes (0,
        // 255, 0) green and (0, 0, 255) red.
        cv::imwrite((folder.Path() / PageBirdView::kIdlePicture).string(), cv::Mat(4, 6, CV_8UC3, cv::Scalar(0, 255, 0)));
        cv::imwrite((folder.Path() / PageBirdView::kUnloadPicture).string(),
                    cv::Mat(4, 6, CV_8UC3, cv::Scalar(0, 0, 255)));
        // Encoded while both files exist, so a test may delete one later and still compare with
        // its text. The names are relative and are found through the working folder set by the
        // base fixture.
        idle = PageBirdView::EncodePicture(PageBirdView::kIdlePicture);
        unload = PageBirdView::EncodePicture(PageBirdView::kUnloadPicture);
    }
    void TearDown() override
    {
        // Must come before the base TearDown, which destroys the cycle and with it the status.
        status->tray = nullptr;
        PageHomeTest::TearDown();
    }

    NJob::NTray tray;
    std::string idle;
    std::string unload;
};

TEST_F(PageBirdViewTest, PublishesTheNameTheStateAndAnEmptyPicture)
{
    status->SetCycleState("HOME");
    PageBirdView page(status, machine.get());
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "birdview");
    ASSERT_TRUE(read.__isset.pageBirdView);
    const UxPageBirdView& view = *read.pageBirdView;
    EXPECT_EQ(view.appName.value, "Arvex");
    EXPECT_EQ(view.appName.value_URI, "amqp://page_bird_view_AppName_Value");
    EXPECT_EQ(view.appStatus.value, "HOME");
    EXPECT_EQ(view.appStatus.value_URI, "amqp://page_bird_view_CycleState_Value");
    EXPECT_EQ(view.appImage.image_data.value, "") << "no picture before the first change";
    EXPECT_EQ(page.GetImageString(), "");
    // A result of 0 means that the text starts with this prefix; searching backwards from position
    // 0 looks nowhere else.
    EXPECT_EQ(idle.rfind("png64.", 0), 0u);
    // The other tests recognise a picture by comparing these two texts, which works only if they
    // differ.
    EXPECT_NE(idle, unload);
}

TEST_F(PageBirdViewTest, ThePictureFollowsTheStateTheRecutFlagsAndTheClamp)
{
    enum Change { STATE, RIGHT_RECUT, LEFT_RECUT };
    // The first four flags and the eye are set before the page exists; the change is the one thing
    // the page sees happen. A recut flag that is the change starts out false in its row, so
    // setting it really changes it.
    struct Case {
        const char* name;
        bool rightRecut, leftRecut, clampClosed, running;
        int eye;
        Change change;
        const char* state; // for a state change
        // On READY the unload picture needs a recut flag and a closed clamp, whether or not the
        // cycle runs. On a flag change it needs the flag of the current eye, a closed clamp and a
        // cycle at rest. Example: with the eye at 76 and the clamp closed, the left flag gives the
        // unload picture and the right flag the idle one.
        bool unloads;
    } cases[] = {
        {"ready, no recut", false, false, true, false, 82, STATE, "READY", false},
        {"ready, left recut, closed", false, true, true, true, 82, STATE, "READY", true},
        {"ready, right recut, open", true, false, false, false, 82, STATE, "READY", false},
        {"another state", true, true, true, false, 82, STATE, "CYCLE_READY", false},
        {"diagnostics", true, true, true, false, 82, STATE, "DIAGNOSTICS_READY", false},
        {"right recut on the right eye", false, false, true, false, 82, RIGHT_RECUT, "", true},
        {"right recut while running", false, false, true, true, 82, RIGHT_RECUT, "", false},
        {"right recut on the left eye", false, false, true, false, 76, RIGHT_RECUT, "", false},
        {"left recut on the left eye", false, false, true, false, 76, LEFT_RECUT, "", true},
        {"left recut, clamp open", false, false, false, false, 76, LEFT_RECUT, "", false},
    };
    for (const Case& c : cases) {
        tray.RightLens.Recut.SetValue(c.rightRecut);
        tray.LeftLens.Recut.SetValue(c.leftRecut);
        machine->GetLensClamp()->mIsClosed.SetValue(c.clampClosed);
        status->SetCycleRunning(c.running);
        status->eyeSide.SetValue(c.eye);
        // Puts the state back to HOME, since the row before may have left it at READY, and every
        // row should start from the same state.
        status->SetCycleState("HOME");
        PageBirdView page(status, machine.get());
        switch (c.change) {
        case STATE:
            status->SetCycleState(c.state);
            break;
        case RIGHT_RECUT:
            tray.RightLens.Recut.SetValue(true);
            break;
        case LEFT_RECUT:
            tray.LeftLens.Recut.SetValue(true);
            break;
        }
        // Both comparisons are needed: an empty picture differs from the unload one and would pass
        // the first check of an idle row, but the second demands the idle picture itself.
        EXPECT_EQ(page.GetImageString() == unload, c.unloads) << c.name;
        EXPECT_EQ(page.GetImageString() == idle, !c.unloads) << c.name;
    }
}

TEST_F(PageBirdViewTest, AMissingPictureKeepsTheLastOne)
{
    PageBirdView page(status, machine.get());
    // Removed while the page already exists, so the file is missing at the moment the page wants
    // to show it.
    std::filesystem::remove(folder.Path() / PageBirdView::kIdlePicture);
    status->SetCycleState("READY");
    EXPECT_EQ(page.GetImageString(), "") << "nothing was ever shown";

    tray.LeftLens.Recut.SetValue(true);
    machine->GetLensClamp()->mIsClosed.SetValue(true);
    // READY is set although it is the state already: the page must look at the recut flag and the
    // clamp again and not skip an equal value.
    status->SetCycleState("READY");
    ASSERT_EQ(page.GetImageString(), unload);
    const Sent sent = Drain();
    EXPECT_EQ(LastSent(sent, "amqp://page_bird_view_ImageString_ImageString"), unload) << "the HMI gets it";

    // Without the recut the page wants the idle picture, whose file is gone, so the unload picture
    // stays and is not replaced by an empty one.
    tray.LeftLens.Recut.SetValue(false);
    status->SetCycleState("READY");
    EXPECT_EQ(page.GetImageString(), unload) << "the idle picture is missing";
}

TEST_F(PageHomeTest, TheProcessMenuReadsTheMachinesLibraryLoadedOrNot)
{
    // The page prints while it is being built, so the capture has to start before the constructor
    // runs.
    testing::internal::CaptureStdout();
    PageProcess page(machine.get());
    const std::string printed = testing::internal::GetCapturedStdout();
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "process");
    // Compares two yes-or-no answers, so the test holds with or without a library: no page names
    // must go with the message, and names must go without it.
    EXPECT_EQ(page.GetPageNames().empty(), printed.find("No Tools found") != std::string::npos);
}
