// The application object without the HMI's broker: the command line, the
// two command-line modes, and start-up that stops with a clear error and a
// non-zero exit code when an object cannot be built.
#include "AppTestSupport.h"

#include "app/system/SystemKv4.h"
#include "cycle/engine/NEdgerCycle.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/prefs/NUIPreferences.h"
#include "machine/users/NUserManagement.h"
#include "nutils/testing/TestSupport.h"
#include "ui/binding/broker/HmiToParamBroker.h"
#include "ui/binding/broker/ParamToHmiBroker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

struct Args {
    explicit Args(std::vector<std::string> words) : mWords(std::move(words))
    {
        for (auto& word : mWords)
            mPointers.push_back(word.data());
        mPointers.push_back(nullptr);
        count = static_cast<int>(mWords.size());
    }
    char** argv() { return mPointers.data(); }
    int count;

private:
    std::vector<std::string> mWords;
    std::vector<char*> mPointers;
};

TEST(AppCommandLine, OnlyTheFirstArgumentChoosesTheMode)
{
    using Mode = SystemKv4::Mode;
    const struct {
        std::vector<std::string> words;
        Mode mode;
    } cases[] = {
        {{"arvex-app"}, Mode::Normal},
        {{"arvex-app", "--cmd"}, Mode::CommandLine},
        {{"arvex-app", "--xliff"}, Mode::Xliff},
        {{"arvex-app", "--ULMode"}, Mode::UlMode},
        {{"arvex-app", "--xliff", "--cmd"}, Mode::Xliff},
        {{"arvex-app", "--verbose", "--cmd"}, Mode::Normal},
        {{"arvex-app", "--XLIFF"}, Mode::Normal},
        {{"arvex-app", "--ulmode"}, Mode::Normal},
        {{"arvex-app", "--cmd2"}, Mode::Normal},
        {{"arvex-app", ""}, Mode::Normal},
    };
    for (const auto& c : cases) {
        Args args(c.words);
        EXPECT_EQ(SystemKv4::ParseMode(args.count, args.argv()), c.mode) << c.words.back();
    }
    EXPECT_EQ(SystemKv4::ParseMode(0, nullptr), Mode::Normal);
}

TEST(AppCommandLine, ProcessSettingsPagesAreNamedAfterTheirToolType)
{
    EXPECT_EQ(SystemKv4::ProcessSettingsPageName("Back Safety Bevel"), "backsafetybevel");
    EXPECT_EQ(SystemKv4::ProcessSettingsPageName("Polish, Wet"), "polishwet");
    EXPECT_EQ(SystemKv4::ProcessSettingsPageName("Rougher"), "rougher");
}

class AppStartUp : public ::testing::Test {
protected:
    AppStartUp()
    {
        NUserManagement::Options users;
        users.hashCost = 1;
        users.runLogoutThread = false;
        NUserManagement::ReplaceInstance(std::make_unique<NUserManagement>(users));
        HmiToParamBroker::ReplaceInstance(std::make_unique<HmiToParamBroker>());
        ParamToHmiBroker::ReplaceInstance(std::make_unique<ParamToHmiBroker>());
        options.makeStateMaker = [this] { return maker; };
        options.loopPeriodMs = 10;
        // Never the machine's own broker: a port nothing listens on.
        options.hmiSettings.brokerUrl = "amqp://guest:guest@127.0.0.1:" + std::to_string(AppTest::UnusedPort()) + "/";
        options.hmiSettings.reconnectDelayMs = 50;
    }
    ~AppStartUp() override
    {
        HmiToParamBroker::ReplaceInstance(nullptr);
        ParamToHmiBroker::ReplaceInstance(nullptr);
        NUserManagement::ReplaceInstance(nullptr);
    }

    AppTest::MachineFolder folder;
    std::shared_ptr<AppTest::IdleStateMaker> maker = std::make_shared<AppTest::IdleStateMaker>();
    SystemKv4Options options;
};

TEST_F(AppStartUp, TranslationModeWritesTheTranslationFilesAndBuildsNoInterface)
{
    Args args({"arvex-app", "--xliff", "--cmd"});
    {
        SystemKv4 system(args.count, args.argv(), options);
        EXPECT_EQ(system.GetExitCode(), 0) << system.GetFailure();
        ASSERT_NE(system.GetCycle(), nullptr);
        EXPECT_TRUE(system.GetCycle()->IsSuspended());
        EXPECT_TRUE(system.GetPageIds().empty());
        EXPECT_EQ(system.GetCycleLink(), nullptr);
        NSetupSystem::Save(false, NUIPreferences::SETUP_ADDRESS);
    }
    EXPECT_EQ(maker->startupRuns.load(), 0);
    ASSERT_TRUE(folder.Exists("lang"));
    EXPECT_FALSE(std::filesystem::is_empty(folder.Path() / "lang"));
    EXPECT_EQ(folder.ReadFile("logs/StartupLog.log"), "0");
    // The tray's two settings live with the UI preferences.
    const std::string uiPreferences = folder.ReadFile("setup/uipreferences.xml");
    EXPECT_NE(uiPreferences.find("SizingMethod"), std::string::npos) << uiPreferences;
    EXPECT_NE(uiPreferences.find("Source"), std::string::npos);
}

TEST_F(AppStartUp, CommandLineModeReadsOneNumberAndLeavesTheCycleSuspended)
{
    Args args({"arvex-app", "--cmd"});
    std::istringstream input("17\n");
    std::streambuf* previous = std::cin.rdbuf(input.rdbuf());
    {
        SystemKv4 system(args.count, args.argv(), options);
        std::cin.rdbuf(previous);
        EXPECT_EQ(system.GetExitCode(), 0) << system.GetFailure();
        EXPECT_TRUE(system.GetCycle()->IsSuspended());
        EXPECT_FALSE(folder.Exists("lang"));
        EXPECT_EQ(system.GetCycle()->GetEdgerStatus()->tray, system.GetTray());
        EXPECT_FALSE(system.GetCycle()->GetEdgerStatus()->ulMode);
        // The tray's side link follows the operator's eye-linking preference.
        NUtils::NUIBoolParam& linkEyes = system.GetMachine()->GetUIPreferences()->LinkEyes;
        linkEyes.SetValue(!linkEyes.GetValue());
        EXPECT_EQ(system.GetTray()->LinkSidesSwitch.GetValue(), linkEyes.GetValue());
    }
    std::cin.rdbuf(previous);
    EXPECT_EQ(input.tellg(), 2) << "one number read";
}

TEST_F(AppStartUp, WithoutTheMachineModeStatesStartUpStopsWithAnError)
{
    options.makeStateMaker = {};
    Args args({"arvex-app"});
    testing::internal::CaptureStdout();
    SystemKv4 system(args.count, args.argv(), options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(system.GetExitCode(), SystemKv4::kExitStartupFailed);
    EXPECT_EQ(system.GetCycle(), nullptr);
    EXPECT_NE(system.GetFailure().find("machine-mode states"), std::string::npos) << system.GetFailure();
    EXPECT_NE(out.find("NEdgerCycle construction caught std exception: the machine-mode states"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Create UI"), std::string::npos) << "start-up does not go on";
}

// The usual blank of the simulated hardware comes from ARVEX_SIM_BLANK; one
// that is no blank stops start-up with the reason, before any part exists.
TEST_F(AppStartUp, ASimulationBlankThatIsNoBlankStopsStartUp)
{
    const char* name = NSimulatedHardwareOptions::kBlankVariable;
    const char* before = std::getenv(name);
    const std::string kept = before ? before : "";
    ::setenv(name, "65,2.5,4,-2", 1);
    EXPECT_DOUBLE_EQ(SystemKv4Options::Defaults().simulatedHardware.usualBlank.mDiameter, 65.0);
    ::setenv(name, "70,3", 1);
    options.simulatedHardware = SystemKv4Options::Defaults().simulatedHardware;
    if (before)
        ::setenv(name, kept.c_str(), 1);
    else
        ::unsetenv(name);

    // The parts on their hardware variants over simulated hardware.
    folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                          "<SimulationMode valid=\"yes\" empty=\"no\">false</SimulationMode>\n"
                                          "<SimulatedHardware valid=\"yes\" empty=\"no\">true</SimulatedHardware>\n"
                                          "<MqttAddr valid=\"yes\" empty=\"no\">tcp://127.0.0.1:9</MqttAddr>\n"
                                          "</hardware>\n</root>\n");
    Args args({"arvex-app", "--cmd"});
    testing::internal::CaptureStdout();
    SystemKv4 system(args.count, args.argv(), options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(system.GetExitCode(), SystemKv4::kExitStartupFailed);
    EXPECT_EQ(system.GetMachine(), nullptr);
    EXPECT_NE(system.GetFailure().find("The simulation blank \"70,3\" is no lens blank"), std::string::npos)
        << system.GetFailure();
    EXPECT_NE(out.find("NMachine construction not working because:"), std::string::npos) << out;
}

TEST_F(AppStartUp, AnInterfaceThatCannotBeBuiltEndsWithAnErrorStatus)
{
    // No HMI broker listens on the fixture's port.
    Args args({"arvex-app"});
    testing::internal::CaptureStdout();
    SystemKv4 system(args.count, args.argv(), options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(system.GetExitCode(), SystemKv4::kExitStartupFailed);
    EXPECT_NE(out.find("Create Connector"), std::string::npos) << out;
    EXPECT_NE(out.find("Kv4UI construction caught std exception"), std::string::npos) << out;
    EXPECT_FALSE(system.GetFailure().empty());
    EXPECT_EQ(out.find("Start Cycle"), std::string::npos);
    EXPECT_TRUE(system.GetCycle()->IsSuspended());
}

TEST_F(AppStartUp, ProcessDataThatDidNotLoadStopTheInterface)
{
    folder.WriteFile("setup/process", "not a folder"); // the process files cannot be copied
    Args args({"arvex-app"});
    testing::internal::CaptureStdout();
    SystemKv4 system(args.count, args.argv(), options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(system.GetExitCode(), SystemKv4::kExitStartupFailed);
    EXPECT_NE(out.find("Kv4UI construction not working because:"), std::string::npos) << out;
    EXPECT_EQ(out.find("Create Connector"), std::string::npos);
}

} // namespace
