// The remote-support page: what it publishes, the status line from what
// AnyDesk answers, starting and stopping the service, and the status thread.

#include "ui/tests/pages/PageFixture.h"

#include "nutils/system/NCommandRunner.h"
#include "ui/pages/common/PageSystemHelpers.h"
#include "ui/pages/system/PageSupport.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <sstream>

using namespace NUtils;
using namespace std::chrono_literals;
using NPage::CommandLine;

namespace {

const std::string kSupportCommand = "amqp://page_support_Command_Value";
const std::string kStatus = "amqp://page_support_StatusText_Value";
const CommandLine kWhich = {"which", "anydesk"};
const CommandLine kStatusQuery = {"anydesk", "--get-status"};
const CommandLine kIdQuery = {"anydesk", "--get-id"};
const CommandLine kStart = {"sudo", "/usr/bin/systemctl", "start", "anydesk"};
const CommandLine kStop = {"sudo", "/usr/bin/systemctl", "stop", "anydesk"};

using PageTest::RoundTrip;

// What AnyDesk prints, as captured on a machine; changed by the tests.
struct AnyDesk {
    std::mutex mutex;
    std::string which;  // the output of "which anydesk"
    std::string status; // of "anydesk --get-status"
    std::string id;     // of "anydesk --get-id"

    NCommandResult Answer(const CommandLine& argv)
    {
        std::lock_guard<std::mutex> lock(mutex);
        NCommandResult result{0, ""};
        if (argv == kWhich)
            result.mOutput = which;
        else if (argv == kStatusQuery)
            result.mOutput = status;
        else if (argv == kIdQuery)
            result.mOutput = id;
        if (result.mOutput.empty() && argv[0] != "sudo")
            result.mExitCode = 1;
        return result;
    }
    void Set(const std::string& w, const std::string& s, const std::string& i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        which = w;
        status = s;
        id = i;
    }
};

class PageSupportTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        // The fixture's own saves (a sync) are not the page's.
        runner = std::make_shared<NFakeCommandRunner>([this](const CommandLine& argv) { return anydesk.Answer(argv); });
        NCommandRunner::Replace(runner);
        StartInbound();
    }
    // A page without its status thread: the test runs the passes.
    std::unique_ptr<PageSupport> Quiet() { return std::make_unique<PageSupport>(1h, false); }

    AnyDesk anydesk;
    std::shared_ptr<NFakeCommandRunner> runner =
        std::make_shared<NFakeCommandRunner>([this](const CommandLine& argv) { return anydesk.Answer(argv); });
    NScopedCommandRunner scoped{runner};
};

} // namespace

TEST_F(PageSupportTest, PublishesTheStatusLineWithThreeButtons)
{
    auto page = Quiet();
    const UxPage read = RoundTrip(static_cast<const UxPage&>(*page));
    EXPECT_EQ(read.id, "support");
    ASSERT_TRUE(read.__isset.pageMessage);
    EXPECT_FALSE(read.__isset.pageMenu);
    const UxPageMessage& m = *read.pageMessage;
    EXPECT_EQ(m.text.value, "(Unknown)");
    EXPECT_EQ(m.text.value_URI, kStatus) << "the message shows the status line live";
    EXPECT_EQ(m.buttonYes.label.value, "Start Remote Support");
    EXPECT_EQ(m.buttonYes.valueData.value, "START");
    EXPECT_EQ(m.buttonYes.eventId, "START");
    EXPECT_EQ(m.buttonNo.label.value, "Stop Remote Support");
    EXPECT_EQ(m.buttonNo.valueData.value, "STOP");
    for (const UxCommand* button : {&m.buttonYes, &m.buttonNo}) {
        EXPECT_EQ(button->commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(button->value_URI, kSupportCommand);
    }
    EXPECT_EQ(m.buttonCancel.label.value, "Back");
    EXPECT_EQ(m.buttonCancel.newPageId, "back");
    EXPECT_FALSE(m.__isset.buttonOk);
    EXPECT_EQ(page->GetStatusValue().value_URI, kStatus);
    EXPECT_EQ(page->GetCommandValue().value_URI, kSupportCommand);

    std::ostringstream text;
    read.printTo(text);
    EXPECT_TRUE(MatchesGoldenText("pages/support_page.txt", text.str()));
}

TEST_F(PageSupportTest, TheStatusLineFollowsWhatAnyDeskAnswers)
{
    struct Step {
        const char* which;
        const char* status;
        const char* id;
        std::string line; // the status line after the pass
        std::vector<CommandLine> commands;
    } steps[] = {
        {"", "", "", "No remote support tool installed", {kWhich}},
        {"", "online", "123", "No remote support tool installed", {kWhich}},
        {"/usr/bin/anydesk\n", "offline\n", "123\n", "Offline / No internet connection",
         {kWhich, kStatusQuery, kIdQuery}},
        // Once found, the program is not looked for again.
        {"", "online\n", "987 654 321\n", "Anydesk Online, ID = 987 654 321\n", {kStatusQuery, kIdQuery}},
        // Online without an id: the line stays as it was, the id too.
        {"", "online\n", "", "Anydesk Online, ID = 987 654 321\n", {kStatusQuery, kIdQuery}},
        {"", "", "", "Offline / No internet connection", {kStatusQuery, kIdQuery}},
    };
    auto page = Quiet();
    Drain();
    std::size_t seen = 0;
    for (const Step& s : steps) {
        anydesk.Set(s.which, s.status, s.id);
        page->UpdateStatus();
        EXPECT_EQ(page->GetStatusText(), s.line) << s.status << "/" << s.id;
        const std::vector<CommandLine> calls = runner->Calls();
        EXPECT_EQ(std::vector<CommandLine>(calls.begin() + static_cast<long>(seen), calls.end()), s.commands)
            << s.status << "/" << s.id;
        seen = calls.size();
    }
    const RemoteToolStatus status = page->GetAnydeskStatus();
    EXPECT_TRUE(status.installed);
    EXPECT_FALSE(status.online);
    EXPECT_FALSE(status.hasId);
    EXPECT_EQ(status.id, "987 654 321\n") << "an empty answer keeps the last id";
    EXPECT_EQ(LastSent(Drain(), kStatus), "Offline / No internet connection") << "the HMI follows";
}

TEST_F(PageSupportTest, StartAndStopRunOnlyWhileAnyDeskIsInstalled)
{
    auto page = Quiet();
    page->UpdateStatus(); // not installed
    for (const char* word : {"START", "STOP"})
        Write(kSupportCommand, word);
    EXPECT_EQ(runner->Calls(), (std::vector<CommandLine>{kWhich})) << "nothing to start or stop";
    EXPECT_EQ(page->GetStatusText(), "No remote support tool installed");

    anydesk.Set("/usr/bin/anydesk\n", "online\n", "42\n");
    page->UpdateStatus();
    ASSERT_TRUE(page->GetAnydeskStatus().online);
    const std::size_t before = runner->Calls().size();

    struct Step {
        const char* word;
        std::vector<CommandLine> commands;
        const char* line;
    } steps[] = {
        {"STOP", {kStop}, "Stopping..."},
        // A word written twice in a row is handled twice: the parameter is emptied after each.
        {"STOP", {kStop}, "Stopping..."},
        {"START", {kStart}, "Starting..."},
        // Any other word is refused and told.
        {"RESTART", {}, "Starting..."},
        {"start", {}, "Starting..."},
    };
    FakeHmiCycleLink link;
    RefusalsToldTo telling(&link);
    std::size_t seen = before;
    for (const Step& s : steps) {
        const std::size_t told = link.Errors().size();
        Write(kSupportCommand, s.word);
        const std::vector<CommandLine> calls = runner->Calls();
        EXPECT_EQ(std::vector<CommandLine>(calls.begin() + static_cast<long>(seen), calls.end()), s.commands)
            << s.word;
        seen = calls.size();
        EXPECT_EQ(page->GetStatusText(), s.line) << s.word;
        EXPECT_EQ(page->GetCommandParam().GetValue(), "") << s.word;
        const bool known = std::string(s.word) == "START" || std::string(s.word) == "STOP";
        const std::vector<std::string> errors = link.Errors();
        ASSERT_EQ(errors.size(), told + (known ? 0 : 1)) << s.word;
        if (!known) {
            EXPECT_NE(errors.back().find("is none of its choices"), std::string::npos) << errors.back();
        }
        if (std::string(s.word) == "STOP") {
            EXPECT_FALSE(page->GetAnydeskStatus().online) << "offline until the next pass says otherwise";
        }
    }
    // The next pass reports from a fresh query.
    page->UpdateStatus();
    EXPECT_EQ(page->GetStatusText(), "Anydesk Online, ID = 42\n");
}

TEST_F(PageSupportTest, TheStatusThreadAsksAtOnceThenEveryPeriodAndEndsWithThePage)
{
    anydesk.Set("/usr/bin/anydesk\n", "offline\n", "7\n");
    auto page = std::make_unique<PageSupport>(20ms);
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return page->GetStatusText() == "Offline / No internet connection"; }));
    anydesk.Set("", "online\n", "7\n");
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return page->GetStatusText() == "Anydesk Online, ID = 7\n"; }));

    // Commands from the HMI meet the thread's passes.
    for (int i = 0; i < 5; ++i)
        Write(kSupportCommand, i % 2 == 0 ? "STOP" : "START");

    // A long period does not hold the page's end up.
    anydesk.Set("/usr/bin/anydesk\n", "online\n", "7\n");
    auto slow = std::make_unique<PageSupport>(1h);
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return slow->GetAnydeskStatus().installed; }));
    const auto start = std::chrono::steady_clock::now();
    slow.reset();
    page.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}
