// The start counter and its fall-back to a fresh setup folder.
#include "app/system/NStartupLog.h"

#include "nutils/testing/TempFolder.h"
#include "nutils/thread/NLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Standard error, caught in a file for the scope.
class StandardError {
public:
    StandardError()
    {
        std::fflush(stderr);
        mSaved = ::dup(STDERR_FILENO);
        const int file = ::open(mFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StandardError() { Restore(); }
    // What was written until now; standard error is the test's again.
    std::string Take()
    {
        Restore();
        return mFolder.ReadFile("stderr.txt");
    }

private:
    void Restore()
    {
        if (mSaved < 0)
            return;
        std::fflush(stderr);
        ::dup2(mSaved, STDERR_FILENO);
        ::close(mSaved);
        mSaved = -1;
    }
    TempFolder mFolder;
    std::string mFile = mFolder / "stderr.txt";
    int mSaved = -1;
};

// The machine's log as written so far.
std::string MachineLog()
{
    std::ifstream in(NLog::GetInstance()->GetLogFileName(NLog::LOG_MACHINE), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AppStartupLog : public ::testing::Test {
protected:
    AppStartupLog()
    {
        std::filesystem::create_directories(folder.Path() / "logs");
        folder.WriteFile("setup/machine.xml", "<root>this machine</root>");
        folder.WriteFile("setup/tools.xml", "<root>tools</root>");
    }
    WorkingFolder folder;
};

TEST_F(AppStartupLog, CountsFromTheStoredNumber)
{
    const struct {
        const char* stored; // null: no file
        int count;
        const char* written;
    } cases[] = {
        {nullptr, 0, "0"}, {"0", 1, "1"}, {"2", 3, "3"}, {"abc", 1, "1"}, {"", 1, "1"},
        {" 1\n", 2, "2"},  {"99999999999999999999", 1000001, "1000001"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder.Path() / "logs/StartupLog.log");
        if (c.stored)
            folder.WriteFile("logs/StartupLog.log", c.stored);
        const NStartupLog::Result result = NStartupLog::CountStart();
        EXPECT_EQ(result.count, c.count) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(folder.ReadFile("logs/StartupLog.log"), c.written);
        if (result.count <= 3) {
            EXPECT_FALSE(result.fellBack);
            EXPECT_TRUE(folder.Exists("setup/tools.xml"));
        }
    }
}

TEST_F(AppStartupLog, AfterTooManyUnfinishedStartsOnlyMachineXmlIsKept)
{
    folder.WriteFile("logs/StartupLog.log", "3");
    const NStartupLog::Result result = NStartupLog::CountStart();
    EXPECT_EQ(result.count, 4);
    EXPECT_TRUE(result.fellBack) << result.error;
    EXPECT_EQ(folder.ReadFile("setup/machine.xml"), "<root>this machine</root>");
    EXPECT_FALSE(folder.Exists("setup/tools.xml"));
    EXPECT_EQ(folder.ReadFile("setup_Error/tools.xml"), "<root>tools</root>");
    EXPECT_EQ(folder.ReadFile("logs/StartupLog.log"), "4");
}

TEST_F(AppStartupLog, AStaleFallBackFolderNeverOverwritesTheCurrentMachineXml)
{
    folder.WriteFile("setup_Error/machine.xml", "<root>an older machine</root>");
    folder.WriteFile("setup_Error_1/machine.xml", "<root>older still</root>");
    folder.WriteFile("logs/StartupLog.log", "7");
    const NStartupLog::Result result = NStartupLog::CountStart();
    EXPECT_TRUE(result.fellBack) << result.error;
    EXPECT_EQ(folder.ReadFile("setup/machine.xml"), "<root>this machine</root>");
    EXPECT_EQ(folder.ReadFile("setup_Error/tools.xml"), "<root>tools</root>");
    EXPECT_EQ(folder.ReadFile("setup_Error_2/machine.xml"), "<root>an older machine</root>");
    EXPECT_EQ(folder.ReadFile("setup_Error_1/machine.xml"), "<root>older still</root>");
}

TEST_F(AppStartupLog, AFallBackThatCannotRenameLeavesTheSetupAlone)
{
    folder.WriteFile("logs/StartupLog.log", "5");
    // No setup at all: nothing to set aside, and nothing is made up.
    std::filesystem::remove_all(folder.Path() / "setup");
    const NStartupLog::Result result = NStartupLog::CountStart();
    EXPECT_FALSE(result.fellBack);
    EXPECT_NE(result.error.find("cannot rename setup"), std::string::npos) << result.error;
    EXPECT_FALSE(folder.Exists("setup"));
    EXPECT_FALSE(folder.Exists("setup_Error"));
}

// Setting the settings aside is said when it happens, on standard error and
// in the machine's log (written out at once, for a start that dies right
// after): why, and where each folder went. So is a fall-back that was due
// and could not be done.
TEST_F(AppStartupLog, SettingTheSetupAsideSaysWhereAndWhy)
{
    const std::string here = std::filesystem::current_path().lexically_normal().string();
    folder.WriteFile("setup_Error/tools.xml", "<root>an earlier fall-back</root>");
    folder.WriteFile("logs/StartupLog.log", "3");
    StandardError said;
    const NStartupLog::Result result = NStartupLog::CountStart();
    const std::string err = said.Take();
    ASSERT_TRUE(result.fellBack) << result.error;
    for (const std::string& part :
         {std::string("4 starts in a row did not complete start-up"), here + "/logs/StartupLog.log",
          "settings in " + here + "/setup are kept in " + here + "/setup_Error ",
          "the earlier setup_Error in " + here + "/setup_Error_1", std::string("factory settings")})
        EXPECT_NE(result.notice.find(part), std::string::npos) << part << "\n" << result.notice;
    EXPECT_EQ(err, "arvex-app: " + result.notice + "\n");
    EXPECT_NE(MachineLog().find(result.notice), std::string::npos) << MachineLog();

    // Due, and not done: said as well, and the settings stay.
    std::filesystem::remove_all(folder.Path() / "setup");
    StandardError saidAgain;
    const NStartupLog::Result notDone = NStartupLog::CountStart();
    const std::string errAgain = saidAgain.Take();
    EXPECT_FALSE(notDone.fellBack);
    EXPECT_NE(notDone.notice.find("Setup fall-back not done: 5 starts in a row"), std::string::npos)
        << notDone.notice;
    EXPECT_NE(notDone.notice.find(notDone.error), std::string::npos) << notDone.notice;
    EXPECT_EQ(errAgain, "arvex-app: " + notDone.notice + "\n");
    EXPECT_NE(MachineLog().find(notDone.notice), std::string::npos);
}

// A start refused before the machine is built gives its count back: the
// counter is as it was before the start, however many starts are refused,
// and the settings are never set aside for them.
TEST_F(AppStartupLog, ARefusedStartGivesItsCountBack)
{
    for (const std::optional<std::string>& stored : {std::optional<std::string>(), std::optional<std::string>("0"),
                                                    std::optional<std::string>("2")}) {
        SCOPED_TRACE(stored.value_or("(none)"));
        std::filesystem::remove(folder.Path() / "logs/StartupLog.log");
        if (stored)
            folder.WriteFile("logs/StartupLog.log", *stored);
        for (int start = 0; start < 10; ++start) {
            StandardError said;
            const NStartupLog::Result counted = NStartupLog::CountStart();
            ASSERT_FALSE(counted.fellBack);
            const std::string text = NStartupLog::NotAFailedStart(counted, "another holds the daemon");
            EXPECT_EQ(said.Take(), "arvex-app: " + text + "\n");
            EXPECT_NE(text.find(": another holds the daemon. Not counted as a failed start"), std::string::npos)
                << text;
        }
        EXPECT_EQ(folder.Exists("logs/StartupLog.log"), stored.has_value());
        if (stored) {
            EXPECT_EQ(folder.ReadFile("logs/StartupLog.log"), *stored);
        }
        EXPECT_EQ(folder.ReadFile("setup/tools.xml"), "<root>tools</root>");
        EXPECT_FALSE(folder.Exists("setup_Error"));
    }

    // After four starts that died the setup is set aside before the start
    // is refused; the refusal says so, and gives back only its own count.
    folder.WriteFile("logs/StartupLog.log", "3");
    StandardError said;
    const NStartupLog::Result counted = NStartupLog::CountStart();
    ASSERT_TRUE(counted.fellBack) << counted.error;
    const std::string text = NStartupLog::NotAFailedStart(counted, "another holds the daemon");
    said.Take();
    EXPECT_NE(text.find("Not counted as a failed start; the setup was set aside before the refusal"),
              std::string::npos)
        << text;
    EXPECT_EQ(folder.ReadFile("logs/StartupLog.log"), "3");
}

TEST_F(AppStartupLog, WithoutTheLogFolderTheCountIsNotStored)
{
    std::filesystem::remove_all(folder.Path() / "logs");
    EXPECT_EQ(NStartupLog::CountStart().count, 0);
    EXPECT_EQ(NStartupLog::CountStart().count, 0);
    EXPECT_FALSE(folder.Exists("logs"));
}

} // namespace
