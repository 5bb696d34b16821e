// The start counter and its fall-back to a fresh setup folder.
#include "app/system/NStartupLog.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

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

TEST_F(AppStartupLog, WithoutTheLogFolderTheCountIsNotStored)
{
    std::filesystem::remove_all(folder.Path() / "logs");
    EXPECT_EQ(NStartupLog::CountStart().count, 0);
    EXPECT_EQ(NStartupLog::CountStart().count, 0);
    EXPECT_FALSE(folder.Exists("logs"));
}

} // namespace
