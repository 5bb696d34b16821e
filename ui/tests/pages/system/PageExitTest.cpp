// The exit page: what it publishes, the commands each word starts, the user
// level that ending the software needs, and the greyed exit button.

#include "ui/tests/pages/PageFixture.h"

#include "cycle/states/mode/NMachinePower.h"
#include "nutils/system/NApplicationExit.h"
#include "nutils/system/NCommandRunner.h"
#include "ui/pages/system/PageExit.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <mutex>
#include <sstream>

using namespace NUtils;
using NPage::CommandLine;

namespace {

// Where the words are written. One test checks that the three word buttons publish this address
// and another writes words to it, so a changed address fails both.
const std::string kExitCommand = "amqp://page_exit_Command_Value";

using PageTest::RoundTrip;

// Gives each test a command runner that starts with no recorded calls. The base sets itself up
// while the first runner is in place; SetUp then swaps in a second, so runner->Calls() lists what
// the test's own page started.
class PageExitTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        // The fixture's own saves (a sync) are not the page's.
        runner = std::make_shared<NFakeCommandRunner>();
        NCommandRunner::Replace(runner);
        StartInbound();
    }
    std::shared_ptr<NFakeCommandRunner> runner = std::make_shared<NFakeCommandRunner>();
    // Must stay declared after runner: members are initialised in declaration order, and this one
    // is handed the pointer runner holds.
    NScopedCommandRunner scoped{runner};
};

} // namespace

TEST_F(PageExitTest, PublishesAMessageWithFourButtons)
{
    PageExit page;
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "exit");
    // Stops the test on failure, because the next line dereferences pageMessage, which is empty
    // when the page sent none.
    ASSERT_TRUE(read.__isset.pageMessage);
    const UxPageMessage& m = *read.pageMessage;
    EXPECT_EQ(m.text.value, "Shutdown, Restart, Exit Software or Back");
    struct Button {
        const UxCommand& button;
        const char* label;
        const char* word;
    } words[] = {{m.buttonYes, "Shutdown", "SHUTDOWN"}, {m.buttonNo, "Restart", "RESTART"}, {m.buttonOk, "Exit SW", "EXIT"}};
    for (const Button& b : words) {
        EXPECT_EQ(b.button.commandType, UxCommandType::SET_VALUE) << b.word;
        EXPECT_EQ(b.button.label.value, b.label);
        EXPECT_EQ(b.button.valueData.value, b.word);
        EXPECT_EQ(b.button.value_URI, kExitCommand) << "every word goes to the command parameter";
    }
    EXPECT_EQ(m.buttonYes.eventId, "SHUTDOWN");
    EXPECT_EQ(m.buttonNo.eventId, "RESTART");
    // The exit button follows its parameter's enabled state.
    EXPECT_EQ(m.buttonOk.disable.value_URI, "amqp://page_exit_ExitSW_Disable");
    EXPECT_EQ(m.buttonOk.label.value_URI, "amqp://page_exit_ExitSW_UILabel");
    EXPECT_EQ(m.buttonCancel.commandType, UxCommandType::CHANGE_PAGE);
    EXPECT_EQ(m.buttonCancel.newPageId, "back");
    EXPECT_EQ(page.GetCommandValue().value_URI, kExitCommand);

    std::ostringstream text;
    read.printTo(text);
    EXPECT_TRUE(MatchesGoldenText("pages/exit_page.txt", text.str()));
}

TEST_F(PageExitTest, EachWordSavesThenStartsItsCommandsInOrderAtTheLevelItNeeds)
{
    const std::vector<CommandLine> sync = {{"/usr/bin/sync"}};
    const std::vector<CommandLine> exitCommands = {{"/usr/bin/sync"}, {"pkill", "firefox"}, {"pkill", "firefox-esr"}};
    // commands is the full list in order, compared exactly: an empty one means that not even the
    // sync ran. applicationEnds tells whether the application was asked to end, which in
    // simulation takes the place of the commands after the sync.
    struct Case {
        bool hostSimulated;
        int level;
        const char* word;
        std::vector<CommandLine> commands;
        bool applicationEnds;
    } cases[] = {
        {false, 0, "SHUTDOWN", {{"/usr/bin/sync"}, {"shutdown", "now"}}, false},
        {false, 0, "RESTART", {{"/usr/bin/sync"}, {"systemctl", "reboot"}}, false},
        {false, 2, "RESTART", {{"/usr/bin/sync"}, {"systemctl", "reboot"}}, false},
        // Whoever writes the address, the software ends only for a technician or above.
        {false, 0, "EXIT", {}, false},
        // The software ends itself (with the machine's browser); nothing
        // named after it is killed.
        {false, 1, "EXIT", exitCommands, true},
        {false, 2, "EXIT", exitCommands, true},
        // Any other word is refused and told, and leaves the command empty.
        {false, 2, "BACK", {}, false},
        {false, 2, "shutdown", {}, false},
        {false, 2, "SHUTDOWN now", {}, false},
        {false, 2, "FORMAT", {}, false},
        // A simulation never powers off or restarts its host, nor kills a
        // browser of the host: the application ends instead.
        {true, 0, "SHUTDOWN", sync, true},
        {true, 0, "RESTART", sync, true},
        {true, 0, "EXIT", {}, false},
        {true, 1, "EXIT", sync, true},
    };
    FakeHmiCycleLink link;
    RefusalsToldTo telling(&link);
    for (const Case& c : cases) {
        // The link keeps its errors from case to case, so each case compares with the count it
        // started from: BACK takes it from 0 to 1, the next refused word from 1 to 2.
        const size_t told = link.Errors().size();
        SCOPED_TRACE(std::string(c.word) + " at level " + std::to_string(c.level) +
                     (c.hostSimulated ? " in simulation" : " on the machine"));
        Users()->GetUserLevel()->SetValue(c.level);
        runner = std::make_shared<NFakeCommandRunner>();
        NScopedCommandRunner caseRunner(runner);
        std::vector<std::string> order;
        std::mutex orderMutex;
        // Commands run apart from the thread that writes the word, so this handler and the save
        // below share order under one mutex. For SHUTDOWN it ends as save, /usr/bin/sync,
        // shutdown.
        runner->SetHandler([&](const std::vector<std::string>& argv) {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(argv[0]);
            return NCommandResult{0, ""};
        });
        // The replaced save is kept and put back once the page has gone. The lambda refers to
        // locals of this pass, so leaving it in place would let a later save use dead variables.
        auto previousSave = NMachinePower::ReplaceCloseSetup([&] {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back("save");
        });
        testing::internal::CaptureStdout();
        {
            PageExit page(c.hostSimulated);
            Write(kExitCommand, c.word);
            const std::string word = c.word;
            // EXIT counts as known at level 0 too: the word is accepted, stays in the parameter
            // and raises no error, yet starts no command and ends nothing. The level limits the
            // action, not the word.
            const bool known = word == "SHUTDOWN" || word == "RESTART" || word == "EXIT";
            EXPECT_EQ(page.GetCommandParam().GetValue(), known ? word : "") << "a known word stays, no other is taken";
            const std::vector<std::string> errors = link.Errors();
            EXPECT_EQ(errors.size(), told + (known ? 0 : 1));
            if (!known && !errors.empty()) {
                EXPECT_NE(errors.back().find("\"" + word + "\" is none of its choices"), std::string::npos)
                    << errors.back();
            }
        } // the page waits for the commands it started
        testing::internal::GetCapturedStdout();
        NMachinePower::ReplaceCloseSetup(previousSave);
        // Read after the block, since the page's destructor waits for its commands; inside it the
        // list could still be growing.
        EXPECT_EQ(runner->Calls(), c.commands);
        if (!c.commands.empty()) {
            ASSERT_FALSE(order.empty());
            EXPECT_EQ(order.front(), "save") << "the setup and counters are saved before the sync";
        }
        EXPECT_EQ(NApplicationExit::IsRequested(), c.applicationEnds);
        // The request outlives the page, so without this reset the BACK case would find it still
        // set by the EXIT case before it.
        NApplicationExit::Reset();
    }
}

TEST_F(PageExitTest, ThePageReturnsBeforeItsCommandsHaveRun)
{
    std::atomic<bool> release{false};
    std::atomic<int> finished{0};
    runner->SetHandler([&](const std::vector<std::string>&) {
        // Holds the sync until release is set. The limit lets a failed test end, because the
        // page's destructor waits for this handler.
        ArvexTest::WaitUntil([&] { return release.load(); }, 10000);
        ++finished;
        return NCommandResult{0, ""};
    });
    auto previousSave = NMachinePower::ReplaceCloseSetup([] {});
    {
        PageExit page(false);
        page.GetCommandParam().SetValue("SHUTDOWN");
        // Had SetValue waited for its commands, both would have finished before it returned and
        // the count would be 2.
        EXPECT_EQ(finished.load(), 0) << "the handler came back while the sync still ran";
        // One call exactly: the sync is held in the handler, and the shutdown starts once it has
        // returned.
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return runner->Calls().size() == 1; }));
        release = true;
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return finished.load() == 2; }));
    }
    NMachinePower::ReplaceCloseSetup(previousSave);
}

TEST_F(PageExitTest, TheExitButtonIsGreyedAtTheLowestUserLevel)
{
    PageExit page;
    EXPECT_FALSE(page.GetExitButton().IsEnabled()) << "the page starts at the current level";
    EXPECT_TRUE(RoundTrip(static_cast<const UxPage&>(page)).pageMessage->buttonOk.disable.value);
    // Drops what making the page sent, so the steps below see their own changes.
    Drain();

    // Each pair is a level and the Disable value expected to be sent, with an empty text for
    // nothing sent: 0 to 1 sends false, 1 to 2 leaves the button enabled, 2 to 0 sends true.
    const std::vector<std::pair<int, const char*>> steps = {{1, "false"}, {2, ""}, {0, "true"}};
    for (const auto& [level, sent] : steps) {
        Users()->GetUserLevel()->SetValue(level);
        EXPECT_EQ(page.GetExitButton().IsEnabled(), level > 0) << level;
        const Sent out = Drain();
        if (std::string(sent).empty()) {
            EXPECT_FALSE(LastSent(out, "amqp://page_exit_ExitSW_Disable")) << "no change from 1 to 2";
        } else {
            EXPECT_EQ(LastSent(out, "amqp://page_exit_ExitSW_Disable"), sent) << level;
        }
    }
}
