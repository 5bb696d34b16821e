// What the system pages share: reading a command's output, starting
// commands without waiting for them, the removable drive and the file-name
// filter.

#include "ui/tests/pages/PageFixture.h"

#include "nutils/param/NBoolParam.h"
#include "nutils/system/NCommandRunner.h"
#include "ui/pages/common/PageSystemHelpers.h"

#include <condition_variable>
#include <stdexcept>

using namespace NUtils;
using NPage::CommandLine;

namespace {

NCommandResult Printed(const std::string& output)
{
    NCommandResult result;
    result.mExitCode = 0;
    result.mOutput = output;
    return result;
}

} // namespace

TEST(PageSystemHelpers, FilterKeepsNamesWithThePartThatEndRight)
{
    const std::vector<std::string> names = {"Kv4_Backup.zip", "notes.txt", "a.z", "old_Kv4.zip", "Kv4.zip.txt"};
    struct Case {
        const char* part;
        const char* ending;
        std::vector<std::string> kept;
    } cases[] = {
        {"Kv4", ".zip", {"Kv4_Backup.zip", "old_Kv4.zip"}},
        // A name shorter than the ending does not end with it.
        {"", ".zip", {"Kv4_Backup.zip", "old_Kv4.zip"}},
        {"Kv4", "", {"Kv4_Backup.zip", "old_Kv4.zip", "Kv4.zip.txt"}},
        {"", "", names},
        {"kv4", ".zip", {}}, // the part is looked for with its case
    };
    for (const Case& c : cases) {
        std::vector<std::string> filtered = names;
        NPage::FilterListForValidFiles(filtered, c.part, c.ending);
        EXPECT_EQ(filtered, c.kept) << "part '" << c.part << "' ending '" << c.ending << "'";
    }
}

TEST(PageSystemHelpers, ProcessExecReturnsTheWholeOutputOrNothing)
{
    auto runner = std::make_shared<NFakeCommandRunner>([](const std::vector<std::string>& argv) {
        if (argv[0] == "missing")
            return NCommandResult{}; // could not be started
        if (argv[0] == "quiet")
            return Printed("");
        return Printed("line one\nline two\n");
    });
    NScopedCommandRunner scoped(runner);

    EXPECT_EQ(NPage::ProcessExec({"anydesk", "--get-id"}), "line one\nline two\n");
    EXPECT_EQ(NPage::ProcessExec({"quiet"}), "");
    EXPECT_EQ(NPage::ProcessExec({"missing"}), "");
    EXPECT_EQ(NPage::ProcessExec({}), "") << "an empty command runs nothing";
    EXPECT_EQ(runner->Calls(), (std::vector<CommandLine>{{"anydesk", "--get-id"}, {"quiet"}, {"missing"}}));

    testing::internal::CaptureStdout();
    NPage::ProcessExec({"echo", "hi"}, true);
    NPage::ProcessExec({"missing"}, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Executing command echo hi\nCommand returned \nline one\nline two\n\n"
              "Executing command missing\n");
}

TEST(PageSystemHelpers, TheRemovableDriveSetsBothFlags)
{
    std::string listing;
    auto runner = std::make_shared<NFakeCommandRunner>([&](const std::vector<std::string>&) {
        return Printed(listing);
    });
    NScopedCommandRunner scoped(runner);
    NBoolParam have(true);
    NBoolParam doesntHave(false);

    EXPECT_EQ(NPage::GetRemoveableDriveLetter(have, doesntHave), "");
    EXPECT_FALSE(have.GetValue());
    EXPECT_TRUE(doesntHave.GetValue());

    listing = "sda      8:0    0 465G  0 disk\n"
              "sdb1     8:17   1  15G  0 part /media/usb0\n";
    EXPECT_EQ(NPage::GetRemoveableDriveLetter(have, doesntHave), "/media/usb0");
    EXPECT_TRUE(have.GetValue());
    EXPECT_FALSE(doesntHave.GetValue());
}

// A runner whose commands block until the test lets them go.
class GateRunner : public NCommandRunner {
public:
    NCommandResult Run(const std::vector<std::string>& argv) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mStarted.push_back(argv);
        mWake.notify_all();
        mWake.wait(lock, [this] { return mOpen; });
        if (argv[0] == "throws")
            throw std::runtime_error("runner failed");
        return Printed("");
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mWake.notify_all();
    }
    std::vector<CommandLine> Started()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStarted;
    }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mOpen = false;
    std::vector<CommandLine> mStarted;
};

TEST(PageSystemHelpers, TheLauncherReturnsAtOnceAndRunsEachBatchInOrder)
{
    auto runner = std::make_shared<GateRunner>();
    NScopedCommandRunner scoped(runner);
    {
        NPage::NCommandLauncher launcher("test");
        ASSERT_TRUE(launcher.Start({{"throws"}, {"/usr/bin/sync"}, {"shutdown", "now"}}));
        // The first command blocks; Start came back all the same.
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return runner->Started().size() == 1; }));
        EXPECT_EQ(launcher.Running(), 1u);

        // Batches run side by side up to the bound; beyond it a batch is refused.
        testing::internal::CaptureStdout();
        for (std::size_t i = 1; i < NPage::NCommandLauncher::kMaxRunning; ++i)
            EXPECT_TRUE(launcher.Start({{"xdg-open", std::to_string(i)}}));
        EXPECT_FALSE(launcher.Start({{"xdg-open", "refused"}}));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("not started"), std::string::npos);

        testing::internal::CaptureStdout();
        runner->Open();
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return launcher.Running() == 0; }));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("throws failed: runner failed"), std::string::npos);
    }
    std::vector<CommandLine> started = runner->Started();
    ASSERT_EQ(started.size(), 2 + NPage::NCommandLauncher::kMaxRunning);
    // A failing command does not keep the rest of its batch from running, in order.
    std::vector<CommandLine> batch;
    for (const CommandLine& command : started)
        if (command[0] != "xdg-open")
            batch.push_back(command);
    EXPECT_EQ(batch, (std::vector<CommandLine>{{"throws"}, {"/usr/bin/sync"}, {"shutdown", "now"}}));
}
