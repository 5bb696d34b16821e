// The start screen and the two navigation menus of the home side: what they
// publish, reset and set-up only in READY (set-up only from the technician's
// level), and the set-up button following the user level.

#include "ui/tests/pages/PageFixture.h"

#include "cycle/engine/NEdgerCycle.h"
#include "cycle/states/NEdgerCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "nutils/system/NCommandRunner.h"
#include "ui/pages/home/PageHome.h"
#include "ui/pages/home/PageMaintenance.h"
#include "ui/pages/home/PagePreferences.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

using namespace NUtils;

namespace {

const std::string kCommand = "amqp://pagehome_Command_Value";

template <class T>
T RoundTrip(const T& value)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    value.write(&protocol);
    T read;
    read.read(&protocol);
    return read;
}

struct Target {
    std::string label;
    std::string pageId;
    std::string icon;
};

void ExpectPageChanges(const std::vector<const UxCommand*>& buttons, const std::vector<Target>& targets)
{
    ASSERT_EQ(buttons.size(), targets.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const UxCommand& b = *buttons[i];
        EXPECT_EQ(b.commandType, UxCommandType::CHANGE_PAGE) << targets[i].pageId;
        EXPECT_EQ(b.label.value, targets[i].label);
        EXPECT_FALSE(b.label.__isset.value_URI);
        EXPECT_EQ(b.newPageId, targets[i].pageId);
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
        ExpectPageChanges({&m.button1, &m.button2},
                          {{"ToolMaterialProcess", "toolmaterialprocess", manual}, {"Cycle", "cyclepreferences", manual}});
        for (const UxCommand* b : {&m.button1, &m.button2}) {
            EXPECT_TRUE(b->visible.value);
            EXPECT_FALSE(b->disable.value);
        }
        EXPECT_FALSE(m.__isset.button3 || m.__isset.button9);
    }
}

// The cycle is never started here: its states do nothing.
class IdleState : public NEdgerCycleState {
public:
    IdleState(NEdgerCycleStatus* status, NMachine* machine) : NEdgerCycleState(status, machine) {}
    void ExecuteState() override {}
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
};

class IdleMaker : public NEdgerStateMaker {
public:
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
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                              "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                              "<SoftwareVersion valid=\"yes\" empty=\"no\">0.9</SoftwareVersion>\n"
                                              "</hardware>\n</root>\n");
        machine = std::make_unique<NMachine>(false);
        status = new NEdgerCycleStatus(nullptr);
        status->SetStateMaker(std::make_shared<IdleMaker>());
        cycle = std::make_unique<NEdgerCycle>(status, machine.get()); // takes the status
        StartInbound();
    }
    void TearDown() override
    {
        cycle.reset();
        machine.reset();
        std::filesystem::current_path(previousFolder);
        BindingFixture::TearDown();
    }
    uint64_t Posts() const { return cycle->GetCommand()->Peek().sequence; }
    // The command posted since the given count of posts, 0 for none.
    int PostedSince(uint64_t posts) const
    {
        const NCycleCommand::Snapshot slot = cycle->GetCommand()->Peek();
        return slot.sequence != posts && slot.newCommand ? slot.commandId : 0;
    }

    std::shared_ptr<NFakeCommandRunner> runner = std::make_shared<NFakeCommandRunner>();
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
    EXPECT_EQ(h.version.value, "1.6.0~alpha.56");
    EXPECT_EQ(machine->GetMachineParts()->mSoftwareVersion.GetValue(), "1.6.0~alpha.56")
        << "the running version replaces the one loaded";

    EXPECT_EQ(h.buttonPower.newPageId, "exit");
    EXPECT_EQ(h.buttonPower.iconTouched.value, "file://icons/shutDown.svg");
    EXPECT_EQ(h.button2.newPageId, "diagnostic");
    EXPECT_EQ(h.button4.newPageId, "cyclepreferences");
    EXPECT_EQ(h.button5.newPageId, "cyclemessage");
    EXPECT_EQ(h.button6.newPageId, "toolmaterialprocess");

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
        EXPECT_EQ(c.button.value_URI, kCommand);
    }
    EXPECT_FALSE(h.button7.visible.value) << "never shown";
    EXPECT_TRUE(h.button8.visible.value);
    EXPECT_EQ(h.button8.disable.value_URI, "amqp://pagehome_resetbtn_CycleRunning_Value");
    EXPECT_EQ(h.button9.visible.value_URI, "amqp://pagehome_setup_ShowSetup_Value");
    EXPECT_EQ(h.button9.disable.value_URI, "amqp://pagehome_resetbtn_DisableSetupBtn_Value");
    EXPECT_FALSE(h.button9.visible.value) << "hidden until the user level says otherwise";
    EXPECT_TRUE(h.button9.disable.value);

    EXPECT_EQ(h.inactivityTimeout.value, 120);
    EXPECT_EQ(h.inactivityTimeout.value_URI, "amqp://pagehome__InactivityTimeout_Value");
    EXPECT_EQ(h.inactivityStatus.value_URI, "amqp://pagehome__InactivityStatus_Value");
    EXPECT_EQ(h.birdviewTimeout.value_URI, "amqp://pagehome__BirdViewTimeout_Value");
    EXPECT_FALSE(h.hideHeaderBar.value);
    EXPECT_TRUE(h.__isset.userMgmt);
    EXPECT_EQ(page.GetCommandValue().value_URI, kCommand);
}

TEST_F(PageHomeTest, ResetAndSetUpGoToTheCycleOnlyInReady)
{
    struct Case {
        const char* state;
        int level;
        const char* word;
        int posted;       // the cycle command, 0 for none
        bool resetFlag;   // the operator's reset request
    } cases[] = {
        {"READY", 0, "RESET_MACHINE", PageHome::kResetCommand, true},
        {"READY", 1, "SETUP_MACHINE", PageHome::kSetupCommand, false},
        {"READY", 2, "SETUP_MACHINE", PageHome::kSetupCommand, false},
        // Whoever writes the address, set-up is for a technician or above.
        {"READY", 0, "SETUP_MACHINE", 0, false},
        {"HOME", 2, "RESET_MACHINE", 0, false},
        {"MACHINE_STARTUP", 2, "SETUP_MACHINE", 0, false},
        {"READY", 2, "reset_machine", 0, false},
    };
    for (const Case& c : cases) {
        status->operatorResetRequest = false;
        status->SetCycleState(c.state);
        Users()->GetUserLevel()->SetValue(c.level);
        PageHome page(machine.get(), cycle.get());
        const uint64_t posts = Posts();
        testing::internal::CaptureStdout();
        Write(kCommand, c.word);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(PostedSince(posts), c.posted) << c.word << " in " << c.state << " at " << c.level;
        EXPECT_EQ(status->operatorResetRequest.load(), c.resetFlag) << c.word << " in " << c.state;
        const bool known = std::string(c.word) == "RESET_MACHINE" || std::string(c.word) == "SETUP_MACHINE";
        EXPECT_EQ(page.GetCommandParam().GetValue(), known ? "" : c.word) << "known words are cleared";
        if (known)
            EXPECT_NE(printed.find("Issue "), std::string::npos);
    }
}

TEST_F(PageHomeTest, TheSetUpButtonFollowsTheUserLevel)
{
    PageHome page(machine.get(), cycle.get());
    Drain();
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
