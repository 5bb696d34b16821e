// The log-file page: its five buttons, and the viewer started on the fixed
// file of each log, as an argument vector, for no other value.

#include "ui/tests/pages/PageFixture.h"

#include "nutils/system/NCommandRunner.h"
#include "ui/pages/system/PageLogFiles.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <sstream>

using namespace NUtils;
using NPage::CommandLine;

namespace {

const std::string kLogFilesCommand = "amqp://page_logfiles_Command_Value";

using PageTest::RoundTrip;

// Tests read runner->Calls() for the viewers their page started; commands from the base's SetUp go
// to the first runner, which SetUp then replaces.
class PageLogFilesTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        // The fixture's own saves (a sync) are not the page's.
        runner = std::make_shared<NFakeCommandRunner>();
        NCommandRunner::Replace(runner);
        StartInbound();
    }
    // The viewer gets an absolute path, so the expected one is built from the directory the test
    // runs in; the trailing slash lets a bare file name follow.
    std::string Logs() const { return std::filesystem::current_path().string() + "/logs/"; }

    std::shared_ptr<NFakeCommandRunner> runner = std::make_shared<NFakeCommandRunner>();
    NScopedCommandRunner scoped{runner};
};

} // namespace

TEST_F(PageLogFilesTest, FiveButtonsWriteTheLogNames)
{
    PageLogFiles page;
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "logs");
    ASSERT_TRUE(read.__isset.pageMenu);
    const UxPageMenu& menu = *read.pageMenu;
    // The pointers lead into menu, which read owns, so read has to live as long as this list.
    const std::vector<std::tuple<const UxCommand*, std::string, std::string>> buttons = {
        {&menu.button1, "Machine", "machine.log"},     {&menu.button2, "Cycle", "cycle.log"},
        {&menu.button3, "ToolPath", "tpl.log"},        {&menu.button4, "Communication", "comm.log"},
        {&menu.button5, "DCS", "dcs.log"}};
    for (const auto& [button, label, file] : buttons) {
        EXPECT_EQ(button->commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(button->label.value, label);
        EXPECT_EQ(button->valueData.value, file);
        EXPECT_EQ(button->value_URI, kLogFilesCommand);
        EXPECT_EQ(button->iconRunning.value, "file://icons/manual.svg");
    }
    EXPECT_FALSE(menu.__isset.button6 || menu.__isset.button9);
    EXPECT_EQ(page.GetCommandValue().value_URI, kLogFilesCommand);

    std::ostringstream text;
    read.printTo(text);
    EXPECT_TRUE(MatchesGoldenText("pages/logs_page.txt", text.str()));
}

TEST_F(PageLogFilesTest, OnlyTheFiveLogsOpenEachOnItsFixedFile)
{
    // A value opens a log when it equals one of the five file names exactly. Machine is a button's
    // label, not its value, and logs/machine.log is refused although machine.log opens the file at
    // that place.
    const std::vector<std::pair<std::string, bool>> values = {
        {"machine.log", true}, {"cycle.log", true},  {"tpl.log", true},  {"comm.log", true},
        {"dcs.log", true},     {"", false},          {"Machine", false}, {"../../etc/passwd", false},
        {"machine.log; rm -rf /", false},            {"/var/log/syslog", false}, {"logs/machine.log", false}};
    std::vector<CommandLine> expected;
    testing::internal::CaptureStdout();
    {
        PageLogFiles page;
        for (const auto& [value, opens] : values) {
            Write(kLogFilesCommand, value);
            if (opens)
                expected.push_back({"xdg-open", Logs() + value});
        }
    } // the page waits for the viewers it started
    testing::internal::GetCapturedStdout();
    // Viewers run side by side, so only the set is fixed, not the order.
    std::vector<CommandLine> calls = runner->Calls();
    // Both sides are sorted, so order drops out while a viewer missing or started twice still
    // shows.
    std::sort(calls.begin(), calls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
}

TEST_F(PageLogFilesTest, TheSameLogChosenTwiceOpensTwiceWithoutWaitingForTheViewer)
{
    std::atomic<bool> close{false};
    runner->SetHandler([&](const std::vector<std::string>&) {
        // A viewer stays open until the operator closes it.
        ArvexTest::WaitUntil([&] { return close.load(); }, 10000);
        return NCommandResult{0, ""};
    });
    // Made after close and the handler, so it is destroyed before close and its waiting viewers
    // can still read the flag.
    PageLogFiles page;
    Write(kLogFilesCommand, "machine.log");
    // The value does not change here, yet the write has to start a second viewer.
    Write(kLogFilesCommand, "machine.log");
    EXPECT_EQ(page.GetCommandParam().GetValue(), "machine.log") << "the value is not emptied";
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return runner->Calls().size() == 2; }))
        << "the second viewer starts while the first is still open";
    // The page's destructor waits for its viewers; without this line it would last until their
    // limit ran out.
    close = true;
}
